// Checks on single moves: pseudo-legality of moves from outside the generators (hash moves,
// killers), the in-check test, and legality for moves typed by the user.
#include <bit>

#include "movegen/movegen.h"

namespace {

// A castling word is the king's move to its target square (g- or c-file), as the generators
// write it, whatever the files the king and rook start from.
bool IsCastlingValid(const Position* pos, Move m) {
    const int us = pos->bSideToMove, to = MoveTo(m);
    const bool bKingSide = to == CastleKingTarget(us, true);
    if (!bKingSide && to != CastleKingTarget(us, false)) return false;
    return m == BuildMove(KingSquare(*pos, us), to, KIND_CASTLE, 0, KING, NONE) &&
           CanCastle(*pos, CastleIndex(us, bKingSide));
}

bool IsPawnMoveValid(const Position* pos, Move m) {
    const int us = pos->bSideToMove;
    const int from = MoveFrom(m), to = MoveTo(m), kind = MoveKind(m), promo = MovePromo(m);
    const int q = pos->aBoard[to];
    const int push = us == WHITE ? 8 : -8;
    if (kind == KIND_EP) {
        // Onto the en-passant square from a square that attacks it, with the passed pawn behind.
        return to == pos->nEpSquare && !q && promo == NONE && MoveCaptured(m) == PAWN &&
               SquareRank(to) == (us == WHITE ? 5 : 2) && (abbPawnAttacks[us ^ 1][to] & SquareBit(from)) &&
               pos->aBoard[to - push] == PieceCode(us ^ 1, PAWN);
    }
    const bool bLastRank = SquareRank(to) == (us == WHITE ? 7 : 0);
    if (bLastRank ? kind != KIND_PROMO || promo < KNIGHT || promo > QUEEN
                  : kind != KIND_NORMAL || promo != NONE)
        return false;
    const int step = to - from;
    if (step == push) return !q;
    if (step == 2 * push) return !q && SquareRank(from) == (us == WHITE ? 1 : 6) && !pos->aBoard[from + push];
    return q && (abbPawnAttacks[us][from] & SquareBit(to));
}

// The pieces of side us that stand alone between their king and an enemy slider on its line.
Bitboard PinnedPieces(const Position& pos, int us) {
    const int ksq = KingSquare(pos, us), them = us ^ 1;
    const Bitboard occ = Occupancy(pos);
    Bitboard pinned = 0;
    for (int dir = 0; dir < 8; dir++) {
        const Bitboard sliders = pos.bbPieces[them][dir < 4 ? BB_RQ : BB_BQ] & abbRay[dir][ksq];
        if (!sliders) continue;
        // Squares along a ray rise with a positive step: the nearest piece is the lowest bit.
        const bool bRising = anRayStep[dir] > 0;
        auto nearest = [bRising](Bitboard b) { return bRising ? LowestSquare(b) : 63 - std::countl_zero(b); };
        const Bitboard blockers = abbRay[dir][ksq] & occ;
        const int first = nearest(blockers);
        if (!(pos.bbPieces[us][BB_ALL] & SquareBit(first))) continue;
        const Bitboard beyond = blockers & ~SquareBit(first);
        if (beyond && (sliders & SquareBit(nearest(beyond)))) pinned |= SquareBit(first);
    }
    return pinned;
}

}  // namespace

int GenerateLegal(const Position* pos, Move* out) {
    const int us = pos->bSideToMove, them = us ^ 1;
    if (!pos->bbPieces[us][BB_KING]) {
        // No king (a test's or tool's set-up): nothing can be left in check.
        const int n = GenerateCaptures(pos, out);
        return n + GenerateQuiets(pos, out + n, kMaxMoves - n);
    }
    const int ksq = KingSquare(*pos, us);
    const bool bInCheck = AttackedBy(ksq, pos, them) != 0;
    Move moves[kMaxMoves];
    int n = bInCheck ? GenerateEvasions(pos, moves) : GenerateCaptures(pos, moves);
    if (!bInCheck) n += GenerateQuiets(pos, moves + n, kMaxMoves - n);
    const Bitboard pinned = PinnedPieces(*pos, us);
    int nLegal = 0;
    for (int i = 0; i < n; i++) {
        const Move m = moves[i];
        const int from = MoveFrom(m), to = MoveTo(m);
        bool bLegal;
        if (MoveKind(m) == KIND_EP || (from == ksq && bInCheck && MoveKind(m) != KIND_CASTLE)) {
            // The checker's line through the king's square, and the two pawns leaving one rank.
            Position after;
            MakeMove(m, pos, &after);
            bLegal = !AttackedBy(KingSquare(after, us), &after, them);
        } else if (from == ksq) {
            // Not in check, no slider sees the king's square, so none sees past it either.
            bLegal = MoveKind(m) == KIND_CASTLE || !AttackedBy(to, pos, them);
        } else {
            bLegal = !(pinned & SquareBit(from)) || anDirection[ksq][from] == anDirection[ksq][to];
        }
        if (bLegal) out[nLegal++] = m;
    }
    return nLegal;
}

