// Training data: the first format's record and torn tails, and the datagen command as a user
// runs it (same seed, same games; a store resumed; a kill; a store it cannot make; stop).
#include "learn/datagen.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>

#include "board/board_test_util.h"
#include "learn/posdata.h"
#include "support/engine_process.h"

namespace {

// mkdtemp replaces the XXXXXX with a unique name and creates the folder. EXPECT is used because
// gtest's ASSERT cannot return a value from this function.
std::string TempDir() {
    char dir[] = "/tmp/qm_datagen_XXXXXX";
    EXPECT_NE(mkdtemp(dir), nullptr);
    return dir;
}

TEST(PosData, RecordRoundTripsAndTornTailsAreDropped) {
    // The three positions cover castling rights, an en passant square, and black to move with
    // nonzero move counters.
    const char* fens[] = {"r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
                          "rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6 0 3",
                          "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 b - - 17 40"};
    const std::string dir = TempDir(), path = dir + "/d.bin";
    uint64_t nHad = 0;
    std::string err;
    // Opened with false to start the file; with true, further down, it appends and reports in nHad
    // the records already present.
    FILE* f = CreatePosData(path.c_str(), false, &nHad, &err);
    ASSERT_NE(f, nullptr) << err;
    for (const char* fen : fens) {
        const Position pos = FromFen(fen);
        // The score -123 is checked again after reloading, as recs[2].nScore.
        const PosRecord r = PackPosition(pos, -123, 2, 40);
        Position back;
        ASSERT_TRUE(UnpackPosition(r, &back)) << fen;
        // Both FENs are cut at their last space, dropping the fullmove number, so "… 0 1" compares
        // as "… 0". The record need not keep that field.
        EXPECT_EQ(FenOf(back).substr(0, FenOf(back).rfind(' ')), FenOf(pos).substr(0, FenOf(pos).rfind(' ')));
        EXPECT_EQ(back.nHashKey, pos.nHashKey) << fen;
        fwrite(&r, sizeof r, 1, f);
    }
    fwrite("torn", 1, 4, f);  // an interrupted write
    fclose(f);

    std::vector<PosRecord> recs;
    bool bTorn = false;
    // Loading keeps the three whole records and flags the four stray bytes through bTorn instead
    // of failing.
    ASSERT_TRUE(LoadPosData(path.c_str(), &recs, &bTorn, &err)) << err;
    EXPECT_EQ(recs.size(), 3u);
    EXPECT_TRUE(bTorn);
    EXPECT_EQ(recs[2].nScore, -123);
    // Appending cuts the torn part off first, so the next record lands whole.
    f = CreatePosData(path.c_str(), true, &nHad, &err);
    ASSERT_NE(f, nullptr) << err;
    // nHad counts only whole records, so the torn bytes do not add a fourth.
    EXPECT_EQ(nHad, 3u);
    fwrite(&recs[0], sizeof recs[0], 1, f);
    fclose(f);
    recs.clear();
    ASSERT_TRUE(LoadPosData(path.c_str(), &recs, &bTorn, &err));
    // Four whole records and no torn flag show that the stray bytes were cut off before the new
    // record was written.
    EXPECT_EQ(recs.size(), 4u);
    EXPECT_FALSE(bTorn);

    std::ofstream(dir + "/junk.bin") << "not a data file at all";
    // A file without the data format's header is refused, with a reason in err.
    EXPECT_FALSE(LoadPosData((dir + "/junk.bin").c_str(), &recs, &bTorn, &err));
    EXPECT_NE(err.find("not a QuietMarmoset data file"), std::string::npos) << err;
    std::filesystem::remove_all(dir);
}

// The games of each chunk of a store (the headers carry the run's own tag and time).
std::set<std::string> StoreGames(const std::string& dir) {
    // Each chunk's body goes into a set as one string. Two stores made with the same seed compare
    // equal even though their headers differ, and equal bodies collapse into one entry.
    std::vector<std::string> paths;
    std::string err;
    EXPECT_TRUE(ListChunks(dir, &paths, &err)) << err;
    std::set<std::string> all;
    for (const std::string& p : paths) {
        ChunkInfo c;
        std::vector<uint8_t> body;
        EXPECT_TRUE(ReadChunk(p, &c, &body, &err)) << p << ": " << err;
        all.insert(std::string(body.begin(), body.end()));
    }
    return all;
}

TEST(Datagen, SameSeedSameGamesAndAStoreResumesWithNewOnes) {
    const std::string dir = TempDir();
    // Every call uses the same seed, node limit and Chess960 share; only the store and the
    // position target change.
    auto run = [&](const std::string& store, const char* szPositions) {
        const EngineRun r = RunEngine("", 60000 * kSlow, "",
                                      {"datagen", store, "--positions", szPositions, "--nodes", "400",
                                       "--seed", "11", "--chess960", "50"});
        EXPECT_EQ(r.nExitCode, 0) << r.sOut << r.sErr;
        return r.sOut;
    };
    EXPECT_NE(run(dir + "/a", "150").find("datagen done: "), std::string::npos);
    run(dir + "/b", "150");
    const std::set<std::string> first = StoreGames(dir + "/a");
    // 150 positions fit in a single chunk.
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first, StoreGames(dir + "/b"));

