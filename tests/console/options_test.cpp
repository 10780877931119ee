// The option table against what a new engine announces and what the README documents.
#include "console/options.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "support/engine_process.h"

namespace {

// Maps an OptionKind to the word the engine prints after "type" by using the enum's integer value
// as an index. The enumerators must therefore run spin, check, combo, string, button in that
// order, or every kind check below compares against the wrong word.
std::string KindWord(OptionKind kind) {
    const char* const aszWords[] = {"spin", "check", "combo", "string", "button"};
    return aszWords[int(kind)];
}

// Strips spaces and backticks from both ends, so the README cell " `Net` " becomes "Net". A cell
// made only of those characters gives "" rather than a bad substr.
std::string Trim(const std::string& s) {
    const size_t first = s.find_first_not_of(" `"), last = s.find_last_not_of(" `");
    return first == std::string::npos ? "" : s.substr(first, last - first + 1);
}

TEST(OptionTable, UciListsEveryOptionAtItsDefaultAndNothingElse) {
    // Without a book beside the engine the start-up would switch OwnBook off.
    char dir[] = "/tmp/qm_options_XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    std::filesystem::copy_file(std::string(QM_SOURCE_DIR) + "/tests/data/polyglot_small.bin",
                               std::string(dir) + "/QuietMarmoset.book");
    // Only the captured output is needed after the run, so the scratch folder is removed at once.
    const EngineRun run = RunEngine("uci\nquit\n", 60000, PlaceEngine(dir));
    std::filesystem::remove_all(dir);

    // Groups: 1 name, 2 type, 3 default, 4 and 5 min and max, 6 whatever is left. For "option name
    // Evaluation type combo default Net var …", group 1 is "Evaluation", 2 "combo", 3 "Net", 4 and
    // 5 are empty, and 6 holds the " var" list.
    const std::regex line(
        R"(option name (.+) type (\w+)(?: default (\S*))?(?: min (-?\d+) max (-?\d+))?(.*))");
    std::vector<std::smatch> listed;
    const std::vector<std::string> lines = SplitLines(run.sOut);
    for (const std::string& text : lines) {
        std::smatch m;
        // Only lines that start with "option " are checked. Each of them must match the whole
        // pattern, or the test stops on that line.
        if (text.compare(0, 7, "option ") != 0) continue;
        ASSERT_TRUE(std::regex_match(text, m, line)) << text;
        listed.push_back(m);
    }
    // Options are compared by position, so the engine must announce them in the table's order as
    // well as in the same number.
    ASSERT_EQ(listed.size(), UciOptions().size()) << run.sOut;
    for (size_t i = 0; i < listed.size(); ++i) {
        const UciOption& o = UciOptions()[i];
        const std::smatch& m = listed[i];
        EXPECT_EQ(m[1].str(), o.szName);
        EXPECT_EQ(m[2].str(), KindWord(o.kind)) << o.szName;
        EXPECT_EQ(m[3].str(), std::string(o.szDefault)) << o.szName;
        // Only spin options may print min and max; for any other kind both groups must be empty.
        EXPECT_EQ(m[4].str(), o.kind == OptionKind::SPIN ? std::to_string(o.nMin) : "") << o.szName;
        EXPECT_EQ(m[5].str(), o.kind == OptionKind::SPIN ? std::to_string(o.nMax) : "") << o.szName;
        // A combo must end in exactly its first two vars. A third var would leave extra text in
        // group 6 and fail.
        const std::string vars =
            o.kind == OptionKind::COMBO ? std::string(" var ") + o.aszVars[0] + " var " + o.aszVars[1] : "";
        EXPECT_EQ(m[6].str(), vars) << o.szName;
    }
}

TEST(OptionTable, ReadmeDocumentsEveryOptionWithItsDefault) {
    std::ifstream in(std::string(QM_SOURCE_DIR) + "/README.md");
    std::string text;
    // If the heading or the table header is missing, the loop reads to the end, documented stays
    // empty, and the final comparison fails.
    while (std::getline(in, text) && text != "## Using it from a GUI") {
    }
    while (std::getline(in, text) && text != "| Option | Default | Meaning |") {
    }
    std::getline(in, text);  // the rule under the heading
    std::map<std::string, std::string> documented, table;
    while (std::getline(in, text) && text.compare(0, 1, "|") == 0) {
        // a is the bar that closes the first cell and b the bar that closes the second, so only
        // the name and default cells are kept.
        const size_t a = text.find('|', 1), b = text.find('|', a + 1);
        documented[Trim(text.substr(1, a - 1))] = Trim(text.substr(a + 1, b - a - 1));
    }
    for (const UciOption& o : UciOptions())
        table[o.szName] = o.kind == OptionKind::BUTTON ? "(button)" : o.szDefault;
    EXPECT_EQ(documented, table);
}

}  // namespace
