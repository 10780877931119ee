// Polyglot books: the format's position key, its move codes, reading and choosing.
#include "book/polyglot.h"

#include <algorithm>

#include "movegen/movegen.h"

namespace {

// Offsets into kPolyglotRandom after the 768 piece keys (12 kinds times 64 squares): castling uses
// 768 to 771, the en passant file uses 772 to 779, and the side to move uses 780.
constexpr int kCastleOffset = 768, kEpOffset = 772, kTurnOffset = 780;

// Reads nBytes as a big-endian number by shifting the value one byte left before each new byte is
// or-ed in; bytes 0x01 0x02 give 0x0102, which is 258.
uint64_t LoadBe(const uint8_t* p, int nBytes) {
    uint64_t v = 0;
    for (int i = 0; i < nBytes; i++) v = (v << 8) | p[i];
    return v;
}

// The format counts its kinds black first: black pawn 0, white pawn 1, ... white king 11.
int PieceKind(int code) {
    // A type of 1 gives kind 0 for black and 1 for white, and each higher type adds 2.
    return 2 * (CodeType(code) - 1) + (CodeColour(code) == WHITE ? 1 : 0);
}

// The pawn that has just advanced two squares can be taken by a pawn of the side to move.
bool EpCapturePossible(const Position& pos) {
    const int ep = pos.nEpSquare;
    // A square outside 0..63 means no en passant square is set.
    if (ep < 0 || ep >= 64) return false;
    const int us = pos.bSideToMove;
    // The pawn that moved two squares sits 8 squares below the en passant square when white is to
    // move, and 8 above it when black is to move.
    const int pushed = us == WHITE ? ep - 8 : ep + 8;
    if (pushed < 0 || pushed >= 64) return false;
    const int file = SquareFile(pushed), rank = SquareRank(pushed);
    const int ours = PieceCode(us, PAWN);
    // The file checks stop an a-file or h-file pawn from wrapping to the far edge of the board.
    return (file > 0 && pos.aBoard[MakeSquare(file - 1, rank)] == ours) ||
           (file < 7 && pos.aBoard[MakeSquare(file + 1, rank)] == ours);
}

}  // namespace

uint64_t PolyglotKey(const Position& pos) {
    uint64_t key = 0;
    for (int sq = 0; sq < 64; sq++) {
        const int code = pos.aBoard[sq];
        if (CodeType(code) == NONE) continue;
        // Index is 64 * kind + 8 * rank + file, so kind 1 on rank 3, file 4 reads entry 92.
        key ^= kPolyglotRandom[64 * PieceKind(code) + 8 * SquareRank(sq) + SquareFile(sq)];
    }
    if (pos.nCastling & CASTLE_WK) key ^= kPolyglotRandom[kCastleOffset + 0];
    if (pos.nCastling & CASTLE_WQ) key ^= kPolyglotRandom[kCastleOffset + 1];
    if (pos.nCastling & CASTLE_BK) key ^= kPolyglotRandom[kCastleOffset + 2];
    if (pos.nCastling & CASTLE_BQ) key ^= kPolyglotRandom[kCastleOffset + 3];
    // The file counts only when a capture is really possible, so a double push with no enemy pawn
    // beside it hashes as if there were no en passant square.
    if (EpCapturePossible(pos)) key ^= kPolyglotRandom[kEpOffset + SquareFile(pos.nEpSquare)];
    // Only white to move adds the turn key; black to move leaves it out.
    if (pos.bSideToMove == WHITE) key ^= kPolyglotRandom[kTurnOffset];
    return key;
}

