// The maps of the application's classes compared with the committed listing
// entry by entry and handler by handler, and the Scan View Window's and the
// MDI client's own bindings at work.
#include "AboutDlg.h"
#include "AssociateImagesDlg.h"
#include "BVToolBtn.h"
#include "Brevisto4App.h"
#include "DocTemplates.h"
#include "DocumentClasses.h"
#include "HelpLinks.h"
#include "ImageAssociateNotFoundDlg.h"
#include "RecognitionDlg.h"
#include "LanguageSettingsDlg.h"
#include "MainFrame.h"
#include "MainFrameSeams.h"
#include "PaletteCustomDlgs.h"
#include "PdfToTiff.h"
#include "SystemReportDlg.h"
#include "TaskDlg.h"
#include "UnifyScoreDlg.h"
#include "WelcomeDlg.h"
#include "ZoomWnd.h"

#include "MDIFrameWnd.h"

#include "support/MessageMapListing.h"
#include "support/ScopedGuiApp.h"

#include <gtest/gtest.h>

#include <QWidget>

#include <memory>
#include <set>
#include <string>
#include <type_traits>
#include <vector>

using namespace bv;
using namespace bvtest::maps;

namespace {

// Builds a map from class name to a callable that takes the listing's rows. One test below
// compares only the keys with the listed classes, the other runs the callables. AddMapCheck is
// used for classes with entries of their own, AddBaseMapCheck for classes that rely on their
// base's map, and the lambdas around ExpectEmptyMap for classes whose own map has no entries.
MapChecks ApplicationChecks()
{
    MapChecks checks;
    // A row reads message, notification code, control id, class, signature kind, function type and
    // handler. 0x0112 is WM_SYSCOMMAND, which is not tied to a control, so code and id are 0.
    AddMapCheck<CZoomWnd, CWnd>(checks, "CZoomWnd", "CWnd",
                                {BV_OWN(0x0112, 0, 0, CZoomWnd, pfn_v_w_l, void(WPARAM, LPARAM), OnSysCommand)});
    // 0x0221 is WM_MDIDESTROY, the message that the MDIClientWndMap test sends.
    AddMapCheck<CMDIClientWnd, CWnd>(
        checks, "CMDIClientWnd", "CWnd",
        {BV_OWN(0x0221, 0, 0, CMDIClientWnd, pfn_l_w_l, LRESULT(WPARAM, LPARAM), OnMDIDestroy)});
    // Three controls share one handler, and each still needs its own row, as an entry is expected
    // for each control id.
    AddMapCheck<CUnifyScoreDlg, CDialog>(
        checks, "CUnifyScoreDlg", "CDialog",
        {BV_OWN(WM_COMMAND, 0, 1040, CUnifyScoreDlg, pfn, void(), OnUnifyOptionClicked),
         BV_OWN(WM_COMMAND, 0, 1042, CUnifyScoreDlg, pfn, void(), OnUnifyOptionClicked),
         BV_OWN(WM_COMMAND, 0, 1043, CUnifyScoreDlg, pfn, void(), OnUnifyOptionClicked),
         BV_OWN(WM_COMMAND, 0, 1182, CUnifyScoreDlg, pfn, void(), OnDoNotLaunchClicked)});
    AddMapCheck<CSummaryAfterRecogDlg, CDialog>(
        checks, "CSummaryAfterRecogDlg", "CDialog",
        {BV_OWN(WM_COMMAND, 0, 3, CSummaryAfterRecogDlg, pfn, void(), OnOpenImageEditor),
         BV_OWN(WM_COMMAND, 0, 4, CSummaryAfterRecogDlg, pfn, void(), OnOpenSuperSystem)});
    // Associating takes its result from the handler, which the command entry drops.
    AddMapCheck<CAssociateDlg, CDialog>(
        checks, "CAssociateDlg", "CDialog",
        {BV_OWN(WM_COMMAND, 1, 1120, CAssociateDlg, pfn, void(), UpdatePreview),
         BV_OWN(WM_COMMAND, 0, 1040, CAssociateDlg, pfn, void(), OnPreviewToggled),
         BV_OWN(WM_COMMAND, 0, 1024, CAssociateDlg, pfn, void(), OnLoadImage),
         NamedHandler{WM_COMMAND, 0, 1025, BV_RESULT_DROPPING_HANDLER_OF(CAssociateDlg, pfn_i_v, int(), OnAssociate)},
         BV_OWN(WM_COMMAND, 0, 1026, CAssociateDlg, pfn, void(), OnDisassociate)});
    // List 1120 has two rows told apart by the notification code: 1 is a selection change and 2 a
    // double click. 0x0233 is WM_DROPFILES. The tab row's 0xFDD9 is TCN_SELCHANGE, -551, cut to 16
    // bits: 65536 - 551 = 64985.
    AddMapCheck<CRecognitionDlg, CDialog>(
        checks, "CRecognitionDlg", "CDialog",
        {BV_OWN(WM_COMMAND, 0, 1024, CRecognitionDlg, pfn, void(), OnAddFiles),
         BV_OWN(WM_COMMAND, 0, 1025, CRecognitionDlg, pfn, void(), OnRemoveFiles),
         BV_OWN(WM_COMMAND, 0, 1026, CRecognitionDlg, pfn, void(), OnMoveUp),
         BV_OWN(WM_COMMAND, 0, 1027, CRecognitionDlg, pfn, void(), OnMoveDown),
         BV_OWN(WM_COMMAND, 0, 1028, CRecognitionDlg, pfn, void(), OnSaveAs),
         BV_OWN(WM_COMMAND, 0, 1029, CRecognitionDlg, pfn, void(), OnGroupToPart),
         BV_OWN(WM_COMMAND, 0, 1031, CRecognitionDlg, pfn, void(), OnAbout),
         BV_OWN(WM_COMMAND, 0, 1040, CRecognitionDlg, pfn, void(), OnOptionClicked),
         BV_OWN(WM_COMMAND, 0, 1041, CRecognitionDlg, pfn, void(), OnTextClicked),
         BV_OWN(WM_COMMAND, 0, 1043, CRecognitionDlg, pfn, void(), OnTupletsClicked),
         BV_OWN(WM_COMMAND, 0, 1158, CRecognitionDlg, pfn, void(), OnNonstandardClicked),
         BV_OWN(WM_COMMAND, 1, 1120, CRecognitionDlg, pfn, void(), OnSelChange),
         BV_OWN(WM_COMMAND, 2, 1120, CRecognitionDlg, pfn, void(), OnDoubleClick),
         BV_OWN(0x0233, 0, 0, CRecognitionDlg, pfn_u, void(UINT), OnDropFiles),
         BV_OWN(WM_NOTIFY, 0xFDD9, 1167, CRecognitionDlg, pfn_NOTIFY, void(NMHDR*, LRESULT*), OnTabChanged)});

    // Classes that use their base's map.
    AddBaseMapCheck<CBrevisto4App, CCmdTarget>(checks, "CBrevisto4App");
    AddBaseMapCheck<CMultiExtDocTemplate, CCmdTarget>(checks, "CMultiExtDocTemplate");
    AddBaseMapCheck<CBrevistoMultiDocTemplate, CCmdTarget>(checks, "CBrevistoMultiDocTemplate");
    AddBaseMapCheck<CBrevisto4Doc, CCmdTarget>(checks, "CBrevisto4Doc");
    AddBaseMapCheck<CImageDoc, CCmdTarget>(checks, "CImageDoc");
    AddBaseMapCheck<CMainFrame, CWnd>(checks, "CMainFrame");
    AddBaseMapCheck<CAboutDlg, CDialog>(checks, "CAboutDlg");
    AddBaseMapCheck<CLanguageSettingsDlg, CDialog>(checks, "CLanguageSettingsDlg");
    AddBaseMapCheck<CTaskDlg, CDialog>(checks, "CTaskDlg");
    AddBaseMapCheck<CWelcomeDlg, CDialog>(checks, "CWelcomeDlg");
    AddBaseMapCheck<CImageAssociateNotFoundDlg, CDialog>(checks, "CImageAssociateNotFoundDlg");
    // The rows are taken but left unnamed, so that the lambda fits the same callable type. The
    // result rests on the class's map alone and not on the listing.
    checks["CPDFtoTIFFDlg"] = [](const std::vector<ListedEntry>&) { ExpectEmptyMap<CPDFtoTIFFDlg, CDialog>("CPDFtoTIFFDlg"); };
    checks["CPdfToTiffFileExistDlg"] = [](const std::vector<ListedEntry>&) {
        ExpectEmptyMap<CPdfToTiffFileExistDlg, CDialog>("CPdfToTiffFileExistDlg");
    };
    AddBaseMapCheck<CBVMiniConsole, CDialog>(checks, "CBVMiniConsole");
    AddBaseMapCheck<CPaletteSelectorDlg, CDialog>(checks, "CPaletteSelectorDlg");
    // The second type is the direct base whose map is expected, here a frame class and not CWnd.
    // It has to change along with the class's base.
    AddBaseMapCheck<CEMFFrame, CChildFrame>(checks, "CEMFFrame");
    AddBaseMapCheck<CMidiKaraokeFrame, CMidiBaseFrame>(checks, "CMidiKaraokeFrame");

    AddBaseMapCheck<CBVToolBtn, CWnd>(checks, "CBVToolBtn");

    // Classes with an empty map of their own.
    checks["CPalCustomRestDlg"] = [](const std::vector<ListedEntry>&) {
        ExpectEmptyMap<CPalCustomRestDlg, CDialog>("CPalCustomRestDlg");
    };
    checks["CPalCustomTimeSignatureDlg"] = [](const std::vector<ListedEntry>&) {
        ExpectEmptyMap<CPalCustomTimeSignatureDlg, CDialog>("CPalCustomTimeSignatureDlg");
    };
    checks["CPalCustomRhytmicGroupDlg"] = [](const std::vector<ListedEntry>&) {
        ExpectEmptyMap<CPalCustomRhytmicGroupDlg, CDialog>("CPalCustomRhytmicGroupDlg");
    };

    checks["CDownloadManualDlg"] = [](const std::vector<ListedEntry>&) {
        ExpectEmptyMap<CDownloadManualDlg, CDialog>("CDownloadManualDlg");
    };
    return checks;
}

// The sets are compared for equality, so the test fails both for a listed class without a check
// and for a check whose class is not listed. A new class has to be added on both sides.
TEST(AppMessageMapListing, TheChecksCoverTheApplicationClasses)
{
    std::set<std::string> checked;
    for (const auto& [cls, check] : ApplicationChecks())
        checked.insert(cls);
    EXPECT_EQ(checked, ApplicationClasses());
}

TEST(AppMessageMapListing, ApplicationMapsMatchTheListing)
{
    // The listing is read once and the same rows go to every check.
    const std::vector<ListedEntry> rows = ReadListing();
    for (const auto& [cls, check] : ApplicationChecks()) {
        // The checks are shared helpers, so the trace is what ties a failure to its class.
        SCOPED_TRACE(cls);
        check(rows);
    }
}

// The Scan View Window takes system commands and ignores them; the dialog's
// OK, Cancel and initialisation bindings are not in its chain.
TEST(ZoomWndMap, SystemCommandsAreTakenAndDialogBindingsAreNotInherited)
{
    bvtest::ScopedGuiApp app;
    CZoomWnd zoom;
    // Kept to show further down that the close command left the window's flags as they were.
    const unsigned flags = zoom.GetFlags();
    // Starts at -1 so that the 0 expected below must have been written by the call.
    LRESULT result = -1;
    EXPECT_TRUE(zoom.OnWndMsg(WM_SYSCOMMAND, 0xF060, 0, &result)); // SC_CLOSE
    EXPECT_EQ(result, 0);
    EXPECT_FALSE(zoom.IsOpen());
    EXPECT_EQ(zoom.GetFlags(), flags);

    // 1 and 2 are IDOK and IDCANCEL. A dialog's map would take them; this window's map chains to
    // CWnd, so both must be refused.
    for (UINT nID : {1u, 2u}) {
        AFX_CMDHANDLERINFO info;
        EXPECT_FALSE(zoom.OnCmdMsg(nID, CN_COMMAND, nullptr, &info)) << nID;
    }
    EXPECT_FALSE(zoom.OnWndMsg(0x0110, 0, 0, &result)); // WM_INITDIALOG
}

// A child frame that records its destruction instead of running it.
class RecordingChild : public CMDIChildWnd
{
public:
    int destroyCalls = 0;
    // Reports success without calling the base, so the child stays attached to its widget and the
    // later cases still run against a live window.
    BOOL DestroyWindow() override
    {
        ++destroyCalls;
        return TRUE;
    }
};

// WM_MDIDESTROY destroys the MDI child frame whose widget it names; other
// widgets and no widget change nothing.
TEST(MDIClientWndMap, MdiDestroyDestroysTheNamedChildFrame)
{
    // Declared first because a QWidget needs an application object. As the first local it is also
    // destroyed last, after the widgets.
    bvtest::ScopedGuiApp app;
    QWidget childWidget;
    QWidget plainWidget;
    QWidget bareWidget;
    RecordingChild child;
    CWnd plain;
    // Attaching is what links a widget to a window object. bareWidget is left unattached on
    // purpose, for the case of a widget without a window.
    ASSERT_TRUE(child.Attach(&childWidget));
    ASSERT_TRUE(plain.Attach(&plainWidget));

    struct Case
    {
        const char* what;
        QWidget* widget;
        // The number of DestroyWindow calls expected for this case alone, as the counter is reset
        // on each turn.
        int destroyed;
    };
    const std::vector<Case> cases = {
        {"child frame", &childWidget, 1},
        {"window that is no child frame", &plainWidget, 0},
        {"widget without window", &bareWidget, 0},
        {"no widget", nullptr, 0},
    };
    CMDIClientWnd client;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        child.destroyCalls = 0;
        LRESULT result = -1;
        // The message carries the widget's pointer in WPARAM. It counts as handled with result 0
        // in all four cases, also when nothing is destroyed.
        EXPECT_TRUE(client.OnWndMsg(WM_MDIDESTROY, reinterpret_cast<WPARAM>(c.widget), 0, &result));
        EXPECT_EQ(result, 0);
        EXPECT_EQ(child.destroyCalls, c.destroyed);
    }
    // The widgets are locals of this test, so both windows let go of them before the window
    // objects are destroyed.
    child.Detach();
    plain.Detach();
}

} // namespace
