// The registry of the two search designs and the choice between them.
#include "core/settings.h"
#include "eval/eval.h"
#include "search/search.h"

namespace {

const SearchDesign* pStrongDesign = nullptr;
const SearchDesign* pClassicDesign = nullptr;
// The SearchStyle option: the first design's search and clock when set.
bool bClassicStyle = false;

}  // namespace

void RegisterSearchDesigns(const SearchDesign* pStrong, const SearchDesign* pClassic) {
    pStrongDesign = pStrong;
    pClassicDesign = pClassic;
    SetSearchStyle(bClassicStyle);
}

void SetSearchStyle(bool bClassic) {
    bClassicStyle = bClassic;
    // The evaluation sits below the searches and cannot ask which one runs: it is told.
    if (const SearchDesign* p = bClassic ? pClassicDesign : pStrongDesign)
        bEvalKeyWithoutClock = p->bEvalKeyWithoutClock;
}

bool SearchStyleIsClassic() {
    return bClassicStyle;
}

const SearchDesign& ActiveDesign() {
    return bClassicStyle ? *pClassicDesign : *pStrongDesign;
}

const SearchDesign& ClassicDesignRecord() {
    return *pClassicDesign;
}

void ResetAllDesignTables() {
    for (const SearchDesign* p : {pClassicDesign, pStrongDesign})
        if (p) p->pResetTables();
}
