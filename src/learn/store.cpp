// Chunk files, run journals and the store folder (learn/gamestore.h).
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "core/log.h"
#include "learn/gamestore.h"

namespace {

// Stores the reason when pErr is given and returns false, so callers can write return Fail(...).
bool Fail(std::string* pErr, const std::string& s) {
    if (pErr) *pErr = s;
    return false;
}

// Must be called before any other call that can change errno. That is why WriteChunk takes it
// before close.
std::string Errno() {
    return strerror(errno);
}

}  // namespace

// FNV-1a over 64-bit words (the tail bytewise): quick enough to check every chunk on every read.
uint64_t StoreChecksum(const uint8_t* p, size_t n) {
    // These are the 64-bit FNV offset basis and prime. Words are copied with memcpy, so p needs no
    // alignment.
    uint64_t h = 0xCBF29CE484222325ull;
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        uint64_t w;
        memcpy(&w, p + i, 8);
        h = (h ^ w) * 0x100000001B3ull;
    }
    // Bytes past the last whole word are mixed one at a time. For n = 20, that is two words, then
    // four bytes.
    for (; i < n; i++) h = (h ^ p[i]) * 0x100000001B3ull;
    return h;
}

namespace {

// Every chunk and journal field is little-endian, byte by byte, whatever the host.
void Put32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; i++) p[i] = uint8_t(v >> (8 * i));
}
void Put64(uint8_t* p, uint64_t v) {
    for (int i = 0; i < 8; i++) p[i] = uint8_t(v >> (8 * i));
}
uint32_t Get32(const uint8_t* p) {
    uint32_t v = 0;
    for (int i = 0; i < 4; i++) v |= uint32_t(p[i]) << (8 * i);
    return v;
}
uint64_t Get64(const uint8_t* p) {
    uint64_t v = 0;
    for (int i = 0; i < 8; i++) v |= uint64_t(p[i]) << (8 * i);
    return v;
}

// Short writes continue from where they stopped, and EINTR retries. A write of zero bytes counts
// as failure rather than looping for ever.
bool WriteAll(int fd, const uint8_t* p, size_t n) {
    while (n > 0) {
        const ssize_t k = write(fd, p, n);
        if (k < 0 && errno == EINTR) continue;
        if (k <= 0) return false;
        p += k, n -= size_t(k);
    }
    return true;
}

// Returns the bytes actually read, fewer at end of file or on error. Each caller compares that
// with what it asked for.
size_t ReadUpTo(int fd, uint8_t* p, size_t n) {
    size_t nDone = 0;
    while (nDone < n) {
        const ssize_t k = read(fd, p + nDone, n - nDone);
        if (k < 0 && errno == EINTR) continue;
        if (k <= 0) break;
        nDone += size_t(k);
    }
    return nDone;
}

// The size comes from fstat, and the vector is then cut to what was read, so a file that shrank
// meanwhile yields its shorter contents.
bool ReadFile(const std::string& sPath, std::vector<uint8_t>* pOut, std::string* pErr) {
    const int fd = open(sPath.c_str(), O_RDONLY);
    if (fd < 0) return Fail(pErr, "cannot open: " + Errno());
    struct stat st;
    if (fstat(fd, &st) != 0) {
        close(fd);
        return Fail(pErr, Errno());
    }
    pOut->resize(size_t(st.st_size));
    pOut->resize(ReadUpTo(fd, pOut->data(), pOut->size()));
    close(fd);
    return true;
}

bool EndsWith(const std::string& s, const char* szTail) {
    const size_t n = strlen(szTail);
    return s.size() >= n && s.compare(s.size() - n, n, szTail) == 0;
}

