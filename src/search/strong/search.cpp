// The newer search below the root (SearchStyle Strong): principal-variation search with the
// pruning, reductions and extensions that passed their SPRTs, on per-worker ordering tables and
// the table's newer rules, and its quiescence search.
#include "search/search.h"

#include <algorithm>
#include <cstdlib>

#include "core/settings.h"
#include "core/stats.h"
#include "eval/eval.h"
#include "search/strong/ordering.h"
#include "search/strong/strong.h"

std::atomic<bool> bHelpersStop{false};

namespace {

constexpr auto kRelaxed = std::memory_order_relaxed;
// Table cuts are refused this close to the fifty-move limit: the entry may come from a line
// with a younger clock.
constexpr int kFiftyGuard = 90;

inline bool HasPieces(const Position* pos) {
    const Bitboard* own = pos->bbPieces[pos->bSideToMove];
    return (own[BB_KNIGHT] | own[BB_BISHOP] | own[BB_ROOK] | own[BB_QUEEN]) != 0;
}

inline int StaticEval(const Position* pos, int nPly) {
    // The whole evaluation (a full window turns off the hand-written one's lazy exits): the
    // pruning decisions below rest on it.
    int anInfo[2];
    return Evaluate(pos, -SCORE_INF, SCORE_INF, nPly, anInfo, 0);
}

inline bool TableCuts(const TableHit& hit, int nScore, int nAlpha, int nBeta) {
    return hit.nBound == BOUND_EXACT || (hit.nBound == BOUND_LOWER && nScore >= nBeta) ||
           (hit.nBound == BOUND_UPPER && nScore <= nAlpha);
}

}  // namespace

bool StrongStopped(const StrongNode& c) {
    return bStopSearch.load(kRelaxed) || (c.w.nThread != 0 && bHelpersStop.load(kRelaxed));
}

void StrongCountNode(StrongNode& c) {
    // The clock and the progress line belong to worker 0, read every 1024 of its nodes.
    if (c.w.nThread != 0 || !ClockReadDue(c.st)) return;
    if (NeedToAbortMove(c.ss)) bStopSearch.store(true, kRelaxed);
    if (bUciMode) PrintProgressWhenDue(SearchNodeTotal());
}

bool StrongRepeats(const StrongNode& c, int nHere, int nFloor, uint64_t nSig) {
    // A position that stood here before inside the search repeats for ever if it can once;
    // one from before the root is a draw only the second time.
    int nSeen = 0;
    for (int i = nHere - 4; i >= nFloor && i >= 0; i -= 2) {
        if (c.aHist[i] != nSig) continue;
        if (i >= game.nGamePly) return true;
        if (++nSeen == 2) return true;
    }
    return false;
}

