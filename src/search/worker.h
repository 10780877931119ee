// One record per search thread: everything the thread owns, passed by reference through its
// searches. What is not here is shared and says so: the transposition table (search/hash.h) and
// the evaluation's caches (eval/cache.h), the settings and stop flags (core/settings.h), the game
// (board/board.h), and the first design's killers, history and root moves (search/classic,
// shared by its split points on purpose). The statistics record of a thread lives in core (the
// evaluation and the tables below the search count into it); the worker holds a reference.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "board/board.h"
#include "core/stats.h"
#include "movegen/movegen.h"
#include "nnue/nnue.h"
#include "search/search.h"

struct MoveList;

// The default search's ordering tables and root moves (search/strong): each worker keeps its
// own, so that nothing in the tree is written by two threads but the table.
struct alignas(64) StrongThread {
    Move aKillers[kMaxPly + 2][2];
    int16_t anHistory[2][6][64];  // [mover][piece - 1][to], within +-16384
    // The quiet move that last refuted a move: [mover][piece of that move][its destination].
    Move aCounter[2][7][64];
    // How quiet moves fared after the move one or two plies before them: [that move][this move],
    // each by (colour * 6 + piece - 1) * 64 + destination; allocated at the worker's first search.
    std::unique_ptr<int16_t[]> pContinuation;
    int anEval[kMaxPly + 2];     // the static evaluation by ply (-SCORE_INF in check)
    Move aPlyMove[kMaxPly + 2];  // the move searched at each ply (0 for a null move)
    // The root moves (legal ones, all of them: "searchmoves" and MultiPV filter them as they
    // are searched), each with its last score (-SCORE_INF when it failed low) and its subtree.
    int nRootMoves;
    Move aRootMoves[kMaxMoves];
    int anRootScores[kMaxMoves];
    uint64_t anRootNodes[kMaxMoves];
    int nRootDepth;  // the iteration being searched, in plies
    // Set by a root search that a stop interrupted after a later move had proved better than
    // the ones before it: its line then holds that move, which should be played.
    bool bProvedLater;
};
// Entries of StrongThread::pContinuation.
inline constexpr int kContinuationSide = 12 * 64;

// What a helper gets of the split node it joins (written by worker 0 while the helper is idle,
// read by the helper after it has seen JOB_SPLIT).
struct SplitSlot {
    Position pos;
    SearchStack ss;
    MoveList* pList;
    PvLine* pPv;
    int nDepth, nAlpha, nBeta, nNodeExt, nPly, nInCheck, nStaticEval;
    bool bThreat;
};
// The king values the first design's per-move rules read for the last child asked (prune.cpp).
struct KingTermCache {
    uint64_t nKey;
    int anTerms[2];
    uint32_t nGeneration;  // nEvalWeightsGeneration of the values; 0 = none
};

// The job word is the whole hand-over protocol between the input thread and the worker: the job
// fields are written only while nJob is JOB_IDLE, and nJob is stored last (release) and read
// first (acquire). The search state below belongs to the worker's own thread while it runs.
struct alignas(64) Worker {
    int nThread;
    // The job.
    Position posJob;
    int nPerftDepth;
    int64_t nJobStartMs;  // NowMs when the job was handed over
    std::atomic<int> nJob;
    // Figures of the current search (reset when a think starts): when the worker last became
    // idle (NowMs), its idle milliseconds, and the moves it searched at split points. Written by
    // the worker, read by worker 0's trace.
    std::atomic<int64_t> nIdleSince{0};
    std::atomic<int64_t> nIdleMs{0};
    std::atomic<int> nSplitMoves{0};

    // The game ply of the last irreversible move (a capture or a pawn move) on the line being
    // searched: no repetition reaches behind it. Worker 0's is also the game's, which the
    // console sets as moves are played.
    int nLastIrreversible = 0;
    // Repetition signatures of a helper's line: entry nGamePly + ply holds the node's at that
    // ply. Worker 0 searches on the game's own history (SearchHistory); a helper gets a copy of
    // the line before its root.
    uint64_t aHistory[kGameHistorySize];
    StrongThread strong;
    SplitSlot split;
    KingTermCache kingTerms;
    // The net's accumulators by ply and the moves the search recorded into them; bound to the
    // thread the worker searches on (BindNetStack), where the evaluation finds it.
    NetStack net;

    SearchStats& Stats() { return ThreadStats(nThread); }
};
extern Worker aWorkers[kMaxThreads];

// The signatures of the worker's line (worker 0's are the game's).
inline uint64_t* SearchHistory(Worker& w) {
    return w.nThread == 0 ? game.aGameHistory : w.aHistory;
}
inline uint64_t* SearchHistory(int nThread) {
    return SearchHistory(aWorkers[nThread]);
}

// A move made on a worker's line: the position after it, the net's accumulator stack told which
// pieces it changed, and the worker's irreversible-move marker moved to it when the move resets
// the fifty-move count. The marker goes back when the guard leaves its scope, whichever way the
// search leaves the move (a cut, a stop, an illegal move).
class LineMove {
public:
    LineMove(Worker& w, Move m, const Position* pos, Position* child, int nPlyIndex)
        : w_(w), nSaved_(w.nLastIrreversible) {
        NetPlyMove& r = NetMoveSlot(w.net, nPlyIndex + 1);
        MakeMove(m, pos, child, &r.dirty);
        r.nKey = child->nHashKey;
        r.nParentKey = pos->nHashKey;
        if (child->nFifty == 0) w.nLastIrreversible = game.nGamePly + nPlyIndex;
    }
    ~LineMove() { w_.nLastIrreversible = nSaved_; }
    LineMove(const LineMove&) = delete;
    LineMove& operator=(const LineMove&) = delete;

private:
    Worker& w_;
    const int nSaved_;
};