// Counts of the games in body[0..n), each parsed (not replayed).
bool CountGames(const uint8_t* p, size_t n, ChunkInfo* pCount, std::string* pErr) {
    GameRecord g;
    for (size_t nAt = 0; nAt < n;) {
        size_t nUsed = 0;
        // Each game starts where the previous one ended. A body that ends inside a game fails the
        // whole count, so WriteChunk refuses it before writing anything.
        if (!ParseGameBytes(p + nAt, n - nAt, &nUsed, &g, pErr)) return false;
        nAt += nUsed;
        pCount->nGames++;
        pCount->nPositions += uint32_t(g.anMoves.size());
        // ParseGameBytes has already rejected results above 2, so the index is in range.
        pCount->anResults[g.nResult]++;
    }
    return true;
}

// Syncing the folder makes the rename itself durable. Failures are ignored, since the chunk is
// already complete under its name.
void SyncFolder(const std::string& sDir) {
    const int fd = open(sDir.c_str(), O_RDONLY | O_DIRECTORY);
    if (fd < 0) return;
    fsync(fd);
    close(fd);
}

}  // namespace

// The 72 fixed bytes are: magic 0-7, version 8, header length (fixed bytes plus text) 12, games
// 16, positions 20, results 24/28/32, body size 40, body checksum 48, creation time 56, header
// checksum 64. The text follows. A 100-byte text makes a 172-byte header.
bool WriteChunk(const std::string& sDir, const std::string& sName, const std::string& sText,
                const std::vector<uint8_t>& body, std::string* pErr) {
    ChunkInfo c;
    if (!CountGames(body.data(), body.size(), &c, pErr)) return false;
    std::vector<uint8_t> h(kChunkFixedBytes, 0);
    memcpy(h.data(), kChunkMagic, 8);
    Put32(&h[8], kChunkVersion);
    Put32(&h[12], uint32_t(kChunkFixedBytes + sText.size()));
    Put32(&h[16], c.nGames);
    Put32(&h[20], c.nPositions);
    for (int i = 0; i < 3; i++) Put32(&h[24 + 4 * i], c.anResults[i]);
    Put64(&h[40], body.size());
    Put64(&h[48], StoreChecksum(body.data(), body.size()));
    Put64(&h[56], uint64_t(time(nullptr)));
    h.insert(h.end(), sText.begin(), sText.end());
    Put64(&h[64], StoreChecksum(h.data(), h.size()));  // over the header with this field still zero

    const std::string sFinal = sDir + "/" + sName, sTemp = sFinal + ".tmp";
    const int fd = open(sTemp.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) return Fail(pErr, "cannot create " + sTemp + ": " + Errno());
    // The data is synced before the rename, so the final name never points at unwritten data.
    const bool bOk =
        WriteAll(fd, h.data(), h.size()) && WriteAll(fd, body.data(), body.size()) && fsync(fd) == 0;
    const std::string sWhy = Errno();
    close(fd);
    if (!bOk || rename(sTemp.c_str(), sFinal.c_str()) != 0) {
        // The errno that is reported is the write or fsync one when those failed, otherwise the
        // one rename set.
        const std::string sReason = bOk ? Errno() : sWhy;
        unlink(sTemp.c_str());
        return Fail(pErr, "cannot write " + sFinal + ": " + sReason);
    }
    SyncFolder(sDir);
    return true;
}

