// PGN dump: games and positions as CSV lines for analysis outside the engine.
#include "tools/dumppgn.h"

#include <cstdio>
#include <cstring>
#include <memory>

#include "book/pgn.h"
#include "eval/pawns.h"

namespace {

// Games shorter than this many plies are skipped, as are games where either rating is zero.
constexpr int kDumpMinPlies = 21;

// File letters of a mask with bit i for the file whose squares have square & 7 == i (bit 0 the
// h-file), in bit order: H first, A last.
std::string FileLetters(unsigned mask) {
    // Example: mask 0x81 has bits 0 and 7 set and gives "HA"; a zero mask gives an empty string.
    std::string s;
    for (int i = 0; i < 8; i++)
        if (mask & (1u << i)) s += char('H' - i);
    return s;
}

std::string InDir(const char* dir, const char* name) {
    // A null or empty dir leaves the bare name. Otherwise a slash is added only when missing, so
    // "out" and "x.csv" give "out/x.csv".
    if (!dir || !*dir) return name;
    std::string s = dir;
    if (s.back() != '/') s += '/';
    return s + name;
}

void WriteMoveLine(FILE* f, long nGame, int nPly, const Position* before, Move m, const Position* after) {
    // The board writer takes the move number from the console's game; here it is the dumped game's.
    char fen[128];
    WriteFen(after, fen);
    // The FEN's last field is overwritten with a number derived from the ply. After ply 0 (White's
    // first move) it is (0+1)/2+1 = 1, and after ply 1 (Black's reply) it is 2. Without a blank in
    // the FEN, nothing is changed.
    char* number = strrchr(fen, ' ');
    if (number) snprintf(number + 1, sizeof(fen) - size_t(number + 1 - fen), "%d", (nPly + 1) / 2 + 1);
    fprintf(f, "%ld, %d, %s, %s", nGame, nPly, MoveToSan(before, m).c_str(), fen);
    // One count per piece type from pawn to queen, White's first, after the move.
    for (int side = WHITE; side <= BLACK; side++)
        for (int bb = BB_PAWN; bb <= BB_QUEEN; bb++) fprintf(f, ", %d", PopCount(after->bbPieces[side][bb]));
    std::string fields[6];
    PawnFileFields(after, fields);
    for (const std::string& s : fields) fprintf(f, ", %s", s.c_str());
    fputc('\n', f);
}

}  // namespace

void PawnFileFields(const Position* pos, std::string asFields[6]) {
    PawnEntry e{};
    ComputePawnEntry(pos, &e);
    const unsigned white = e.nFiles[WHITE], black = e.nFiles[BLACK];
    asFields[0] = FileLetters(e.nDoubled[WHITE]);
    asFields[1] = FileLetters(e.nDoubled[BLACK]);
    asFields[2] = FileLetters(e.nIsolated[WHITE]);
    asFields[3] = FileLetters(e.nIsolated[BLACK]);
    // Bits set for files that hold pawns of one colour only.
    asFields[4] = FileLetters(white ^ black);
    // The mask drops the high bits that ~ sets. Example: white files 0x0F and black files 0x3C
    // leave 0xC0, which gives "BA".
    asFields[5] = FileLetters(~(white | black) & 0xFFu);
}

bool DumpPgn(const char* pgnPath) {
    return DumpPgnTo(pgnPath, "");
}

bool DumpPgnTo(const char* pgnPath, const char* dir) {
    FILE* pgn = fopen(pgnPath, "r");
    if (!pgn) {
        printf("PGN file not found\n");
        return false;
    }
    const std::string gamesPath = InDir(dir, kGamesCsvName), movesPath = InDir(dir, kMovesCsvName);
    // The files replace nothing until they are committed. Each failure path below abandons every
    // file still open.
    SafeOutput games, moves;
    if (!OpenSafeOutput(&games, gamesPath.c_str())) {
        printf("Cannot create file %s\n", gamesPath.c_str());
        fclose(pgn);
        return false;
    }
    if (!OpenSafeOutput(&moves, movesPath.c_str())) {
        printf("Cannot create file %s\n", movesPath.c_str());
        AbandonSafeOutput(&games);
        fclose(pgn);
        return false;
    }
    fprintf(games.pFile, "GAME_NUM, WHITE, WHITE_ELO, BLACK, BLACK_ELO, RESULT, ECO\n");
    fprintf(moves.pFile, "GAME_NUM, MOVE_NUM, MOVE, FEN, WP, WN, WB, WR, WQ, BP, BN, BB, BR, BQ");
    fprintf(moves.pFile,
            ", WHITE_DOUBLED_FILES, BLACK_DOUBLED_FILES, WHITE_ISOLATED, BLACK_ISOLATED, SEMI_OPEN_FILES, "
            "OPEN_FILES\n");
    printf("Parsing ...");
    fflush(stdout);

    auto game = std::make_unique<PgnGame>();
    long nGames = 0;
    // A game without moves ends the dump: the end of the file, and also a game whose moves are not
    // read.
    for (;;) {
        ReadPgnGame(pgn, game.get());
        if (game->nNumPlies == 0) break;
        // Skipped games take no number, so GAME_NUM counts kept games from 1 without gaps.
        if (game->nNumPlies < kDumpMinPlies || game->nWhiteElo == 0 || game->nBlackElo == 0) continue;
        // The test comes before the increment, so the first dot appears with the first kept game
        // and then one with every hundredth after it.
        if (nGames % 100 == 0) {
            printf(".");
            fflush(stdout);
        }
        nGames++;
        fprintf(games.pFile, "%ld, %s, %d, %s, %d, %d, %s\n", nGames, game->szWhite, game->nWhiteElo,
                game->szBlack, game->nBlackElo, game->nResult, game->szEco);
        // The two positions take turns: each move is made from aPos[cur] into the other one. The
        // move line gets both positions, the first for the move's text and the second for the FEN
        // and counts.
        Position aPos[2];
        int cur = 0;
        SetStartPosition(&aPos[0]);
        for (int ply = 0; ply < game->nNumPlies; ply++) {
            const Move m = game->anMoves[ply];
            MakeMove(m, &aPos[cur], &aPos[cur ^ 1]);
            WriteMoveLine(moves.pFile, nGames, ply, &aPos[cur], m, &aPos[cur ^ 1]);
            cur ^= 1;
        }
    }
    // The error state is read before fclose, because the stream cannot be asked once it is closed.
    const bool bReadError = ferror(pgn) != 0;
    fclose(pgn);
    printf("\nDone\n");
    if (bReadError) {
        printf("Cannot read PGN file %s\n", pgnPath);
        AbandonSafeOutput(&games);
        AbandonSafeOutput(&moves);
        return false;
    }

    // Both files complete before either replaces an older one.
    const bool bGamesOk = fflush(games.pFile) == 0 && !ferror(games.pFile);
    const bool bMovesOk = fflush(moves.pFile) == 0 && !ferror(moves.pFile);
    if (!bGamesOk || !bMovesOk) {
        AbandonSafeOutput(&games);
        AbandonSafeOutput(&moves);
        // When the games file flushed cleanly, the moves file is the one that failed.
        printf("Cannot write file %s\n", bGamesOk ? movesPath.c_str() : gamesPath.c_str());
        return false;
    }
    // The games file is committed first. If that fails, the moves file is abandoned too.
    if (!CommitSafeOutput(&games)) {
        AbandonSafeOutput(&moves);
        printf("Cannot write file %s\n", gamesPath.c_str());
        return false;
    }
    if (!CommitSafeOutput(&moves)) {
        printf("Cannot write file %s\n", movesPath.c_str());
        return false;
    }
    return true;
}