int StrongQuiesce(StrongNode& c, const Position* pos, int nAlpha, int nBeta, int nPly, PvLine* pv) {
    pv->nLength = 0;
    pv->nDepth = 0;
    c.st.nQNodes++;
    StrongCountNode(c);
    if (StrongStopped(c)) return 0;
    const bool bInCheck = pos->nInCheck != 0;
    if (nPly >= kMaxPly - 2) return bInCheck ? 0 : StaticEval(pos, nPly);
    if (pos->nFifty >= 100) return 0;
    if (nPly > nSelDepth.load(kRelaxed)) nSelDepth.store(nPly, kRelaxed);

    const bool bPvNode = nBeta != nAlpha + 1;
    const uint64_t nKey = TableKey(*pos);
    TableHit hit{};
    const bool bHit = TableProbe(nKey, &hit);
    const int nTableScore = bHit ? ScoreFromHash(hit.nScore, nPly) : 0;
    // Cutting on the table here too is worth about 45 Elo (docs/strength.md, SPRT S5).
    if (bHit && !bPvNode && pos->nFifty < kFiftyGuard && TableCuts(hit, nTableScore, nAlpha, nBeta))
        return nTableScore;
    const Move nTableMove = bHit && hit.nMove && IsMoveValid(pos, hit.nMove) ? hit.nMove : 0;

    int nBest = -SCORE_INF, nEval = 0;
    if (!bInCheck) {
        nEval = StaticEval(pos, nPly);
        if (nEval >= nBeta) return nEval;
        if (nEval > nAlpha) nAlpha = nEval;
        nBest = nEval;
    }

    Move aMoves[kMaxMoves];
    int anScores[kMaxMoves];
    const int n =
        bInCheck ? GenerateEvasions(pos, aMoves, kMaxMoves) : GenerateCaptures(pos, aMoves, kMaxMoves);
    for (int i = 0; i < n; ++i) {
        const Move m = aMoves[i];
        anScores[i] = m == nTableMove         ? 1 << 20
                      : MoveCaptured(m)       ? (1 << 16) + VictimFirst(m)
                      : MovePromo(m) == QUEEN ? (1 << 16) + kTypeValue[QUEEN] * 16
                      : MovePromo(m)          ? -(1 << 16)
                                              : History(c.t, pos->bSideToMove, m);
    }
    SortByScore(aMoves, anScores, n);

    const int nMover = pos->bSideToMove;
    const int nAlphaIn = nAlpha;
    Move nBestMove = 0;
    bool bLegal = false;
    Position child;
    PvLine childPv;
    for (int i = 0; i < n; ++i) {
        const Move m = aMoves[i];
        int nGain = 0;
        if (!bInCheck) {
            if (MovePromo(m) && MovePromo(m) != QUEEN) continue;
            // A capture of a piece worth at least the capturer gains at most the piece; only
            // the others need the exchange (and go when it loses).
            if (MoveCaptured(m) && kTypeValue[MoveCaptured(m)] >= kTypeValue[MovePiece(m)]) {
                nGain = kTypeValue[MoveCaptured(m)];
            } else {
                nGain = Exchange(pos, m);
                if (nGain < 0) continue;
            }
        }
        const LineMove made(c.w, m, pos, &child, nPly);
        if (AttackedBy(KingSquare(child, nMover), &child, nMover ^ 1)) continue;
        bLegal = true;
        child.nInCheck = uint8_t(AttackedBy(KingSquare(child, nMover ^ 1), &child, nMover));
        // A capture that cannot lift the score to alpha even with its exchange gain.
        if (!bInCheck && !child.nInCheck && !bPvNode) {
            const int nReach = nEval + nGain + 50 + (MovePromo(m) ? 875 : 0);
            if (nReach <= nAlpha) {
                nBest = std::max(nBest, nReach);
                continue;
            }
        }
        const int s = -StrongQuiesce(c, &child, -nBeta, -nAlpha, nPly + 1, &childPv);
        if (StrongStopped(c)) return 0;
        if (s > nBest) {
            nBest = s;
            if (s > nAlpha) {
                nBestMove = m;
                SetLine(pv, m, childPv, s);
                if (s >= nBeta) break;
                nAlpha = s;
            }
        }
    }
    if (bInCheck && !bLegal) return nPly - MATE;

    const int nBound = nBest >= nBeta ? BOUND_LOWER : nBest > nAlphaIn ? BOUND_EXACT : BOUND_UPPER;
    TableStore(nKey, 0, nBound, ScoreToHash(nBest, nPly), nBestMove);
    return nBest;
}

