// Random legal positions: the evaluation is colour-symmetric and the caches never change a score.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "board/board_test_util.h"
#include "core/settings.h"
#include "eval/eval.h"
#include "movegen/movegen.h"
#include "search/hash.h"

namespace {

// Calls Evaluate with a window far wider than any score. anKing is a scratch array that the test
// never reads.
int Eval(const Position& p, int alpha = -32000, int beta = 32000) {
    int anKing[2];
    return Evaluate(&p, alpha, beta, 0, anKing, 0);
}

// Plays nGames games of random legal moves from the start and keeps the position after every move.
// A game stops early when no legal move remains. The fixed seed makes the list the same on every
// run, and it holds at most nGames × nPlies positions (6000 here).
std::vector<Position> RandomPositions(int nGames, int nPlies, unsigned seed) {
    std::mt19937 rng(seed);
    std::vector<Position> out;
    for (int g = 0; g < nGames; g++) {
        Position pos;
        SetStartPosition(&pos);
        for (int ply = 0; ply < nPlies; ply++) {
            Move aMoves[kMaxMoves];
            int n = GenerateCaptures(&pos, aMoves);
            n += GenerateQuiets(&pos, aMoves + n);
            std::vector<Move> legal;
            // The generators yield pseudo-legal moves, so each one is filtered through IsLegalMove
            // before it can be picked.
            for (int i = 0; i < n; i++)
                if (IsLegalMove(&pos, aMoves[i])) legal.push_back(aMoves[i]);
            if (legal.empty()) break;
            Position next;
            // MakeMove writes into a separate position, which is then copied back to continue the
            // game.
            MakeMove(legal[rng() % legal.size()], &pos, &next);
            pos = next;
            out.push_back(pos);
        }
    }
    return out;
}

TEST(EvalRandom, MirroredPositionsAndCachesGiveTheSameScores) {
    EnsureTables();
    const int savedBeers = nNumBeers;
    // nNumBeers is zeroed for the whole test and put back at the end.
    nNumBeers = 0;
    std::vector<Position> positions = RandomPositions(60, 100, 11);
    ASSERT_GT(positions.size(), 3000u);

    // Reference scores with both caches off.
    FreePawnHash();
    // With both caches freed, every reference score comes from a full evaluation.
    FreeEvalHash();
    std::vector<int> ref;
    for (const Position& p : positions) {
        Position m = p;
        MirrorPosition(&m);
        const int s = Eval(p);
        ref.push_back(s);
        // The colour-flipped position must score exactly the same as the original.
        ASSERT_EQ(s, Eval(m)) << FenOf(p);
    }
    // With caches on: first fill, then hit, then after clearing them.
    ASSERT_TRUE(AllocPawnHash(false));
    ASSERT_TRUE(AllocEvalHash(false));
    // Pass 0 fills the caches, pass 1 should be answered from them, and pass 2 clears them first
    // so the entries are rebuilt. Every pass must reproduce the cache-free reference for both
    // colours.
    for (int pass = 0; pass < 3; pass++) {
        if (pass == 2) {
            ClearPawnHash();
            ClearEvalHash();
        }
        for (size_t i = 0; i < positions.size(); i++) {
            Position m = positions[i];
            MirrorPosition(&m);
            ASSERT_EQ(Eval(positions[i]), ref[i]) << "pass " << pass << " " << FenOf(positions[i]);
            ASSERT_EQ(Eval(m), ref[i]) << "pass " << pass << " mirrored " << FenOf(positions[i]);
        }
    }
    FreePawnHash();
    FreeEvalHash();
    nNumBeers = savedBeers;
}

}  // namespace
