/*
 * Keeps the transposition table's storage, a global bucket array and its count that the probes and
 * stores index, and sizes it from the megabyte setting. A count of 0 disables the table.
 * Allocation, resizing and freeing keep the pointer and the count in step, and each successful one
 * resets the fill counter that HashFull divides by four slots per bucket. It also packs slot data
 * words and saves or loads the raw image of the tables for dump files.
 */
#include "search/hash.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <new>

#include "core/log.h"
#include "core/settings.h"
#include "core/slots.h"
#include "core/stats.h"
#include "movegen/movegen.h"

// Null exactly when nTransBuckets is 0; FreeTransTable resets both together.
HashBucket* pTransTable = nullptr;
uint64_t nTransBuckets = 0;

namespace {

constexpr auto kRelaxed = std::memory_order_relaxed;

}  // namespace

// Found by WriteSlots / ReadSlots through the slot type, so outside the unnamed namespace.
static void SaveSlot(const HashBucket& b, uint8_t*& out) {
    // Check words, then data words, as in the bucket: 4 x 4 + 4 x 8 = 48 bytes per bucket in the
    // image.
    slots::SaveWords(b.anCheck, 4, out);
    slots::SaveWords(b.anData, 4, out);
}
static void LoadSlot(HashBucket& b, const uint8_t*& in) {
    slots::LoadWords(b.anCheck, 4, in);
    slots::LoadWords(b.anData, 4, in);
}

uint64_t TransBucketsFor(int64_t nMB) {
    // Example: 64 MB gives 67108864 / 48 = 1398101 buckets, rounded down; 0 or below gives 0.
    return nMB > 0 ? uint64_t(nMB) * 1048576 / sizeof(HashBucket) : 0;
}

// ---------------------------------------------------------------------------------------
// Allocation.

void FreeTransTable() {
    slots::FreeSlots(pTransTable);
    pTransTable = nullptr;
    nTransBuckets = 0;
}

void ReleaseHashTables() {
    FreeTransTable();
    FreePawnHash();
    FreeEvalHash();
}

bool AllocTransTable(bool bPrint) {
    // The old table goes first, so the old and the new table are never held at once.
    FreeTransTable();
    const uint64_t nCount = TransBucketsFor(nHashMB);
    if (nCount == 0) {
        ResetHashFills();
        if (bPrint) OutputLine("Tranposition table disabled\n");
        return true;
    }
    // The announcement and its outcome go out as one line, after the allocation.
    char szAnnounce[128] = "";
    if (bPrint)
        snprintf(szAnnounce, sizeof(szAnnounce),
                 "Allocating %d MB for Tranposition Table (%" PRIu64 " Table Entries) ...", nHashMB, nCount);
    HashBucket* p = slots::AllocSlots<HashBucket>(nCount);
    if (!p) {
        OutputLine("%sInsufficient Memory for Transposition Table\n", szAnnounce);
        return false;
    }
    pTransTable = p;
    nTransBuckets = nCount;
    if (bPrint) OutputLine("%s Done\n", szAnnounce);
    ResetHashFills();
    return true;
}

bool ResizeTransTable(int nMB) {
    // A size that failed to allocate before (table null, positive size) is retried, not skipped.
    if (nMB == nHashMB && (pTransTable || nMB <= 0)) return true;
    const uint64_t nCount = TransBucketsFor(nMB);
    // The new table is had before the old is freed: on failure the old table and nHashMB stay and
    // false is returned.
    HashBucket* p = nCount ? slots::AllocSlots<HashBucket>(nCount) : nullptr;
    if (nCount && !p) return false;
    FreeTransTable();
    pTransTable = p;
    nTransBuckets = nCount;
    nHashMB = nMB;
    ResetHashFills();
    return true;
}

void ClearTransTable() {
    for (uint64_t i = 0; i < nTransBuckets; ++i) {
        HashBucket& b = pTransTable[i];
        for (int j = 0; j < 4; ++j) {
            // Zero check words mark the slots empty, so probes see an empty bucket at slot 0.
            b.anCheck[j].store(0, kRelaxed);
            b.anData[j].store(0, kRelaxed);
        }
    }
}

// ---------------------------------------------------------------------------------------
// Fill count.

double HashFull() {
    if (nTransBuckets == 0) return 0.0;
    // Example: 1000 buckets and 2000 fills give 2000 * 1000 / 4000 = 500 per mille.
    return double(HashFills()) * 1000.0 / double(nTransBuckets * 4);
}

// ---------------------------------------------------------------------------------------
// The slot layout both designs write.

uint64_t PackHashData(int nDepth, int nAge, int nBound, int nScore, Move m, bool bThreat, bool bSingleReply) {
    // Depth must fit 8 bits; score + 32000 must fit 16 bits (0..64000).
    nDepth = nDepth < 0 ? 0 : nDepth > 255 ? 255 : nDepth;
    nScore = nScore < -SCORE_INF ? -SCORE_INF : nScore > SCORE_INF ? SCORE_INF : nScore;
    return uint64_t(nDepth) | (uint64_t(nAge & 7) << HASH_AGE_SHIFT) |
           (uint64_t(nBound & 3) << HASH_BOUND_SHIFT) | (uint64_t(nScore + SCORE_INF) << HASH_SCORE_SHIFT) |
           (uint64_t(m & HASH_MOVE_MASK) << HASH_MOVE_SHIFT) | (uint64_t(bThreat) << HASH_THREAT_SHIFT) |
           (uint64_t(bSingleReply) << HASH_SINGLE_SHIFT);
}

// ---------------------------------------------------------------------------------------
// Pawn hash and evaluation cache.

// ---------------------------------------------------------------------------------------
// Dump image.

bool WriteHashTables(FILE* f) {
    // Transposition buckets first, then the pawn and eval caches, as the dump layout needs; a
    // failed first write skips the second.
    return WriteSlots(f, pTransTable, nTransBuckets) && WriteEvalCaches(f);
}

bool ReadHashTables(FILE* f) {
    return ReadSlots(f, pTransTable, nTransBuckets) && ReadEvalCaches(f);
}
