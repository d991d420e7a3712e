// The committed listing of the program's message maps, and the maps of the
// framework's classes compared with it entry by entry and handler by handler.
#include "CheckedMessageBox.h"
#include "CommonDialogs.h"
#include "Controls/Button.h"
#include "Controls/ComboBox.h"
#include "Controls/Edit.h"
#include "Controls/ListBox.h"
#include "Controls/ListCtrl.h"
#include "Controls/ProgressCtrl.h"
#include "Controls/ScrollBar.h"
#include "Controls/ScrollListBox.h"
#include "Controls/SliderCtrl.h"
#include "Controls/SpinButtonCtrl.h"
#include "Controls/SplitterWnd.h"
#include "Controls/Static.h"
#include "Controls/TabCtrl.h"
#include "Controls/TreeCtrl.h"
#include "BVQtWidgets.h"
#include "Dialog.h"
#include "Document/DocTemplate.h"
#include "Document/Document.h"
#include "FrameWnd.h"
#include "MDIFrameWnd.h"
#include "ProgressDlg.h"
#include "ScrollView.h"
#include "StatusBar.h"
#include "TemplateDialogs.h"
#include "Threads/WinThread.h"
#include "UndoRedoDropDown.h"
#include "View.h"
#include "WinApp.h"
#include "Wnd.h"

#include "support/MessageMapListing.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

using namespace bv;
using namespace bvtest::maps;

