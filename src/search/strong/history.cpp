// The default search's ordering tables after a cutoff.
#include <cstdlib>

#include "search/strong/ordering.h"

void AddKiller(StrongThread& t, int nPly, Move m) {
    if (t.aKillers[nPly][0] != m) {
        t.aKillers[nPly][1] = t.aKillers[nPly][0];
        t.aKillers[nPly][0] = m;
    }
}

// The quiet move that cut off gains, the quiet moves tried before it lose, each entry kept
// within the bound by gravity (the nearer an entry is to it, the less a change moves it).
void AddHistory(StrongThread& t, const ContinuationRows& ctx, int nSide, Move best, const Move* aTried,
                int nTried, int nDepth) {
    const int nBonus = std::min(20 * nDepth * nDepth + 40 * nDepth, 2400);
    auto gravity = [](int16_t& h, int nDelta) {
        h = int16_t(h + nDelta - h * std::abs(nDelta) / kHistoryMax);
    };
    auto add = [&](Move m, int nDelta) {
        gravity(t.anHistory[nSide][MovePiece(m) - 1][MoveTo(m)], nDelta);
        const int nIndex = ContinuationIndex(nSide, m);
        for (int k = 0; k < 2; ++k)
            if (ctx.an[k] >= 0) gravity(ContinuationEntry(t, ctx.an[k], nIndex), nDelta);
    };
    add(best, nBonus);
    for (int i = 0; i < nTried; ++i) add(aTried[i], -nBonus);
}
