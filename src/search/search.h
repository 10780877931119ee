// What both searches share, and the root driver over them: the records a search passes around
// (the principal variation, the root driver's stack entry), the root filter, node counts, the
// null move, the iterative-deepening and think drivers, time control, output, playing strength
// and the dump files. The two designs live in folders of their own (search/strong, the default,
// and search/classic, the first design), neither including the other; the driver reaches the
// one in use through a SearchDesign record, chosen when a search starts.
//
// Units: depth and ply in quarter plies (ONE_PLY = 4) in the first design, whole plies in the
// default; plyIndex = ply index from the root (at most 127). Scores in centipawns from the side
// to move; SCORE_INF, MATE and MATE_BOUND are in search/hash.h.
//
// Threads: per-thread state (node counts, the line of repetition signatures, the irreversible-
// move marker) is indexed by the worker number (0..kMaxThreads-1). Shared: the transposition
// table, the settings and the stop flags.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "board/board.h"
#include "core/stats.h"
#include "movegen/movegen.h"
#include "nnue/nnue.h"
#include "search/hash.h"

inline constexpr int ONE_PLY = 4;

// ---------------------------------------------------------------------------------------
// Records.

// A principal variation, filled by every search call for its caller.
struct PvLine {
    uint32_t anMoves[kMaxPly];  // the line from this node on
    int32_t nLength;            // valid moves in anMoves
    int32_t nScore;             // score of the node; -SCORE_INF while no move has been scored
    int32_t nIteration;         // root only: iteration number in plies (root driver)
    int32_t nDepth;             // 0 at a leaf, child's nDepth + 1 per move, stored depth for a table line
    int32_t nSelDepth;          // root only: selective depth when the iteration ended (root driver)
};
static_assert(sizeof(PvLine) == 532);

// One node's entry, passed by pointer to its children. A node works on a copy of the entry it
// was given and hands that copy to its children (with the capture fields and expected node type
// of the move being searched); bLastIteration flows back up: a node writes its copy's flag into
// the entry it was given before it returns.
struct SearchStack {
    int32_t nBudget;         // per-move budget in whole seconds at the start of the search
    int32_t nRootMove;       // number of the root move being searched (written by the root node)
    int32_t nRootScore;      // score of the last completed iteration
    int32_t nCaptureSq;      // To of the move that led here if it captured, else -1
    int32_t nCapturedType;   // the type it captured, else -1
    int32_t nNodeType;       // expected node type: 0 PV, 1 cut, -1 all
    uint8_t bLastIteration;  // ask the root driver to stop after this iteration
};
static_assert(sizeof(SearchStack) == 28);

// Node types.
enum : int { NODE_PV = 0, NODE_CUT = 1, NODE_ALL = -1 };

// The root moves a search may choose from: only those of aOnly when nOnly > 0 ("go
// searchmoves"), never those of aSkip (the lines MultiPV has found already this iteration).
// Written by the root driver between searches of the root, read by the picker's root phase,
// which hands out no other move.
struct RootFilter {
    Move aOnly[kMaxMoves];
    int nOnly;
    Move aSkip[kMaxMoves];
    int nSkip;
};
extern RootFilter rootFilter;
bool RootMoveAllowed(Move m);
inline bool RootFiltered() {
    return rootFilter.nOnly > 0 || rootFilter.nSkip > 0;
}

// pv = m followed by the child's line (depth one more), with score nScore (stored atomically).
void SetLine(PvLine* pv, Move m, const PvLine& child, int nScore);
// Relaxed atomic access to a word of a shared table.
template <class T>
inline T RelaxedLoad(const T& x) {
    return std::atomic_ref<T>(const_cast<T&>(x)).load(std::memory_order_relaxed);
}
template <class T>
inline void RelaxedStore(T& x, T v) {
    std::atomic_ref<T>(x).store(v, std::memory_order_relaxed);
}

// ---------------------------------------------------------------------------------------
// Per-search and per-thread data.

// Deepest plyIndex reached in the current search (the root driver clears it per search; any
// thread may raise it).
extern std::atomic<int> nSelDepth;
// Node total (nNodes + nQNodes of all workers) at which the next progress line is printed in
// UCI mode (the root driver starts it at 2,000,000).
extern std::atomic<uint64_t> nNextInfoNodes;

