// The trainer: its command line, a tiny run on material-labelled positions whose net the engine
// reads and evaluates as the trainer did (with and without buckets), seeded repeats, bad input
// refused with a reason, and `stop` at the console in the middle of a run.
#include "learn/train.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "learn/posdata.h"
#include "support/engine_process.h"
#include "support/engine_setup.h"

namespace {

bool Parse(std::vector<const char*> words, TrainOptions* o, std::string* err) {
    return ParseTrainArgs(int(words.size()), const_cast<char**>(words.data()), o, err);
}

// Random positions (two kings and up to a dozen other pieces) scored by their material from the
// side to move's view, the result following the score. bKingsForward keeps each king off its own
// first two ranks.
std::string WriteMaterialData(const char* szName, int nRecords, const std::string& sTail = "",
                              bool bKingsForward = false) {
    static const int kValue[] = {0, 100, 300, 300, 500, 900};
    std::mt19937 rng(7);
    std::string sPath = std::string("/tmp/qm_train_") + szName + ".bin";
    FILE* f = fopen(sPath.c_str(), "wb");
    uint8_t h[kPosDataHeaderBytes];
    WritePosDataHeader(h);
    fwrite(h, 1, sizeof h, f);
    for (int k = 0; k < nRecords; k++) {
        int aBoard[64] = {};  // colour * 8 + type, a1 = 0
        auto empty = [&](bool bPawn) {
            for (;;)
                if (const int s = int(rng() % 64); !aBoard[s] && (!bPawn || (s >= 8 && s < 56))) return s;
        };
        int sqWhite = empty(false), sqBlack;
        while (bKingsForward && sqWhite < 16) sqWhite = empty(false);
        aBoard[sqWhite] = 6;
        do sqBlack = empty(false);
        while (bKingsForward && sqBlack >= 48);
        aBoard[sqBlack] = 8 + 6;
        int nWhite = 0;
        for (int n = int(rng() % 12); n > 0; n--) {
            const int type = 1 + int(rng() % 5), colour = int(rng() % 2), s = empty(type == 1);
            aBoard[s] = colour * 8 + type;
            // A bonus on the queen's side: a net read with its files mirrored would be wrong.
            nWhite += (colour ? -1 : 1) * (kValue[type] + (s % 8 < 4 ? 50 : 0));
        }
        PosRecord r{};
        int n = 0;
        for (int q = 0; q < 64; q++) {
            if (!aBoard[q]) continue;
            r.nOccupancy |= uint64_t(1) << q;
            r.anPieces[n / 2] |= uint8_t(aBoard[q] << (4 * (n & 1)));
            n++;
        }
        r.nFlags = uint8_t(rng() % 2);
        r.nScore = int16_t(r.nFlags ? -nWhite : nWhite);
        r.nResult = uint8_t(nWhite > 0 ? 2 : nWhite < 0 ? 0 : 1);
        r.nEpSquare = 64;
        r.nFullMove = 1;
        fwrite(&r, sizeof r, 1, f);
    }
    fputs(sTail.c_str(), f);
    fclose(f);
    return sPath;
}

TrainOptions TinyRun(const std::string& sData, const std::string& sOut, int nEpochs) {
    return {.asData = {sData},
            .sOut = sOut,
            .nEpochs = nEpochs,
            .nHidden = 16,
            .dLambda = 0,
            .dLearningRate = 0.01,
            .nBatch = 128,
            .dHoldout = 0.1,
            .sInit = ""};
}

void RemoveRun(const std::string& sOut, int nEpochs) {
    std::remove(sOut.c_str());
    std::remove((sOut + ".csv").c_str());
    for (int e = 1; e <= nEpochs; e++) std::remove((sOut + ".epoch-" + std::to_string(e)).c_str());
}

TEST(TrainArgs, ReadsALineAndRefusesBadOnes) {
    TrainOptions o;
    std::string err;
    ASSERT_TRUE(Parse(
        {"train", "a.bin", "b.bin", "--out", "n.nnue", "--hidden", "64", "--activation", "crelu", "--lambda",
         "0.5", "--threads", "1", "--seed", "9", "--init", "old.nnue", "--match-scale", "ref.nnue"},
        &o, &err))
        << err;
    EXPECT_EQ(o.asData, (std::vector<std::string>{"a.bin", "b.bin"}));
    EXPECT_EQ(o.sOut, "n.nnue");
    EXPECT_TRUE(o.nHidden == 64 && o.nActivation == NET_CRELU && o.dLambda == 0.5 && o.nSeed == 9);
    EXPECT_EQ(o.sInit, "old.nnue");
    EXPECT_EQ(o.sMatchScale, "ref.nnue");
    EXPECT_EQ(o.nEpochs, 20);
    EXPECT_FALSE(Parse({"train", "a.bin", "--out", "n", "--speed", "2"}, &o, &err));
    EXPECT_NE(err.find("--speed"), std::string::npos);
    EXPECT_NE(err.find("Usage: train"), std::string::npos);
    EXPECT_FALSE(Parse({"train", "a.bin", "--epochs", "3"}, &o, &err));
    EXPECT_NE(err.find("--out"), std::string::npos);
    EXPECT_FALSE(Parse({"train", "a.bin", "--out"}, &o, &err));
    EXPECT_FALSE(Parse({"train", "a.bin", "--out", "n", "--hidden", "100"}, &o, &err));
    // Buckets: mirroring and the factoriser follow the king buckets unless given.
    EXPECT_FALSE(TrainsMirrored(o) || TrainsFactoriser(o));
    ASSERT_TRUE(
        Parse({"train", "a.bin", "--out", "n", "--king-buckets", "8", "--output-buckets", "8"}, &o, &err))
        << err;
    EXPECT_TRUE(o.nKingBuckets == 8 && o.nOutputBuckets == 8 && TrainsMirrored(o) && TrainsFactoriser(o));
    ASSERT_TRUE(Parse({"train", "a.bin", "--out", "n", "--king-buckets", "8", "--king-mirror", "off",
                       "--factoriser", "off"},
                      &o, &err))
        << err;
    EXPECT_FALSE(TrainsMirrored(o) || TrainsFactoriser(o));
    EXPECT_FALSE(Parse({"train", "a.bin", "--out", "n", "--factoriser", "on"}, &o, &err));
    EXPECT_NE(err.find("--factoriser on needs more than one king bucket"), std::string::npos) << err;
    EXPECT_FALSE(Parse({"train", "a.bin", "--out", "n", "--king-buckets", "3"}, &o, &err));
    EXPECT_FALSE(Parse({"train", "a.bin", "--out", "n", "--output-buckets", "9"}, &o, &err));
    EXPECT_FALSE(Parse({"train", "a.bin", "--out", "n", "--king-mirror", "yes"}, &o, &err));
}

TEST(TrainRun, LearnsMaterialAndTheEngineReadsTheNetAlike) {
    EnsureEngineReady();
    // A torn last record is dropped, not fatal.
    const std::string sData = WriteMaterialData("material", 3000, "torn");
    const std::string sOut = "/tmp/qm_train_material.nnue";
    TrainReport rep;
    ASSERT_TRUE(RunTraining(TinyRun(sData, sOut, 6), &rep));
    EXPECT_EQ(rep.nEpochsDone, 6);
    EXPECT_LT(rep.dHeldLossAfter, rep.dHeldLossBefore * 0.5);
    EXPECT_LT(rep.dQuantErrorCp, 4.0);
    // Its centipawns are the data's: a net that spoke at another scale would misjudge the search.
    EXPECT_NEAR(rep.dScoreSlope, 1.0, 0.15);
    // The losses by epoch beside the net: a header, the untrained net's, one line an epoch.
    std::ifstream csv(sOut + ".csv");
    std::string sCsv((std::istreambuf_iterator<char>(csv)), std::istreambuf_iterator<char>());
    EXPECT_EQ(std::count(sCsv.begin(), sCsv.end(), '\n'), 8) << sCsv;
    EXPECT_EQ(sCsv.rfind("epoch,train_loss,held_loss,positions_per_s,rate,seconds\n0,,", 0), 0u) << sCsv;
    Network net;
    std::string err;
    ASSERT_TRUE(LoadNetworkFile(sOut.c_str(), &net, &err)) << err;
    EXPECT_EQ(NetDescription(net), "768x2->16->1 SCReLU");
    // An extra white queen is good for white and bad for black, whoever is to move.
    Accumulator acc;
    const Position white = PositionFromFen("4k3/8/8/8/8/8/8/3QK3 w - - 0 1");
    RefreshAccumulator(net, white, &acc);
    EXPECT_GT(NetOutput(net, acc, white), 200);
    const Position black = PositionFromFen("4k3/8/8/8/8/8/8/3QK3 b - - 0 1");
    RefreshAccumulator(net, black, &acc);
    EXPECT_LT(NetOutput(net, acc, black), -200);
    // Started from that net, a run begins where it ended (less the rounding), a wider one begins
    // exactly there (its new neurons without output weight), and a narrower one is refused.
    TrainOptions again = TinyRun(sData, "/tmp/qm_train_again.nnue", 1);
    again.sInit = sOut;
    TrainReport rep2;
    ASSERT_TRUE(RunTraining(again, &rep2));
    EXPECT_LT(rep2.dHeldLossBefore, rep.dHeldLossAfter * 1.2);
    // --match-scale: the written net speaks as loudly as the reference, here the first net at twice
    // its scale, measured on the same positions.
    Network loud = net;
    loud.nScale *= 2;
    ASSERT_TRUE(WriteNetworkFile("/tmp/qm_train_loud.nnue", loud, &err)) << err;
    again.sMatchScale = "/tmp/qm_train_loud.nnue";
    TrainReport repLoud;
    ASSERT_TRUE(RunTraining(again, &repLoud));
    EXPECT_NEAR(repLoud.dScoreSlope, 2 * rep.dScoreSlope, 0.02);
    Network matched;
    ASSERT_TRUE(LoadNetworkFile("/tmp/qm_train_again.nnue", &matched, &err)) << err;
    EXPECT_EQ(matched.nScale, repLoud.nScale);
    EXPECT_NEAR(matched.nScale, 2 * kNetScale * rep.dScoreSlope / rep2.dScoreSlope, 20);
    again.sMatchScale.clear();
    std::remove("/tmp/qm_train_loud.nnue");
    again.nHidden = 32;
    TrainReport rep3;
    ASSERT_TRUE(RunTraining(again, &rep3));
    EXPECT_NEAR(rep3.dHeldLossBefore, rep2.dHeldLossBefore, 1e-9);
    TrainOptions narrower = TinyRun(sData, "/tmp/qm_train_narrower.nnue", 1);
    narrower.sInit = "/tmp/qm_train_again.nnue";
    testing::internal::CaptureStdout();
    EXPECT_FALSE(RunTraining(narrower));
    EXPECT_NE(testing::internal::GetCapturedStdout().find("it is 768x2->32->1 SCReLU, not 768x2->16->1"),
              std::string::npos);
    // A net of one bucket starts a bucketed one exactly, through the factoriser or without it (not
    // mirrored: the data's queen-side bonus would tell).
    again.nHidden = 16, again.nKingBuckets = 4, again.nOutputBuckets = 8, again.nKingMirror = 0;
    for (int nFactoriser : {1, 0}) {
        again.nFactoriser = nFactoriser;
        TrainReport rep4;
        ASSERT_TRUE(RunTraining(again, &rep4));
        EXPECT_NEAR(rep4.dHeldLossBefore, rep2.dHeldLossBefore, 1e-9) << nFactoriser;
    }
    RemoveRun("/tmp/qm_train_again.nnue", 1);
    RemoveRun(sOut, 6);
    std::remove(sData.c_str());
}

// Four king buckets (mirrored, with a factoriser) and eight output buckets: the file has that shape
// and the engine evaluates it as the trainer did; its buckets cannot start a net of other buckets.
TEST(TrainRun, BucketedNetReadsAlikeAndStartsOnlyItsLikes) {
    EnsureEngineReady();
    const std::string sData = WriteMaterialData("buckets", 3000);
    const std::string sOut = "/tmp/qm_train_buckets.nnue";
    TrainOptions o = TinyRun(sData, sOut, 4);
    o.nKingBuckets = 4, o.nOutputBuckets = 8;
    TrainReport rep;
    ASSERT_TRUE(RunTraining(o, &rep));
    EXPECT_LT(rep.dHeldLossAfter, rep.dHeldLossBefore * 0.5);
    EXPECT_LT(rep.dQuantErrorCp, 4.0);
    Network net;
    std::string err;
    ASSERT_TRUE(LoadNetworkFile(sOut.c_str(), &net, &err)) << err;
    uint8_t anMap[64];
    ASSERT_TRUE(StandardKingBuckets(4, anMap));
    EXPECT_TRUE(net.nKingBuckets == 4 && net.bMirror && net.nOutputBuckets == 8 && net.nScale == kNetScale);
    EXPECT_EQ(memcmp(net.anKingBucket, anMap, sizeof anMap), 0);
    TrainOptions wider = TinyRun(sData, "/tmp/qm_train_buckets8.nnue", 1);
    wider.nKingBuckets = 8, wider.sInit = sOut;
    testing::internal::CaptureStdout();
    EXPECT_FALSE(RunTraining(wider));
    wider.nKingBuckets = 4, wider.nOutputBuckets = 4;
    EXPECT_FALSE(RunTraining(wider));
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("king buckets do not carry"), std::string::npos) << out;
    EXPECT_NE(out.find("output buckets do not carry"), std::string::npos) << out;
    // What the buckets share is learnt for all of them: with every king off its first two ranks,
    // the buckets of kings on them see no position, yet know an extra queen from their
    // factoriser rows (only about half its worth, the other half being learnt in the buckets that
    // saw it; without a factoriser such a bucket's sign is a toss).
    const std::string sForward = WriteMaterialData("forward", 3000, "", true);
    o = TinyRun(sForward, sOut, 4);
    o.nKingBuckets = 4;
    ASSERT_TRUE(RunTraining(o));
    ASSERT_TRUE(LoadNetworkFile(sOut.c_str(), &net, &err)) << err;
    Accumulator acc;
    const Position white = PositionFromFen("3k4/8/8/8/8/8/8/K1Q5 w - - 0 1");
    RefreshAccumulator(net, white, &acc);
    EXPECT_GT(NetOutput(net, acc, white), 50);
    const Position black = PositionFromFen("3k4/8/8/8/8/8/8/K1Q5 b - - 0 1");
    RefreshAccumulator(net, black, &acc);
    EXPECT_LT(NetOutput(net, acc, black), -50);
    RemoveRun(sOut, 4);
    std::remove(sData.c_str());
    std::remove(sForward.c_str());
}