bool ReadChunk(const std::string& sPath, ChunkInfo* pInfo, std::vector<uint8_t>* pBody, std::string* pErr) {
    const int fd = open(sPath.c_str(), O_RDONLY);
    if (fd < 0) return Fail(pErr, "cannot open: " + Errno());
    struct stat st;
    std::vector<uint8_t> a(kChunkFixedBytes);
    // If fstat fails, the size is 0, and the header length check below then reports the file as
    // torn.
    const uint64_t nSize = fstat(fd, &st) == 0 ? uint64_t(st.st_size) : 0;
    const size_t nFixed = ReadUpTo(fd, a.data(), a.size());
    auto fail = [&](const std::string& s) {
        close(fd);
        return Fail(pErr, s);
    };
    // The magic is checked first, so a file of another kind is called that rather than torn.
    if (nFixed < 8 || memcmp(a.data(), kChunkMagic, 8) != 0) return fail("not a chunk of games");
    if (nFixed < size_t(kChunkFixedBytes)) return fail("torn: the file ends inside its header");
    if (Get32(&a[8]) != kChunkVersion)
        return fail("format version " + std::to_string(Get32(&a[8])) + ", this program reads " +
                    std::to_string(kChunkVersion));
    const uint32_t nHeader = Get32(&a[12]);
    // The header length is bounded by the file size before the buffer is resized to it.
    if (nHeader < kChunkFixedBytes || nHeader > nSize) return fail("torn: the file ends inside its header");
    a.resize(nHeader);
    if (ReadUpTo(fd, &a[kChunkFixedBytes], nHeader - kChunkFixedBytes) != nHeader - kChunkFixedBytes)
        return fail("torn: the file ends inside its header");
    const uint64_t nWant = Get64(&a[64]);
    // The stored checksum was computed with this field zero, so it is zeroed again before
    // recomputing.
    Put64(&a[64], 0);
    if (StoreChecksum(a.data(), nHeader) != nWant) return fail("the header's checksum does not match");
    ChunkInfo c;
    c.sPath = sPath;
    c.nGames = Get32(&a[16]);
    c.nPositions = Get32(&a[20]);
    for (int i = 0; i < 3; i++) c.anResults[i] = Get32(&a[24 + 4 * i]);
    c.nBodyBytes = Get64(&a[40]);
    c.nCreated = int64_t(Get64(&a[56]));
    c.sText.assign(reinterpret_cast<const char*>(&a[kChunkFixedBytes]), nHeader - kChunkFixedBytes);
    // The bytes after the header must match the body size exactly. A 172-byte header in a
    // 1172-byte file needs a body size of 1000.
    const uint64_t nHave = nSize - nHeader;
    if (nHave < c.nBodyBytes)
        return fail("torn: " + std::to_string(nHave) + " of its " + std::to_string(c.nBodyBytes) +
                    " bytes of games are there");
    if (nHave > c.nBodyBytes) return fail("more bytes than its header says");
    // Without pBody only the header is checked, which is how ListChunks, TallyStore and
    // LoadStore's sizing pass read chunks.
    if (pBody) {
        pBody->resize(c.nBodyBytes);
        if (ReadUpTo(fd, pBody->data(), pBody->size()) != pBody->size())
            return fail("read error: " + Errno());
        if (StoreChecksum(pBody->data(), pBody->size()) != Get64(&a[48]))
            return fail("the games' checksum does not match");
    }
    close(fd);
    *pInfo = c;
    return true;
}

bool VerifyChunk(const std::string& sPath, ChunkInfo* pInfo, std::vector<PosRecord>* pOut,
                 std::string* pErr) {
    std::vector<uint8_t> body;
    if (!ReadChunk(sPath, pInfo, &body, pErr)) return false;
    ChunkInfo found;
    GameRecord g;
    // On failure, *pOut is cut back to this size, so a caller gathering several chunks keeps only
    // the positions of chunks that passed.
    const size_t nBefore = pOut ? pOut->size() : 0;
    auto fail = [&](const std::string& s) {
        if (pOut) pOut->resize(nBefore);
        return Fail(pErr, s);
    };
    for (size_t nAt = 0; nAt < body.size();) {
        size_t nUsed = 0;
        std::string sWhy;
        // Replaying checks every move's legality and appends the trainable positions to pOut.
        if (!ParseGameBytes(body.data() + nAt, body.size() - nAt, &nUsed, &g, &sWhy) ||
            !ReplayGame(g, pOut, &sWhy))
            return fail("game " + std::to_string(found.nGames + 1) + ": " + sWhy);
        nAt += nUsed;
        found.nGames++;
        found.nPositions += uint32_t(g.anMoves.size());
        found.anResults[g.nResult]++;
    }
    // A header whose counts disagree with the games actually found fails, even though both
    // checksums matched.
    if (found.nGames != pInfo->nGames || found.nPositions != pInfo->nPositions ||
        !std::equal(found.anResults, found.anResults + 3, pInfo->anResults))
        return fail("the header says " + std::to_string(pInfo->nGames) + " games and " +
                    std::to_string(pInfo->nPositions) + " positions, the file holds " +
                    std::to_string(found.nGames) + " and " + std::to_string(found.nPositions));
    return true;
}

