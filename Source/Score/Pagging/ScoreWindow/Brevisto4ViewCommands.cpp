// The score view's command table and the commands of the edit modes and
// tools.
#include "Brevisto4ViewCommands.h"

#include "AfxGlobals.h"
#include "BVQtActionManager.h"
#include "CheckedMessageBox.h"
#include "CmdUI.h"
#include "IO/Document/ScoreDocument.h"
#include "PaletteMainWindow.h"
#include "PaletteSelectorDlg.h"
#include "PaletteToolManager.h"
#include "Score/Model/Properties.h"
#include "Score/Model/Score.h"

#include <QCoreApplication>

namespace bv {

namespace viewcmd_detail {

PaletteToolManager& Tools()
{
    return *PaletteToolManager::Instance();
}

// The result can be null, so HiddenSymbols, ShowLastUsed and UpdateShowLastUsed test it before
// they read or write a setting.
IPropertiesOwner* App()
{
    return GetGlobalApp();
}

// Command id -> the mode bit it sets or toggles.
DWORD ModeBitOf(UINT nID)
{
    // Handlers and update handlers share this mapping, so the button that lights up is the one
    // whose command set the mode. Ids 32834 and 32845 both mean insert. An id without a case gives
    // 0, which no mode test matches, so a new mode row in the table needs a case here as well.
    switch (nID) {
    case 32834:
    case 32845: return kModeInsert;
    case 32836: return kModeDelete;
    case 32855: return kModeSelect;
    case 32957: return kModeNudge;
    case 375: return kModeZoom;
    case 33186: return kModeProperties;
    case 33207: return kModeHand;
    case 33159: return kModeHiddenSymbols;
    case 63506: return kModeAutoBeaming;
    case 63505: return kModeAutoSpacing;
    default: return 0;
    }
}

void CloseTextEditor(CBrevisto4View& view)
{
    // A view can be without a context, so both the context and its open editor are tested before
    // closing.
    if (ScoreEditingContext* pContext = view.GetContext(); pContext && pContext->HasTextEditor())
        pContext->CloseTextEditor();
}

CString Translate(const char* pszText)
{
    // The first argument is the Qt translation context and must stay the same as in the
    // translation catalogues. Without a matching entry Qt returns the source text itself.
    return CString(QCoreApplication::translate("CBrevisto4View", pszText));
}

// Workspace pages that carry the Hide/Show Symbol button.
constexpr UINT kWorkspacePages[] = {1, 2, 4, 8, 16, 32};
// Serves here as the icon id for the button while hidden symbols are on; the button's command id
// stays 33159 in both states.
constexpr UINT kCmdHiddenSymbolsOn = 33162;
constexpr UINT kIdsHiddenSymbolsHints = 132;
constexpr UINT kIdsDoNotShowHints = 30;

} // namespace viewcmd_detail

CString Mp3ExportFailedText()
{
    return viewcmd_detail::Translate("Exporting to MP3 failed");
}

CString Mp3ExportProgressText()
{
    return viewcmd_detail::Translate("Exporting to MP3");
}

CString MusicXmlUnavailableText()
{
    return viewcmd_detail::Translate("Saving as MusicXML is not available. No file was written.");
}

// ---------------------------------------------------------------------------
// The table

const std::vector<ScoreViewCommands::Row>& ScoreViewCommands::Rows()
{
    using C = ScoreViewCommands;
    // Built on the first call and kept for the life of the program, so returning a reference is
    // fine. A row covers nFirst to nLast with both ends included, and a single id repeats itself
    // in both columns. The handler is given the actual id, which lets one function serve several
    // rows and tell their commands apart.
    static const std::vector<Row> rows = {
        // Files and export.
        {kCmdSave, kCmdSaveAs, &C::Save, nullptr},
        {kCmdSaveMp3, kCmdSaveMp3, &C::SaveMp3, nullptr},
        {kCmdPrint, kCmdPrint, &C::Print, &C::UpdatePrint},
        {kCmdSaveMusicXml, kCmdSaveMusicXml, &C::SaveMusicXml, &C::Enabled},
        {kCmdAssociateImages, kCmdAssociateImages, &C::AssociateImages, nullptr},
        {kCmdImageInfo, kCmdImageInfo, &C::ImageInfo, &C::UpdateImageInfo},
        // Edit modes and tools.
        {kFirstTool, kLastTool, &C::ChooseTool, &C::UpdateTool},
        {kCmdProgramChange, kCmdProgramChange, &C::ChooseTool, &C::UpdateTool},
        {32834, 32834, &C::SetExclusiveMode, &C::UpdateExclusiveMode},
        {32845, 32845, &C::SetExclusiveMode, nullptr},
        {32836, 32836, &C::SetExclusiveMode, &C::UpdateExclusiveMode},
        {32878, 32878, &C::DeleteKey, nullptr},
        {32855, 32855, &C::ToggleWithHistory, &C::UpdateExclusiveMode},
        {32957, 32957, &C::ToggleWithHistory, &C::UpdateExclusiveMode},
        {375, 375, &C::ToggleWithHistory, &C::UpdateExclusiveMode},
        {33186, 33186, &C::SetExclusiveMode, &C::UpdateExclusiveMode},
        {kCmdEscape, kCmdEscape, &C::Escape, nullptr},
        {33207, 33207, &C::SetExclusiveMode, &C::UpdateExclusiveMode},
        {33159, 33159, &C::HiddenSymbols, &C::UpdateModeFlag},
        {63506, 63506, &C::FlipModeFlag, &C::UpdateModeFlag},
        {63505, 63505, &C::FlipModeFlag, &C::UpdateModeFlag},
        {32848, 32849, &C::DotOrTieKey, nullptr},
        {32850, 32850, &C::BeamKey, nullptr},
        {32879, 32879, &C::ClusterKey, nullptr},
        // Recent tools (Symbol Selection and the categories are the main
        // window's).
        {kCmdShowLastUsed, kCmdShowLastUsed, &C::ShowLastUsed, &C::UpdateShowLastUsed},
        // Pages, view modes and display.
        {kCmdPreviousPage, kCmdNextPage, &C::Page, &C::UpdatePage},
        {902, 905, &C::PageView, &C::UpdatePageView},
        {63580, 63585, &C::PartNames, &C::UpdatePartNames},
        {63591, 63591, &C::MeasureNumbers, &C::UpdateMeasureNumbers},
        {63543, 63544, &C::Lyrics, &C::UpdateLyrics},
        {32918, 32918, &C::FlipOption, &C::UpdateFlipOption},
        {64310, 64310, &C::FlipOption, &C::UpdateFlipOption},
        {32960, 32960, &C::FlipOption, &C::UpdateFlipOption},
        {115, 117, &C::ColourMode, &C::UpdateColourMode},
        {33189, 33189, &C::VoiceVisibility, &C::Enabled},
        {32839, 32839, &C::VoiceColour, &C::UpdateVoiceColour},
        {64754, 64758, &C::VoiceTarget, nullptr},
        {32892, 32892, &C::DefaultVoices, &C::Enabled},
        {kCmdScanZoomFirst, kCmdScanToggle, &C::ScanView, &C::UpdateScanView},
        {kCmdScanImageView, kCmdScanScoreView, &C::ScanViewMode, &C::UpdateScanViewMode},
        // Graphical controllers.
        {32980, 32983, &C::ControllerStyle, &C::UpdateControllerStyle},
        {32988, 32989, &C::ControllerChoice, &C::UpdateControllerChoice},
        {32991, 32992, &C::ResetControllers, nullptr},
        {33140, 33147, &C::NormalizeControllers, nullptr},
        // Systems, staves and parts.
        {32830, 32830, &C::Structure, nullptr},
        {32827, 32827, &C::Structure, nullptr},
        {32833, 32833, &C::Structure, nullptr},
        {64774, 64775, &C::Structure, &C::UpdateStructure},
        {32921, 32921, &C::Structure, &C::UpdateStructure},
        {32828, 32829, &C::Structure, nullptr},
        {32831, 32831, &C::Structure, &C::UpdateStructure},
        {33213, 33214, &C::Structure, nullptr},
        {33215, 33215, &C::Structure, &C::UpdateStructure},
        {35025, 35025, &C::LayoutDialog, nullptr},
        {35027, 35027, &C::StaffProperties, nullptr},
        {33225, 33225, &C::StaffProperties, nullptr},
        {32939, 32939, &C::LayoutDialog, nullptr},
        {32951, 32953, &C::Bracketing, &C::UpdateBracketing},
        {906, 906, &C::NoteEdit, nullptr},
        {32876, 32876, &C::NoteEdit, nullptr},
        {32821, 32821, &C::ScoreProperties, nullptr},
        {35024, 35024, &C::DocumentPreferences, nullptr},
        {32947, 32947, &C::FormatScore, nullptr},
        {kCmdSystemManager, kCmdSystemManager, &C::SystemManager, nullptr},
        {kCmdUnifyScore, kCmdUnifyScore, &C::UnifyScore, nullptr},
        {32888, 32888, &C::NoteEdit, nullptr},
        // Note editing.
        {32776, 32776, &C::NoteEdit, nullptr},
        {32837, 32837, &C::NoteEdit, nullptr},
        {32936, 32936, &C::NoteEdit, nullptr},
        {32901, 32901, &C::NoteEdit, nullptr},
        {63502, 63502, &C::NoteEdit, nullptr},
        {63547, 63547, &C::NoteEdit, nullptr},
        {32900, 32900, &C::NoteEdit, nullptr},
        {63545, 63546, &C::NoteEdit, nullptr},
        {33174, 33174, &C::NoteEdit, nullptr},
        {kCmdPercussionMap, kCmdPercussionMap, &C::NoteEdit, &C::UpdatePercussionMap},
        {32770, 32770, &C::PlayAsWritten, &C::UpdatePlayAsWritten},
        // Clipboard, selection and undo.
        {57634, 57634, &C::Copy, nullptr},
        {57635, 57635, &C::Cut, nullptr},
        {57637, 57637, &C::Paste, nullptr},
        {57639, 57639, &C::Paste, nullptr},
        {57632, 57632, &C::Erase, nullptr},
        {57642, 57642, &C::SelectAll, nullptr},
        {57643, 57644, &C::History, &C::UpdateHistory},
        {34110, 34111, &C::HistoryList, &C::UpdateHistory},
        // Registered with a handler that does nothing.
        {149, 149, &C::Nothing, nullptr},
        {32933, 32933, &C::Nothing, nullptr},
    };
    return rows;
}

std::vector<CommandRegistration> ScoreViewCommands::Registrations()
{
    std::vector<CommandRegistration> registrations;
    for (const Row& row : Rows()) {
        // Expands the inclusive range into one registration per id: the row 902 to 905 yields
        // four, for 902, 903, 904 and 905. A row whose nLast is below nFirst would yield none.
        for (UINT nID = row.nFirst; nID <= row.nLast; ++nID) {
            CommandRegistration reg;
            reg.nID = static_cast<int>(nID);
            reg.nTargetKind = CommandTargetView;
            // The registry holds plain CCmdTarget pointers, so the type is checked at run time; a
            // null target or another kind of target is refused.
            reg.accepts = [](CCmdTarget* pTarget) { return dynamic_cast<CBrevisto4View*>(pTarget) != nullptr; };
            // The function pointer and the id are captured by value, so the closure does not
            // depend on the loop variables after this pass. The target arrives only at call time
            // and is cast again there; if it is not a score view, nothing happens.
            reg.handler = [fn = row.handler, nID](CCmdTarget* pTarget) {
                if (auto* pView = dynamic_cast<CBrevisto4View*>(pTarget))
                    fn(*pView, nID);
            };
            // Rows with a null update get no update closure at all, since one wrapping the null
            // pointer would crash when called.
            if (row.update) {
                reg.update = [fn = row.update, nID](CCmdTarget* pTarget, CCmdUI* pCmdUI) {
                    if (auto* pView = dynamic_cast<CBrevisto4View*>(pTarget); pView && pCmdUI)
                        fn(*pView, pCmdUI, nID);
                };
            }
            registrations.push_back(std::move(reg));
        }
    }
    return registrations;
}

const std::vector<UINT>& ScoreViewCommands::PageHookIds()
{
    static const std::vector<UINT> ids = {32850, 32776, 32845, 32848, 63547, 32900, 32936, 16456, 63502,
                                          32855, 32837, 32853, 32853, 32849, 32878, 32901, 32879};
    return ids;
}

// ---------------------------------------------------------------------------
// Shared steps

void ScoreViewCommands::Relayout(CBrevisto4View& view)
{
    // The score is paginated before the context is asked for its cursor, so the cursor is settled
    // against the new layout. Either object may be missing and its step is then skipped.
    if (CScore* pScore = view.GetScore())
        pScore->Repaginate(nullptr);
    if (ScoreEditingContext* pContext = view.GetContext())
        pContext->EnsureCursor();
}

void ScoreViewCommands::ModeChanged(CBrevisto4View& view, bool bUpdate)
{
    // The palette is refreshed in both cases; bUpdate adds the redraw of all views, which Escape
    // leaves out.
    view.RefreshPaletteState(false);
    if (bUpdate)
        view.UpdateAllViews();
}

void ScoreViewCommands::Nothing(CBrevisto4View&, UINT) {}

void ScoreViewCommands::Enabled(CBrevisto4View&, CCmdUI* pCmdUI, UINT)
{
    // For commands that stay available whatever the state of the view, such as the MusicXML
    // export.
    pCmdUI->Enable(TRUE);
}

// ---------------------------------------------------------------------------
// Edit modes

void ScoreViewCommands::SetExclusiveMode(CBrevisto4View& view, UINT nID)
{
    // The whole group of exclusive modes is the mask and one bit is the new value, so choosing
    // delete (32836) also drops insert, select or zoom. This is no toggle: repeating the command
    // leaves its mode on. DotOrTieKey and DeleteKey call it with fixed ids to enter their modes.
    viewcmd_detail::Tools().SetMode(kExclusiveModes, viewcmd_detail::ModeBitOf(nID));
    ModeChanged(view, true);
}

void ScoreViewCommands::UpdateExclusiveMode(CBrevisto4View&, CCmdUI* pCmdUI, UINT nID)
{
    pCmdUI->Enable(TRUE);
    // Shown as a radio mark because only one mode of the group is meant to be on, unlike the check
    // marks of UpdateModeFlag.
    pCmdUI->SetRadio((viewcmd_detail::Tools().GetMode() & viewcmd_detail::ModeBitOf(nID)) != 0 ? TRUE : FALSE);
}

void ScoreViewCommands::ToggleWithHistory(CBrevisto4View& view, UINT nID)
{
    PaletteToolManager& tools = viewcmd_detail::Tools();
    const DWORD nBit = viewcmd_detail::ModeBitOf(nID);
    // A first press enters the mode and a second goes back to the one before. With delete on,
    // command 375 stores delete and sets zoom; pressed again, it finds the zoom bit set and
    // restores delete.
    if (tools.GetMode() & nBit) {
        tools.RestoreModeFromCurrentState();
        // The restored mode may itself carry this bit. The toggle would then seem stuck, so insert
        // is set as the mode to fall back on.
        if (tools.GetMode() & nBit)
            tools.SetMode(kExclusiveModes, kModeInsert);
    } else {
        // The mode must be stored before it is changed, or the second press would restore the new
        // mode instead of the old one.
        tools.StoreModeInCurrentState();
        tools.SetMode(kExclusiveModes, nBit);
    }
    ModeChanged(view, true);
}

void ScoreViewCommands::Escape(CBrevisto4View& view, UINT)
{
    PaletteToolManager& tools = viewcmd_detail::Tools();
    // Leaves whatever exclusive mode was on for the properties mode and drops the selected tool,
    // so that the next click does not act with a leftover tool.
    tools.SetMode(kExclusiveModes, kModeProperties);
    tools.ClearToolSelection(true);
    ModeChanged(view, false);
}

void ScoreViewCommands::FlipModeFlag(CBrevisto4View&, UINT nID)
{
    PaletteToolManager& tools = viewcmd_detail::Tools();
    const DWORD nBit = viewcmd_detail::ModeBitOf(nID);
    // The XOR inverts the one bit, and the same bit as mask confines the write to it. The
    // exclusive edit mode and the other flags therefore keep their values.
    tools.SetMode(nBit, tools.GetMode() ^ nBit);
}

void ScoreViewCommands::UpdateModeFlag(CBrevisto4View&, CCmdUI* pCmdUI, UINT nID)
{
    pCmdUI->Enable(TRUE);
    // A check mark, not a radio mark: these flags are independent and several can be on together.
    pCmdUI->SetCheck((viewcmd_detail::Tools().GetMode() & viewcmd_detail::ModeBitOf(nID)) != 0 ? 1 : 0);
}

void ScoreViewCommands::HiddenSymbols(CBrevisto4View& view, UINT)
{
    using namespace viewcmd_detail;
    PaletteToolManager& tools = Tools();
    tools.SetMode(kModeHiddenSymbols, tools.GetMode() ^ kModeHiddenSymbols);
    // Read back after the flip, so bOn is the new state; the icon and the notice below both depend
    // on that.
    const bool bOn = (tools.GetMode() & kModeHiddenSymbols) != 0;
    // The icon hook is optional. When it is set, the button is updated on every page in
    // kWorkspacePages, so that the pages agree whichever is in front.
    if (const auto& setIcon = GetScoreViewHooks().setTabButtonIcon) {
        for (UINT nPage : kWorkspacePages)
            setIcon(nPage, 33159, bOn ? kCmdHiddenSymbolsOn : 33159);
    }
    IPropertiesOwner* pApp = App();
    // The notice appears only when the flag is being turned on, and only while the option still
    // asks for it.
    if (bOn && pApp && pApp->GetOptionBool(kOptionHiddenSymbolsNotice)) {
        int nCheck = 0;
        ShowCheckedMessageBox(CMB_PRODUCT_TITLE_ID, kIdsHiddenSymbolsHints, kIdsDoNotShowHints,
                              CMB_OK | CMB_ICONINFORMATION, &nCheck);
        // A ticked box means do not show again, so the value is inverted: nCheck 1 stores FALSE
        // and the next switch-on is silent, while 0 stores TRUE and keeps the notice.
        pApp->SetOptionBool(kOptionHiddenSymbolsNotice, nCheck ? FALSE : TRUE);
    }
    view.RefreshPaletteState(false);
    // Layout comes before the repaint and the update of the views, so that they draw the new
    // pagination and not the old one.
    Relayout(view);
    view.RepaintView();
    view.UpdateAllViews();
}

// ---------------------------------------------------------------------------
// Tools

void ScoreViewCommands::ChooseTool(CBrevisto4View& view, UINT nID)
{
    // An open text editor is closed before the tool changes, so that it does not stay open under a
    // different tool.
    viewcmd_detail::CloseTextEditor(view);
    // Program change has a command id outside its tool number, so 22464 is turned into tool 16576.
    // For the other ids the command id is the tool number.
    ChoosePaletteTool(nID == kCmdProgramChange ? kToolProgramChange : nID);
    view.RefreshPaletteState(false);
}

void ScoreViewCommands::UpdateTool(CBrevisto4View& view, CCmdUI* pCmdUI, UINT nID)
{
    // The same translation as in ChooseTool; the two must agree, or the button would show the
    // state of a different tool.
    const UINT nTool = nID == kCmdProgramChange ? kToolProgramChange : nID;
    const BYTE nState = GetToolStateTable().Get(nTool);
    pCmdUI->SetCheck(GetToolStateTable().IsActive(nTool) ? 1 : 0);
    bool bEnabled = (nState & kToolEnabled) != 0;
    // The lyric tool has a second condition: a document whose lyrics option is 1 disables it even
    // if the state table allows it. Without a document the table alone decides.
    if (nTool == kToolLyric) {
        IPropertiesOwner* pDoc = view.GetDocument();
        if (pDoc && pDoc->GetOptionInt(kDocOptionLyrics) == 1)
            bEnabled = false;
    }
    pCmdUI->Enable(bEnabled ? TRUE : FALSE);
}

void ScoreViewCommands::DotOrTieKey(CBrevisto4View& view, UINT nID)
{
    PaletteToolManager& tools = viewcmd_detail::Tools();
    const UINT nTool = nID == 32848 ? kToolDot : 16415;
    // There are three cases. A different tool is replaced by the key's own and insert mode is
    // entered. The same tool in insert or delete mode swaps between the two. The same tool in some
    // other mode, such as zoom, goes back to insert.
    if (tools.GetCurrentTool() != nTool) {
        tools.ClearToolSelection(true);
        tools.SelectTool(nTool);
        SetExclusiveMode(view, kCmdInsertMode);
    } else if (tools.GetMode() & (kModeInsert | kModeDelete)) {
        // Inverting both bits at once swaps the modes: insert on and delete off becomes insert off
        // and delete on. It relies on exactly one of them being set, which the exclusive group
        // provides.
        tools.SetMode(kModeInsert | kModeDelete, tools.GetMode() ^ (kModeInsert | kModeDelete));
        return;
    } else {
        SetExclusiveMode(view, kCmdInsertMode);
    }
    view.RefreshPaletteState(false);
}

void ScoreViewCommands::BeamKey(CBrevisto4View& view, UINT)
{
    PaletteToolManager& tools = viewcmd_detail::Tools();
    // Beams apply only while a note tool from kToolNote8 to kToolNote128 is selected; otherwise
    // the key does nothing.
    if (tools.FindSelectedTool(kToolNote8, kToolNote128) == 0)
        return;
    const ToolStateTable& states = GetToolStateTable();
    // Repeated presses run through right, middle, left and back to right. With no beam active, or
    // with the left one, the last branch picks right.
    if (states.IsActive(kToolRightBeam))
        tools.SelectTool(kToolMiddleBeam);
    else if (states.IsActive(kToolMiddleBeam))
        tools.SelectTool(kToolLeftBeam);
    else
        tools.SelectTool(kToolRightBeam);
    view.RefreshPaletteState(false);
}

void ScoreViewCommands::ClusterKey(CBrevisto4View& view, UINT)
{
    constexpr UINT kToolCluster = 16409;
    PaletteToolManager& tools = viewcmd_detail::Tools();
    // The key works as a toggle: with the cluster tool already active it returns to the last note
    // tool, otherwise it selects the cluster.
    if (tools.FindSelectedTool(kToolNote2, kToolCluster) != 0 && GetToolStateTable().IsActive(kToolCluster))
        tools.SelectLastNoteTool();
    else
        tools.SelectTool(kToolCluster);
    ModeChanged(view, true);
}

void ScoreViewCommands::DeleteKey(CBrevisto4View& view, UINT)
{
    PaletteToolManager& tools = viewcmd_detail::Tools();
    // Outside delete mode the key only enters it and leaves the selected tool alone. Further
    // presses, already in delete mode, go on to the steps below.
    if (!(tools.GetMode() & kModeDelete)) {
        SetExclusiveMode(view, kCmdDeleteMode);
        return;
    }
    if (tools.GetCurrentTool() != 0) {
        // The state is remembered before the tool is cleared, because the next press finds no
        // current tool and restores it from there. In delete mode the key thus switches between
        // deleting with the chosen tool and deleting with none.
        tools.RememberState();
        tools.ClearToolSelection(true);
    } else {
        tools.RestoreCurrentState();
    }
    ModeChanged(view, true);
}

// ---------------------------------------------------------------------------
// Recent tools

void ScoreViewCommands::ShowLastUsed(CBrevisto4View&, UINT)
{
    using namespace viewcmd_detail;
    IPropertiesOwner* pApp = App();
    if (!pApp)
        return;
    if (pApp->GetSettingBool(kSettingLastUsedExplanation)) {
        // The three UTF-8 arrays are named locals on purpose: constData() points into them, so
        // they must live until Show has returned.
        const QByteArray title = QCoreApplication::translate("CBrevisto4View", "Show Last Used Symbols").toUtf8();
        const QByteArray text =
            QCoreApplication::translate("CBrevisto4View",
                                        "When activated, this button will cycle the last selected symbols.\nWhen it "
                                        "is deactivated, it will stop cycling and \"lock in\" the last used symbols.")
                .toUtf8();
        const QByteArray check =
            QCoreApplication::translate("CBrevisto4View", "Don't show this message again.").toUtf8();
        CCheckedMessageBox box(AfxGetMainWnd());
        box.Show(title.constData(), text.constData(), check.constData(), CMB_OK | CMB_ICONINFORMATION, 0);
        // Ticking the box only silences later explanations. The cycling setting below is flipped
        // in either case.
        if (box.m_nCheck != 0)
            pApp->SetSettingBool(kSettingLastUsedExplanation, FALSE);
    }
    // The setting is flipped before the bar is refilled, so that the refill works with the new
    // value.
    pApp->SetSettingBool(kSettingLastUsedCycling, pApp->GetSettingBool(kSettingLastUsedCycling) ? FALSE : TRUE);
    Tools().FillLastUsedBar(false);
}

void ScoreViewCommands::UpdateShowLastUsed(CBrevisto4View&, CCmdUI* pCmdUI, UINT)
{
    IPropertiesOwner* pApp = viewcmd_detail::App();
    pCmdUI->Enable(TRUE);
    // Without an application object the button shows as unchecked but stays enabled; ShowLastUsed
    // then returns without doing anything.
    pCmdUI->SetCheck(pApp && pApp->GetSettingBool(kSettingLastUsedCycling) ? 1 : 0);
}

} // namespace bv