    // The same command again goes on to the new target with games of its own.
    run(dir + "/a", "300");
    std::set<std::string> both = StoreGames(dir + "/a");
    ASSERT_EQ(both.size(), 2u);
    both.erase(*first.begin());
    ASSERT_EQ(both.size(), 1u);
    const std::string &a = *first.begin(), &b = *both.begin();
    ASSERT_GE(std::min(a.size(), b.size()), 64u);
    // Comparing the first 64 bytes shows that the resumed run did not replay the seed's opening
    // game.
    EXPECT_NE(memcmp(a.data(), b.data(), 64), 0);  // its first game is another
    StoreTally t;
    std::string err;
    ASSERT_TRUE(TallyStore(dir + "/a", &t, &err)) << err;
    EXPECT_GE(t.nPositions, 300u);
    EXPECT_EQ(t.nChunks, 2u);
    // Every stored game replays; a Chess960 start is among them at half the games.
    const EngineRun check = RunEngine("", 60000 * kSlow, "", {"datacheck", dir + "/a"});
    EXPECT_EQ(check.nExitCode, 0) << check.sOut;
    EXPECT_NE(check.sOut.find("Every chunk is sound"), std::string::npos) << check.sOut;
    EXPECT_NE(check.sOut.find("chess960 50%"), std::string::npos) << check.sOut;
    std::filesystem::remove_all(dir);
}

// A run killed in the middle of a chunk keeps every chunk it sealed, and the next run seals the
// games its journal holds.
TEST(Datagen, AKilledRunLosesNoFinishedChunk) {
    EnsureTables();  // the chunks' games are replayed here
    const std::string dir = TempDir(), store = dir + "/s";
    EngineSession s;
    ASSERT_TRUE(StartSession(&s));
    // The huge position target keeps the run going until it is killed, and 1000-position chunks
    // make two sealed chunks appear soon.
    SendLine(&s, "datagen " + store + " --positions 100000000 --nodes 300 --threads 2 --chunk 1000");
    std::string line;
    // Polls every 100 ms for up to 60 s × kSlow. If two chunks never appear, the ASSERT after the
    // kill reports it.
    for (int i = 0; i < 600 * kSlow; i++) {
        std::vector<std::string> paths;
        std::string err;
        if (ListChunks(store, &paths, &err) && paths.size() >= 2) break;
        usleep(100000);
    }
    // SIGKILL cannot be caught, so the engine gets no chance to seal its current chunk.
    kill(s.nPid, SIGKILL);
    EndSession(&s, 1000, false);
    std::vector<std::string> paths;
    std::string err;
    ASSERT_TRUE(ListChunks(store, &paths, &err)) << err;
    ASSERT_GE(paths.size(), 2u);
    for (const std::string& p : paths) {
        ChunkInfo c;
        // Every chunk present at the kill must pass verification.
        EXPECT_TRUE(VerifyChunk(p, &c, nullptr, &err)) << p << ": " << err;
    }
    StoreTally before;
    ASSERT_TRUE(TallyStore(store, &before, &err));
    // A second run over the same store with a target of one position. Afterwards the check must
    // not mention a journal, and the game count must not fall.
    const EngineRun r = RunEngine("", 60000 * kSlow, "", {"datagen", store, "--positions", "1"});
    EXPECT_EQ(r.nExitCode, 0) << r.sOut;
    const EngineRun check = RunEngine("", 60000 * kSlow, "", {"datacheck", store});
    EXPECT_EQ(check.nExitCode, 0) << check.sOut;
    EXPECT_EQ(check.sOut.find("journal"), std::string::npos) << check.sOut;
    StoreTally after;
    ASSERT_TRUE(TallyStore(store, &after, &err));
    // GE rather than EQ, because sealing the journal's games can add to the count.
    EXPECT_GE(after.nGames, before.nGames);
    std::filesystem::remove_all(dir);
}

