/*
 * Sizes, allocates, frees and zeroes the pawn hash and the evaluation cache, and copies records
 * between plain structs and the tables' relaxed atomic words. A table must be allocated with
 * entries before any Load or Store, because the index functions mask by count - 1. The evaluation
 * cache stores its key word XORed with the score word; LoadEvalEntry and the dump writer undo that
 * XOR, and the dump reader redoes it. The dump is written and read in the same order, pawn table
 * first and then eval table.
 */
#include "eval/cache.h"

#include <bit>
#include <cinttypes>
#include <cstring>

#include "core/log.h"
#include "core/settings.h"
#include "core/slots.h"

// Alloc and Free change each pointer and its count together, so a null table always has a count of
// 0.
PawnHashSlot* aPawnHash = nullptr;
uint64_t nPawnHashEntries = 0;
EvalHashSlot* aEvalHash = nullptr;
uint64_t nEvalHashEntries = 0;

namespace {

constexpr auto kRelaxed = std::memory_order_relaxed;

}  // namespace

// Found by WriteSlots / ReadSlots through the slot type, so outside the unnamed namespace.
static void SaveSlot(const PawnHashSlot& s, uint8_t*& out) {
    slots::SaveWords(s.anWord, 3, out);
}
// The file holds the plain record (key, score): the XOR of the live slot is undone on the way
// out and redone on the way in, so that dumps read the same before and after it.
static void SaveSlot(const EvalHashSlot& s, uint8_t*& out) {
    // The stored word 0 is key ^ word 1, so XORing it with word 1 again gives back the plain key.
    const uint64_t w[2] = {
        s.anWord[0].load(std::memory_order_relaxed) ^ s.anWord[1].load(std::memory_order_relaxed),
        s.anWord[1].load(std::memory_order_relaxed)};
    memcpy(out, w, sizeof(w));
    out += sizeof(w);
}
static void LoadSlot(PawnHashSlot& s, const uint8_t*& in) {
    slots::LoadWords(s.anWord, 3, in);
}
static void LoadSlot(EvalHashSlot& s, const uint8_t*& in) {
    uint64_t w[2];
    memcpy(w, in, sizeof(w));
    in += sizeof(w);
    s.anWord[0].store(w[0] ^ w[1], std::memory_order_relaxed);
    s.anWord[1].store(w[1], std::memory_order_relaxed);
}

// Example: n = 1000 gives 512; n = 1024 stays 1024.
uint64_t FloorPowerOfTwo(uint64_t n) {
    return n ? std::bit_floor(n) : 0;
}

uint64_t PawnHashEntriesFor(int64_t nKB) {
    // Example: 1 KB is 1024 / 24 = 42 entries, floored to 32. For the eval table, 1 MB is 1048576
    // / 16 = 65536, which is already a power of two.
    return nKB > 0 ? FloorPowerOfTwo(uint64_t(nKB) * 1024 / sizeof(PawnEntry)) : 0;
}
uint64_t EvalHashEntriesFor(int64_t nMB) {
    return nMB > 0 ? FloorPowerOfTwo(uint64_t(nMB) * 1048576 / sizeof(EvalHashEntry)) : 0;
}

void FreePawnHash() {
    slots::FreeSlots(aPawnHash);
    aPawnHash = nullptr;
    nPawnHashEntries = 0;
}

void FreeEvalHash() {
    slots::FreeSlots(aEvalHash);
    aEvalHash = nullptr;
    nEvalHashEntries = 0;
}

bool AllocPawnHash(bool bPrint) {
    // Freeing first means that when allocation fails, the table is left disabled rather than
    // keeping its old contents.
    FreePawnHash();
    const uint64_t nCount = PawnHashEntriesFor(nPawnHashKB);
    if (nCount == 0) {
        if (bPrint) OutputLine("Pawn Hash table disabled\n");
        return true;
    }
    // The announcement is built first and printed as the prefix of whichever result line follows,
    // so the console shows one line either way.
    char szAnnounce[128] = "";
    if (bPrint)
        snprintf(szAnnounce, sizeof(szAnnounce),
                 "Allocating %.0lf KB for Pawn Hash table (%" PRIu64 " Table Entries) ...",
                 double(nCount) * sizeof(PawnEntry) / 1024, nCount);
    PawnHashSlot* p = slots::AllocSlots<PawnHashSlot>(nCount);
    if (!p) {
        if (bPrint) OutputLine("%sInsufficient Memory for Pawn Hash Table\n", szAnnounce);
        return false;
    }
    aPawnHash = p;
    nPawnHashEntries = nCount;
    if (bPrint) OutputLine("%s Done\n", szAnnounce);
    return true;
}

