// The table under the first design's rules: probes that cut on a slot of the same check word,
// stores that keep the deeper or newer result.
#include "core/stats.h"
#include "movegen/movegen.h"
#include "search/classic/classic.h"

namespace {

constexpr auto kRelaxed = std::memory_order_relaxed;

}  // namespace

bool ProbeHashSlot(const Position* pos, uint64_t nData, int nDepthPlies, int nAlpha, int nBeta, int nPlyIndex,
                   HashProbe* out) {
    // A slot may belong to another position with the same check word, or be torn by a
    // concurrent store: its move is trusted only when it is pseudo-legal here.
    const Move m = HashMove(nData);
    if (m && !IsMoveValid(pos, m)) return false;

    out->bHashMoveFound = false;
    const int nDepth = HashDepth(nData), nBound = HashBound(nData), nRaw = HashScore(nData);
    if (nDepth >= nDepthPlies) {
        const int nScore = ScoreFromHash(nRaw, nPlyIndex);
        out->bThreat = HashThreat(nData);
        out->bSingleReply = HashSingleReply(nData);
        const bool bCut = nBound == BOUND_EXACT || (nBound == BOUND_LOWER && nScore >= nBeta) ||
                          (nBound == BOUND_UPPER && nScore <= nAlpha);
        out->nMove = m;
        out->nLength = m ? 1 : 0;
        if (bCut) {
            out->nDepth = nDepth;
            out->nScore = nScore;
            return true;
        }
        out->bHashMoveFound = m != 0;
    } else if (m) {
        out->bHashMoveFound = true;
        out->nMove = m;
        out->nLength = 1;
        out->nDepth = nDepth;
    }
    out->nScore = nRaw;

    // The null-move search goes 4 plies shallower; an upper bound below beta from at least
    // that depth says it would fail.
    if (nDepthPlies > 4 && nDepth >= nDepthPlies - 4 && nPlyIndex > 0 && nBeta == nAlpha + 1 &&
        nBound == BOUND_UPPER && nRaw < nBeta)
        out->bAvoidNull = true;
    return false;
}

bool ProbeHash(const Position* pos, int nDepthPlies, int nAlpha, int nBeta, int nPlyIndex, HashProbe* out) {
    *out = HashProbe{};
    if (nTransBuckets == 0) return false;
    const HashBucket& b = HashBucketOf(pos->nHashKey);
    if (b.anCheck[0].load(kRelaxed) == 0) return false;

    const uint32_t nCheck = HashCheckOf(pos->nHashKey);
    SearchStats& st = Stats();
    for (int i = 0; i < 4; ++i) {
        st.anProbes[i]++;
        if (b.anCheck[i].load(kRelaxed) != nCheck) {
            st.anProbeMisses[i]++;
            continue;
        }
        const uint64_t nData = b.anData[i].load(kRelaxed);
        if (ProbeHashSlot(pos, nData, nDepthPlies, nAlpha, nBeta, nPlyIndex, out)) {
            st.anProbeCuts[i]++;
            return true;
        }
        if (out->bHashMoveFound) st.anProbeMoves[i]++;
        return false;
    }
    return false;
}

bool StoreHash(const Position* pos, int nDepthPlies, int nScore, int nAlpha, int nBeta, Move m, bool bThreat,
               bool bSingleReply) {
    if (nTransBuckets == 0) return false;
    HashBucket& b = HashBucketOf(pos->nHashKey);
    const uint32_t nCheck = HashCheckOf(pos->nHashKey);
    const int nAge = game.nGamePly & 7;

    int nBest = -SCORE_INF, nSlot = -1;
    uint64_t nOld = 0;
    bool bEmpty = false;
    for (int i = 0; i < 4; ++i) {
        const uint32_t c = b.anCheck[i].load(kRelaxed);
        if (c == 0) {
            nSlot = i;
            nOld = 0;
            bEmpty = true;
            break;
        }
        const uint64_t d = b.anData[i].load(kRelaxed);
        const int nValue = ((nAge - HashAge(d)) & 7) * 256 - HashDepth(d) - (HashMove(d) ? 128 : 0);
        if (c == nCheck) {
            nBest = nValue;
            nSlot = i;
            nOld = d;
            break;
        }
        if (nValue > nBest) {
            nBest = nValue;
            nSlot = i;
            nOld = d;
        }
    }
    // Every slot holds another, deeper, current entry: keep them unless we searched deeper.
    const int nDepth = nDepthPlies < 0 ? 0 : nDepthPlies > 255 ? 255 : nDepthPlies;
    if (nBest < 0 && nDepth < HashDepth(nOld)) return false;

    if (bEmpty || HashAge(nOld) != nAge) CountHashFill();
    SearchStats& st = Stats();
    st.anWrites[nSlot]++;
    if (!bEmpty) st.anOverwrites[nSlot]++;

    const int nBound = nScore >= nBeta ? BOUND_LOWER : nScore > nAlpha ? BOUND_EXACT : BOUND_UPPER;
    b.anCheck[nSlot].store(nCheck, kRelaxed);
    b.anData[nSlot].store(PackHashData(nDepth, nAge, nBound, nScore, m, bThreat, bSingleReply), kRelaxed);
    return true;
}

bool StoreHashAtPly(const Position* pos, int nDepthPlies, int nPlyIndex, int nScore, int nAlpha, int nBeta,
                    Move m, bool bThreat, bool bSingleReply) {
    int nShift = 0;
    if (nScore > MATE_BOUND)
        nShift = nPlyIndex;
    else if (nScore < -MATE_BOUND)
        nShift = -nPlyIndex;
    return StoreHash(pos, nDepthPlies, nScore + nShift, nAlpha + nShift, nBeta + nShift, m, bThreat,
                     bSingleReply);
}
