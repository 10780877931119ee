#!/usr/bin/env bash
# Pictures of the learning loop, drawn with gnuplot (installed from Debian when missing):
#
#   scripts/plot_training.sh loss OUT.png NET.csv...    the loss curves of training runs: the
#                                                        held-out loss (solid) and the training
#                                                        loss (dashed) by epoch, one colour a run
#   scripts/plot_training.sh strength OUT.png NETS.csv  each kept net's SPRT result against the
#                                                        one before it, Elo with its error bar
#
# NET.csv is what `train` writes beside NET (epoch,train_loss,held_loss,positions_per_s,rate,
# seconds); NETS.csv has a header line and then name,elo,error lines, oldest net first.
set -euo pipefail
if ! command -v gnuplot >/dev/null; then
    apt-get install -y gnuplot-nox >/dev/null || { echo "gnuplot is missing and could not be installed" >&2; exit 1; }
fi
KIND=${1:?usage: plot_training.sh loss|strength OUT.png FILE...}
OUT=${2:?usage: plot_training.sh loss|strength OUT.png FILE...}
shift 2
[ $# -ge 1 ] || { echo "no input file" >&2; exit 2; }
for f in "$@"; do [ -r "$f" ] || { echo "cannot read $f" >&2; exit 2; }; done

case "$KIND" in
loss)
    plots=()
    i=1
    for f in "$@"; do
        name=$(basename "$f" .csv)
        # From epoch 1: the untrained net's loss would flatten the part worth seeing.
        plots+=("'$f' every ::1 using 1:3 with linespoints lc $i lw 2 title '$name held out'")
        plots+=("'$f' every ::1 using 1:2 with lines lc $i dt 2 title '$name training'")
        i=$((i + 1))
    done
    gnuplot <<GP
set terminal pngcairo size 900,560 font ",10"
set output '$OUT'
set datafile separator ','
set datafile missing ''
set key autotitle columnhead top right
set xlabel 'epoch'
set ylabel 'loss (squared error of the win chance)'
set grid
set title 'Training runs'
plot $(IFS=,; echo "${plots[*]}")
GP
    ;;
strength)
    gnuplot <<GP
set terminal pngcairo size 900,560 font ",10"
set output '$OUT'
set datafile separator ','
set xlabel 'net (in the order kept)'
set ylabel 'Elo against the net before it (SPRT, 95% error bar)'
set grid ytics
set xzeroaxis lt -1
set yrange [*<0:*]
set boxwidth 0.5
set style fill solid 0.4
set xtics rotate by -30
set title 'The nets kept, each against the one before'
plot '$1' every ::1 using 0:2:xtic(1) with boxes lc 2 notitle, \
     '' every ::1 using 0:2:3 with yerrorbars lc -1 pt 7 notitle
GP
    ;;
*)
    echo "unknown kind $KIND (loss or strength)" >&2
    exit 2
    ;;
esac
echo "wrote $OUT"