bool AllocEvalHash(bool bPrint) {
    FreeEvalHash();
    const uint64_t nCount = EvalHashEntriesFor(nEvalHashMB);
    if (nCount == 0) {
        if (bPrint) OutputLine("Eval Hash table disabled\n");
        return true;
    }
    char szAnnounce[128] = "";
    if (bPrint)
        snprintf(szAnnounce, sizeof(szAnnounce),
                 "Allocating %.1lf MB for Eval Hash table (%" PRIu64 " Table Entries) ...",
                 double(nCount) * sizeof(EvalHashEntry) / 1048576, nCount);
    EvalHashSlot* p = slots::AllocSlots<EvalHashSlot>(nCount);
    if (!p) {
        if (bPrint) OutputLine("%sInsufficient Memory for Eval Hash Table\n", szAnnounce);
        return false;
    }
    aEvalHash = p;
    nEvalHashEntries = nCount;
    if (bPrint) OutputLine("%s Done\n", szAnnounce);
    return true;
}

// The loop runs to the entry count, so a disabled table (count 0) never touches its null pointer.
void ClearPawnHash() {
    for (uint64_t i = 0; i < nPawnHashEntries; ++i)
        for (auto& w : aPawnHash[i].anWord) w.store(0, kRelaxed);
}

void ClearEvalHash() {
    for (uint64_t i = 0; i < nEvalHashEntries; ++i)
        for (auto& w : aEvalHash[i].anWord) w.store(0, kRelaxed);
}

bool LoadPawnEntry(uint64_t nKey, PawnEntry* out) {
    const PawnHashSlot& s = aPawnHash[PawnHashIndex(nKey)];
    uint64_t w[3];
    for (int i = 0; i < 3; ++i) w[i] = s.anWord[i].load(kRelaxed);
    memcpy(out, w, sizeof(w));
    // The slot is copied into *out even on a miss. Requiring a nonzero key stops an empty slot
    // from matching key 0.
    return nKey != 0 && out->nKey == nKey;
}

void StorePawnEntry(const PawnEntry& e) {
    PawnHashSlot& s = aPawnHash[PawnHashIndex(e.nKey)];
    uint64_t w[3];
    memcpy(w, &e, sizeof(w));
    for (int i = 0; i < 3; ++i) s.anWord[i].store(w[i], kRelaxed);
}

bool LoadEvalEntry(uint64_t nKey, EvalHashEntry* out) {
    const EvalHashSlot& s = aEvalHash[EvalHashIndex(nKey)];
    uint64_t w[2];
    for (int i = 0; i < 2; ++i) w[i] = s.anWord[i].load(kRelaxed);
    // The key word is stored XOR the score word: a slot torn by two threads' stores (the key
    // of one, the score of the other) no longer matches either key.
    w[0] ^= w[1];
    memcpy(out, w, sizeof(w));
    return nKey != 0 && out->nKey == nKey;
}

bool StoreEvalEntry(uint64_t nKey, int nScore) {
    EvalHashSlot& s = aEvalHash[EvalHashIndex(nKey)];
    EvalHashEntry e{};
    e.nKey = nKey;
    // The score is truncated to 16 bits on the way in.
    e.nScore = int16_t(nScore);
    uint64_t w[2];
    memcpy(w, &e, sizeof(w));
    // The old key is recovered before the slot is overwritten. A stored word of 0 marks a
    // never-written slot, so filling it does not count as an overwrite.
    const uint64_t nOldWord = s.anWord[0].load(kRelaxed);
    const uint64_t nOld = nOldWord ^ s.anWord[1].load(kRelaxed);
    s.anWord[0].store(w[0] ^ w[1], kRelaxed);
    s.anWord[1].store(w[1], kRelaxed);
    return nOldWord != 0 && nOld != nKey;
}

bool WriteEvalCaches(FILE* f) {
    // The && short-circuits: if the pawn table fails to write, the eval table is not written at
    // all.
    return WriteSlots(f, aPawnHash, nPawnHashEntries) && WriteSlots(f, aEvalHash, nEvalHashEntries);
}

bool ReadEvalCaches(FILE* f) {
    return ReadSlots(f, aPawnHash, nPawnHashEntries) && ReadSlots(f, aEvalHash, nEvalHashEntries);
}
