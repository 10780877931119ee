// Inference: the accumulators, their incremental updates and the output layer, in AVX2 where
// the build has it and in plain loops otherwise (the two give the same numbers).
#include <algorithm>
#include <memory>

#if defined(__AVX2__)
#include <immintrin.h>
#endif

#include "nnue/nnue.h"

namespace {

// acc += row (kAdd) or acc -= row over n lanes.
template <bool kAdd>
inline void ApplyRow(int16_t* acc, const int16_t* row, int n) {
#if defined(__AVX2__)
    for (int i = 0; i < n; i += 16) {
        __m256i a = _mm256_load_si256(reinterpret_cast<const __m256i*>(acc + i));
        __m256i w = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row + i));
        a = kAdd ? _mm256_add_epi16(a, w) : _mm256_sub_epi16(a, w);
        _mm256_store_si256(reinterpret_cast<__m256i*>(acc + i), a);
    }
#else
    for (int i = 0; i < n; i++) acc[i] = int16_t(kAdd ? acc[i] + row[i] : acc[i] - row[i]);
#endif
}
inline void AddRow(int16_t* acc, const int16_t* row, int n) {
    ApplyRow<true>(acc, row, n);
}
inline void SubRow(int16_t* acc, const int16_t* row, int n) {
    ApplyRow<false>(acc, row, n);
}

// One half of the output layer: sum over the lanes of the activation times the weights, in
// units of QA * QB (the squared activation already divided by QA).
int64_t HalfOutput(const int16_t* acc, const int16_t* w, int n, bool bSquared) {
#if defined(__AVX2__)
    const __m256i zero = _mm256_setzero_si256(), qa = _mm256_set1_epi16(kNetQA);
    __m256i sum = _mm256_setzero_si256();
    for (int i = 0; i < n; i += 16) {
        __m256i v = _mm256_load_si256(reinterpret_cast<const __m256i*>(acc + i));
        v = _mm256_min_epi16(_mm256_max_epi16(v, zero), qa);
        const __m256i ww = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(w + i));
        // Squared: (v * w) fits int16 while |w| <= 128, then the pairwise multiply-add by v
        // gives v * v * w in int32 without widening first.
        const __m256i p =
            bSquared ? _mm256_madd_epi16(_mm256_mullo_epi16(v, ww), v) : _mm256_madd_epi16(v, ww);
        sum = _mm256_add_epi32(sum, p);
    }
    // Each lane holds at most H / 8 products of up to 255 * 255 * 127, inside int32 up to the
    // widest net; their total need not be, so the lanes are added in 64 bits.
    const __m256i lo = _mm256_cvtepi32_epi64(_mm256_castsi256_si128(sum));
    const __m256i hi = _mm256_cvtepi32_epi64(_mm256_extracti128_si256(sum, 1));
    const __m256i s4 = _mm256_add_epi64(lo, hi);
    const __m128i s2 = _mm_add_epi64(_mm256_castsi256_si128(s4), _mm256_extracti128_si256(s4, 1));
    const int64_t t = _mm_cvtsi128_si64(s2) + _mm_extract_epi64(s2, 1);
#else
    int64_t t = 0;
    for (int i = 0; i < n; i++) {
        const int v = std::clamp<int>(acc[i], 0, kNetQA);
        t += bSquared ? int64_t(int16_t(v * w[i])) * v : int64_t(v) * w[i];
    }
#endif
    return bSquared ? t / kNetQA : t;
}

// to = from minus the rows of kSubs features plus those of kAdds (rows lists the removed
// first), over n lanes in one pass: each lane is loaded and stored once whatever the count.
template <int kSubs, int kAdds>
void UpdateLanes(int16_t* to, const int16_t* from, const int16_t* const* rows, int n) {
#if defined(__AVX2__)
    for (int i = 0; i < n; i += 16) {
        __m256i a = _mm256_load_si256(reinterpret_cast<const __m256i*>(from + i));
        for (int k = 0; k < kSubs + kAdds; k++) {
            const __m256i w = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(rows[k] + i));
            a = k < kSubs ? _mm256_sub_epi16(a, w) : _mm256_add_epi16(a, w);
        }
        _mm256_store_si256(reinterpret_cast<__m256i*>(to + i), a);
    }
#else
    for (int i = 0; i < n; i++) {
        int v = from[i];
        for (int k = 0; k < kSubs + kAdds; k++) v += k < kSubs ? -rows[k][i] : rows[k][i];
        to[i] = int16_t(v);  // wraps as the SIMD lanes do
    }
#endif
}

// One perspective's row of a piece in the engine's square numbering.
inline const int16_t* PieceRow(const Network& net, NetView v, int persp, int nCode, int sq) {
    return net.anInputWeights.data() +
           size_t(NetFeature(v, persp, CodeColour(nCode), CodeType(nCode), sq ^ 7)) * size_t(net.nHidden);
}

bool SameView(NetView a, NetView b) {
    return a.nBase == b.nBase && a.nFlip == b.nFlip;
}