namespace {

// Protected handlers, named through a derived class.
struct SplitterAccess : CSplitterWnd
{
    using CSplitterWnd::OnDisplayChangeMsgVoid;
};
// The using-declaration republishes the protected member as public, since a struct's members are
// public by default. An address taken through this type is still a pointer to a member of
// CTabCtrl, so it can be compared with the one stored in CTabCtrl's own map.
struct TabCtrlAccess : CTabCtrl
{
    using CTabCtrl::OnSelChangeMessage;
};
// Unlike the two structs above, which appear inside BV_OWN rows, this one is handed to AddMapCheck
// as its third template argument, while the CCommonDialog row names its handler through
// CCommonDialog itself.
struct CommonDialogAccess : CCommonDialog
{
    using CCommonDialog::OnPaint;
};

// Builds a table from class name to a check that takes the listing's rows; nothing is compared
// while it is being filled. One test uses only the keys, another runs the checks. The quoted name
// must be spelled as in the listing, because both uses depend on it.
MapChecks FrameworkChecks()
{
    using LRESULT_WL = LRESULT(WPARAM, LPARAM);
    MapChecks checks;
    AddMapCheck<CWnd, CCmdTarget>(checks, "CWnd", "CCmdTarget");
    // Each BV_OWN row gives message, code and id, then the class, the function-pointer member, the
    // signature and the method. Handlers that the listing names in full, such as CWnd::OnPaint in
    // the probe below, need no row; those it marks as own do. That is why CDialog has six rows
    // here against seven entries in the expected counts.
    AddMapCheck<CDialog, CWnd>(checks, "CDialog", "CWnd",
                               {BV_OWN(WM_COMMAND, 0, 1, CDialog, pfn, void(), OnOK),
                                BV_OWN(WM_COMMAND, 0, 2, CDialog, pfn, void(), OnCancel),
                                BV_OWN(0x0365, 0, 0, CDialog, pfn_l_w_l, LRESULT_WL, OnCommandHelp),
                                BV_OWN(0x0366, 0, 0, CDialog, pfn_l_w_l, LRESULT_WL, OnHelpHitTest),
                                BV_OWN(0x0110, 0, 0, CDialog, pfn_l_w_l, LRESULT_WL, HandleInitDialog),
                                BV_OWN(0x0030, 0, 0, CDialog, pfn_l_w_l, LRESULT_WL, HandleSetFont)});
    // The three command ids occur twice, once with code 0 for the command and once with 0xFFFFFFFF
    // for the update handler that takes a CCmdUI. 57680 and 57681 share both handlers but still
    // need separate rows, since a row holds a single id and not a range.
    AddMapCheck<CView, CWnd>(checks, "CView", "CWnd",
                             {BV_OWN(WM_COMMAND, 0, 57653, CView, pfn_b_u, BOOL(UINT), OnSplitCmd),
                              BV_OWN(WM_COMMAND, 0, 57680, CView, pfn_b_u, BOOL(UINT), OnNextPaneCmd),
                              BV_OWN(WM_COMMAND, 0, 57681, CView, pfn_b_u, BOOL(UINT), OnNextPaneCmd),
                              BV_OWN(WM_COMMAND, 0xFFFFFFFF, 57653, CView, pfn_UI, void(CCmdUI*), OnUpdateSplitCmd),
                              BV_OWN(WM_COMMAND, 0xFFFFFFFF, 57680, CView, pfn_UI, void(CCmdUI*), OnUpdateNextPaneMenu),
                              BV_OWN(WM_COMMAND, 0xFFFFFFFF, 57681, CView, pfn_UI, void(CCmdUI*), OnUpdateNextPaneMenu),
                              BV_OWN(0x0364, 0, 0, CView, pfn, void(), OnInitialUpdate)});
    AddMapCheck<CScrollView, CView>(
        checks, "CScrollView", "CView",
        {BV_OWN(0x0207, 0, 0, CScrollView, pfn_l_w_l, LRESULT_WL, OnMButtonDownMessage)});
    AddMapCheck<CFormView, CScrollView>(checks, "CFormView", "CScrollView");
    // The base given is the class whose map comes next in the chain. CFrameWnd could not stand
    // here, because it is checked below as using CWnd's map. The two rows differ only in the
    // notification code and lead to the same handler.
    AddMapCheck<CMDIChildWnd, CWnd>(
        checks, "CMDIChildWnd", "CWnd",
        {BV_OWN(WM_NOTIFY, 0xFDEE, 0, CMDIChildWnd, pfn_b_u_NOTIFY, BOOL(UINT, NMHDR*, LRESULT*), OnToolTipNotify),
         BV_OWN(WM_NOTIFY, 0xFDF8, 0, CMDIChildWnd, pfn_b_u_NOTIFY, BOOL(UINT, NMHDR*, LRESULT*), OnToolTipNotify)});
    AddMapCheck<CChildFrame, CMDIChildWnd>(checks, "CChildFrame", "CMDIChildWnd");
    AddMapCheck<CStatic, CWnd>(checks, "CStatic", "CWnd");
    AddMapCheck<CTabCtrl, CWnd>(
        checks, "CTabCtrl", "CWnd",
        {BV_OWN(0x03F4, 0, 0, TabCtrlAccess, pfn_v_u_l, void(UINT, LPARAM), OnSelChangeMessage)});
    AddMapCheck<CListCtrl, CWnd>(checks, "CListCtrl", "CWnd");
    AddMapCheck<CTreeCtrl, CWnd>(checks, "CTreeCtrl", "CWnd");
    AddMapCheck<CSliderCtrl, CWnd>(checks, "CSliderCtrl", "CWnd",
                                   {BV_OWN(WM_COMMAND, 0, 11028, CSliderCtrl, pfn, void(), OnNotifyParent)});
    AddMapCheck<CSpinButtonCtrl, CWnd>(checks, "CSpinButtonCtrl", "CWnd",
                                       {BV_OWN(WM_COMMAND, 0, 11024, CSpinButtonCtrl, pfn, void(), OnStepUp),
                                        BV_OWN(WM_COMMAND, 0, 11025, CSpinButtonCtrl, pfn, void(), OnStepDown)});
    // OnSysCommand can be named through CSplitterWnd directly, while OnDisplayChangeMsgVoid has to
    // go through SplitterAccess. Message 0x001A has one row here although the listing holds that
    // entry twice, so one row serves both.
    AddMapCheck<CSplitterWnd, CWnd>(
        checks, "CSplitterWnd", "CWnd",
        {BV_OWN(0x0112, 0, 0, CSplitterWnd, pfn_v_w_l, void(WPARAM, LPARAM), OnSysCommand),
         BV_OWN(0x007E, 0, 0, SplitterAccess, pfn, void(), OnDisplayChangeMsgVoid),
         BV_OWN(0x001A, 0, 0, SplitterAccess, pfn, void(), OnDisplayChangeMsgVoid)});
    AddMapCheck<CScrollListBox, CWnd>(checks, "CScrollListBox", "CWnd",
                                      {BV_OWN(0x0192, 0, 0, CScrollListBox, pfn_l_w_l, LRESULT_WL, OnSetTabStops),
                                       BV_OWN(0x0180, 0, 0, CScrollListBox, pfn_l_w_l, LRESULT_WL, OnAddString),
                                       BV_OWN(0x0181, 0, 0, CScrollListBox, pfn_l_w_l, LRESULT_WL, OnInsertString),
                                       BV_OWN(0x0182, 0, 0, CScrollListBox, pfn_l_w_l, LRESULT_WL, OnDeleteString),
                                       BV_OWN(0x0184, 0, 0, CScrollListBox, pfn_l_w_l, LRESULT_WL, OnResetContent),
                                       BV_OWN(WM_REFLECT_COMMAND, 1, 0, CScrollListBox, pfn, void(), OnSelChange)});
    AddMapCheck<CCommonDialog, CDialog, CommonDialogAccess>(
        checks, "CCommonDialog", "CDialog", {BV_OWN(0x0053, 0, 0, CCommonDialog, pfn_b_pv, BOOL(void*), OnHelpInfo)});
    AddMapCheck<CPrintDialog, CCommonDialog>(checks, "CPrintDialog", "CCommonDialog",
                                             {BV_OWN(WM_COMMAND, 0, 1024, CPrintDialog, pfn, void(), OnPrintSetup)});
    AddMapCheck<CCheckedMessageBox, CDialog>(checks, "CCheckedMessageBox", "CDialog",
                                             {BV_OWN(WM_COMMAND, 0, 1024, CCheckedMessageBox, pfn, void(), OnButton3)});
    AddMapCheck<CProgressDlg, CDialog>(checks, "CProgressDlg", "CDialog");
    AddMapCheck<CMenuListBox, CWnd>(checks, "CMenuListBox", "CWnd");
    AddMapCheck<CDialogUndoRedo, CDialog>(checks, "CDialogUndoRedo", "CDialog",
                                          {BV_OWN(WM_COMMAND, 1, 35018, CDialogUndoRedo, pfn, void(), OnSelChange)});

    // Classes that use their base's map.
    AddBaseMapCheck<CDocTemplate, CCmdTarget>(checks, "CDocTemplate");
    // The second class is the one whose map is really used, which need not be the direct C++ base.
    // A class that gains a map of its own has to move from this group to an AddMapCheck line
    // above.
    AddBaseMapCheck<CMultiDocTemplate, CCmdTarget>(checks, "CMultiDocTemplate");
    AddBaseMapCheck<CDocument, CCmdTarget>(checks, "CDocument");
    AddBaseMapCheck<CWinThread, CCmdTarget>(checks, "CWinThread");
    AddBaseMapCheck<CWinApp, CCmdTarget>(checks, "CWinApp");
    AddBaseMapCheck<CEdit, CWnd>(checks, "CEdit");
    AddBaseMapCheck<CButton, CWnd>(checks, "CButton");
    AddBaseMapCheck<CComboBox, CWnd>(checks, "CComboBox");
    AddBaseMapCheck<CListBox, CWnd>(checks, "CListBox");
    AddBaseMapCheck<CProgressCtrl, CWnd>(checks, "CProgressCtrl");
    AddBaseMapCheck<CScrollBar, CWnd>(checks, "CScrollBar");
    AddBaseMapCheck<CDoubleSpinButtonCtrl, CWnd>(checks, "CDoubleSpinButtonCtrl");
    AddBaseMapCheck<CFrameWnd, CWnd>(checks, "CFrameWnd");
    AddBaseMapCheck<CMDIFrameWnd, CWnd>(checks, "CMDIFrameWnd");
    AddBaseMapCheck<CStatusBarMac, CWnd>(checks, "CStatusBarMac");
    AddBaseMapCheck<CLoadTemplateDlg, CDialog>(checks, "CLoadTemplateDlg");
    AddBaseMapCheck<CSaveTemplateDlg, CDialog>(checks, "CSaveTemplateDlg");
    AddBaseMapCheck<CMultithreadProgressDlg, CProgressDlg>(checks, "CMultithreadProgressDlg");
    AddBaseMapCheck<CCheckScrollListBox, CScrollListBox>(checks, "CCheckScrollListBox");
    AddBaseMapCheck<CStaticColor, CStatic>(checks, "CStaticColor");
    return checks;
}

// Entries per class as the table of maps gives them.
TEST(MessageMapListing, EveryClassOfTheTableIsListedWithAllItsEntries)
{
    // Only classes with at least one entry belong here; those with an empty map or their base's
    // map are kept in separate lists that a later test reads. CSplitterWnd's 17 include the
    // repeated entry, since rows are counted and not distinct entries.
    const std::map<std::string, int> expected = {
        {"CArpeggioPropDlg", 2}, {"CAssociateDlg", 6}, {"CBracketDlg", 13}, {"CCheckedMessageBox", 3},
        {"CChildFrame", 1}, {"CColorCombo", 1}, {"CColorListBox", 2}, {"CCommonDialog", 2}, {"CCustTabDlg", 24},
        {"CDialog", 7}, {"CDialogDocumentPageSetup", 9}, {"CDialogPaste", 6}, {"CDialogUndoRedo", 3},
        {"CDrumSetDlg", 5}, {"CDrumStatic", 9}, {"CDrumTrackCreateDialog", 3}, {"CEMFPrevNextDialog", 6},
        {"CEMFSplitter", 1}, {"CEMFSystemDlg", 23}, {"CENFSpacingDlg", 8}, {"CExpressionDlg", 6}, {"CFormView", 2},
        {"CGoToCtrl", 1}, {"CGotoDlg", 2}, {"CGrCtControllerCmb", 3}, {"CImageInfoDlg", 2}, {"CJukebox", 6},
        {"CJukeboxButton", 1}, {"CJukeboxDialog", 6}, {"CJukeboxFloating", 9}, {"CListCtrl", 1}, {"CMCButton", 4},
        {"CMCScrollBar", 9}, {"CMDIChildWnd", 10}, {"CMDIClientWnd", 1}, {"CMenuListBox", 3}, {"CMidiBaseFrame", 1},
        {"CMidiColorParamCombo", 4}, {"CMidiConsoleViewProxy", 1}, {"CMidiEventDialog", 1},
        {"CMidiEventListBox", 11}, {"CMidiFileDialog", 4}, {"CMidiFrame", 1}, {"CMidiNewView", 1},
        {"CMidiParamCombo", 4}, {"CMidiParamEdit", 3}, {"CMidiPasteDialog", 7}, {"CMidiPlayRangeDialog", 6},
        {"CMidiPlayback", 7}, {"CMidiSelectionDialog", 13}, {"CMidiSplitter", 1}, {"CMidiSystemDialog", 4},
        {"CMidiVelocityDurationDialog", 7}, {"CNewEmfDlg", 3}, {"CNewEventDialog", 1}, {"CPagePreviewWnd", 1},
        {"CPageTemplateSettings", 14}, {"CPostScanDlg", 1}, {"CPreviewWnd", 1}, {"CPrintDialog", 1},
        {"CProgressDlg", 2}, {"CPropertiesManagerCtrl", 1}, {"CRecognitionDlg", 15}, {"CRelinkDlg", 13},
        {"CScanDlg", 17}, {"CScrView", 5}, {"CScrollListBox", 11}, {"CScrollView", 5}, {"CSliderCtrl", 1},
        {"CSpinButtonCtrl", 2}, {"CSplitterWnd", 17}, {"CStaffPropDlg", 11}, {"CStatic", 2}, {"CStemPropDlg", 5},
        {"CSummaryAfterRecogDlg", 2}, {"CTabCtrl", 2}, {"CTempoCtrl", 2}, {"CTextCtrl", 1}, {"CTextStylesDlg", 8},
        {"CTextStylesLibDialog", 1}, {"CThresholdDlg", 2}, {"CTreeCtrl", 1}, {"CTrillPropDlg", 3},
        {"CUnifyScoreDlg", 4}, {"CView", 11}, {"CVoiceColorsListBox", 2}, {"CVoiceColorsStatic", 1}, {"CWnd", 22},
        {"CZoomWnd", 7}};
    const std::vector<ListedEntry> rows = ReadListing();
    std::map<std::string, int> counted;
    for (const ListedEntry& e : rows) {
        ++counted[e.cls];
        // A single id is stored as a range of one, like 7 to 7 in the probe below, so equality is
        // allowed and only a reversed range fails.
        EXPECT_LE(e.firstId, e.lastId) << e.cls;
        EXPECT_GE(e.sig, 1u) << e.cls;
        EXPECT_LE(e.sig, 65u) << e.cls;
        EXPECT_FALSE(e.handler.empty()) << e.cls;
    }
    EXPECT_EQ(counted, expected);
}

// One base map per class; no two entries of a map overlap, except the
// splitter's WM_SETTINGCHANGE entry, which its map holds twice.
TEST(MessageMapListing, EachClassHasOneBaseMapAndNoOverlappingEntries)
{
    const std::vector<ListedEntry> rows = ReadListing();
    std::map<std::string, std::string> bases;
    std::map<std::string, std::vector<const ListedEntry*>> byClass;
    for (const ListedEntry& e : rows) {
        // emplace leaves an existing value alone, so the first row of a class fixes its base and
        // each later row is compared with that. With CView rows naming CWnd and then CScrollView,
        // the second emplace keeps CWnd and the expectation fails.
        auto [it, inserted] = bases.emplace(e.cls, e.base);
        EXPECT_EQ(it->second, e.base) << e.cls;
        // The stored pointers refer into rows, which therefore must not grow or be reordered while
        // byClass is in use.
        byClass[e.cls].push_back(&e);
    }
    int repeated = 0;
    for (const auto& [cls, entries] : byClass) {
        for (size_t i = 0; i < entries.size(); ++i) {
            for (size_t j = i + 1; j < entries.size(); ++j) {
                const ListedEntry& a = *entries[i];
                const ListedEntry& b = *entries[j];
                // Id ranges include both ends, so 5 to 9 and 9 to 12 overlap (5 <= 12 and 9 <= 9),
                // while 5 to 8 and 9 to 12 do not (9 <= 8 is false). Where two entries overlap, a
                // search that stops at the first match would never reach the second.
                const bool overlap = a.message == b.message && a.code == b.code && a.firstId <= b.lastId &&
                                     b.firstId <= a.lastId;
                if (overlap && cls == "CSplitterWnd" && a.message == 0x001A && a.sig == b.sig &&
                    a.handler == b.handler) {
                    ++repeated;
                    continue;
                }
                EXPECT_FALSE(overlap) << cls << " message " << a.message << " id " << a.firstId;
            }
        }
    }
    // The count guards the exception itself: with the duplicate gone it would be 0, and a third
    // copy would make three pairs, so both changes are noticed.
    EXPECT_EQ(repeated, 1);
}

// Every class of the program (with entries, with an empty map, or using its
// base's map) is compared by one test binary or named as not built.
TEST(MessageMapListing, EveryClassIsComparedOrNamedAsNotBuilt)
{
    const std::vector<ListedEntry> rows = ReadListing();
    std::set<std::string> program = ListedClasses(rows);
    for (const auto& [cls, base] : EmptyMapClasses())
        EXPECT_TRUE(program.insert(cls).second) << cls << " has entries and an empty map";
    for (const auto& [cls, base] : BaseMapClasses())
        EXPECT_TRUE(program.insert(cls).second) << cls << " is listed twice";

    std::set<std::string> accounted;
    // Each name must belong to the program and be claimed by one list only. A name that fails the
    // first check is still put into accounted, so the final comparison of the two sets fails as
    // well.
    auto take = [&](const std::string& cls, const char* where) {
        EXPECT_TRUE(program.count(cls)) << cls << " (" << where << ") is no class of the program";
        EXPECT_TRUE(accounted.insert(cls).second) << cls << " is accounted for twice (" << where << ")";
    };
    for (const auto& [cls, check] : FrameworkChecks())
        take(cls, "framework");
    for (const std::string& cls : ApplicationClasses())
        take(cls, "application");
    for (const std::string& cls : MidiClasses())
        take(cls, "MIDI");
    for (const std::string& cls : MidiConversionClasses())
        take(cls, "MIDI conversion");
    for (const std::string& cls : MidiEditorClasses())
        take(cls, "MIDI editor");
    for (const std::string& cls : MidiViewClasses())
        take(cls, "MIDI views");
    for (const std::string& cls : ScoreViewClasses())
        take(cls, "score view");
    for (const std::string& cls : ImageEditorClasses())
        take(cls, "image editor");
    for (const std::string& cls : ElementDialogClasses())
        take(cls, "element dialogs");
    for (const std::string& cls : LayoutDialogClasses())
        take(cls, "layout dialogs");
    for (const std::string& cls : TablatureAndPercussionClasses())
        take(cls, "tablature and percussion dialogs");
    for (const std::string& cls : ScanningClasses())
        take(cls, "scanning");
    for (const std::string& cls : NotBuiltClasses())
        take(cls, "not built");
    // The calls to take cover unknown and repeated names; this comparison adds the classes that no
    // list has claimed. A new class in the listing therefore fails here until a binary compares it
    // or NotBuiltClasses names it.
    EXPECT_EQ(accounted, program);

    // A differing class is one that is built and checked.
    const MapChecks framework = FrameworkChecks();
    for (const auto& [cls, what] : DifferingClasses())
        EXPECT_TRUE(framework.count(cls) || ApplicationClasses().count(cls) || MidiClasses().count(cls)
                    || LayoutDialogClasses().count(cls))
            << cls;
}

TEST(MessageMapListing, FrameworkMapsMatchTheListing)
{
    const std::vector<ListedEntry> rows = ReadListing();
    for (const auto& [cls, check] : FrameworkChecks()) {
        SCOPED_TRACE(cls);
        check(rows);
    }
}

// The comparison itself: a map that lacks a listed entry, has one more, or
// binds another handler is reported.
TEST(MessageMapListing, ComparisonReportsMissingExtraAndRebound)
{
    // Message, code, first and last id, signature and handler follow the two class names. The size
    // row has no counterpart in Probe's map and serves as the missing entry; cmd says own, so its
    // handler is looked up in the list of named handlers.
    const ListedEntry paint{"Probe", "CWnd", 0x000F, 0, 0, 0, 16, "CWnd::OnPaint"};
    const ListedEntry size{"Probe", "CWnd", 0x0005, 0, 0, 0, 22, "CWnd::OnSize"};
    const ListedEntry cmd{"Probe", "CWnd", 0x0111, 0, 7, 7, 53, "own"};

    struct Probe : CWnd
    {
        void OnCommand7() {}
        void OnOther() {}
        static const MessageMap* GetThisMessageMap()
        {
            using ThisClass = Probe;
            // The macros bring their own trailing commas, which is why none stands between the
            // entries. The all-zero entry ends the table, and without it a walk along the entries
            // would run past the array.
            static const MessageMapEntry entries[] = {ON_WM_PAINT() ON_COMMAND(7, OnCommand7){0, 0, 0, 0, 0, {}}};
            // Both objects are static because the function returns a pointer that has to outlive
            // the call. The first field links to CWnd's map, the base that the listed rows give.
            static const MessageMap map = {CWnd::GetThisMessageMap(), entries};
            return &map;
        }
    };
    const std::vector<NamedHandler> own = {BV_OWN(WM_COMMAND, 0, 7, Probe, pfn, void(), OnCommand7)};
    const std::vector<NamedHandler> other = {BV_OWN(WM_COMMAND, 0, 7, Probe, pfn, void(), OnOther)};

    struct Case
    {
        const char* what;
        std::vector<ListedEntry> rows;
        const std::vector<NamedHandler>* named;
        int failures;
    };
    // The number is the count of failures the comparison must raise. A rebound own handler counts
    // once, whereas a rebound framework handler counts twice, so a change in how mismatches are
    // reported shows up here even if each is still detected.
    const std::vector<Case> cases = {
        {"as listed", {paint, cmd}, &own, 0},
        {"listed entry missing", {paint, size, cmd}, &own, 1},
        {"entry not listed", {cmd}, &own, 1},
        {"other own handler", {paint, cmd}, &other, 1},
        {"other framework handler", {ListedEntry{"Probe", "CWnd", 0x000F, 0, 0, 0, 16, "CWnd::OnClose"}, cmd}, &own, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ::testing::TestPartResultArray results;
        {
            ::testing::ScopedFakeTestPartResultReporter reporter(
                ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &results);
            // Failures raised here are collected in results and do not fail the test, because the
            // fake reporter is installed for the current thread.
            ExpectMapMatchesListing<Probe, CWnd>(c.rows, "Probe", "CWnd", *c.named);
        }
        // This has to stand after the inner block: while the reporter lives, a failing EXPECT_EQ
        // would be captured too and the test would pass.
        EXPECT_EQ(results.size(), c.failures);
    }
}

} // namespace