TEST(Datagen, Chess960StartsFollowTheNumbering) {
    // Standard numbering: 518 is the classical start and 0 is BBQNNRKR.
    EXPECT_EQ(Chess960BackRank(518), "RNBQKBNR");
    EXPECT_EQ(Chess960BackRank(0), "BBQNNRKR");
    std::set<std::string> all;
    // All 960 numbers must give distinct back ranks.
    for (int n = 0; n < 960; n++) all.insert(Chess960BackRank(n));
    EXPECT_EQ(all.size(), 960u);
}

TEST(Datagen, BadArgumentsAndUnwritableStoresAreReported) {
    const EngineRun bad = RunEngine("", 20000, "", {"datagen", "/tmp/x", "--nodes", "12"});
    // Argument errors exit with 2, while a store that cannot be made exits with 1 and is reported
    // on stdout.
    EXPECT_EQ(bad.nExitCode, 2);
    EXPECT_NE(bad.sErr.find("--nodes needs a number"), std::string::npos) << bad.sErr;
    // A folder cannot be created under /proc, and /dev/null exists but is not a folder, so both
    // runs must fail at making the store.
    const EngineRun none = RunEngine("", 20000, "", {"datagen", "/proc/qm_store", "--positions", "10"});
    EXPECT_EQ(none.nExitCode, 1);
    EXPECT_NE(none.sOut.find("cannot make the store /proc/qm_store"), std::string::npos) << none.sOut;
    const EngineRun file = RunEngine("", 20000, "", {"datagen", "/dev/null", "--positions", "10"});
    EXPECT_EQ(file.nExitCode, 1);
    EXPECT_NE(file.sOut.find("cannot make the store /dev/null"), std::string::npos) << file.sOut;
}

TEST(Datagen, ConsoleCommandStopsCleanly) {
    EnsureTables();
    const std::string dir = TempDir();
    EngineSession s;
    ASSERT_TRUE(StartSession(&s));
    SendLine(&s, "datagen " + dir + "/c --positions 100000000 --nodes 300 --threads 2");
    std::string line;
    // ReadLineStarting returns a time, or a negative value on timeout. The first wait is for the
    // store line, the second for the first progress line.
    ASSERT_GE(ReadLineStarting(&s, "datagen: the store", 20000 * kSlow, &line), 0);
    ASSERT_GE(ReadLineStarting(&s, "datagen: ", 20000 * kSlow, &line), 0);  // five seconds of games
    const int64_t tStop = SendLine(&s, "stop");
    SendLine(&s, "isready");
    const int64_t tReady = ReadLineStarting(&s, "readyok", 10000 * kSlow, &line);
    ASSERT_GE(tReady, 0);
    // The stop must take hold, and readyok must arrive, within 3 s × kSlow of sending it.
    EXPECT_LT(tReady - tStop, 3000 * kSlow);
    EXPECT_NE(s.sOut.find("datagen stopped: "), std::string::npos) << s.sOut;
    EXPECT_EQ(EndSession(&s), 0);
    // A stop seals what was played: a sound chunk and no journal left behind.
    std::vector<std::string> paths;
    std::string err;
    ASSERT_TRUE(ListChunks(dir + "/c", &paths, &err));
    ASSERT_GE(paths.size(), 1u);
    for (const std::string& p : paths) {
        ChunkInfo c;
        EXPECT_TRUE(VerifyChunk(p, &c, nullptr, &err)) << err;
        EXPECT_FALSE(std::filesystem::exists(p + ".part"));
    }
    std::filesystem::remove_all(dir);
}

}  // namespace
