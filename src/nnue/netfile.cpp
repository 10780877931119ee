// The net's file image: a 48-byte header the engine checks before it trusts a byte of the
// payload, then the weights (docs/nnue-format.md).
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "nnue/nnue.h"

namespace {

// The first 8 bytes of every image; ParseNetwork compares them byte for byte before it reads any
// other header field.
constexpr char kMagic[8] = {'Q', 'M', 'N', 'N', 'U', 'E', '\x1a', '\n'};
// A version-1 header ends after the checksum word at offset 40 plus 4 spare bytes; version 2 adds
// king buckets, output buckets and flags at 44, 48 and 52, then two zero words, for 64 bytes.
constexpr size_t kHeaderBytesV1 = 48, kHeaderBytes = 64;
// Bit 0 of the version-2 flags word; ParseNetwork rejects a header with any other bit set.
constexpr uint32_t kFlagMirror = 1;

// FNV-1a over the payload: enough to tell a damaged or truncated download from a good one.
uint32_t Checksum(const uint8_t* p, size_t n) {
    // Each byte is XORed in and then multiplied, with the product wrapping modulo 2^32; an empty
    // payload returns this starting value.
    uint32_t h = 2166136261u;
    for (size_t i = 0; i < n; i++) {
        h ^= p[i];
        h *= 16777619u;
    }
    return h;
}

// Little-endian, lowest byte first: 0x01020304 goes out as 04 03 02 01, the order Get32 reads
// back.
void Put32(std::vector<uint8_t>* out, uint32_t v) {
    for (int i = 0; i < 4; i++) out->push_back(uint8_t(v >> (8 * i)));
}
void Put16(std::vector<uint8_t>* out, int16_t v) {
    // The cast keeps the two's-complement bits, so -2 is written as the bytes FE FF.
    const uint16_t u = uint16_t(v);
    out->push_back(uint8_t(u));
    out->push_back(uint8_t(u >> 8));
}
uint32_t Get32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
int16_t Get16(const uint8_t* p) {
    // The bytes are joined as unsigned and then reinterpreted, so FE FF reads back as -2.
    return int16_t(uint16_t(p[0] | p[1] << 8));
}

// The payload of a net of this shape: the king map (version 2 only), then the weights.
size_t PayloadBytes(uint32_t nVersion, size_t nHidden, size_t nKingBuckets, size_t nOutputBuckets) {
    // Example: version 2, 256 hidden, 4 king buckets and 8 output buckets gives 64 + 2*(768*4*256
    // + 256) + 2*(2*256*8) + 4*8 = 1,581,664 bytes.
    return (nVersion >= 2 ? 64 : 0) + 2 * (kNetInputs * nKingBuckets * nHidden + nHidden) +
           2 * (2 * nHidden * nOutputBuckets) + 4 * nOutputBuckets;
}

// Always returns false, so callers can write `return Fail(...)`. pErr may be null, and then the
// reason is dropped.
bool Fail(std::string* pErr, const std::string& s) {
    if (pErr) *pErr = s;
    return false;
}

}  // namespace

