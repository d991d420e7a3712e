// The maps of the layout and preference dialogs compared with the listing.
#include "LayoutDialogs/EMFSystemDlg.h"
#include "LayoutDialogs/ENFSpacingDlg.h"
#include "LayoutDialogs/InstrumentTemplatesDialog.h"
#include "LayoutDialogs/DocumentPageSetupDlg.h"
#include "LayoutDialogs/FormatScoreDlg.h"
#include "LayoutDialogs/NewEmfDlg.h"
#include "LayoutDialogs/PageTemplateSettings.h"
#include "LayoutDialogs/PropertiesManagerDlg.h"
#include "LayoutDialogs/RelinkDlg.h"

#include "support/MessageMapListing.h"

#include <gtest/gtest.h>

namespace {

using namespace bv;
using namespace bvtest::maps;

// The margins editor's handlers, reachable for the check.
struct PageTemplateSettingsAccess : CPageTemplateSettings
{
    using CPageTemplateSettings::OnLengthSpinChanged;
    using CPageTemplateSettings::OnLengthTextChanged;
    using CPageTemplateSettings::OnOrientationChanged;
    using CPageTemplateSettings::OnPaperTypeChanged;
    using CPageTemplateSettings::OnLButtonDown;
    using CPageTemplateSettings::OnLButtonUp;
    using CPageTemplateSettings::OnMouseMove;
    using CPageTemplateSettings::OnSetCursor;
};

// Listed for the margins editor, but no control of its form has these ids:
// the build leaves them out (see DifferingClasses).
bool IsAbsentMarginsEditorControl(const ListedEntry& row)
{
    // Matched against the first id of a row.
    static const std::set<UINT> absent = {2012, 2016, 2017, 2018, 2047, 2048};
    // The class name is compared as well because ids repeat between dialogs: 2012 also belongs to
    // CEMFSystemDlg, where it is handled by OnInstrumentTemplates and must stay in the comparison.
    return row.cls == "CPageTemplateSettings" && absent.count(row.firstId);
}

// Builds a table from class name to a callable that takes the rows of the listing. The test below
// runs the entries one after the other and uses the names to prove that the set of classes is
// complete, so a new dialog class needs an entry here.
MapChecks LayoutDialogChecks()
{
    MapChecks checks;
    // The template arguments give the class and its base, and the strings repeat that pair for the
    // lookup by name. Change both together.
    AddMapCheck<CPropertiesManagerCtrl, CStatic>(checks, "CPropertiesManagerCtrl", "CStatic", {});
    AddBaseMapCheck<CDialogPropertiesManager, CDialog>(checks, "CDialogPropertiesManager");
    AddBaseMapCheck<CInstrumentTemplatesDialog, CDialog>(checks, "CInstrumentTemplatesDialog");
    AddMapCheck<CVoiceColorsListBox, CWnd>(checks, "CVoiceColorsListBox", "CWnd", {});
    AddMapCheck<CVoiceColorsStatic, CStatic>(checks, "CVoiceColorsStatic", "CStatic", {});
    using P = CEMFPrevNextDialog;
    // The arguments of an entry are message, notification code, control id, class, signature kind,
    // handler type and handler. The signature kind and the type must agree: pfn goes with void(),
    // pfn_u with void(UINT).
    AddMapCheck<P, CDialog>(checks, "CEMFPrevNextDialog", "CDialog",
                            {BV_OWN(WM_COMMAND, 0, 1029, P, pfn, void(), OnPrevPart),
                             BV_OWN(WM_COMMAND, 0, 1030, P, pfn, void(), OnPrevPage),
                             BV_OWN(WM_COMMAND, 0, 1031, P, pfn, void(), OnPrevSystem),
                             BV_OWN(WM_COMMAND, 0, 1032, P, pfn, void(), OnNextSystem),
                             BV_OWN(WM_COMMAND, 0, 1033, P, pfn, void(), OnNextPage),
                             BV_OWN(WM_COMMAND, 0, 1034, P, pfn, void(), OnNextPart)});
    using S = CENFSpacingDlg;
    // The base is the navigation panel and not CDialog. Its six buttons 1029 to 1034 are checked
    // with the panel's own map and are therefore not repeated in this list.
    AddMapCheck<S, P>(checks, "CENFSpacingDlg", "CEMFPrevNextDialog",
                      {BV_OWN(WM_COMMAND, 0, 1028, S, pfn, void(), OnCopy),
                       BV_OWN(WM_COMMAND, 0x300, 1152, S, pfn, void(), OnRowValueChanged),
                       BV_OWN(WM_COMMAND, 0x300, 1153, S, pfn, void(), OnRowValueChanged),
                       BV_OWN(WM_COMMAND, 0x300, 1154, S, pfn, void(), OnRowValueChanged),
                       BV_OWN(WM_COMMAND, 0x300, 1155, S, pfn, void(), OnSystemValueChanged),
                       BV_OWN(WM_COMMAND, 0x300, 1156, S, pfn, void(), OnSystemValueChanged),
                       BV_OWN(WM_NOTIFY, 0xFD2E, 2061, S, pfn_u_NOTIFY, void(UINT, NMHDR*, LRESULT*),
                              OnSpinNotify)});
    using R = CRelinkDlg;
    // Unlike the Spacing dialog, this class lists the ids 1029 to 1034 itself, though the panel
    // has them too. MFC searches the map of the derived class before that of its base, so these
    // entries take the clicks first.
    AddMapCheck<R, P>(checks, "CRelinkDlg", "CEMFPrevNextDialog",
                      {BV_OWN(WM_COMMAND, 0, 1028, R, pfn, void(), ApplyEdits),
                       BV_OWN(WM_COMMAND, 0, 1029, R, pfn, void(), OnPrevPart),
                       BV_OWN(WM_COMMAND, 0, 1030, R, pfn, void(), OnPrevPage),
                       BV_OWN(WM_COMMAND, 0, 1031, R, pfn, void(), OnPrevSystem),
                       BV_OWN(WM_COMMAND, 0, 1032, R, pfn, void(), OnNextSystem),
                       BV_OWN(WM_COMMAND, 0, 1033, R, pfn, void(), OnNextPage),
                       BV_OWN(WM_COMMAND, 0, 1034, R, pfn, void(), OnNextPart),
                       BV_OWN(WM_COMMAND, 0, 1040, R, pfn_u, void(UINT), OnCheckChanged),
                       BV_OWN(WM_COMMAND, 1, 1137, R, pfn, void(), OnStringSelChange),
                       BV_OWN(WM_COMMAND, 3, 1136, R, pfn, void(), OnApplyToFocus),
                       BV_OWN(WM_COMMAND, 5, 1137, R, pfn, void(), OnStringEditChange)});
    using M = CEMFSystemDlg;
    // An id alone does not identify an entry: 1136 and 1138 each appear with code 1 and with code
    // 3 and go to different handlers. The last entry is a message of its own and no command, so
    // its code and id are 0 and its handler takes WPARAM and LPARAM and returns an LRESULT.
    AddMapCheck<M, P>(checks, "CEMFSystemDlg", "CEMFPrevNextDialog",
                      {BV_OWN(WM_COMMAND, 0, 1024, M, pfn, void(), OnInsertAbove),
                       BV_OWN(WM_COMMAND, 0, 1025, M, pfn, void(), OnInsertBelow),
                       BV_OWN(WM_COMMAND, 0, 1026, M, pfn, void(), OnRemove),
                       BV_OWN(WM_COMMAND, 0, 1027, M, pfn, void(), OnApplyToNew),
                       BV_OWN(WM_COMMAND, 0, 1028, M, pfn, void(), ApplyEdits),
                       BV_OWN(WM_COMMAND, 0, 2012, M, pfn, void(), OnInstrumentTemplates),
                       BV_OWN(WM_COMMAND, 0, 2187, M, pfn, void(), OnFormatScore),
                       BV_OWN(WM_COMMAND, 0, 2188, M, pfn, void(), OnAddPart),
                       BV_OWN(WM_COMMAND, 0, 1040, M, pfn_u, void(UINT), OnRowCheckChanged),
                       BV_OWN(WM_COMMAND, 0, 1048, M, pfn_u, void(UINT), OnVoiceCheckClicked),
                       BV_OWN(WM_COMMAND, 0, 1052, M, pfn_u, void(UINT), OnApplyCheckClicked),
                       BV_OWN(WM_COMMAND, 1, 1136, M, pfn, void(), OnControllingSystemChanged),
                       BV_OWN(WM_COMMAND, 1, 1138, M, pfn, void(), OnApplyToChanged),
                       BV_OWN(WM_COMMAND, 1, 1140, M, pfn, void(), OnVoiceEditorChanged),
                       BV_OWN(WM_COMMAND, 2, 1120, M, pfn, void(), OnListCellClick),
                       BV_OWN(WM_COMMAND, 3, 1136, M, pfn, void(), OnControllingSystemFocus),
                       BV_OWN(WM_COMMAND, 3, 1138, M, pfn, void(), OnApplyToFocus),
                       BV_OWN(0x0402, 0, 0, M, pfn_l_w_l, LRESULT(WPARAM, LPARAM), OnUpdateTabStops)});
    using Setup = CDialogDocumentPageSetup;
    // Ids are unique only within one dialog: 2061 is the OnEdit command here and the source of a
    // WM_NOTIFY in the Spacing dialog.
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
    // 1024 and 1025 are reused as well; in CEMFSystemDlg they insert above and below.
    AddMapCheck<CNewEmfDlg, CDialog>(checks, "CNewEmfDlg", "CDialog",
                                     {BV_OWN(WM_COMMAND, 0, 1024, CNewEmfDlg, pfn, void(), OnPageSetup),
                                      BV_OWN(WM_COMMAND, 0, 1025, CNewEmfDlg, pfn, void(), OnTempo),
                                      BV_OWN(WM_COMMAND, 1, 1136, CNewEmfDlg, pfn, void(), OnSelchangeSystemType)});
    AddMapCheck<CPagePreviewWnd, CStatic>(checks, "CPagePreviewWnd", "CStatic");
    using T = PageTemplateSettingsAccess;
    // The handlers are named through the access struct, whose using-declarations make them
    // reachable from outside the class. A handler added to this list needs a using-declaration
    // there first.
    const std::vector<NamedHandler> margins = {
        BV_OWN(WM_COMMAND, 1, 1137, T, pfn, void(), OnPaperTypeChanged),
        BV_OWN(WM_COMMAND, 1, 1138, T, pfn, void(), OnOrientationChanged),
        BV_OWN(WM_COMMAND, 0x300, 1152, T, pfn_u, void(UINT), OnLengthTextChanged),
        BV_OWN(WM_NOTIFY, 0xFD2E, 1168, T, pfn_u_NOTIFY, void(UINT, NMHDR*, LRESULT*), OnLengthSpinChanged)};
    // The handler list is captured by value because the lambda runs after this function has
    // returned; a reference to the local vector would dangle.
    checks["CPageTemplateSettings"] = [margins](const std::vector<ListedEntry>& rows) {
        // The rows are filtered into a copy, since the same listing is handed to the checks of the
        // other classes too.
        std::vector<ListedEntry> kept;
        for (const ListedEntry& row : rows)
            if (!IsAbsentMarginsEditorControl(row))
                kept.push_back(row);
        // Six ids are left out, one row for each. If the listing loses one of these rows or gains
        // a second one for the same id, the difference is no longer 6 and the filter has to be
        // looked at again.
        EXPECT_EQ(rows.size() - kept.size(), 6u);
        // The real class is compared under its own name; the access struct is passed along only as
        // the third type.
        ExpectMapMatchesListing<CPageTemplateSettings, CDialog, T>(kept, "CPageTemplateSettings", "CDialog", margins);
    };
    AddBaseMapCheck<CFormatScoreDlg, CDialog>(checks, "CFormatScoreDlg");
    return checks;
}

// Reads the listing once, runs the table's checks on the same rows and collects the names as it
// goes. At the end the collected names are compared with the expected set of classes.
TEST(LayoutDialogMessageMaps, TheChecksCoverTheLayoutDialogClassesAndMatchTheListing)
{
    std::set<std::string> checked;
    const std::vector<ListedEntry> rows = ReadListing();
    for (const auto& [cls, check] : LayoutDialogChecks()) {
        // Names the class in a failure, which would otherwise point only into the shared
        // comparison code.
        SCOPED_TRACE(cls);
        checked.insert(cls);
        check(rows);
    }
    // Set equality works in both directions: an expected class without a check fails, and so does
    // a check for a class that is not expected.
    EXPECT_EQ(checked, LayoutDialogClasses());
}

} // namespace
