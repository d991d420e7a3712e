// The committed listing of the program's message maps, and the maps of the
// framework classes built so far compared with it entry by entry.
#include "Wnd.h"

#include <gtest/gtest.h>

#include <QFileInfo>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

using namespace bv;

namespace {

struct ListedEntry
{
    std::string cls;
    std::string base;
    UINT message = 0;
    UINT code = 0;
    UINT firstId = 0;
    UINT lastId = 0;
    UINT sig = 0;
    std::string handler;
};

std::string ListingPath()
{
    if (const char* root = std::getenv("BV_TEST_SOURCE_DIR"))
        return std::string(root) + "/tests/Mac/MacMFC/data/program_message_maps.tsv";
    return QFileInfo(QStringLiteral(__FILE__)).absolutePath().toStdString() + "/data/program_message_maps.tsv";
}

UINT ParseNumber(const std::string& text)
{
    size_t used = 0;
    const unsigned long value = std::stoul(text, &used, 0);
    if (used != text.size())
        throw std::invalid_argument(text);
    return static_cast<UINT>(value);
}

std::vector<ListedEntry> ReadListing()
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
        e.message = ParseNumber(fields[2]);
        e.code = ParseNumber(fields[3]);
        e.firstId = ParseNumber(fields[4]);
        e.lastId = ParseNumber(fields[5]);
        e.sig = ParseNumber(fields[6]);
        e.handler = fields[7];
        rows.push_back(e);
    }
    return rows;
}

using Key = std::tuple<UINT, UINT, UINT, UINT, UINT>;

} // namespace

TEST(MessageMapListing, EveryClassOfTheTableIsListedWithAllItsEntries)
{
    const std::map<std::string, int> expected = {{"CArpeggioPropDlg", 2}, {"CAssociateDlg", 6}, {"CBracketDlg", 13}, {"CCheckedMessageBox", 3},  {"CChildFrame", 1}, {"CColorCombo", 1}, {"CColorListBox", 2}, {"CCommonDialog", 2}, {"CCustTabDlg", 24},  {"CDialog", 7}, {"CDialogDocumentPageSetup", 9}, {"CDialogPaste", 6}, {"CDialogUndoRedo", 3}, {"CDrumSetDlg",  5}, {"CDrumStatic", 9}, {"CDrumTrackCreateDialog", 3}, {"CEMFPrevNextDialog", 6}, {"CEMFSplitter", 1},  {"CEMFSystemDlg", 23}, {"CENFSpacingDlg", 8}, {"CExpressionDlg", 6}, {"CFormView", 2}, {"CGoToCtrl", 1},  {"CGotoDlg", 2}, {"CGrCtControllerCmb", 3}, {"CImageInfoDlg", 2}, {"CJukebox", 6}, {"CJukeboxButton", 1},  {"CJukeboxDialog", 6}, {"CJukeboxFloating", 9}, {"CListCtrl", 1}, {"CMCButton", 4}, {"CMCScrollBar", 9},  {"CMDIChildWnd", 10}, {"CMDIClientWnd", 1}, {"CMenuListBox", 3}, {"CMidiBaseFrame", 1},  {"CMidiColorParamCombo", 4}, {"CMidiConsoleViewProxy", 1}, {"CMidiEventDialog", 1}, {"CMidiEventListBox",  11}, {"CMidiFileDialog", 4}, {"CMidiFrame", 1}, {"CMidiNewView", 1}, {"CMidiParamCombo", 4},  {"CMidiParamEdit", 3}, {"CMidiPasteDialog", 7}, {"CMidiPlayRangeDialog", 6}, {"CMidiPlayback", 7},  {"CMidiSelectionDialog", 13}, {"CMidiSplitter", 1}, {"CMidiSystemDialog", 4}, {"CMidiVelocityDurationDialog",  7}, {"CNewEmfDlg", 3}, {"CNewEventDialog", 1}, {"CPagePreviewWnd", 1}, {"CPageTemplateSettings", 14},  {"CPostScanDlg", 1}, {"CPreviewWnd", 1}, {"CPrintDialog", 1}, {"CProgressDlg", 2}, {"CPropertiesManagerCtrl",  1}, {"CRecognitionDlg", 15}, {"CRelinkDlg", 13}, {"CScanDlg", 17}, {"CScrView", 5}, {"CScrollListBox", 11},  {"CScrollView", 5}, {"CSliderCtrl", 1}, {"CSpinButtonCtrl", 2}, {"CSplitterWnd", 16}, {"CStaffPropDlg", 11},  {"CStatic", 2}, {"CStemPropDlg", 5}, {"CSummaryAfterRecogDlg", 2}, {"CTabCtrl", 2}, {"CTempoCtrl", 2},  {"CTextCtrl", 1}, {"CTextStylesDlg", 8}, {"CTextStylesLibDialog", 1}, {"CThresholdDlg", 2}, {"CTreeCtrl", 1},  {"CTrillPropDlg", 3}, {"CUnifyScoreDlg", 4}, {"CView", 11}, {"CVoiceColorsListBox", 2},  {"CVoiceColorsStatic", 1}, {"CWnd", 22}, {"CZoomWnd", 7}};
    const std::vector<ListedEntry> rows = ReadListing();
    std::map<std::string, int> counted;
    for (const ListedEntry& e : rows) {
        ++counted[e.cls];
        EXPECT_LE(e.firstId, e.lastId) << e.cls;
        EXPECT_GE(e.sig, 1u) << e.cls;
        EXPECT_LE(e.sig, 65u) << e.cls;
        EXPECT_FALSE(e.handler.empty()) << e.cls;
    }
    EXPECT_EQ(counted, expected);
}

