// The command interpreter in-process: tokeniser, move reading, "position", "go" parameters,
// time allocation and options.
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "console/console.h"
#include "console/options.h"
#include "eval/weights.h"
#include "movegen/movegen.h"
#include "search/classic/classic.h"
#include "search/statslog.h"
#include "search/threads.h"
#include "support/engine_setup.h"

namespace {

// Fixture for the in-process tests: SetUp brings the engine up, loads default settings and starts
// a new game, then selects the first design's clock. TearDown resets the globals these tests
// change, so the next test sees the usual search style, no pondering, a 64 MB hash and one thread.
class Console : public testing::Test {
protected:
    void SetUp() override {
        EnsureEngineReady();
        InitDefaults();
        RunCommand("new");
        // The first design's clock, which these tests spell out.
        SetSearchStyle(true);
    }
    void TearDown() override {
        SetSearchStyle(false);
        bPondering = false;
        nHashMB = 64;
        // The thread count is changed only when it is not already 1.
        if (nNumThreads != 1) SetNumThreads(1);
    }
};

// Reads the FEN of the position pCurrent points at, which is where console commands and moves act.
std::string CurrentFen() {
    return FenOf(*pCurrent);
}

// ---------------------------------------------------------------------------------------
// Tokeniser and numbers.

TEST(Tokeniser, BlanksAndTabsSeparateWordsAndTheWordAfterTheLastIsEmpty) {
    // Runs of blanks and tabs count as one separator, and trailing blanks make no word. Word()
    // returns an empty string for any index past the last word, even one far out such as 500.
    WordList w;
    const char* line = "  go \t wtime\t\t1000  ";
    EXPECT_EQ(SplitWords(line, &w), 3);
    EXPECT_EQ(CountWords(line), 3);
    EXPECT_STREQ(w.Word(0), "go");
    EXPECT_STREQ(w.Word(1), "wtime");
    EXPECT_STREQ(w.Word(2), "1000");
    EXPECT_STREQ(w.Word(3), "");
    EXPECT_STREQ(w.Word(500), "");
}

TEST(Tokeniser, EmptyLinesAndLineEnds) {
    WordList w;
    EXPECT_EQ(SplitWords("", &w), 0);
    EXPECT_STREQ(w.Word(0), "");
    EXPECT_EQ(SplitWords(" \t  ", &w), 0);
    EXPECT_EQ(CountWords(" \t  "), 0);
    // A line end stops the split, so "a b\nc d" gives two words. "\nuci" gives none, because
    // nothing comes before the line end.
    EXPECT_EQ(SplitWords("a b\nc d", &w), 2);
    EXPECT_EQ(CountWords("\nuci"), 0);
}

TEST(Tokeniser, WordsOfAnyLengthAndAnyNumber) {
    WordList w;
    const std::string longWord(5000, 'k');
    std::string line = "setoption name " + longWord;
    for (int i = 0; i < 2000; ++i) line += " m" + std::to_string(i);
    // The count is "setoption", "name", the long word and 2000 more words, 2003 in all. The last
    // index, 2002, holds "m1999".
    ASSERT_EQ(SplitWords(line.c_str(), &w), 2003);
    EXPECT_EQ(std::string(w.Word(2)), longWord);
    EXPECT_STREQ(w.Word(2002), "m1999");
    EXPECT_STREQ(w.Word(2003), "");
    // A shorter line in the same list leaves nothing of the longer one visible.
    EXPECT_EQ(SplitWords("uci", &w), 1);
    // Words 1 and 2 were filled by the earlier, longer split, yet they read as empty after the
    // one-word split.
    EXPECT_STREQ(w.Word(1), "");
    EXPECT_STREQ(w.Word(2), "");
}

// Leading blanks are skipped and digits are read up to the first non-digit, so text with no
// leading digit gives 0. Values outside int are clamped rather than wrapped.
TEST(Numbers, ReadLikeDecimalConversionButClamped) {
    EXPECT_EQ(ReadNumber("1000"), 1000);
    EXPECT_EQ(ReadNumber("  42abc"), 42);
    EXPECT_EQ(ReadNumber("-17"), -17);
    EXPECT_EQ(ReadNumber(""), 0);
    EXPECT_EQ(ReadNumber("x12"), 0);
    EXPECT_EQ(ReadNumber("99999999999999999999999"), INT_MAX);
    EXPECT_EQ(ReadNumber("-99999999999999999999999"), INT_MIN);
    // 4294967296 is 2^32: wrapping to 32 bits would give 0, but the value is clamped to INT_MAX.
    EXPECT_EQ(ReadNumber("4294967296"), INT_MAX);
    // ReadNumber64 keeps values past int range, such as five billion, and clamps only at the
    // 64-bit bounds.
    EXPECT_EQ(ReadNumber64("5000000000"), int64_t(5000000000));
    EXPECT_EQ(ReadNumber64("99999999999999999999999"), INT64_MAX);
}

// ---------------------------------------------------------------------------------------
// Reading coordinate moves.

TEST_F(Console, CoordinateMovesAreReadAgainstTheCurrentPosition) {
    // A writable array is needed because the parser upper-cases the word in place.
    char word[] = "e2e4";
    Move m;
    ASSERT_TRUE(ParseCoordMove(word, &m));
    EXPECT_STREQ(word, "E2E4");  // upper-cased in place
    // Files and ranks count from 0, so (4, 1) is e2 and (4, 3) is e4. The move records the pawn as
    // the moving piece and nothing captured.
    EXPECT_EQ(m, BuildMove(MakeSquare(4, 1), MakeSquare(4, 3), KIND_NORMAL, 0, PAWN, NONE));

    // Letters in either case are accepted.
    char knight[] = "G1f3";
    ASSERT_TRUE(ParseCoordMove(knight, &m));
    EXPECT_EQ(MovePiece(m), KNIGHT);

    // Shape only: the king's castling step is read as castling even when it is not legal.
    char castle[] = "e1g1";
    // In the start position f1 and g1 are occupied, so the castling-shaped move is parsed but is
    // not among the generated moves.
    ASSERT_TRUE(ParseCoordMove(castle, &m));
    EXPECT_EQ(MoveKind(m), KIND_CASTLE);
    EXPECT_FALSE(IsGeneratedMove(pCurrent, m));

    // The queen's path through its own d2 pawn is not checked. The captured piece is read from the
    // target square, here the black pawn on d7.
    char capture[] = "d1d7";
    ASSERT_TRUE(ParseCoordMove(capture, &m));
    EXPECT_EQ(MoveCaptured(m), PAWN);

    // Each malformed text fails: too short, off-board files or ranks, words and the null move
    // "0000". A failed parse leaves the move as 0.
    for (const char* text : {"", "e2", "e2e", "e9e4", "i2e4", "e2i4", "moves", "0000", "xyz"}) {
        std::string copy = text;
        EXPECT_FALSE(ParseCoordMove(copy.data(), &m)) << text;
        EXPECT_EQ(m, 0u);
    }
}

TEST_F(Console, PromotionLettersAndEnPassant) {
    RunCommand("position fen 3r4/4P3/8/8/8/k7/8/K7 w - - 0 1");
    Move m;
    // A fifth letter q, r, b or n makes a promotion to that piece. Any other fifth letter, or
    // none, gives a normal move with no promotion piece.
    const struct {
        const char* szText;
        int nKind, nPromo;
    } cases[] = {{"e7e8q", KIND_PROMO, QUEEN},  {"e7e8r", KIND_PROMO, ROOK}, {"e7d8b", KIND_PROMO, BISHOP},
                 {"e7e8n", KIND_PROMO, KNIGHT}, {"e7e8x", KIND_NORMAL, 0},   {"e7e8", KIND_NORMAL, 0}};
    for (const auto& c : cases) {
        std::string word = c.szText;
        ASSERT_TRUE(ParseCoordMove(word.data(), &m)) << c.szText;
        EXPECT_EQ(MoveKind(m), c.nKind) << c.szText;
        EXPECT_EQ(MovePromo(m), c.nPromo) << c.szText;
    }
    // A capturing promotion records the rook on d8 as captured and is a generated move.
    std::string capture = "e7d8q";
    ASSERT_TRUE(ParseCoordMove(capture.data(), &m));
    EXPECT_EQ(MoveCaptured(m), ROOK);
    EXPECT_TRUE(IsGeneratedMove(pCurrent, m));

    // The f6 field marks black's last double step. So e5f6 parses as en passant with a pawn
    // captured, even though f6 itself is empty.
    RunCommand("position fen rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6 0 3");
    std::string ep = "e5f6";
    ASSERT_TRUE(ParseCoordMove(ep.data(), &m));
    EXPECT_EQ(MoveKind(m), KIND_EP);
    EXPECT_EQ(MoveCaptured(m), PAWN);
    EXPECT_TRUE(IsGeneratedMove(pCurrent, m));
    std::string stale = "e5d6";  // shaped like en passant, but d5 was not the last double step
    ASSERT_TRUE(ParseCoordMove(stale.data(), &m));
    // Parsing accepts the shape, and only the generated-move check rejects it.
    EXPECT_FALSE(IsGeneratedMove(pCurrent, m));
    std::string push = "e5e6";
    ASSERT_TRUE(ParseCoordMove(push.data(), &m));
    EXPECT_EQ(MoveKind(m), KIND_NORMAL);
}

// ---------------------------------------------------------------------------------------
// "position" and game moves.

TEST_F(Console, PositionMovesFillTheGameHistory) {
    // aGameHistory[k] holds the repetition key after k plies. After two moves the full-move number
    // is 2, because black's reply advances it.
    RunCommand("position startpos moves e2e4 e7e5");
    EXPECT_EQ(game.nFullMove, 2);
    EXPECT_EQ(game.nGamePly, 2);
    Position start;
    SetStartPosition(&start);
    // Index 0 is the start position and index 2 the position after e7e5. Index 1 must differ from
    // both.
    EXPECT_EQ(game.aGameHistory[0], RepetitionKey(start));
    EXPECT_EQ(game.aGameHistory[2], RepetitionKey(*pCurrent));
    EXPECT_NE(game.aGameHistory[1], 0u);
    EXPECT_NE(game.aGameHistory[1], game.aGameHistory[0]);
    EXPECT_NE(game.aGameHistory[1], game.aGameHistory[2]);

    // Console moves are recorded the same way.
    RunCommand("g1f3");
    // A move typed as a command adds the next history entry, just as a move after "position" does.
    EXPECT_EQ(game.nGamePly, 3);
    EXPECT_EQ(game.aGameHistory[3], RepetitionKey(*pCurrent));
}

TEST_F(Console, SettingUpAPositionMarksTheRootOfTheHistory) {
    // The sentinel 77 shows that setting up a position overwrites the irreversible-move marker.
    aWorkers[0].nLastIrreversible = 77;
    RunCommand("position fen 4k3/8/8/8/8/8/8/4K2R b K - 3 10");
    // With full-move 10 and black to move, the ply is 2 * (10 - 1) + 1 = 19. The root key is
    // stored at that index, and the marker points to it.
    EXPECT_EQ(game.nGamePly, 19);
    EXPECT_EQ(aWorkers[0].nLastIrreversible, 19);
    EXPECT_EQ(game.aGameHistory[19], RepetitionKey(*pCurrent));

    aWorkers[0].nLastIrreversible = 77;
    RunCommand("position startpos");
    EXPECT_EQ(aWorkers[0].nLastIrreversible, 0);

    // A full-move number of 0 must not put the root before the start of the history.
    RunCommand("position fen 4k3/8/8/8/8/8/8/4K2R w K - 0 0");
    // With full-move 0 the same formula would give a negative ply, so the root must still land
    // inside the history.
    EXPECT_GE(game.nGamePly, 0);
    EXPECT_EQ(game.aGameHistory[game.nGamePly], RepetitionKey(*pCurrent));
}

TEST_F(Console, FenWordsEndAtMovesAndAtSixFields) {
    RunCommand("position fen 4k3/8/8/8/8/8/8/4K2R w K - 0 1 these words are ignored moves h1h8");
    // Reading stops after six FEN fields, and the words up to "moves" are skipped. h1h8 gives
    // check and drops the white K right, since the rook left h1. The half-move clock goes to 1 and
    // the full-move number stays 1.
    EXPECT_EQ(CurrentFen(), "4k2R/8/8/8/8/8/8/4K3 b - - 1 1");
    // A FEN of fewer fields is fine as far as it goes.
    RunCommand("position fen 4k3/8/8/8/8/8/8/4K2R b");
    // The missing fields are not required; the side to move is still read.
    EXPECT_EQ(pCurrent->bSideToMove, BLACK);
}

TEST_F(Console, InvalidOrMissingFenKeepsThePosition) {
    RunCommand("position startpos moves e2e4");
    const std::string before = CurrentFen();
    const int nPly = game.nGamePly;
    // Only four ranks are given, so the FEN is reported with the "Invalid FEN: " prefix.
    std::string out = RunCommand("position fen rnbqkbnr/pppppppp/8/8 w KQkq moves d7d5");
    EXPECT_EQ(out.compare(0, 13, "Invalid FEN: "), 0) << out;
    EXPECT_EQ(CurrentFen(), before);  // and its moves are not tried on the old position
    EXPECT_EQ(game.nGamePly, nPly);

    RunCommand("position fen moves d7d5");  // no FEN: the moves go on from the current position
    EXPECT_EQ(CurrentFen(), "rnbqkbnr/ppp1pppp/8/3p4/4P3/8/PPPP1PPP/RNBQKBNR w KQkq d6 0 2");
}

TEST_F(Console, GameMovesStopAtTheEndOfTheHistory) {
    RunCommand("position startpos");
    // nGamePly is set just below the limit, so one move fills the last history slot. That slot
    // exists at index kMaxGamePly.
    game.nGamePly = kMaxGamePly - 1;
    RunCommand("g1f3");
    EXPECT_EQ(game.nGamePly, kMaxGamePly);
    EXPECT_EQ(game.aGameHistory[kMaxGamePly], RepetitionKey(*pCurrent));
    const std::string before = CurrentFen();
    std::string out = RunCommand("g8f6");
    EXPECT_EQ(out, "Game too long: moves beyond ply 8000 are refused\n");
    EXPECT_EQ(game.nGamePly, kMaxGamePly);
    // The refused move leaves both the ply count and the position unchanged.
    EXPECT_EQ(CurrentFen(), before);
}

TEST_F(Console, NewGameResetsTheGameState) {
    RunCommand("position startpos moves e2e4 e7e5");
    // Each of these globals is set away from its reset value, so the asserts below show that
    // "ucinewgame" clears it.
    nEngineSide = 0;
    anKiller1[3] = 1234;
    anHistory[1][2][3] = 99;
    bStopSearch = true;
    RunCommand("ucinewgame");
    EXPECT_EQ(game.nGamePly, 0);
    EXPECT_EQ(game.nFullMove, 1);
    EXPECT_EQ(nEngineSide, -1);
    EXPECT_EQ(anKiller1[3], 0u);
    EXPECT_EQ(anHistory[1][2][3], 0);
    EXPECT_FALSE(bStopSearch);
    EXPECT_EQ(CurrentFen(), "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
    // The statistics file name is rebuilt with the "QM_1.04_" prefix.
    EXPECT_EQ(std::string(szStatsFileName).compare(0, 8, "QM_1.04_"), 0);
}

TEST_F(Console, LoadAndLoadFen) {
    nEngineSide = 1;
    // loadfen takes the FEN from the rest of the line, resets nEngineSide to -1, and records the
    // position's key at the current ply.
    RunCommand("loadfen 8/8/8/8/8/k7/8/K6R b - - 4 30");
    EXPECT_EQ(CurrentFen(), "8/8/8/8/8/k7/8/K6R b - - 4 30");
    EXPECT_EQ(nEngineSide, -1);
    EXPECT_EQ(game.aGameHistory[game.nGamePly], RepetitionKey(*pCurrent));

    const std::filesystem::path path = std::filesystem::temp_directory_path() / "qm_console_load.fen";
    {
        std::ofstream out(path);
        out << "4k3/8/8/8/8/8/8/R3K3 w Q - 0 1\n";
    }
    nEngineSide = 0;
    RunCommand("load " + path.string());
    EXPECT_EQ(CurrentFen(), "4k3/8/8/8/8/8/8/R3K3 w Q - 0 1");
    EXPECT_EQ(nEngineSide, -1);
    std::filesystem::remove(path);
}

// Changing the seed must not change the hashing keys. Both the hash key and the pawn key of the
// start position match under seeds 1 and 987654.
TEST_F(Console, SeedKeepsThePositionKeys) {
    Position a, b;
    RunCommand("seed 1");
    SetStartPosition(&a);
    RunCommand("seed 987654");
    SetStartPosition(&b);
    EXPECT_EQ(nSeed, 987654);
    EXPECT_EQ(a.nHashKey, b.nHashKey);
    EXPECT_EQ(a.nPawnKey, b.nPawnKey);
}

// ---------------------------------------------------------------------------------------
// "go" parameters and time allocation.

void Go(const char* line) {
    // Parses the "go" words without starting a search, so the tests can read the time fields
    // directly.
    WordList w;
    SplitWords(line, &w);
    ParseGoParameters(&w);
}

// Index 0 is white and index 1 black. Here 60 s * 0.8 / 40 = 1.2 s, plus 0.9 of the 1 s increment,
// gives 2.1 s. nIncrement holds whole seconds.
TEST_F(Console, ClockWithIncrementGivesTwoPointOneSeconds) {
    Go("go wtime 60000 btime 60000 winc 1000 binc 1000 movestogo 40");
    EXPECT_FALSE(bFixedTime);
    EXPECT_EQ(nIncrement[0], 1);
    EXPECT_EQ(nMovesToGo[1], 40);
    EXPECT_NEAR(dMoveTime[0], 2.1, 1e-9);
    EXPECT_NEAR(dMoveTime[1], 2.1, 1e-9);
    EXPECT_FALSE(bLowTime[0]);
    EXPECT_FALSE(bLowTime[1]);
    EXPECT_EQ(nEngineSide, WHITE);
}

TEST_F(Console, SubSecondIncrementCounts) {
    Go("go wtime 10000 btime 10000 winc 100 binc 100");
    EXPECT_EQ(nIncrement[0], 0);
    // A 100 ms increment is 0 whole seconds, yet 0.9 of it, 0.09 s, is still added to the move
    // time.
    EXPECT_NEAR(dMoveTime[0], 10 * 0.8 / 40 + 0.09, 1e-9);
}

TEST_F(Console, ShortClockSetsTheLowTimeFlag) {
    Go("go wtime 1000 movestogo 40");
    // 1 s * 0.8 / 40 = 0.02 s, and a clock this short sets the low-time flag.
    EXPECT_NEAR(dMoveTime[0], 0.02, 1e-12);
    EXPECT_TRUE(bLowTime[0]);
    // An increment that is not below the remaining time is not added.
    Go("go wtime 1000 winc 2000 movestogo 40");
    // The 2 s increment is not below the 1 s left, so the move time stays 0.02 s.
    EXPECT_NEAR(dMoveTime[0], 0.02, 1e-12);
    // TimeBuffer is held back from the clock.
    nTimeBuffer = 10;
    Go("go wtime 60000 winc 1000 movestogo 40");
    EXPECT_NEAR(dMoveTime[0], 50 * 0.8 / 40 + 0.9, 1e-9);
    // A buffer larger than the whole clock leaves no time at all.
    nTimeBuffer = 100;
    Go("go wtime 60000 movestogo 40");
    EXPECT_EQ(dMoveTime[0], 0.0);
}

TEST_F(Console, StrongClockTargetsAndHardLimits) {
    // The other search style: moves-to-go defaults to 20 here. The soft target divides the clock,
    // less 20 ms, by moves-to-go plus two, which is 22.
    SetSearchStyle(false);
    Go("go wtime 10000 btime 10000 winc 100 binc 100");
    EXPECT_EQ(nMovesToGo[0], 20);
    // 20 ms of each clock go to the answer's way to the GUI.
    EXPECT_NEAR(dSoftTime[0], 9.98 / 22 + 0.08, 1e-9);
    // The hard limit is four times the soft target.
    EXPECT_NEAR(dMoveTime[0], 4 * (9.98 / 22 + 0.08), 1e-9);
    EXPECT_TRUE(bLowTime[0]);
    // Little left: 35% of the clock bounds the hard limit, the reserve bounds everything.
    Go("go wtime 1000 btime 1000 winc 0 binc 0 movestogo 1");
    // With moves-to-go 1 the divisor is 3.
    EXPECT_NEAR(dSoftTime[0], 0.98 / 3, 1e-9);
    EXPECT_NEAR(dMoveTime[0], 0.35 * 0.98, 1e-9);
    // With only 210 ms left, both limits are zero.
    Go("go wtime 210 btime 210");
    EXPECT_EQ(dMoveTime[0], 0.0);
    EXPECT_EQ(dSoftTime[0], 0.0);
    // Living on the increment, a move spends less than the increment: the clock recovers.
    Go("go wtime 240 btime 240 winc 50 binc 50");
    // At 240 ms with a 50 ms increment, the move plus the 20 ms reserve stays under the increment.
    EXPECT_LT(dMoveTime[0] + 0.02, 0.05);
    // Fixed time has one limit.
    Go("go movetime 700");
    // movetime sets the soft target exactly, at 0.7 s.
    EXPECT_EQ(dSoftTime[0], 0.7);
}

TEST_F(Console, MovesToGoDefaultsByMaterial) {
    // With full material the default is 40 moves. With only a rook left it is 15, giving 60 * 0.8
    // / 15 = 3.2 s.
    Go("go wtime 60000 btime 60000");
    EXPECT_EQ(nMovesToGo[0], 40);
    EXPECT_NEAR(dMoveTime[0], 60 * 0.8 / 40, 1e-9);
    RunCommand("position fen 4k3/8/8/8/8/8/8/R3K3 w Q - 0 1");
    Go("go wtime 60000 btime 60000");
    EXPECT_EQ(nMovesToGo[0], 15);
    EXPECT_EQ(nMovesToGo[1], 15);
    EXPECT_NEAR(dMoveTime[1], 60 * 0.8 / 15, 1e-9);
    // Zero moves to go means nothing: the default applies.
    Go("go wtime 60000 btime 60000 movestogo 0");
    // movestogo 0 is treated as not given, so the default of 15 stays.
    EXPECT_EQ(nMovesToGo[0], 15);
}

TEST_F(Console, FixedTimeDepthNodesAndInfinite) {
    // movetime is in milliseconds and applies to both sides.
    Go("go movetime 2500");
    EXPECT_TRUE(bFixedTime);
    EXPECT_EQ(dMoveTime[0], 2.5);
    EXPECT_EQ(dMoveTime[1], 2.5);

    // A depth given to "go" holds for that search only; the lasting limit is "sd"'s.
    nMaxDepth = 150;
    Go("GO Depth 7");
    EXPECT_EQ(SearchDepthLimit(), 7);
    EXPECT_EQ(nMaxDepth, 150);
    // A depth search gets an effectively unbounded time budget.
    EXPECT_EQ(dMoveTime[0], 999999999.0);

    // The result of ParseGoParameters is read here, and "infinite" makes it true. "infinite" also
    // uses a depth cap of 128.
    WordList w;
    SplitWords("go infinite", &w);
    EXPECT_TRUE(ParseGoParameters(&w));
    EXPECT_EQ(SearchDepthLimit(), 128);
    Go("go movetime 100");
    // Without a depth word, the search limit falls back to nMaxDepth.
    EXPECT_EQ(SearchDepthLimit(), 150);
    EXPECT_TRUE(bLowTime[0]) << "recomputed for a fixed-time search";
    Go("go depth 5");
    EXPECT_FALSE(bLowTime[0]) << "a depth search has no clock";

    // Non-default values set here show what a node search leaves alone.
    dMoveTime[0] = 3.0;
    bLowTime[0] = true;
    Go("go nodes 5000000000");
    EXPECT_FALSE(bLowTime[0]);
    // Five billion goes past int range, so it needs the 64-bit reader. A later "go" without
    // "nodes" sets the limit back to 0.
    EXPECT_EQ(nNodeLimit, int64_t(5000000000));
    EXPECT_FALSE(bFixedTime);
    EXPECT_EQ(dMoveTime[0], 3.0);  // a node limit leaves the time budget alone
    Go("go wtime 1000");
    EXPECT_EQ(nNodeLimit, 0);

    // The clock is clamped to INT_MAX milliseconds before it is stored in seconds.
    Go("go wtime 99999999999999");
    EXPECT_EQ(dClock[0], INT_MAX / 1000.0);
}

TEST_F(Console, PonderOnlyWhenTheOptionIsOn) {
    // Pondering starts only when the Ponder option is on, as it is after the defaults.
    Go("go ponder wtime 1000");
    EXPECT_TRUE(bPondering);
    bPondering = false;
    bPonder = false;
    Go("go ponder wtime 1000");
    EXPECT_FALSE(bPondering);
}

TEST_F(Console, StAndSd) {
    RunCommand("go wtime 1000");
    // "st" overrides the earlier clock with a fixed time for both sides. "sd" sets the lasting
    // depth limit.
    RunCommand("st 3");
    EXPECT_TRUE(bFixedTime);
    EXPECT_EQ(dMoveTime[0], 3.0);
    EXPECT_EQ(dMoveTime[1], 3.0);
    RunCommand("sd 12");
    EXPECT_EQ(nMaxDepth, 12);
}

// ---------------------------------------------------------------------------------------
// Options.

void Set(const char* name, const char* value) {
    // SetOption takes writable buffers, so the literals are copied first.
    std::string n = name, v = value;
    SetOption(n.data(), v.data());
}

TEST_F(Console, NumBeersCapsTheDepth) {
    nMaxDepth = 150;
    // 8 leaves the depth limit alone, while 9 and 10 cap it at 8 and 6. A later 0 does not lift
    // the cap.
    Set("NumBeers", "8");
    EXPECT_EQ(nMaxDepth, 150);
    Set("numbeers", "9");
    EXPECT_EQ(nMaxDepth, 8);
    Set("numbeers", "10");
    EXPECT_EQ(nMaxDepth, 6);
    Set("numbeers", "0");
    EXPECT_EQ(nMaxDepth, 6);
    EXPECT_EQ(nNumBeers, 0);
}

TEST_F(Console, BooleansAndNumbers) {
    // Booleans are true only for "true" in any case; "1" and "yes" both read as false.
    Set("OWNBOOK", "TRUE");
    EXPECT_TRUE(bOwnBook);
    Set("ownbook", "1");
    EXPECT_FALSE(bOwnBook);
    Set("Ponder", "yes");
    EXPECT_FALSE(bPonder);
    Set("LogStats", "True");
    EXPECT_TRUE(bLogStats);
    Set("Hash", "128");
    EXPECT_EQ(nHashMB, 128);
    // "nobook" turns the book off without a setoption.
    Set("hash", "");  // a missing value reads as 0
    EXPECT_EQ(nHashMB, 0);
    Set("TimeBuffer", "7");
    EXPECT_EQ(nTimeBuffer, 7);
    RunCommand("nobook");
    EXPECT_FALSE(bOwnBook);
}

TEST_F(Console, NumThreadsIsClamped) {
    // The value is clamped to the range 1 to kMaxThreads, so 700 becomes kMaxThreads and 0 and -3
    // become 1.
    Set("NumThreads", "700");
    EXPECT_EQ(nNumThreads, kMaxThreads);
    Set("NumThreads", "0");
    EXPECT_EQ(nNumThreads, 1);
    Set("NumThreads", "-3");
    EXPECT_EQ(nNumThreads, 1);
    Set("NumThreads", "2");
    EXPECT_EQ(nNumThreads, 2);
}

TEST_F(Console, UnknownOptionIsReportedLowerCased) {
    testing::internal::CaptureStdout();
    Set("Skill", "3");
    // The flush pushes any buffered C output into the capture before it is read.
    fflush(stdout);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Error - Unknown option skill\n");
}

TEST_F(Console, EvalWeightsSwitchesTheSetAndRefusesUnknownNames) {
    // Set names are matched in any case. An unknown name is reported lower-cased and leaves the
    // current set in place. Classic loads kClassicWeights into evalWeights.
    Set("EvalWeights", "Fitted");
    EXPECT_TRUE(bFittedWeights);
    testing::internal::CaptureStdout();
    Set("EvalWeights", "Sharp");
    fflush(stdout);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Error - Unknown EvalWeights sharp (Fitted or Classic)\n");
    EXPECT_TRUE(bFittedWeights);
    Set("EvalWeights", "Classic");
    EXPECT_FALSE(bFittedWeights);
    EXPECT_EQ(evalWeights.anPieceValue[4], kClassicWeights.anPieceValue[4]);
}

}  // namespace
