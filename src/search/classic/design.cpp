// The first design as the root driver sees it.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "search/classic/classic.h"

namespace {

int RootSearch(const Position* root, int nIteration, int nAlpha, int nBeta, PvLine* line, SearchStack* ss) {
    return SearchFull(root, nIteration * ONE_PLY, nAlpha, nBeta, line, 0, true, ss, aWorkers[0]);
}

void StartSearch(const Position&) {
    memset(&RootMoves, 0, sizeof(RootMoves));
    ClearKillers();
}

void EndSearch() {}

bool ProvedLater() {
    return false;
}

// A first miss widens the failing side by the miss plus one, at least 60, and moves the other
// side 20 along; a second opens the window.
bool WidenWindow(int nScore, int* pnRetries, int* pnAlpha, int* pnBeta) {
    const bool bLow = nScore <= *pnAlpha && *pnAlpha > -SCORE_INF;
    const bool bHigh = !bLow && nScore >= *pnBeta && *pnBeta < SCORE_INF;
    if (!bLow && !bHigh) return false;
    if (++*pnRetries >= 2) {
        *pnAlpha = -SCORE_INF;
        *pnBeta = SCORE_INF;
    } else if (bLow) {
        *pnAlpha -= std::max(std::abs(nScore - *pnAlpha) + 1, 60);
        *pnBeta -= 20;
    } else {
        *pnBeta += std::max(std::abs(nScore - *pnBeta) + 1, 60);
        *pnAlpha += 20;
    }
    return true;
}

bool TableHolds(const Position& pos, Move m, int nDepth) {
    const HashBucket& b = HashBucketOf(pos.nHashKey);
    const uint32_t nCheck = HashCheckOf(pos.nHashKey);
    for (int i = 0; i < 4; ++i) {
        if (b.anCheck[i].load(std::memory_order_relaxed) != nCheck) continue;
        const uint64_t d = b.anData[i].load(std::memory_order_relaxed);
        return HashMove(d) == (m & HASH_MOVE_MASK) && HashDepth(d) >= nDepth;
    }
    return false;
}

void StoreLine(const Position& pos, int nDepth, int nPly, int nScore, Move m) {
    StoreHashAtPly(&pos, nDepth, nPly, nScore, -SCORE_INF, SCORE_INF, m, false, false);
}

Move TableMove(const Position& pos) {
    HashProbe probe;
    ProbeHash(&pos, 0, -SCORE_INF, SCORE_INF, 0, &probe);
    return probe.nMove;
}

// The continuation shown after a line: slot 0 of the bucket alone, as the first design read it.
Move ContinuationMove(const Position& pos) {
    const HashBucket& b = HashBucketOf(pos.nHashKey);
    if (b.anCheck[0].load(std::memory_order_relaxed) != HashCheckOf(pos.nHashKey)) return 0;
    return HashMove(b.anData[0].load(std::memory_order_relaxed));
}

void ResetTables() {
    ResetSearchHistory();  // history values 0, counts 1
    ClearKillers();
}

const SearchDesign kClassic = {
    .szName = "Classic",
    .pRootSearch = RootSearch,
    .pStartSearch = StartSearch,
    .pEndSearch = EndSearch,
    .pHelperJob = SplitSearch,
    .pProvedLater = ProvedLater,
    .pWidenWindow = WidenWindow,
    .pTableHolds = TableHolds,
    .pStoreLine = StoreLine,
    .pTableMove = TableMove,
    .pContinuationMove = ContinuationMove,
    .pResetTables = ResetTables,
    .bSoftClock = false,
    .bEvalKeyWithoutClock = false,
    .apDumpKillers = {anKiller1, anKiller2},
};

}  // namespace

const SearchDesign& ClassicDesign() {
    return kClassic;
}
