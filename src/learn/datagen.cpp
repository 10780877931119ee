/*
 * Generates training data by self-play in several processes. RunDatagen starts workers that run
 * this same executable, and each worker plays games one after another. Each finished game goes to
 * the worker's stdout as a packet: an 8-byte header holding the byte count and the position count,
 * then the game's bytes. The parent polls the pipes, rebuilds whole packets, appends them to a
 * journal in the store, and seals the journal into a chunk each time it reaches the chunk size.
 * Inside a worker, StartGame, PlayOnGame, ThreefoldRepetition and SearchMove all share the global
 * game record and worker 0's last irreversible ply.
 */
#include "learn/datagen.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "core/log.h"
#include "core/settings.h"
#include "movegen/movegen.h"
#include "nnue/nnue.h"
#include "platform/platform.h"
#include "search/hash.h"
#include "search/search.h"
#include "search/threads.h"
#include "tools/epdtest.h"  // AllocMissingHashTables

// Passed to posix_spawn so that each worker starts with the parent's environment.
extern char** environ;

const char* const kDatagenUsage =
    "Usage: datagen [STORE] --positions N [--nodes K] [--threads T] [--seed S] [--random-plies P] "
    "[--depth D] [--hash MB] [--chunk N] [--chess960 PCT] [--eval hand|net] [--evalfile PATH]";

