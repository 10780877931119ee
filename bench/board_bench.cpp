// Micro-benchmarks of the board core: copy-make plus the legality test, the innermost step of
// perft and the search.
#include <benchmark/benchmark.h>

#include <vector>

#include "board/board.h"

namespace {

// One benchmark input: a parsed position and its piece moves, both built once before timing so the
// timed loops spend their time in MakeMove and AttackedBy.
struct Sample {
    Position pos;
    std::vector<Move> moves;
};

// Piece moves (no pawns) read straight off the attack tables; enough for a realistic mix of
// quiet moves and captures.
std::vector<Move> PieceMoves(const Position& p) {
    std::vector<Move> out;
    const int us = p.bSideToMove;
    // Own pieces without pawns; pawn moves are left out of the mix.
    Bitboard pieces = p.bbPieces[us][BB_ALL] & ~p.bbPieces[us][BB_PAWN];
    while (pieces) {
        int from = PopLowest(pieces);
        int type = CodeType(p.aBoard[from]);
        // Queens take the last branch, the union of the diagonal and straight attacks; knights and
        // kings read fixed tables, the sliders the rotated occupancy boards.
        Bitboard att = type == KNIGHT   ? abbKnightAttacks[from]
                       : type == KING   ? abbKingAttacks[from]
                       : type == BISHOP ? BishopAttacks(p, from)
                       : type == ROOK   ? RookAttacks(p, from)
                                        : BishopAttacks(p, from) | RookAttacks(p, from);
        att &= ~p.bbPieces[us][BB_ALL];
        while (att) {
            int to = PopLowest(att);
            // The captured type is read off the board and is 0 on an empty square, so quiet moves
            // and captures share one BuildMove call with kind and promotion 0.
            out.push_back(BuildMove(from, to, 0, 0, type, CodeType(p.aBoard[to])));
        }
    }
    return out;
}

std::vector<Sample>& Samples() {
    // Built on first use by either benchmark and kept for the run; the tables are set up before
    // any FEN is read because parsing checks attacks and computes keys.
    static std::vector<Sample> samples = [] {
        RandomReset();
        InitTables();
        const char* fens[] = {
            "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
            "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
            "r1bq1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N1PN2/PP3PPP/R2QKB1R b KQ - 0 8",
            "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
        };
        std::vector<Sample> v;
        for (const char* f : fens) {
            Sample s;
            // A throwaway game state: ParseFenQuiet needs one to write into, and only the position
            // is kept.
            GameState g{1, 0, {}};
            ParseFenQuiet(&s.pos, &g, f);
            s.moves = PieceMoves(s.pos);
            v.push_back(s);
        }
        return v;
    }();
    return samples;
}

void BM_MakeMoveLegality(benchmark::State& state) {
    auto& samples = Samples();
    // Reused for every call, since MakeMove writes the whole record each time.
    Position child;
    size_t calls = 0;
    for (auto _ : state) {
        for (const Sample& s : samples) {
            const int us = s.pos.bSideToMove;
            for (Move m : s.moves) {
                MakeMove(m, &s.pos, &child);
                // The pseudo-legal test of the search: after the move, the mover's king must not
                // be attacked by the side now to move.
                int legal = AttackedBy(KingSquare(child, us), &child, us ^ 1) == 0;
                benchmark::DoNotOptimize(legal);
                calls++;
            }
        }
    }
    state.SetItemsProcessed(int64_t(calls));
    // Rate and invert together turn the call count into time per call.
    state.counters["ns_per_call"] =
        benchmark::Counter(double(calls), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_MakeMoveLegality);

void BM_AttackedBy(benchmark::State& state) {
    auto& samples = Samples();
    size_t calls = 0;
    for (auto _ : state) {
        for (const Sample& s : samples)
            for (int sq = 0; sq < 64; sq++) {
                // The attacking side alternates with the square: even squares test white, odd ones
                // black, so h1 (0) asks about white and g1 (1) about black.
                benchmark::DoNotOptimize(AttackedBy(sq, &s.pos, sq & 1));
                calls++;
            }
    }
    state.SetItemsProcessed(int64_t(calls));
}
BENCHMARK(BM_AttackedBy);

}  // namespace

BENCHMARK_MAIN();
