// The default search's move ordering: the picker's stages, each move once, and the history
// updates that stay within their bound.
#include "search/strong/ordering.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "search/search_support.h"

namespace {

// Passed wherever the picker or a history update wants continuation rows; both rows are -1 in
// every test here.
constexpr ContinuationRows kNoRows{{-1, -1}};

class StrongOrdering : public SearchTest {};

// Drains the picker until Next returns 0 and gives the moves in the order they came out; when pBad
// is given it gets one flag per move, in the same order. The ply argument 3 matches the killer
// slot aKillers[3] that the first test seeds.
std::vector<std::string> PickAll(const Position& pos, const StrongThread& t, Move nTable, Move nCounter,
                                 std::vector<bool>* pBad = nullptr) {
    MovePicker picker(&pos, t, kNoRows, nTable, nCounter, 3, pos.nInCheck != 0);
    std::vector<std::string> out;
    bool bKiller, bBad;
    while (const Move m = picker.Next(&bKiller, &bBad)) {
        out.push_back(MoveToCoord(m));
        if (pBad) pBad->push_back(bBad);
    }
    return out;
}

// Expected order: table move Nc3, the winning capture exd5, killer Qd3, counter move Kf2, the
// quiet Na3 with history 5000, and finally Qxd5, the only move flagged bad.
TEST_F(StrongOrdering, PickerOrdersTableCapturesKillersCounterQuietsThenLosingCaptures) {
    // exd5 wins a pawn; Qxd5 loses the queen to the knight on c7.
    const Position pos = Setup("4k3/2n5/8/3p4/4P3/8/8/1N1QK3 w - - 0 1");
    StrongThread& t = aWorkers[0].strong;
    // Reset before seeding, so the single killer and the single history value below are what
    // decide the quiet order.
    StrongResetTables();
    t.aKillers[3][0] = FindMove(pos, "d1d3");
    t.anHistory[WHITE][KNIGHT - 1][MoveTo(FindMove(pos, "b1a3"))] = 5000;
    std::vector<bool> bad;
    const std::vector<std::string> order =
        PickAll(pos, t, FindMove(pos, "b1c3"), FindMove(pos, "e1f2"), &bad);
    ASSERT_GE(order.size(), 6u);
    const std::vector<std::string> first(order.begin(), order.begin() + 5);
    EXPECT_EQ(first, (std::vector<std::string>{"b1c3", "e4d5", "d1d3", "e1f2", "b1a3"}));
    EXPECT_EQ(order.back(), "d1d5");
    EXPECT_TRUE(bad.back());
    EXPECT_EQ(std::count(bad.begin(), bad.end(), true), 1);
    // Every pseudo-legal move exactly once.
    Move all[kMaxMoves];
    const int nCaptures = GenerateCaptures(&pos, all);
    // The quiets are written over the start of the capture list; only the two counts are used.
    EXPECT_EQ(int(order.size()), nCaptures + GenerateQuiets(&pos, all));
    EXPECT_EQ(std::set<std::string>(order.begin(), order.end()).size(), order.size());
}

TEST_F(StrongOrdering, PickerInCheckHandsOutEveryEvasionAndCountsTheLegalOnes) {
    const Position pos = Setup("rnbqkbnr/ppp2ppp/8/1B1pp3/4P3/8/PPPP1PPP/RNBQK1NR b KQkq - 1 3");
    ASSERT_TRUE(pos.nInCheck);
    Move legal[kMaxMoves];
    const int nLegal = GenerateLegal(&pos, legal);
    // In check, the picker is built with a zero table move and a zero counter move.
    MovePicker picker(&pos, aWorkers[0].strong, kNoRows, 0, 0, 0, true);
    EXPECT_EQ(picker.LegalEvasions(), nLegal);
    int nPickedLegal = 0;
    // The picker may also hand out illegal evasions, so only the legal ones are counted.
    for (const std::string& m : PickAll(pos, aWorkers[0].strong, 0, 0)) nPickedLegal += IsLegalText(pos, m);
    EXPECT_EQ(nPickedLegal, nLegal);
}

TEST_F(StrongOrdering, HistoryCutoffsRewardTheBestAndStayWithinTheBound) {
    StrongResetTables();
    StrongThread& t = aWorkers[1].strong;
    const Move best = BuildMove(11, 27, KIND_NORMAL, 0, PAWN, NONE);
    const Move tried = BuildMove(6, 21, KIND_NORMAL, 0, KNIGHT, NONE);
    // Two hundred identical updates test the saturation: the best move rises, the tried move
    // falls, and neither passes kHistoryMax.
    for (int i = 0; i < 200; ++i) AddHistory(t, kNoRows, WHITE, best, &tried, 1, 12);
    const int h = History(t, WHITE, best), l = History(t, WHITE, tried);
    EXPECT_GT(h, 0);
    EXPECT_LT(l, 0);
    EXPECT_LE(h, kHistoryMax);
    EXPECT_GE(l, -kHistoryMax);
    // A new killer goes to slot 0 and moves the previous one to slot 1.
    AddKiller(t, 5, best);
    AddKiller(t, 5, tried);
    AddKiller(t, 5, tried);  // the same move again leaves the second killer alone
    EXPECT_EQ(t.aKillers[5][0], tried);
    EXPECT_EQ(t.aKillers[5][1], best);
}

}  // namespace
