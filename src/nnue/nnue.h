// The learned evaluation: a "perspective" network of 768 piece-square inputs per side (a set of
// them for each king bucket), one hidden layer per perspective (side to move first, then the
// other side) and one output, chosen by the number of pieces on the board.
//
// Inputs: feature = bucket * 768 + relation * 384 + (type - 1) * 64 + square, where relation is
// 0 for the perspective's own pieces and 1 for the other side's, and square counts a1 = 0 ..
// h8 = 63 (file + 8 * rank), flipped vertically (square ^ 56) for black's perspective and, in a
// net that mirrors, horizontally (square ^ 7) while the perspective's own king stands on files
// e-h. The bucket is the net's entry for that king's square as the perspective sees it (after
// both flips). The engine's own square numbering (h1 = 0) is square ^ 7 of it.
//
// Arithmetic (the quantised file, docs/nnue-format.md): hidden weights and biases are int16 at
// scale QA, output weights int16 at scale QB, the output biases int32 at QA * QB. With clipped
// ReLU the output is sum(clamp(a, 0, QA) * w) + bias; with squared clipped ReLU the sum of
// clamp(a, 0, QA)^2 * w is first divided by QA. Centipawns = output * nScale / (QA * QB), where
// nScale is the net's own (400 for a net trained by this engine's trainer, 200 for the nets of
// the first file version, whose outputs run at twice the search's scale).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "board/board.h"

inline constexpr int kNetInputs = 768;  // of one king bucket
inline constexpr int kNetMaxHidden = 1024;
inline constexpr int kNetMaxKingBuckets = 32;
inline constexpr int kNetMaxOutputBuckets = 8;
inline constexpr int kNetQA = 255;
inline constexpr int kNetQB = 64;
inline constexpr int kNetScale = 400;
inline constexpr int kNetMaxScale = 100000;  // a header scale beyond it marks a damaged file
// Version 2 added king buckets, mirroring, output buckets and the net's own scale; files of
// version 1 are still read (one bucket of each, no mirroring, scale 200).
inline constexpr uint32_t kNetFormatVersion = 2;
enum : int { NET_CRELU = 0, NET_SCRELU = 1 };

// A quantised network as the file holds it. The defaults are the first version's shape.
struct Network {
    int nHidden = 0;
    int nActivation = NET_SCRELU;
    int nKingBuckets = 1;
    int nOutputBuckets = 1;  // 1 .. 8, the pieces on the board split into that many equal ranges
    bool bMirror = false;    // files flipped while the perspective's king is on files e-h
    int nScale = kNetScale;  // centipawns per QA * QB of output
    // The king bucket of each square of the perspective's own king (a1 = 0, seen from its own
    // side and after mirroring): each entry below nKingBuckets.
    uint8_t anKingBucket[64] = {};
    std::vector<int16_t> anInputWeights;   // [nKingBuckets][kNetInputs][nHidden], a row a feature
    std::vector<int16_t> anInputBias;      // [nHidden]
    std::vector<int16_t> anOutputWeights;  // [nOutputBuckets][2 * nHidden]: side to move's half first
    std::vector<int32_t> anOutputBias;     // [nOutputBuckets]
};

// How one perspective sees the board, set by where its own king stands: the first row of its
// king bucket and the flips of the squares (a1 = 0 numbering).
struct NetView {
    int nBase;
    int nFlip;
};
inline NetView NetViewOf(const Network& net, int persp, int kingSqA1) {
    kingSqA1 &= 63;  // a board without that king reads some bucket rather than past the map
    const int v = persp == WHITE ? 0 : 56;
    const int m = net.bMirror && ((kingSqA1 ^ v) & 7) >= 4 ? 7 : 0;
    return {net.anKingBucket[kingSqA1 ^ v ^ m] * kNetInputs, v ^ m};
}
// The view of a perspective whose king is on sq in the engine's numbering (h1 = 0).
inline NetView NetViewOfSquare(const Network& net, int persp, int kingSq) {
    return NetViewOf(net, persp, kingSq ^ 7);
}
// Feature of a piece (colour, type 1..6, square a1 = 0) seen from perspective persp.
inline constexpr int NetFeature(NetView view, int persp, int colour, int type, int sqA1) {
    return view.nBase + (colour == persp ? 0 : 384) + (type - 1) * 64 + (sqA1 ^ view.nFlip);
}
// The same in a net of one bucket that does not mirror (the first version's).
inline constexpr int NetFeature(int persp, int colour, int type, int sqA1) {
    return NetFeature(NetView{0, persp == WHITE ? 0 : 56}, persp, colour, type, sqA1);
}
// The output bucket for a board of nPieces pieces (kings included).
inline int NetOutputBucket(const Network& net, int nPieces) {
    if (net.nOutputBuckets == 1) return 0;  // no divisions for the nets without buckets
    const int nWidth = (32 + net.nOutputBuckets - 1) / net.nOutputBuckets;
    const int b = (nPieces < 2 ? 0 : nPieces - 2) / nWidth;
    return b < net.nOutputBuckets ? b : net.nOutputBuckets - 1;
}
// The king bucket maps the trainer offers (1, 2, 4, 8 or 16 buckets; the maps of more than one
// bucket are meant for mirrored nets and fill files e-h as the mirror images of a-d). False for
// another count.
bool StandardKingBuckets(int nBuckets, uint8_t anMap[64]);

