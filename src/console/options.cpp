// The option table read three ways: the "uci" listing, setoption and the defaults.
#include "console/options.h"

#include <strings.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>

#include "board/board.h"
#include "console/console.h"
#include "core/log.h"
#include "search/search.h"

bool bBookWanted = true;

namespace {

using enum OptionKind;

std::string LowerCase(std::string text) {
    // The cast to unsigned char keeps tolower defined for bytes above 127.
    for (char& c : text) c = char(tolower(static_cast<unsigned char>(c)));
    return text;
}

// False, with the message, for a combo value that is none of its vars.
bool ReadValue(const UciOption& o, const std::string& sValue, OptionValue* v) {
    // Spin, check and combo values are read in lower case, but a string option keeps the original
    // text in sValue.
    const std::string value = LowerCase(sValue);
    switch (o.kind) {
        case SPIN:
            v->n = ReadNumber(value.c_str());
            // Values are forced into range only when bClamped is set; with min 1 and max 64, "100"
            // becomes 64.
            if (o.bClamped) v->n = std::clamp(v->n, o.nMin, o.nMax);
            break;
        case CHECK:
            // Any value other than "true", in any case, turns the option off.
            v->n = value == "true";
            break;
        case COMBO:
            // Only the first two vars are compared. The index found is stored, and Shown maps it
            // back through aszVars.
            for (int i = 0; i < 2; ++i) {
                if (strcasecmp(value.c_str(), o.aszVars[i]) != 0) continue;
                v->n = i;
                return true;
            }
            OutputLine("Error - Unknown %s %s (%s or %s)\n", o.szName, value.c_str(), o.aszVars[0],
                       o.aszVars[1]);
            // v is left unfilled, and SetOption then changes nothing.
            return false;
        case STRING:
            v->sText = sValue;
            break;
        case BUTTON:
            break;
    }
    return true;
}

OptionValue Current(const UciOption& o) {
    // A pCurrent getter comes first, then the bool pointer, then the int pointer; with none of
    // them the value is 0.
    if (o.pCurrent) return o.pCurrent();
    return {o.pbValue ? int(*o.pbValue) : o.pnValue ? *o.pnValue : 0, {}};
}

void Take(const UciOption& o, const OptionValue& v) {
    // Uses the same order as Current: pSet first, then a bool, where any nonzero value is true,
    // then an int.
    if (o.pSet)
        o.pSet(v);
    else if (o.pbValue)
        *o.pbValue = v.n != 0;
    else if (o.pnValue)
        *o.pnValue = v.n;
}

const char* KindWord(OptionKind kind) {
    static const char* const aszWords[] = {"spin", "check", "combo", "string", "button"};
    // Indexed by int(kind), so this order must match the order of OptionKind's enumerators.
    return aszWords[int(kind)];
}

// The value as "uci" writes it.
std::string Shown(const UciOption& o, const OptionValue& v) {
    switch (o.kind) {
        case SPIN:
            return std::to_string(v.n);
        case CHECK:
            return v.n ? "true" : "false";
        case COMBO:
            return o.aszVars[v.n];
        default:
            return v.sText;
    }
}

}  // namespace

void ListUciOptions() {
    for (const UciOption& o : UciOptions()) {
        std::string line = std::string("option name ") + o.szName + " type " + KindWord(o.kind);
        // "default" shows the current value rather than szDefault, so the listing reflects earlier
        // setoption commands. Buttons get no default.
        if (o.kind != BUTTON) line += " default " + Shown(o, Current(o));
        if (o.kind == SPIN) line += " min " + std::to_string(o.nMin) + " max " + std::to_string(o.nMax);
        if (o.kind == COMBO)
            for (const char* var : o.aszVars) line += std::string(" var ") + var;
        OutputLine("%s\n", line.c_str());
    }
}

void InitDefaults() {
    for (const UciOption& o : UciOptions()) {
        // Options marked bKept and buttons are skipped, so their values survive a reset.
        if (o.bKept || o.kind == BUTTON) continue;
        OptionValue v;
        ReadValue(o, o.szDefault, &v);
        Take(o, v);
    }

    bUciMode = false;
    bShowBoard = true;
    nEngineSide = 1;
    game.nFullMove = 1;
    game.nGamePly = 0;
    nMaxDepth = 128;
    nGoDepth = 0;
    // With fixed time and dMoveTime of 5.0, a search started with no time words gets 5 seconds per
    // move.
    bFixedTime = true;
    for (int c = 0; c < 2; ++c) {
        dClock[c] = 0.0;
        nIncrement[c] = 0;
        dIncrement[c] = 0.0;
        nMovesToGo[c] = 0;
        dMoveTime[c] = 5.0;
        bLowTime[c] = false;
    }
    nNodeLimit = 0;
    bPondering = false;
    bStopSearch = false;

    // The whole game history array is zeroed byte by byte.
    memset(game.aGameHistory, 0, sizeof(game.aGameHistory));
    ResetHistoryTables();
}

void SetOption(const std::string& name, const std::string& value) {
    const std::span<const UciOption> options = UciOptions();
    // The option name is matched without regard to case, and the first match wins.
    const auto o = std::find_if(options.begin(), options.end(),
                                [&](const UciOption& x) { return strcasecmp(x.szName, name.c_str()) == 0; });
    if (o == options.end()) {
        OutputLine("Error - Unknown option %s\n", LowerCase(name).c_str());
        return;
    }
    OptionValue v;
    // The value is checked before the search check, so a bad combo value reports its own error
    // even during a search.
    if (!ReadValue(*o, value, &v)) return;
    // Options marked bBetweenSearches are refused while bThinking is set, and their value stays as
    // it was.
    if (o->bBetweenSearches && bThinking) {
        OutputLine("Error - %s cannot change during a search\n", o->szName);
        return;
    }
    Take(*o, v);
    // pAfterSet runs after the value is stored and receives the same parsed value.
    if (o->pAfterSet) o->pAfterSet(v);
}