// One perspective's accumulator after a move from the one before it, both in view v.
void ApplyMove(const Network& net, const int16_t* src, const DirtyPieces& d, int persp, NetView v,
               int16_t* dst) {
    const int h = net.nHidden;
    const int16_t* rows[4];
    int n = 0;
    for (int i = 0; i < d.nRemoved; i++)
        rows[n++] = PieceRow(net, v, persp, d.aRemoved[i].nCode, d.aRemoved[i].nSquare);
    for (int i = 0; i < d.nAdded; i++)
        rows[n++] = PieceRow(net, v, persp, d.aAdded[i].nCode, d.aAdded[i].nSquare);
    switch (d.nRemoved * 4 + d.nAdded) {
        case 1 * 4 + 1:
            UpdateLanes<1, 1>(dst, src, rows, h);
            break;
        case 2 * 4 + 1:
            UpdateLanes<2, 1>(dst, src, rows, h);
            break;
        case 2 * 4 + 2:
            UpdateLanes<2, 2>(dst, src, rows, h);
            break;
        default:  // a null move; MakeMove lists no other counts
            UpdateLanes<0, 0>(dst, src, rows, h);
            for (int k = 0; k < n; k++) {
                if (k < d.nRemoved)
                    SubRow(dst, rows[k], h);
                else
                    AddRow(dst, rows[k], h);
            }
    }
}

// One perspective's accumulator of the pieces on boards by colour and type (BB_PAWN..BB_KING),
// summed from the biases.
void SumBoards(const Network& net, const Bitboard abb[2][9], int persp, NetView v, int16_t* acc) {
    const int h = net.nHidden;
    std::copy(net.anInputBias.begin(), net.anInputBias.end(), acc);
    for (int c = 0; c < 2; c++)
        for (int t = 0; t < 6; t++)
            for (Bitboard b = abb[c][t]; b;)
                AddRow(acc, PieceRow(net, v, persp, PieceCode(c, t + 1), PopLowest(b)), h);
}

// The same through the thread's refresh cache: from what the cache last held in this king
// bucket and mirror half, only the pieces that differ.
void RefreshSide(NetStack& s, const Network& net, const Bitboard abb[2][9], int persp, NetView v,
                 int16_t* acc) {
    const int nEntries = 4 * net.nKingBuckets;
    if (s.pRefreshNet != &net || s.nRefreshGeneration != nNetGeneration || s.nRefreshEntries != nEntries) {
        if (s.nRefreshEntries != nEntries) s.pRefresh = std::make_unique<NetRefreshEntry[]>(size_t(nEntries));
        for (int i = 0; i < nEntries; i++) {
            std::copy(net.anInputBias.begin(), net.anInputBias.end(), s.pRefresh[size_t(i)].an);
            std::fill(&s.pRefresh[size_t(i)].abb[0][0], &s.pRefresh[size_t(i)].abb[0][0] + 12, Bitboard(0));
        }
        s.pRefreshNet = &net, s.nRefreshGeneration = nNetGeneration, s.nRefreshEntries = nEntries;
    }
    NetRefreshEntry& e =
        s.pRefresh[size_t((persp * net.nKingBuckets + v.nBase / kNetInputs) * 2 + (v.nFlip & 7 ? 1 : 0))];
    const int h = net.nHidden;
    for (int c = 0; c < 2; c++)
        for (int t = 0; t < 6; t++) {
            const int nCode = PieceCode(c, t + 1);
            for (Bitboard b = e.abb[c][t] & ~abb[c][t]; b;)
                SubRow(e.an, PieceRow(net, v, persp, nCode, PopLowest(b)), h);
            for (Bitboard b = abb[c][t] & ~e.abb[c][t]; b;)
                AddRow(e.an, PieceRow(net, v, persp, nCode, PopLowest(b)), h);
            e.abb[c][t] = abb[c][t];
        }
    std::copy(e.an, e.an + h, acc);
}

// The boards of the position a recorded move at ply p led to, from pos at ply: the moves
// between taken back.
void BoardsAtPly(const Position& pos, const NetPlyMove* aMoves, int ply, int p, Bitboard abb[2][9]) {
    for (int c = 0; c < 2; c++)
        for (int t = 0; t < 6; t++) abb[c][t] = pos.bbPieces[c][t];
    for (int q = ply; q > p; q--) {
        const DirtyPieces& d = aMoves[q].dirty;
        for (int i = 0; i < d.nRemoved + d.nAdded; i++) {
            const PieceOnSquare& r = i < d.nRemoved ? d.aRemoved[i] : d.aAdded[i - d.nRemoved];
            abb[CodeColour(r.nCode)][CodeType(r.nCode) - 1] ^= SquareBit(r.nSquare);
        }
    }
}

thread_local NetStack ownStack;
thread_local NetStack* pBoundStack = nullptr;

}  // namespace

NetStack& ThreadNetStack() {
    return pBoundStack ? *pBoundStack : ownStack;
}

NetStack* BindNetStack(NetStack* pStack) {
    NetStack* pBefore = pBoundStack;
    pBoundStack = pStack;
    return pBefore;
}

