#!/usr/bin/env python3
"""Makes the Chess960 perft files of data/perft/ with Debian's stockfish as the referee.

  scripts/make_960_perft.py [--stockfish /usr/games/stockfish] [--positions 40] [--seed 1]

chess960-starts.epd: the 960 start positions (numbered as usual: 518 is the standard one) in X-FEN
with their counts to depth 4. chess960-middlegames.epd: positions reached by random moves from
random starts that still hold castling rights, with a king or rook off the standard files, plus a
few built by hand for the rules that are easy to get wrong; in the referee's own FEN style
(Shredder-FEN: rights as rook files), with counts to depth 5. Run once; the counts are kept.
"""
import argparse
import random
import re
import subprocess

# Placements of the two knights among the five squares left after bishops and queen.
KNIGHTS = [(0, 1), (0, 2), (0, 3), (0, 4), (1, 2), (1, 3), (1, 4), (2, 3), (2, 4), (3, 4)]

# Built by hand: the king that does not move, the king landing on its rook's square, the rook
# that screened the king's target from a queen, rights on inner files for both sides.
HANDMADE = [
    "1r4kr/8/8/8/8/8/8/qR4KR w BHbh - 0 1",
    "rk5r/8/8/8/8/8/8/RK5R w AHah - 0 1",
    "2r1kr2/8/8/8/8/8/8/2R1KR2 w CFcf - 0 1",
    "1rk3r1/pppppppp/8/8/8/8/PPPPPPPP/1RK3R1 w BGbg - 0 1",
    "r5kr/8/8/8/8/8/8/R5KR w AHah - 0 1",
    "4k3/8/8/8/8/8/8/r1R1K3 w C - 0 1",
    "bq1brkrn/pppppppp/8/8/8/8/PPPPPPPP/BQ1BRKRN w GEge - 0 1",
]


def start_position(n):
    rank = [None] * 8
    n, b = divmod(n, 4)
    rank[2 * b + 1] = 'B'
    n, b = divmod(n, 4)
    rank[2 * b] = 'B'
    n, q = divmod(n, 6)
    empty = [i for i in range(8) if rank[i] is None]
    rank[empty[q]] = 'Q'
    empty = [i for i in range(8) if rank[i] is None]
    for k in KNIGHTS[n]:
        rank[empty[k]] = 'N'
    for piece, i in zip('RKR', [i for i in range(8) if rank[i] is None]):
        rank[i] = piece
    white = ''.join(rank)
    return f"{white.lower()}/pppppppp/8/8/8/8/PPPPPPPP/{white} w KQkq - 0 1"


class Referee:
    def __init__(self, path):
        self.p = subprocess.Popen([path], stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True, bufsize=1)
        self.send("uci")
        self.until("uciok")
        self.send("setoption name UCI_Chess960 value true")
        self.send("isready")
        self.until("readyok")

    def send(self, line):
        self.p.stdin.write(line + "\n")

    def until(self, word):
        lines = []
        while True:
            line = self.p.stdout.readline()
            if not line:
                raise RuntimeError("the referee ended")
            lines.append(line.rstrip("\n"))
            if line.startswith(word):
                return lines

    def perft(self, fen, depth):
        self.send(f"position fen {fen}")
        self.send(f"go perft {depth}")
        lines = self.until("Nodes searched")
        moves = [l.split(":")[0] for l in lines if re.match(r"^[a-h][1-8][a-h][1-8][nbrq]?: ", l)]
        return int(lines[-1].split(":")[1]), moves

    def fen_after(self, fen, moves):
        self.send(f"position fen {fen} moves {' '.join(moves)}")
        self.send("d")
        for line in self.until("Checkers"):
            if line.startswith("Fen: "):
                return line[5:]
        raise RuntimeError("no FEN from the referee")


def unusual_rights(fen):
    """Castling rights with a rook off the a- and h-files or a king off the e-file."""
    board, _, rights = fen.split()[:3]
    if rights == '-':
        return False
    ranks = board.split('/')
    def files(rank):
        return ''.join('.' * int(ch) if ch.isdigit() else ch for ch in rank)
    kings_off = files(ranks[7]).find('K') != 4 or files(ranks[0]).find('k') != 4
    return kings_off or any(ch not in 'KQkqAHah' for ch in rights)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--stockfish", default="/usr/games/stockfish")
    ap.add_argument("--positions", type=int, default=40)
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--max-leaves", type=int, default=12_000_000)
    args = ap.parse_args()
    ref = Referee(args.stockfish)
    rng = random.Random(args.seed)

    with open("data/perft/chess960-starts.epd", "w") as out:
        for n in range(960):
            fen = start_position(n)
            counts = [ref.perft(fen, d)[0] for d in range(1, 5)]
            out.write(f"{fen} ;D1 {counts[0]} ;D2 {counts[1]} ;D3 {counts[2]} ;D4 {counts[3]} ;id {n}\n")

    found = list(HANDMADE)
    while len(found) < args.positions + len(HANDMADE):
        start = start_position(rng.randrange(960))
        moves = []
        for _ in range(rng.randrange(8, 24)):
            _, legal = ref.perft(ref.fen_after(start, moves), 1)
            if not legal:
                break
            moves.append(rng.choice(legal))
        fen = ref.fen_after(start, moves)
        if unusual_rights(fen) and fen not in found:
            found.append(fen)
    with open("data/perft/chess960-middlegames.epd", "w") as out:
        for fen in found:
            counts = [ref.perft(fen, d)[0] for d in range(1, 5)]
            if counts[3] * 40 > args.max_leaves * 3:
                continue  # depth 5 would take the test too long
            d5 = ref.perft(fen, 5)[0]
            if d5 > args.max_leaves:
                continue
            out.write(f"{fen} ;D1 {counts[0]} ;D2 {counts[1]} ;D3 {counts[2]} ;D4 {counts[3]} ;D5 {d5}\n")


if __name__ == "__main__":
    main()
