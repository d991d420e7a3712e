// The maps of the view bases and the score splitter compared with the
// committed listing, entry by entry and handler by handler.
#include "UI/View/EMFFrame.h"
#include "UI/View/ScrollZoomView.h"

#include "support/MessageMapListing.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

using namespace bv;
using namespace bvtest::maps;

namespace {

MapChecks ScoreViewChecks()
{
    using LRESULT_WL = LRESULT(WPARAM, LPARAM);
    MapChecks checks;
    AddMapCheck<CScrView, CView>(checks, "CScrView", "CView");
    AddBaseMapCheck<CScrollZoomView, CScrView>(checks, "CScrollZoomView");
    AddMapCheck<CEMFSplitter, CSplitterWnd>(
        checks, "CEMFSplitter", "CSplitterWnd",
        {BV_OWN(kMsgSetSplitPosition, 0, 0, CEMFSplitter, pfn_l_w_l, LRESULT_WL, OnSetSplitPosition)});
    return checks;
}

} // namespace

TEST(ScoreViewMessageMaps, TheChecksCoverTheScoreViewClasses)
{
    std::set<std::string> checked;
    for (const auto& [cls, check] : ScoreViewChecks())
        checked.insert(cls);
    EXPECT_EQ(checked, ScoreViewClasses());
}

TEST(ScoreViewMessageMaps, MapsMatchTheListing)
{
    const std::vector<ListedEntry> rows = ReadListing();
    for (const auto& [cls, check] : ScoreViewChecks()) {
        SCOPED_TRACE(cls);
        check(rows);
    }
}
