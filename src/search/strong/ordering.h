// The default search's move ordering, per worker: the move picker and the history, counter and
// continuation tables it reads (defined inline here: they run at every node), and the updates
// made at a cutoff (history.cpp).
#pragma once

#include <algorithm>
#include <cstdint>

#include "movegen/movegen.h"
#include "search/strong/strong.h"

inline constexpr int kTypeValue[8] = {0, 100, 325, 325, 500, 975, 0, 0};
// History entries stay within +-kHistoryMax.
inline constexpr int kHistoryMax = 16384;

inline bool IsQuiet(Move m) {
    return !MoveCaptured(m) && !MovePromo(m);
}

inline int History(const StrongThread& t, int nSide, Move m) {
    return t.anHistory[nSide][MovePiece(m) - 1][MoveTo(m)];
}

// A move's index in the continuation table, moved by colour.
inline int ContinuationIndex(int nColour, Move m) {
    return (nColour * 6 + MovePiece(m) - 1) * 64 + MoveTo(m);
}

// The moves one and two plies before a node as continuation rows (-1 where there is none).
struct ContinuationRows {
    int an[2];
};

// The entry of move nIndex after the move of row nRow.
inline int16_t& ContinuationEntry(const StrongThread& t, int nRow, int nIndex) {
    return t.pContinuation[size_t(nRow) * kContinuationSide + nIndex];
}

inline int Continuation(const StrongThread& t, const ContinuationRows& ctx, int nIndex) {
    int s = 0;
    for (int k = 0; k < 2; ++k)
        if (ctx.an[k] >= 0) s += ContinuationEntry(t, ctx.an[k], nIndex);
    return s;
}

// A quiet move's ordering score: its history and how it fared after the two moves before.
inline int QuietScore(const StrongThread& t, const ContinuationRows& ctx, int nSide, Move m) {
    return History(t, nSide, m) + Continuation(t, ctx, ContinuationIndex(nSide, m));
}

// The exchange on the destination after the move, from the mover's side, the king recapturing
// only what nothing else defends.
inline int Exchange(const Position* pos, Move m) {
    return StaticExchangeWithKing(pos, MoveFrom(m), MoveTo(m));
}

// Most valuable victim first, then the least valuable attacker.
inline int VictimFirst(Move m) {
    return kTypeValue[MoveCaptured(m)] * 16 - kTypeValue[MovePiece(m)] / 16;
}

// Sorts moves by their scores, highest first, equal ones in their order (insertion sort: the
// lists are short and mostly cut off after the first few moves).
inline void SortByScore(Move* aMoves, int* anScores, int n) {
    for (int i = 1; i < n; ++i) {
        const Move m = aMoves[i];
        const int s = anScores[i];
        int j = i;
        for (; j > 0 && anScores[j - 1] < s; --j) {
            aMoves[j] = aMoves[j - 1];
            anScores[j] = anScores[j - 1];
        }
        aMoves[j] = m;
        anScores[j] = s;
    }
}

// The moves of one node in the order they are tried: the table's move, captures that do not
// lose material (and queen promotions), the two killers, quiet moves by history, then the
// losing captures and the under-promotions. In check, every evasion in one sorted batch.
class MovePicker {
public:
    MovePicker(const Position* pos, const StrongThread& t, const ContinuationRows& ctx, Move nTableMove,
               Move nCounter, int nPly, bool bInCheck)
        : pos_(pos),
          t_(t),
          ctx_(ctx),
          nTable_(nTableMove),
          nCounter_(nCounter),
          nPly_(nPly),
          nStage_(bInCheck ? kEvasions : kTable) {}

    // The next pseudo-legal move (0 at the end); *pbKiller for a killer, *pbBad for a capture or
    // promotion that loses material.
    Move Next(bool* pbKiller, bool* pbBad) {
        *pbKiller = *pbBad = false;
        for (;;) {
            switch (nStage_) {
                case kTable:
                    nStage_ = kCaptures;
                    if (nTable_ && IsMoveValid(pos_, nTable_)) return nTable_;
                    nTable_ = 0;
                    break;
                case kCaptures:
                    GenerateCaptureBatch();
                    nStage_ = kGoodCaptures;
                    break;
                case kGoodCaptures:
                    if (nNext_ < nCount_) return aMoves_[nNext_++];
                    nStage_ = kKiller1;
                    break;
                case kKiller1:
                case kKiller2: {
                    const int k = nStage_ - kKiller1;
                    nStage_ = nStage_ == kKiller1 ? kKiller2 : kCounter;
                    const Move m = t_.aKillers[nPly_][k];
                    if (m && m != nTable_ && IsQuiet(m) && (k == 0 || m != aKillers_[0]) &&
                        IsMoveValid(pos_, m)) {
                        aKillers_[k] = m;
                        *pbKiller = true;
                        return m;
                    }
                    break;
                }
                case kCounter: {
                    // The move that refuted the opponent's last move elsewhere.
                    nStage_ = kQuiets;
                    const Move m = nCounter_;
                    if (m && m != nTable_ && m != aKillers_[0] && m != aKillers_[1] && IsQuiet(m) &&
                        IsMoveValid(pos_, m)) {
                        aKillers_[2] = m;
                        return m;
                    }
                    break;
                }
                case kQuiets:
                    GenerateQuietBatch();
                    nStage_ = kQuietsNext;
                    break;
                case kQuietsNext:
                    if (nNext_ < nCount_) return aMoves_[nNext_++];
                    nStage_ = kBadCaptures;
                    nNext_ = 0;
                    break;
                case kBadCaptures:
                    if (nNext_ < nBad_) {
                        *pbBad = true;
                        return aBad_[nNext_++];
                    }
                    nStage_ = kDone;
                    break;
                case kEvasions:
                    GenerateEvasionBatch();
                    nStage_ = kEvasionsNext;
                    break;
                case kEvasionsNext:
                    if (nNext_ < nCount_) {
                        *pbBad = !IsQuiet(aMoves_[nNext_]) && anScores_[nNext_] < 0;
                        return aMoves_[nNext_++];
                    }
                    nStage_ = kDone;
                    break;
                default:
                    return 0;
            }
        }
    }

