// The learned evaluation's inference: incremental accumulators against a full refresh along
// random games, colour symmetry, and the file format's checks.
#include "nnue/nnue.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "board/board_test_util.h"
#include "movegen/movegen.h"

namespace {

// A net with random weights in the range a trained one has; nKingBuckets > 1 mirrors.
Network RandomNet(int nHidden, int nActivation, unsigned nSeed, int nKingBuckets = 1,
                  int nOutputBuckets = 1) {
    std::mt19937 rng(nSeed);
    std::uniform_int_distribution<int> in(-200, 200), out(-120, 120);
    Network net;
    net.nHidden = nHidden;
    net.nActivation = nActivation;
    net.nKingBuckets = nKingBuckets;
    net.bMirror = nKingBuckets > 1;
    StandardKingBuckets(nKingBuckets, net.anKingBucket);
    net.nOutputBuckets = nOutputBuckets;
    net.anInputWeights.resize(size_t(kNetInputs) * nKingBuckets * nHidden);
    for (int16_t& w : net.anInputWeights) w = int16_t(in(rng));
    net.anInputBias.resize(nHidden);
    for (int16_t& w : net.anInputBias) w = int16_t(in(rng));
    net.anOutputWeights.resize(2 * size_t(nHidden) * nOutputBuckets);
    for (int16_t& w : net.anOutputWeights) w = int16_t(out(rng));
    for (int b = 0; b < nOutputBuckets; b++) net.anOutputBias.push_back(1234 * (b + 1));
    return net;
}

int FullEval(const Network& net, const Position& pos) {
    Accumulator acc;
    RefreshAccumulator(net, pos, &acc);
    return NetOutput(net, acc, pos);
}

// Plies go deeper and come back up as a search's do, each move recorded on the stack the way the
// search records it. Some nodes are never evaluated (a chain then spans several moves), some
// positions arrive unrecorded (a new root, a tool's position) and a second net takes turns, so
// every start (parent, older ancestor, same node again, refresh) gets used. Half the games use a
// net with mirrored king buckets and output buckets, whose kings cross into other buckets and
// mirror halves (a refresh through the thread's cache of each bucket).
TEST(Nnue, IncrementalEqualsRefreshAlongRandomGames) {
    EnsureTables();
    const Network flat = RandomNet(32, NET_SCRELU, 1), other = RandomNet(48, NET_CRELU, 2);
    const Network buckets = RandomNet(32, NET_SCRELU, 4, 16, 8);
    const char* aFens[] = {"rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6 0 3",
                           "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
                           "1r3krr/8/8/8/8/8/8/1R3KR1 w GBgb - 0 1",  // the king castles with the g1 rook
                           "n1n5/PPPk4/8/8/8/8/4Kppp/5N1N b - - 0 1"};
    std::mt19937 rng(7);
    int anKinds[4] = {}, nNulls = 0, nCapturePromos = 0, nKingMoves = 0, n960Castles = 0;
    ResetNetworkStack();
    for (int g = 0; g < 80; g++) {
        bChess960 = g % 4 == 2;  // for the rights on the g- and b-files
        std::vector<Position> line = {FromFen(aFens[g % 4])};
        bChess960 = false;
        for (int step = 0; step < 120 && !line.empty(); step++) {
            const Position cur = line.back();
            const int ply = int(line.size()) - 1;
            if (rng() % 4) {
                const Network& net = g % 2 ? buckets : flat;
                const Network& use = rng() % 8 ? net : other;
                ASSERT_EQ(EvaluateNetwork(use, cur, ply), FullEval(use, cur)) << FenOf(cur) << " ply " << ply;
            }
            Move moves[kMaxMoves];
            const int n = GenerateLegal(&cur, moves);
            if (n == 0 || line.size() > 12 || rng() % 5 == 0) {
                line.pop_back();
                continue;
            }
            Position next;
            DirtyPieces d{};
            if (!cur.nInCheck && rng() % 10 == 0) {
                next = cur;  // a null move: no piece changes
                next.bSideToMove ^= 1;
                next.nHashKey ^= nKeySide;
                next.nEpSquare = -1;
                nNulls++;
            } else {
                Move m = moves[rng() % n];
                for (int i = 0; i < n; i++)  // castling is rare in random play: favour it
                    if (MoveKind(moves[i]) == KIND_CASTLE && rng() % 2) m = moves[i];
                MakeMove(m, &cur, &next, &d);
                anKinds[MoveKind(m)]++;
                nCapturePromos += MoveKind(m) == KIND_PROMO && MoveCaptured(m);
                nKingMoves += MovePiece(m) == KING;
                n960Castles += MoveKind(m) == KIND_CASTLE && g % 4 == 2;
                // The lists are exactly what the boards say changed.
                Position check = cur;
                for (int i = 0; i < d.nRemoved + d.nAdded; i++) {
                    const PieceOnSquare& p = i < d.nRemoved ? d.aRemoved[i] : d.aAdded[i - d.nRemoved];
                    check.bbPieces[CodeColour(p.nCode)][CodeType(p.nCode) - 1] ^= SquareBit(p.nSquare);
                }
                for (int c = 0; c < 2; c++)
                    for (int t = 0; t < 6; t++)
                        ASSERT_EQ(check.bbPieces[c][t], next.bbPieces[c][t])
                            << FenOf(cur) << " " << MoveToCoord(m);
            }
            next.nInCheck = uint8_t(InCheck(&next));
            if (rng() % 8) NetPushMove(ply + 1, cur, next, d);
            line.push_back(next);
        }
    }
    EXPECT_GT(anKinds[KIND_NORMAL], 100);
    EXPECT_GT(anKinds[KIND_EP], 0);
    EXPECT_GT(nCapturePromos, 0);
    EXPECT_GT(anKinds[KIND_PROMO], nCapturePromos);
    EXPECT_GT(n960Castles, 0);
    EXPECT_GT(anKinds[KIND_CASTLE], n960Castles);
    EXPECT_GT(nKingMoves, 0);
    EXPECT_GT(nNulls, 0);
}

TEST(Nnue, MirroredPositionScoresTheSameForTheOtherSide) {
    for (int act : {NET_CRELU, NET_SCRELU}) {
        const Network net = RandomNet(48, act, 3, act == NET_SCRELU ? 8 : 1, act == NET_SCRELU ? 8 : 1);
        for (const char* fen : {"r1bq1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N1PN2/PP2BPPP/R2QKB1R w KQ - 0 8",
                                "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 b - - 0 1"}) {
            Position pos = FromFen(fen), mirror = pos;
            MirrorPosition(&mirror);
            EXPECT_EQ(FullEval(net, pos), FullEval(net, mirror)) << fen;
        }
    }
}

TEST(Nnue, FileRoundTripsAndRefusesDamage) {
    const Network net = RandomNet(64, NET_SCRELU, 5, 4, 8);
    const std::vector<uint8_t> img = SerializeNetwork(net);
    Network back;
    std::string err;
    ASSERT_TRUE(ParseNetwork(img.data(), img.size(), &back, &err)) << err;
    EXPECT_EQ(back.nHidden, 64);
    EXPECT_EQ(back.nKingBuckets, 4);
    EXPECT_TRUE(back.bMirror);
    EXPECT_EQ(back.nScale, kNetScale);
    EXPECT_EQ(0, memcmp(back.anKingBucket, net.anKingBucket, 64));
    EXPECT_EQ(back.anInputWeights, net.anInputWeights);
    EXPECT_EQ(back.anOutputWeights, net.anOutputWeights);
    EXPECT_EQ(back.anOutputBias, net.anOutputBias);

    auto refused = [&](std::vector<uint8_t> bad, const std::string& reason) {
        Network n = back;
        std::string e;
        EXPECT_FALSE(ParseNetwork(bad.data(), bad.size(), &n, &e)) << reason;
        EXPECT_NE(e.find(reason), std::string::npos) << e;
        EXPECT_EQ(n.nHidden, 64);  // the net it had stays
    };
    refused(std::vector<uint8_t>(img.begin(), img.end() - 100), "truncated");
    std::vector<uint8_t> flip = img;
    flip[500] ^= 1;
    refused(flip, "checksum");
    std::vector<uint8_t> magic = img;
    magic[0] = 'X';
    refused(magic, "magic");
    std::vector<uint8_t> arch = img;
    arch[16] = 40;  // hidden size 40: not a multiple of 16
    refused(arch, "architecture");
    std::vector<uint8_t> version = img;
    version[8] = 9;
    refused(version, "version");
    std::vector<uint8_t> buckets = img;
    buckets[44] = 33;  // more king buckets than the engine has room for
    refused(buckets, "architecture");
    std::vector<uint8_t> map = img;
    map[64 + 9] = 4;  // a square sent to a fifth bucket of four (the checksum follows the payload)
    uint32_t h = 2166136261u;
    for (size_t i = 64; i < map.size(); i++) h = (h ^ map[i]) * 16777619u;
    for (int i = 0; i < 4; i++) map[40 + size_t(i)] = uint8_t(h >> (8 * i));
    refused(map, "king bucket map");
    EXPECT_FALSE(LoadNetworkFile("/nonexistent/net.nnue", &back, &err));
}

// The nets of the first file version (one bucket of each, output at twice the search's scale)
// stay readable: the shipped nets and every user's trained net are of it.
TEST(Nnue, FirstVersionFilesReadAtHalfTheirScale) {
    const Network net = RandomNet(32, NET_SCRELU, 6);
    const std::vector<uint8_t> v2 = SerializeNetwork(net);
    std::vector<uint8_t> v1(v2.begin(), v2.begin() + 48);
    v1.insert(v1.end(), v2.begin() + 64 + 64, v2.end());  // no king map
    v1[8] = 1;
    const uint32_t nPayload = uint32_t(v1.size() - 48);
    uint32_t h = 2166136261u;
    for (size_t i = 48; i < v1.size(); i++) h = (h ^ v1[i]) * 16777619u;
    for (int i = 0; i < 4; i++) {
        v1[36 + size_t(i)] = uint8_t(nPayload >> (8 * i));
        v1[40 + size_t(i)] = uint8_t(h >> (8 * i));
        v1[44 + size_t(i)] = 0;
    }
    Network back;
    std::string err;
    ASSERT_TRUE(ParseNetwork(v1.data(), v1.size(), &back, &err)) << err;
    EXPECT_EQ(back.nScale, kNetScale / 2);
    EXPECT_EQ(back.anInputWeights, net.anInputWeights);
    EXPECT_EQ(back.anOutputBias, net.anOutputBias);
    const Position pos = FromFen("r1bq1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N1PN2/PP2BPPP/R2QKB1R w KQ - 0 8");
    EXPECT_EQ(FullEval(back, pos), FullEval(net, pos) / 2);
}

}  // namespace