bool CanCastle(const Position& pos, int idx) {
    if (!(pos.nCastling & (1 << idx))) return false;
    const int us = idx >> 1, them = us ^ 1;
    const bool bKingSide = (idx & 1) == 0;
    const int kingFrom = KingSquare(pos, us), rookFrom = pos.aCastleRook[idx];
    const int kingTo = CastleKingTarget(us, bKingSide), rookTo = CastleRookTarget(us, bKingSide);
    if (pos.aBoard[rookFrom] != PieceCode(us, ROOK) || SquareRank(kingFrom) != SquareRank(kingTo))
        return false;
    // Squares strictly between two on the back rank (the table holds all ones for a square and itself).
    auto between = [](int a, int b) { return a == b ? Bitboard(0) : abbBetween[a][b]; };
    const Bitboard others = Occupancy(pos) ^ SquareBit(kingFrom) ^ SquareBit(rookFrom);
    const Bitboard travel =
        between(kingFrom, kingTo) | between(rookFrom, rookTo) | SquareBit(kingTo) | SquareBit(rookTo);
    if (travel & others) return false;
    for (Bitboard path = between(kingFrom, kingTo) | SquareBit(kingFrom) | SquareBit(kingTo); path;)
        if (AttackedBy(PopLowest(path), &pos, them)) return false;
    const Bitboard after = others | SquareBit(kingTo) | SquareBit(rookTo);
    return !(abbRankAttacks[kingTo][(after >> anRankShift[kingTo]) & 0xFF] & pos.bbPieces[them][BB_RQ]);
}

bool IsMoveValid(const Position* pos, Move m) {
    if (!m || (m >> 23)) return false;
    const int from = MoveFrom(m), to = MoveTo(m), piece = MovePiece(m);
    const int p = pos->aBoard[from], q = pos->aBoard[to];
    // The piece must be there, be the mover's, and not land on one of its own side (but for
    // castling in Chess960, where the king may stay or land on its rook's square).
    if (!piece || CodeType(p) != piece || CodeColour(p) != pos->bSideToMove) return false;
    if (MoveKind(m) == KIND_CASTLE) return IsCastlingValid(pos, m);
    if (!((p ^ q) & 0x18)) return false;
    if (MoveKind(m) != KIND_EP && MoveCaptured(m) != CodeType(q)) return false;
    if (piece == PAWN) return IsPawnMoveValid(pos, m);
    if (MoveKind(m) != KIND_NORMAL || MovePromo(m) != NONE) return false;
    const Bitboard target = SquareBit(to);
    switch (piece) {
        case KNIGHT:
            return abbKnightAttacks[from] & target;
        case BISHOP:
            return BishopAttacks(*pos, from) & target;
        case ROOK:
            return RookAttacks(*pos, from) & target;
        case QUEEN:
            return (BishopAttacks(*pos, from) | RookAttacks(*pos, from)) & target;
        case KING:
            return abbKingAttacks[from] & target;
        default:
            return false;
    }
}

int InCheck(const Position* pos) {
    const int us = pos->bSideToMove;
    if (!pos->bbPieces[us][BB_KING]) return 0;
    return AttackedBy(KingSquare(*pos, us), pos, us ^ 1);
}

bool IsLegalMove(const Position* pos, Move m) {
    const int us = pos->bSideToMove;
    Position child;
    MakeMove(m, pos, &child);  // scratch move: no irreversible-move marker
    if (!child.bbPieces[us][BB_KING]) return false;
    return !AttackedBy(KingSquare(child, us), &child, us ^ 1);
}

bool IsGeneratedMove(const Position* pos, Move m) {
    if (!m) return false;
    Move moves[kMaxMoves];
    int n = GenerateCaptures(pos, moves, kMaxMoves);
    n += GenerateQuiets(pos, moves + n, kMaxMoves - n);
    for (int i = 0; i < n; i++)
        if (moves[i] == m) return IsLegalMove(pos, m);
    return false;
}
