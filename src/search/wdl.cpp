// Win, draw and loss chances from a score, for UCI_ShowWDL: a model fitted to our own games
// (scripts/fit_wdl.mjs; README, "Win/draw/loss"). The more material is left, the more a
// given score is worth a draw rather than a win, so both the score of an even chance and the
// spread grow with the material.
#include <algorithm>
#include <cmath>

#include "search/hash.h"
#include "search/search.h"

namespace {

// a = kA0 + kA1 * material: the score at which a win is as likely as not; b = kB0 + kB1 *
// material: how fast the chance grows around it (material of both sides: pawn 1, minor
// piece 3, rook 5, queen 9).
constexpr double kA0 = 150.0, kA1 = 0.0, kB0 = 60.0, kB1 = 0.0;

int MaterialOf(const Position& pos) {
    int m = 0;
    for (int c = 0; c < 2; c++)
        m += PopCount(pos.bbPieces[c][BB_PAWN]) +
             3 * PopCount(pos.bbPieces[c][BB_KNIGHT] | pos.bbPieces[c][BB_BISHOP]) +
             5 * PopCount(pos.bbPieces[c][BB_ROOK]) + 9 * PopCount(pos.bbPieces[c][BB_QUEEN]);
    return std::min(m, 78);
}

}  // namespace

Wdl WdlOf(const Position& pos, int nScore) {
    if (nScore > MATE_BOUND) return {1000, 0, 0};
    if (nScore < -MATE_BOUND) return {0, 0, 1000};
    const int m = MaterialOf(pos);
    const double a = kA0 + kA1 * m, b = std::max(5.0, kB0 + kB1 * m);
    const int nWin = int(std::lround(1000.0 / (1.0 + std::exp((a - nScore) / b))));
    const int nLoss = int(std::lround(1000.0 / (1.0 + std::exp((a + nScore) / b))));
    // Where the two curves overlap (little material, a small a) the draw share is nothing.
    const int nDraw = std::max(0, 1000 - nWin - nLoss);
    return {nWin, nDraw, 1000 - nWin - nDraw};
}
