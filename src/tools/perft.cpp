/*
 * Counts chess move sequences to a given depth, to check the move generator and time it. There are
 * two variants. The plain one counts the legal moves of every node without making them at the last
 * level. The eval one makes each picked move, pushes the network update, evaluates every node and
 * skips moves that leave the mover's king attacked. Both count N(1)+...+N(depth). At the root of
 * worker 0, whole sub-trees go to idle helper threads through their atomic job field; each helper
 * runs PerftPart and adds its count to its own anThreadNodes entry. PerftReport derives each
 * depth's own count from consecutive totals. RegisterPerftJobs must run before the worker threads
 * can find the report and part functions.
 */
#include "tools/perft.h"

#include <cinttypes>
#include <cstdio>

#include "core/log.h"
#include "core/settings.h"
#include "core/stats.h"
#include "eval/cache.h"
#include "eval/eval.h"
#include "nnue/nnue.h"
#include "platform/platform.h"
#include "search/classic/classic.h"
#include "search/threads.h"

// Indexed by worker number; PerftReport zeroes every entry before each depth and sums the first
// nNumThreads of them afterwards.
uint64_t anThreadNodes[kMaxThreads];

namespace {

// Gives a root sub-tree to the first idle helper; false when every helper is busy.
bool HandToHelper(const Position& child, int depth, bool bEval) {
    for (int i = 1; i < nNumThreads; ++i) {
        Worker& slot = aWorkers[i];
        // Only a worker whose job reads idle is used. Slot 0 is never a candidate, so with one
        // thread this always returns false.
        if (slot.nJob.load(std::memory_order_acquire) != JOB_IDLE) continue;
        slot.nPerftDepth = depth;
        slot.posJob = child;
        // The depth and position are written before this release store, so a helper that reads the
        // job with acquire ordering sees both.
        slot.nJob.store(bEval ? JOB_PERFTE_PART : JOB_PERFT_PART, std::memory_order_release);
        return true;
    }
    return false;
}

void PrintRule() {
    printf("--------------------------------------------------------------------------------\n");
}

}  // namespace

namespace {

// With the evaluation (perfte): every move is made, and every position evaluated.
uint64_t PerftEval(const Position* pos, int depth, int ply, int nThread) {
    int anKingInfo[2];
    (void)Evaluate(pos, -32000, 32000, ply, anKingInfo, 0);
    MoveList list;
    StartPicker(&list, 0, PHASE_CAPTURES);
    const int us = pos->bSideToMove;
    uint64_t nCount = 0;
    Position child;
    for (Move m; (m = NextMove(pos, &list, depth, false)) != 0;) {
        DirtyPieces dirty;
        MakeMove(m, pos, &child, &dirty);
        NetPushMove(ply + 1, *pos, child, dirty);
        // The picker's moves are checked only after being made; a move that leaves the mover's
        // king attacked is skipped and not counted.
        if (AttackedBy(KingSquare(child, us), &child, us ^ 1)) continue;
        ++nCount;
        if (depth <= 1) continue;
        // Only worker 0 at ply 0 hands work off, and only below depth 1. The child itself was
        // already counted above; the helper counts only its sub-tree, and that count goes to the
        // helper's anThreadNodes entry rather than into the returned value.
        if (ply == 0 && nThread == 0 && HandToHelper(child, depth - 1, true)) continue;
        nCount += PerftEval(&child, depth - 1, ply + 1, nThread);
    }
    return nCount;
}

// The move generator's own count: the legal moves of a node are counted without making them,
// so the last ply costs one generation per node above it.
uint64_t PerftCount(const Position* pos, int depth, int ply, int nThread) {
    Move moves[kMaxMoves];
    const int n = GenerateLegal(pos, moves);
    uint64_t nCount = uint64_t(n);
    // Depth 0 is treated like 1. From the start position, depth 2 gives 20 + 20 × 20 = 420: every
    // level is included, not only the leaves.
    if (depth <= 1) return nCount;
    Position child;
    for (int i = 0; i < n; i++) {
        MakeMove(moves[i], pos, &child);
        if (ply == 0 && nThread == 0 && HandToHelper(child, depth - 1, false)) continue;
        nCount += PerftCount(&child, depth - 1, ply + 1, nThread);
    }
    return nCount;
}

}  // namespace

uint64_t Perft(const Position* pos, int depth, int ply, bool bEval, int nThread) {
    return bEval ? PerftEval(pos, depth, ply, nThread) : PerftCount(pos, depth, ply, nThread);
}

uint64_t PerftLeaves(const Position* pos, int depth) {
    // The leaf count, with bulk counting at depth 1: from the start position, depth 2 gives 400,
    // not 420.
    if (depth <= 0) return 1;
    Move moves[kMaxMoves];
    const int n = GenerateLegal(pos, moves);
    if (depth == 1) return uint64_t(n);
    uint64_t nCount = 0;
    Position child;
    for (int i = 0; i < n; i++) {
        MakeMove(moves[i], pos, &child);
        nCount += PerftLeaves(&child, depth - 1);
    }
    return nCount;
}

