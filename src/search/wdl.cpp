// Win, draw and loss chances from a score, for UCI_ShowWDL: a model fitted to our own games
// (scripts/fit_wdl.mjs; README, "Win/draw/loss"): the score's chance of a win and of a loss
// as two logistic curves whose centre and spread depend on the material left.
#include <algorithm>
#include <cmath>

#include "search/hash.h"
#include "search/search.h"

namespace {

// a = kA0 + kA1 * material: the score at which a win is as likely as not; b = kB0 + kB1 *
// material: how fast the chance grows around it (material of both sides: pawn 1, minor
// piece 3, rook 5, queen 9).
// Fitted to 43,934 positions of 324 of our games at 2+0.02 (README, "Win/draw/loss"). Our games
// are decided more often the more material is left, so a falls as material grows; b grows.
constexpr double kA0 = 197.27, kA1 = -1.410, kB0 = 53.47, kB1 = 0.849;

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
