// A stored game's bytes and its replay into training positions.
#include <algorithm>
#include <cstring>

#include "learn/gamestore.h"
#include "movegen/movegen.h"
#include "search/hash.h"

namespace {

// The two flag bits that sit above the twelve bits of squares. A promotion word also carries its
// piece in bits 12-13, and kWordPromo is what says those bits mean something.
constexpr int kWordCastle = 1 << 15, kWordPromo = 1 << 14;

bool Fail(std::string* pErr, const std::string& s) {
    if (pErr) *pErr = s;
    return false;
}

}  // namespace

// Each square is XORed with 7, which flips its file and keeps its rank. PackPosition uses the same
// mapping between engine squares and the stored a1 = 0 squares. For castling, CastleKingTarget
// decides the side, so the rook square comes from the matching aCastleRook entry. For a promotion,
// the piece minus KNIGHT gives 0..3 (a queen gives 3) in bits 12-13.
uint16_t EncodeGameMove(const Position& pos, Move m) {
    const int from = MoveFrom(m);
    int to = MoveTo(m), nFlags = 0;
    if (MoveKind(m) == KIND_CASTLE) {
        const int us = pos.bSideToMove;
        to = pos.aCastleRook[CastleIndex(us, to == CastleKingTarget(us, true))];
        nFlags = kWordCastle;
    } else if (MoveKind(m) == KIND_PROMO) {
        nFlags = kWordPromo | (MovePromo(m) - KNIGHT) << 12;
    }
    return uint16_t((from ^ 7) | (to ^ 7) << 6 | nFlags);
}

// Every legal move is encoded and compared with the word, so each decode costs one move
// generation. The flag bits keep castling and each promotion piece distinct, so at most one move
// matches.
Move DecodeGameMove(const Position& pos, uint16_t nWord) {
    Move moves[kMaxMoves];
    const int n = GenerateLegal(&pos, moves);
    for (int i = 0; i < n; i++)
        if (EncodeGameMove(pos, moves[i]) == nWord) return moves[i];
    return 0;
}

// The layout is the result byte, the FEN length byte, the FEN, the move count as 16 bits
// little-endian, then four bytes per move (the word, then the score, both little-endian). A FEN
// over 255 characters or more than 65535 moves is cut to that length. A 56-character FEN with 100
// moves takes 1+1+56+2+400 = 460 bytes. anScores must hold at least as many entries as anMoves.
void AppendGameBytes(const GameRecord& g, std::vector<uint8_t>* pOut) {
    const size_t nFen = std::min<size_t>(g.sStartFen.size(), 255);
    const size_t nMoves = std::min<size_t>(g.anMoves.size(), 65535);
    pOut->push_back(g.nResult);
    pOut->push_back(uint8_t(nFen));
    pOut->insert(pOut->end(), g.sStartFen.begin(), g.sStartFen.begin() + ptrdiff_t(nFen));
    pOut->push_back(uint8_t(nMoves));
    pOut->push_back(uint8_t(nMoves >> 8));
    for (size_t i = 0; i < nMoves; i++) {
        // The score keeps its two's-complement bits through the unsigned cast, so -35 is stored as
        // 0xFFDD.
        const uint16_t s = uint16_t(g.anScores[i]);
        const uint8_t a[4] = {uint8_t(g.anMoves[i]), uint8_t(g.anMoves[i] >> 8), uint8_t(s), uint8_t(s >> 8)};
        pOut->insert(pOut->end(), a, a + 4);
    }
}

bool ParseGameBytes(const uint8_t* p, size_t n, size_t* pnUsed, GameRecord* pGame, std::string* pErr) {
    if (n < 2) return Fail(pErr, "the data ends inside a game");
    if (p[0] > 2) return Fail(pErr, "a game with result " + std::to_string(p[0]) + " (0, 1 or 2 expected)");
    const size_t nFen = p[1];
    // The four bytes cover the result, the FEN length and the two count bytes. The count is read
    // only after this check, so nothing is read past p + n.
    if (n < 4 + nFen) return Fail(pErr, "the data ends inside a game");
    const size_t nMoves = p[2 + nFen] | size_t(p[3 + nFen]) << 8;
    const size_t nUsed = 4 + nFen + 4 * nMoves;
    if (n < nUsed) return Fail(pErr, "the data ends inside a game");
    pGame->nResult = p[0];
    pGame->sStartFen.assign(reinterpret_cast<const char*>(p + 2), nFen);
    pGame->anMoves.resize(nMoves);
    pGame->anScores.resize(nMoves);
    const uint8_t* q = p + 4 + nFen;
    for (size_t i = 0; i < nMoves; i++, q += 4) {
        pGame->anMoves[i] = uint16_t(q[0] | q[1] << 8);
        // Going through int16_t restores negative scores from the stored bits.
        pGame->anScores[i] = int16_t(uint16_t(q[2] | q[3] << 8));
    }
    *pnUsed = nUsed;
    return true;
}

bool ReplayGame(const GameRecord& g, std::vector<PosRecord>* pOut, std::string* pErr) {
    // ParseFenQuiet needs a GameState. Being thread_local, each thread replaying games gets its
    // own.
    static thread_local GameState state;
    Position pos;
    // A Chess960 start keeps its castling rights whatever the UCI_Chess960 option says here.
    if (!ParseFenQuiet(&pos, &state, g.sStartFen.c_str(), true))
        return Fail(pErr, "a game starts from an invalid position (" + g.sStartFen + ")");
    // The training filter below reads nInCheck for the position the move is played from.
    pos.nInCheck = uint8_t(InCheck(&pos));
    // The full-move number starts from the FEN and rises each time white is to move again. From
    // "... w - - 0 1", it becomes 2 after black's first reply.
    int nFullMove = state.nFullMove;
    for (size_t i = 0; i < g.anMoves.size(); i++) {
        const Move m = DecodeGameMove(pos, g.anMoves[i]);
        if (!m)
            return Fail(
                pErr, "move " + std::to_string(i + 1) + " of a game is not legal (from " + g.sStartFen + ")");
        const int s = g.anScores[i];
        // Positions whose score is a tactic in flight, or a mate the net cannot see, teach it
        // nothing.
        const bool bNoisy = MoveCaptured(m) != 0 || MoveKind(m) == KIND_EP || MoveKind(m) == KIND_PROMO;
        // The score of move i belongs to the position before it, so pos is packed before MakeMove
        // replaces it.
        if (pOut && !pos.nInCheck && !bNoisy && std::abs(s) <= MATE_BOUND)
            pOut->push_back(PackPosition(pos, s, g.nResult, nFullMove));
        Position next;
        MakeMove(m, &pos, &next);
        pos = next;
        pos.nInCheck = uint8_t(InCheck(&pos));
        if (pos.bSideToMove == WHITE) nFullMove++;
    }
    return true;
}
