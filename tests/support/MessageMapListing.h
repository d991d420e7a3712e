// The committed listing of the program's message maps (data/program_message_maps.tsv
// beside the framework tests) and the comparison of a built class's map with
// it: every entry's message, code, id range, signature and handler.
//
// Classes with entries are rows of the listing. Classes that declare a map
// without entries, and classes that use their base's map, are the two tables
// below. Each test binary compares the classes it links and names them in
// its own list; the framework binary also checks that every class of the
// program is compared somewhere or named as not built.
#pragma once

#include "AfxCmdTarget.h"
#include "Wnd.h"

#include "support/SourceTree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace bvtest::maps {

using bv::MessageMap;
using bv::MessageMapEntry;
using bv::MessageMapFunctions;
using bv::UINT;

struct ListedEntry
{
    std::string cls;
    std::string base;
    UINT message = 0;
    UINT code = 0;
    UINT firstId = 0;
    UINT lastId = 0;
    UINT sig = 0;
    std::string handler; // "CWnd::OnPaint", "CDialog::OnOK", "own" or "own, shared"
};

// Classes whose map has no entries and links to the base map.
inline const std::map<std::string, std::string>& EmptyMapClasses()
{
    static const std::map<std::string, std::string> classes = {
        {"CAddEmptyPagesDlg", "CDialog"}, {"CAltEndRepDlg", "CDialog"},
        {"CBarlinePropertiesDlg", "CDialog"}, {"CDownloadManualDlg", "CDialog"},
        {"CKeySignaturePropertiesDlg", "CDialog"}, {"CPDFtoTIFFDlg", "CDialog"},
        {"CPalCustomRestDlg", "CDialog"}, {"CPalCustomRhytmicGroupDlg", "CDialog"},
        {"CPalCustomTimeSignatureDlg", "CDialog"}, {"CPartNameDlg", "CDialog"},
        {"CPdfToTiffFileExistDlg", "CDialog"}, {"CRotateDlg", "CDialog"},
        {"CTextStylesNewDlg", "CDialog"}, {"CTimeSignaturePropertiesDlg", "CDialog"},
        {"CTupletPropertiesDlg", "CDialog"}, {"CImageFrame", "CMDIChildWnd"},
        {"CLScroll", "CMCScrollBar"},
    };
    return classes;
}