// nNodes + nQNodes summed over the search workers.
uint64_t SearchNodeTotal();

// The position after passing: side, keys, half-move clock and en-passant square. The node is at
// nPlyIndex; the net's accumulator stack learns that its child changed no piece.
void MakeNullMove(const Position* pos, Position* out, int nPlyIndex);

// ---------------------------------------------------------------------------------------
// The search designs (design.cpp). Each design fills one record of what the root driver needs
// of it; the engine's start-up registers both (they sit above this folder and are never
// included here), and the SearchStyle option chooses between them.
struct Worker;
struct SearchDesign {
    const char* szName;  // the SearchStyle value: "Strong" or "Classic"
    // One search of the root by worker 0 at nIteration plies, window (nAlpha, nBeta).
    int (*pRootSearch)(const Position* root, int nIteration, int nAlpha, int nBeta, PvLine* line,
                       SearchStack* ss);
    // A new search of root, once the book has not answered and the root has moves (its tables,
    // its helpers started); its end (the helpers stopped).
    void (*pStartSearch)(const Position& root);
    void (*pEndSearch)();
    // A helper's share of the search (its job JOB_SPLIT or JOB_HELP).
    void (*pHelperJob)(Worker& w);
    // A stop interrupted the root search after a later move had proved better at full depth.
    bool (*pProvedLater)();
    // The aspiration rule (see WidenWindow).
    bool (*pWidenWindow)(int nScore, int* pnRetries, int* pnAlpha, int* pnBeta);
    // The table under the design's rules: whether it holds m for pos at least nDepth plies
    // deep, an exact line entry stored at ply nPly, the move for pos (0: none; pseudo-legality
    // the caller's), and the move of a continuation line (slot 0 only under the first design).
    bool (*pTableHolds)(const Position& pos, Move m, int nDepth);
    void (*pStoreLine)(const Position& pos, int nDepth, int nPly, int nScore, Move m);
    Move (*pTableMove)(const Position& pos);
    Move (*pContinuationMove)(const Position& pos);
    // Every ordering table to zero (a new game: both designs' tables, whichever plays).
    void (*pResetTables)();
    // The newer clock: a soft target per move below the hard limit, iterations planned against
    // it with the best move's stability, 20 moves to go by default, a failing high kept at a
    // stop; the first design's budget extensions otherwise.
    bool bSoftClock;
    // The evaluation cache keyed without the half-move clock (up to 50 plies).
    bool bEvalKeyWithoutClock;
    // Its killer rows for the dump file (null when it has none to dump).
    Move* apDumpKillers[2];
};
// Start-up registers both designs; SetSearchStyle chooses ("Classic" for the first design),
// ActiveDesign is the one a search starts with.
void RegisterSearchDesigns(const SearchDesign* pStrong, const SearchDesign* pClassic);
void SetSearchStyle(bool bClassic);
bool SearchStyleIsClassic();
const SearchDesign& ActiveDesign();
// The first design's record, for what every search keeps of it (the dump's killers).
const SearchDesign& ClassicDesignRecord();
// Every registered design's ordering tables to zero.
void ResetAllDesignTables();

// ---------------------------------------------------------------------------------------
// Root driver (iterate.cpp).

// Score the engine's last search returned for each colour: the centre of the first aspiration
// window, and part of the mate-stop and blunder rules. NewGame and "loaddump" set it.
extern int anLastScore[2];
// Seconds from the search start to the end of each iteration's last search call (index =
// iteration number). Written and read by the thread running the root driver.
inline constexpr int kMaxIterations = 255;
extern double adIterTime[kMaxIterations + 1];

// One search of pos: the book first, then iterations of 1..nMaxDepth plies with aspiration
// windows, the per-iteration output, the stop rules, and finally the principal variation
// written back into the table. Returns the score of the last completed iteration with its line
// in *result; when no iteration completed, *result is empty and the first window's centre is
// returned. aTestMoves (nTestMoves entries) is the EPD runner's list of solutions: iterating
// stops once a completed iteration's first move is one of them. nStartMs is the moment (NowMs)
// the search's time counts from, -1 for the call itself (the think driver passes the moment the
// job was handed over, so that allocating the tables counts against the budget).
// With nMultiPv > 1 each iteration searches the root again for each further line, without the
// moves of the lines before it, and prints them all, best first ("multipv K"); the result is
// the best of them. rootFilter.aOnly ("go searchmoves") limits the root moves (those not legal
// here are dropped; none left means all); nGoMate > 0 ends the search at the first iteration
// that proves a mate in that many moves or fewer. The book is not asked for a mate search.
int IterativeDeepening(const Position* pos, int nMaxDepth, PvLine* result, bool bShowBoard,
                       const Move* aTestMoves = nullptr, int nTestMoves = 0, int64_t nStartMs = -1);

