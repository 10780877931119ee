// The UCI options, in the order "uci" lists them.
#include <cstdio>
#include <string>

#include "book/book.h"
#include "console/options.h"
#include "core/log.h"
#include "eval/eval.h"
#include "eval/weights.h"
#include "nnue/nnue.h"
#include "platform/platform.h"
#include "search/hash.h"
#include "search/search.h"
#include "search/threads.h"

namespace {

using enum OptionKind;

// The EvalFile value that stands for the net compiled into the program.
constexpr const char* kEmbeddedNetName = "<embedded>";

OptionValue Number(int n) {
    return {n, {}};
}

// "EvalFile": a path as given, else the name beside the program; empty or "<embedded>" goes
// back to the compiled-in net. A net that cannot be had leaves the one in use.
void SetEvalFile(const std::string& sPath) {
    std::string err;
    if (sPath.empty() || sPath == kEmbeddedNetName) {
        if (UseEmbeddedNetwork(&err))
            OutputLine("info string EvalFile: the embedded net (%s)\n",
                       NetDescription(*ActiveNetwork()).c_str());
        else
            OutputLine("info string EvalFile: %s; keeping %s\n", err.c_str(), ActiveNetworkSource().c_str());
        ForgetEvalResults();
        return;
    }
    std::string sFound = sPath;
    if (FILE* f = fopen(sFound.c_str(), "rb"))
        fclose(f);
    else if (sPath.find('/') == std::string::npos)
        sFound = ExecutableDir() + "/" + sPath;
    if (LoadActiveNetwork(sFound.c_str(), &err)) {
        OutputLine("info string EvalFile: loaded %s (%s)\n", sFound.c_str(),
                   NetDescription(*ActiveNetwork()).c_str());
        ForgetEvalResults();
    } else {
        OutputLine("info string EvalFile: cannot use %s: %s; keeping the net from %s\n", sPath.c_str(),
                   err.c_str(), ActiveNetworkSource().c_str());
    }
}

void SetThreads(const OptionValue& v) {
    SetNumThreads(v.n);
}

const UciOption kOptions[] = {
    {.szName = "Ponder", .kind = CHECK, .szDefault = "true", .pbValue = &bPonder},
    {.szName = "OwnBook",
     .kind = CHECK,
     .szDefault = "true",
     .pbValue = &bOwnBook,
     .pSet = [](const OptionValue& v) { bOwnBook = bBookWanted = v.n; }},
    {.szName = "Hash",
     .kind = SPIN,
     .szDefault = "64",
     .nMin = 0,
     .nMax = kMaxHashMB,
     .bClamped = true,
     .bKept = true,
     .pnValue = &nHashMB,
     // The new table is had before the old one goes: a size the machine cannot give leaves the
     // engine as it was.
     .pSet =
         [](const OptionValue& v) {
             if (bThinking)
                 OutputLine("info string Hash cannot change during a search\n");
             else if (!ResizeTransTable(v.n))
                 OutputLine("info string Hash: cannot allocate %d MB; keeping %d MB\n", v.n, nHashMB);
         }},
    {.szName = "PawnHash",
     .kind = SPIN,
     .szDefault = "1024",
     .nMin = 0,
     .nMax = 4096,
     .bKept = true,
     .pnValue = &nPawnHashKB},
    {.szName = "EvalHash",
     .kind = SPIN,
     .szDefault = "16",
     .nMin = 0,
     .nMax = 1024,
     .bKept = true,
     .pnValue = &nEvalHashMB},
    {.szName = "NumBeers",
     .kind = SPIN,
     .szDefault = "0",
     .nMin = 0,
     .nMax = 10,
     .pnValue = &nNumBeers,
     .pAfterSet =
         [](const OptionValue& v) {
             if (v.n == 9) nMaxDepth = ClampMaxDepth(8);
             if (v.n == 10) nMaxDepth = ClampMaxDepth(6);
         }},
    {.szName = "NumThreads",
     .kind = SPIN,
     .szDefault = "1",
     .nMin = 1,
     .nMax = kMaxThreads,
     .bKept = true,
     .pnValue = &nNumThreads,
     .pSet = SetThreads},
    // The name match tools and GUIs set; the same setting as NumThreads.
    {.szName = "Threads",
     .kind = SPIN,
     .szDefault = "1",
     .nMin = 1,
     .nMax = kMaxThreads,
     .bKept = true,
     .pnValue = &nNumThreads,
     .pSet = SetThreads},
    {.szName = "LogStats", .kind = CHECK, .szDefault = "false", .pbValue = &bLogStats},
    {.szName = "TraceLevel",
     .kind = SPIN,
     .szDefault = "0",
     .nMin = 0,
     .nMax = 3,
     .pCurrent = [] { return Number(TraceLevel()); },
     .pSet = [](const OptionValue& v) { SetTraceLevel(v.n); },
     .pAfterSet =
         [](const OptionValue& v) {
             if (v.n == 3) MakeDumpLogName();
         }},
    {.szName = "TimeBuffer", .kind = SPIN, .szDefault = "0", .nMin = 0, .nMax = 60, .pnValue = &nTimeBuffer},
    {.szName = "SearchStyle",
     .kind = COMBO,
     .szDefault = "Strong",
     .aszVars = {"Strong", "Classic"},
     .pCurrent = [] { return Number(SearchStyleIsClassic()); },
     .pSet = [](const OptionValue& v) { SetSearchStyle(v.n == 1); }},
    // Fitted: the fitted set won its match against the first design's.
    {.szName = "EvalWeights",
     .kind = COMBO,
     .szDefault = "Fitted",
     .aszVars = {"Fitted", "Classic"},
     .bBetweenSearches = true,
     .pCurrent = [] { return Number(!bFittedWeights); },
     .pSet = [](const OptionValue& v) { SelectEvalWeights(v.n == 0); }},
    // Net: the net won its match against the hand-written evaluation (docs/strength.md).
    {.szName = "Evaluation",
     .kind = COMBO,
     .szDefault = "Net",
     .aszVars = {"Net", "Hand"},
     .bBetweenSearches = true,
     .pCurrent = [] { return Number(!bNetEval); },
     .pSet = [](const OptionValue& v) { bNetEval = v.n == 0; },
     // The caches hold scores of the evaluation they were filled with.
     .pAfterSet =
         [](const OptionValue&) {
             if (bNetEval && !ActiveNetwork())
                 OutputLine("info string No net is loaded: the hand-written evaluation plays\n");
             ForgetEvalResults();
         }},
    {.szName = "EvalFile",
     .kind = STRING,
     .szDefault = kEmbeddedNetName,
     .bBetweenSearches = true,
     .bKept = true,
     .pCurrent =
         [] {
             const std::string src = ActiveNetworkSource();
             return OptionValue{0, src == "embedded" || src == "none" ? kEmbeddedNetName : src};
         },
     .pSet = [](const OptionValue& v) { SetEvalFile(v.sText); }},
    {.szName = "MultiPV",
     .kind = SPIN,
     .szDefault = "1",
     .nMin = 1,
     .nMax = kMaxMultiPv,
     .bClamped = true,
     .pnValue = &nMultiPv},
    {.szName = "BookFile",
     .kind = STRING,
     .szDefault = kBookFileName,
     .bKept = true,
     .pCurrent =
         [] {
             return OptionValue{0, BookFileName()};
         },
     .pSet = [](const OptionValue& v) { SetBookFileName(v.sText); },
     // Loaded at once, so that a wrong name is reported where it was given; a book switched off
     // stays off.
     .pAfterSet =
         [](const OptionValue&) {
             if (!bBookWanted) return;
             bOwnBook = true;
             LoadBook();
         }},
    {.szName = "UCI_AnalyseMode", .kind = CHECK, .szDefault = "false", .pbValue = &bAnalyseMode},
    {.szName = "UCI_Chess960", .kind = CHECK, .szDefault = "false", .pbValue = &bChess960},
    {.szName = "UCI_LimitStrength", .kind = CHECK, .szDefault = "false", .pbValue = &bLimitStrength},
    {.szName = "UCI_Elo",
     .kind = SPIN,
     .szDefault = "1320",
     .nMin = kMinUciElo,
     .nMax = kMaxUciElo,
     .bClamped = true,
     .pnValue = &nUciElo},
    {.szName = "UCI_ShowWDL", .kind = CHECK, .szDefault = "false", .pbValue = &bShowWdl},
    {.szName = "Move Overhead",
     .kind = SPIN,
     .szDefault = "10",
     .nMin = 0,
     .nMax = 5000,
     .bClamped = true,
     .pnValue = &nMoveOverheadMs},
    // The tables are given back and come zeroed at the next search.
    {.szName = "Clear Hash",
     .kind = BUTTON,
     .pSet =
         [](const OptionValue&) {
             if (bThinking) {
                 OutputLine("info string Clear Hash is refused during a search\n");
             } else {
                 ReleaseHashTables();
                 OutputLine("info string Hash cleared\n");
             }
         }},
};

}  // namespace

std::span<const UciOption> UciOptions() {
    return kOptions;
}