// Classes without a map of their own: the class whose map they use.
inline const std::map<std::string, std::string>& BaseMapClasses()
{
    static const std::map<std::string, std::string> classes = {
        {"CDocTemplate", "CCmdTarget"}, {"CMultiDocTemplate", "CCmdTarget"},
        {"CMultiExtDocTemplate", "CCmdTarget"}, {"CBrevistoMultiDocTemplate", "CCmdTarget"},
        {"CDocument", "CCmdTarget"}, {"CBrevisto4Doc", "CCmdTarget"}, {"CImageDoc", "CCmdTarget"},
        {"CWinThread", "CCmdTarget"}, {"CWinApp", "CCmdTarget"}, {"CBrevisto4App", "CCmdTarget"},
        {"CEdit", "CWnd"}, {"CButton", "CWnd"}, {"CComboBox", "CWnd"}, {"CListBox", "CWnd"},
        {"CProgressCtrl", "CWnd"}, {"CScrollBar", "CWnd"}, {"CDoubleSpinButtonCtrl", "CWnd"},
        {"CFrameWnd", "CWnd"}, {"CMDIFrameWnd", "CWnd"}, {"CMainFrame", "CWnd"},
        {"CStatusBarMac", "CWnd"}, {"CChanBox", "CWnd"}, {"CTrPlDlg", "CWnd"},
        {"CBVToolBoxSlider", "CWnd"}, {"CBVToolBtn", "CWnd"}, {"CBVMiniConsoleSlider", "CWnd"},
        {"CAboutDlg", "CDialog"}, {"CBVMiniConsole", "CDialog"}, {"CCustTabLoadTemplateDlg", "CDialog"},
        {"CCustTabSaveTemplateDlg", "CDialog"}, {"CDialogPropertiesManager", "CDialog"},
        {"CDrumSetLoadTemplateDlg", "CDialog"}, {"CDrumSetSaveTemplateDlg", "CDialog"},
        {"CDynaChunkPropDlg", "CDialog"}, {"CFirstPageDlg", "CDialog"},
        {"CFluidSynthSoundfontsLibraryDlg", "CDialog"}, {"CFormatScoreDlg", "CDialog"},
        {"CImageAssociateNotFoundDlg", "CDialog"}, {"CInstrumentTemplatesDialog", "CDialog"},
        {"CLanguageSettingsDlg", "CDialog"}, {"CLoadTemplateDlg", "CDialog"}, {"CMidiConsole", "CDialog"},
        {"CMidiDeviceDialog", "CDialog"}, {"CMidiMetronomeDialog", "CDialog"},
        {"CMidiTrackDialog", "CDialog"}, {"CPaletteSelectorDlg", "CDialog"},
        {"CSaveTemplateDlg", "CDialog"}, {"CScanSelectSourceDlg", "CDialog"},
        {"CSelectAutoDrumPtrn", "CDialog"}, {"CTaskDlg", "CDialog"}, {"CTempoDlg", "CDialog"},
        {"CVstEditorWnd", "CDialog"}, {"CVstPlaybackSetupDialog", "CDialog"}, {"CWelcomeDlg", "CDialog"},
        {"CScrollZoomView", "CScrView"}, {"CBrevisto4View", "CScrView"}, {"CMidiScrView", "CScrView"},
        {"CMidiViewBase", "CScrView"}, {"CMidiPianoRoll", "CScrView"}, {"CMidiControllersView", "CScrView"},
        {"CMidiOverView", "CScrView"}, {"CMidiKaraokeView", "CScrView"},
        {"CEMFFrame", "CChildFrame"}, {"CMidiFormView", "CFormView"}, {"CMidiEventList", "CFormView"},
        {"CImageView", "CScrollView"}, {"CMidiKaraokeFrame", "CMidiBaseFrame"},
        {"CMCCheckBox", "CMCButton"}, {"CMultithreadProgressDlg", "CProgressDlg"},
        {"CCheckScrollListBox", "CScrollListBox"}, {"CStaticColor", "CStatic"},
    };
    return classes;
}

// Compared by the application-shell tests (the framework tests compare the
// framework's classes).
inline const std::set<std::string>& ApplicationClasses()
{
    static const std::set<std::string> classes = {
        "CAboutDlg", "CAssociateDlg", "CBVMiniConsole", "CBVToolBtn", "CBrevisto4App", "CBrevisto4Doc",
        "CBrevistoMultiDocTemplate", "CDownloadManualDlg", "CEMFFrame", "CImageAssociateNotFoundDlg", "CImageDoc", "CLanguageSettingsDlg",
        "CMDIClientWnd", "CMainFrame", "CMidiKaraokeFrame", "CMultiExtDocTemplate", "CPaletteSelectorDlg",
        "CPDFtoTIFFDlg", "CPalCustomRestDlg", "CPalCustomRhytmicGroupDlg", "CPalCustomTimeSignatureDlg",
        "CPdfToTiffFileExistDlg", "CRecognitionDlg", "CSummaryAfterRecogDlg",
        "CTaskDlg", "CUnifyScoreDlg", "CWelcomeDlg", "CZoomWnd",
    };
    return classes;
}

// Compared by the MIDI tests: the parameters' in-place editors.
inline const std::set<std::string>& MidiClasses()
{
    static const std::set<std::string> classes = {"CColorCombo", "CColorListBox", "CMidiColorParamCombo",
                                                  "CMidiParamCombo", "CMidiParamEdit"};
    return classes;
}

