// The match's referees: chess.js for standard chess, chessops for Chess960 (chess.js does not
// know castling with the king and rooks on other files). Both answer the same questions: whose
// turn, whether the game has ended and how, which legal move an engine's text names, and the
// move's SAN for the PGN.
import { Chess as Chess960 } from 'chessops/chess';
import { makeFen, parseFen } from 'chessops/fen';
import { makeSan } from 'chessops/san';
import { parseUci } from 'chessops/util';
import { Chess, findUciMove } from './uci.mjs';

const UCI_MOVE = /^[a-h][1-8][a-h][1-8][qrbn]?$/;

export class StandardReferee {
  constructor(fen) { this.chess = new Chess(fen); }
  turn() { return this.chess.turn(); }
  // { result, reason } once the game is over by the rules, else null.
  ending() {
    const c = this.chess, w = c.turn() === 'w' ? 'White' : 'Black';
    if (c.isCheckmate()) return { result: w === 'White' ? '0-1' : '1-0', reason: `${w === 'White' ? 'Black' : 'White'} mates` };
    if (c.isStalemate()) return { result: '1/2-1/2', reason: 'stalemate' };
    if (c.isInsufficientMaterial()) return { result: '1/2-1/2', reason: 'insufficient material' };
    if (c.isDrawByFiftyMoves()) return { result: '1/2-1/2', reason: 'fifty-move rule' };
    if (c.isThreefoldRepetition()) return { result: '1/2-1/2', reason: 'threefold repetition' };
    return null;
  }
  // { lan, san } of the legal move the text names exactly, or null.
  find(uci) {
    const m = findUciMove(this.chess, uci);
    return m ? { lan: m.lan, san: m.san } : null;
  }
  play(m) { this.chess.move(m.san); }
}

// Castling is the king taking its own rook ("f1g1"), as engines write it with UCI_Chess960 on.
export class Chess960Referee {
  constructor(fen) {
    this.pos = Chess960.fromSetup(parseFen(fen).unwrap()).unwrap();
    this.seen = new Map();
    this.remember();
  }
  // Positions repeat with the same placement, side, rights and en-passant square.
  remember() {
    const key = makeFen(this.pos.toSetup()).split(' ').slice(0, 4).join(' ');
    this.seen.set(key, (this.seen.get(key) ?? 0) + 1);
    this.repeats = this.seen.get(key);
  }
  turn() { return this.pos.turn === 'white' ? 'w' : 'b'; }
  ending() {
    const w = this.pos.turn === 'white' ? 'White' : 'Black';
    if (this.pos.isCheckmate()) return { result: w === 'White' ? '0-1' : '1-0', reason: `${w === 'White' ? 'Black' : 'White'} mates` };
    if (this.pos.isStalemate()) return { result: '1/2-1/2', reason: 'stalemate' };
    if (this.pos.isInsufficientMaterial()) return { result: '1/2-1/2', reason: 'insufficient material' };
    if (this.pos.halfmoves >= 100) return { result: '1/2-1/2', reason: 'fifty-move rule' };
    if (this.repeats >= 3) return { result: '1/2-1/2', reason: 'threefold repetition' };
    return null;
  }
  find(uci) {
    if (!UCI_MOVE.test(uci ?? '')) return null;
    const move = parseUci(uci);
    if (!move || !this.pos.isLegal(move)) return null;
    return { lan: uci, san: makeSan(this.pos, move), move };
  }
  play(m) {
    this.pos.play(m.move);
    this.remember();
  }
}

// A FEN the Chess960 referee accepts, or null.
export function chess960Fen(fen) {
  try {
    const pos = Chess960.fromSetup(parseFen(fen).unwrap()).unwrap();
    return pos.isEnd() ? null : fen;
  } catch {
    return null;
  }
}

// Start position n (0..959) in the usual numbering (518 is the standard one), X-FEN.
const KNIGHTS = [[0, 1], [0, 2], [0, 3], [0, 4], [1, 2], [1, 3], [1, 4], [2, 3], [2, 4], [3, 4]];
export function chess960Start(n) {
  const rank = Array(8).fill(null);
  const free = () => rank.flatMap((p, i) => (p ? [] : [i]));
  rank[2 * (n % 4) + 1] = 'B';
  n = Math.floor(n / 4);
  rank[2 * (n % 4)] = 'B';
  n = Math.floor(n / 4);
  rank[free()[n % 6]] = 'Q';
  n = Math.floor(n / 6);
  const spots = free();
  for (const k of KNIGHTS[n]) rank[spots[k]] = 'N';
  free().forEach((i, k) => (rank[i] = 'RKR'[k]));
  const white = rank.join('');
  return `${white.toLowerCase()}/pppppppp/8/8/8/8/PPPPPPPP/${white} w KQkq - 0 1`;
}