TEST(TrainRun, CosineScheduleFallsFromTheRateToATenth) {
    const std::string sData = WriteMaterialData("cosine", 600);
    TrainOptions o = TinyRun(sData, "/tmp/qm_train_cosine.nnue", 3);
    std::string err;
    ASSERT_TRUE(Parse({"train", "a.bin", "--out", "n", "--schedule", "cosine"}, &o, &err)) << err;
    EXPECT_TRUE(o.bCosine);
    EXPECT_FALSE(Parse({"train", "a.bin", "--out", "n", "--schedule", "linear"}, &o, &err));
    ASSERT_TRUE(Parse({"train", "a.bin", "--out", "n", "--newest", "5000", "--seed", "3"}, &o, &err)) << err;
    EXPECT_EQ(o.nNewest, 5000u);
    EXPECT_EQ(o.nSeed, 3u);
    o = TinyRun(sData, "/tmp/qm_train_cosine.nnue", 3);
    o.bCosine = true;
    ASSERT_TRUE(RunTraining(o));
    std::ifstream csv("/tmp/qm_train_cosine.nnue.csv");
    std::vector<std::string> rates;
    for (std::string line; std::getline(csv, line);) {
        size_t at = 0;
        for (int i = 0; i < 4 && at != std::string::npos; i++) at = line.find(',', at) + 1;
        rates.push_back(line.substr(at, line.find(',', at) - at));
    }
    EXPECT_EQ(rates, (std::vector<std::string>{"rate", "", "0.01", "0.0055", "0.001"}));
    RemoveRun("/tmp/qm_train_cosine.nnue", 3);
    std::remove(sData.c_str());
}