// Compared by the MIDI editor tests: the view bases and the editing dialogs.
inline const std::set<std::string>& MidiEditorClasses()
{
    static const std::set<std::string> classes = {
        "CBVMiniConsoleSlider", "CBVToolBoxSlider", "CChanBox", "CJukeboxButton", "CJukeboxDialog",
        "CJukeboxFloating", "CMidiDeviceDialog", "CMidiEventDialog", "CMidiFileDialog",
        "CMidiFormView", "CMidiMetronomeDialog", "CMidiPasteDialog", "CMidiPlayRangeDialog",
        "CLScroll", "CMCButton", "CMCCheckBox", "CMCScrollBar",
        "CMidiScrView", "CMidiSelectionDialog", "CMidiSystemDialog", "CMidiTrackDialog",
        "CMidiVelocityDurationDialog", "CNewEventDialog", "CMidiNewView", "CMidiConsole", "CMidiConsoleViewProxy",
        "CTrPlDlg"};
    return classes;
}

// Compared by the MIDI view tests: the drawn views and their frames.
inline const std::set<std::string>& MidiViewClasses()
{
    static const std::set<std::string> classes = {
        "CGrCtControllerCmb", "CMidiBaseFrame", "CMidiControllersView", "CMidiEventList", "CMidiEventListBox",
        "CMidiFrame",         "CMidiKaraokeView", "CMidiOverView",      "CMidiPianoRoll", "CMidiSplitter",
        "CMidiViewBase"};
    return classes;
}

// Compared by the MIDI conversion tests: the drum-track dialogs.
inline const std::set<std::string>& MidiConversionClasses()
{
    static const std::set<std::string> classes = {"CDrumTrackCreateDialog", "CSelectAutoDrumPtrn"};
    return classes;
}

// Compared by the score-view tests: the view bases and the score splitter.
inline const std::set<std::string>& ScoreViewClasses()
{
    static const std::set<std::string> classes = {"CEMFSplitter", "CScrView", "CScrollZoomView"};
    return classes;
}

// Compared by the layout and preference dialog tests.
inline const std::set<std::string>& LayoutDialogClasses()
{
    static const std::set<std::string> classes = {
        "CDialogDocumentPageSetup", "CDialogPropertiesManager", "CEMFPrevNextDialog", "CEMFSystemDlg", "CENFSpacingDlg",
        "CFormatScoreDlg", "CInstrumentTemplatesDialog", "CNewEmfDlg", "CPagePreviewWnd", "CPageTemplateSettings",
        "CPropertiesManagerCtrl", "CRelinkDlg", "CVoiceColorsListBox", "CVoiceColorsStatic"};
    return classes;
}

// Compared by the image-library tests.
inline const std::set<std::string>& ImageEditorClasses()
{
    static const std::set<std::string> classes = {"CImageFrame", "CImageInfoDlg", "CImageView",
                                                  "CPreviewWnd",  "CRotateDlg",    "CThresholdDlg"};
    return classes;
}

// Compared by the element dialog tests.
inline const std::set<std::string>& ElementDialogClasses()
{
    static const std::set<std::string> classes = {
        "CAddEmptyPagesDlg", "CAltEndRepDlg", "CArpeggioPropDlg", "CBarlinePropertiesDlg", "CBracketDlg",
        "CDynaChunkPropDlg",
        "CExpressionDlg", "CFirstPageDlg", "CGoToCtrl", "CGotoDlg", "CKeySignaturePropertiesDlg", "CPartNameDlg",
        "CStaffPropDlg", "CStemPropDlg", "CTempoCtrl", "CTempoDlg", "CTextCtrl", "CTextStylesDlg", "CTextStylesLibDialog",
        "CTextStylesNewDlg", "CTimeSignaturePropertiesDlg", "CTrillPropDlg", "CTupletPropertiesDlg",
    };
    return classes;
}

