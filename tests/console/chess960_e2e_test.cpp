// A Chess960 game as a GUI plays it: the option set, an X-FEN start, castling sent and read as
// the king taking its own rook, every answer checked against the legal moves.
#include <gtest/gtest.h>

#include <string>

#include "core/settings.h"
#include "movegen/movegen.h"
#include "support/engine_process.h"
#include "support/engine_setup.h"

namespace {

// Bishops a1/h1, the king on f1 between rooks on b1 and g1: castling king side at once is the
// king and rook changing places ("f1g1").
const char* const kStart = "brnnqkrb/pppppppp/8/8/8/8/PPPPPPPP/BRNNQKRB w KQkq - 0 1";

// The legal move of pos with that protocol text, 0 when there is none.
Move MoveOfText(const Position& pos, const std::string& text) {
    Move moves[kMaxMoves];
    const int n = GenerateLegal(&pos, moves);
    for (int i = 0; i < n; i++)
        if (MoveToUci(pos, moves[i]) == text) return moves[i];
    return 0;
}

TEST(Chess960Game, CastlesAsKingTakesRookAndAnswersOnlyLegalMoves) {
    EnsureEngineReady();
    bChess960 = true;
    Position pos = PositionFromFen(kStart);
    EngineSession s;
    ASSERT_TRUE(StartSession(&s));
    std::string line;
    SendLine(&s, "uci");
    ASSERT_GE(ReadLineStarting(&s, "uciok", 10000 * kSlow, &line), 0);
    EXPECT_NE(s.sOut.find("option name UCI_Chess960 type check default false"), std::string::npos);
    SendLine(&s, "setoption name UCI_Chess960 value true");
    SendLine(&s, "ucinewgame");
    SendLine(&s, "isready");
    ASSERT_GE(ReadLineStarting(&s, "readyok", 10000 * kSlow, &line), 0);

    // Both sides castle first, then the engine plays both sides for a while.
    std::string moves;
    for (const char* text : {"f1g1", "f8g8"}) {
        const Move m = MoveOfText(pos, text);
        ASSERT_NE(m, 0u) << text;
        ASSERT_EQ(MoveKind(m), KIND_CASTLE);
        Position next;
        MakeMove(m, &pos, &next);
        pos = next;
        moves += std::string(" ") + text;
    }
    EXPECT_EQ(FenOf(pos).substr(0, 8), "brnnqrkb");
    for (int ply = 0; ply < 12; ply++) {
        SendLine(&s, std::string("position fen ") + kStart + " moves" + moves);
        SendLine(&s, "go depth 5");
        ASSERT_GE(ReadLineStarting(&s, "bestmove", 30000 * kSlow, &line), 0)
            << s.sOut.substr(s.sOut.size() - 500);
        const std::string text = line.substr(9, line.find(' ', 9) - 9);
        if (text == "(none)" || text == "i_got_nuffin") break;
        const Move m = MoveOfText(pos, text);
        ASSERT_NE(m, 0u) << "illegal " << text << " in " << FenOf(pos);
        Position next;
        MakeMove(m, &pos, &next);
        pos = next;
        moves += " " + text;
    }
    EXPECT_EQ(s.sOut.find("Illegal"), std::string::npos);
    EXPECT_EQ(EndSession(&s), 0);
    bChess960 = false;
}

}  // namespace