// Aspiration after a search of the root returned nScore in (*pnAlpha, *pnBeta): false when the
// score lies inside (the iteration is complete). Otherwise the window for the next attempt: the
// first failure widens the failing side by the miss plus one, at least 60, and moves the other
// side 20 along; every later one opens the full window.
bool WidenWindow(int nScore, int* pnRetries, int* pnAlpha, int* pnBeta);

// Whether another iteration can finish in a clock-based budget: each iteration is assumed to
// take bf times longer than the last, bf = (tLast - tPrev) / tPrev from the end times of the last
// two; it does not fit when tLast + bf * tLast exceeds 1.2 * dBudget. Iterations too fast to
// measure (tPrev 0) always fit. *pdBf and *pdEstimate receive the figures when given.
bool NextIterationFits(double tPrev, double tLast, double dBudget, double* pdBf = nullptr,
                       double* pdEstimate = nullptr);

// The move to play when the search left no line: the best root move of an interrupted first
// iteration, else the table's move for the root, else the first legal move; 0 only when pos
// has no legal move. Every candidate is checked for pseudo-legality and legality.
Move FallbackMove(const Position* pos);

// ---------------------------------------------------------------------------------------
// Time control (timecontrol.cpp).

// Clock (NowMs) at the start of the running search; elapsed times count from here (a ponder
// search that became a normal one keeps its start).
extern std::atomic<int64_t> nSearchStartTicks;
// Set by the root driver while it runs: only then does the clock limit a search (a bare
// SearchFull call, as the tests make, stops only on bStopSearch or the node limit).
extern std::atomic<bool> bSearchClock;
// Seconds since nSearchStartTicks.
double SearchElapsed();

// True when the search must stop now (does not set bStopSearch itself). Called every 1024
// nodes; with a clock-based budget it may extend the budget of the engine's side (and then set
// ss->bLastIteration).
bool NeedToAbortMove(SearchStack* ss);
// True once a thread has searched 1024 nodes since it last read the clock (and then counts
// anew). Counted from the last reading, not by multiples of 1024: most nodes end before the
// places where the clock is read (stand pat, table cuts, the last ply), and a multiple falling
// on one of them was a reading missed, which let a search run tens of milliseconds past its
// hard limit at fast controls.
inline bool ClockReadDue(SearchStats& st) {
    const uint64_t n = st.nNodes.Get() + st.nQNodes.Get(), nLast = st.nClockReadAt.Get();
    if (n >= nLast && n - nLast < 1024) return false;
    st.nClockReadAt.Set(n);
    return true;
}

// The engine side's per-move budget in seconds; the search may raise it while other threads
// read it, so it is accessed atomically. A side outside 0..1 reads as no budget (0).
double MoveBudget(int nSide);
void SetMoveBudget(int nSide, double dSeconds);

// ---------------------------------------------------------------------------------------
// Search output (output.cpp).

// Number of leading moves of aMoves[0..n) that are pseudo-legal and legal in turn from pos (a
// line read from the table or the book is checked before it is shown or played). The position
// after them goes to *end when given.
int ValidLineLength(const Position* pos, const Move* aMoves, int n, Position* end = nullptr);

// Moves read from the table after pos (slot 0 of each bucket, each checked), at most nMax;
// returns their number. None when the table is disabled.
int HashContinuation(const Position* pos, int nMax, Move* aOut);

// Playing to a rating (UCI_LimitStrength and UCI_Elo): the nodes a move may use (0: no
// limit), the lines searched to choose among, and the line chosen (its index, 0 the best) from
// lines sorted best first, the choice varied by nSeed.
int64_t StrengthNodeLimit();
int StrengthWeakness();
inline int StrengthLines() {
    return StrengthWeakness() > 0 ? 4 : 1;
}
int ChooseWeakerLine(const PvLine* aLines, int nLines, uint64_t nSeed);

