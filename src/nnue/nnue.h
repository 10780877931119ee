// The learned evaluation: a "perspective" network of 768 piece-square inputs per side, one
// hidden layer per perspective (side to move first, then the other side) and one output.
//
// Inputs: feature = relation * 384 + (type - 1) * 64 + square, where relation is 0 for the
// perspective's own pieces and 1 for the other side's, and square counts a1 = 0 .. h8 = 63
// (file + 8 * rank), flipped vertically (square ^ 56) for black's perspective. The engine's own
// square numbering (h1 = 0) is square ^ 7 of it.
//
// Arithmetic (the quantised file, docs/nnue-format.md): hidden weights and biases are int16 at
// scale QA, output weights int16 at scale QB, the output bias int32 at QA * QB. With clipped
// ReLU the output is sum(clamp(a, 0, QA) * w) + bias; with squared clipped ReLU the sum of
// clamp(a, 0, QA)^2 * w is first divided by QA. Centipawns = output * kNetScale / (QA * QB).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "board/board.h"

inline constexpr int kNetInputs = 768;
inline constexpr int kNetMaxHidden = 1024;
inline constexpr int kNetQA = 255;
inline constexpr int kNetQB = 64;
inline constexpr int kNetScale = 400;
inline constexpr uint32_t kNetFormatVersion = 1;
enum : int { NET_CRELU = 0, NET_SCRELU = 1 };

// Feature of a piece (colour, type 1..6, square a1 = 0) seen from perspective persp.
inline constexpr int NetFeature(int persp, int colour, int type, int sqA1) {
    return (colour == persp ? 0 : 384) + (type - 1) * 64 + (persp == WHITE ? sqA1 : sqA1 ^ 56);
}
// The same for a square in the engine's numbering (h1 = 0).
inline constexpr int NetFeatureOfSquare(int persp, int colour, int type, int sq) {
    return NetFeature(persp, colour, type, sq ^ 7);
}

// A quantised network as the file holds it.
struct Network {
    int nHidden = 0;
    int nActivation = NET_SCRELU;
    std::vector<int16_t> anInputWeights;   // [kNetInputs][nHidden], one row per feature
    std::vector<int16_t> anInputBias;      // [nHidden]
    std::vector<int16_t> anOutputWeights;  // [2 * nHidden]: side to move's half, then the other's
    int32_t nOutputBias = 0;
};

// The file image of a net (header and payload, little-endian); a net that fails ValidNetShape
// gives an empty image.
std::vector<uint8_t> SerializeNetwork(const Network& net);
bool ValidNetShape(const Network& net);
// Reads a file image; false with the reason in *pErr for a bad magic, another format version,
// another architecture (inputs, hidden size out of range, activation, scales), a size that does
// not match, or a wrong checksum. *pNet is changed only on success.
bool ParseNetwork(const uint8_t* pData, size_t nBytes, Network* pNet, std::string* pErr);
bool LoadNetworkFile(const char* szPath, Network* pNet, std::string* pErr);
// Writes through a temporary file renamed into place, so that a failed write leaves no
// half-written net under the name.
bool WriteNetworkFile(const char* szPath, const Network& net, std::string* pErr);

// One-line description: "768x2->256->1 SCReLU".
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
void RefreshAccumulator(const Network& net, const Position& pos, Accumulator* acc);
// Output in centipawns from the side to move's view.
int NetOutput(const Network& net, const Accumulator& acc, int nSideToMove);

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
};
// One thread's accumulators by ply and the moves recorded into them. A search worker owns one in
// its record (search/worker.h) and binds it to the thread it searches on; any other thread
// evaluates through one of its own.
struct NetStack {
    NetPlyMove aMoves[kNetPlies];
    std::unique_ptr<NetStackEntry[]> pEntries;  // allocated at the first evaluation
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
