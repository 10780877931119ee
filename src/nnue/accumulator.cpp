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
    __m128i s = _mm_add_epi32(_mm256_castsi256_si128(sum), _mm256_extracti128_si256(sum, 1));
    s = _mm_add_epi32(s, _mm_shuffle_epi32(s, 0x4E));
    s = _mm_add_epi32(s, _mm_shuffle_epi32(s, 0xB1));
    const int64_t t = _mm_cvtsi128_si32(s);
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

// The accumulator after a move from the one before it.
void ApplyMove(const Network& net, const Accumulator& from, const DirtyPieces& d, Accumulator* to) {
    const int h = net.nHidden;
    const int16_t* w = net.anInputWeights.data();
    for (int p = 0; p < 2; p++) {
        const int16_t* rows[4];
        int n = 0;
        for (int i = 0; i < d.nRemoved; i++) {
            const PieceOnSquare& r = d.aRemoved[i];
            rows[n++] =
                w + size_t(NetFeatureOfSquare(p, CodeColour(r.nCode), CodeType(r.nCode), r.nSquare)) * h;
        }
        for (int i = 0; i < d.nAdded; i++) {
            const PieceOnSquare& a = d.aAdded[i];
            rows[n++] =
                w + size_t(NetFeatureOfSquare(p, CodeColour(a.nCode), CodeType(a.nCode), a.nSquare)) * h;
        }
        const int16_t* src = from.an[p];
        int16_t* dst = to->an[p];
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
}

// The accumulator of the pieces on boards by colour and type (BB_PAWN..BB_KING).
void RefreshFromBoards(const Network& net, const Bitboard abbPieces[2][9], Accumulator* acc) {
    const int h = net.nHidden;
    const int16_t* w = net.anInputWeights.data();
    for (int p = 0; p < 2; p++) {
        std::copy(net.anInputBias.begin(), net.anInputBias.end(), acc->an[p]);
        for (int c = 0; c < 2; c++)
            for (int t = 0; t < 6; t++) {
                Bitboard b = abbPieces[c][t];
                while (b)
                    AddRow(acc->an[p], w + size_t(NetFeatureOfSquare(p, c, t + 1, PopLowest(b))) * h, h);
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
    RefreshFromBoards(net, pos.bbPieces, acc);
}

int NetOutput(const Network& net, const Accumulator& acc, int nSideToMove) {
    const int h = net.nHidden;
    const bool bSquared = net.nActivation == NET_SCRELU;
    const int64_t out = HalfOutput(acc.an[nSideToMove], net.anOutputWeights.data(), h, bSquared) +
                        HalfOutput(acc.an[nSideToMove ^ 1], net.anOutputWeights.data() + h, h, bSquared) +
                        net.nOutputBias;
    return int(out * kNetScale / (kNetQA * kNetQB));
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
    if (holds(ply, pos.nHashKey)) return NetOutput(net, stack[ply].acc, pos.bSideToMove);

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
        for (int c = 0; c < 2; c++)
            for (int t = 0; t < 6; t++) abb[c][t] = pos.bbPieces[c][t];
        for (int p = ply; p > top; p--) {
            const DirtyPieces& d = aNetPlyMoves[p].dirty;
            for (int i = 0; i < d.nRemoved + d.nAdded; i++) {
                const PieceOnSquare& q = i < d.nRemoved ? d.aRemoved[i] : d.aAdded[i - d.nRemoved];
                abb[CodeColour(q.nCode)][CodeType(q.nCode) - 1] ^= SquareBit(q.nSquare);
            }
        }
        RefreshFromBoards(net, abb, &stack[top].acc);
        stack[top].nKey = nKey;
        stack[top].nGeneration = nNetGeneration;
        stack[top].pNet = &net;
    }
    // Every ply on the way is computed too: the other nodes below it start there.
    for (int p = top + 1; p <= ply; p++) {
        ApplyMove(net, stack[p - 1].acc, aNetPlyMoves[p].dirty, &stack[p].acc);
        stack[p].nKey = aNetPlyMoves[p].nKey;
        stack[p].nGeneration = nNetGeneration;
        stack[p].pNet = &net;
    }
    return NetOutput(net, stack[ply].acc, pos.bSideToMove);
}

void ResetNetworkStack() {
    ThreadNetStack().pEntries.reset();
}

const char* NetSimdName() {
#if defined(__AVX2__)
    return "AVX2";
#else
    return "portable";
#endif
}
