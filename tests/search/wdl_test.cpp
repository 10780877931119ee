// The win/draw/loss model behind UCI_ShowWDL.
#include <gtest/gtest.h>

#include "search/hash.h"
#include "search/search.h"
#include "support/engine_setup.h"

namespace {

// Scores from -1500 to 1500 in steps of 25, on a full board and on a rook ending; each Wdl is in
// permille, so its three parts must add up to 1000.
TEST(Wdl, AddsUpMovesWithTheScoreAndMirrors) {
    EnsureEngineReady();
    const Position full = PositionFromFen("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
    const Position rooks = PositionFromFen("4k3/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1");
    for (const Position* pos : {&full, &rooks}) {
        // The sentinel sits below any win count and above any loss count, so the first step passes
        // both monotonic checks.
        Wdl last{-1, 0, 1001};
        for (int s = -1500; s <= 1500; s += 25) {
            const Wdl w = WdlOf(*pos, s), m = WdlOf(*pos, -s);
            EXPECT_EQ(w.nWin + w.nDraw + w.nLoss, 1000) << s;
            EXPECT_GE(w.nDraw, 0);
            EXPECT_GE(w.nWin, last.nWin) << s;
            EXPECT_LE(w.nLoss, last.nLoss) << s;
            // Negating the score must swap win and loss and keep the draw share unchanged.
            EXPECT_EQ(w.nWin, m.nLoss) << s;
            EXPECT_EQ(w.nDraw, m.nDraw) << s;
            last = w;
        }
        EXPECT_GT(WdlOf(*pos, 1500).nWin, 900);
        EXPECT_EQ(WdlOf(*pos, 0).nWin, WdlOf(*pos, 0).nLoss);
    }
    // Scores next to MATE put the whole 1000 on the win or on the loss side.
    EXPECT_EQ(WdlOf(full, MATE - 5).nWin, 1000);
    EXPECT_EQ(WdlOf(full, -MATE + 4).nLoss, 1000);
}

}  // namespace