namespace {

// Adjudication: a score this decisive held this many plies in a row ends the game, as does a
// long run of near-zero scores once the game is past its opening and middlegame.
constexpr int kWinScore = 1000, kWinPlies = 6;
constexpr int kDrawScore = 15, kDrawPlies = 12, kDrawFromPly = 80;
constexpr int kOpeningLimit = 500;  // starts judged beyond five pawns are not played

// Adds a fixed step to the state and scrambles the sum with shifts and multiplies. The sequence
// depends on the state alone, so one seed always yields the same numbers.
uint64_t NextRandom(uint64_t* s) {
    uint64_t z = (*s += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

// Captures come first, then quiets, and each is kept only if IsLegalMove accepts it. A count of
// zero means mate or stalemate, which callers tell apart by nInCheck.
int LegalMoves(const Position& pos, Move* out) {
    Move buf[kMaxMoves];
    int n = GenerateCaptures(&pos, buf);
    n += GenerateQuiets(&pos, buf + n, kMaxMoves - n);
    int k = 0;
    for (int i = 0; i < n; i++)
        if (IsLegalMove(&pos, buf[i])) out[k++] = buf[i];
    return k;
}

// The game the worker plays lives in the search's own game record, so that the searches see
// its repetitions. A share of the games starts from Chess960 arrays, half of them with each side
// its own, so that the net meets unusual piece placements from the first moves on.
void StartGame(const DatagenOptions& opt, uint64_t* pnRng, Position* pos) {
    NewGame(pos);
    AllocMissingHashTables();
    // With a percentage of 25, only the 25 remainders 0 to 24 pass, so about one start in four is
    // Chess960.
    if (NextRandom(pnRng) % 100 < uint64_t(opt.nChess960Percent)) {
        // An index from 0 to 959, the full range Chess960BackRank decodes.
        const int w = int(NextRandom(pnRng) % 960);
        const int b = NextRandom(pnRng) % 2 ? w : int(NextRandom(pnRng) % 960);
        std::string black = Chess960BackRank(b);
        // Turns the uppercase letters into lowercase ones, because Black's pieces are lowercase in
        // a FEN.
        for (char& c : black) c = char(c - 'A' + 'a');
        const std::string fen = black + "/pppppppp/8/8/8/8/PPPPPPPP/" + Chess960BackRank(w) + " w KQkq - 0 1";
        ParseFenQuiet(pos, &game, fen.c_str());
        // Makes this position ply 0 of the record, so the repetition scan starts from it.
        game.nGamePly = 0;
        game.aGameHistory[0] = RepetitionKey(*pos);
    }
    // The game loop reads nInCheck to tell mate from stalemate, so it must be set for the starting
    // position too.
    pos->nInCheck = uint8_t(InCheck(pos));
}

void PlayOnGame(Position* pos, Move m) {
    Position next;
    MakeMove(m, pos, &next);
    // A move that resets the fifty-move counter cannot be undone, so no earlier position can
    // recur. The repetition scan stops at the ply recorded here.
    if (next.nFifty == 0) aWorkers[0].nLastIrreversible = game.nGamePly;
    *pos = next;
    pos->nInCheck = uint8_t(InCheck(pos));
    // The full-move number rises only after Black has moved.
    if (pos->bSideToMove == WHITE) ++game.nFullMove;
    // The history is indexed by ply, and the new position's key goes into the new slot.
    game.aGameHistory[++game.nGamePly] = RepetitionKey(*pos);
}

bool ThreefoldRepetition(const Position& pos) {
    const uint64_t k = RepetitionKey(pos);
    int n = 0;
    // The scan includes the current ply, so the position counts itself. A count of three means two
    // earlier occurrences.
    for (int p = game.nGamePly; p >= 0 && p >= aWorkers[0].nLastIrreversible; p--)
        if (game.aGameHistory[p] == k) n++;
    return n >= 3;
}

// No pawns, no rook or queen, and at most one minor piece a side: no one can win.
bool DeadMaterial(const Position& pos) {
    for (int c = 0; c < 2; c++) {
        const Bitboard* b = pos.bbPieces[c];
        if (b[BB_PAWN] | b[BB_ROOK] | b[BB_QUEEN]) return false;
        // Two minor pieces on one side, such as two bishops, are treated as enough to play on.
        if (PopCount(b[BB_KNIGHT] | b[BB_BISHOP]) > 1) return false;
    }
    return true;
}

// One search at the node limit; the score is from the side to move's view.
Move SearchMove(const Position& pos, const DatagenOptions& opt, int* pnScore) {
    // The root's key is written again at the current ply, so the search sees the root among the
    // game's positions.
    game.aGameHistory[game.nGamePly] = RepetitionKey(pos);
    bFixedTime = true;
    nSoftNodeLimit = opt.nNodes;
    // The hard stop only catches an iteration that explodes; its result is then lost, which
    // costs a little of the data's depth and nothing of its soundness.
    nNodeLimit = int64_t(opt.nNodes) * 8;
    // These budgets are so large that only the node limits end the search.
    SetMoveBudget(WHITE, 999999999.0);
    SetMoveBudget(BLACK, 999999999.0);
    AllocateTime();
    nEngineSide = pos.bSideToMove;
    bStopSearch = false;
    ResetSearchStats();  // the node limits count this search's nodes only
    PvLine line;
    // A copy is searched because IterativeDeepening takes a position it may change.
    Position root = pos;
    *pnScore = IterativeDeepening(&root, opt.nDepthCap, &line, false);
    // An empty principal variation falls back to FallbackMove.
    return line.nLength > 0 ? line.anMoves[0] : FallbackMove(&pos);
}

void SetUpWorker(const DatagenOptions& opt) {
    // Each worker searches with one thread; the parallel work comes from running several
    // processes.
    if (nNumThreads != 1) SetNumThreads(1);
    nHashMB = opt.nHashMB;
    // A few thousand nodes a move meet few positions: a cache that fits the core's own cache
    // made generation about a seventh faster than the game's 16 MB.
    nEvalHashMB = 1;
    // Chess960 starts keep their castling rights (with the option off a FEN keeps only the
    // standard ones); the standard start reads the same either way.
    bChess960 = true;
    nNumBeers = 0;
    nMultiPv = 1;
    bOwnBook = false;
    bShowBoard = false;
    bPonder = false;
    // A negative nEval keeps whatever evaluation setting is already active.
    if (opt.nEval >= 0) bNetEval = opt.nEval == 1;
}

// Rejects a null or empty string, trailing characters, overflow reported through errno, and values
// outside lo to hi. For example, "12x" fails, and "300" fails against a limit of 1 to 256. v is
// written only on success.
bool ReadInt(const char* s, int64_t lo, int64_t hi, int64_t* v) {
    if (!s || !*s) return false;
    char* end = nullptr;
    errno = 0;
    const long long x = strtoll(s, &end, 10);
    if (errno || *end || x < lo || x > hi) return false;
    *v = x;
    return true;
}

}  // namespace

// Decodes n as a mixed-radix number, 4 × 4 × 6 × 10 = 960 arrays. For n = 0, the bishops go to b
// and a, the queen to c, and the knights to e then d, giving BBQNNRKR. For n = 518, the bishops go
// to f and c, the queen (518 / 16 = 32, 32 % 6 = 2) to d, and knight pair 5 gives g and b, which
// yields RNBQKBNR.
std::string Chess960BackRank(int n) {
    std::string r(8, ' ');
    // Puts the piece on the nthEmpty-th empty square, counting from file a.
    auto place = [&](char piece, int nthEmpty) {
        for (int f = 0; f < 8; f++)
            if (r[size_t(f)] == ' ' && nthEmpty-- == 0) {
                r[size_t(f)] = piece;
                return;
            }
    };
    r[size_t(n % 4 * 2 + 1)] = 'B';  // the light-squared bishop: b, d, f or h
    n /= 4;
    r[size_t(n % 4 * 2)] = 'B';  // the dark-squared one: a, c, e or g
    n /= 4;
    place('Q', n % 6);
    n /= 6;
    // The two knights among the five squares left, in the numbering's order of pairs.
    static constexpr int kKnights[10][2] = {{0, 1}, {0, 2}, {0, 3}, {0, 4}, {1, 2},
                                            {1, 3}, {1, 4}, {2, 3}, {2, 4}, {3, 4}};
    // The knight with the higher index is placed first, so the lower index still counts the same
    // empty squares.
    place('N', kKnights[n][1]);
    place('N', kKnights[n][0]);
    // Rook, king, rook fill the last three empty squares from left to right, so the king always
    // stands between the rooks.
    place('R', 0);
    place('K', 0);
    place('R', 0);
    return r;
}

// Returns a result of -1 for a game that is thrown away: one that ends during the random plies, or
// one whose opening the first search finds too lopsided. pOut is filled only for games that are
// kept.
GamePlayed PlaySelfPlayGame(const DatagenOptions& opt, uint64_t* pnRng, GameRecord* pOut) {
    Position pos;
    StartGame(opt, pnRng, &pos);
    Move moves[kMaxMoves];
    // Random plies are played but not recorded; the record starts after them.
    for (int i = 0; i < opt.nRandomPlies; i++) {
        const int n = LegalMoves(pos, moves);
        if (n == 0) return {-1, game.nGamePly};
        PlayOnGame(&pos, moves[NextRandom(pnRng) % uint64_t(n)]);
    }
    *pOut = GameRecord{};
    pOut->sStartFen = FenOf(pos);
    // Results read 0 for a Black win, 1 for a draw and 2 for a White win. If the loop breaks
    // without setting a result, the game is a draw.
    int nResult = 1, nWinRun = 0, nWinSide = -1, nDrawRun = 0;
    for (bool bFirst = true;; bFirst = false) {
        const int nLegal = LegalMoves(pos, moves);
        if (nLegal == 0) {
            // Having no legal move while in check means the side to move lost, so White mated
            // gives 0.
            nResult = pos.nInCheck ? (pos.bSideToMove == WHITE ? 0 : 2) : 1;
            break;
        }
        // Draw rules are checked before the search, so a drawn position is never recorded.
        if (pos.nFifty >= 100 || ThreefoldRepetition(pos) || DeadMaterial(pos) ||
            game.nGamePly >= opt.nMaxPlies) {
            nResult = 1;
            break;
        }
        int s = 0;
        const Move m = SearchMove(pos, opt, &s);
        // The first search verifies the random opening: a start this lopsided is not played.
        if (bFirst && std::abs(s) > kOpeningLimit) return {-1, game.nGamePly};
        // A null move ends the game with the initial draw result.
        if (m == 0) break;
        // Every searched position is kept with its move and score; the reader decides which
        // ones a net learns from.
        pOut->anMoves.push_back(EncodeGameMove(pos, m));
        pOut->anScores.push_back(int16_t(std::clamp(s, -32000, 32000)));
        // w is the score from White's side, so runs can be compared across both sides' moves.
        const int w = pos.bSideToMove == WHITE ? s : -s;
        // A mate score ends the game at once and gives the win to the side it favours; the
        // position has already been recorded.
        if (std::abs(s) > MATE_BOUND) {
            nResult = w > 0 ? 2 : 0;
            break;
        }
        const int nSide = w >= kWinScore ? WHITE : w <= -kWinScore ? BLACK : -1;
        // The run grows only while the same side holds at least 1000. For example, White at +1200
        // for six plies in a row gives result 2, while a +900 or a swing to Black restarts the
        // count.
        nWinRun = nSide >= 0 && nSide == nWinSide ? nWinRun + 1 : nSide >= 0 ? 1 : 0;
        nWinSide = nSide;
        if (nWinRun >= kWinPlies) {
            nResult = nSide == WHITE ? 2 : 0;
            break;
        }
        // Counts only from ply 80 on, and any score beyond ±15 resets it, so twelve quiet plies in
        // a row are needed.
        nDrawRun = game.nGamePly >= kDrawFromPly && std::abs(s) <= kDrawScore ? nDrawRun + 1 : 0;
        if (nDrawRun >= kDrawPlies) {
            nResult = 1;
            break;
        }
        PlayOnGame(&pos, m);
    }
    pOut->nResult = uint8_t(nResult);
    return {nResult, game.nGamePly};
}

// Reads flags from argv[first] on. A bare word names the store, and only one store is allowed.
// pOpt is written only when parsing succeeds; on failure pErr holds the message.
bool ParseDatagenArgs(int argc, const char* const* argv, int first, DatagenOptions* pOpt, std::string* pErr) {
    DatagenOptions o;
    for (int i = first; i < argc; i++) {
        const std::string a = argv[i];
        const char* v = i + 1 < argc ? argv[i + 1] : nullptr;
        int64_t x = 0;
        // On success it also consumes the value by advancing i, so the value is never read as a
        // flag.
        auto number = [&](int64_t lo, int64_t hi) {
            if (!ReadInt(v, lo, hi, &x)) {
                *pErr = a + " needs a number from " + std::to_string(lo) + " to " + std::to_string(hi);
                return false;
            }
            i++;
            return true;
        };
        if (a == "--positions") {
            // Up to 2^40 positions.
            if (!number(1, int64_t(1) << 40)) return false;
            o.nPositions = uint64_t(x);
        } else if (a == "--nodes") {
            if (!number(100, 100000000)) return false;
            o.nNodes = int(x);
        } else if (a == "--threads") {
            if (!number(1, 256)) return false;
            o.nThreads = int(x);
        } else if (a == "--seed") {
            if (!number(0, INT64_MAX)) return false;
            o.nSeed = uint64_t(x);
        } else if (a == "--random-plies") {
            if (!number(0, 40)) return false;
            o.nRandomPlies = int(x);
        } else if (a == "--depth") {
            if (!number(1, kMaxSearchDepth)) return false;
            o.nDepthCap = int(x);
        } else if (a == "--hash") {
            if (!number(1, 4096)) return false;
            o.nHashMB = int(x);
        } else if (a == "--max-plies") {
            if (!number(20, kMaxGamePly - 200)) return false;
            o.nMaxPlies = int(x);
        } else if (a == "--chunk") {
            if (!number(1000, 100000000)) return false;
            o.nChunkPositions = uint32_t(x);
        } else if (a == "--chess960") {
            if (!number(0, 100)) return false;
            o.nChess960Percent = int(x);
        } else if (a == "--append") {
            // A store always keeps what it has; the word stays for the scripts that used it.
        } else if (a == "--eval") {
            const std::string e = v ? v : "";
            if (e != "hand" && e != "net") {
                *pErr = "--eval takes hand or net";
                return false;
            }
            o.nEval = e == "net" ? 1 : 0;
            i++;
        } else if (a == "--evalfile") {
            if (!v) {
                *pErr = "--evalfile needs a path";
                return false;
            }
            o.sEvalFile = v;
            o.nEval = 1;
            i++;
        } else if (a.size() > 1 && a[0] == '-') {
            *pErr = "unknown option " + a;
            return false;
        } else if (o.sOut.empty()) {
            o.sOut = a;
        } else {
            *pErr = "a second store " + a;
            return false;
        }
    }
    // Fills in the store path only when no argument named one.
    if (o.sOut.empty()) o.sOut = DefaultStorePath();
    if (o.nPositions == 0) {
        *pErr = "--positions N is required";
        return false;
    }
    *pOpt = o;
    return true;
}

// Expects argv laid out as SpawnWorker builds it: argv[2] to argv[9] hold the seed, nodes, random
// plies, depth, hash, max plies, eval and Chess960 percent, and argv[10] optionally holds a
// network file. The function runs until a write fails.
int DatagenWorkerMain(int argc, char** argv) {
    // A worker whose parent is gone has no one to write to.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    // With SIGPIPE ignored, writing to a closed pipe makes fwrite fail instead of killing the
    // process, and the loop then returns.
    signal(SIGPIPE, SIG_IGN);
    if (argc < 10) return 2;
    DatagenOptions o;
    o.nSeed = strtoull(argv[2], nullptr, 10);
    o.nNodes = atoi(argv[3]);
    o.nRandomPlies = atoi(argv[4]);
    o.nDepthCap = atoi(argv[5]);
    o.nHashMB = atoi(argv[6]);
    o.nMaxPlies = atoi(argv[7]);
    o.nEval = atoi(argv[8]);
    o.nChess960Percent = atoi(argv[9]);
    SetUpWorker(o);
    if (argc >= 11) {
        std::string err;
        if (!LoadActiveNetwork(argv[10], &err)) {
            fprintf(stderr, "datagen worker: %s\n", err.c_str());
            return 2;
        }
    }
    uint64_t rng = o.nSeed;
    GameRecord game;
    std::vector<uint8_t> packet;
    for (;;) {
        const GamePlayed g = PlaySelfPlayGame(o, &rng, &game);
        // Games that were thrown away are not sent, and the worker simply plays another.
        if (g.nResult < 0) continue;
        // Reserves 8 zero bytes that are filled in with the header once the game's bytes are
        // known.
        packet.assign(8, 0);
        AppendGameBytes(game, &packet);
        const uint32_t nBytes = uint32_t(packet.size() - 8), nPositions = uint32_t(game.anMoves.size());
        memcpy(packet.data(), &nBytes, 4);
        memcpy(packet.data() + 4, &nPositions, 4);
        // A failed write means the parent has closed its end, so the worker exits quietly with
        // status 0.
        if (fwrite(packet.data(), 1, packet.size(), stdout) != packet.size() || fflush(stdout) != 0) return 0;
    }
}

namespace {

// A worker's process id, the read end of its pipe, and the bytes received that do not yet make a
// whole packet. The -1 defaults make EndWorkers skip workers that were never started.
struct WorkerProcess {
    pid_t nPid = -1;
    int nFd = -1;
    std::vector<uint8_t> buf;
};

bool SpawnWorker(const DatagenOptions& opt, uint64_t nRunSeed, int i, WorkerProcess* w, std::string* pErr) {
    int fds[2];
    if (pipe(fds) != 0) {
        *pErr = std::string("pipe: ") + strerror(errno);
        return false;
    }
    // Worker 0 plays from the run's seed itself, so that one worker and one seed give the same
    // games into an empty store.
    const uint64_t nSeed = nRunSeed + uint64_t(i) * 0x9E3779B97F4A7C15ull;
    std::vector<std::string> args = {"quietmarmoset",
                                     "datagen-worker",
                                     std::to_string(nSeed),
                                     std::to_string(opt.nNodes),
                                     std::to_string(opt.nRandomPlies),
                                     std::to_string(opt.nDepthCap),
                                     std::to_string(opt.nHashMB),
                                     std::to_string(opt.nMaxPlies),
                                     std::to_string(opt.nEval >= 0 ? opt.nEval : int(bNetEval)),
                                     std::to_string(opt.nChess960Percent)};
    if (!opt.sEvalFile.empty()) args.push_back(opt.sEvalFile);
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    // The child's stdout becomes the pipe's write end, both raw pipe descriptors are closed in the
    // child, and stdin reads /dev/null.
    posix_spawn_file_actions_adddup2(&fa, fds[1], 1);
    posix_spawn_file_actions_addclose(&fa, fds[0]);
    posix_spawn_file_actions_addclose(&fa, fds[1]);
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    const int rc = posix_spawn(&w->nPid, "/proc/self/exe", &fa, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    // The parent closes its copy of the write end, so read returns 0 once the worker exits.
    close(fds[1]);
    if (rc != 0) {
        close(fds[0]);
        *pErr = std::string("cannot start a worker: ") + strerror(rc);
        return false;
    }
    w->nFd = fds[0];
    return true;
}

// Closes every pipe and sends SIGTERM first, then waits for each worker, so no exited worker is
// left unreaped.
void EndWorkers(std::vector<WorkerProcess>& ws) {
    for (WorkerProcess& w : ws) {
        if (w.nFd >= 0) close(w.nFd);
        if (w.nPid > 0) kill(w.nPid, SIGTERM);
    }
    for (WorkerProcess& w : ws)
        if (w.nPid > 0) waitpid(w.nPid, nullptr, 0);
    ws.clear();
}

// Formats seconds as H:MM:SS, so 3725.9 becomes 1:02:05.
std::string Duration(double s) {
    char b[32];
    const long t = long(s);
    snprintf(b, sizeof b, "%ld:%02ld:%02ld", t / 3600, t / 60 % 60, t % 60);
    return b;
}

// A stop is requested either through the caller's flag or through the tool job's abort.
bool Aborted(const volatile bool* pbStop) {
    return (pbStop && *pbStop) || (ToolJobRunning() && ToolAborted());
}

// What the chunks of this run say of their making.
std::string RunDescription(const DatagenOptions& opt, const std::string& sRunTag, uint64_t nRunSeed) {
    // If the eval file cannot be loaded here, the description falls back to the active network.
    const bool bNet = opt.nEval >= 0 ? opt.nEval == 1 : bNetEval;
    std::string sNet = "hand-written evaluation";
    if (bNet) {
        Network net;
        std::string err;
        const Network* pNet = ActiveNetwork();
        if (!opt.sEvalFile.empty() && LoadNetworkFile(opt.sEvalFile.c_str(), &net, &err)) pNet = &net;
        if (pNet) {
            const std::vector<uint8_t> image = SerializeNetwork(*pNet);
            char sz[32];
            // The fingerprint is the store checksum of the serialized network, printed as 16 hex
            // digits.
            snprintf(sz, sizeof sz, "%016" PRIx64, StoreChecksum(image.data(), image.size()));
            sNet = (opt.sEvalFile.empty() ? std::string("embedded") : opt.sEvalFile) + ", " +
                   NetDescription(*pNet) + ", fingerprint " + sz;
        }
    }
    char sz[512];
    // Text longer than the buffer is cut off by snprintf.
    snprintf(
        sz, sizeof sz,
        "maker: QuietMarmoset datagen\nnet: %s\nsettings: nodes %d, depth %d, hash %d MB, random plies %d, "
        "max plies %d, chess960 %d%% with castling\nrun: %s\nseed: %" PRIu64 "\n",
        sNet.c_str(), opt.nNodes, opt.nDepthCap, opt.nHashMB, opt.nRandomPlies, opt.nMaxPlies,
        opt.nChess960Percent, sRunTag.c_str(), nRunSeed);
    return sz;
}

}  // namespace

// Returns true only if the target was reached, or was already met, without an error or a stop. The
// journal is sealed even on failure.
bool RunDatagen(const DatagenOptions& opt, const volatile bool* pbStop) {
    std::string err;
    // A net that cannot be read is refused before the store is touched.
    if (!opt.sEvalFile.empty()) {
        Network probe;
        if (!LoadNetworkFile(opt.sEvalFile.c_str(), &probe, &err)) {
            OutputLine("datagen: %s: %s\n", opt.sEvalFile.c_str(), err.c_str());
            return false;
        }
    }
    std::error_code ec;
    std::filesystem::create_directories(opt.sOut, ec);
    if (!std::filesystem::is_directory(opt.sOut)) {
        OutputLine("datagen: cannot make the store %s: %s\n", opt.sOut.c_str(),
                   ec ? ec.message().c_str() : "a file of that name is in the way");
        return false;
    }
    // A run killed earlier left its finished games in a journal: they go into a chunk first.
    const uint64_t nRecovered = RecoverJournals(opt.sOut, &err);
    if (nRecovered)
        OutputLine("datagen: sealed %" PRIu64 " games a stopped run left in its journal\n", nRecovered);
    StoreTally had;
    if (!TallyStore(opt.sOut, &had, &err)) {
        OutputLine("datagen: %s\n", err.c_str());
        return false;
    }
    // Each run of a store plays new games: its seed moves on with the games already there.
    const uint64_t nRunSeed = had.nGames == 0 ? opt.nSeed : opt.nSeed ^ (had.nGames * 0xD1B54A32D192ED03ull);
    const std::string sRunTag = NewRunTag(), sText = RunDescription(opt, sRunTag, nRunSeed);
    const bool bNet = opt.nEval >= 0 ? opt.nEval == 1 : bNetEval;
    OutputLine("datagen: the store %s holds %" PRIu64 " positions in %" PRIu64 " chunks; playing to %" PRIu64
               ", %d nodes a move, %d game%s at once, seed %" PRIu64 ", %s evaluation, %d%% Chess960\n",
               opt.sOut.c_str(), had.nPositions, had.nChunks, opt.nPositions, opt.nNodes, opt.nThreads,
               opt.nThreads > 1 ? "s" : "", opt.nSeed, bNet ? "net" : "hand-written", opt.nChess960Percent);
    // If the store already holds the target, no journal is opened and no worker is started.
    if (had.nPositions >= opt.nPositions) {
        OutputLine("datagen done: the store %s holds %" PRIu64 " positions\n", opt.sOut.c_str(),
                   had.nPositions);
        return true;
    }

    int nSeq = 1;
    Journal journal;
    if (!OpenJournal(opt.sOut, ChunkName(sRunTag, nSeq), sText, &journal, &err)) {
        OutputLine("datagen: %s\n", err.c_str());
        return false;
    }
    std::vector<WorkerProcess> ws(opt.nThreads);
    for (int i = 0; i < opt.nThreads; i++)
        if (!SpawnWorker(opt, nRunSeed, i, &ws[i], &err)) {
            OutputLine("datagen: %s\n", err.c_str());
            EndWorkers(ws);
            SealJournal(&journal, &err);
            return false;
        }

    const int64_t t0 = NowMs();
    int64_t tLast = t0;
    const uint64_t nWant = opt.nPositions - had.nPositions;
    uint64_t nWritten = 0, nGames = 0, anResults[3] = {0, 0, 0};
    bool bOk = true, bStopped = false;
    // Shows throughput and the time left. For example, 50000 positions in 100 s is 500
    // positions/s, and 100000 more positions then take 200 s.
    auto progress = [&](const char* szTag) {
        const double dSec = double(NowMs() - t0) / 1000.0;
        const double dRate = dSec > 0 ? double(nWritten) / dSec : 0.0;
        const double dLeft = dRate > 0 && nWant > nWritten ? double(nWant - nWritten) / dRate : 0.0;
        OutputLine("datagen%s: %" PRIu64 " games, %" PRIu64 " positions, %.0f positions/s, W/D/L %" PRIu64
                   "/%" PRIu64 "/%" PRIu64 ", %s elapsed, %s left\n",
                   szTag, nGames, nWritten, dRate, anResults[2], anResults[1], anResults[0],
                   Duration(dSec).c_str(), Duration(dLeft).c_str());
    };
    while (bOk && nWritten < nWant) {
        if (Aborted(pbStop)) {
            bStopped = true;
            break;
        }
        std::vector<pollfd> pf;
        for (const WorkerProcess& w : ws) pf.push_back({w.nFd, POLLIN, 0});
        // The 200 ms timeout lets the loop check for aborts and print progress even while no
        // worker is writing.
        const int rc = poll(pf.data(), pf.size(), 200);
        if (rc < 0 && errno != EINTR) {
            OutputLine("datagen: poll: %s\n", strerror(errno));
            bOk = false;
            break;
        }
        for (size_t i = 0; i < ws.size() && bOk && nWritten < nWant; i++) {
            // Hang-ups and errors are read too, so that a worker that died shows up as a read of
            // zero.
            if (!(pf[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            uint8_t chunk[1 << 16];
            const ssize_t n = read(ws[i].nFd, chunk, sizeof chunk);
            if (n <= 0) {
                OutputLine("datagen: worker %zu ended unexpectedly\n", i + 1);
                bOk = false;
                break;
            }
            std::vector<uint8_t>& b = ws[i].buf;
            b.insert(b.end(), chunk, chunk + n);
            // Whole games only: a packet is written once all of it has arrived.
            while (b.size() >= 8 && nWritten < nWant) {
                uint32_t nBytes, nPositions;
                memcpy(&nBytes, b.data(), 4);
                memcpy(&nPositions, b.data() + 4, 4);
                // The header is in the machine's own byte order, which matches because the workers
                // run the same executable.
                if (b.size() < 8 + size_t(nBytes)) break;
                const std::vector<uint8_t> gameBytes(b.begin() + 8, b.begin() + 8 + ptrdiff_t(nBytes));
                b.erase(b.begin(), b.begin() + 8 + ptrdiff_t(nBytes));
                if (!AppendJournal(&journal, gameBytes, nPositions, &err)) {
                    OutputLine("datagen: %s (disk full?); the store keeps every finished game\n",
                               err.c_str());
                    bOk = false;
                    break;
                }
                nWritten += nPositions;
                nGames++;
                // The game's first byte is counted as its result, capped at 2, which feeds the
                // W/D/L tally.
                anResults[std::min<int>(gameBytes[0], 2)]++;
                // When the journal reaches the chunk size, it is sealed and the next chunk number
                // is opened under the same run tag.
                if (journal.nPositions >= opt.nChunkPositions) {
                    if (!SealJournal(&journal, &err) ||
                        !OpenJournal(opt.sOut, ChunkName(sRunTag, ++nSeq), sText, &journal, &err)) {
                        OutputLine("datagen: %s\n", err.c_str());
                        bOk = false;
                        break;
                    }
                }
            }
        }
        if (NowMs() - tLast >= 5000) {
            tLast = NowMs();
            progress("");
        }
    }
    // Workers are stopped before the last seal, so nothing more arrives while the journal closes.
    EndWorkers(ws);
    if (!SealJournal(&journal, &err)) {
        OutputLine("datagen: %s; the journal stays for the next run to seal\n", err.c_str());
        bOk = false;
    }
    progress(bStopped ? " stopped" : " done");
    OutputLine("datagen: the store %s holds %" PRIu64 " positions\n", opt.sOut.c_str(),
               had.nPositions + nWritten);
    return bOk && !bStopped;
}

namespace {

// Holds a copy of the options, because the job callback receives only a void pointer.
DatagenOptions jobOptions;

void DatagenJob(void*) {
    // No stop flag is passed, so only the tool job's abort check in Aborted can end the run early.
    RunDatagen(jobOptions);
}

}  // namespace

void DatagenCommand(const DatagenOptions& opt) {
    jobOptions = opt;
    // The run happens in a tool job, so the command returns without waiting for it.
    StartToolJob(DatagenJob, nullptr);
}