std::string DefaultStorePath() {
    const char* szCache = getenv("QM_CACHE");
    if (szCache && *szCache) return std::string(szCache) + "/games";
    const char* szHome = getenv("HOME");
    // Without HOME, the path is relative to the current folder.
    return std::string(szHome && *szHome ? szHome : ".") + "/.cache/quietmarmoset/games";
}

bool ListChunks(const std::string& sDir, std::vector<std::string>* pPaths, std::string* pErr) {
    DIR* d = opendir(sDir.c_str());
    if (!d) return Fail(pErr, "cannot open the store " + sDir + ": " + Errno());
    std::vector<std::pair<int64_t, std::string>> found;
    while (const dirent* e = readdir(d)) {
        const std::string sName = e->d_name;
        if (!EndsWith(sName, kChunkSuffix)) continue;
        const std::string sPath = sDir + "/" + sName;
        ChunkInfo c;
        // A chunk whose header cannot be read sorts first; whoever reads it says why.
        found.push_back({ReadChunk(sPath, &c, nullptr, nullptr) ? c.nCreated : 0, sPath});
    }
    closedir(d);
    // Pairs sort by creation time, and chunks made in the same second sort by path.
    std::sort(found.begin(), found.end());
    pPaths->clear();
    for (auto& f : found) pPaths->push_back(f.second);
    return true;
}

// gethostname may leave the name unterminated, so the last byte is forced to 0. Characters other
// than letters, digits and '-' become '_', and at most 24 are kept.
std::string NewRunTag() {
    char szHost[64] = "host";
    gethostname(szHost, sizeof szHost - 1);
    szHost[sizeof szHost - 1] = 0;
    std::string sHost;
    for (const char* p = szHost; *p && sHost.size() < 24; p++)
        sHost += isalnum(uint8_t(*p)) || *p == '-' ? *p : '_';
    uint32_t nRandom = 0;
    const int fd = open("/dev/urandom", O_RDONLY);
    // If /dev/urandom cannot be read, the tag mixes the time with the process id instead.
    if (fd < 0 || read(fd, &nRandom, sizeof nRandom) != sizeof nRandom)
        nRandom = uint32_t(time(nullptr)) * 2654435761u ^ uint32_t(getpid());
    if (fd >= 0) close(fd);
    char szTag[16];
    // The tag is the host part, a '-', then eight hex digits.
    snprintf(szTag, sizeof szTag, "%08x", nRandom);
    return sHost + "-" + szTag;
}

// The sequence is zero-padded to five digits: tag "h-0000002a" and sequence 3 give
// "h-0000002a-00003.qmgames".
std::string ChunkName(const std::string& sRunTag, int nSeq) {
    char sz[16];
    snprintf(sz, sizeof sz, "-%05d", nSeq);
    return sRunTag + sz + kChunkSuffix;
}