namespace {

Position divideRoot;
int nDivideDepth = 1;

void DivideJob(void*) {
    Move moves[kMaxMoves];
    const int n = GenerateLegal(&divideRoot, moves);
    uint64_t nTotal = 0;
    const int64_t t0 = NowMs();
    Position child;
    // Stop and abort are checked only between root moves, so a long sub-tree always finishes
    // before the job ends.
    for (int i = 0; i < n && !bStopSearch.load(std::memory_order_relaxed) && !ToolAborted(); i++) {
        MakeMove(moves[i], &divideRoot, &child);
        const uint64_t nLeaves = PerftLeaves(&child, nDivideDepth - 1);
        nTotal += nLeaves;
        // The per-move count printed is its leaf total at depth−1 below the child; at depth 1 that
        // is 1 per move.
        OutputLine("%s: %" PRIu64 "\n", MoveToUci(divideRoot, moves[i]).c_str(), nLeaves);
    }
    // After an early stop, the total covers only the moves already done, while n is still the
    // number of all legal root moves.
    OutputLine("\nNodes searched: %" PRIu64 " (%d moves, %.1lf sec)\n", nTotal, n,
               double(NowMs() - t0) / 1000.0);
}

}  // namespace

void DivideCommand(const Position& pos, int depth) {
    divideRoot = pos;
    // Depth is clamped into 1..kMaxPerftDepth before the job starts, so for example 0 runs depth
    // 1.
    nDivideDepth = depth < 1 ? 1 : depth > kMaxPerftDepth ? kMaxPerftDepth : depth;
    StartToolJob(DivideJob, nullptr);
}

void PerftReport(Worker* slot, bool bEval) {
    const char* name = bEval ? "PerftE" : "Perft";
    const int nThreads = nNumThreads;
    int nDepth = slot->nPerftDepth;
    // The clamp keeps the picker's killer row, which is the depth, inside the killer tables.
    if (nDepth > kMaxPerftDepth) nDepth = kMaxPerftDepth;

    if (bEval) {
        if (!aPawnHash) AllocPawnHash(ShowHashMessages());
        if (!aEvalHash) AllocEvalHash(ShowHashMessages());
    }
    ClearSearchStats();
    uint64_t anPrev[kMaxThreads] = {};
    PrintRule();
    printf("%s Results (%d threads) - QM v%s\n\n", name, nThreads, kVersion);
    for (int d = 1; d <= nDepth; ++d) {
        // Each depth is a fresh run from the root, so all counts restart at zero.
        for (uint64_t& n : anThreadNodes) n = 0;
        const int64_t t0 = NowMs();
        anThreadNodes[slot->nThread] += Perft(&slot->posJob, d, 0, bEval, slot->nThread);
        // Helpers may still be counting handed-off sub-trees; the clock is read only after they
        // are idle, so their work is inside the timed interval and their counts are final.
        WaitHelpersIdle();
        const int64_t t1 = NowMs();

        uint64_t nTotal = 0, nBefore = 0;
        for (int t = 0; t < nThreads; ++t) {
            nTotal += anThreadNodes[t];
            nBefore += anPrev[t];
        }
        // Perft returns N(1)+...+N(d), and anPrev holds the previous depth's cumulative total, so
        // the difference is N(d) alone. For the start position at d=2, 420 − 20 gives 400.
        const uint64_t nNodes = nTotal - nBefore;
        printf("%s(%d) Nodes = %10" PRIu64 " ", name, d, nNodes);
        if (nThreads > 1) {
            printf("(");
            for (int t = 0; t < nThreads; ++t)
                printf("%6.1f%%", nTotal ? double(anThreadNodes[t]) * 100.0 / double(nTotal) : 0.0);
            printf(") ");
        }
        const double secs = double(t1 - t0) / 1000.0;
        printf("Time = %10.1lf sec   ", secs);
        // The rate uses this depth's own count over the whole run's time; a run under one
        // millisecond prints 0.
        if (t1 > t0)
            printf("Avg NPS = %7.0lf\n", double(nNodes) / secs);
        else
            printf("Avg NPS = 0\n");
        // Remembers this depth's cumulative per-thread totals for the next subtraction.
        for (int t = 0; t < kMaxThreads; ++t) anPrev[t] = anThreadNodes[t];
        ThreadStats(0).nNodes += nNodes;
    }
    PrintRule();
}

// A helper's share of a report: one root sub-tree, counted for its own thread.
static void PerftPart(Worker* slot, bool bEval) {
    // The nonzero ply keeps a helper from handing sub-trees on in turn; its count goes to its own
    // entry.
    anThreadNodes[slot->nThread] += Perft(&slot->posJob, slot->nPerftDepth, 99, bEval, slot->nThread);
}

void RegisterPerftJobs() {
    perftJobs.pReport = PerftReport;
    perftJobs.pPart = PerftPart;
}
