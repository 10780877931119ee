// Setting up positions: start position, FEN reading and writing, FEN files, mirroring.
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "board/board.h"
#include "core/settings.h"

// The global game counters start at full move 1 and ply 0.
GameState game = {1, 0, {}};

namespace {

// Indexed by piece code: 9 to 14 are white P N B R Q K, 17 to 22 black; every other index holds a
// blank.
const char kPieceLetters[] = "         PNBRQK  pnbrqk";
// Kings count 0, so each side's start material is 8*100 + 4*325 + 2*500 + 975 = 4075.
constexpr int kTypeValue[7] = {0, 100, 325, 325, 500, 975, 0};

// Sets only the square and the material; the bitboards are rebuilt afterwards by ComputeBitboards.
void PutPiece(Position* pos, int sq, int code) {
    pos->aBoard[sq] = uint8_t(code);
    pos->nMaterial[CodeColour(code)] += kTypeValue[CodeType(code)];
}

int CodeOfLetter(char ch) {
    const char* p = strchr("PNBRQKpnbrqk", ch);
    // strchr also finds the terminating NUL, so a zero character is rejected on its own.
    if (!ch || !p) return 0;
    int i = int(p - "PNBRQKpnbrqk");
    // Letters 0 to 5 are white types 1 to 6, 6 to 11 black; 'n' at index 7 gives black knight,
    // code 18.
    return i < 6 ? PieceCode(WHITE, i + 1) : PieceCode(BLACK, i - 5);
}

// Splits on blanks and tabs; stops at a word "moves" (any case) and after six fields.
std::vector<std::string> FenFields(const char* text) {
    std::vector<std::string> fields;
    const char* p = text;
    // Empty words are never stored, so each returned field has at least one character.
    while (*p && fields.size() < 6) {
        while (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n') p++;
        if (!*p) break;
        const char* start = p;
        while (*p && *p != ' ' && *p != '\t' && *p != '\r' && *p != '\n') p++;
        std::string word(start, p);
        if (strcasecmp(word.c_str(), "moves") == 0) break;
        fields.push_back(std::move(word));
    }
    return fields;
}

// Reads a field of digits only; any other character makes it unreadable (fallback).
long ReadCount(const std::string& field, long fallback, long lo, long hi) {
    if (field.empty()) return fallback;
    long v = 0;
    for (char ch : field) {
        if (ch < '0' || ch > '9') return fallback;
        if (v < 1000000) v = v * 10 + (ch - '0');
    }
    return v < lo ? lo : v > hi ? hi : v;
}

// Reads rank 8 down to rank 1 and files a to h; a '/' needs a full rank not yet at rank 1, and
// success needs exactly eight files on the last rank. Material adds up, so the record must start
// at zero.
bool ParseBoardField(const std::string& board, Position* pos) {
    int rank = 7, file = 0;
    for (char ch : board) {
        if (ch == '/') {
            if (file != 8 || rank == 0) return false;
            rank--;
            file = 0;
        } else if (ch >= '1' && ch <= '8') {
            file += ch - '0';
            if (file > 8) return false;
        } else if (int code = CodeOfLetter(ch)) {
            // Rejects a piece after all eight files are filled.
            if (file > 7) return false;
            PutPiece(pos, MakeSquare(file, rank), code);
            file++;
        }
        // Any other character is skipped, as the board text allows.
    }
    return rank == 0 && file == 8;
}

// Each side needs one king, at most 8 pawns, at most 16 pieces and no pawn on rank 1 or 8 (the
// mask's low and high bytes); the side not to move must not be in check. Bitboards and side to
// move must already be set.
bool PlacementIsSound(const Position& pos) {
    for (int c = 0; c < 2; c++) {
        if (PopCount(pos.bbPieces[c][BB_KING]) != 1) return false;
        if (PopCount(pos.bbPieces[c][BB_PAWN]) > 8) return false;
        if (PopCount(pos.bbPieces[c][BB_ALL]) > 16) return false;
        if (pos.bbPieces[c][BB_PAWN] & 0xFF000000000000FFULL) return false;
    }
    int other = pos.bSideToMove ^ 1;
    return AttackedBy(KingSquare(pos, other), &pos, pos.bSideToMove) == 0;
}

// The castling field, X-FEN or Shredder-FEN alike: K and Q (k and q) name the outermost rook on
// that side of the king, a file letter (upper case for white) the rook on that file. A right
// whose king or rook is not on its back rank cannot be real and is dropped; so is, outside
// Chess960, any right but a king on the e-file with its rook in the corner.
uint8_t ReadCastling(Position* pos, const std::string& field, bool b960) {
    // Each letter is checked on its own; a repeated letter sets the same bit and rook square
    // again. For 'k' the search runs from the h-file inward and keeps the first rook, the
    // outermost, so with the king on e1 'K' finds a rook on h1.
    uint8_t rights = 0;
    for (char ch : field) {
        const int colour = isupper(static_cast<unsigned char>(ch)) ? WHITE : BLACK;
        const char letter = char(tolower(static_cast<unsigned char>(ch)));
        if (letter != 'k' && letter != 'q' && (letter < 'a' || letter > 'h')) continue;
        const int back = colour == WHITE ? 0 : 7;
        const int kingSq = KingSquare(*pos, colour);
        if (SquareRank(kingSq) != back) continue;
        const int kingFile = SquareFile(kingSq), rook = PieceCode(colour, ROOK);
        int rookFile = -1;
        if (letter == 'k') {
            for (int f = 7; f > kingFile && rookFile < 0; f--)
                if (pos->aBoard[MakeSquare(f, back)] == rook) rookFile = f;
        } else if (letter == 'q') {
            for (int f = 0; f < kingFile && rookFile < 0; f++)
                if (pos->aBoard[MakeSquare(f, back)] == rook) rookFile = f;
        } else if (pos->aBoard[MakeSquare(letter - 'a', back)] == rook && letter - 'a' != kingFile) {
            rookFile = letter - 'a';
        }
        if (rookFile < 0) continue;
        const bool bKingSide = rookFile > kingFile;
        if (!b960 && (kingFile != 4 || rookFile != (bKingSide ? 7 : 0))) continue;
        const int idx = CastleIndex(colour, bKingSide);
        rights |= uint8_t(1 << idx);
        // Only granted rights write a rook square; the rest keep the corner defaults.
        pos->aCastleRook[idx] = int8_t(MakeSquare(rookFile, back));
    }
    return rights;
}

// X-FEN: the letter of a right is K/Q (k/q) when its rook is the outermost on that side of the
// king, else the rook's file.
char CastlingLetter(const Position& pos, int idx) {
    const int colour = idx >> 1;
    const bool bKingSide = (idx & 1) == 0;
    const int rookSq = pos.aCastleRook[idx], rank = SquareRank(rookSq), rookFile = SquareFile(rookSq);
    bool bOutermost = true;
    for (int f = bKingSide ? rookFile + 1 : 0; f < (bKingSide ? 8 : rookFile); f++)
        if (pos.aBoard[MakeSquare(f, rank)] == PieceCode(colour, ROOK)) bOutermost = false;
    const char letter = bOutermost ? (bKingSide ? 'k' : 'q') : char('a' + rookFile);
    return colour == WHITE ? char(toupper(letter)) : letter;
}

// An en-passant square is kept only where the opponent's last move can have been a double step.
int SoundEpSquare(const Position& pos, const std::string& field) {
    if (field.size() < 2 || field[0] < 'a' || field[0] > 'h' || field[1] < '1' || field[1] > '8') return -1;
    int ep = (field[1] - '1') * 8 + ('h' - field[0]);
    const uint8_t* b = pos.aBoard;
    if (pos.bSideToMove == WHITE) {
        if (SquareRank(ep) != 5 || b[ep] || b[ep + 8] || b[ep - 8] != PieceCode(BLACK, PAWN)) return -1;
    } else {
        if (SquareRank(ep) != 2 || b[ep] || b[ep - 8] || b[ep + 8] != PieceCode(WHITE, PAWN)) return -1;
    }
    return ep;
}

}  // namespace

// Rebuilt from aBoard alone; a code with no colour bit, both colour bits or a type outside 1 to 6
// is skipped. Material is not recomputed here.
void ComputeBitboards(Position* pos) {
    for (int c = 0; c < 2; c++)
        for (int i = 0; i < 9; i++) pos->bbPieces[c][i] = 0;
    pos->bbRotated90 = pos->bbRotated45L = pos->bbRotated45R = 0;
    for (int sq = 0; sq < 64; sq++) {
        int code = pos->aBoard[sq];
        int type = CodeType(code);
        if (type < PAWN || type > KING || (code & 0x18) == 0 || (code & 0x18) == 0x18) continue;
        pos->bbPieces[CodeColour(code)][type - 1] |= SquareBit(sq);
    }
    for (int c = 0; c < 2; c++) {
        Bitboard* bb = pos->bbPieces[c];
        bb[BB_BQ] = bb[BB_BISHOP] | bb[BB_QUEEN];
        bb[BB_RQ] = bb[BB_ROOK] | bb[BB_QUEEN];
        bb[BB_ALL] = bb[BB_PAWN] | bb[BB_KNIGHT] | bb[BB_BISHOP] | bb[BB_ROOK] | bb[BB_QUEEN] | bb[BB_KING];
    }
    Bitboard occ = Occupancy(*pos);
    while (occ) {
        int sq = PopLowest(occ);
        // Each occupied square is set in all three rotated boards through the index tables.
        pos->bbRotated90 |= SquareBit(anRot90Index[sq]);
        pos->bbRotated45L |= SquareBit(anRot45LIndex[sq]);
        pos->bbRotated45R |= SquareBit(anRot45RIndex[sq]);
    }
}

void SetStartPosition(Position* pos) {
    *pos = Position{};
    static const int kBackRank[8] = {ROOK, KNIGHT, BISHOP, QUEEN, KING, BISHOP, KNIGHT, ROOK};  // a..h
    for (int f = 0; f < 8; f++) {
        pos->aBoard[MakeSquare(f, 0)] = uint8_t(PieceCode(WHITE, kBackRank[f]));
        pos->aBoard[MakeSquare(f, 1)] = uint8_t(PieceCode(WHITE, PAWN));
        pos->aBoard[MakeSquare(f, 6)] = uint8_t(PieceCode(BLACK, PAWN));
        pos->aBoard[MakeSquare(f, 7)] = uint8_t(PieceCode(BLACK, kBackRank[f]));
    }
    pos->nMaterial[WHITE] = pos->nMaterial[BLACK] = 4075;
    pos->bSideToMove = WHITE;
    pos->nEpSquare = -1;
    pos->nFifty = 0;
    // All four rights (15) and no has-castled flag.
    pos->nCastling = 15;
    ComputeBitboards(pos);
    // The keys come last, once the board and flags are complete.
    ComputeHashKey(pos);
}

bool ParseFenQuiet(Position* pos, GameState* g, const char* text, bool b960) {
    if (!text) return false;
    std::vector<std::string> fields = FenFields(text);
    if (fields.size() < 2) return false;

    // Built in a local record and copied out only on success, so a failed read leaves pos and g
    // untouched.
    Position p{};
    if (!ParseBoardField(fields[0], &p)) return false;
    // Any side field not starting with 'w' means black.
    p.bSideToMove = fields[1][0] == 'w' ? WHITE : BLACK;
    ComputeBitboards(&p);
    // The side must be set first, since the check test depends on it.
    if (!PlacementIsSound(p)) return false;

    p.nEpSquare = -1;
    int fullMove = g->nFullMove, gamePly = g->nGamePly;
    if (fields.size() >= 3) {
        // Needs the king bitboards from ComputeBitboards and, for the en-passant square, the side
        // to move. With only two fields the rights stay 0 and the game counters keep their old
        // values.
        p.nCastling = ReadCastling(&p, fields[2], b960);
        if (fields.size() >= 4 && fields[3] != "-") p.nEpSquare = int8_t(SoundEpSquare(p, fields[3]));
        p.nFifty = uint8_t(ReadCount(fields.size() >= 5 ? fields[4] : "", 0, 0, 255));
        fullMove = int(ReadCount(fields.size() >= 6 ? fields[5] : "", 1, 1, 9999));
        // Full move 8 with black to move gives ply 2*8 - 2 + 1 = 15.
        gamePly = 2 * fullMove - 2 + p.bSideToMove;
    }
    ComputeHashKey(&p);
    *pos = p;
    g->nFullMove = fullMove;
    g->nGamePly = gamePly;
    return true;
}

bool ParseFen(Position* pos, GameState* g, const char* text) {
    if (ParseFenQuiet(pos, g, text)) return true;
    std::string shown;
    // Echoes the fields as read: blanks collapsed, nothing after "moves" or past the sixth field.
    for (const std::string& f : FenFields(text ? text : "")) shown += (shown.empty() ? "" : " ") + f;
    // In UCI mode the message goes out as an info string.
    if (bUciMode)
        printf("info string Invalid FEN: %s\n", shown.c_str());
    else
        printf("Invalid FEN: %s\n", shown.c_str());
    return false;
}

void WriteFen(const Position* pos, char* buf) {
    char* out = buf;
    for (int rank = 7; rank >= 0; rank--) {
        int empty = 0;
        for (int file = 0; file < 8; file++) {
            int code = pos->aBoard[MakeSquare(file, rank)];
            if (!code) {
                empty++;
                continue;
            }
            if (empty) *out++ = char('0' + empty), empty = 0;
            *out++ = code < 23 ? kPieceLetters[code] : '?';
        }
        if (empty) *out++ = char('0' + empty);
        if (rank) *out++ = '/';
    }
    *out++ = ' ';
    *out++ = pos->bSideToMove == WHITE ? 'w' : 'b';
    *out++ = ' ';
    if (!(pos->nCastling & 0x0F)) *out++ = '-';
    // Letters follow index order: white king side, white queen side, black king side, black queen
    // side.
    for (int i = 0; i < 4; i++)
        if (pos->nCastling & (1 << i)) *out++ = CastlingLetter(*pos, i);
    *out++ = ' ';
    if (pos->nEpSquare >= 0 && pos->nEpSquare < 64) {
        *out++ = FileChar(pos->nEpSquare);
        *out++ = RankChar(pos->nEpSquare);
    } else {
        *out++ = '-';
    }
    *out++ = ' ';
    // The full-move number is taken from the global game, not from any GameState passed elsewhere.
    snprintf(out, 20, "%d %d", pos->nFifty, game.nFullMove);
}

std::string FenOf(const Position& pos) {
    // Larger than the 100 characters WriteFen needs.
    char buf[128];
    WriteFen(&pos, buf);
    return buf;
}

bool LoadFenFile(Position* pos, GameState* g, const char* path) {
    FILE* f = fopen(path, "r");
    if (!f) {
        printf("Cannot open FEN file %s\n", path);
        return false;
    }
    std::string line;
    int ch;
    while ((ch = fgetc(f)) != EOF && ch != '\n') line.push_back(char(ch));
    fclose(f);
    return ParseFen(pos, g, line.c_str());
}

void MirrorPosition(Position* pos) {
    for (int sq = 0; sq < 64; sq++)
        if (pos->aBoard[sq]) pos->aBoard[sq] ^= 0x18;
    std::swap(pos->nMaterial[0], pos->nMaterial[1]);
    pos->bSideToMove ^= 1;
    // Swaps each square of ranks 1 to 4 with the same file on the mirrored rank: e1 (3) with e8
    // (59).
    for (int i = 0; i < 32; i++) std::swap(pos->aBoard[i], pos->aBoard[(i & 7) + (7 - i / 8) * 8]);
    // Rights and has-castled flags move to the other colour.
    uint8_t c = pos->nCastling, m = 0;
    if (c & 0x01) m |= 0x04;
    if (c & 0x04) m |= 0x01;
    if (c & 0x02) m |= 0x08;
    if (c & 0x08) m |= 0x02;
    if (c & 0x10) m |= 0x20;
    if (c & 0x20) m |= 0x10;
    pos->nCastling = m;
    const int8_t aRook[4] = {pos->aCastleRook[2], pos->aCastleRook[3], pos->aCastleRook[0],
                             pos->aCastleRook[1]};
    // XOR with 56 flips the rank of each rook square, so h1 (0) becomes h8 (56).
    for (int i = 0; i < 4; i++) pos->aCastleRook[i] = int8_t(aRook[i] ^ 56);
    // Keeps the file bits and mirrors the rank: e6 (43) becomes 16 | 3 = 19, e3.
    if (pos->nEpSquare >= 0) pos->nEpSquare = int8_t((56 - (pos->nEpSquare / 8) * 8) | (pos->nEpSquare & 7));
    ComputeBitboards(pos);
    ComputeHashKey(pos);
}
