// The first design's search (SearchStyle Classic), kept exactly as it was designed: a
// principal-variation search in quarter plies with its per-move rules (ExtendOrPrune), its
// quiescence, split points that share PV nodes with idle helpers, its own rules for the shared
// transposition table, and a staged move picker over killers, history and root tables that all
// workers share.
//
// Threads: every function here takes the worker number (0..kMaxThreads-1) of the calling search
// thread. The ordering tables (killers, history) are shared by all workers and touched only
// through relaxed atomic accesses (RelaxedLoad / RelaxedStore), so concurrent workers may lose an
// update but never race.
#pragma once

#include <atomic>
#include <cstdint>

#include "board/board.h"
#include "movegen/movegen.h"
#include "search/hash.h"
#include "search/search.h"
#include "search/threads.h"

// ---------------------------------------------------------------------------------------
// The move picker (picker.cpp).

// Picker phases.
enum : int {
    PHASE_HASH = 1,
    PHASE_START = 2,
    PHASE_EVASIONS = 3,
    PHASE_CAPTURES = 4,
    PHASE_GOOD_CAPTURES = 5,
    PHASE_KILLER1 = 6,
    PHASE_KILLER2 = 7,
    PHASE_QUIETS = 8,
    PHASE_QUIETS_NEXT = 9,
    PHASE_BAD_CAPTURES = 10,
    PHASE_BAD_CAPTURES_NEXT = 11,
    PHASE_SORTED_BATCH = 12,
    PHASE_DONE = 13,
    PHASE_ROOT = 14,
};

// One node's moves and picker state. Set nHashMove and nPhase (see StartPicker) before the
// first NextMove call.
struct MoveList {
    Move aMoves[kMaxMoves];
    int aScores[kMaxMoves];
    Move aTried[kMaxMoves];  // owned by the search
    Move nHashMove;
    Move nKiller1Played;
    Move nKiller2Played;
    int nCount;
    int nGoodCaptures;
    int nBadCaptures;
    int nIndex;  // index in aMoves of the move handed out last
    int nEnd;    // one past the last index of the batch being handed out
    int nPhase;
    int nReturned;  // moves handed out so far at this node
    bool bDone;     // the node has no more moves
};

// Killer, history and root tables shared by the searches (written by the search, read here;
// defined in picker.cpp). anHistory is indexed [colour][piece type - 1][destination].
extern Move anKiller1[kMaxPly];
extern Move anKiller2[kMaxPly];
extern int anHistory[2][6][64];
extern MoveList RootMoves;

// Prepares the picker: nPhase PHASE_HASH when nHashMove != 0 else PHASE_START (either value
// given is corrected by nHashMove); PHASE_ROOT at the root; PHASE_CAPTURES for perft (no hash
// move, no evasion batch).
void StartPicker(MoveList* list, Move nHashMove, int nPhase);
// Hands out the next move by value (0 when the node is exhausted; later calls return 0 too) and
// writes its ordering score: 1 for the hash move, 0 for a killer, the sorted score otherwise.
// list->nReturned counts the moves handed out (1 after the first). Order at an ordinary node:
// hash move, good captures, killer 1, killer 2, quiet moves by history, bad captures; in check
// (bInCheck, from PHASE_HASH/PHASE_START) one sorted batch of evasions. nKillerRow is the ply
// index of the killer tables. Not thread-safe: a shared list needs its owner's lock.
Move NextMove(const Position* pos, MoveList* list, int nKillerRow, bool bInCheck, int* pnScore = nullptr);

// Sorts the nCount entries from index first by score, highest first (moves travel with scores).
void SortMoves(MoveList* list, int first);

// ---------------------------------------------------------------------------------------
// Shared move-ordering tables (anKiller1, anKiller2, anHistory and RootMoves live in
// movegen/movegen.h). Indexed [mover's colour][Piece - 1][To]. The counts start at 1 so that the
// cutoff ratio of ExtendOrPrune never divides by zero.
extern int anHistoryCutoffs[2][6][64];
extern int anHistoryTried[2][6][64];

// anHistory to 0, both counts to 1 (engine start and every new game; not between searches).
void ResetSearchHistory();
// History bookkeeping of a cutoff: the score grows by the squared depth in plies and the move
// counts as tried and as cutting off; AddHistoryTried counts a move searched before the cutoff.
// Both halve their tables when an entry reaches 30000.
void AddHistoryCutoff(int nSide, Move m, int nDepthPlies);
void AddHistoryTried(int nSide, Move m);
// A quiet cutoff move becomes the first killer of its row (the old first one moves down).
void UpdateKillers(int nRow, Move m);
// Both killer tables to 0 (the root driver, before each search).
void ClearKillers();

// ---------------------------------------------------------------------------------------
// The table under the first design's rules (table.cpp).

// What a probe hands back to the search (it copies this into its principal variation).
struct HashProbe {
    Move nMove;   // hash move (pseudo-legal in the probed position), 0 = none
    int nLength;  // 1 when nMove is set, else 0
    int nDepth;   // stored depth in plies
    int nScore;   // on a cut: the score adjusted to the ply; otherwise the raw stored score
    bool bHashMoveFound;
    bool bAvoidNull;    // a null-move search here would be expected to fail low
    bool bThreat;       // the stored node found a mate threat against the side to move
    bool bSingleReply;  // the stored node had exactly one legal move
};

// Bucket scan of the main and quiescence searches. Clears *out, then returns true on a cut
// (score in out->nScore). nDepthPlies is the required depth in whole plies.
bool ProbeHash(const Position* pos, int nDepthPlies, int nAlpha, int nBeta, int nPlyIndex, HashProbe* out);
// The decision for one matching slot (same outputs as ProbeHash; *out is not cleared).
bool ProbeHashSlot(const Position* pos, uint64_t nData, int nDepthPlies, int nAlpha, int nBeta, int nPlyIndex,
                   HashProbe* out);