bool OpenJournal(const std::string& sDir, const std::string& sName, const std::string& sText, Journal* pJ,
                 std::string* pErr) {
    const std::string sPath = sDir + "/" + sName + kJournalSuffix;
    // O_TRUNC starts the journal afresh if one of the same name exists.
    const int fd = open(sPath.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) return Fail(pErr, "cannot create " + sPath + ": " + Errno());
    // The lock lasts while nFd stays open. RecoverJournals tests it to leave alone the journals of
    // live runs.
    flock(fd, LOCK_EX | LOCK_NB);
    // A journal header is the magic, the text length as 4 bytes, then the text. It carries no
    // checksum.
    std::vector<uint8_t> h(kJournalMagic, kJournalMagic + 8);
    h.resize(12);
    Put32(&h[8], uint32_t(sText.size()));
    h.insert(h.end(), sText.begin(), sText.end());
    if (!WriteAll(fd, h.data(), h.size())) {
        const std::string sWhy = Errno();
        close(fd);
        unlink(sPath.c_str());
        return Fail(pErr, "cannot write " + sPath + ": " + sWhy);
    }
    *pJ = Journal{fd, sDir, sName, sText, 0, 0, h.size()};
    return true;
}

bool AppendJournal(Journal* pJ, const std::vector<uint8_t>& game, uint32_t nPositions, std::string* pErr) {
    if (!WriteAll(pJ->nFd, game.data(), game.size())) {
        const std::string sWhy = Errno();
        // Back to the last whole game, so that the journal can still be sealed.
        if (ftruncate(pJ->nFd, off_t(pJ->nBytes)) == 0) lseek(pJ->nFd, off_t(pJ->nBytes), SEEK_SET);
        return Fail(pErr, "cannot write " + pJ->sDir + "/" + pJ->sName + kJournalSuffix + ": " + sWhy);
    }
    // The counts rise only after the whole game is written, so they always describe whole games.
    pJ->nBytes += game.size();
    pJ->nGames++;
    pJ->nPositions += nPositions;
    return true;
}

namespace {

// The whole games of a journal file (header text and the bytes of its games).
bool ReadJournal(const std::string& sPath, std::string* pText, std::vector<uint8_t>* pGames,
                 uint64_t* pnGames, std::string* pErr) {
    std::vector<uint8_t> a;
    if (!ReadFile(sPath, &a, pErr)) return false;
    if (a.size() < 12 || memcmp(a.data(), kJournalMagic, 8) != 0) return Fail(pErr, "not a journal of games");
    const size_t nText = Get32(&a[8]);
    // The text length is checked against the file size before the text is copied.
    if (a.size() < 12 + nText) return Fail(pErr, "torn inside its header");
    pText->assign(reinterpret_cast<const char*>(&a[12]), nText);
    size_t nAt = 12 + nText, nWhole = nAt;
    GameRecord g;
    *pnGames = 0;
    // A game cut by the kill, or one whose moves do not replay, ends the usable part.
    while (nAt < a.size()) {
        size_t nUsed = 0;
        if (!ParseGameBytes(&a[nAt], a.size() - nAt, &nUsed, &g, nullptr) || !ReplayGame(g, nullptr, nullptr))
            break;
        nAt += nUsed;
        nWhole = nAt;
        ++*pnGames;
    }
    // Only the bytes of whole games up to nWhole are kept. The header text goes to *pText
    // separately.
    pGames->assign(a.begin() + ptrdiff_t(12 + nText), a.begin() + ptrdiff_t(nWhole));
    return true;
}

}  // namespace

// An nFd below 0 means the journal is closed or already sealed, so a second call does nothing. The
// games are read back from the file, but the chunk's text comes from the Journal.
bool SealJournal(Journal* pJ, std::string* pErr) {
    if (pJ->nFd < 0) return true;
    const std::string sPath = pJ->sDir + "/" + pJ->sName + kJournalSuffix;
    bool bOk = true;
    // A journal that took no games yields no chunk and is simply removed.
    if (pJ->nGames > 0) {
        std::string sText;
        std::vector<uint8_t> games;
        uint64_t nGames = 0;
        bOk = ReadJournal(sPath, &sText, &games, &nGames, pErr) &&
              WriteChunk(pJ->sDir, pJ->sName, pJ->sText, games, pErr);
    }
    // The chunk is there (or there were no games): only now may the journal go.
    if (bOk) unlink(sPath.c_str());
    // Closing after the unlink releases the lock only once the journal is gone.
    close(pJ->nFd);
    pJ->nFd = -1;
    return bOk;
}

