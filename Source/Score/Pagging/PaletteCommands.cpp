// The palette commands on the main window: the tool commands, Symbol
// Selection and the category commands of the symbol selection dialog.
#include "PaletteMainWindow.h"
#include "PaletteSelectorDlg.h"
#include "PaletteToolManager.h"

#include "BVQtActionManager.h"
#include "CmdUI.h"
#include "Document/Document.h"
#include "FrameWnd.h"
#include "Score/Model/Properties.h"
#include "Score/Model/ScoreModelDocument.h"

namespace bv {

namespace palcommands_detail {

IPaletteMainWindow*& MainWindowSlot()
{
    // Null until SetPaletteMainWindow is called; the services below then do nothing or return
    // null.
    static IPaletteMainWindow* s_pMainWindow = nullptr;
    return s_pMainWindow;
}

// Document option 8247: lyric appearance; 1 while lyrics are neither shown
// nor printed.
constexpr UINT kOptionLyricAppearance = 8247;

// Without a current document or its options the lyrics count as not hidden.
bool LyricsHidden()
{
    const CommandTargets targets = BVQtActionManager::CurrentTargets();
    CDocument* pDoc = dynamic_cast<CDocument*>(targets.pDocument);
    IPropertiesOwner* pOptions = pDoc ? GetDocumentPropertiesOf(pDoc) : nullptr;
    return pOptions && pOptions->GetOptionInt(kOptionLyricAppearance) == 1;
}

// The check mark follows whether the tool is active, and enabling follows its kToolEnabled bit.
// The lyric tool needs visible lyrics as well, so hidden lyrics disable it even when its bit is
// set.
void UpdateToolCommand(CCmdUI* pCmdUI, UINT nID)
{
    const BYTE nState = GetToolStateTable().Get(nID);
    pCmdUI->SetCheck(GetToolStateTable().IsActive(nID) ? 1 : 0);
    bool bEnabled = (nState & kToolEnabled) != 0;
    if (nID == kToolLyric && LyricsHidden())
        bEnabled = false;
    pCmdUI->Enable(bEnabled ? TRUE : FALSE);
}

void ToggleSymbolSelection()
{
    CPaletteSelectorDlg* pSelector = GetMainPaletteSelector();
    if (!pSelector)
        return;
    // Asks for the opposite of the present state: a visible dialog is hidden, a hidden one shown.
    ShowMainPaletteSelector(!pSelector->IsWindowVisible());
}

void UpdateSymbolSelection(CCmdUI* pCmdUI)
{
    CPaletteSelectorDlg* pSelector = GetMainPaletteSelector();
    pCmdUI->SetCheck(pSelector && pSelector->IsWindowVisible() ? 1 : 0);
    pCmdUI->Enable(TRUE);
}

// The category is the distance from the first category id, so kCmdFirstCategory + 3 means category
// 3. With the dialog open, choosing the current category closes it and another one switches to it;
// with the dialog closed, it opens at the chosen category.
void ChooseCategory(UINT nID)
{
    CPaletteSelectorDlg* pSelector = GetMainPaletteSelector();
    if (!pSelector)
        return;
    const int nCategory = static_cast<int>(nID - kCmdFirstCategory);
    if (pSelector->IsWindowVisible()) {
        if (pSelector->GetCategory() == nCategory) {
            ShowMainPaletteSelector(false);
            return;
        }
        pSelector->SetCategory(nCategory);
        return;
    }
    // The category is set before the dialog is shown, so it does not appear with the old one
    // first.
    pSelector->SetCategory(nCategory);
    ShowMainPaletteSelector(true);
}

// Entries on the main window, whatever its class.
void Register(BVQtActionManager& commands, UINT nID, std::function<void()> handler,
              std::function<void(CCmdUI*)> update)
{
    // The handlers ignore the target they are given, because they reach the window through the
    // main window services. An empty update function leaves registration.update unset, as for the
    // category commands.
    CommandRegistration registration;
    registration.nID = static_cast<int>(nID);
    registration.nTargetKind = CommandTargetMainWindow;
    registration.accepts = [](CCmdTarget* pTarget) { return dynamic_cast<CFrameWnd*>(pTarget) != nullptr; };
    registration.handler = [handler = std::move(handler)](CCmdTarget*) { handler(); };
    if (update)
        registration.update = [update = std::move(update)](CCmdTarget*, CCmdUI* pCmdUI) { update(pCmdUI); };
    commands.Register(registration);
}

} // namespace palcommands_detail

// ---------------------------------------------------------------------------
// Main window services

IPaletteMainWindow* SetPaletteMainWindow(IPaletteMainWindow* pMainWindow)
{
    // Returns the former window, so a caller can put it back later; null withdraws the current
    // one. The pointer is not owned.
    return std::exchange(palcommands_detail::MainWindowSlot(), pMainWindow);
}

IPaletteMainWindow* GetPaletteMainWindow()
{
    return palcommands_detail::MainWindowSlot();
}

CPaletteSelectorDlg* GetMainPaletteSelector()
{
    IPaletteMainWindow* pMainWindow = GetPaletteMainWindow();
    return pMainWindow ? pMainWindow->GetPaletteSelectorDlg() : nullptr;
}

void ShowMainPaletteSelector(bool bShow)
{
    if (IPaletteMainWindow* pMainWindow = GetPaletteMainWindow())
        pMainWindow->ShowPaletteSelector(bShow);
}

void ShowMainWorkspacePage(UINT nPageBit)
{
    if (IPaletteMainWindow* pMainWindow = GetPaletteMainWindow())
        pMainWindow->ShowWorkspacePage(nPageBit);
}

// ---------------------------------------------------------------------------
// Commands

void ChoosePaletteTool(UINT nID)
{
    // The tool and the insert mode are set before RememberState and FillLastUsedBar, so both run
    // with the new choice in place. The workspace page and the selector follow, and the cursor is
    // refreshed last, when the rest is up to date.
    PaletteToolManager* pManager = PaletteToolManager::Instance();
    pManager->SelectTool(nID);
    pManager->SetMode(kExclusiveModes, kModeInsert);
    pManager->RememberState();
    pManager->FillLastUsedBar(false);
    ShowMainWorkspacePage(2);
    // The selector is told the tool whether or not it is visible; without a selector this step is
    // skipped.
    if (CPaletteSelectorDlg* pSelector = GetMainPaletteSelector())
        pSelector->ShowToolCategory(nID);
    pManager->RefreshCursor(false, false, 0);
}

void RegisterPaletteCommands()
{
    using namespace palcommands_detail;
    // Each lambda captures nID by value, so each command keeps its own id after the loop has moved
    // on.
    BVQtActionManager* pCommands = BVQtActionManager::Instance();
    for (UINT nID = kFirstTool; nID <= kLastTool; ++nID) {
        Register(*pCommands, nID, [nID]() { ChoosePaletteTool(nID); },
                 [nID](CCmdUI* pCmdUI) { UpdateToolCommand(pCmdUI, nID); });
        // A Qt action takes a checked state only when it is checkable, and the check mark set by
        // UpdateToolCommand depends on that. The lookup comes after Register and allows for a
        // command without an action.
        if (BVQtAction* pAction = pCommands->FindAction(static_cast<int>(nID)))
            pAction->setCheckable(true);
    }
    Register(*pCommands, kCmdSymbolSelection, &ToggleSymbolSelection, &UpdateSymbolSelection);
    for (UINT nID = kCmdFirstCategory; nID <= kCmdLastCategory; ++nID)
        Register(*pCommands, nID, [nID]() { ChooseCategory(nID); }, {});
}

} // namespace bv