// The file image of a net (header and payload, little-endian); a net that fails ValidNetShape
// gives an empty image.
std::vector<uint8_t> SerializeNetwork(const Network& net);
bool ValidNetShape(const Network& net);
// Reads a file image; false with the reason in *pErr for a bad magic, another format version,
// another architecture (inputs, hidden size, buckets or their map out of range, activation,
// scales), a size that does not match, or a wrong checksum. *pNet is changed only on success.
bool ParseNetwork(const uint8_t* pData, size_t nBytes, Network* pNet, std::string* pErr);
bool LoadNetworkFile(const char* szPath, Network* pNet, std::string* pErr);
// Writes through a temporary file renamed into place, so that a failed write leaves no
// half-written net under the name.
bool WriteNetworkFile(const char* szPath, const Network& net, std::string* pErr);

// One-line description: "768x2->256->1 SCReLU", with "king buckets 4 mirrored, output buckets 8"
// where the net has them.
std::string NetDescription(const Network& net);

// ---------------------------------------------------------------------------------------
// The net the engine evaluates with. The default is compiled into the program; "EvalFile"
// replaces it. Both return false (with the reason) and keep the net in use when the new one
// cannot be had.
const Network* ActiveNetwork();  // null only when no net was compiled in and none loaded
bool LoadActiveNetwork(const char* szPath, std::string* pErr);
bool UseEmbeddedNetwork(std::string* pErr);
// Where the active net came from: "embedded" or the file's path; "none".
std::string ActiveNetworkSource();
// Incremented whenever the active net changes (the evaluation caches compare it).
extern uint32_t nNetGeneration;

// ---------------------------------------------------------------------------------------
// Accumulators: the hidden layer's pre-activations for both perspectives, by colour.
struct alignas(64) Accumulator {
    int16_t an[2][kNetMaxHidden];
};
// A full sum of both perspectives' rows (no cache).
void RefreshAccumulator(const Network& net, const Position& pos, Accumulator* acc);
// Output in centipawns from the side to move's view, from the output bucket of pos's pieces.
int NetOutput(const Network& net, const Accumulator& acc, const Position& pos);

// The engine's evaluation through this thread's accumulator stack. By ply index the stack keeps
// an accumulator with the key of the position it holds, and the last move recorded into that ply
// (below). An accumulator is brought up to date only when its ply is evaluated: from the nearest
// ancestor that holds its position, along the recorded moves between, whose keys must chain from
// that ancestor down to pos. Where the chain reaches no such ancestor (a new root, a helper
// thread's first node, another net) the highest position it reaches is refreshed from the board,
// rebuilt by taking the moves back; with no move recorded for pos, pos itself is refreshed.
// nPlyIndex 0..kNetPlies-1; deeper plies share the last entry, correctly but slowly.
inline constexpr int kNetPlies = 136;
int EvaluateNetwork(const Network& net, const Position& pos, int nPlyIndex);
// The move last recorded into each ply of a stack: from the position keyed nParentKey (at the
// ply above) to the one keyed nKey. Moves into plies out of range land in slot 0, which the root
// never reads (it has no move), so that recording needs no test.
struct NetPlyMove {
    uint64_t nKey, nParentKey;
    DirtyPieces dirty;
};
// An accumulator of a stack with the position it holds (nKey) and the net it was computed for.
struct NetStackEntry {
    Accumulator acc;
    uint64_t nKey;
    uint32_t nGeneration;  // nNetGeneration it was computed under; 0: empty
    const Network* pNet;
    uint8_t anKing[2];  // the kings' squares (engine numbering), which set the views
};
// The accumulator of one perspective a thread last refreshed in a king bucket and mirror half,
// with the boards it holds. A refresh starts there and adds and takes away only the pieces that
// differ, so that a king that crosses into another bucket costs a difference, not a sum of every
// piece's row.
struct alignas(64) NetRefreshEntry {
    int16_t an[kNetMaxHidden];
    Bitboard abb[2][6];
};
// One thread's accumulators by ply and the moves recorded into them. A search worker owns one in
// its record (search/worker.h) and binds it to the thread it searches on; any other thread
// evaluates through one of its own.
struct NetStack {
    NetPlyMove aMoves[kNetPlies];
    std::unique_ptr<NetStackEntry[]> pEntries;  // allocated at the first evaluation
    // [perspective][king bucket][mirror half], for the net and generation named.
    std::unique_ptr<NetRefreshEntry[]> pRefresh;
    const Network* pRefreshNet = nullptr;
    uint32_t nRefreshGeneration = 0;
    int nRefreshEntries = 0;
};
// The stack this thread records into and evaluates through (its own unless one is bound);
// binding returns the stack bound before (null for the thread's own).
NetStack& ThreadNetStack();
NetStack* BindNetStack(NetStack* pStack);
inline NetPlyMove& NetMoveSlot(NetStack& stack, int nPlyIndex) {
    return stack.aMoves[unsigned(nPlyIndex) < unsigned(kNetPlies) ? nPlyIndex : 0];
}
inline NetPlyMove& NetMoveSlot(int nPlyIndex) {
    return NetMoveSlot(ThreadNetStack(), nPlyIndex);
}
// Records that the position at nPlyIndex is now child, made from parent by a move with the
// changes d (none for a null move). A search fills the slot in place instead: MakeMove writes
// the changes there, so that no copy of them waits on its stores.
inline void NetPushMove(int nPlyIndex, const Position& parent, const Position& child, const DirtyPieces& d) {
    NetPlyMove& r = NetMoveSlot(nPlyIndex);
    r.nKey = child.nHashKey;
    r.nParentKey = parent.nHashKey;
    r.dirty = d;
}
// Forgets the accumulators of this thread's stack (a new net, tests).
void ResetNetworkStack();
// Which arithmetic the build uses: "AVX2" or "portable".
const char* NetSimdName();
