// The store's game records and chunks: every legal move survives its 16-bit word (Chess960
// castling beside a king step to the same square, promotions, en passant), and a chunk that is
// torn, disagrees with its header or holds an illegal move is refused with its file and reason.
#include "learn/gamestore.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "board/board_test_util.h"
#include "core/settings.h"
#include "movegen/movegen.h"

namespace {

std::string TempDir() {
    char dir[] = "/tmp/qm_store_XXXXXX";
    EXPECT_NE(mkdtemp(dir), nullptr);
    return dir;
}

TEST(GameRecord, EveryLegalMoveRoundTripsThroughItsWord) {
    const char* fens[] = {
        "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",  // both castlings
        "rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6 0 3",         // en passant
        "n1n5/PPPk4/8/8/8/8/4Kppp/5N1N b - - 0 1",                               // promotions
        // Chess960: the king on f1 steps to g1, or castles with the rook on h1 to the same square.
        "1r3k1r/8/8/8/8/8/8/1R3K1R w HBhb - 0 1",
    };
    bChess960 = true;  // the Chess960 position's rights are kept from its FEN
    for (const char* fen : fens) {
        const Position pos = FromFen(fen);
        Move moves[kMaxMoves];
        const int n = GenerateLegal(&pos, moves);
        ASSERT_GT(n, 0) << fen;
        std::vector<uint16_t> words;
        for (int i = 0; i < n; i++) {
            const uint16_t w = EncodeGameMove(pos, moves[i]);
            EXPECT_EQ(DecodeGameMove(pos, w), moves[i]) << fen << " " << MoveToCoord(moves[i]);
            EXPECT_EQ(std::count(words.begin(), words.end(), w), 0) << fen << " two moves share a word";
            words.push_back(w);
        }
        EXPECT_EQ(DecodeGameMove(pos, 0), 0u) << fen;  // a1-a1 is no move anywhere
    }
    // The Chess960 position above really offers both moves to g1.
    const Position p960 = FromFen(fens[3]);
    Move moves[kMaxMoves];
    const int n = GenerateLegal(&p960, moves);
    int nToG1 = 0;
    for (int i = 0; i < n; i++) nToG1 += MoveFrom(moves[i]) == Sq("f1") && MoveTo(moves[i]) == Sq("g1");
    EXPECT_EQ(nToG1, 2);
    bChess960 = false;
}

// A short game from the start: 1.e4 e5 2.Nf3 Nc6 3.Bb5 a6, with 2...Nc6 a capture-free move and
// a mate score on the last, which no training position may carry.
GameRecord ShortGame() {
    GameRecord g;
    g.sStartFen = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";
    g.nResult = 2;
    Position pos = FromFen(g.sStartFen);
    const char* line[] = {"e2e4", "e7e5", "g1f3", "b8c6", "f1b5", "a7a6"};
    int s = 10;
    for (const char* c : line) {
        Move moves[kMaxMoves];
        const int n = GenerateLegal(&pos, moves);
        Move m = 0;
        for (int i = 0; i < n; i++)
            if (MoveToCoord(moves[i]) == c) m = moves[i];
        EXPECT_NE(m, 0u) << c;
        g.anMoves.push_back(EncodeGameMove(pos, m));
        g.anScores.push_back(int16_t(s));
        s = -s;
        Position next;
        MakeMove(m, &pos, &next);
        pos = next;
    }
    g.anScores.back() = 31000;
    return g;
}

std::vector<uint8_t> Bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

void Put(const std::string& path, const std::vector<uint8_t>& a) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(a.data()), std::streamsize(a.size()));
}

TEST(GameStore, ChunksReadBackAndBadOnesAreRefusedWithTheirReason) {
    const std::string dir = TempDir();
    std::string err;
    std::vector<PosRecord> recs;
    EXPECT_FALSE(LoadStore(dir, 0, &recs, &err));
    EXPECT_NE(err.find(dir + " holds no chunks"), std::string::npos) << err;

    std::vector<uint8_t> body;
    AppendGameBytes(ShortGame(), &body);
    AppendGameBytes(ShortGame(), &body);
    ASSERT_TRUE(WriteChunk(dir, "good.qmgames", "net: test\n", body, &err)) << err;
    ChunkInfo c;
    ASSERT_TRUE(VerifyChunk(dir + "/good.qmgames", &c, &recs, &err)) << err;
    EXPECT_EQ(c.nGames, 2u);
    EXPECT_EQ(c.nPositions, 12u);
    EXPECT_EQ(c.anResults[2], 2u);
    EXPECT_EQ(c.sText, "net: test\n");
    EXPECT_EQ(recs.size(), 10u);  // the mate-scored last position of each game is left out
    EXPECT_EQ(recs[0].nResult, 2);
    recs.clear();
    ASSERT_TRUE(LoadStore(dir, 0, &recs, &err)) << err;
    EXPECT_EQ(recs.size(), 10u);

    const std::vector<uint8_t> good = Bytes(dir + "/good.qmgames");
    auto refused = [&](const std::vector<uint8_t>& bytes, const std::string& why) {
        const std::string path = dir + "/bad.qmgames";
        Put(path, bytes);
        std::vector<PosRecord> none;
        EXPECT_FALSE(LoadStore(dir, 0, &none, &err)) << why;
        EXPECT_NE(err.find(path + ": "), std::string::npos) << err;
        EXPECT_NE(err.find(why), std::string::npos) << err;
        std::filesystem::remove(path);
    };
    refused(std::vector<uint8_t>(good.begin(), good.end() - 5), "torn");
    refused(std::vector<uint8_t>(good.begin(), good.begin() + 40), "torn");
    std::vector<uint8_t> flipped = good;
    flipped.back() ^= 1;
    refused(flipped, "checksum");
    // A header whose counts disagree with its games (its own checksum made right again).
    std::vector<uint8_t> lying = good;
    lying[16] = 3;
    std::fill(lying.begin() + 64, lying.begin() + 72, 0);
    const uint32_t nHeader = lying[12] | lying[13] << 8;
    const uint64_t h = StoreChecksum(lying.data(), nHeader);
    for (int i = 0; i < 8; i++) lying[size_t(64 + i)] = uint8_t(h >> (8 * i));
    refused(lying, "the header says 3 games");
    // A move word no legal move has: e2e4 again, from an empty e2.
    GameRecord g = ShortGame();
    g.anMoves[2] = g.anMoves[0];
    std::vector<uint8_t> illegal;
    AppendGameBytes(g, &illegal);
    ASSERT_TRUE(WriteChunk(dir, "illegal.qmgames", "", illegal, &err));
    EXPECT_FALSE(LoadStore(dir, 0, &recs, &err));
    EXPECT_NE(err.find("illegal.qmgames: game 1: move 3 of a game is not legal"), std::string::npos) << err;
    std::filesystem::remove_all(dir);
}

}  // namespace
