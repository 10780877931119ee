#!/usr/bin/env bash
# One round of the learned evaluation's loop: the data store topped up, then a net trained on all
# of it.
#
#   scripts/make_net.sh NAME [POSITIONS]
#
# NAME names the round's net, $QM_CACHE/nets/NAME.nnue (QM_CACHE defaults to
# ~/.cache/quietmarmoset, outside the work tree). The store is $QM_CACHE/games: when it holds
# fewer than POSITIONS (default 0: train on what is there) the games are played first, as
# scripts/grow_store.sh plays them; the store keeps what it has, so an interrupted run picks up
# where it stopped. Settings from the environment:
#   ENGINE=build/quietmarmoset  the binary that generates and trains
#   EVALFILE=PATH.nnue          a net to play the games with (default: the one compiled in)
#   THREADS=2 SEED=1            data generation
#   MIX="a.bin b.bin"           data of the first format trained on as well
#   NEWEST=N                    only the newest chunks holding N positions
#   EPOCHS=20 HIDDEN=256 LAMBDA=0.25 LR=0.001 TRAIN_ARGS=...  training
#   MATCH_SCALE=PATH.nnue       the net whose loudness the new one takes (default: the shipped
#                               net, data/nets/default.nnue, whose scale the search was tuned at;
#                               empty: the trainer's own scale)
#   INIT=PATH.nnue              start from that net (same shape) rather than random weights; the
#                               defaults then become EPOCHS=8 LR=0.0002
# Afterwards: load the net with EvalFile and play an SPRT (scripts/sprt.sh) before it becomes
# data/nets/default.nnue.
set -euo pipefail
cd "$(dirname "$0")/.."

NAME=${1:?usage: scripts/make_net.sh NAME [POSITIONS]}
POSITIONS=${2:-0}
CACHE=${QM_CACHE:-$HOME/.cache/quietmarmoset}
ENGINE=${ENGINE:-build/quietmarmoset}
THREADS=${THREADS:-2}
INIT=${INIT:-}
MATCH_SCALE=${MATCH_SCALE-data/nets/default.nnue}
if [ -n "$INIT" ]; then
    EPOCHS=${EPOCHS:-8} LR=${LR:-0.0002}
else
    EPOCHS=${EPOCHS:-20} LR=${LR:-0.001}
fi
HIDDEN=${HIDDEN:-256}
LAMBDA=${LAMBDA:-0.25}
STORE="$CACHE/games"
NET="$CACHE/nets/$NAME.nnue"
mkdir -p "$CACHE/nets"

[ -x "$ENGINE" ] || make build
# A private copy runs: datagen's workers start the binary again, and a rebuild meanwhile must
# not change the program under them.
BIN="$CACHE/engine-$NAME"
cp "$ENGINE" "$BIN"

if [ "$POSITIONS" -gt 0 ]; then
    EVAL_ARGS=()
    [ -n "${EVALFILE:-}" ] && EVAL_ARGS=(--evalfile "$EVALFILE")
    "$BIN" datagen "$STORE" --positions "$POSITIONS" --threads "$THREADS" --seed "${SEED:-1}" "${EVAL_ARGS[@]}"
fi
"$BIN" datacheck "$STORE" | head -1

echo "== $NAME: training $HIDDEN hidden, $EPOCHS epochs"
# shellcheck disable=SC2086
"$BIN" train "$STORE" ${MIX:-} --out "$NET" --epochs "$EPOCHS" --threads "$THREADS" --hidden "$HIDDEN" \
    --lambda "$LAMBDA" --lr "$LR" ${NEWEST:+--newest "$NEWEST"} ${INIT:+--init "$INIT"} \
    ${MATCH_SCALE:+--match-scale "$MATCH_SCALE"} ${TRAIN_ARGS:-}
echo "== $NAME: the net is $NET"
