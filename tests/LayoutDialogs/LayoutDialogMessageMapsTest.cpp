// The maps of the layout and preference dialogs compared with the listing.
#include "LayoutDialogs/DocumentPageSetupDlg.h"
#include "LayoutDialogs/FormatScoreDlg.h"
#include "LayoutDialogs/NewEmfDlg.h"
#include "LayoutDialogs/PageTemplateSettings.h"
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
    using Setup = CDialogDocumentPageSetup;
    AddMapCheck<Setup, CDialog>(checks, "CDialogDocumentPageSetup", "CDialog",
                                {BV_OWN(WM_COMMAND, 0, 3, Setup, pfn, void(), OnFitToPage),
                                 BV_OWN(WM_COMMAND, 0, 2060, Setup, pfn, void(), OnAdd),
                                 BV_OWN(WM_COMMAND, 0, 2061, Setup, pfn, void(), OnEdit),
                                 BV_OWN(WM_COMMAND, 0, 2062, Setup, pfn, void(), OnRemove),
                                 BV_OWN(WM_COMMAND, 0, 2187, Setup, pfn, void(), OnFormatScore),
                                 BV_OWN(WM_COMMAND, 1, 2036, Setup, pfn, void(), OnPaperOrOrientationChanged),
                                 BV_OWN(WM_COMMAND, 1, 2038, Setup, pfn, void(), OnLayoutKindChanged),
                                 BV_OWN(WM_COMMAND, 1, 2055, Setup, pfn, void(), OnOrientationSelected),
                                 BV_OWN(WM_COMMAND, 1, 2056, Setup, pfn, void(), OnListSelectionChanged)});
    AddMapCheck<CNewEmfDlg, CDialog>(checks, "CNewEmfDlg", "CDialog",
                                     {BV_OWN(WM_COMMAND, 0, 1024, CNewEmfDlg, pfn, void(), OnPageSetup),
                                      BV_OWN(WM_COMMAND, 0, 1025, CNewEmfDlg, pfn, void(), OnTempo),
                                      BV_OWN(WM_COMMAND, 1, 1136, CNewEmfDlg, pfn, void(), OnSelchangeSystemType)});
    AddMapCheck<CPagePreviewWnd, CStatic>(checks, "CPagePreviewWnd", "CStatic");
    AddBaseMapCheck<CFormatScoreDlg, CDialog>(checks, "CFormatScoreDlg");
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