uint64_t RecoverJournals(const std::string& sDir, std::string* pErr) {
    DIR* d = opendir(sDir.c_str());
    // An unreadable folder recovers nothing and leaves pErr untouched.
    if (!d) return 0;
    std::vector<std::string> names;
    while (const dirent* e = readdir(d))
        if (EndsWith(e->d_name, kJournalSuffix)) names.push_back(e->d_name);
    closedir(d);
    uint64_t nGames = 0;
    for (const std::string& sName : names) {
        const std::string sPath = sDir + "/" + sName;
        const int fd = open(sPath.c_str(), O_RDONLY);
        if (fd < 0) continue;
        // A journal a live run holds is that run's to seal.
        if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
            close(fd);
            continue;
        }
        // Stripping ".part" gives the chunk name the journal was meant to become.
        const std::string sChunk = sName.substr(0, sName.size() - strlen(kJournalSuffix));
        std::string sText;
        std::vector<uint8_t> games;
        uint64_t n = 0;
        struct stat st;
        // Sealed before the run could remove its journal: the chunk has these games already.
        const bool bSealed = stat((sDir + "/" + sChunk).c_str(), &st) == 0;
        // A journal that cannot be read, or holds no whole game, is removed without a chunk.
        if (!bSealed && ReadJournal(sPath, &sText, &games, &n, pErr) && n > 0) {
            if (!WriteChunk(sDir, sChunk, sText, games, pErr)) {
                // If the chunk cannot be written, the journal stays, and a later run can try
                // again.
                close(fd);
                continue;
            }
            nGames += n;
        }
        unlink(sPath.c_str());
        close(fd);
    }
    return nGames;
}

bool TallyStore(const std::string& sDir, StoreTally* pTally, std::string* pErr) {
    std::vector<std::string> paths;
    if (!ListChunks(sDir, &paths, pErr)) return false;
    StoreTally t;
    // The first chunk with a bad header fails the whole tally. nJournalGames stays 0 here.
    for (const std::string& sPath : paths) {
        ChunkInfo c;
        std::string sWhy;
        if (!ReadChunk(sPath, &c, nullptr, &sWhy)) return Fail(pErr, sPath + ": " + sWhy);
        t.nChunks++;
        t.nGames += c.nGames;
        t.nPositions += c.nPositions;
        for (int i = 0; i < 3; i++) t.anResults[i] += c.anResults[i];
    }
    *pTally = t;
    return true;
}

bool LoadStore(const std::string& sDir, uint64_t nNewest, std::vector<PosRecord>* pOut, std::string* pErr) {
    std::vector<std::string> paths;
    if (!ListChunks(sDir, &paths, pErr)) return false;
    if (paths.empty()) return Fail(pErr, "the store " + sDir + " holds no chunks of games");
    size_t nFirst = 0;
    // Chunks are taken from the newest back until their header counts reach nNewest. With 40k, 50k
    // and 30k positions (oldest first) and nNewest 60k: 30k, then 80k, so nFirst = 1 and the
    // newest two are loaded. Header counts include the positions the replay filters out.
    if (nNewest > 0) {
        uint64_t nHave = 0;
        for (nFirst = paths.size(); nFirst > 0 && nHave < nNewest; nFirst--) {
            ChunkInfo c;
            std::string sWhy;
            if (!ReadChunk(paths[nFirst - 1], &c, nullptr, &sWhy))
                return Fail(pErr, paths[nFirst - 1] + ": " + sWhy);
            nHave += c.nPositions;
        }
    }
    for (size_t i = nFirst; i < paths.size(); i++) {
        ChunkInfo c;
        std::string sWhy;
        // A failing chunk stops the load. *pOut keeps the positions of the chunks before it.
        if (!VerifyChunk(paths[i], &c, pOut, &sWhy)) return Fail(pErr, paths[i] + ": " + sWhy);
    }
    return true;
}

