/*
 * Hands the command line to EngineMain and exits with its result.
 */
#include "console/console.h"

int main(int argc, char** argv) {
    return EngineMain(argc, argv);
}