// Stores a result whose mate scores are already node-relative (alpha and beta shifted alike).
// Returns false when the table is disabled or the old entry was kept.
bool StoreHash(const Position* pos, int nDepthPlies, int nScore, int nAlpha, int nBeta, Move m, bool bThreat,
               bool bSingleReply);
// Converts a root-relative mate score (and alpha, beta) to node-relative form, then stores.
bool StoreHashAtPly(const Position* pos, int nDepthPlies, int nPlyIndex, int nScore, int nAlpha, int nBeta,
                    Move m, bool bThreat, bool bSingleReply);

// Split-point spin locks (taken with an atomic exchange, released with a store): the picker
// lock around NextMove on a shared MoveList, the result lock around the shared best score and
// line (and a helper's cutoff updates).
struct SpinLock {
    std::atomic<int> nLocked{0};
    void Lock();
    void Unlock() { nLocked.store(0, std::memory_order_release); }
};
extern SpinLock lockSplitPicker;
extern SpinLock lockSplitResult;

// ---------------------------------------------------------------------------------------
// The searches.

// Quiescence search below the main search's horizon: stand pat, captures sorted by gain (the
// first losing capture ends the list), all evasions when in check, delta pruning by static
// exchange at null windows. nQDepth counts remaining levels (32 from the main search), nPlyIndex
// is in whole plies. ss is handed unchanged to NeedToAbortMove. Returns the score (also in
// pvOut->nScore) and the line in pvOut. Never stores into the transposition table.
int Quiesce(const Position* pos, int nQDepth, int nAlpha, int nBeta, PvLine* pvOut, int nPlyIndex,
            SearchStack* ss, Worker& w);

// Main alpha-beta search of one node (below one ply of depth it hands over to Quiesce).
// nDepth and nPly in quarter plies; bAllowNull is false for the child of a null move and for
// internal iterative deepening. pos->nInCheck must hold the attack kind on the side to move
// (InCheck). pos is not changed. Returns the score (also in pvOut->nScore) and the line. At ply
// 0 it is the root node: moves come in RootMoves order, their scores go back into RootMoves, and
// ss->nRootMove / ss->bLastIteration report to the root driver. The clock is consulted when the
// calling worker has searched 1024 nodes since it last read it (ClockReadDue).
int SearchFull(const Position* pos, int nDepth, int nAlpha, int nBeta, PvLine* pvOut, int nPly,
               bool bAllowNull, SearchStack* ss, Worker& w);

// The decision for one legal move, after it was made into child and before it is searched:
// *pbPruned set (and 0 returned) when the move is skipped, else the depth adjustment in quarter
// plies (the caller searches the child at nDepth - ONE_PLY + adjustment). nMoveScore is the
// picker's score of the move, nCaptureSq the node's SearchStack::nCaptureSq, nNodeExt the node's
// extension so far (ONE_PLY after a single-reply extension), nGivesCheck the child's nInCheck,
// nMoveIndex the number of moves already searched at the node, nKingTermWhite/Black the king
// values Evaluate gave for the node (EVAL_NO_KING when it gave none: the king rules are off).
int ExtendOrPrune(Move move, const Position* child, int nAlpha, int nBeta, int nMoveScore, int nCaptureSq,
                  int nNodeExt, int nDepth, int nPly, bool bInCheck, int nGivesCheck, int nMoveIndex,
                  int nStaticEval, bool* pbPruned, int nKingTermWhite, int nKingTermBlack, Worker& w);

// White and black king values of a position, computed as Evaluate computes them (ending table
// blended with the middlegame king safety by the material phase). Cached per thread for the
// last position asked.
void ChildKingTerms(const Position* pos, int* anTerms, Worker& w);

// ---------------------------------------------------------------------------------------
// Split points. Worker 0 offers a PV node to the idle helpers once its first move has been
// searched (nNumThreads >= 2). From then on the node's MoveList is shared (NextMove only under
// lockSplitPicker) and so is its PvLine (line and score written only under lockSplitResult; the
// score is read anywhere with RelaxedLoad); a helper's cutoff sets every worker's nJob to
// JOB_ABORT, which ends worker 0's move loop and makes it return the shared score. The list's
// aTried belongs to worker 0: a helper keeps the moves it searched in its own array.
struct SplitRequest {
    const Position* pPos;    // the node's position
    MoveList* pList;         // its picker (shared from now on)
    PvLine* pPv;             // its line; nScore is the node's best score
    const SearchStack* pSs;  // its local stack entry
    int nDepth;              // quarter plies
    int nAlpha;              // alpha the node was called with
    int nBeta;
    int nPly;  // quarter plies
    int nInCheck;
    int nStaticEval;
    int nNodeExt;
    bool bThreat;
    int nLastIrreversible;  // the line's last irreversible move at the node
};
// Hands the node to every idle helper; returns the mask of those that joined (bit h for worker
// h; 0: the node is not split). Worker 0 must wait for exactly these before leaving the node.
int OfferSplit(const SplitRequest& req);

// The helper's side of a split point (job JOB_SPLIT): takes moves from the shared picker and
// searches them with a null window until none are left, the search stops or a cutoff (its own
// or another worker's) ends the node.
void SplitSearch(Worker& w);

// Root moves with their last scores, for the next iteration's order. At a split root several
// workers append (under lockSplitResult); the first move of each iteration starts the list anew,
// except in the searches for MultiPV's later lines, which update the scores of their moves.
void RecordRootMove(Move m, int nScore, bool bFirst);

// ---------------------------------------------------------------------------------------
// The design as the root driver sees it (design.cpp).
const SearchDesign& ClassicDesign();
