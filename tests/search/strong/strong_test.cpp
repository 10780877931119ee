// The newer search (SearchStyle Strong): the table's rules, the excluded-move search, the exchange
// with the king, draws by repetition, mates, and helpers that search beside worker 0 and stop when told.
#include <gtest/gtest.h>

#include "search/search_support.h"

namespace {

class StrongTest : public SearchTest {
protected:
    void SetUp() override {
        SearchTest::SetUp();
        SetSearchStyle(false);
        StrongResetTables();
    }

    // Full-window iterations of worker 0 up to nPlies (a mate ends them).
    static int Deepen(const Position& pos, int nPlies, PvLine* line) {
        SearchStack ss = RootStack();
        TableNewSearch();
        StrongPrepareRoot(pos, aWorkers[0]);
        int s = 0;
        for (int d = 1; d <= nPlies; ++d) {
            s = StrongRootSearch(&pos, d, -SCORE_INF, SCORE_INF, line, &ss, aWorkers[0]);
            if (s > MATE_BOUND || s < -MATE_BOUND) break;
        }
        return s;
    }
};

TEST_F(StrongTest, TableKeepsDeepResultsAndTheirMovesAndRejectsTornSlots) {
    const Position pos = Setup("r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3");
    const Move m = FindMove(pos, "f1b5");
    const uint64_t k = TableKey(pos);
    TableNewSearch();
    TableStore(k, 10, BOUND_LOWER, 35, m);
    TableHit hit{};
    ASSERT_TRUE(TableProbe(k, &hit));
    EXPECT_EQ(hit.nMove, m);
    EXPECT_EQ(hit.nDepth, 10);
    EXPECT_EQ(hit.nBound, BOUND_LOWER);
    EXPECT_EQ(hit.nScore, 35);
    // Much shallower in the same search: refused. Without a move: the old move stays.
    TableStore(k, 4, BOUND_UPPER, -20, 0);
    ASSERT_TRUE(TableProbe(k, &hit));
    EXPECT_EQ(hit.nDepth, 10);
    TableStore(k, 9, BOUND_UPPER, -20, 0);
    ASSERT_TRUE(TableProbe(k, &hit));
    EXPECT_EQ(hit.nDepth, 9);
    EXPECT_EQ(hit.nMove, m);
    // A later search replaces it whatever the depth; quiescence results live at depth 0.
    TableNewSearch();
    TableStore(k, 0, BOUND_EXACT, 12, 0);
    ASSERT_TRUE(TableProbe(k, &hit));
    EXPECT_EQ(hit.nDepth, 0);
    EXPECT_EQ(hit.nMove, m);

    // The half-move clock is not part of the key.
    Position later = pos;
    later.nFifty = 40;
    ComputeHashKey(&later);
    EXPECT_EQ(TableKey(later), k);

    // A slot whose words come from two stores reads as a miss.
    for (uint64_t i = 0; i < nTransBuckets; ++i)
        for (int j = 0; j < 4; ++j)
            if (pTransTable[i].anData[j].load() != 0) pTransTable[i].anData[j].fetch_xor(1ULL << 40);
    EXPECT_FALSE(TableProbe(k, &hit));
}

TEST_F(StrongTest, AnExcludedMoveSearchNeitherCutsOnNorStoresIntoTheNodesEntry) {
    // The singular test searches a node again without its table move: the entry (a bound far
    // above beta) must neither end that search nor be overwritten by it.
    const Position pos = Setup("r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3");
    const Move m = FindMove(pos, "f1b5");
    const uint64_t k = TableKey(pos);
    TableNewSearch();
    StrongPrepareRoot(pos, aWorkers[0]);
    TableStore(k, 12, BOUND_LOWER, 900, m);
    SearchStack ss = RootStack();
    SearchStats& st = ThreadStats(0);
    StrongNode c{aWorkers[0], aWorkers[0].strong, st, SearchHistory(0), &ss};
    const uint64_t nBefore = st.nNodes.Get();
    PvLine pv;
    const int s = StrongSearch(c, &pos, 6, 100, 101, 2, false, false, 0, &pv, m);
    EXPECT_GT(st.nNodes.Get() - nBefore, 1u);
    EXPECT_LT(s, 900);
    TableHit hit{};
    ASSERT_TRUE(TableProbe(k, &hit));
    EXPECT_EQ(hit.nDepth, 12);
    EXPECT_EQ(hit.nScore, 900);
    EXPECT_EQ(hit.nMove, m);
}

TEST_F(StrongTest, TheKingRecapturesOnlyWhatNothingElseDefends) {
    // Rxd7: the pawn is defended by the king alone.
    const Position alone = Setup("8/3pk3/8/8/8/8/8/3RK3 w - - 0 1");
    const Move take = FindMove(alone, "d1d7");
    EXPECT_EQ(StaticExchange(&alone, MoveFrom(take), MoveTo(take)), 100);
    EXPECT_EQ(StaticExchangeWithKing(&alone, MoveFrom(take), MoveTo(take)), 100 - 500);
    // With the bishop on b5 also attacking d7 the king cannot take back.
    const Position guarded = Setup("8/3pk3/8/1B6/8/8/8/3RK3 w - - 0 1");
    const Move take2 = FindMove(guarded, "d1d7");
    EXPECT_EQ(StaticExchangeWithKing(&guarded, MoveFrom(take2), MoveTo(take2)), 100);
}

TEST_F(StrongTest, RepetitionsInsideTheSearchAreDrawsOnceAndBeforeItTwice) {
    uint64_t aHist[64] = {};
    SearchStats& st = ThreadStats(0);
    StrongNode c{aWorkers[0], aWorkers[0].strong, st, aHist, nullptr};
    game.nGamePly = 10;
    aHist[6] = 77;  // once before the root
    EXPECT_FALSE(StrongRepeats(c, 14, 0, 77));
    aHist[2] = 77;  // twice before the root
    EXPECT_TRUE(StrongRepeats(c, 14, 0, 77));
    EXPECT_FALSE(StrongRepeats(c, 14, 4, 77));  // the older one is behind an irreversible move
    aHist[12] = 55;                             // once inside the search
    EXPECT_TRUE(StrongRepeats(c, 16, 0, 55));
    EXPECT_FALSE(StrongRepeats(c, 16, 13, 55));  // not across a null move
    game.nGamePly = 0;
}

TEST_F(StrongTest, FindsMatesAndAnswersWithLegalLines) {
    PvLine line;
    const Position mate2 = Setup("r2qkb1r/pp2nppp/3p4/2pNN1B1/2BnP3/3P4/PPP2PPP/R2bK2R w KQkq - 1 1");
    EXPECT_EQ(Deepen(mate2, 6, &line), MATE - 3);
    ASSERT_GE(line.nLength, 1);
    EXPECT_EQ(MoveToCoord(line.anMoves[0]), "d5f6");
    EXPECT_TRUE(LineIsLegal(mate2, line));

    // Mated: the only evasion is extended, and the score says so from the defender's side.
    const Position mated = Setup("k7/2K5/8/8/8/8/8/1R6 b - - 0 1");
    EXPECT_EQ(Deepen(mated, 4, &line), -(MATE - 2));

    // A pinned knight's move in the table is never the answer.
    const Position pinned = Setup("4r1k1/8/8/8/8/8/4N3/4K3 w - - 0 1");
    TableStore(TableKey(pinned), 30, BOUND_EXACT, 500, FindMove(pinned, "e2c3"));
    Deepen(pinned, 6, &line);
    ASSERT_GE(line.nLength, 1);
    EXPECT_TRUE(LineIsLegal(pinned, line));
}

TEST_F(StrongTest, HelpersSearchBesideWorkerZeroAndStopWhenTold) {
    SetNumThreads(3);
    nNumThreads = 3;
    ClearSearchStats();
    const Position pos = Setup("r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3");
    PvLine line;
    const int s = IterativeDeepening(&pos, 8, &line, false);
    EXPECT_GT(s, -300);
    ASSERT_GE(line.nLength, 1);
    EXPECT_TRUE(LineIsLegal(pos, line));
    EXPECT_GT(ThreadStats(1).nNodes.Get() + ThreadStats(2).nNodes.Get(), 0u);
    for (int w = 1; w < 3; ++w) EXPECT_EQ(aWorkers[w].nJob.load(), JOB_IDLE);
    EXPECT_FALSE(bHelpersStop.load());
}

}  // namespace