int StrongSearch(StrongNode& c, const Position* pos, int nDepth, int nAlpha, int nBeta, int nPly,
                 bool bCutNode, bool bNullOk, int nNullFloor, PvLine* pv, Move nExcluded) {
    if (nDepth <= 0) return StrongQuiesce(c, pos, nAlpha, nBeta, nPly, pv);
    pv->nLength = 0;
    pv->nDepth = 0;
    c.st.nNodes++;
    StrongCountNode(c);
    if (StrongStopped(c)) return 0;
    const bool bInCheck = pos->nInCheck != 0;
    if (nPly >= kMaxPly - 2) return bInCheck ? 0 : StaticEval(pos, nPly);
    if (nPly > nSelDepth.load(kRelaxed)) nSelDepth.store(nPly, kRelaxed);
    c.st.nSelDepth.Max(uint64_t(nPly));
    const bool bPvNode = nBeta != nAlpha + 1;

    // Draws: the fifty-move rule, repetitions (never across a null move).
    const int nHere = game.nGamePly + nPly;
    if (nHere >= kGameHistorySize) return bInCheck ? 0 : StaticEval(pos, nPly);
    const uint64_t nSig = RepetitionKey(*pos);
    c.aHist[nHere] = nSig;
    if (pos->nFifty >= 100) return 0;
    if (StrongRepeats(c, nHere, std::max(c.w.nLastIrreversible, nNullFloor), nSig)) return 0;

    // Mate distance: no score here can beat a mate now or lose to one sooner than next move.
    nAlpha = std::max(nAlpha, nPly - MATE);
    nBeta = std::min(nBeta, MATE - nPly - 1);
    if (nAlpha >= nBeta) return nAlpha;

    // The table: a cut at null-window nodes; everywhere its move goes first.
    const uint64_t nKey = TableKey(*pos);
    TableHit hit{};
    const bool bHit = TableProbe(nKey, &hit);
    const int nTableScore = bHit ? ScoreFromHash(hit.nScore, nPly) : 0;
    if (bHit && !bPvNode && !nExcluded && hit.nDepth >= nDepth && pos->nFifty < kFiftyGuard &&
        TableCuts(hit, nTableScore, nAlpha, nBeta))
        return nTableScore;
    Move nTableMove = bHit && hit.nMove && IsMoveValid(pos, hit.nMove) ? hit.nMove : 0;

    const int nEval = bInCheck ? -SCORE_INF : StaticEval(pos, nPly);
    const int nMover = pos->bSideToMove;
    // Improving, the counter move and continuation history passed together (docs/strength.md,
    // SPRT S2). Improving: the static score is above the one of this side's last turn (a turn in check
    // has none, and counts as improving).
    c.t.anEval[nPly] = nEval;
    const int nEvalBefore = nPly >= 2 ? c.t.anEval[nPly - 2] : -SCORE_INF;
    const bool bImproving = !bInCheck && (nEvalBefore == -SCORE_INF || nEval > nEvalBefore);
    const Move nPrev = nPly >= 1 ? c.t.aPlyMove[nPly - 1] : 0;
    PvLine childPv;

    if (!bPvNode && !bInCheck && !nExcluded && nBeta > -MATE_BOUND && nBeta < MATE_BOUND) {
        // A static score far above beta at low depth stands.
        if (nDepth <= 7 && nEval - 80 * nDepth >= nBeta) {
            c.st.nFutilityPrunes++;
            return nEval;
        }
        // One far below alpha is checked by the quiescence search alone.
        if (nDepth <= 3 && nEval + 200 + 150 * nDepth <= nAlpha) {
            const int q = StrongQuiesce(c, pos, nAlpha, nAlpha + 1, nPly, &childPv);
            if (StrongStopped(c)) return 0;
            if (q <= nAlpha) {
                c.st.nRazorReductions++;
                return q;
            }
        }
        // Null move: pass, and if a reduced search still fails high, so does this node. Never
        // with pawns alone (zugzwang); verified at high depth.
        const int r = 4 + nDepth / 4 + std::min((nEval - nBeta) / 200, 3);
        const bool bTableSaysLow =
            bHit && hit.nBound == BOUND_UPPER && nTableScore < nBeta && hit.nDepth >= nDepth - r;
        if (bNullOk && nDepth >= 2 && nEval >= nBeta && HasPieces(pos) && !bTableSaysLow) {
            Position nullPos;
            MakeNullMove(pos, &nullPos, nPly);
            c.t.aPlyMove[nPly] = 0;
            int s = -StrongSearch(c, &nullPos, nDepth - r, -nBeta, -nBeta + 1, nPly + 1, !bCutNode, false,
                                  nHere + 1, &childPv);
            if (StrongStopped(c)) return 0;
            if (s >= nBeta) {
                // A mate found after passing proves nothing about this node.
                if (s >= MATE_BOUND) s = nBeta;
                if (nDepth < 12) {
                    c.st.nNullCuts++;
                    return s;
                }
                const int v = StrongSearch(c, pos, nDepth - r, nBeta - 1, nBeta, nPly, false, false,
                                           nNullFloor, &childPv);
                if (StrongStopped(c)) return 0;
                if (v >= nBeta) {
                    c.st.nNullCuts++;
                    return s;
                }
            }
            c.st.nNullFails++;
        }
    }

    // Without a table move a PV node first searches shallower to find one; any other node is
    // searched a ply shallower (the move is cheaper to find at the next visit).
    if (!nTableMove) {
        if (bPvNode && nDepth >= 3) {
            StrongSearch(c, pos, nDepth - 2, nAlpha, nBeta, nPly, bCutNode, false, nNullFloor, &childPv);
            if (StrongStopped(c)) return 0;
            if (childPv.nLength > 0 && IsMoveValid(pos, childPv.anMoves[0])) nTableMove = childPv.anMoves[0];
        } else if (!bPvNode && nDepth >= 4) {
            --nDepth;
        }
    }

    // The slot of the quiet move that last refuted the opponent's move (none after a null move).
    Move* pCounter = nPrev ? &c.t.aCounter[nMover][MovePiece(nPrev)][MoveTo(nPrev)] : nullptr;
    const Move nCounter = pCounter ? *pCounter : 0;
    const Move nPrev2 = nPly >= 2 ? c.t.aPlyMove[nPly - 2] : 0;
    const ContinuationRows ctx{
        {nPrev ? ContinuationIndex(nMover ^ 1, nPrev) : -1, nPrev2 ? ContinuationIndex(nMover, nPrev2) : -1}};
    MovePicker picker(pos, c.t, ctx, nTableMove, nCounter, nPly, bInCheck);
    // The only evasion is searched a ply deeper (bounded by the ply, as every extension).
    const bool bExtendOk = nPly < 2 * c.t.nRootDepth;
    const int nNodeExt = bInCheck && bExtendOk && picker.LegalEvasions() == 1 ? 1 : 0;
    if (nNodeExt) c.st.nSingleReplyExts++;

    // Singular extension (docs/strength.md, SPRT S3): when the table's move holds a lower bound from nearly
    // this depth and every other move, searched at half depth, falls clearly short of it, the move is the
    // only one and goes a ply deeper. When another move reaches beta too, the node cuts (two moves fail
    // high).
    int nSingularExt = 0;
    if (nDepth >= 8 && !nExcluded && nPly > 0 && bExtendOk && bHit && hit.nMove == nTableMove && nTableMove &&
        hit.nBound != BOUND_UPPER && hit.nDepth >= nDepth - 3 && std::abs(nTableScore) < MATE_BOUND) {
        const int nSingularBeta = nTableScore - 2 * nDepth;
        const int s = StrongSearch(c, pos, (nDepth - 1) / 2, nSingularBeta - 1, nSingularBeta, nPly, bCutNode,
                                   false, nNullFloor, &childPv, nTableMove);
        if (StrongStopped(c)) return 0;
        if (s < nSingularBeta)
            nSingularExt = 1;
        else if (nSingularBeta >= nBeta)
            return nSingularBeta;
    }

    const int nAlphaIn = nAlpha;
    int nBest = -SCORE_INF, nMoveCount = 0, nQuiets = 0;
    Move nBestMove = 0;
    Move aQuiets[64];
    Position child;
    bool bKiller, bBad;
    while (const Move m = picker.Next(&bKiller, &bBad)) {
        if (m == nExcluded) continue;
        const LineMove made(c.w, m, pos, &child, nPly);
        if (AttackedBy(KingSquare(child, nMover), &child, nMover ^ 1)) continue;
        ++nMoveCount;
        // The child's bucket is on its way while this node decides about the move.
        TablePrefetch(TableKey(child));
        child.nInCheck = uint8_t(AttackedBy(KingSquare(child, nMover ^ 1), &child, nMover));
        const bool bGivesCheck = child.nInCheck != 0;
        const bool bQuiet = IsQuiet(m);

        // Skip, extend, reduce (plan.cpp).
        const PlanNode node{nDepth,  nAlpha,   nBeta,    nEval,     nBest,     nNodeExt,
                            bPvNode, bInCheck, bCutNode, bExtendOk, bImproving};
        // The plan counts 6000 of history for a ply of reduction; the two tables together, 8000.
        const int nHistory = bQuiet ? QuietScore(c.t, ctx, nMover, m) * 3 / 4 : 0;
        const PlanMoveInfo info{m, nMoveCount, bGivesCheck, bKiller, bBad, nHistory};
        const MovePlan plan = PlanMove(node, pos, info);
        if (plan.bPruned) {
            c.st.nExtPrunes++;
            continue;
        }
        const int nNewDepth = nDepth - 1 + std::max(plan.nExtension, m == nTableMove ? nSingularExt : 0);
        const int r = plan.nReduction;
        if (r > 0) c.st.nLmrReductions++;
        if (plan.nExtension > nNodeExt) c.st.nCheckExts++;

        c.t.aPlyMove[nPly] = m;
        // The first move with the full window; later ones with a null window, reduced, then at
        // full depth when they beat alpha, then as a PV node when they lie inside the window.
        int s;
        if (nMoveCount == 1) {
            s = -StrongSearch(c, &child, nNewDepth, -nBeta, -nAlpha, nPly + 1, bPvNode ? false : !bCutNode,
                              true, nNullFloor, &childPv);
        } else {
            const bool bChildCut = bPvNode || !bCutNode;
            c.st.nZwSearches++;
            s = -StrongSearch(c, &child, nNewDepth - r, -nAlpha - 1, -nAlpha, nPly + 1, bChildCut, true,
                              nNullFloor, &childPv);
            if (s > nAlpha && r > 0 && !StrongStopped(c)) {
                c.st.nReReductions++;
                s = -StrongSearch(c, &child, nNewDepth, -nAlpha - 1, -nAlpha, nPly + 1, bChildCut, true,
                                  nNullFloor, &childPv);
            }
            if (s > nAlpha && s < nBeta && !StrongStopped(c)) {
                c.st.nReSearches++;
                s = -StrongSearch(c, &child, nNewDepth, -nBeta, -nAlpha, nPly + 1, false, true, nNullFloor,
                                  &childPv);
            }
        }
        if (StrongStopped(c)) return 0;

        if (s > nBest) {
            nBest = s;
            if (s > nAlpha) {
                nBestMove = m;
                if (bPvNode) SetLine(pv, m, childPv, s);
                if (s >= nBeta) {
                    if (bQuiet) {
                        AddKiller(c.t, nPly, m);
                        if (pCounter) *pCounter = m;
                        AddHistory(c.t, ctx, nMover, m, aQuiets, nQuiets, nDepth);
                    }
                    break;
                }
                nAlpha = s;
            }
        }
        if (bQuiet && nQuiets < 64) aQuiets[nQuiets++] = m;
    }

    // Mate or stalemate (moves skipped by pruning count as legal); without the excluded move,
    // a fail low.
    if (nMoveCount == 0) return nExcluded ? nAlpha : bInCheck ? nPly - MATE : 0;
    if (nExcluded) return nBest;

    const int nBound = nBest >= nBeta ? BOUND_LOWER : nBest > nAlphaIn ? BOUND_EXACT : BOUND_UPPER;
    TableStore(nKey, nDepth, nBound, ScoreToHash(nBest, nPly), nBestMove);
    return nBest;
}
