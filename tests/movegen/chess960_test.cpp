// Chess960: perft of every start position and of middlegames with castling rights on unusual
// files against the referee's counts, FEN in both castling styles, and castling in protocol text.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/settings.h"
#include "movegen/movegen.h"
#include "support/engine_process.h"
#include "support/engine_setup.h"
#include "tools/perft.h"

namespace {

std::vector<PerftSuiteEntry> ReadPerftFile(const char* name) {
    return ReadPerftSuite(std::string(QM_DATA_DIR) + "/perft/" + name);
}

class Chess960 : public testing::Test {
protected:
    void SetUp() override {
        EnsureEngineReady();
        bChess960 = true;
    }
    void TearDown() override { bChess960 = false; }
};

// Every count of the file to its deepest depth; the failures name the position.
void CheckPerftFile(const char* name, size_t nExpected) {
    const std::vector<PerftSuiteEntry> entries = ReadPerftFile(name);
    ASSERT_EQ(entries.size(), nExpected) << name;
    for (const PerftSuiteEntry& e : entries) {
        const Position pos = PositionFromFen(e.sFen.c_str());
        for (size_t d = 1; d < e.anCounts.size(); d++)
            ASSERT_EQ(PerftLeaves(&pos, int(d)), e.anCounts[d]) << e.sFen << " depth " << d;
    }
}

TEST_F(Chess960, PerftOfEveryStartPositionToDepthFour) {
    CheckPerftFile("chess960-starts.epd", 960);
}

TEST_F(Chess960, PerftOfMiddlegamesWithUnusualCastlingToDepthFive) {
    const std::vector<PerftSuiteEntry> entries = ReadPerftFile("chess960-middlegames.epd");
    ASSERT_GE(entries.size(), 20u);
    CheckPerftFile("chess960-middlegames.epd", entries.size());
}

TEST_F(Chess960, FenReadsBothStylesAndWritesXFen) {
    // Shredder-FEN and X-FEN name the same rights; the outermost rook is written K/Q, another
    // rook by its file.
    const struct {
        const char* szIn;
        const char* szOut;
    } cases[] = {
        {"rk5r/8/8/8/8/8/8/RK5R w AHah - 0 1", "rk5r/8/8/8/8/8/8/RK5R w KQkq - 0 1"},
        {"rk5r/8/8/8/8/8/8/RK5R w KQkq - 0 1", "rk5r/8/8/8/8/8/8/RK5R w KQkq - 0 1"},
        {"r3k2r/8/8/8/8/8/8/RR2K2R w KBkq - 0 1", "r3k2r/8/8/8/8/8/8/RR2K2R w KBkq - 0 1"},
        {"r3k2r/8/8/8/8/8/8/RR2K2R w HBha - 0 1", "r3k2r/8/8/8/8/8/8/RR2K2R w KBkq - 0 1"},
        {"1r4kr/8/8/8/8/8/8/qR4KR w Bh - 0 1", "1r4kr/8/8/8/8/8/8/qR4KR w Qk - 0 1"},
        {"rk5r/8/8/8/8/8/8/RK5R w CDcd - 0 1", "rk5r/8/8/8/8/8/8/RK5R w - - 0 1"},  // no rook there
    };
    for (const auto& c : cases) EXPECT_EQ(FenOf(PositionFromFen(c.szIn)), c.szOut) << c.szIn;

    // Without the option only the standard rights stand; the standard start reads alike in
    // both styles.
    bChess960 = false;
    EXPECT_EQ(FenOf(PositionFromFen("rk5r/8/8/8/8/8/8/RK5R w AHah - 0 1")),
              "rk5r/8/8/8/8/8/8/RK5R w - - 0 1");
    const Position a = PositionFromFen("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w HAha - 0 1");
    const Position b = PositionFromFen("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
    EXPECT_EQ(a.nHashKey, b.nHashKey);
    EXPECT_EQ(a.nCastling, 15);
}

TEST_F(Chess960, CastlingIsTheKingTakingItsRookInProtocolTextAndOOInSan) {
    // The king on b1: O-O takes it to g1 and the rook to f1, O-O-O leaves the rook on d1.
    const Position pos = PositionFromFen("rk5r/pppppppp/8/8/8/8/PPPPPPPP/RK5R w KQkq - 0 1");
    Move moves[kMaxMoves];
    const int n = GenerateLegal(&pos, moves);
    std::vector<Move> castles;
    std::vector<std::string> texts, backRanks;
    for (int i = 0; i < n; i++) {
        if (MoveKind(moves[i]) != KIND_CASTLE) continue;
        castles.push_back(moves[i]);
        texts.push_back(MoveToUci(pos, moves[i]) + " " + MoveToSan(&pos, moves[i]));
        Position after;
        MakeMove(moves[i], &pos, &after);
        const std::string sBoard = FenOf(after).substr(0, FenOf(after).find(' '));
        backRanks.push_back(sBoard.substr(sBoard.rfind('/') + 1));
        EXPECT_EQ(after.nCastling & 15, CASTLE_BK | CASTLE_BQ);
    }
    EXPECT_EQ(texts, (std::vector<std::string>{"b1h1 O-O", "b1a1 O-O-O"}));
    EXPECT_EQ(backRanks, (std::vector<std::string>{"R4RK1", "2KR3R"}));
    EXPECT_TRUE(IsLegalText(pos, "b1h1"));
    // Without the option castling is written as the king's move to its target.
    bChess960 = false;
    ASSERT_EQ(castles.size(), 2u);
    EXPECT_EQ(MoveToUci(pos, castles[0]), "b1g1");
    EXPECT_EQ(MoveToUci(pos, castles[1]), "b1c1");
}

}  // namespace