// Win, draw and loss per mille (adding up to 1000) for the side to move of pos at score nScore,
// from a model of the score and the material left; mate scores are sure results.
struct Wdl {
    int nWin, nDraw, nLoss;
};
Wdl WdlOf(const Position& pos, int nScore);

// The iteration line for a GUI: "info score ... pv ...", then the table's continuation. The
// score is "cp N", or "mate N" (moves, negative when the side to move is mated) beyond
// MATE_BOUND, followed under UCI_ShowWDL by "wdl W D L". A line of several (MultiPV) carries
// its number, "multipv K", after the depths.
std::string FormatUciInfo(const Position* pos, const PvLine& line, int nIteration, int nAlpha, int nBeta,
                          double dSeconds, uint64_t nNodes, int nSelDepthPlies, double dHashFull,
                          int nMultiPvIndex = 0);
// The console iteration line (SAN with move numbers counted from nFullMove, "(h)" on table
// moves).
std::string FormatConsoleLine(const Position* pos, const PvLine& line, int nAlpha, int nBeta, double dSeconds,
                              uint64_t nNodes, int nFullMove);
// The two above with the search's own figures; the UCI line also goes to the dump log at trace
// level 3.
void PrintUciInfo(const Position* pos, const PvLine& line, int nIteration, int nAlpha, int nBeta,
                  int nMultiPvIndex = 0);
void PrintConsoleLine(const Position* pos, const PvLine& line, int nAlpha, int nBeta);
// The UCI progress line "info currmovenumber ..."; a null szMove repeats the last number and
// move printed in this search (a line without them when there is none yet). The move is in
// coordinate notation. Safe from any thread.
void PrintCurrMove(int nNumber, const char* szMove, uint64_t nNodeTotal, double dHashFull);
// The progress line without a move once the node total passes nNextInfoNodes, which then moves
// on by a step that grows with the total (every search's nodes call it).
void PrintProgressWhenDue(uint64_t nNodeTotal);
// Forgets the remembered progress move (start of a search).
void ResetCurrMove();

// ---------------------------------------------------------------------------------------
// Think driver (think.cpp) and dump files (dump.cpp).

// Set by "go infinite": a search that ends by itself holds its best move until "stop", as a
// ponder search holds it until "ponderhit" or "stop".
extern std::atomic<bool> bInfiniteSearch;

// New game (newgame.cpp): start position, hash tables released (each user allocates a missing
// one again at the then current size), book reloaded, statistics, history and killers cleared.
void NewGame(Position* pos);
void FreeHashTables();
void ResetSearchStats();
// Clears the killer tables and the history table.
void ResetHistoryTables();

// Turns the clock settings into per-move time budgets and sets the low-time flags
// (timecontrol.cpp).
void AllocateTime();

// The game the engine's move is played in belongs to the console, which fills this in at
// start-up: pPlayMove plays m in the game if the game still stands at the searched root (its
// key) and says whether it did; pShowGame prints the game's board.
struct GameHooks {
    bool (*pPlayMove)(uint64_t nRootKey, Move m) = nullptr;
    void (*pShowGame)() = nullptr;
};
extern GameHooks gameHooks;

// Job 4 of worker 0: one search of pos, then exactly one "bestmove" line in UCI mode (or the
// console's "Making move" and board), the game move played on the engine's position, and the
// statistics CSV line. Time counts from nStartMs (NowMs; -1 for now).
void Think(const Position* pos, int64_t nStartMs = -1);

// "QM_1.04.dump": the three hash tables (WriteDump), then the killers, the first 600 game
// history entries, worker 0's irreversible-move marker and anLastScore (appended by the root
// driver at trace level 3).
inline constexpr int kDumpHistoryEntries = 600;
extern const char* const kDumpFileName;
bool WriteDump(const char* szName);
bool AppendDumpState(const char* szName);
// Expected size of a dump for the current table-size settings.
uint64_t DumpFileBytes();
// The "loaddump" command: the tables at the current sizes and the search state from a dump.
// A missing file, or one whose size does not fit the current table sizes, is reported and
// changes nothing. Call only while no search runs.
bool LoadDump(const char* szName);