bool CheckStores(const std::vector<std::string>& asDirs) {
    bool bAllGood = true;
    for (const std::string& sDir : asDirs) {
        std::vector<std::string> paths;
        std::string sErr;
        if (!ListChunks(sDir, &paths, &sErr)) {
            OutputLine("%s\n", sErr.c_str());
            bAllGood = false;
            continue;
        }
        StoreTally t;
        uint64_t nTrainable = 0, nBad = 0;
        // The makers of the chunks: each distinct header text with its chunk and position counts.
        std::vector<std::pair<std::string, std::pair<uint64_t, uint64_t>>> makers;
        for (const std::string& sPath : paths) {
            ChunkInfo c;
            std::vector<PosRecord> recs;
            // A bad chunk is reported and counted, and the check goes on with the remaining
            // chunks.
            if (!VerifyChunk(sPath, &c, &recs, &sErr)) {
                OutputLine("BAD %s: %s\n", sPath.c_str(), sErr.c_str());
                nBad++;
                continue;
            }
            t.nChunks++;
            t.nGames += c.nGames;
            t.nPositions += c.nPositions;
            nTrainable += recs.size();
            for (int i = 0; i < 3; i++) t.anResults[i] += c.anResults[i];
            // The settings without the lines that differ from run to run.
            std::string sKey;
            for (size_t a = 0; a < c.sText.size();) {
                size_t b = c.sText.find('\n', a);
                if (b == std::string::npos) b = c.sText.size();
                const std::string sLine = c.sText.substr(a, b - a);
                // Lines starting "run:" or "seed:" are dropped, so chunks made with the same
                // settings share one key. rfind(x, 0) is a prefix test.
                if (sLine.rfind("run:", 0) != 0 && sLine.rfind("seed:", 0) != 0) sKey += "  " + sLine + "\n";
                a = b + 1;
            }
            // Makers are kept in the order first seen, found by a linear search.
            auto it = std::find_if(makers.begin(), makers.end(), [&](auto& m) { return m.first == sKey; });
            if (it == makers.end()) it = makers.insert(makers.end(), {sKey, {0, 0}});
            it->second.first++;
            it->second.second += c.nPositions;
        }
        DIR* d = opendir(sDir.c_str());
        uint64_t nJournals = 0;
        while (const dirent* e = d ? readdir(d) : nullptr) nJournals += EndsWith(e->d_name, kJournalSuffix);
        if (d) closedir(d);
        // W/D/L is from white's view: index 2, then 1, then 0.
        OutputLine("Store %s: %" PRIu64 " chunks, %" PRIu64 " games, %" PRIu64 " positions (%" PRIu64
                   " for training), W/D/L %" PRIu64 "/%" PRIu64 "/%" PRIu64 "\n",
                   sDir.c_str(), t.nChunks, t.nGames, t.nPositions, nTrainable, t.anResults[2],
                   t.anResults[1], t.anResults[0]);
        for (auto& m : makers)
            OutputLine("Made by (%" PRIu64 " chunks, %" PRIu64 " positions):\n%s", m.second.first,
                       m.second.second, m.first.c_str());
        if (nJournals)
            OutputLine("%" PRIu64
                       " journal%s of a running or killed run (the next datagen on the store seals them)\n",
                       nJournals, nJournals > 1 ? "s" : "");
        if (nBad) {
            OutputLine("%" PRIu64 " chunk%s failed the check\n", nBad, nBad > 1 ? "s" : "");
            bAllGood = false;
        } else if (t.nChunks == 0) {
            OutputLine("The store %s holds no chunks of games\n", sDir.c_str());
            bAllGood = false;
        } else {
            OutputLine("Every chunk is sound\n");
        }
    }
    return bAllGood;
}
