#!/usr/bin/env bash
# Search speed from five positions (the start, Kiwipete, a quiet middlegame, a tactical one, a
# rook ending): `go movetime MS` on one thread, Hash 16, and the nodes per second of the last
# "info" line of each. Compare builds or nets only within one run, on an idle machine; on a
# shared or virtual one REPEAT=N keeps the best of N runs of each position (other tenants only
# ever slow a run down).
#
#   scripts/nps.sh ENGINE [MS] [NAME=VALUE...]     e.g. scripts/nps.sh build/quietmarmoset 2000 EvalFile=net.nnue
set -euo pipefail
ENGINE=${1:?usage: scripts/nps.sh ENGINE [MS] [NAME=VALUE...]}
MS=${2:-2000}
shift $(($# >= 2 ? 2 : 1))
FENS=("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1"
      "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1"
      "r1bq1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N1PN2/PP2BPPP/R2QKB1R w KQ - 0 8"
      "r1b1k2r/ppppnppp/2n2q2/2b5/3NP3/2P1B3/PP3PPP/RN1QKB1R w KQkq - 0 1"
      "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1")
SETS="setoption name Threads value 1\nsetoption name Hash value 16\nsetoption name OwnBook value false\n"
for o in "$@"; do SETS+="setoption name ${o%%=*} value ${o#*=}\n"; done
line=""
for fen in "${FENS[@]}"; do
    best=0
    for _ in $(seq "${REPEAT:-1}"); do
        nps=$({ printf "uci\n${SETS}isready\nposition fen %s\ngo movetime %s\n" "$fen" "$MS"
                sleep "$(awk "BEGIN { print $MS / 1000 + 1 }")"; echo quit; } |
              "$ENGINE" | grep -o ' nps [0-9]*' | tail -1 | awk '{ print $2 }')
        [ "${nps:-0}" -gt "$best" ] && best=$nps
    done
    line+=" $best"
done
echo "nps:$line"