TEST(MessageMapListing, EachClassHasOneBaseMapAndNoOverlappingEntries)
{
    const std::vector<ListedEntry> rows = ReadListing();
    std::map<std::string, std::string> bases;
    std::map<std::string, std::vector<const ListedEntry*>> byClass;
    for (const ListedEntry& e : rows) {
        auto [it, inserted] = bases.emplace(e.cls, e.base);
        EXPECT_EQ(it->second, e.base) << e.cls;
        byClass[e.cls].push_back(&e);
    }
    for (const auto& [cls, entries] : byClass) {
        for (size_t i = 0; i < entries.size(); ++i) {
            for (size_t j = i + 1; j < entries.size(); ++j) {
                const ListedEntry& a = *entries[i];
                const ListedEntry& b = *entries[j];
                const bool overlap = a.message == b.message && a.code == b.code && a.firstId <= b.lastId &&
                                     b.firstId <= a.lastId;
                EXPECT_FALSE(overlap) << cls << " message " << a.message << " id " << a.firstId;
            }
        }
    }
}

TEST(MessageMapListing, CWndMapMatchesTheListingEntryByEntry)
{
    const std::vector<ListedEntry> rows = ReadListing();
    std::vector<Key> listed;
    for (const ListedEntry& e : rows) {
        if (e.cls != "CWnd")
            continue;
        EXPECT_EQ(e.base, "CCmdTarget");
        listed.emplace_back(e.message, e.code, e.firstId, e.lastId, e.sig);
    }
    const MessageMap* map = CWnd::GetThisMessageMap();
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(map->pBaseMap, CCmdTarget::GetThisMessageMap());
    std::vector<Key> built;
    for (const MessageMapEntry* e = map->lpEntries; e->nSig != 0; ++e)
        built.emplace_back(e->nMessage, e->nCode, e->nID, e->nLastID, static_cast<UINT>(e->nSig));
    std::sort(listed.begin(), listed.end());
    std::sort(built.begin(), built.end());
    EXPECT_EQ(built, listed);
}

