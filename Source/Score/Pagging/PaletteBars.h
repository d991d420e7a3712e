// The note editor's palette bars at the left edge of the main window: the
// rest bar, the note bar and the last-used bar with its six slots.
#pragma once

#include "AfxTypes.h"

#include <QToolBar>

#include <vector>

namespace bv {

class CBVToolBtn;

// Slots of the last-used bar.
inline constexpr int kLastUsedSlots = 6;

class CPaletteBar : public QToolBar
{
    Q_OBJECT

public:
    // Not movable, not floatable, only in the left area, in the theme's
    // tool-bar style.
    explicit CPaletteBar(QWidget* pParent = nullptr);

    // A palette button (30 x 30, icon set 1, tool tip kept) at the end.
    CBVToolBtn* AddToolButton(UINT nID);
    // The bar's tool buttons in order.
    std::vector<CBVToolBtn*> GetToolButtons() const;
    // The first button bound to the id, or null.
    CBVToolBtn* FindToolButton(UINT nID) const;
};

// Bar 0: Rest 2/1 to Rest 1/128, Multiple-measure Rest, Symbol Selection.
CPaletteBar* CreateRestBar(QWidget* pParent);
// Bar 1: the note values, dot, accidentals, cluster, multiple tie, the beam
// and grace groups, triplet, Symbol Selection.
CPaletteBar* CreateNoteBar(QWidget* pParent);
// Bar 2: a blank half-button widget, Show Last Used Symbols and six empty
// slots.
CPaletteBar* CreateLastUsedBar(QWidget* pParent);

// Gives the bar's button of the id a pop-up group; nothing when the bar has
// no such button.
void AddButtonGroup(CPaletteBar& bar, UINT nID, const std::vector<UINT>& ids);
// Slot n (1 to 6) of the last-used bar: its (n + 1)-th action widget.
CBVToolBtn* GetLastUsedSlot(CPaletteBar& bar, int nSlot);
// A click on a bar button other than 64349 and 64703 opens the symbol
// selection dialog unless option 8377 is on.
void ConnectSelectorAutoOpen(CPaletteBar& bar);

} // namespace bv
