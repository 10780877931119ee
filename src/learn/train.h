// "train DATA... --out NET": fits the evaluation network to recorded positions. DATA is a
// store's folder (every chunk, oldest first, so that the held-out tail is the newest games), one
// of its chunks, or a file of the first data format.
//
// The net is trained in floats with the engine's shape (nnue/nnue.h): 768 inputs per
// perspective and king bucket into one shared hidden layer, the side to move's half and then the
// other's into the output o of the position's output bucket, where centipawns = o * kNetScale.
// With a factoriser every bucket's input row has a twin shared by all buckets (the row of the
// same piece on the same square), which learns what the buckets have in common from all of the
// positions; the file gets their sums. The loss is the squared error between sigmoid(o) and the
// target lambda * result + (1 - lambda) * sigmoid(score / kNetScale), both from the side to
// move's view. Adam on shuffled batches, the batch split over the threads.
//
// After every epoch the quantised net is written to NET.epoch-N (each one kept, so that any
// epoch can be tried in games); NET gets the epoch with the lowest held-out loss (the last one
// when nothing is held out). A run that is stopped writes the best of its finished epochs to
// NET and says so. NET's folder must be writable: that
// is checked before any training.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "nnue/nnue.h"

inline constexpr const char* kTrainUsage =
    "Usage: train DATA... --out NET [--epochs E] [--threads T] [--hidden H] [--activation screlu|crelu] "
    "[--lambda L] [--lr LR] [--batch B] [--holdout F] [--seed S] [--mirror on|off] [--init NET] [--newest N] "
    "[--schedule step|cosine] [--king-buckets 1|2|4|8|16] [--king-mirror on|off] [--output-buckets N] "
    "[--factoriser on|off] [--match-scale NET]";

// The defaults make the net the engine ships.
struct TrainOptions {
    std::vector<std::string> asData;
    std::string sOut;
    int nEpochs = 20;
    int nThreads = 2;
    int nHidden = 256;  // 16 .. kNetMaxHidden, a multiple of 16
    int nActivation = NET_SCRELU;
    double dLambda = 0.25;  // weight of the game result in the target
    double dLearningRate = 0.001;
    int nBatch = 16384;
    double dHoldout = 0.02;  // fraction held out: the last positions of the data, 0 .. 0.5
    uint64_t nSeed = 1;
    // Every other epoch shows the positions without castling rights mirrored (a net that mirrors
    // by its own king sees no difference).
    bool bMirror = true;
    // A net to start from instead of random weights: of the shape asked for, or narrower (then
    // widened), so that what a smaller net learnt carries over into a larger one. A net of one
    // king bucket (or output bucket) starts a bucketed one; a bucketed one only its like.
    std::string sInit;
    // The rate's schedule: step (the rate, a tenth of it for the last quarter of the epochs) or
    // cosine (from the rate down to a tenth of it over the run).
    bool bCosine = false;
    // Of each store given, only the newest chunks holding this many positions (0: all of it).
    uint64_t nNewest = 0;
    // The king buckets (one of the maps StandardKingBuckets offers) and the output buckets (1 .. 8).
    int nKingBuckets = 1;
    int nOutputBuckets = 1;
    // 1 on, 0 off, -1 on when there is more than one king bucket (TrainsMirrored, TrainsFactoriser).
    int nKingMirror = -1;
    int nFactoriser = -1;  // meaningless with one king bucket, and refused there when asked on
    // A net whose loudness the written net takes: its header scale is set so that its centipawns
    // rise against the data's scores as this net's do (empty: the trainer's own scale).
    std::string sMatchScale;
};
bool TrainsMirrored(const TrainOptions& opt);
bool TrainsFactoriser(const TrainOptions& opt);

// What a run measured (for callers that check it; the console gets the same as text).
struct TrainReport {
    int nEpochsDone = 0;
    double dHeldLossBefore = 0;   // held-out loss of the untrained net
    double dHeldLossAfter = 0;    // ... of the last finished epoch
    double dPositionsPerSec = 0;  // training speed of the last finished epoch
    double dQuantErrorCp = 0;     // mean |float - engine| in centipawns on held-out positions
    // Least-squares slope of the engine's centipawns against the data's search scores on held-out
    // positions scored under 1000: near 1 when the net speaks at the search's scale.
    double dScoreSlope = 0;
    int nScale = 0;  // the written net's header scale
};

// Reads the words of the command (argv[0] is "train"); false with the reason and the usage
// line in *pErr for an unknown flag, a missing or bad value, no data file or no --out.
bool ParseTrainArgs(int argc, char** argv, TrainOptions* pOpt, std::string* pErr);

// Runs the training on the calling thread; true when NET was written (also by a stopped run
// that finished an epoch). Inside a tool job it ends between batches once ToolAborted() says so.
bool RunTraining(const TrainOptions& opt, TrainReport* pReport = nullptr);

// The interpreter's "train ...": parses the words (printing the reason and usage when they are
// bad), then starts RunTraining as a worker-0 tool job and returns at once.
void TrainCommand(int argc, char** argv);
