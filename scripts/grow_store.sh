#!/usr/bin/env bash
# Grows the data store in the background: self-play games at the default settings, niced, until
# the store holds POSITIONS (default 100 million). Run it again after a reboot or a kill: the
# store resumes (a killed run's finished games are sealed first) and the new games are new.
#
#   scripts/grow_store.sh [POSITIONS]         start (or resume) in the background
#   scripts/grow_store.sh --stop              end it (SIGTERM: the finished games are kept)
#
# The store is $QM_CACHE/games (QM_CACHE defaults to ~/.cache/quietmarmoset); the log is
# $QM_CACHE/grow.log. Settings from the environment: THREADS=2 SEED=1 ENGINE=build/quietmarmoset
# EVALFILE=PATH (a net to play with instead of the one compiled in). Pause it during a match with
# kill -STOP / -CONT on the pid in $QM_CACHE/grow.pid.
set -euo pipefail
cd "$(dirname "$0")/.."

CACHE=${QM_CACHE:-$HOME/.cache/quietmarmoset}
PIDFILE="$CACHE/grow.pid"
mkdir -p "$CACHE"
if [ "${1:-}" = "--stop" ]; then
    [ -f "$PIDFILE" ] && kill -TERM "$(cat "$PIDFILE")" 2>/dev/null || true
    exit 0
fi
if [ -f "$PIDFILE" ] && kill -0 "$(cat "$PIDFILE")" 2>/dev/null; then
    echo "already growing (pid $(cat "$PIDFILE")); log: $CACHE/grow.log"
    exit 0
fi
POSITIONS=${1:-100000000}
ENGINE=${ENGINE:-build/quietmarmoset}
[ -x "$ENGINE" ] || make build
# A private copy plays: its workers start the binary again, and a rebuild meanwhile must not
# change the program under them.
BIN="$CACHE/datagen-engine"
cp "$ENGINE" "$BIN.new" && mv "$BIN.new" "$BIN"
EVAL_ARGS=()
[ -n "${EVALFILE:-}" ] && EVAL_ARGS=(--evalfile "$EVALFILE")
nohup nice -n 19 "$BIN" datagen "$CACHE/games" --positions "$POSITIONS" --threads "${THREADS:-2}" \
    --seed "${SEED:-1}" "${EVAL_ARGS[@]}" >>"$CACHE/grow.log" 2>&1 &
echo $! >"$PIDFILE"
echo "growing $CACHE/games to $POSITIONS positions (pid $!); log: $CACHE/grow.log"
