#!/usr/bin/env node
// Fits the win/draw/loss model that UCI_ShowWDL prints, from our own games: every move of the
// PGN files the match runner wrote ({score/depth time} comments) gives the mover's score, the
// material on the board and the game's result for the mover. The model:
//
//   win  = 1 / (1 + exp((a - s) / b)),  loss = 1 / (1 + exp((a + s) / b)),  draw = the rest
//   a = a0 + a1 * m,  b = b0 + b1 * m   (m: material of both sides, pawn 1, minor 3, rook 5, queen 9)
//
// fitted by maximum likelihood. Prints the four numbers for src/search/wdl.cpp and how well the
// model meets the games in bands of score.
//
//   node scripts/fit_wdl.mjs GAMES.pgn...
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');
const { Chess } = await import(path.join(root, 'scripts/match/node_modules/chess.js/dist/esm/chess.js'));
const VALUE = { p: 1, n: 3, b: 3, r: 5, q: 9, k: 0 };

function material(chess) {
  let m = 0;
  for (const row of chess.board()) for (const sq of row) if (sq) m += VALUE[sq.type];
  return m;
}

// Samples [score, material, outcome for the mover: 1 win, 0.5 draw, 0 loss].
function samples(text) {
  const out = [];
  for (const game of text.split(/\n(?=\[Event )/)) {
    const result = /\[Result "([^"]+)"\]/.exec(game)?.[1];
    if (!['1-0', '0-1', '1/2-1/2'].includes(result)) continue;
    const fen = /\[FEN "([^"]+)"\]/.exec(game)?.[1];
    const chess = fen ? new Chess(fen) : new Chess();
    const body = game.slice(game.lastIndexOf(']') + 1);
    const tokens = body.match(/\{[^}]*\}|[^\s{}]+/g) ?? [];
    let mat = material(chess), mover = chess.turn();
    for (const t of tokens) {
      if (t.startsWith('{')) {
        // Searched scores only: not mates, not the one-ply answers of forced or repeated moves.
        const m = /^\{([+-]\d+\.\d+)\/(\d+) /.exec(t);
        if (m && +m[2] >= 6) {
          const white = result === '1-0' ? 1 : result === '0-1' ? 0 : 0.5;
          out.push([Math.round(+m[1] * 100), mat, mover === 'w' ? white : 1 - white]);
        }
        continue;
      }
      if (/^\d+\.+$/.test(t) || t === result) continue;
      mat = material(chess);
      mover = chess.turn();
      try { chess.move(t); } catch { break; }
    }
  }
  return out;
}

const files = process.argv.slice(2);
if (!files.length) {
  console.error('usage: node scripts/fit_wdl.mjs GAMES.pgn...');
  process.exit(2);
}
const data = files.flatMap((f) => samples(fs.readFileSync(f, 'utf8'))).filter(([s]) => Math.abs(s) <= 2000);
console.log(`${data.length} positions from ${files.length} file(s)`);

const sigmoid = (x) => 1 / (1 + Math.exp(-x));
function probabilities(p, s, m) {
  const a = p[0] + p[1] * m, b = Math.max(5, p[2] + p[3] * m);
  const win = sigmoid((s - a) / b), loss = sigmoid((-s - a) / b);
  return [win, Math.max(1e-9, 1 - win - loss), loss];
}
function logLikelihood(p) {
  let ll = 0;
  for (const [s, m, o] of data) {
    const [w, d, l] = probabilities(p, s, m);
    ll += Math.log(Math.max(1e-12, o === 1 ? w : o === 0 ? l : d));
  }
  return ll / data.length;
}

// Coordinate search with shrinking steps: four parameters need nothing cleverer.
let p = [150, 0, 60, 0];
let best = logLikelihood(p);
for (let step = [64, 2, 32, 1]; step[0] > 0.01; step = step.map((x) => x / 2)) {
  for (let improved = true; improved;) {
    improved = false;
    for (let i = 0; i < 4; i++)
      for (const dir of [1, -1]) {
        const q = p.slice();
        q[i] += dir * step[i];
        const v = logLikelihood(q);
        if (v > best) [best, p, improved] = [v, q, true];
      }
  }
}
console.log(`a = ${p[0].toFixed(2)} + ${p[1].toFixed(3)} * material, b = ${p[2].toFixed(2)} + ${p[3].toFixed(3)} * material; mean log-likelihood ${best.toFixed(4)}`);
console.log('score band     positions  wins/draws/losses seen  model');
for (const [lo, hi] of [[-2000, -300], [-300, -150], [-150, -50], [-50, 50], [50, 150], [150, 300], [300, 2000]]) {
  const band = data.filter(([s]) => s >= lo && s < hi);
  if (!band.length) continue;
  const seen = [1, 0.5, 0].map((o) => band.filter((x) => x[2] === o).length / band.length);
  const model = [0, 1, 2].map((k) => band.reduce((a, [s, m]) => a + probabilities(p, s, m)[k], 0) / band.length);
  const pct = (v) => v.map((x) => (100 * x).toFixed(0).padStart(3)).join(' ');
  console.log(`${String(lo).padStart(5)}..${String(hi).padEnd(5)}  ${String(band.length).padStart(9)}  ${pct(seen)}             ${pct(model)}`);
}
