// Options as UCI words. One table holds every option (console/optiontable.cpp): the "uci"
// listing, setoption and the defaults all read it, so that an option is added or changed in
// one place.
#pragma once

#include <span>
#include <string>

#include "core/settings.h"

enum class OptionKind { SPIN, CHECK, COMBO, STRING, BUTTON };

// A value as the option's kind reads it: a spin's number, a check's truth (1 or 0), a combo's
// var by index; a string's text as given (a file name keeps its case).
struct OptionValue {
    int n = 0;
    std::string sText;
};

struct UciOption {
    const char* szName;  // as "uci" lists it; setoption takes it in any case
    OptionKind kind;
    // A new engine's value, written as "uci" shows it ("" for a button).
    const char* szDefault = "";
    int nMin = 0, nMax = 0;       // a spin's range
    bool bClamped = false;        // setoption holds a spin's value to the range, else takes it as given
    const char* aszVars[2] = {};  // a combo's vars, in the order "uci" lists them
    // Refused while a search runs ("Error - NAME cannot change during a search"): the search's
    // tables hold results of the old value.
    bool bBetweenSearches = false;
    // InitDefaults leaves the option alone: the table sizes and threads belong to the program
    // image, and the files stay what was loaded last.
    bool bKept = false;
    // The variable a plain setting lives in (a check's bool, a spin's int): "uci" shows it, and
    // the value goes into it unless pSet takes it.
    bool* pbValue = nullptr;
    int* pnValue = nullptr;
    // The others: the value in force, which "uci" shows as the default, and the taking of a
    // value (setoption, and InitDefaults with the default).
    OptionValue (*pCurrent)() = nullptr;
    void (*pSet)(const OptionValue&) = nullptr;
    // What a setoption does beyond taking the value (messages, limits, files).
    void (*pAfterSet)(const OptionValue&) = nullptr;
};

// Every option, in the order "uci" lists them.
std::span<const UciOption> UciOptions();
// The "option name ..." lines of "uci", each current value shown as the default.
void ListUciOptions();

// Every option (but the kept ones) at its default, and the game and search-control state a new
// engine starts with.
void InitDefaults();
// "setoption": the name in any case; a bad value or an unknown name is reported lower-cased.
void SetOption(const std::string& name, const std::string& value);
// The user's wish for a book (OwnBook as last set, true by default): bOwnBook itself goes off
// when a book cannot be loaded, and a BookFile named later loads only while this holds.
extern bool bBookWanted;
