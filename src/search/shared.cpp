// What both search designs use: the principal-variation line, node counts, the null move, the
// root filter and the helpers' lines of repetition signatures.
#include <cstring>

#include "core/stats.h"
#include "search/search.h"

std::atomic<int> nSelDepth{0};
std::atomic<uint64_t> nNextInfoNodes{2000000};
RootFilter rootFilter;

bool RootMoveAllowed(Move m) {
    for (int i = 0; i < rootFilter.nSkip; i++)
        if (rootFilter.aSkip[i] == m) return false;
    if (rootFilter.nOnly == 0) return true;
    for (int i = 0; i < rootFilter.nOnly; i++)
        if (rootFilter.aOnly[i] == m) return true;
    return false;
}

void SetLine(PvLine* pv, Move m, const PvLine& child, int nScore) {
    int n = child.nLength;
    if (n > kMaxPly - 1) n = kMaxPly - 1;
    pv->anMoves[0] = m;
    memcpy(pv->anMoves + 1, child.anMoves, sizeof(uint32_t) * size_t(n > 0 ? n : 0));
    pv->nLength = n > 0 ? n + 1 : 1;
    pv->nDepth = child.nDepth + 1;
    RelaxedStore(pv->nScore, nScore);
}

uint64_t SearchNodeTotal() {
    uint64_t n = 0;
    // The workers in use only: with room for hundreds, the sum is read often enough to matter.
    for (int t = 0; t < nNumThreads && t < kMaxThreads; t++)
        n += ThreadStats(t).nNodes.Get() + ThreadStats(t).nQNodes.Get();
    return n;
}

void MakeNullMove(const Position* pos, Position* out, int nPlyIndex) {
    CopyPosition(out, pos);
    out->bSideToMove ^= 1;
    out->nHashKey ^= nKeySide;
    out->nPawnKey ^= nKeySide;
    const uint8_t nFifty = uint8_t(pos->nFifty < 255 ? pos->nFifty + 1 : 255);
    out->nHashKey ^= uint64_t(anKeyFifty[pos->nFifty]) ^ uint64_t(anKeyFifty[nFifty]);
    out->nFifty = nFifty;
    if (out->nEpSquare >= 0) {
        out->nHashKey ^= anKeyEp[out->nEpSquare];
        out->nEpSquare = -1;
    }
    out->nInCheck = 0;
    NetPushMove(nPlyIndex + 1, *pos, *out, DirtyPieces{});
}
