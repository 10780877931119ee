// The default search (SearchStyle Strong): a principal-variation search in whole plies with
// late-move reductions, null move, futility, late-move and exchange pruning (search.cpp), its
// root and helpers (root.cpp), the per-move plan (plan.cpp), its own rules for the shared table
// (table.cpp), and its move picker and ordering tables (picker.cpp, history.cpp), all per worker.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "board/board.h"
#include "core/stats.h"
#include "movegen/movegen.h"
#include "search/hash.h"
#include "search/search.h"
#include "search/threads.h"

// The newer search's decisions for one move (SearchStyle Strong), depths in whole plies. The
// node's figures:
struct PlanNode {
    int nDepth;
    int nAlpha, nBeta;  // the window now (alpha raised by the moves searched)
    int nStaticEval;    // -SCORE_INF in check
    int nBestScore;     // best score so far, -SCORE_INF before the first
    int nNodeExt;       // the node's own extension (the only evasion)
    bool bPvNode;       // searched with an open window (alpha may since have risen to beta - 1)
    bool bInCheck, bCutNode;
    bool bExtendOk;  // false once the line is twice the iteration's depth
    // The static score stands above the one of this side's last turn (or either was in check).
    bool bImproving;
};
// The move's:
struct PlanMoveInfo {
    Move nMove;
    int nNumber;  // the node's legal moves so far, this one included
    bool bGivesCheck, bKiller;
    bool bBad;     // a capture or promotion that loses material
    int nHistory;  // the worker's history of a quiet move
};
// Skipped, or searched at depth - 1 + nExtension, a later move first nReduction shallower.
struct MovePlan {
    bool bPruned;
    int nExtension;
    int nReduction;
};
MovePlan PlanMove(const PlanNode& node, const Position* pos, const PlanMoveInfo& mv);
// The late-move reduction table in whole plies (0 for the first move or no depth).
int ReductionPlies(int nDepthPlies, int nMoveNumber);

// ---------------------------------------------------------------------------------------
// The newer search (SearchStyle Strong; strong.cpp, strongroot.cpp). Every worker runs its own
// iterative deepening over the shared table ("lazy" parallel search): worker 0 under the root
// driver, which owns the clock, the output and the move played; the helpers from a copy of the
// root, at depths staggered so that they do not all search the same tree. Each worker keeps its
// own move-ordering tables and root moves, so that nothing in the tree is written by two
// threads but the table.

// Root search of one iteration of nDepthPlies by worker nThread (window nAlpha, nBeta): the
// score, and the line of the best move searched to the end in *pvOut. ss is the root driver's
// entry (worker 0 reads the clock through it).
int StrongRootSearch(const Position* root, int nDepthPlies, int nAlpha, int nBeta, PvLine* pvOut,
                     SearchStack* ss, Worker& w);
// The root moves of worker nThread for a new search of root, and its killers cleared.
void StrongPrepareRoot(const Position& root, Worker& w);
// Every worker's history and killers to zero (a new game).
void StrongResetTables();
// The helpers (workers 1 .. nNumThreads - 1) search root until StopStrongHelpers, which
// returns once all of them are idle again.
void StartStrongHelpers(const Position& root);
void StopStrongHelpers();
// A helper's job (JOB_HELP).
void StrongHelperSearch(Worker& w);
// Set while the helpers are to stop (their searches end as at a stop; worker 0's goes on).
extern std::atomic<bool> bHelpersStop;

// What a node of the newer search needs of its worker.
struct StrongNode {
    Worker& w;
    StrongThread& t;  // w.strong
    SearchStats& st;
    uint64_t* aHist;  // the repetition signatures of the worker's line (SearchHistory)
    SearchStack* ss;  // the root driver's entry: worker 0 reads the clock through it
};
// A node below the root: depth and ply in whole plies; bCutNode when a cut is expected there;
// bNullOk false right after a null move (and for the searches that verify or find a move);
// nNullFloor the game ply of the last null move's child (no repetition reaches across it);
// nExcluded a move left out (the singular test: the node neither cuts on nor stores into its
// own table entry then).
int StrongSearch(StrongNode& c, const Position* pos, int nDepth, int nAlpha, int nBeta, int nPly,
                 bool bCutNode, bool bNullOk, int nNullFloor, PvLine* pv, Move nExcluded = 0);
int StrongQuiesce(StrongNode& c, const Position* pos, int nAlpha, int nBeta, int nPly, PvLine* pv);
bool StrongStopped(const StrongNode& c);
// After a node is counted: worker 0 reads the clock and prints progress every 1024 of its nodes.
void StrongCountNode(StrongNode& c);
// Whether the signature nSig at game ply nHere repeats one after nFloor: once inside the
// search, twice before its root.
bool StrongRepeats(const StrongNode& c, int nHere, int nFloor, uint64_t nSig);

// ---------------------------------------------------------------------------------------
// The newer search's use of the same table (SearchStyle Strong): the same buckets and slot
// layout (a dump holds either), read and written under other rules:
//  - the key leaves out the half-move clock, so that transpositions reached with different
//    clocks share their entry (the search refuses cuts near the fifty-move limit instead), and
//    is mixed so that the bucket and the check word come from different bits;
//  - the check word is the key's low half XOR both halves of the data word: a slot torn by two
//    threads' stores fails the check and reads as a miss;
//  - the age field holds a generation counted per search; a result for the same position
//    replaces the old one when it is exact, nearly as deep (two plies) or from an older search,
//    and a result without a move keeps the old move; elsewhere the slot to give up is the
//    emptiest, then the oldest, then the shallowest;
//  - quiescence results are kept at depth 0.
struct TableHit {
    Move nMove;  // 0 = none; not checked against any position
    int nScore;  // node-relative (ScoreFromHash converts it for a ply)
    int nDepth;  // plies
    int nBound;
};
uint64_t TableKey(const Position& pos);
bool TableProbe(uint64_t nKey, TableHit* out);
// Asks for the bucket of nKey to be brought into the cache (a probe is coming).
void TablePrefetch(uint64_t nKey);
void TableStore(uint64_t nKey, int nDepthPlies, int nBound, int nScore, Move m);
// A new search: the generation its stores carry.
void TableNewSearch();
// The table's move for pos (0 when there is none); pseudo-legality is the caller's to check.
Move TableMoveFor(const Position& pos);

// ---------------------------------------------------------------------------------------
// The design as the root driver sees it (design.cpp).
const SearchDesign& StrongDesign();
