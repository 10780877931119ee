// The default search as the root driver sees it.
#include <algorithm>

#include "search/strong/strong.h"

namespace {

int RootSearch(const Position* root, int nIteration, int nAlpha, int nBeta, PvLine* line, SearchStack* ss) {
    return StrongRootSearch(root, nIteration, nAlpha, nBeta, line, ss, aWorkers[0]);
}

// A generation of the table, worker 0's root moves, and the helpers.
void StartSearch(const Position& root) {
    TableNewSearch();
    StrongPrepareRoot(root, aWorkers[0]);
    StartStrongHelpers(root);
}

bool ProvedLater() {
    return aWorkers[0].strong.bProvedLater;
}

// The window widens step by step, doubling the margin past the score, so that a small miss
// costs a small re-search; the far side closes in on the failing one.
bool WidenWindow(int nScore, int* pnRetries, int* pnAlpha, int* pnBeta) {
    const bool bLow = nScore <= *pnAlpha && *pnAlpha > -SCORE_INF;
    const bool bHigh = !bLow && nScore >= *pnBeta && *pnBeta < SCORE_INF;
    if (!bLow && !bHigh) return false;
    const int nDelta = 20 << std::min(++*pnRetries, 5);
    if (nDelta > 500) {
        *pnAlpha = -SCORE_INF;
        *pnBeta = SCORE_INF;
    } else if (bLow) {
        *pnBeta = (*pnAlpha + *pnBeta) / 2;
        *pnAlpha = std::max(nScore - nDelta, -SCORE_INF);
    } else {
        *pnBeta = std::min(nScore + nDelta, int(SCORE_INF));
    }
    return true;
}

bool TableHolds(const Position& pos, Move m, int nDepth) {
    TableHit hit;
    return TableProbe(TableKey(pos), &hit) && hit.nMove == (m & HASH_MOVE_MASK) && hit.nDepth >= nDepth;
}

void StoreLine(const Position& pos, int nDepth, int nPly, int nScore, Move m) {
    TableStore(TableKey(pos), nDepth, BOUND_EXACT, ScoreToHash(nScore, nPly), m);
}

const SearchDesign kStrong = {
    .szName = "Strong",
    .pRootSearch = RootSearch,
    .pStartSearch = StartSearch,
    .pEndSearch = StopStrongHelpers,
    .pHelperJob = StrongHelperSearch,
    .pProvedLater = ProvedLater,
    .pWidenWindow = WidenWindow,
    .pTableHolds = TableHolds,
    .pStoreLine = StoreLine,
    .pTableMove = TableMoveFor,
    .pContinuationMove = TableMoveFor,
    .pResetTables = StrongResetTables,
    .bSoftClock = true,
    .bEvalKeyWithoutClock = true,
    .apDumpKillers = {nullptr, nullptr},
};

}  // namespace

const SearchDesign& StrongDesign() {
    return kStrong;
}