Move PolyglotMove(const Position* pos, uint16_t nCode) {
    static constexpr int kPromo[8] = {NONE, KNIGHT, BISHOP, ROOK, QUEEN, NONE, NONE, NONE};
    // Bits 0-2 hold the target file, 3-5 the target rank, 6-8 the source file, 9-11 the source
    // rank and 12-14 the promotion piece.
    const int from = MakeSquare((nCode >> 6) & 7, (nCode >> 9) & 7);
    int to = MakeSquare(nCode & 7, (nCode >> 3) & 7);
    // Codes 1 to 4 give knight to queen, and 0 or 5 to 7 give no promotion.
    const int promo = kPromo[(nCode >> 12) & 7];
    // The king "taking" its own rook is castling, which we write as the king's move to its
    // target square.
    if (const int target = KingTakesRookTarget(*pos, from, to); target >= 0) to = target;
    Move moves[kMaxMoves];
    int n = GenerateCaptures(pos, moves, kMaxMoves);
    // Captures and quiet moves are collected in one array, and n counts both.
    n += GenerateQuiets(pos, moves + n, kMaxMoves - n);
    for (int i = 0; i < n; i++) {
        const Move m = moves[i];
        if (MoveFrom(m) != from || MoveTo(m) != to) continue;
        // A plain move compares as NONE, so a code with promotion bits never matches a
        // non-promotion move, and the reverse also holds.
        if ((MoveKind(m) == KIND_PROMO ? MovePromo(m) : NONE) != promo) continue;
        // The generated moves may not be legal, so the first match that passes the legality check
        // is returned.
        if (IsLegalMove(pos, m)) return m;
    }
    // 0 means the code names no legal move in this position.
    return 0;
}

bool ParsePolyglotBook(const std::vector<uint8_t>& bytes, std::vector<PolyglotEntry>* out) {
    out->clear();
    // An empty buffer or a size that is not a whole number of entries fails, and out stays
    // cleared.
    if (bytes.empty() || bytes.size() % kPolyglotEntrySize != 0) return false;
    const size_t n = bytes.size() / kPolyglotEntrySize;
    std::vector<PolyglotEntry> book(n);
    for (size_t i = 0; i < n; i++) {
        const uint8_t* p = bytes.data() + i * kPolyglotEntrySize;
        // The key is read from bytes 0-7, the move from 8-9, the weight from 10-11 and the fourth
        // field from 12-15.
        book[i] = {LoadBe(p, 8), uint16_t(LoadBe(p + 8, 2)), uint16_t(LoadBe(p + 10, 2)),
                   uint32_t(LoadBe(p + 12, 4))};
        // Keys must never go down, so that ChoosePolyglotMove's lower_bound works; equal keys in a
        // row are allowed.
        if (i > 0 && book[i].nKey < book[i - 1].nKey) return false;
    }
    // The swap happens only on success, so out holds either nothing or the whole book.
    out->swap(book);
    return true;
}

Move ChoosePolyglotMove(const std::vector<PolyglotEntry>& book, const Position* pos, uint64_t nRandom) {
    const uint64_t key = PolyglotKey(*pos);
    const auto first = std::lower_bound(book.begin(), book.end(), key,
                                        [](const PolyglotEntry& e, uint64_t k) { return e.nKey < k; });
    Move aMoves[kMaxMoves];
    uint32_t anWeights[kMaxMoves];
    int n = 0;
    uint64_t nTotal = 0;
    // Walks the run of entries that share this key, and stops after kMaxMoves accepted moves.
    for (auto it = first; it != book.end() && it->nKey == key && n < kMaxMoves; ++it) {
        // A key collision or a damaged entry can name a move this position does not have.
        const Move m = PolyglotMove(pos, it->nMove);
        // An unmatched code (0) or a move already taken is skipped, and its weight is not added.
        if (!m || std::find(aMoves, aMoves + n, m) != aMoves + n) continue;
        aMoves[n] = m;
        anWeights[n] = it->nWeight;
        nTotal += it->nWeight;
        n++;
    }
    if (n == 0) return 0;
    // If every weight is zero, each move has the same chance, picked by nRandom % n.
    if (nTotal == 0) return aMoves[nRandom % uint64_t(n)];
    uint64_t r = nRandom % nTotal;
    for (int i = 0; i < n; i++) {
        // With weights 10 and 30 and r = 25, the first step leaves r = 15, which is below 30, so
        // the second move is chosen.
        if (r < anWeights[i]) return aMoves[i];
        r -= anWeights[i];
    }
    return aMoves[n - 1];
}
