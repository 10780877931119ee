// Playing to a rating (UCI_LimitStrength, UCI_Elo): a node budget per move, and a move chosen
// among the best few lines with a push towards the weaker ones that grows as the rating falls.
// The anchors come from matches against stockfish at its own UCI_Elo (docs/strength.md).
#include <algorithm>
#include <cmath>

#include "core/settings.h"
#include "search/search.h"

namespace {

struct Anchor {
    int nElo;
    double dNodes;  // budget per move
    int nWeakness;  // 0: the best line always; up to 128: the choice spreads over the lines
};
// From 2300 up the budgets exceed what one thread searches at 10+0.1, so those ratings play at full
// strength at blitz; they keep rising so that slower games and analysis still feel the limit.
constexpr Anchor kAnchors[] = {
    {1320, 250, 110}, {1500, 550, 82}, {1900, 10000, 30}, {2300, 1e6, 0}, {2600, 1e7, 0}, {2800, 1e8, 0},
};
constexpr int kAnchorCount = int(sizeof(kAnchors) / sizeof(kAnchors[0]));

// The anchors around the rating and how far between them it lies.
double Between(int nElo, int* pLow) {
    nElo = std::clamp(nElo, kMinUciElo, kMaxUciElo);
    int i = 0;
    while (i + 2 < kAnchorCount && kAnchors[i + 1].nElo <= nElo) ++i;
    *pLow = i;
    return double(nElo - kAnchors[i].nElo) / double(kAnchors[i + 1].nElo - kAnchors[i].nElo);
}

}  // namespace

int64_t StrengthNodeLimit() {
    if (!bLimitStrength) return 0;
    int i = 0;
    const double f = Between(nUciElo, &i);
    // Geometric between the anchors: each step in rating multiplies the nodes alike.
    return int64_t(
        std::llround(kAnchors[i].dNodes * std::pow(kAnchors[i + 1].dNodes / kAnchors[i].dNodes, f)));
}

int StrengthWeakness() {
    if (!bLimitStrength) return 0;
    int i = 0;
    const double f = Between(nUciElo, &i);
    return int(std::lround(kAnchors[i].nWeakness + f * (kAnchors[i + 1].nWeakness - kAnchors[i].nWeakness)));
}

int ChooseWeakerLine(const PvLine* aLines, int nLines, uint64_t nSeed) {
    const int nWeakness = StrengthWeakness();
    if (nWeakness <= 0 || nLines < 2) return 0;
    // Each line gets its score plus a push: more the further it is behind the best, and a
    // random part as large as the spread of the lines (at most a pawn).
    const int nTop = aLines[0].nScore;
    const int nSpread = std::min(nTop - aLines[nLines - 1].nScore, 100);
    uint64_t x = nSeed | 1;
    int nBest = 0, nBestValue = -SCORE_INF;
    for (int k = 0; k < nLines; ++k) {
        x ^= x << 13, x ^= x >> 7, x ^= x << 17;
        const int nPush =
            (nWeakness * (nTop - aLines[k].nScore) + nSpread * int(x % uint64_t(nWeakness))) / 128;
        if (aLines[k].nScore + nPush >= nBestValue) {
            nBestValue = aLines[k].nScore + nPush;
            nBest = k;
        }
    }
    return nBest;
}
