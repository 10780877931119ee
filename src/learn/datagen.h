// "datagen [STORE] --positions N [...]": self-play games at a node count per move, kept whole in
// a data store (learn/gamestore.h, docs/training-data.md) until it holds N positions.
//
// The searches keep their state in process-wide tables (transposition table, history, the game
// line), so parallel games run in worker processes: the program starts itself once per game
// slot ("--threads") as "quietmarmoset datagen-worker ...", and each worker sends its finished
// games down a pipe. The parent alone writes the store, a whole game at a time to its journal and
// a chunk every --chunk positions, and prints the progress; stopping or killing it loses at most
// the games the workers had not finished.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "learn/gamestore.h"

struct DatagenOptions {
    std::string sOut;         // the store's folder (created when missing)
    uint64_t nPositions = 0;  // stop once the store holds this many
    // Soft node limit per move (no iteration starts past it): about 4,900 nodes a move on
    // average, the most that keeps two cores above 700 positions a second.
    int nNodes = 2500;
    int nThreads = 1;  // games played at once
    uint64_t nSeed = 1;
    int nRandomPlies = 8;  // random legal plies that open each game
    int nDepthCap = 24;    // iterations never go deeper
    int nHashMB = 2;       // a few thousand nodes a move fill little more; smaller misses the cache less
    uint32_t nChunkPositions = 100000;  // a chunk is sealed once its games hold this many
    int nChess960Percent = 15;          // games from Chess960 starts, half of them double-960
    int nEval = -1;                     // -1 the engine's setting, 0 hand-written, 1 net
    std::string sEvalFile;              // a net to load first (implies the net)
    int nMaxPlies = 400;                // a game longer than this is a draw
};

// Reads "[STORE] --positions N [--nodes K] [--threads T] [--seed S] [--random-plies P]
// [--depth D] [--hash MB] [--chunk N] [--chess960 PCT] [--eval hand|net] [--evalfile PATH]" from
// argv[first..]; STORE defaults to DefaultStorePath().
bool ParseDatagenArgs(int argc, const char* const* argv, int first, DatagenOptions* pOpt, std::string* pErr);
extern const char* const kDatagenUsage;

// The parent's run to its end (or to a stop: bStop polled, or the tool job aborted); true when
// the store holds the positions asked for.
bool RunDatagen(const DatagenOptions& opt, const volatile bool* pbStop = nullptr);
// The console command: the same as a tool job that "stop" and "quit" end.
void DatagenCommand(const DatagenOptions& opt);
// "quietmarmoset datagen-worker SEED NODES PLIES DEPTH HASH MAXPLIES EVAL CHESS960 [EVALFILE]":
// plays games for ever, writing each to standard output as a packet (the game's byte count and
// its position count, 4 bytes each, then the game's bytes), until the parent ends it.
int DatagenWorkerMain(int argc, char** argv);

// One game of the worker, for the tests: the game as the store keeps it. The engine must be
// initialised; rng state is the caller's.
struct GamePlayed {
    int nResult;  // from white's view (0, 1, 2); -1: the opening was discarded (no game)
    int nPlies;
};
GamePlayed PlaySelfPlayGame(const DatagenOptions& opt, uint64_t* pnRng, GameRecord* pOut);
// The back rank of Chess960 start n (0..959, the standard numbering; 518 is the usual array)
// as FEN letters from the a-file, white's pieces.
std::string Chess960BackRank(int n);
