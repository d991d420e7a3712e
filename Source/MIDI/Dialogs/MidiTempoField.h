// The number fields of the MIDI dialogs (a tempo in beats per minute, a
// percentage): an edit kept in step with a horizontal scroll bar. Typed
// text that is not a positive number is undone with a beep; leaving the
// edit takes its number; the bar's steps change the value by 1 and 10; a
// value outside the bar's range widens it.
#pragma once

#include "AfxTypes.h"

namespace bv {

class CEdit;
class CScrollBar;

class MidiTempoField
{
public:
    // The controls and the value they edit; all three outlive the field's use.
    void Bind(CEdit* pEdit, CScrollBar* pBar, int* pTempo);
    // The bar's range (a tempo's 20..300 unless given), the bar at the
    // value, an empty undo history.
    void Init(int nMinimum = 20, int nMaximum = 300);
    // A user edit of the text.
    void OnEdited();
    void OnFocusIn();
    void OnFocusOut();
    // A scroll code of the bar (0-7; 8 and above ignored).
    void OnScroll(int nCode, int nPos);
    // The tempo at least 1, the range widened to hold it, bar and text set.
    void Update();

private:
    // Undo the last edit, beep and select the whole text.
    void Refuse();
    void SelectAllLater();

    CEdit* m_pEdit = nullptr;
    CScrollBar* m_pBar = nullptr;
    int* m_pTempo = nullptr;
};

// Whether a typed tempo text is accepted: empty, or digits only with one
// that is not 0.
bool IsAcceptedTempoText(const char* pszText);

} // namespace bv