// Each CWnd entry names the listed virtual handler (so an override runs).
TEST(MessageMapListing, CWndEntriesBindTheListedHandlers)
{
    using F = MessageMapFunctions;
    using Check = bool (*)(const F&);
    const std::map<std::string, Check> checks = {
        {"CWnd::OnCtlColorMessage",
         [](const F& f) { return f.pfn_l_w_l == static_cast<LRESULT (CCmdTarget::*)(WPARAM, LPARAM)>(&CWnd::OnCtlColorMessage); }},
        {"CWnd::OnSetFocus", [](const F& f) { return f.pfn_v_W == static_cast<void (CCmdTarget::*)(CWnd*)>(&CWnd::OnSetFocus); }},
        {"CWnd::OnDrawItem",
         [](const F& f) { return f.pfn_v_i_DIS == static_cast<void (CCmdTarget::*)(int, DRAWITEMSTRUCT*)>(&CWnd::OnDrawItem); }},
        {"CWnd::OnMeasureItem",
         [](const F& f) { return f.pfn_v_i_MIS == static_cast<void (CCmdTarget::*)(int, MEASUREITEMSTRUCT*)>(&CWnd::OnMeasureItem); }},
        {"CWnd::OnCtlColor",
         [](const F& f) { return f.pfn_hbr_D_W_u == static_cast<CBrush* (CCmdTarget::*)(CDC*, CWnd*, UINT)>(&CWnd::OnCtlColor); }},
        {"CWnd::OnCompareItem",
         [](const F& f) { return f.pfn_i_i_CIS == static_cast<int (CCmdTarget::*)(int, COMPAREITEMSTRUCT*)>(&CWnd::OnCompareItem); }},
        {"CWnd::OnEnterIdle",
         [](const F& f) { return f.pfn_v_u_W == static_cast<void (CCmdTarget::*)(UINT, CWnd*)>(&CWnd::OnEnterIdle); }},
        {"CWnd::OnHScroll",
         [](const F& f) { return f.pfn_v_i_i_W == static_cast<void (CCmdTarget::*)(int, int, CWnd*)>(&CWnd::OnHScroll); }},
        {"CWnd::OnVScroll",
         [](const F& f) { return f.pfn_v_i_i_W == static_cast<void (CCmdTarget::*)(int, int, CWnd*)>(&CWnd::OnVScroll); }},
        {"CWnd::OnDeleteItem",
         [](const F& f) { return f.pfn_v_i_DELIS == static_cast<void (CCmdTarget::*)(int, DELETEITEMSTRUCT*)>(&CWnd::OnDeleteItem); }},
        {"CWnd::OnCharToItem",
         [](const F& f) { return f.pfn_i_u_W_u == static_cast<int (CCmdTarget::*)(UINT, CWnd*, UINT)>(&CWnd::OnCharToItem); }},
        {"CWnd::OnVKeyToItem",
         [](const F& f) { return f.pfn_i_u_W_u == static_cast<int (CCmdTarget::*)(UINT, CWnd*, UINT)>(&CWnd::OnVKeyToItem); }},
        {"CWnd::OnNcDestroy", [](const F& f) { return f.pfn == static_cast<void (CCmdTarget::*)()>(&CWnd::OnNcDestroy); }},
        {"CWnd::OnParentNotify",
         [](const F& f) { return f.pfn_v_w_l == static_cast<void (CCmdTarget::*)(WPARAM, LPARAM)>(&CWnd::OnParentNotify); }},
        {"CWnd::OnActivateTopLevel",
         [](const F& f) { return f.pfn_l_w_l == static_cast<LRESULT (CCmdTarget::*)(WPARAM, LPARAM)>(&CWnd::OnActivateTopLevel); }},
        {"CWnd::OnDisplayChange",
         [](const F& f) { return f.pfn_l_w_l == static_cast<LRESULT (CCmdTarget::*)(WPARAM, LPARAM)>(&CWnd::OnDisplayChange); }},
    };
    std::map<UINT, std::string> handlerOfMessage;
    for (const ListedEntry& e : ReadListing()) {
        if (e.cls == "CWnd")
            handlerOfMessage[e.message] = e.handler;
    }
    int checked = 0;
    for (const MessageMapEntry* e = CWnd::GetThisMessageMap()->lpEntries; e->nSig != 0; ++e) {
        auto name = handlerOfMessage.find(e->nMessage);
        ASSERT_NE(name, handlerOfMessage.end()) << e->nMessage;
        auto check = checks.find(name->second);
        ASSERT_NE(check, checks.end()) << name->second;
        EXPECT_TRUE(check->second(e->handler)) << name->second;
        ++checked;
    }
    EXPECT_EQ(checked, 22);
}
