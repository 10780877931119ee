// Playing to a rating: the budget and the choice among lines.
#include <gtest/gtest.h>

#include "core/settings.h"
#include "search/search.h"
#include "support/engine_setup.h"

namespace {

TEST(Strength, BudgetGrowsWithTheRatingAndTheChoiceStaysAmongTheLines) {
    EXPECT_EQ(StrengthNodeLimit(), 0);
    EXPECT_EQ(StrengthLines(), 1);
    bLimitStrength = true;
    int64_t nLast = 0;
    for (int elo = kMinUciElo; elo <= kMaxUciElo; elo += 40) {
        nUciElo = elo;
        EXPECT_GT(StrengthNodeLimit(), nLast) << elo;
        nLast = StrengthNodeLimit();
    }
    // Lines 50 cp apart: the lowest rating plays a worse one now and then, never one outside.
    nUciElo = kMinUciElo;
    PvLine lines[4];
    for (int k = 0; k < 4; k++) lines[k].nScore = 100 - 50 * k;
    int anChosen[4] = {};
    for (uint64_t seed = 1; seed <= 400; seed++)
        anChosen[ChooseWeakerLine(lines, 4, seed * 0x9E3779B97F4A7C15ull)]++;
    EXPECT_GT(anChosen[0], anChosen[3]);
    EXPECT_GT(anChosen[1] + anChosen[2] + anChosen[3], 0);
    nUciElo = kMaxUciElo;
    EXPECT_EQ(ChooseWeakerLine(lines, 4, 7), 0);
    bLimitStrength = false;
    nUciElo = kMinUciElo;
}

}  // namespace
