// What the palettes ask of the main window: its symbol selection dialog and
// its workspace tab bar. The main window registers itself while it exists;
// without it the calls below do nothing and answer null.
#pragma once

#include "AfxTypes.h"

namespace bv {

class CPaletteSelectorDlg;

class IPaletteMainWindow
{
public:
    virtual ~IPaletteMainWindow() = default;
    // The main window's symbol selection dialog, or null.
    virtual CPaletteSelectorDlg* GetPaletteSelectorDlg() = 0;
    // Shows (true) or hides (false) the symbol selection dialog.
    virtual void ShowPaletteSelector(bool bShow) = 0;
    // Shows a page of the workspace tab bar (page bit 1, 2, 4, 8, 16 or 32).
    virtual void ShowWorkspacePage(UINT nPageBit) = 0;
};

// Registers (null removes) the main window; not owned. Returns the one it
// replaces.
IPaletteMainWindow* SetPaletteMainWindow(IPaletteMainWindow* pMainWindow);
IPaletteMainWindow* GetPaletteMainWindow();

// Null without a main window.
CPaletteSelectorDlg* GetMainPaletteSelector();
void ShowMainPaletteSelector(bool bShow);
void ShowMainWorkspacePage(UINT nPageBit);

} // namespace bv