// Compared by the element dialog tests: custom tablature, the percussion
// map, its grid and their template dialogs.
inline const std::set<std::string>& TablatureAndPercussionClasses()
{
    static const std::set<std::string> classes = {
        "CCustTabDlg",      "CCustTabLoadTemplateDlg", "CCustTabSaveTemplateDlg", "CDrumSetDlg",
        "CDrumSetLoadTemplateDlg", "CDrumSetSaveTemplateDlg", "CDrumStatic",
    };
    return classes;
}

// The scanning dialogs (ScanDlgTest).
inline const std::set<std::string>& ScanningClasses()
{
    static const std::set<std::string> classes = {"CPostScanDlg", "CScanDlg", "CScanSelectSourceDlg"};
    return classes;
}

// Built, but their map differs from the listing: what the build has instead.
// Their checks hold the build to exactly this, so a change shows.
inline const std::map<std::string, std::string>& DifferingClasses()
{
    static const std::map<std::string, std::string> classes = {
        {"CPageTemplateSettings", "no handlers for the ids 2012, 2016-2018, 2047 and 2048, which no control of "
                                  "its form carries"},
    };
    return classes;
}

// Not in this build: their subsystems are not built yet, or the build holds
// only a stand-in (the document, frame and view stand-ins of the document
// templates, the playback stand-in and the seam for the MIDI console),
// which the subsystem replaces.
inline const std::set<std::string>& NotBuiltClasses()
{
    static const std::set<std::string> classes = {
        // stand-ins and seams
        "CBrevisto4View", "CMidiPlayback",
        // subsystems not built
        "CDialogPaste", "CFluidSynthSoundfontsLibraryDlg",
        "CJukebox",
        "CVstEditorWnd", "CVstPlaybackSetupDialog",
    };
    return classes;
}

// The listing: under BV_TEST_SOURCE_DIR when the test runner sets it, else
// in the checkout this build was made from.
inline std::string ListingPath()
{
    const char* relative = "tests/Mac/MacMFC/data/program_message_maps.tsv";
    if (const char* root = std::getenv("BV_TEST_SOURCE_DIR"))
        return std::string(root) + "/" + relative;
    return bv::test::SourcePath(relative).toStdString();
}

inline UINT ParseNumber(const std::string& text)
{
    size_t used = 0;
    const unsigned long value = std::stoul(text, &used, 0);
    if (used != text.size() || value > 0xFFFFFFFFul)
        throw std::invalid_argument(text);
    return static_cast<UINT>(value);
}

// Rows of the listing; a malformed row fails the calling test.
inline std::vector<ListedEntry> ReadListing()
{
    std::ifstream in(ListingPath());
    EXPECT_TRUE(in.good()) << ListingPath();
    std::vector<ListedEntry> rows;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        std::vector<std::string> fields;
        std::stringstream ss(line);
        std::string field;
        while (std::getline(ss, field, '\t'))
            fields.push_back(field);
        EXPECT_EQ(fields.size(), 8u) << line;
        if (fields.size() != 8)
            continue;
        ListedEntry e;
        e.cls = fields[0];
        e.base = fields[1];
        try {
            e.message = ParseNumber(fields[2]);
            e.code = ParseNumber(fields[3]);
            e.firstId = ParseNumber(fields[4]);
            e.lastId = ParseNumber(fields[5]);
            e.sig = ParseNumber(fields[6]);
        } catch (const std::exception&) {
            ADD_FAILURE() << "bad number in: " << line;
            continue;
        }
        e.handler = fields[7];
        rows.push_back(e);
    }
    return rows;
}

