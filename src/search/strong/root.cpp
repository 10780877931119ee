// The newer search's root: one iteration of a worker over its own root moves, and the helpers'
// iterative deepening beside worker 0's.
#include <algorithm>
#include <cstring>

#include "core/settings.h"
#include "core/stats.h"
#include "search/search.h"
#include "search/strong/strong.h"
#include "search/threads.h"

namespace {

constexpr auto kRelaxed = std::memory_order_relaxed;

// The root the helpers search and worker 0's irreversible-move marker for it, written by
// worker 0 before it hands them their job.
Position helperRoot;
int nHelperMarker = 0;

// The depths a helper leaves out, by helper: runs of one to four iterations searched, then as
// many skipped, each helper at another phase, so that the helpers search ahead of and beside
// worker 0 rather than the same tree at the same time.
constexpr int kSkipSize[20] = {1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 3, 3, 4, 4, 4, 4, 4, 4, 4, 4};
constexpr int kSkipPhase[20] = {0, 1, 0, 1, 2, 3, 0, 1, 2, 3, 4, 5, 0, 1, 2, 3, 4, 5, 6, 7};

inline uint64_t ThreadNodes(const SearchStats& st) {
    return st.nNodes.Get() + st.nQNodes.Get();
}

// Worker 0 searches the moves "go searchmoves" and MultiPV leave it; a helper only those of
// "searchmoves" (the MultiPV list changes under it while it searches).
bool Allowed(Move m, const Worker& w) {
    if (w.nThread == 0) return RootMoveAllowed(m);
    if (rootFilter.nOnly == 0) return true;
    for (int i = 0; i < rootFilter.nOnly; ++i)
        if (rootFilter.aOnly[i] == m) return true;
    return false;
}

// The root moves in the order of the last iteration: by score, then by the size of their
// subtrees (the moves that failed low share one score, and the one that took the most work to
// refute comes first); equal ones keep their order.
void SortRootMoves(StrongThread& t) {
    for (int i = 1; i < t.nRootMoves; ++i) {
        const Move m = t.aRootMoves[i];
        const int s = t.anRootScores[i];
        const uint64_t n = t.anRootNodes[i];
        int j = i;
        for (;
             j > 0 && (t.anRootScores[j - 1] < s || (t.anRootScores[j - 1] == s && t.anRootNodes[j - 1] < n));
             --j) {
            t.aRootMoves[j] = t.aRootMoves[j - 1];
            t.anRootScores[j] = t.anRootScores[j - 1];
            t.anRootNodes[j] = t.anRootNodes[j - 1];
        }
        t.aRootMoves[j] = m;
        t.anRootScores[j] = s;
        t.anRootNodes[j] = n;
    }
}

}  // namespace

void StrongResetTables() {
    for (Worker& w : aWorkers) {
        StrongThread& t = w.strong;
        memset(t.aKillers, 0, sizeof(t.aKillers));
        memset(t.anHistory, 0, sizeof(t.anHistory));
        memset(t.aCounter, 0, sizeof(t.aCounter));
        if (t.pContinuation)
            std::fill_n(t.pContinuation.get(), size_t(kContinuationSide) * kContinuationSide, int16_t(0));
    }
}

void StrongPrepareRoot(const Position& root, Worker& w) {
    StrongThread& t = w.strong;
    if (!t.pContinuation) t.pContinuation.reset(new int16_t[size_t(kContinuationSide) * kContinuationSide]());
    memset(t.aKillers, 0, sizeof(t.aKillers));
    t.bProvedLater = false;
    t.nRootDepth = 0;
    Move aMoves[kMaxMoves];
    int n = GenerateCaptures(&root, aMoves, kMaxMoves);
    n += GenerateQuiets(&root, aMoves + n, kMaxMoves - n);
    const Move nTable = TableMoveFor(root);
    t.nRootMoves = 0;
    for (int i = 0; i < n; ++i) {
        const Move m = aMoves[i];
        if (!IsMoveValid(&root, m) || !IsLegalMove(&root, m)) continue;
        t.aRootMoves[t.nRootMoves] = m;
        // The table's move first, the rest as generated (captures first) until the first
        // iteration has scored them.
        t.anRootScores[t.nRootMoves] = m == nTable ? SCORE_INF : -SCORE_INF;
        t.anRootNodes[t.nRootMoves++] = 0;
    }
    SortRootMoves(t);
}