bool StandardKingBuckets(int nBuckets, uint8_t anMap[64]) {
    // By rank (from the king's own side) and file a-d; the kings of most middlegames stand on
    // the first two ranks, so those get the finest split.
    static const uint8_t k2[8][4] = {{0, 0, 0, 0}, {1, 1, 1, 1}, {1, 1, 1, 1}, {1, 1, 1, 1},
                                     {1, 1, 1, 1}, {1, 1, 1, 1}, {1, 1, 1, 1}, {1, 1, 1, 1}};
    static const uint8_t k4[8][4] = {{0, 0, 1, 1}, {2, 2, 2, 2}, {3, 3, 3, 3}, {3, 3, 3, 3},
                                     {3, 3, 3, 3}, {3, 3, 3, 3}, {3, 3, 3, 3}, {3, 3, 3, 3}};
    static const uint8_t k8[8][4] = {{0, 1, 2, 3}, {4, 4, 5, 5}, {6, 6, 6, 6}, {6, 6, 6, 6},
                                     {7, 7, 7, 7}, {7, 7, 7, 7}, {7, 7, 7, 7}, {7, 7, 7, 7}};
    static const uint8_t k16[8][4] = {{0, 1, 2, 3},     {4, 5, 6, 7},     {8, 8, 9, 9},     {10, 10, 11, 11},
                                      {12, 12, 13, 13}, {12, 12, 13, 13}, {14, 14, 15, 15}, {14, 14, 15, 15}};
    const uint8_t(*t)[4] = nBuckets == 2    ? k2
                           : nBuckets == 4  ? k4
                           : nBuckets == 8  ? k8
                           : nBuckets == 16 ? k16
                                            : nullptr;
    // One bucket maps every square to 0; any other count not in the tables returns false and
    // leaves anMap untouched.
    if (!t && nBuckets != 1) return false;
    for (int sq = 0; sq < 64; sq++) {
        const int f = sq & 7;
        // Files e-h read the column of their mirror file, so f2 (sq 13, f = 5) reads column 2 of
        // rank 1, like c2; with 8 buckets both give 5.
        anMap[sq] = t ? t[sq >> 3][f < 4 ? f : 7 - f] : 0;
    }
    return true;
}

bool ValidNetShape(const Network& net) {
    const int h = net.nHidden, k = net.nKingBuckets, o = net.nOutputBuckets;
    // These are the same bounds ParseNetwork checks, so any image SerializeNetwork produces is
    // accepted when read back.
    if (h < 16 || h > kNetMaxHidden || h % 16 || k < 1 || k > kNetMaxKingBuckets || o < 1 ||
        o > kNetMaxOutputBuckets || net.nScale < 1 || net.nScale > kNetMaxScale ||
        (net.nActivation != NET_CRELU && net.nActivation != NET_SCRELU))
        return false;
    for (uint8_t b : net.anKingBucket)
        if (b >= k) return false;
    // The vector sizes must match the flattened layouts, because SerializeNetwork writes every
    // element and ParseNetwork reads exactly PayloadBytes.
    return net.anInputWeights.size() == size_t(kNetInputs) * k * h && net.anInputBias.size() == size_t(h) &&
           net.anOutputWeights.size() == size_t(2 * h) * o && net.anOutputBias.size() == size_t(o);
}

std::vector<uint8_t> SerializeNetwork(const Network& net) {
    std::vector<uint8_t> out;
    if (!ValidNetShape(net)) return out;
    // The payload is built before the header because the header carries its size and checksum. It
    // starts with the 64-entry king map.
    std::vector<uint8_t> payload(net.anKingBucket, net.anKingBucket + 64);
    payload.reserve(PayloadBytes(2, net.nHidden, net.nKingBuckets, net.nOutputBuckets));
    for (int16_t w : net.anInputWeights) Put16(&payload, w);
    for (int16_t w : net.anInputBias) Put16(&payload, w);
    for (int16_t w : net.anOutputWeights) Put16(&payload, w);
    // The int32 biases go out as their two's-complement bits; ParseNetwork casts them back.
    for (int32_t b : net.anOutputBias) Put32(&payload, uint32_t(b));
    out.insert(out.end(), kMagic, kMagic + 8);
    Put32(&out, kNetFormatVersion);
    Put32(&out, kNetInputs);
    Put32(&out, uint32_t(net.nHidden));
    Put32(&out, uint32_t(net.nActivation));
    Put32(&out, kNetQA);
    Put32(&out, kNetQB);
    Put32(&out, uint32_t(net.nScale));
    Put32(&out, uint32_t(payload.size()));
    Put32(&out, Checksum(payload.data(), payload.size()));
    Put32(&out, uint32_t(net.nKingBuckets));
    Put32(&out, uint32_t(net.nOutputBuckets));
    // bMirror is the only flag written, matching the single bit ParseNetwork accepts.
    Put32(&out, net.bMirror ? kFlagMirror : 0);
    // These two zero words pad the header to 64 bytes; ParseNetwork does not read offsets 56 and
    // 60.
    Put32(&out, 0);
    Put32(&out, 0);
    out.insert(out.end(), payload.begin(), payload.end());
    return out;
}