// Same handler: the same member (and adjustment) and the same caller. The
// record has no padding, so its bytes are its value.
inline bool SameHandler(const MessageMapFunctions& a, const MessageMapFunctions& b)
{
    static_assert(sizeof(MessageMapFunctions) == sizeof(bv::AFX_PMSG) + sizeof(void (*)()));
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// A framework handler of CWnd: the messages and signature that the listing
// binds it with, and the handler as class C sees it (so C's override).
struct FrameworkHandler
{
    std::vector<UINT> messages;
    UINT sig = 0;
    bool accessible = false; // false: C hides the handler from the test
    MessageMapFunctions handler{};
};

#define BV_FRAMEWORK_HANDLER(fn, member, fnType, sig, ...)                                            \
    {                                                                                                 \
        FrameworkHandler h{{__VA_ARGS__}, sig, false, {}};                                            \
        if constexpr (requires { static_cast<bv::AfxMemberFn<fnType, C>>(&C::fn); }) {               \
            h.accessible = true;                                                                      \
            h.handler = BV_HANDLER_OF(C, member, fnType, fn);                                         \
        }                                                                                             \
        handlers.emplace("CWnd::" #fn, h);                                                            \
    }

template <class C>
std::map<std::string, FrameworkHandler> FrameworkHandlersOf()
{
    using namespace bv;
    std::map<std::string, FrameworkHandler> handlers;
    BV_FRAMEWORK_HANDLER(OnCreate, pfn_i_cs, int(LPCREATESTRUCT), 13, 0x0001)
    BV_FRAMEWORK_HANDLER(OnDestroy, pfn, void(), 16, 0x0002)
    BV_FRAMEWORK_HANDLER(OnSize, pfn_v_u_ii, void(UINT, int, int), 22, 0x0005)
    BV_FRAMEWORK_HANDLER(OnActivate, pfn_v_u_W_b, void(UINT, CWnd*, BOOL), 38, 0x0006)
    BV_FRAMEWORK_HANDLER(OnSetFocus, pfn_v_W, void(CWnd*), 32, 0x0007)
    BV_FRAMEWORK_HANDLER(OnKillFocus, pfn_v_W, void(CWnd*), 32, 0x0008)
    BV_FRAMEWORK_HANDLER(OnEnable, pfn_v_b, void(BOOL), 17, 0x000A)
    BV_FRAMEWORK_HANDLER(OnPaint, pfn, void(), 16, 0x000F)
    BV_FRAMEWORK_HANDLER(OnClose, pfn, void(), 16, 0x0010)
    BV_FRAMEWORK_HANDLER(OnEraseBkgnd, pfn_b_D, BOOL(CDC*), 1, 0x0014)
    BV_FRAMEWORK_HANDLER(OnShowWindow, pfn_v_b_u, void(BOOL, UINT), 18, 0x0018)
    BV_FRAMEWORK_HANDLER(OnCtlColor, pfn_hbr_D_W_u, HBRUSH(CDC*, CWnd*, UINT), 8, 0x0019)
    BV_FRAMEWORK_HANDLER(OnCancelMode, pfn, void(), 16, 0x001F)
    BV_FRAMEWORK_HANDLER(OnSetCursor, pfn_b_W_u_u, BOOL(CWnd*, UINT, UINT), 5, 0x0020)
    BV_FRAMEWORK_HANDLER(OnMouseActivate, pfn_i_W_u_u, int(CWnd*, UINT, UINT), 12, 0x0021)
    BV_FRAMEWORK_HANDLER(OnDrawItem, pfn_v_i_DIS, void(int, LPDRAWITEMSTRUCT), 43, 0x002B)
    BV_FRAMEWORK_HANDLER(OnMeasureItem, pfn_v_i_MIS, void(int, LPMEASUREITEMSTRUCT), 43, 0x002C)
    BV_FRAMEWORK_HANDLER(OnDeleteItem, pfn_v_i_DELIS, void(int, LPDELETEITEMSTRUCT), 43, 0x002D)
    BV_FRAMEWORK_HANDLER(OnVKeyToItem, pfn_i_u_W_u, int(UINT, CWnd*, UINT), 10, 0x002E)
    BV_FRAMEWORK_HANDLER(OnCharToItem, pfn_i_u_W_u, int(UINT, CWnd*, UINT), 10, 0x002F)
    BV_FRAMEWORK_HANDLER(OnCompareItem, pfn_i_i_CIS, int(int, LPCOMPAREITEMSTRUCT), 44, 0x0039)
    BV_FRAMEWORK_HANDLER(OnWindowPosChanging, pfn_v_WP, void(WINDOWPOS*), 48, 0x0046)
    BV_FRAMEWORK_HANDLER(OnDisplayChange, pfn_l_w_l, LRESULT(WPARAM, LPARAM), 14, 0x007E)
    BV_FRAMEWORK_HANDLER(OnNcCreate, pfn_i_cs, BOOL(LPCREATESTRUCT), 13, 0x0081)
    BV_FRAMEWORK_HANDLER(OnNcDestroy, pfn, void(), 16, 0x0082)
    BV_FRAMEWORK_HANDLER(OnNcActivate, pfn_b_b, BOOL(BOOL), 2, 0x0086)
    BV_FRAMEWORK_HANDLER(OnKeyDown, pfn_v_u_u_u, void(UINT, UINT, UINT), 21, 0x0100)
    BV_FRAMEWORK_HANDLER(OnChar, pfn_v_u_u_u, void(UINT, UINT, UINT), 21, 0x0102)
    BV_FRAMEWORK_HANDLER(OnTimer, pfn_v_up, void(UINT_PTR), 17, 0x0113)
    BV_FRAMEWORK_HANDLER(OnHScroll, pfn_v_i_i_W, void(int, int, CWnd*), 39, 0x0114)
    BV_FRAMEWORK_HANDLER(OnVScroll, pfn_v_i_i_W, void(int, int, CWnd*), 39, 0x0115)
    BV_FRAMEWORK_HANDLER(OnInitMenu, pfn_v_M, void(CMenu*), 30, 0x0116)
    BV_FRAMEWORK_HANDLER(OnEnterIdle, pfn_v_u_W, void(UINT, CWnd*), 23, 0x0121)
    BV_FRAMEWORK_HANDLER(OnCtlColorMessage, pfn_l_w_l, LRESULT(WPARAM, LPARAM), 14, 0x0132, 0x0133, 0x0134,
                         0x0135, 0x0136, 0x0137, 0x0138)
    BV_FRAMEWORK_HANDLER(OnMouseMove, pfn_v_u_p, void(UINT, CPoint), 50, 0x0200)
    BV_FRAMEWORK_HANDLER(OnLButtonDown, pfn_v_u_p, void(UINT, CPoint), 50, 0x0201)
    BV_FRAMEWORK_HANDLER(OnLButtonUp, pfn_v_u_p, void(UINT, CPoint), 50, 0x0202)
    BV_FRAMEWORK_HANDLER(OnLButtonDblClk, pfn_v_u_p, void(UINT, CPoint), 50, 0x0203)
    BV_FRAMEWORK_HANDLER(OnRButtonDown, pfn_v_u_p, void(UINT, CPoint), 50, 0x0204)
    BV_FRAMEWORK_HANDLER(OnMouseWheel, pfn_b_u_s_p, BOOL(UINT, short, CPoint), 52, 0x020A)
    BV_FRAMEWORK_HANDLER(OnParentNotify, pfn_v_w_l, void(WPARAM, LPARAM), 27, 0x0210)
    BV_FRAMEWORK_HANDLER(OnMDIActivate, pfn_v_b_W_W, void(BOOL, CWnd*, CWnd*), 28, 0x0222)
    BV_FRAMEWORK_HANDLER(OnMouseLeave, pfn, void(), 16, 0x02A3)
    BV_FRAMEWORK_HANDLER(OnActivateTopLevel, pfn_l_w_l, LRESULT(WPARAM, LPARAM), 14, 0x036E)
    return handlers;
}

#undef BV_FRAMEWORK_HANDLER

// A handler the listing names by its class ("CDialog::OnOK") or calls own,
// given by the test for the entry with this message, code and first id.
struct NamedHandler
{
    UINT message = 0;
    UINT code = 0;
    UINT firstId = 0;
    MessageMapFunctions handler{};
};

// The handler of class C named fn, in the form member with type fnType.
#define BV_OWN(msg, code, firstId, theClass, member, fnType, fn)                                      \
    ::bvtest::maps::NamedHandler                                                                      \
    {                                                                                                 \
        static_cast<::bv::UINT>(msg), static_cast<::bv::UINT>(code), static_cast<::bv::UINT>(firstId), \
            BV_HANDLER_OF(theClass, member, fnType, fn)                                              \
    }

// The map of class C, whose listed base map is that of class Base, compared
// with the listing rows of cls: the same entries (message, code, id range,
// signature) as a multiset, each bound to the handler the row names.
// Framework handlers are found by name, as members of Access (a class
// derived from C that makes protected overrides reachable); own and
// class-named handlers come from the named table, each of whose items must
// be used.
template <class C, class Base, class Access = C>
void ExpectMapMatchesListing(const std::vector<ListedEntry>& rows, const std::string& cls,
                             const std::string& base, const std::vector<NamedHandler>& named)
{
    SCOPED_TRACE(cls);
    const MessageMap* map = C::GetThisMessageMap();
    ASSERT_NE(map, nullptr);
    EXPECT_NE(map, Base::GetThisMessageMap()) << "declares no map of its own";
    EXPECT_EQ(map->pBaseMap, Base::GetThisMessageMap()) << "base map is not that of " << base;

    std::vector<const ListedEntry*> listed;
    for (const ListedEntry& row : rows) {
        if (row.cls != cls)
            continue;
        EXPECT_EQ(row.base, base);
        listed.push_back(&row);
    }
    ASSERT_FALSE(listed.empty()) << "no listing rows";

    const std::map<std::string, FrameworkHandler> framework = FrameworkHandlersOf<Access>();
    std::vector<bool> rowUsed(listed.size(), false);
    std::vector<bool> namedUsed(named.size(), false);
    std::vector<std::pair<const MessageMapEntry*, const ListedEntry*>> pairs;

    for (const MessageMapEntry* e = map->lpEntries; e->nSig != 0; ++e) {
        const UINT sig = static_cast<UINT>(e->nSig);
        size_t found = listed.size();
        for (size_t i = 0; i < listed.size(); ++i) {
            const ListedEntry& row = *listed[i];
            if (!rowUsed[i] && row.message == e->nMessage && row.code == e->nCode && row.firstId == e->nID &&
                row.lastId == e->nLastID && row.sig == sig) {
                found = i;
                break;
            }
        }
        if (found == listed.size()) {
            ADD_FAILURE() << "entry not in the listing: message " << std::hex << e->nMessage << " code "
                          << e->nCode << std::dec << " ids " << e->nID << "-" << e->nLastID << " signature " << sig;
            continue;
        }
        rowUsed[found] = true;
        const ListedEntry& row = *listed[found];
        pairs.emplace_back(e, &row);

        if (row.handler.rfind("CWnd::", 0) == 0) {
            auto it = framework.find(row.handler);
            if (it == framework.end()) {
                ADD_FAILURE() << "unknown framework handler " << row.handler;
                continue;
            }
            const FrameworkHandler& fw = it->second;
            EXPECT_EQ(fw.sig, row.sig) << row.handler;
            EXPECT_NE(std::find(fw.messages.begin(), fw.messages.end(), row.message), fw.messages.end())
                << row.handler << " listed for message " << std::hex << row.message;
            if (!fw.accessible) {
                ADD_FAILURE() << row.handler << " is not reachable as a member of the class";
                continue;
            }
            EXPECT_TRUE(SameHandler(e->handler, fw.handler))
                << "message " << std::hex << e->nMessage << " is not bound to " << row.handler;
            continue;
        }
        size_t n = named.size();
        for (size_t i = 0; i < named.size(); ++i) {
            if (named[i].message == e->nMessage && named[i].code == e->nCode && named[i].firstId == e->nID) {
                n = i;
                break;
            }
        }
        if (n == named.size()) {
            ADD_FAILURE() << "the test names no handler for message " << std::hex << e->nMessage << " code "
                          << e->nCode << std::dec << " id " << e->nID << " (" << row.handler << ")";
            continue;
        }
        namedUsed[n] = true;
        EXPECT_TRUE(SameHandler(e->handler, named[n].handler))
            << "message " << std::hex << e->nMessage << " code " << e->nCode << std::dec << " id " << e->nID
            << " is bound to another handler than the one named (" << row.handler << ")";
    }
    for (size_t i = 0; i < listed.size(); ++i) {
        if (!rowUsed[i]) {
            const ListedEntry& row = *listed[i];
            ADD_FAILURE() << "listed entry missing: message " << std::hex << row.message << " code " << row.code
                          << std::dec << " ids " << row.firstId << "-" << row.lastId << " signature " << row.sig
                          << " " << row.handler;
        }
    }
    for (size_t i = 0; i < named.size(); ++i)
        EXPECT_TRUE(namedUsed[i]) << "named handler for message " << std::hex << named[i].message << " id "
                                  << std::dec << named[i].firstId << " matches no entry";

    // Own handlers: a shared one serves another entry of the map, any other
    // one serves only its entry.
    for (const auto& [e, row] : pairs) {
        if (row->handler.rfind("own", 0) != 0)
            continue;
        const bool shared = row->handler == "own, shared";
        int others = 0;
        for (const auto& [other, otherRow] : pairs) {
            if (other != e && SameHandler(other->handler, e->handler))
                ++others;
        }
        if (shared)
            EXPECT_GT(others, 0) << "shared handler of message " << std::hex << e->nMessage << " serves nothing else";
        else
            EXPECT_EQ(others, 0) << "own handler of message " << std::hex << e->nMessage << " is shared";
    }
}

// A class that declares a map without entries, linked to Base's map.
template <class C, class Base>
void ExpectEmptyMap(const std::string& cls)
{
    SCOPED_TRACE(cls);
    const MessageMap* map = C::GetThisMessageMap();
    ASSERT_NE(map, nullptr);
    EXPECT_NE(map, Base::GetThisMessageMap()) << "declares no map of its own";
    EXPECT_EQ(map->pBaseMap, Base::GetThisMessageMap());
    EXPECT_EQ(map->lpEntries[0].nSig, 0u) << "has entries";
}

// A class that uses Base's map.
template <class C, class Base>
void ExpectBaseMap(const std::string& cls)
{
    EXPECT_EQ(C::GetThisMessageMap(), Base::GetThisMessageMap()) << cls << " declares a map of its own";
}

// One check per compared class, by class name.
using MapChecks = std::map<std::string, std::function<void(const std::vector<ListedEntry>&)>>;

template <class C, class Base, class Access = C>
void AddMapCheck(MapChecks& checks, const std::string& cls, const std::string& base,
                 std::vector<NamedHandler> named = {})
{
    checks[cls] = [cls, base, named](const std::vector<ListedEntry>& rows) {
        ExpectMapMatchesListing<C, Base, Access>(rows, cls, base, named);
    };
}

template <class C, class Base>
void AddBaseMapCheck(MapChecks& checks, const std::string& cls)
{
    checks[cls] = [cls](const std::vector<ListedEntry>&) { ExpectBaseMap<C, Base>(cls); };
}

// Runs every check against the listing; the checked classes are exactly
// the group's.
inline void RunMapChecks(const MapChecks& checks, const std::set<std::string>& group)
{
    std::set<std::string> checked;
    for (const auto& [cls, check] : checks)
        checked.insert(cls);
    EXPECT_EQ(checked, group);
    const std::vector<ListedEntry> rows = ReadListing();
    for (const auto& [cls, check] : checks) {
        SCOPED_TRACE(cls);
        check(rows);
    }
}

// Names of the classes with listing rows.
inline std::set<std::string> ListedClasses(const std::vector<ListedEntry>& rows)
{
    std::set<std::string> names;
    for (const ListedEntry& row : rows)
        names.insert(row.cls);
    return names;
}

} // namespace bvtest::maps