    // In check: the number of legal evasions (the batch is generated here if it was not yet).
    int LegalEvasions() {
        if (nStage_ == kEvasions) {
            GenerateEvasionBatch();
            nStage_ = kEvasionsNext;
        }
        int n = 0;
        for (int i = 0; i < nCount_; ++i) n += IsLegalMove(pos_, aMoves_[i]);
        return n;
    }

private:
    enum {
        kTable,
        kCaptures,
        kGoodCaptures,
        kKiller1,
        kKiller2,
        kCounter,
        kQuiets,
        kQuietsNext,
        kBadCaptures,
        kEvasions,
        kEvasionsNext,
        kDone
    };

    void SortBatch() { SortByScore(aMoves_, anScores_, nCount_); }

    void GenerateCaptureBatch() {
        Move aAll[kMaxMoves];
        const int n = GenerateCaptures(pos_, aAll, kMaxMoves);
        nCount_ = nBad_ = nNext_ = 0;
        int anBad[kMaxMoves];
        for (int i = 0; i < n; ++i) {
            const Move m = aAll[i];
            if (m == nTable_) continue;
            const int nPromo = MovePromo(m);
            bool bGood;
            int nScore;
            if (nPromo && nPromo != QUEEN) {
                bGood = false;
                nScore = -2000 + kTypeValue[nPromo];
            } else if (!MoveCaptured(m)) {
                // A queen promotion without a capture: good unless the queen is lost at once.
                nScore = Exchange(pos_, m);
                bGood = nScore >= 0;
                if (bGood) nScore = kTypeValue[QUEEN] * 16;
            } else if (kTypeValue[MoveCaptured(m)] >= kTypeValue[MovePiece(m)]) {
                bGood = true;
                nScore = VictimFirst(m);
            } else {
                const int see = Exchange(pos_, m);
                bGood = see >= 0;
                nScore = bGood ? VictimFirst(m) : see;
            }
            if (bGood) {
                aMoves_[nCount_] = m;
                anScores_[nCount_++] = nScore;
            } else {
                aBad_[nBad_] = m;
                anBad[nBad_++] = nScore;
            }
        }
        SortBatch();
        // The losing captures, least losing first.
        SortByScore(aBad_, anBad, nBad_);
    }

    void GenerateQuietBatch() {
        const int n = GenerateQuiets(pos_, aMoves_, kMaxMoves);
        const int nSide = pos_->bSideToMove;
        nCount_ = nNext_ = 0;
        for (int i = 0; i < n; ++i) {
            const Move m = aMoves_[i];
            if (m == nTable_ || m == aKillers_[0] || m == aKillers_[1] || m == aKillers_[2]) continue;
            aMoves_[nCount_] = m;
            anScores_[nCount_++] = QuietScore(t_, ctx_, nSide, m);
        }
        SortBatch();
    }

    void GenerateEvasionBatch() {
        const int n = GenerateEvasions(pos_, aMoves_, kMaxMoves);
        const int nSide = pos_->bSideToMove;
        nCount_ = nNext_ = 0;
        for (int i = 0; i < n; ++i) {
            const Move m = aMoves_[i];
            int s;
            if (m == nTable_)
                s = 1 << 20;
            else if (MoveCaptured(m) || MovePromo(m))
                s = Exchange(pos_, m) >= 0 ? (1 << 18) + VictimFirst(m) : -(1 << 18) + VictimFirst(m);
            else
                s = History(t_, nSide, m);
            aMoves_[nCount_] = m;
            anScores_[nCount_++] = s;
        }
        SortBatch();
    }

    const Position* pos_;
    const StrongThread& t_;
    ContinuationRows ctx_;
    Move nTable_;
    Move nCounter_;
    int nPly_;
    int nStage_;
    Move aMoves_[kMaxMoves];
    int anScores_[kMaxMoves];
    Move aBad_[kMaxMoves];
    Move aKillers_[3] = {0, 0, 0};  // the killers and the counter move handed out
    int nCount_ = 0, nNext_ = 0, nBad_ = 0;
};

// A quiet move that cut off becomes the first killer of its ply (the old first one moves down).
void AddKiller(StrongThread& t, int nPly, Move m);
// The quiet move that cut off gains, the quiet moves tried before it (aTried) lose, in the
// history and in the continuation rows of ctx; the bonus grows with the depth.
void AddHistory(StrongThread& t, const ContinuationRows& ctx, int nSide, Move best, const Move* aTried,
                int nTried, int nDepth);
