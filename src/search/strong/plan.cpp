// The newer search's decisions for one move of a node (SearchStyle Strong): whether it is
// skipped, extended, and how far its first null-window search is reduced. Kept apart from the
// node so that each rule can be checked at its boundaries.
#include <algorithm>
#include <cmath>

#include "search/search.h"
#include "search/strong/ordering.h"
#include "search/strong/strong.h"

namespace {

// Whole-ply reductions by depth and move number: log × log, so that a late move at a deep node
// gives up several plies and an early one at a shallow node none.
struct ReductionTable {
    int8_t an[64][64];
    ReductionTable() {
        for (int d = 0; d < 64; d++)
            for (int n = 0; n < 64; n++)
                an[d][n] = int8_t(d == 0 || n == 0 ? 0 : 0.75 + std::log(d) * std::log(n) / 2.25);
    }
};
const ReductionTable kReductions;

}  // namespace

int ReductionPlies(int nDepthPlies, int nMoveNumber) {
    const int d = std::clamp(nDepthPlies, 0, 63);
    const int n = std::clamp(nMoveNumber, 0, 63);
    return kReductions.an[d][n];
}

MovePlan PlanMove(const PlanNode& node, const Position* pos, const PlanMoveInfo& mv) {
    MovePlan plan{false, node.nNodeExt, 0};
    const int d = node.nDepth;
    const Move m = mv.nMove;
    const bool bQuiet = !MoveCaptured(m) && !MovePromo(m);
    const bool bPv = node.bPvNode;

    // Pruning, once a move has a score that is not a mate against us, never out of check or
    // into one.
    if (!node.bInCheck && !mv.bGivesCheck && node.nBestScore > -MATE_BOUND) {
        if (bQuiet && !bPv) {
            // Late moves at low depth: after 3 + d² moves the rest are hopeless, after half as
            // many when the position is not improving.
            if (d <= 8 && mv.nNumber > (3 + d * d) / (node.bImproving ? 1 : 2)) plan.bPruned = true;
            // Futility: a quiet move cannot lift a static score this far below alpha.
            if (d <= 6 && !mv.bKiller && node.nStaticEval + 100 + 100 * d <= node.nAlpha) plan.bPruned = true;
        }
        // A move that loses material by exchange, at low depth.
        if (!plan.bPruned && MoveKind(m) == KIND_NORMAL && d <= 7 && (bQuiet || mv.bBad))
            plan.bPruned = Exchange(pos, m) < (bQuiet ? -30 * d * d : -100 * d);
        if (plan.bPruned) return plan;
    }

    // A check that does not hang material is searched a ply deeper (bounded by the ply, as
    // every extension); extending sacrificing checks too lost (docs/strength.md, SPRT S6).
    if (mv.bGivesCheck && plan.nExtension == 0 && node.bExtendOk && !mv.bBad &&
        (!bQuiet || Exchange(pos, m) >= 0))
        plan.nExtension = 1;

    // Late-move reduction of quiet moves and losing captures, never below one ply left.
    if (d >= 3 && mv.nNumber >= (bPv ? 3 : 2) && !node.bInCheck && (bQuiet || mv.bBad)) {
        int r = ReductionPlies(d, mv.nNumber);
        if (bPv) --r;
        if (node.bCutNode) ++r;
        if (!node.bImproving) ++r;
        if (mv.bKiller) --r;
        // A check one ply less, not never (never reducing checks lost: docs/strength.md, SPRT S4).
        if (mv.bGivesCheck) --r;
        if (bQuiet) r -= mv.nHistory / 6000;
        plan.nReduction = std::clamp(r, 0, std::max(d - 1 + plan.nExtension - 1, 0));
    }
    return plan;
}