TEST(TrainRun, SameSeedGivesTheSameNet) {
    const std::string sData = WriteMaterialData("seeded", 1000);
    auto runBytes = [&](const std::string& sOut) {
        TrainOptions o = TinyRun(sData, sOut, 2);
        o.nThreads = 2;
        EXPECT_TRUE(RunTraining(o));
        std::ifstream in(sOut, std::ios::binary);
        std::string s((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        RemoveRun(sOut, 2);
        return s;
    };
    const std::string a = runBytes("/tmp/qm_train_seeded_a.nnue");
    EXPECT_FALSE(a.empty());
    EXPECT_EQ(a, runBytes("/tmp/qm_train_seeded_b.nnue"));
    std::remove(sData.c_str());
}

TEST(TrainRun, RefusesAnEmptySetAnUnreadableFileAndAnUnwritableNet) {
    const std::string sEmpty = WriteMaterialData("empty", 0);
    testing::internal::CaptureStdout();
    EXPECT_FALSE(RunTraining(TinyRun(sEmpty, "/tmp/qm_train_empty.nnue", 1)));
    EXPECT_FALSE(RunTraining(TinyRun("/tmp/qm_train_missing.bin", "/tmp/qm_train_missing.nnue", 1)));
    EXPECT_FALSE(RunTraining(TinyRun(sEmpty, "/tmp/qm_no_such_folder/x.nnue", 1)));
    TrainOptions noRef = TinyRun(sEmpty, "/tmp/qm_train_noref.nnue", 1);
    noRef.sMatchScale = "/tmp/qm_no_such_net.nnue";
    EXPECT_FALSE(RunTraining(noRef));
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("data set is empty"), std::string::npos) << out;
    EXPECT_NE(out.find("Cannot read /tmp/qm_train_missing.bin"), std::string::npos) << out;
    EXPECT_NE(out.find("Cannot write the net to /tmp/qm_no_such_folder/x.nnue"), std::string::npos) << out;
    EXPECT_NE(out.find("Cannot match the scale of /tmp/qm_no_such_net.nnue"), std::string::npos) << out;
    std::remove(sEmpty.c_str());
}

// A user who stops a long run at the console gets the engine back at once and keeps the best
// epoch that finished, as a net the engine loads.
TEST(TrainRun, ConsoleStopKeepsTheBestFinishedEpoch) {
    const std::string sData = WriteMaterialData("stop", 4000);
    const std::string sNet = "/tmp/qm_train_stop.nnue";
    EngineSession s;
    ASSERT_TRUE(StartSession(&s));
    SendLine(&s, "train " + sData + " --out " + sNet + " --epochs 100000 --hidden 16 --batch 64 --threads 2");
    std::string line;
    ASSERT_GE(ReadLineStarting(&s, "Epoch 2/", 20000 * kSlow, &line), 0) << s.sOut;
    const int64_t tStop = SendLine(&s, "stop");
    SendLine(&s, "isready");
    const int64_t tReady = ReadLineStarting(&s, "readyok", 10000 * kSlow, &line);
    ASSERT_GE(tReady, 0) << s.sOut;
    EXPECT_LT(tReady - tStop, 3000 * kSlow);
    SendLine(&s, "setoption name EvalFile value " + sNet);
    SendLine(&s, "isready");
    ASSERT_GE(ReadLineStarting(&s, "readyok", 10000 * kSlow, &line), 0);
    EXPECT_EQ(EndSession(&s), 0);
    EXPECT_NE(s.sOut.find("Training stopped after epoch"), std::string::npos) << s.sOut;
    EXPECT_NE(s.sOut.find("Net written to " + sNet), std::string::npos) << s.sOut;
    EXPECT_NE(s.sOut.find("info string EvalFile: loaded " + sNet), std::string::npos) << s.sOut;
    RemoveRun(sNet, 1000);  // however many epochs ran before the stop
    std::remove(sData.c_str());
}

}  // namespace
