/*
 * Checks MakeMove by playing chosen moves and comparing each result with a position rebuilt from
 * its own FEN. It then spot-checks castling rights, the fifty-move clock, material, the values
 * AttackedBy returns, and the SAN and coordinate writers. Mv builds move words the way the
 * generators do, and PlayAndCheck does the play-and-compare step. Most positions come from
 * FromFen; the two tests that use SetStartPosition call EnsureTables first.
 */
#include <gtest/gtest.h>

#include "board_test_util.h"

namespace {

// A move word as the generators build it, reading piece and victim from the board.
Move Mv(const Position& p, const char* from, const char* to, int kind = KIND_NORMAL, int promo = 0) {
    int f = Sq(from), t = Sq(to);
    // An en-passant target square is empty, so the victim cannot be read from the board and is
    // fixed to PAWN; for every other kind, CodeType of the target square gives the victim.
    int captured = kind == KIND_EP ? PAWN : CodeType(p.aBoard[t]);
    return BuildMove(f, t, kind, promo, CodeType(p.aBoard[f]), captured);
}

// Plays a move and checks the result against a fresh set-up of the same position.
Position PlayAndCheck(const Position& p, Move m) {
    Position after;
    // MakeMove writes into a separate Position and leaves p as it was, so the tests can play
    // several moves from one position.
    MakeMove(m, &p, &after);
    // Rebuilding from the FEN of the result sets the position up from scratch, so an incremental
    // update that drifts from it shows as a mismatch; the message names the starting FEN and the
    // move.
    Position fresh = FromFen(FenOf(after));
    ExpectSamePosition(after, fresh, FenOf(p) + " then " + MoveToCoord(m));
    return after;
}

TEST(MakeMove, PawnDoubleStepAlwaysSetsEpSquare) {
    Position start;
    EnsureTables();
    SetStartPosition(&start);
    Position after;
    MakeMove(Mv(start, "e2", "e4"), &start, &after);
    // Squares count from h1 = 0 towards a1 = 7 on each rank, so e3 is 2 * 8 + 3 = 19, the square
    // the pawn passed over.
    EXPECT_EQ(after.nEpSquare, 19);
    // FEN set-up drops an en-passant square nobody can use, so compare keys by hand here.
    Position copy = after;
    // Recomputing the keys on a copy keeps the en-passant square that a FEN round trip would drop,
    // so both keys can still be compared with the incremental ones.
    ComputeHashKey(&copy);
    EXPECT_EQ(copy.nHashKey, after.nHashKey);
    EXPECT_EQ(copy.nPawnKey, after.nPawnKey);
    EXPECT_EQ(after.nFifty, 0);
}

TEST(MakeMove, CastlingMovesTheRookAndRights) {
    Position p = FromFen("r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 5 1");
    Position oo = PlayAndCheck(p, Mv(p, "e1", "g1", KIND_CASTLE));
    EXPECT_EQ(oo.aBoard[Sq("f1")], PieceCode(WHITE, ROOK));
    EXPECT_EQ(oo.aBoard[Sq("h1")], 0);
    EXPECT_EQ(oo.nCastling, CASTLE_BK | CASTLE_BQ | CASTLED_W);
    // Castling is a quiet king move, so the clock goes from 5 to 6 instead of resetting.
    EXPECT_EQ(oo.nFifty, 6);
    Position ooo = PlayAndCheck(oo, Mv(oo, "e8", "c8", KIND_CASTLE));
    EXPECT_EQ(ooo.aBoard[Sq("d8")], PieceCode(BLACK, ROOK));
    EXPECT_EQ(ooo.nCastling, CASTLED_W | CASTLED_B);
    Position wq = PlayAndCheck(p, Mv(p, "e1", "c1", KIND_CASTLE));
    EXPECT_EQ(wq.aBoard[Sq("d1")], PieceCode(WHITE, ROOK));
    Position pb = FromFen("r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 5 1");
    Position bk = PlayAndCheck(pb, Mv(pb, "e8", "g8", KIND_CASTLE));
    EXPECT_EQ(bk.aBoard[Sq("f8")], PieceCode(BLACK, ROOK));
}

TEST(MakeMove, RookMovesAndCapturesClearRights) {
    Position p = FromFen("r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1");
    Position a = PlayAndCheck(p, Mv(p, "h1", "h8"));  // captures the rook on its corner
    // h1xh8 clears CASTLE_WK because the rook left h1, and CASTLE_BK because the rook on h8 was
    // taken; both queenside rights stay.
    EXPECT_EQ(a.nCastling, CASTLE_WQ | CASTLE_BQ);
    EXPECT_EQ(a.nFifty, 0);
    // Black is left with one rook and its king, so the king adds nothing to nMaterial.
    EXPECT_EQ(a.nMaterial[BLACK], 500);
    Position q = FromFen("r3k2r/8/8/8/8/8/8/R3K2R w Kkq - 0 1");
    Position b = PlayAndCheck(q, Mv(q, "a1", "a4"));  // right already gone: no key change for it
    EXPECT_EQ(b.nCastling, CASTLE_WK | CASTLE_BK | CASTLE_BQ);
    Position k = PlayAndCheck(p, Mv(p, "e1", "e2"));
    // A single king move clears both white rights at once.
    EXPECT_EQ(k.nCastling, CASTLE_BK | CASTLE_BQ);
}

TEST(MakeMove, Clocks) {
    Position p = FromFen("4k3/8/8/3p4/4P3/8/8/1N2K3 w - - 7 20");
    Position quiet = PlayAndCheck(p, Mv(p, "b1", "c3"));
    EXPECT_EQ(quiet.nFifty, 8);
    EXPECT_EQ(PlayAndCheck(p, Mv(p, "e4", "d5")).nFifty, 0);  // a capture
    EXPECT_EQ(PlayAndCheck(p, Mv(p, "e4", "e5")).nFifty, 0);  // a pawn move
    // The clock saturates instead of wrapping to 0.
    Position full = FromFen("4k3/8/8/8/8/8/8/1N2K3 w - - 255 200");
    Position next = PlayAndCheck(full, Mv(full, "b1", "c3"));
    // At 255, a quiet move leaves the clock at 255.
    EXPECT_EQ(next.nFifty, 255);
}

TEST(MakeMove, EnPassantAndPromotions) {
    Position p = FromFen("4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1");
    Position ep = PlayAndCheck(p, Mv(p, "e5", "d6", KIND_EP));
    // The captured pawn stood beside the capturer on d5, not on the target square d6.
    EXPECT_EQ(ep.aBoard[Sq("d5")], 0);
    EXPECT_EQ(ep.nMaterial[BLACK], 0);

    Position pr = FromFen("3rk3/2P5/8/8/8/8/8/4K3 w - - 0 1");
    Position n = PlayAndCheck(pr, Mv(pr, "c7", "c8", KIND_PROMO, KNIGHT));
    // White has only the king and the new knight, so 325 shows that the pawn left white's material
    // and the knight was added.
    EXPECT_EQ(n.nMaterial[WHITE], 325);
    EXPECT_EQ(n.aBoard[Sq("c8")], PieceCode(WHITE, KNIGHT));
    Position qx = PlayAndCheck(pr, Mv(pr, "c7", "d8", KIND_PROMO, QUEEN));
    // Capture and promotion in one move: the d8 rook leaves black's material and the queen's 975
    // is white's whole material.
    EXPECT_EQ(qx.nMaterial[WHITE], 975);
    EXPECT_EQ(qx.nMaterial[BLACK], 0);
    Position bp = FromFen("4k3/8/8/8/8/8/p7/1R2K3 b - - 0 1");
    Position r = PlayAndCheck(bp, Mv(bp, "a2", "b1", KIND_PROMO, ROOK));
    EXPECT_EQ(r.nMaterial[BLACK], 500);
    EXPECT_EQ(r.nMaterial[WHITE], 0);
    PlayAndCheck(bp, Mv(bp, "a2", "a1", KIND_PROMO, BISHOP));
}

TEST(Attacks, Kinds) {
    Position start;
    EnsureTables();
    SetStartPosition(&start);
    // The result is not a count of attackers: f3 is hit by three white pieces here yet gives 1,
    // and the one queen gives different values along a diagonal (d4) and along a file (a5).
    EXPECT_EQ(AttackedBy(Sq("f3"), &start, WHITE), 1);
    EXPECT_EQ(AttackedBy(Sq("e4"), &start, WHITE), 0);
    EXPECT_EQ(AttackedBy(Sq("e8"), &start, WHITE), 0);
    Position q = FromFen("4k3/8/8/8/8/8/8/Q3K3 w - - 0 1");
    EXPECT_EQ(AttackedBy(Sq("d4"), &q, WHITE), 3);
    EXPECT_EQ(AttackedBy(Sq("a5"), &q, WHITE), 4);
    EXPECT_EQ(AttackedBy(Sq("f2"), &q, WHITE), 6);
    EXPECT_EQ(AttackedBy(Sq("c2"), &q, WHITE), 0);
    Position n = FromFen("4k3/8/8/8/8/8/8/1N2K3 w - - 0 1");
    EXPECT_EQ(AttackedBy(Sq("c3"), &n, WHITE), 2);
}

TEST(MoveText, San) {
    Position n = FromFen("4k3/8/8/8/8/5N2/8/1N2K3 w - - 0 1");
    // The f3 knight also reaches d2, so the origin file is added; only one knight reaches c3.
    EXPECT_EQ(MoveToSan(&n, Mv(n, "b1", "d2")), "Nbd2");
    EXPECT_EQ(MoveToSan(&n, Mv(n, "b1", "c3")), "Nc3");
    Position r = FromFen("4k3/R7/8/8/8/8/8/R3K3 w - - 0 1");
    // Both rooks stand on the a-file and reach a4, and the origin is still named by its file.
    EXPECT_EQ(MoveToSan(&r, Mv(r, "a1", "a4")), "Raa4");
    Position ep = FromFen("4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1");
    EXPECT_EQ(MoveToSan(&ep, Mv(ep, "e5", "d6", KIND_EP)), "exd6");
    Position pr = FromFen("4n3/3P1k2/8/8/8/8/8/4K3 w - - 0 1");
    EXPECT_EQ(MoveToSan(&pr, Mv(pr, "d7", "e8", KIND_PROMO, KNIGHT)), "dxe8=N");
    Position pq = FromFen("8/4P3/8/8/8/8/k7/4K3 w - - 0 1");
    EXPECT_EQ(MoveToSan(&pq, Mv(pq, "e7", "e8", KIND_PROMO, QUEEN)), "e8=Q");
    Position pc = FromFen("8/4P3/8/8/k7/8/8/4K3 w - - 0 1");
    // With the black king on a4, the new queen checks along e8-a4, so "+" is added; with the king
    // on a2 it is not.
    EXPECT_EQ(MoveToSan(&pc, Mv(pc, "e7", "e8", KIND_PROMO, QUEEN)), "e8=Q+");
    Position oo = FromFen("5k2/8/8/8/8/8/8/4K2R w K - 0 1");
    EXPECT_EQ(MoveToSan(&oo, Mv(oo, "e1", "g1", KIND_CASTLE)), "O-O");  // no check sign on castling
    Position ooo = FromFen("r3k3/8/8/8/8/8/8/4K3 b q - 0 1");
    EXPECT_EQ(MoveToSan(&ooo, Mv(ooo, "e8", "c8", KIND_CASTLE)), "O-O-O");
    // A zero move word gives an empty string.
    EXPECT_EQ(MoveToSan(&ooo, 0), "");
    Position c = FromFen("4k3/8/8/8/8/8/8/R3K3 w - - 0 1");
    EXPECT_EQ(MoveToSan(&c, Mv(c, "a1", "a8")), "Ra8+");
    Position cap = FromFen("4k3/8/8/3p4/4P3/8/8/4K3 w - - 0 1");
    EXPECT_EQ(MoveToSan(&cap, Mv(cap, "e4", "d5")), "exd5");
}

TEST(MoveText, Coordinates) {
    // The promotion piece is written in lower case, and castling is written as the king's
    // two-square step.
    EXPECT_EQ(MoveToCoord(BuildMove(Sq("e2"), Sq("e4"), 0, 0, PAWN, 0)), "e2e4");
    EXPECT_EQ(MoveToCoord(BuildMove(Sq("e7"), Sq("e8"), KIND_PROMO, QUEEN, PAWN, 0)), "e7e8q");
    EXPECT_EQ(MoveToCoord(BuildMove(Sq("b2"), Sq("a1"), KIND_PROMO, KNIGHT, PAWN, ROOK)), "b2a1n");
    EXPECT_EQ(MoveToCoord(BuildMove(Sq("e1"), Sq("g1"), KIND_CASTLE, 0, KING, 0)), "e1g1");
}

}  // namespace
