// Move words as text: SAN for people and logs, coordinates for the UCI protocol.
#include "board/board.h"
#include "core/settings.h"

std::string MoveToSan(const Position* pos, Move m) {
    std::string s;
    // A zero move word gives an empty string.
    if (!m) return s;
    const int from = MoveFrom(m), to = MoveTo(m);
    // Castling is told apart by the file of the king's target: the g-file gives O-O, anything else
    // O-O-O.
    if (MoveKind(m) == KIND_CASTLE) return (to & 7) == (SQ_G1 & 7) ? "O-O" : "O-O-O";

    const int side = pos->bSideToMove;
    const int piece = MovePiece(m);
    Bitboard candidates = 0;
    switch (piece) {
        case PAWN:
            // A pawn capture starts with the pawn's file; the target square is empty in en
            // passant, so the kind is checked too.
            if (pos->aBoard[to] || MoveKind(m) == KIND_EP) s += FileChar(from);
            break;
        case KNIGHT:
            s += 'N';
            // Every own piece of the mover's type that reaches the target, the mover included; two
            // or more means the text needs a file to tell them apart.
            candidates = abbKnightAttacks[to] & pos->bbPieces[side][BB_KNIGHT];
            break;
        case BISHOP:
            s += 'B';
            candidates = BishopAttacks(*pos, to) & pos->bbPieces[side][BB_BISHOP];
            break;
        case ROOK:
            s += 'R';
            candidates = RookAttacks(*pos, to) & pos->bbPieces[side][BB_ROOK];
            break;
        case QUEEN:
            s += 'Q';
            candidates = (BishopAttacks(*pos, to) | RookAttacks(*pos, to)) & pos->bbPieces[side][BB_QUEEN];
            break;
        case KING:
            s += 'K';
            break;
        default:
            break;
    }
    // Only the file is used to tell pieces apart.
    if (PopCount(candidates) >= 2) s += FileChar(from);
    // The capture mark follows the move word's captured type, not the board.
    if (MoveCaptured(m)) s += 'x';
    s += FileChar(to);
    s += RankChar(to);
    if (piece == PAWN && (SquareRank(to) == 7 || SquareRank(to) == 0)) {
        // Indexed by promotion type: 2 to 5 give N, B, R, Q.
        static const char kPromo[] = "??NBRQ??";
        s += '=';
        s += kPromo[MovePromo(m)];
        // An out-of-range promotion drops the '=' and its letter and ends the text with '?'.
        if (MovePromo(m) < KNIGHT || MovePromo(m) > QUEEN) s.resize(s.size() - 2), s += '?';
    }
    // The check mark comes from playing the move into a scratch record and testing the opponent's
    // king; mate is not marked.
    Position after;
    MakeMove(m, pos, &after);
    if (AttackedBy(KingSquare(after, side ^ 1), &after, side)) s += '+';
    return s;
}

// Plain from-square then to-square, such as e2e4; a castling move gives the king's target, as in
// e1g1.
std::string MoveToCoord(Move m) {
    std::string s;
    const int from = MoveFrom(m), to = MoveTo(m);
    s += FileChar(from);
    s += RankChar(from);
    s += FileChar(to);
    s += RankChar(to);
    static const char kPromo[] = "??nbrq??";
    const int promo = MovePromo(m);
    // Only promotions to knight through queen add a lower-case letter, as in e7e8q.
    if (promo >= KNIGHT && promo <= QUEEN) s += kPromo[promo];
    return s;
}

std::string MoveToUci(const Position& pos, Move m) {
    // Outside Chess960, and for every move that is not castling, the coordinate form is used.
    if (!bChess960 || MoveKind(m) != KIND_CASTLE) return MoveToCoord(m);
    // The colour is read from the king's start rank: rank 1 is white, any other black.
    const int from = MoveFrom(m), colour = SquareRank(from) == 0 ? WHITE : BLACK;
    // The rook square comes from the position's castling rooks; the king's target tells which
    // side.
    const int rook = pos.aCastleRook[CastleIndex(colour, MoveTo(m) == CastleKingTarget(colour, true))];
    std::string s;
    s += FileChar(from);
    s += RankChar(from);
    s += FileChar(rook);
    s += RankChar(rook);
    return s;
}
