// The tempo field of the MIDI dialogs: an edit of beats per minute kept in
// step with a horizontal scroll bar. Typed text that is not a positive
// number is undone with a beep; leaving the edit takes its number; the bar's
// steps change the tempo by 1 and 10; a tempo outside the bar's range
// widens it.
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
    // Range 20..300, the bar at the tempo, an empty undo history.
    void Init();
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
