// The newer search's rules for the transposition table (declared in search/hash.h).
#include <climits>

#include "core/settings.h"
#include "core/stats.h"
#include "search/hash.h"
#include "search/strong/strong.h"

namespace {

constexpr auto kRelaxed = std::memory_order_relaxed;

// Search generation, bumped once per search by TableNewSearch; stores keep only its low three bits
// as the entry's age.
std::atomic<int> nGeneration{0};

inline HashBucket& BucketOf(uint64_t nKey) {
    // The high bits choose the bucket (a multiply, not a division), the low ones check it.
    return pTransTable[uint64_t((unsigned __int128)nKey * nTransBuckets >> 64)];
}

// An entry counts only when its check word matches its data word, so a data word from another key,
// or one read while another thread rewrites the slot, fails the check.
inline uint32_t CheckOf(uint64_t nKey, uint64_t nData) {
    return uint32_t(nKey) ^ uint32_t(nData) ^ uint32_t(nData >> 32);
}

}  // namespace

uint64_t TableKey(const Position& pos) {
    // The side, castling and en-passant keys touch only the low byte of the position key; the
    // finaliser spreads every bit over the whole word.
    uint64_t z = RepetitionKey(pos);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
}

void TablePrefetch(uint64_t nKey) {
    if (nTransBuckets) __builtin_prefetch(&BucketOf(nKey));
}

bool TableProbe(uint64_t nKey, TableHit* out) {
    if (nTransBuckets == 0) return false;
    const HashBucket& b = BucketOf(nKey);
    for (int i = 0; i < 4; ++i) {
        const uint64_t d = b.anData[i].load(kRelaxed);
        // A zero data word marks an empty slot.
        if (d == 0 || b.anCheck[i].load(kRelaxed) != CheckOf(nKey, d)) continue;
        out->nMove = HashMove(d);
        out->nScore = HashScore(d);
        out->nDepth = HashDepth(d);
        out->nBound = HashBound(d);
        return true;
    }
    return false;
}

void TableStore(uint64_t nKey, int nDepthPlies, int nBound, int nScore, Move m) {
    if (nTransBuckets == 0) return;
    HashBucket& b = BucketOf(nKey);
    const int nGen = nGeneration.load(kRelaxed) & 7;
    // Clamps depth to the 0..255 a stored entry can hold: -3 becomes 0, 300 becomes 255.
    const int nDepth = nDepthPlies < 0 ? 0 : nDepthPlies > 255 ? 255 : nDepthPlies;
    int nSlot = 0, nWorst = INT_MAX;
    uint64_t nOld = 0;
    bool bSame = false;
    for (int i = 0; i < 4; ++i) {
        const uint64_t d = b.anData[i].load(kRelaxed);
        if (d != 0 && b.anCheck[i].load(kRelaxed) == CheckOf(nKey, d)) {
            nSlot = i;
            nOld = d;
            bSame = true;
            break;
        }
        // Empty slots score INT_MIN and are taken first; otherwise depth minus 8 per generation of
        // age. With nGen 3, a depth-12 entry from generation 1 scores -4 and is replaced before a
        // current depth-5 entry.
        const int v = d == 0 ? INT_MIN : HashDepth(d) - 8 * ((nGen - HashAge(d)) & 7);
        if (v < nWorst) {
            nWorst = v;
            nSlot = i;
            nOld = d;
        }
    }
    if (bSame) {
        // The same key keeps a deeper current-generation entry unless the new result is exact or
        // is within two plies of its depth.
        if (nBound != BOUND_EXACT && nDepth + 2 < HashDepth(nOld) && HashAge(nOld) == nGen) return;
        if (!m) m = HashMove(nOld);
    }
    // Counts a slot newly filled in this generation.
    if (nOld == 0 || HashAge(nOld) != nGen) CountHashFill();
    SearchStats& st = Stats();
    st.anWrites[nSlot]++;
    if (nOld != 0) st.anOverwrites[nSlot]++;
    const uint64_t nData = PackHashData(nDepth, nGen, nBound, nScore, m, false, false);
    b.anCheck[nSlot].store(CheckOf(nKey, nData), kRelaxed);
    b.anData[nSlot].store(nData, kRelaxed);
}

void TableNewSearch() {
    nGeneration.fetch_add(1, kRelaxed);
}

Move TableMoveFor(const Position& pos) {
    TableHit hit;
    // Returns 0 when the table has no entry for the position.
    return TableProbe(TableKey(pos), &hit) ? hit.nMove : 0;
}
