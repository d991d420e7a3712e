// The score view's commands on pages, page views, display options, voices,
// the graphical controllers, the layout dialogs and the score's structure.
#include "Brevisto4ViewCommands.h"

#include "AfxGlobals.h"
#include "CmdUI.h"
#include "FrameWnd.h"
#include "GDI/GdiObjects.h"
#include "WinApi/Cursors.h"
#include "IO/Document/ScoreDocument.h"
#include "Menu.h"
#include "PaletteToolManager.h"
#include "Score/Model/Part.h"
#include "Score/Model/Properties.h"
#include "Score/Model/Score.h"
#include "Score/Model/System.h"
#include "Score/Model/SystemManager.h"
#include "StatusBar.h"

#include <QApplication>
#include <QCursor>
#include <QIcon>
#include <QPixmap>

#include <algorithm>

namespace bv {

namespace viewpages_detail {

// Decodes a command ID, applies it to the score, the document, the application settings or the
// editing context, and then refreshes in a fixed order: relayout where the change needs it, views
// afterwards. Update handlers decode the ID through the same helpers as the commands, so a mark
// shown in the menu matches what the command would set. Some state is shared between handlers: the
// mode bits of the PaletteToolManager singleton, the colouring setting of the application, and the
// view's last press point, on which the ossia and staff property commands act. Handlers that
// concern the score pane pass a call from the other pane on to it.
IPropertiesOwner* App()
{
    return GetGlobalApp();
}

// The mode is kept in the low two bits of the setting, so the result is 0 to 3: a stored 6 gives
// 2. Without an application object it is 0.
int ColourMode()
{
    IPropertiesOwner* pApp = App();
    return pApp ? static_cast<int>(pApp->GetSettingDword(kSettingScoreColouring) & 3) : 0;
}

// Page view commands 902-905 -> page view mode.
int PageViewModeOf(UINT nID)
{
    // Besides 902, an unknown ID also ends up as mode 3, the long view that PageView pairs with
    // the scan view.
    switch (nID) {
    case 904: return 0;
    case 905: return 1;
    case 903: return 2;
    default: return 3;
    }
}

// 63580-63585 -> value of option 8240.
int PartNamesValueOf(UINT nID)
{
    // The values do not run in step with the IDs: 63583 gives 4, 63584 gives 5 and 63585 gives 3.
    // The ID is used as an index without a check, so callers must stay within 63580 to 63585.
    constexpr int kValues[] = {0, 1, 2, 4, 5, 3};
    return kValues[nID - 63580];
}

// The option a display flag command flips and whether it is the
// document's.
struct FlagOption
{
    UINT nOption;
    bool bDocument;
};

// The first two options belong to the application and so are not tied to one document; the default
// case belongs to the document.
FlagOption FlagOptionOf(UINT nID)
{
    switch (nID) {
    case 32918: return {kOptionShowActiveStaff, false};
    case 64310: return {kOptionShowMargins, false};
    default: return {kDocOptionRhythmErrors, true};
    }
}

IPropertiesOwner* OwnerOf(CBrevisto4View& view, bool bDocument)
{
    // A null document or application stays null through the cast, so callers test the result
    // before using it.
    return bDocument ? static_cast<IPropertiesOwner*>(view.GetDocument()) : App();
}

// Undo-name-free edits of the context with what follows them.
enum After
{
    // Structure uses the first two values and NoteEdit the other three. The names list the
    // follow-up steps in order: relayout, repaint of this view, update of all views.
    kRelayRepaintUpdate,
    kRepaintUpdate,
    kRelayUpdate,
    kUpdate,
    kNone
};

} // namespace viewpages_detail

// ---------------------------------------------------------------------------
// Pages and page views

void ScoreViewCommands::Page(CBrevisto4View& view, UINT nID)
{
    ScoreEditingContext* pContext = view.GetContext();
    if (!pContext)
        return;
    // An ID other than kCmdNextPage goes back a page.
    if (nID == kCmdNextPage)
        pContext->GoToNextPage();
    else
        pContext->GoToPreviousPage();
    // The views are updated for the new page before the scroll, and the page origin is asked only
    // after the move, so it belongs to the page now current.
    view.UpdateAllViews();
    // Both panes show the page's top-left corner.
    view.ScrollToPoint(pContext->GetPageOrigin(TRUE), 2, TRUE);
}

void ScoreViewCommands::UpdatePage(CBrevisto4View& view, CCmdUI* pCmdUI, UINT nID)
{
    ScoreEditingContext* pContext = view.GetContext();
    bool bEnabled = false;
    // The page queries depend on a cursor, so one is ensured first; without it both commands are
    // disabled. Going back needs a page index above 0.
    if (pContext && pContext->EnsureCursor())
        bEnabled = nID == kCmdNextPage ? pContext->HasNextPage() != FALSE : pContext->GetPageIndex() > 0;
    pCmdUI->Enable(bEnabled ? TRUE : FALSE);
}

void ScoreViewCommands::PageView(CBrevisto4View& view, UINT nID)
{
    CScore* pScore = view.GetScore();
    if (!pScore)
        return;
    const int nMode = viewpages_detail::PageViewModeOf(nID);
    pScore->SetViewMode(nMode);
    // The parent may be missing or of another frame type; the cast then gives null and the status
    // bar is skipped.
    auto* pFrame = dynamic_cast<CFrameWnd*>(view.GetParentFrame());
    if (CStatusBarMac* pBar = pFrame ? pFrame->m_pStatusBar : nullptr)
        pBar->SetPageViewMode(nMode);
    // The cursor is checked after the mode change, so that it suits the new page view before the
    // panes are redrawn.
    if (ScoreEditingContext* pContext = view.GetContext())
        pContext->EnsureCursor();
    // Mode 3 brings the scan view along; a switch to one of the other modes takes it away again.
    if (nMode == 3)
        view.OpenScanViewForLongView();
    else
        view.CloseScanViewAfterLongView();
    view.RepaintView();
    view.UpdateAllViews();
}

void ScoreViewCommands::UpdatePageView(CBrevisto4View& view, CCmdUI* pCmdUI, UINT nID)
{
    CScore* pScore = view.GetScore();
    const bool bOn = pScore && pScore->GetViewMode() == viewpages_detail::PageViewModeOf(nID);
    pCmdUI->Enable(TRUE);
    // 902 is shown as a check mark of its own, the other page view commands as a radio group.
    if (nID == 902)
        pCmdUI->SetCheck(bOn ? 1 : 0);
    else
        pCmdUI->SetRadio(bOn ? TRUE : FALSE);
}

// ---------------------------------------------------------------------------
// Display options

void ScoreViewCommands::PartNames(CBrevisto4View& view, UINT nID)
{
    CBrevisto4Doc* pDoc = view.GetDocument();
    if (!pDoc)
        return;
    // The stored value comes from the table, not from the offset of the ID: command 63585 stores
    // 3.
    pDoc->SetOptionInt(kDocOptionPartNames, viewpages_detail::PartNamesValueOf(nID));
    view.UpdateAllViews();
    pDoc->SetModifiedFlag(TRUE);
}

void ScoreViewCommands::UpdatePartNames(CBrevisto4View& view, CCmdUI* pCmdUI, UINT nID)
{
    CBrevisto4Doc* pDoc = view.GetDocument();
    // Without a document no entry is marked.
    pCmdUI->SetRadio(pDoc && pDoc->GetOptionInt(kDocOptionPartNames) == viewpages_detail::PartNamesValueOf(nID)
                         ? TRUE
                         : FALSE);
}

void ScoreViewCommands::MeasureNumbers(CBrevisto4View& view, UINT)
{
    CBrevisto4Doc* pDoc = view.GetDocument();
    if (!pDoc)
        return;
    const int nMode = pDoc->GetOptionInt(kDocOptionMeasureNumbers);
    // Switching off first puts the current mode aside, so that the next call can bring it back:
    // mode 2 is kept as 2 and the option set to 0, then the 2 is restored.
    if (nMode != 0) {
        pDoc->SetSettingInt(kDocSettingMeasureNumbersKept, nMode);
        pDoc->SetOptionInt(kDocOptionMeasureNumbers, 0);
    } else {
        pDoc->SetOptionInt(kDocOptionMeasureNumbers, pDoc->GetSettingInt(kDocSettingMeasureNumbersKept));
    }
    view.RepaintView();
    view.UpdateAllViews();
}

void ScoreViewCommands::UpdateMeasureNumbers(CBrevisto4View& view, CCmdUI* pCmdUI, UINT)
{
    CBrevisto4Doc* pDoc = view.GetDocument();
    pCmdUI->SetCheck(pDoc && pDoc->GetOptionInt(kDocOptionMeasureNumbers) != 0 ? 1 : 0);
}

void ScoreViewCommands::Lyrics(CBrevisto4View& view, UINT nID)
{
    CBrevisto4Doc* pDoc = view.GetDocument();
    if (!pDoc)
        return;
    // 63543 stores 0 and other IDs 1, the same mapping that UpdateLyrics compares with.
    pDoc->SetOptionInt(kDocOptionLyrics, nID == 63543 ? 0 : 1);
    // The layout has to follow the new lyrics option before the views draw it.
    Relayout(view);
    view.UpdateAllViews();
}

void ScoreViewCommands::UpdateLyrics(CBrevisto4View& view, CCmdUI* pCmdUI, UINT nID)
{
    CBrevisto4Doc* pDoc = view.GetDocument();
    pCmdUI->SetRadio(pDoc && pDoc->GetOptionInt(kDocOptionLyrics) == (nID == 63543 ? 0 : 1) ? TRUE : FALSE);
}

void ScoreViewCommands::FlipOption(CBrevisto4View& view, UINT nID)
{
    const viewpages_detail::FlagOption flag = viewpages_detail::FlagOptionOf(nID);
    IPropertiesOwner* pOwner = viewpages_detail::OwnerOf(view, flag.bDocument);
    // Null when the option belongs to the document and there is none, or to the application and
    // there is none.
    if (!pOwner)
        return;
    pOwner->SetOptionBool(flag.nOption, pOwner->GetOptionBool(flag.nOption) ? FALSE : TRUE);
    view.UpdateAllViews();
}

void ScoreViewCommands::UpdateFlipOption(CBrevisto4View& view, CCmdUI* pCmdUI, UINT nID)
{
    const viewpages_detail::FlagOption flag = viewpages_detail::FlagOptionOf(nID);
    IPropertiesOwner* pOwner = viewpages_detail::OwnerOf(view, flag.bDocument);
    pCmdUI->SetCheck(pOwner && pOwner->GetOptionBool(flag.nOption) ? 1 : 0);
}

void ScoreViewCommands::PlayAsWritten(CBrevisto4View& view, UINT)
{
    CBrevisto4Doc* pDoc = view.GetDocument();
    CScore* pScore = view.GetScore();
    if (!pDoc || !pScore)
        return;
    // Only 1 counts as on, so a value other than 1 switches to 1, and 1 switches to 0.
    pDoc->SetOptionInt(kDocOptionPlayAsWritten, pDoc->GetOptionInt(kDocOptionPlayAsWritten) == 1 ? 0 : 1);
    // The system lengths depend on the option just changed, so they are refreshed before the
    // layouts, and the context is synced before the views.
    pScore->RefreshMidiSystemLengths();
    pScore->UpdateAllLayouts();
    if (ScoreEditingContext* pContext = view.GetContext())
        pContext->SyncWithScore();
    view.UpdateAllViews();
}

void ScoreViewCommands::UpdatePlayAsWritten(CBrevisto4View& view, CCmdUI* pCmdUI, UINT)
{
    CBrevisto4Doc* pDoc = view.GetDocument();
    pCmdUI->SetCheck(pDoc && pDoc->GetOptionInt(kDocOptionPlayAsWritten) == 1 ? 1 : 0);
}

// ---------------------------------------------------------------------------
// Voices and colours

void ScoreViewCommands::ColourMode(CBrevisto4View& view, UINT nID)
{
    IPropertiesOwner* pApp = viewpages_detail::App();
    if (!pApp)
        return;
    const DWORD nValue = pApp->GetSettingDword(kSettingScoreColouring);
    // Replaces the low two bits and keeps the rest: with 6 stored, ID 116 gives 4 | 1 = 5. IDs
    // must lie within 115 to 118, or the offset would spill into the other bits.
    pApp->SetSettingDword(kSettingScoreColouring, (nValue & ~3u) | (nID - 115));
    view.UpdateVoiceButtons();
    view.UpdateAllViews();
}

void ScoreViewCommands::UpdateColourMode(CBrevisto4View&, CCmdUI* pCmdUI, UINT nID)
{
    pCmdUI->SetRadio(static_cast<UINT>(viewpages_detail::ColourMode()) + 115 == nID ? TRUE : FALSE);
}

void ScoreViewCommands::VoiceVisibility(CBrevisto4View& view, UINT)
{
    // Switching is between 0 and 1 only: modes 2 and 3 also go to 0, and the next call gives 1
    // rather than the former mode.
    ColourMode(view, viewpages_detail::ColourMode() != 0 ? 115 : 116);
}

void ScoreViewCommands::VoiceColour(CBrevisto4View& view, UINT)
{
    constexpr UINT kMenuSetVoice = 64754;
    constexpr UINT kOptionFirstVoiceColour = 1554;
    PaletteToolManager* pTools = PaletteToolManager::Instance();
    // An active mode is left alone, so using the command again just reopens the menu.
    if (!(pTools->GetMode() & kModeChangeVoice)) {
        pTools->SetMode(kExclusiveModes, kModeChangeVoice);
        view.RefreshPaletteState(false);
    }
    if (BVQtActionManager* pActions = BVQtActionManager::Instance())
        pActions->UpdateAllActions();
    // Lets pending events through, so that the refreshed buttons can appear before the menu is
    // opened.
    QCoreApplication::processEvents();
    const auto& buttonRect = GetScoreViewHooks().voiceButtonRect;
    if (!buttonRect)
        return;
    auto* pMenu = new CMenu();
    if (pMenu->LoadMenu(kMenuSetVoice)) {
        IPropertiesOwner* pApp = viewpages_detail::App();
        // Stops after four voices, or earlier if the menu is shorter.
        for (int i = 0; i < 4 && i < pMenu->GetMenuItemCount(); ++i) {
            QAction* pItem = pMenu->GetActionAt(i);
            if (!pItem || !pApp)
                continue;
            // The colours lie in consecutive options: the first item reads 1554 and the fourth
            // 1557.
            const DWORD c = pApp->GetOptionDword(kOptionFirstVoiceColour + static_cast<UINT>(i));
            QPixmap swatch(16, 16);
            // A COLORREF holds red in its lowest byte, so the channels are taken out one by one;
            // 0x0000FF becomes pure red.
            swatch.fill(QColor(GetRValue(c), GetGValue(c), GetBValue(c)));
            pItem->setIcon(QIcon(swatch));
        }
        const CRect rect = buttonRect();
        // Anchors the menu's left edge to the button's lower left corner.
        pMenu->TrackPopupMenu(TPM_LEFTALIGN, rect.left, rect.bottom, &view);
    }
    // The menu was allocated here and is freed on both paths, loaded or not, so the popup must be
    // finished with it by now.
    delete pMenu;
}

void ScoreViewCommands::UpdateVoiceColour(CBrevisto4View&, CCmdUI* pCmdUI, UINT)
{
    pCmdUI->SetCheck((PaletteToolManager::Instance()->GetMode() & kModeChangeVoice) != 0 ? 1 : 0);
    // The command is available only in colour mode 1, while the check mark follows the tool mode
    // regardless of that.
    pCmdUI->Enable(viewpages_detail::ColourMode() == 1 ? TRUE : FALSE);
}

void ScoreViewCommands::VoiceTarget(CBrevisto4View& view, UINT nID)
{
    // Voice numbers start at 1: ID 64754 gives 64754 - 64753 = 1.
    if (ScoreEditingContext* pContext = view.GetContext())
        pContext->SetChangeVoiceTarget(static_cast<int>(nID - 64753));
    view.UpdateVoiceButtons();
}

// ---------------------------------------------------------------------------
// Graphical controllers

void ScoreViewCommands::ControllerStyle(CBrevisto4View& view, UINT nID)
{
    ScoreEditingContext* pContext = view.GetContext();
    if (!pContext)
        return;
    // The style is the distance from kCmdInvisibleControllers, so the style command IDs must stay
    // consecutive and in the order of the style values.
    const int nStyle = static_cast<int>(nID - kCmdInvisibleControllers);
    // Choosing the current style again costs no palette refresh.
    if (pContext->GetControllerView() == nStyle)
        return;
    pContext->SetControllerView(nStyle);
    view.RefreshPaletteState(false);
}

void ScoreViewCommands::UpdateControllerStyle(CBrevisto4View& view, CCmdUI* pCmdUI, UINT nID)
{
    ScoreEditingContext* pContext = view.GetContext();
    const int nStyle = static_cast<int>(nID - kCmdInvisibleControllers);
    pCmdUI->SetRadio(pContext && pContext->GetControllerView() == nStyle ? TRUE : FALSE);
}

void ScoreViewCommands::ControllerChoice(CBrevisto4View& view, UINT nID)
{
    if (!view.IsScorePane()) {
        // The comparison with the calling view, together with the check for a score pane, keeps
        // the forwarding from recursing without end.
        if (CBrevisto4View* pScore = view.GetOtherPane(); pScore && pScore != &view && pScore->IsScorePane())
            ControllerChoice(*pScore, nID);
        return;
    }
    ScoreEditingContext* pContext = view.GetContext();
    if (!pContext)
        return;
    PaletteToolManager* pTools = PaletteToolManager::Instance();
    if (nID == 32989)
        pTools->CheckTemporaryMode();
    const BYTE nWanted = nID == 32988 ? kControllersVelocity : kControllersTempo;
    // The high four bits tell which controllers are chosen; the low bits are masked off and do not
    // influence the comparison.
    if ((pContext->GetControllerFlags() & 0xF0) != nWanted) {
        if (nWanted == kControllersVelocity)
            pContext->ShowVelocityControllers();
        else
            pContext->ShowTempoControllers();
        // Choosing other controllers while they are hidden would show nothing, so the line view is
        // switched on; an already visible style is kept.
        if (pContext->GetControllerView() == kControllersInvisible)
            ControllerStyle(view, kCmdLineViewControllers);
    } else if (pContext->GetControllerView() == kControllersLines) {
        // Choosing the same controllers again toggles them: the line view is hidden, and another
        // style, the hidden one included, changes to lines.
        ControllerStyle(view, kCmdInvisibleControllers);
    } else {
        ControllerStyle(view, kCmdLineViewControllers);
    }
    // Velocities are edited with the hidden symbols shown.
    const bool bVelocity = pContext->ShowsVelocityLane();
    // The mode bit is flipped only if it differs from the lane shown, so the layout is not redone
    // when both already agree. The lane is asked after the switch above, since that can change it.
    if (((pTools->GetMode() & kModeHiddenSymbols) != 0) != bVelocity) {
        pTools->SetMode(kModeHiddenSymbols, pTools->GetMode() ^ kModeHiddenSymbols);
        Relayout(view);
        view.RepaintView();
    }
    view.UpdateAllViews();
    view.RefreshPaletteState(false);
}

void ScoreViewCommands::UpdateControllerChoice(CBrevisto4View& view, CCmdUI* pCmdUI, UINT nID)
{
    ScoreEditingContext* pContext = view.GetContext();
    const bool bOn = pContext && (nID == 32988 ? pContext->ShowsVelocityLane() : pContext->ShowsTempoLane());
    pCmdUI->SetRadio(bOn ? TRUE : FALSE);
}

void ScoreViewCommands::ResetControllers(CBrevisto4View& view, UINT nID)
{
    ScoreEditingContext* pContext = view.GetContext();
    if (!pContext)
        return;
    // Qt stacks override cursors, so this must be paired with the restore below; a return added in
    // between would leave the wait cursor on.
    QApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    if (nID == 32991)
        pContext->ResetVelocityControllers();
    else
        pContext->ResetTempoControllers();
    QApplication::restoreOverrideCursor();
}

void ScoreViewCommands::NormalizeControllers(CBrevisto4View& view, UINT nID)
{
    ScoreEditingContext* pContext = view.GetContext();
    if (!pContext)
        return;
    const double dFactor = ScoreEditingContext::NormalizeFactor(nID);
    // One helper derives the factor for both ranges of IDs: those up to 33143 act on velocity,
    // higher ones on tempo.
    if (nID <= 33143)
        pContext->NormalizeVelocity(dFactor);
    else
        pContext->NormalizeTempo(dFactor);
}

// ---------------------------------------------------------------------------
// Structure and note edits of the context

void ScoreViewCommands::Structure(CBrevisto4View& view, UINT nID)
{
    using namespace viewpages_detail;
    ScoreEditingContext* pContext = view.GetContext();
    if (!pContext)
        return;
    After after = kRepaintUpdate;
    switch (nID) {
    // Inserting a system asks for a relayout as well; the other cases keep the default of repaint
    // and update.
    case 32830: pContext->InsertSystemAfter(); after = kRelayRepaintUpdate; break;
    case 32827: pContext->InsertSystemBefore(); after = kRelayRepaintUpdate; break;
    case 32833: pContext->RemoveSystem(); break;
    case 32921: pContext->RemoveStaff(); break;
    case 64774: pContext->InsertStaffAbove(); break;
    case 64775: pContext->InsertStaffBelow(); break;
    case 32828: pContext->InsertPartAbove(); break;
    case 32829: pContext->InsertPartBelow(); break;
    case 32831: pContext->RemovePart(); break;
    // Ossia commands act at the point of the last press in the view, not at the cursor.
    case 33213: pContext->InsertOssia(view.m_ptLastPress, true); break;
    case 33214: pContext->InsertOssia(view.m_ptLastPress, false); break;
    case 33215: pContext->RemoveOssiaAt(view.m_ptLastPress); break;
    // An unknown ID changes nothing, so it leaves without redrawing.
    default: return;
    }
    if (after == kRelayRepaintUpdate)
        Relayout(view);
    view.RepaintView();
    view.UpdateAllViews();
}

void ScoreViewCommands::UpdateStructure(CBrevisto4View& view, CCmdUI* pCmdUI, UINT nID)
{
    ScoreEditingContext* pContext = view.GetContext();
    BOOL bEnabled = FALSE;
    // The queries below refer to the cursor's position, so without a cursor the command is
    // disabled.
    if (pContext && pContext->EnsureCursor()) {
        switch (nID) {
        case 64774: bEnabled = pContext->CanInsertStaffAbove(); break;
        case 64775: bEnabled = pContext->CanInsertStaffBelow(); break;
        case 32921: bEnabled = pContext->CanRemoveStaff(); break;
        case 32831: bEnabled = pContext->HasSeveralParts() ? TRUE : FALSE; break;
        case 33215: bEnabled = pContext->IsOssiaRow(); break;
        // Commands with no test of their own, such as inserting or removing a system, need no more
        // than a cursor.
        default: bEnabled = TRUE; break;
        }
    }
    pCmdUI->Enable(bEnabled ? TRUE : FALSE);
}

void ScoreViewCommands::NoteEdit(CBrevisto4View& view, UINT nID)
{
    using namespace viewpages_detail;
    ScoreEditingContext* pContext = view.GetContext();
    if (!pContext)
        return;
    After after = kRelayUpdate;
    switch (nID) {
    case 32776: pContext->BeamNotes(); break;
    case 32837:
        // With no selected stems flipped, the command toggles the stem tool instead.
        if (!pContext->FlipSelectedStems()) {
            PaletteToolManager* pTools = PaletteToolManager::Instance();
            // Both bits are flipped together under one mask, so they stay equal if they were equal
            // before, and other modes are not touched.
            pTools->SetMode(kModeStemReverse | kModeStemCursor,
                            pTools->GetMode() ^ (kModeStemReverse | kModeStemCursor));
            view.RefreshPaletteState(false);
            // Only the tool changed, not the score, so the relayout is left out.
            after = kUpdate;
        }
        break;
    case 32936: pContext->SplitVoices(); break;
    case 32901: pContext->AlignVertically(); break;
    case 63502: pContext->SwapStems(); break;
    case 63547: pContext->FlipHalfBeams(); break;
    case 32900: pContext->DeleteSelectedArticulations(); break;
    case 63546: pContext->ApplyAutoBeams(); after = kUpdate; break;
    case 63545: pContext->ApplyAutoSpace(); after = kUpdate; break;
    case 906: pContext->AddEmptyPages(); after = kUpdate; break;
    case 32888: pContext->EditScoreHeader(); after = kUpdate; break;
    // Neither a relayout nor a view update is requested here after this call.
    case 32876: pContext->GoTo(); after = kNone; break;
    case kCmdPercussionMap: pContext->EditDrumSet(); after = kNone; break;
    case 33174:
        pContext->EditDrumTrack();
        // This view itself is not updated.
        if (CDocument* pDoc = view.GetDocument())
            pDoc->UpdateAllViews(&view, kHintAll);
        // Returns past the common follow-up, which would update this view too.
        return;
    default: return;
    }
    if (after == kRelayUpdate)
        Relayout(view);
    if (after != kNone)
        view.UpdateAllViews();
}

void ScoreViewCommands::UpdatePercussionMap(CBrevisto4View& view, CCmdUI* pCmdUI, UINT)
{
    ScoreEditingContext* pContext = view.GetContext();
    // A missing context, cursor, part or manager turns into null along the chain, and the command
    // ends up disabled.
    CPart* pPart = pContext && pContext->EnsureCursor() ? pContext->GetCurrentPart() : nullptr;
    CSystemManager* pGrid = pPart ? pPart->GetManager() : nullptr;
    pCmdUI->Enable(pGrid && pGrid->HasPercussionStaff() ? TRUE : FALSE);
}

void ScoreViewCommands::Bracketing(CBrevisto4View& view, UINT nID)
{
    ScoreEditingContext* pContext = view.GetContext();
    if (!pContext)
        return;
    // The context interprets the command ID itself, here as well as in the check of
    // UpdateBracketing.
    pContext->SetBracketing(nID);
    Relayout(view);
    view.UpdateAllViews();
}

void ScoreViewCommands::UpdateBracketing(CBrevisto4View& view, CCmdUI* pCmdUI, UINT nID)
{
    ScoreEditingContext* pContext = view.GetContext();
    pCmdUI->SetRadio(pContext && pContext->IsBracketingChecked(nID) ? TRUE : FALSE);
}

void ScoreViewCommands::StaffProperties(CBrevisto4View& view, UINT nID)
{
    // The staff is looked up from the last press point, so the view must have recorded it before
    // this command runs.
    if (ScoreEditingContext* pContext = view.GetContext())
        pContext->EditStaffPropertiesAt(view.m_ptLastPress, nID == 33225);
}

// ---------------------------------------------------------------------------
// Layout dialogs

void ScoreViewCommands::LayoutDialog(CBrevisto4View& view, UINT nID)
{
    constexpr UINT kCmdSpacing = 35025;
    if (!view.IsScorePane()) {
        if (CBrevisto4View* pScore = view.GetOtherPane(); pScore && pScore != &view && pScore->IsScorePane())
            LayoutDialog(*pScore, nID);
        return;
    }
    ScoreEditingContext* pContext = view.GetContext();
    const ScoreViewHooks& hooks = GetScoreViewHooks();
    // An ID other than kCmdSpacing selects the relink dialog. The reference points into the hooks,
    // so no copy of the callable is made.
    const auto& dialog = nID == kCmdSpacing ? hooks.spacingDialog : hooks.relinkDialog;
    if (!pContext || !dialog)
        return;
    // The marks are set and painted before the dialog opens, so that the lines it concerns can be
    // seen while it is up.
    pContext->SetMarkCurrentLine(true);
    if (nID == kCmdSpacing)
        pContext->SetMarkCurrentRow(true);
    view.RepaintView();
    dialog(*pContext);
    // Both marks are cleared for either dialog, though the row was marked only for spacing. The
    // dialog must be finished when it returns, or the marks would vanish beneath it.
    pContext->SetMarkCurrentLine(false);
    pContext->SetMarkCurrentRow(false);
    view.UpdateAllViews();
}

void ScoreViewCommands::DocumentPreferences(CBrevisto4View& view, UINT)
{
    CBrevisto4Doc* pDoc = view.GetDocument();
    if (!pDoc)
        return;
    pDoc->ShowPropertiesManager(&view, true, -1);
    // Preferences can change what the context and the numbering rest on, so both are brought up to
    // date before the views are drawn.
    if (ScoreEditingContext* pContext = view.GetContext())
        pContext->SyncWithScore();
    if (CScore* pScore = view.GetScore())
        pScore->RenumberAll();
    view.UpdateAllViews();
}

void ScoreViewCommands::SystemManager(CBrevisto4View& view, UINT)
{
    ScoreEditingContext* pContext = view.GetContext();
    // Starts at the current page, or at the first when there is no context.
    view.RunSystemManager(pContext ? pContext->GetPageIndex() : 0);
}

void ScoreViewCommands::FormatScore(CBrevisto4View& view, UINT)
{
    ScoreEditingContext* pContext = view.GetContext();
    CScore* pScore = view.GetScore();
    if (!pContext || !pScore)
        return;
    // Read before the formatting, because the test further down needs the value from before as
    // well as from after.
    const bool bFresh = pScore->GetParam(0) != 0;
    // Recorded ahead of the formatting, so that it holds the playback state from before the score
    // was changed.
    view.m_bPlayingAtPress = view.IsDocumentPlaying();
    pContext->FormatScore(false);
    view.UpdateAllViews();
    view.RunPlaybackCheck();
    // A freshly recognised score was formatted: show its scan beside it.
    if (bFresh && pScore->GetParam(0) == 0) {
        IScanViewWindow* pScan = GetScanViewWindow();
        // The command is a toggle, so it is sent only while the window is hidden; sent to a
        // visible one it would close it.
        if (pScan && !pScan->IsVisible())
            view.OnScanViewCommand(kCmdScanToggle);
    }
}

void ScoreViewCommands::ScoreProperties(CBrevisto4View& view, UINT)
{
    // Without a window the screen position could not be converted to client coordinates.
    if (!view.m_hWnd)
        return;
    POINT pt{};
    GetCursorPos(&pt);
    view.ScreenToClient(&pt);
    CRect rect;
    view.GetClientRect(&rect);
    // Keeps the menu inside the view when the pointer is elsewhere: at a width of 800, -20 becomes
    // 0 and 950 becomes 799. The inner max holds the upper bound at 0 for an empty client area,
    // since std::clamp requires the lower bound not to exceed the upper.
    const int x = std::clamp(static_cast<int>(pt.x), 0, std::max(0, rect.Width() - 1));
    const int y = std::clamp(static_cast<int>(pt.y), 0, std::max(0, rect.Height() - 1));
    ShowScoreContextMenu(&view, CPoint(x, y));
}

void ScoreViewCommands::UnifyScore(CBrevisto4View& view, UINT nID)
{
    view.OnUnifyScore(nID);
}

// ---------------------------------------------------------------------------
// Scan View Window

void ScoreViewCommands::ScanView(CBrevisto4View& view, UINT nID)
{
    // The scan view handlers merely pass the command on; the view itself decides what happens and
    // which state is shown.
    view.OnScanViewCommand(nID);
}

void ScoreViewCommands::UpdateScanView(CBrevisto4View& view, CCmdUI* pCmdUI, UINT nID)
{
    view.OnUpdateScanViewCommand(pCmdUI, nID);
}

void ScoreViewCommands::ScanViewMode(CBrevisto4View& view, UINT nID)
{
    view.OnScanViewMode(nID);
}

void ScoreViewCommands::UpdateScanViewMode(CBrevisto4View& view, CCmdUI* pCmdUI, UINT nID)
{
    view.OnUpdateScanViewMode(pCmdUI, nID);
}

} // namespace bv