void RefreshAccumulator(const Network& net, const Position& pos, Accumulator* acc) {
    for (int p = 0; p < 2; p++)
        SumBoards(net, pos.bbPieces, p, NetViewOfSquare(net, p, KingSquare(pos, p)), acc->an[p]);
}

int NetOutput(const Network& net, const Accumulator& acc, const Position& pos) {
    const int h = net.nHidden, stm = pos.bSideToMove;
    const bool bSquared = net.nActivation == NET_SCRELU;
    const int b = NetOutputBucket(net, PopCount(Occupancy(pos)));
    const int16_t* w = net.anOutputWeights.data() + size_t(b) * 2 * h;
    const int64_t out = HalfOutput(acc.an[stm], w, h, bSquared) +
                        HalfOutput(acc.an[stm ^ 1], w + h, h, bSquared) + net.anOutputBias[size_t(b)];
    return int(out * net.nScale / (kNetQA * kNetQB));
}

int EvaluateNetwork(const Network& net, const Position& pos, int nPlyIndex) {
    NetStack& s = ThreadNetStack();
    if (!s.pEntries) {
        s.pEntries = std::make_unique<NetStackEntry[]>(kNetPlies);
        for (int i = 0; i < kNetPlies; i++) s.pEntries[i].nGeneration = 0;
    }
    NetStackEntry* stack = s.pEntries.get();
    const NetPlyMove* aNetPlyMoves = s.aMoves;
    auto holds = [&](int ply, uint64_t nKey) {
        const NetStackEntry& e = stack[ply];
        return e.nKey == nKey && e.nGeneration == nNetGeneration && e.pNet == &net;
    };
    const int ply = std::clamp(nPlyIndex, 0, kNetPlies - 1);
    if (holds(ply, pos.nHashKey)) return NetOutput(net, stack[ply].acc, pos);

    // Up the recorded moves while each leads to the position below it, to an accumulator that
    // holds its position.
    uint64_t nKey = pos.nHashKey;
    int top = ply;
    bool bFound = false;
    while (top > 0 && aNetPlyMoves[top].nKey == nKey) {
        nKey = aNetPlyMoves[top].nParentKey;
        if (holds(--top, nKey)) {
            bFound = true;
            break;
        }
    }
    if (!bFound) {
        // Refreshed at the highest position the moves lead down from (the root, or where a
        // helper thread joined), its pieces found by taking those moves back: everything below
        // it then follows moves, however often its own score comes from the evaluation cache.
        Bitboard abb[2][9];
        BoardsAtPly(pos, aNetPlyMoves, ply, top, abb);
        NetStackEntry& e = stack[top];
        for (int p = 0; p < 2; p++) {
            e.anKing[p] = uint8_t(LowestSquare(abb[p][BB_KING]));
            RefreshSide(s, net, abb, p, NetViewOfSquare(net, p, e.anKing[p]), e.acc.an[p]);
        }
        e.nKey = nKey;
        e.nGeneration = nNetGeneration;
        e.pNet = &net;
    }
    // Every ply on the way is computed too: the other nodes below it start there. A perspective
    // whose king moves into another bucket or mirror half is refreshed instead (only nets with
    // buckets or mirroring have such moves).
    const bool bViewsMove = net.nKingBuckets > 1 || net.bMirror;
    for (int p = top + 1; p <= ply; p++) {
        const DirtyPieces& d = aNetPlyMoves[p].dirty;
        NetStackEntry& e = stack[p];
        const NetStackEntry& prev = stack[p - 1];
        e.anKing[0] = prev.anKing[0], e.anKing[1] = prev.anKing[1];
        for (int i = 0; i < d.nAdded; i++)
            if (CodeType(d.aAdded[i].nCode) == KING)
                e.anKing[CodeColour(d.aAdded[i].nCode)] = uint8_t(d.aAdded[i].nSquare);
        for (int c = 0; c < 2; c++) {
            const NetView v =
                bViewsMove ? NetViewOfSquare(net, c, e.anKing[c]) : NetView{0, c == WHITE ? 0 : 56};
            if (!bViewsMove || SameView(v, NetViewOfSquare(net, c, prev.anKing[c]))) {
                ApplyMove(net, prev.acc.an[c], d, c, v, e.acc.an[c]);
            } else {
                Bitboard abb[2][9];
                BoardsAtPly(pos, aNetPlyMoves, ply, p, abb);
                RefreshSide(s, net, abb, c, v, e.acc.an[c]);
            }
        }
        e.nKey = aNetPlyMoves[p].nKey;
        e.nGeneration = nNetGeneration;
        e.pNet = &net;
    }
    return NetOutput(net, stack[ply].acc, pos);
}

void ResetNetworkStack() {
    NetStack& s = ThreadNetStack();
    s.pEntries.reset();
    s.pRefresh.reset();
    s.nRefreshEntries = 0;
    s.pRefreshNet = nullptr;
}

const char* NetSimdName() {
#if defined(__AVX2__)
    return "AVX2";
#else
    return "portable";
#endif
}
