// Move generation, static exchange and the legality helpers.
#pragma once

#include "board/board.h"

// Room for every move of any position (the most known is 218), with a safety margin;
// the generators never write past it.
inline constexpr int kMaxMoves = 256;
inline constexpr int kMaxPly = 128;

// Pseudo-legal generators for the side to move; out holds kMaxMoves entries. Moves come by origin
// square, then destination square, lowest first; promotions as queen, rook, bishop, knight.
// Captures: pawn captures (towards the a-file, then the h-file), en passant, promotion pushes,
// then knight, bishop/queen, rook/queen and king captures.
int GenerateCaptures(const Position* pos, Move* out);
// The pawn part of GenerateCaptures alone (captures, en passant, promotion pushes).
int GeneratePawnCaptures(const Position* pos, Move* out);
// Pawn pushes (each single push followed by its double push), knight, bishop/queen, rook/queen
// and king moves onto empty squares, then king-side and queen-side castling.
int GenerateQuiets(const Position* pos, Move* out);
// King steps to unattacked squares and, unless in double check, the moves that take the checker
// or block its line. Falls back to GenerateCaptures then GenerateQuiets when not in check.
int GenerateEvasions(const Position* pos, Move* out);
// The same into an array of nRoom entries: at most nRoom - 1 moves are kept (the last entry is
// scratch), so nothing is written past out[nRoom - 1]. The forms above take nRoom = kMaxMoves.
int GenerateCaptures(const Position* pos, Move* out, int nRoom);
int GeneratePawnCaptures(const Position* pos, Move* out, int nRoom);
int GenerateQuiets(const Position* pos, Move* out, int nRoom);
int GenerateEvasions(const Position* pos, Move* out, int nRoom);

// Pseudo-legality of a move word from outside the generators (hash moves, killers): true exactly
// for the words the generators would emit in pos.
bool IsMoveValid(const Position* pos, Move m);
// The legal moves of pos (out holds kMaxMoves entries), in the generators' order; without making
// them but for en passant and the king's steps out of check: a pinned piece keeps to its line.
int GenerateLegal(const Position* pos, Move* out);
// Whether the side of right idx (CastleIndex) may castle on that wing now: the right held, the
// squares the king and the rook travel over and land on empty but for those two, and the king's
// start, path and target unattacked (with the rook gone from its square, which in Chess960 may
// have screened the target).
bool CanCastle(const Position& pos, int idx);
// Attack kind (AttackedBy) of a piece checking the side to move, 0 when not in check.
int InCheck(const Position* pos);
// True when the move is among the generated moves of pos and does not leave the mover's king
// attacked.
bool IsGeneratedMove(const Position* pos, Move m);
// True when the mover's king is not attacked after the move (m must be pseudo-legal).
bool IsLegalMove(const Position* pos, Move m);

// Expected material gain (centipawns, for the side to move) of the piece on from capturing on to
// and the recaptures that follow with the least valuable attackers (x-rays included, kings never
// recapturing, pins ignored). The piece on from must attack to.
int StaticExchange(const Position* pos, int from, int to);
// The same with the king recapturing when the other side has nothing left that attacks the
// square (the newer search's exchange: a piece defended only by its king is not free).
int StaticExchangeWithKing(const Position* pos, int from, int to);