bool ParseNetwork(const uint8_t* p, size_t n, Network* pNet, std::string* pErr) {
    // The version-1 minimum lets the version at offset 8 be read safely; the full length for that
    // version is checked next.
    if (n < kHeaderBytesV1) return Fail(pErr, "too short for a net (" + std::to_string(n) + " bytes)");
    if (memcmp(p, kMagic, 8) != 0) return Fail(pErr, "not a QuietMarmoset net (bad magic)");
    const uint32_t nVersion = Get32(p + 8);
    if (nVersion != 1 && nVersion != kNetFormatVersion)
        return Fail(pErr, "format version " + std::to_string(nVersion) + ", this engine reads 1 and " +
                              std::to_string(kNetFormatVersion));
    const size_t nHeader = nVersion == 1 ? kHeaderBytesV1 : kHeaderBytes;
    if (n < nHeader) return Fail(pErr, "truncated file");
    const uint32_t nInputs = Get32(p + 12), nHidden = Get32(p + 16), nAct = Get32(p + 20);
    // Version-1 files carry no fields for these, so they are fixed at one king bucket, one output
    // bucket and no flags.
    const uint32_t nKing = nVersion == 1 ? 1 : Get32(p + 44), nOut = nVersion == 1 ? 1 : Get32(p + 48);
    const uint32_t nFlags = nVersion == 1 ? 0 : Get32(p + 52);
    if (nInputs != uint32_t(kNetInputs) || nHidden < 16 || nHidden > uint32_t(kNetMaxHidden) ||
        nHidden % 16 || (nAct != NET_CRELU && nAct != NET_SCRELU) || nKing < 1 ||
        nKing > uint32_t(kNetMaxKingBuckets) || nOut < 1 || nOut > uint32_t(kNetMaxOutputBuckets) ||
        (nFlags & ~kFlagMirror))
        return Fail(pErr, "unsupported architecture " + std::to_string(nInputs) + "x" +
                              std::to_string(nKing) + "->" + std::to_string(nHidden) + " activation " +
                              std::to_string(nAct) + ", output buckets " + std::to_string(nOut) + ", flags " +
                              std::to_string(nFlags));
    const uint32_t nScale = Get32(p + 32);
    // A version-1 file must state exactly kNetScale, while version 2 may give any scale from 1 to
    // kNetMaxScale.
    if (Get32(p + 24) != uint32_t(kNetQA) || Get32(p + 28) != uint32_t(kNetQB) ||
        (nVersion == 1 ? nScale != uint32_t(kNetScale) : nScale < 1 || nScale > uint32_t(kNetMaxScale)))
        return Fail(pErr, "unsupported quantisation scales");
    const size_t nPayload = Get32(p + 36);
    // The size must agree with the shape before any payload byte is touched, so every later read
    // through q stays within the n bytes.
    if (nPayload != PayloadBytes(nVersion, nHidden, nKing, nOut))
        return Fail(pErr, "payload size does not match the architecture");
    if (n != nHeader + nPayload)
        return Fail(pErr, n < nHeader + nPayload ? "truncated file" : "trailing bytes after the net");
    const uint8_t* q = p + nHeader;
    // The checksum covers the whole payload, including the version-2 king map. It is checked
    // before anything is allocated.
    if (Checksum(q, nPayload) != Get32(p + 40)) return Fail(pErr, "checksum mismatch (damaged file)");

    Network net;
    net.nHidden = int(nHidden);
    net.nActivation = int(nAct);
    net.nKingBuckets = int(nKing);
    net.nOutputBuckets = int(nOut);
    // For version 1, net keeps its default map of all zeros, which is the single bucket 0.
    net.bMirror = nFlags & kFlagMirror;
    // The first version's nets come out well above the search's scale (their target leans on
    // game results, which our games decide more often than the scores foretell), and halving
    // them measured better in games than bringing them to it: they keep that half.
    net.nScale = nVersion == 1 ? kNetScale / 2 : int(nScale);
    if (nVersion >= 2) {
        for (int sq = 0; sq < 64; sq++) {
            // A map entry at or past nKing would index beyond the input weights, so the file is
            // rejected.
            if (q[sq] >= nKing)
                return Fail(pErr, "king bucket map names bucket " + std::to_string(q[sq]) + " of " +
                                      std::to_string(nKing));
            net.anKingBucket[sq] = q[sq];
        }
        q += 64;
    }
    // The vectors are sized first and then filled in the order SerializeNetwork writes them: input
    // weights, input biases, output weights, output biases.
    net.anInputWeights.resize(size_t(kNetInputs) * nKing * nHidden);
    net.anInputBias.resize(nHidden);
    net.anOutputWeights.resize(2 * size_t(nHidden) * nOut);
    net.anOutputBias.resize(nOut);
    for (int16_t& w : net.anInputWeights) w = Get16(q), q += 2;
    for (int16_t& w : net.anInputBias) w = Get16(q), q += 2;
    for (int16_t& w : net.anOutputWeights) w = Get16(q), q += 2;
    for (int32_t& b : net.anOutputBias) b = int32_t(Get32(q)), q += 4;
    *pNet = std::move(net);
    return true;
}

