// Deep perft counts through the engine binary: the whole suite to depth 6 and the classic
// six-ply counts with one to four threads.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/engine_process.h"

namespace {

// Two well-known perft positions; their counts per depth are spelled out in the second test.
const char* const kKiwipete = "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1";
const char* const kPosition3 = "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1";
// Milliseconds in one minute, since RunEngine takes its limit in milliseconds.
const int kMinutes = 60 * 1000;

// Runs perft to the deepest known depth (at most maxDepth) of every suite position.
void RunSuite(int maxDepth, int threads) {
    const std::vector<PerftSuiteEntry> suite =
        ReadPerftSuite(std::string(QM_DATA_DIR) + "/perft/perftsuite.epd");
    // The suite file must yield exactly 126 entries, so a short or failed read stops the test
    // before any report is compared.
    ASSERT_EQ(suite.size(), 126u);
    std::string script;
    for (const PerftSuiteEntry& e : suite) {
        // anCounts begins with an unused 0, so size() - 1 is the deepest known depth; counts for
        // D1 to D6 give size 7 and depth min(6, 6) = 6.
        const int depth = std::min<int>(maxDepth, int(e.anCounts.size()) - 1);
        // The whole suite goes into one script, a position command and "perft depth threads" per
        // entry, so a single engine process runs every position.
        script += "position fen " + e.sFen + "\nperft " + std::to_string(depth) + " " +
                  std::to_string(threads) + "\n";
    }
    EngineRun run = RunEngine(script, 40 * kMinutes);
    ASSERT_FALSE(run.bTimedOut);
    ASSERT_EQ(run.nExitCode, 0) << run.sErr;
    // Each perft command prints one report, in script order, so reports[i] belongs to suite[i].
    std::vector<std::vector<uint64_t>> reports = ParsePerftReports(run.sOut);
    ASSERT_EQ(reports.size(), suite.size());
    for (size_t i = 0; i < suite.size(); ++i) {
        const size_t depth = std::min<size_t>(size_t(maxDepth), suite[i].anCounts.size() - 1);
        // Reports also keep an unused 0 at index 0, so the expected vector is the prefix from
        // index 0 up to depth inclusive.
        std::vector<uint64_t> expected(suite[i].anCounts.begin(),
                                       suite[i].anCounts.begin() + long(depth) + 1);
        EXPECT_EQ(reports[i], expected) << suite[i].sFen;
    }
}

TEST(PerftDeep, SuiteToDepthSix) {
    RunSuite(6, 2);
}

TEST(PerftDeep, SixPlyCountsWithOneToFourThreads) {
    std::string script;
    // Three positions per thread count: report t * 3 is the start position, t * 3 + 1 Kiwipete and
    // t * 3 + 2 position 3.
    for (int t = 1; t <= 4; ++t) {
        script += "position startpos\nperft 6 " + std::to_string(t) + "\n";
        script += std::string("position fen ") + kKiwipete + "\nperft 5 " + std::to_string(t) + "\n";
        script += std::string("position fen ") + kPosition3 + "\nperft 6 " + std::to_string(t) + "\n";
    }
    EngineRun run = RunEngine(script, 30 * kMinutes);
    ASSERT_EQ(run.nExitCode, 0) << run.sErr;
    std::vector<std::vector<uint64_t>> reports = ParsePerftReports(run.sOut);
    // Four thread counts times three positions.
    ASSERT_EQ(reports.size(), 12u) << run.sOut;
    for (size_t t = 0; t < 4; ++t) {
        EXPECT_EQ(reports[t * 3], (std::vector<uint64_t>{0, 20, 400, 8902, 197281, 4865609, 119060324}))
            << t + 1 << " threads";
        EXPECT_EQ(reports[t * 3 + 1], (std::vector<uint64_t>{0, 48, 2039, 97862, 4085603, 193690690}))
            << t + 1 << " threads";
        EXPECT_EQ(reports[t * 3 + 2], (std::vector<uint64_t>{0, 14, 191, 2812, 43238, 674624, 11030083}))
            << t + 1 << " threads";
    }
}

}  // namespace