int StrongRootSearch(const Position* root, int nDepth, int nAlpha, int nBeta, PvLine* pv, SearchStack* ss,
                     Worker& w) {
    StrongThread& t = w.strong;
    StrongNode c{w, t, w.Stats(), SearchHistory(w), ss};
    const int nThread = w.nThread;
    pv->nLength = 0;
    pv->nDepth = 0;
    t.nRootDepth = nDepth;
    t.bProvedLater = false;
    t.anEval[0] = -SCORE_INF;
    c.st.nNodes++;
    const int nHere = game.nGamePly;
    if (nHere >= 0 && nHere < kGameHistorySize) c.aHist[nHere] = RepetitionKey(*root);
    SortRootMoves(t);

    const bool bInCheck = root->nInCheck != 0;
    const int nMover = root->bSideToMove;
    // A forced move is played after one iteration: searched a ply deeper, its score says more.
    const int nForced = t.nRootMoves == 1 ? 1 : 0;
    int nBest = -SCORE_INF, nMoveCount = 0;
    Move nBestMove = 0;
    Position child;
    PvLine childPv;
    for (int i = 0; i < t.nRootMoves; ++i) {
        const Move m = t.aRootMoves[i];
        if (!Allowed(m, w)) continue;
        ++nMoveCount;
        if (nThread == 0 && bUciMode && nDepth >= 9) {
            const uint64_t nTotal = SearchNodeTotal();
            if (nTotal > 1000000) PrintCurrMove(nMoveCount, MoveToUci(*root, m).c_str(), nTotal, HashFull());
        }
        const uint64_t nBefore = ThreadNodes(c.st);
        const LineMove made(w, m, root, &child, 0);
        child.nInCheck = uint8_t(AttackedBy(KingSquare(child, nMover ^ 1), &child, nMover));
        const bool bGivesCheck = child.nInCheck != 0;
        const bool bQuiet = !MoveCaptured(m) && !MovePromo(m);
        const int nExchange =
            bQuiet && !bGivesCheck ? 0 : StaticExchangeWithKing(root, MoveFrom(m), MoveTo(m));
        const bool bBad = !bQuiet && nExchange < 0;
        const int nNewDepth = nDepth - 1 + std::max(nForced, bGivesCheck && nExchange >= 0 ? 1 : 0);
        int r = 0;
        if (nDepth >= 3 && nMoveCount >= 3 && !bInCheck && (bQuiet || bBad)) {
            r = ReductionPlies(nDepth, nMoveCount) - 1;
            if (bGivesCheck) --r;
            if (bQuiet) r -= t.anHistory[nMover][MovePiece(m) - 1][MoveTo(m)] / 6000;
            r = std::clamp(r, 0, std::max(nNewDepth - 1, 0));
        }

        t.aPlyMove[0] = m;
        int s;
        bool bProved = false;
        if (nMoveCount == 1) {
            s = -StrongSearch(c, &child, nNewDepth, -nBeta, -nAlpha, 1, false, true, 0, &childPv);
        } else {
            s = -StrongSearch(c, &child, nNewDepth - r, -nAlpha - 1, -nAlpha, 1, true, true, 0, &childPv);
            if (s > nAlpha && r > 0 && !StrongStopped(c))
                s = -StrongSearch(c, &child, nNewDepth, -nAlpha - 1, -nAlpha, 1, true, true, 0, &childPv);
            bProved = s > nAlpha && !StrongStopped(c);
            if (bProved && s < nBeta)
                s = -StrongSearch(c, &child, nNewDepth, -nBeta, -nAlpha, 1, false, true, 0, &childPv);
        }
        t.anRootNodes[i] += ThreadNodes(c.st) - nBefore;
        if (StrongStopped(c)) {
            // Proved better than every move before it at full depth, though its own score was
            // not finished: this is the move to play.
            if (bProved) {
                PvLine none;
                none.nLength = 0;
                none.nDepth = 0;
                SetLine(pv, m, none, nAlpha + 1);
                t.bProvedLater = true;
            }
            break;
        }

        t.anRootScores[i] = s > nAlpha ? s : -SCORE_INF;
        if (s > nBest) {
            nBest = s;
            SetLine(pv, m, childPv, s);
            if (s > nAlpha) {
                nBestMove = m;
                if (nMoveCount > 1) t.bProvedLater = true;
                if (s >= nBeta) break;
                nAlpha = s;
            }
        }
    }
    if (nMoveCount == 0) return bInCheck ? -MATE : 0;
    if (!StrongStopped(c) && !(nThread == 0 && RootFiltered())) {
        const int nBound = nBest >= nBeta ? BOUND_LOWER : nBestMove ? BOUND_EXACT : BOUND_UPPER;
        TableStore(TableKey(*root), nDepth, nBound, ScoreToHash(nBest, 0), nBestMove);
    }
    return nBest;
}

void StartStrongHelpers(const Position& root) {
    if (nNumThreads < 2) return;
    CopyPosition(&helperRoot, &root);
    nHelperMarker = aWorkers[0].nLastIrreversible;
    bHelpersStop.store(false, kRelaxed);
    for (int h = 1; h < nNumThreads && h < kMaxThreads; ++h) {
        Worker& w = aWorkers[h];
        if (w.nJob.load(std::memory_order_acquire) != JOB_IDLE) continue;
        w.nJob.store(JOB_HELP, std::memory_order_release);
        WakeWorker(h);
    }
}

void StopStrongHelpers() {
    if (nNumThreads < 2) return;
    bHelpersStop.store(true, kRelaxed);
    WaitHelpersIdle();
    bHelpersStop.store(false, kRelaxed);
}

void StrongHelperSearch(Worker& w) {
    const int nThread = w.nThread;
    Position root;
    CopyPosition(&root, &helperRoot);
    w.nLastIrreversible = nHelperMarker;
    // The game's line up to the root (worker 0 writes the root's entry and those after it).
    const int nHere = game.nGamePly;
    const int nLow = std::max(w.nLastIrreversible, 0);
    if (nHere > nLow && nHere <= kGameHistorySize)
        memcpy(w.aHistory + nLow, game.aGameHistory + nLow, sizeof(uint64_t) * size_t(nHere - nLow));
    StrongPrepareRoot(root, w);

    SearchStack ss{};
    const int k = (nThread - 1) % 20;
    int nScore = 0;
    for (int d = 1; d < kMaxSearchDepth; ++d) {
        if (((d + nHere + kSkipPhase[k]) / kSkipSize[k]) % 2) continue;
        int a = -SCORE_INF, b = SCORE_INF, nRetries = 0;
        if (d >= 5) {
            a = std::max(nScore - 20, -SCORE_INF);
            b = std::min(nScore + 20, int(SCORE_INF));
        }
        PvLine line;
        for (;;) {
            const int s = StrongRootSearch(&root, d, a, b, &line, &ss, w);
            if (bHelpersStop.load(kRelaxed) || bStopSearch.load(kRelaxed)) return;
            if (!WidenWindow(s, &nRetries, &a, &b)) {
                nScore = s;
                break;
            }
        }
    }
}