bool LoadNetworkFile(const char* szPath, Network* pNet, std::string* pErr) {
    FILE* f = fopen(szPath, "rb");
    if (!f) return Fail(pErr, std::string("cannot open ") + szPath + " (" + strerror(errno) + ")");
    std::vector<uint8_t> data;
    // The file is read in 64 KiB chunks into a growing vector.
    uint8_t buf[1 << 16];
    size_t n;
    // A net is a few MB at most; anything far larger is not one and is not read into memory.
    const size_t kMaxBytes =
        kHeaderBytes + PayloadBytes(2, kNetMaxHidden, kNetMaxKingBuckets, kNetMaxOutputBuckets);
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) {
        data.insert(data.end(), buf, buf + n);
        // Reading stops at the first chunk past the bound, so an oversized file is read no further
        // than that chunk.
        if (data.size() > kMaxBytes) break;
    }
    // ferror is checked before fclose because the stream cannot be queried after it is closed.
    const bool bErr = ferror(f);
    fclose(f);
    if (bErr) return Fail(pErr, std::string("read error on ") + szPath);
    if (data.size() > kMaxBytes) return Fail(pErr, "file too large for a net");
    return ParseNetwork(data.data(), data.size(), pNet, pErr);
}

bool WriteNetworkFile(const char* szPath, const Network& net, std::string* pErr) {
    const std::vector<uint8_t> img = SerializeNetwork(net);
    if (img.empty()) return Fail(pErr, "the net's shape is invalid");
    // An existing file with the .tmp name is overwritten.
    const std::string sTmp = std::string(szPath) + ".tmp";
    FILE* f = fopen(sTmp.c_str(), "wb");
    if (!f) return Fail(pErr, "cannot write " + sTmp + ": " + strerror(errno));
    const bool bOk = fwrite(img.data(), 1, img.size(), f) == img.size();
    // The fclose result counts because buffered data may fail to reach the disk only when the
    // stream closes.
    const bool bClosed = fclose(f) == 0;
    if (!bOk || !bClosed) {
        std::remove(sTmp.c_str());
        return Fail(pErr, "cannot write " + sTmp + " (disk full?)");
    }
    std::error_code ec;
    // The error_code overload reports failure in ec rather than throwing. An existing file at
    // szPath is replaced.
    std::filesystem::rename(sTmp, szPath, ec);
    if (ec) {
        std::remove(sTmp.c_str());
        return Fail(pErr, std::string("cannot rename into ") + szPath + ": " + ec.message());
    }
    return true;
}

std::string NetDescription(const Network& net) {
    std::string s = std::to_string(kNetInputs) + "x2->" + std::to_string(net.nHidden) + "->1 " +
                    (net.nActivation == NET_SCRELU ? "SCReLU" : "CReLU");
    // A mirrored net with a single bucket still shows its bucket part, as "king buckets 1
    // mirrored".
    if (net.nKingBuckets > 1 || net.bMirror)
        s += ", king buckets " + std::to_string(net.nKingBuckets) + (net.bMirror ? " mirrored" : "");
    if (net.nOutputBuckets > 1) s += ", output buckets " + std::to_string(net.nOutputBuckets);
    return s;
}
