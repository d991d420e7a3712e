// The maps of the layout and preference dialogs compared with the listing.
#include "LayoutDialogs/PropertiesManagerDlg.h"

#include "support/MessageMapListing.h"

#include <gtest/gtest.h>

namespace {

using namespace bv;
using namespace bvtest::maps;

MapChecks LayoutDialogChecks()
{
    MapChecks checks;
    AddMapCheck<CPropertiesManagerCtrl, CStatic>(checks, "CPropertiesManagerCtrl", "CStatic", {});
    AddBaseMapCheck<CDialogPropertiesManager, CDialog>(checks, "CDialogPropertiesManager");
    return checks;
}

TEST(LayoutDialogMessageMaps, TheChecksCoverTheLayoutDialogClassesAndMatchTheListing)
{
    std::set<std::string> checked;
    const std::vector<ListedEntry> rows = ReadListing();
    for (const auto& [cls, check] : LayoutDialogChecks()) {
        SCOPED_TRACE(cls);
        checked.insert(cls);
        check(rows);
    }
    EXPECT_EQ(checked, LayoutDialogClasses());
}

} // namespace
