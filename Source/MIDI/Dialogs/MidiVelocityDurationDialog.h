// "Velocity and Duration": two percentages, each an edit kept in step with
// a scroll bar, by which the notes of the range selection are scaled; and
// the scaling itself, for a measure, a track or a part.
#pragma once

#include "Controls/Edit.h"
#include "Controls/ScrollBar.h"
#include "Dialog.h"
#include "MIDI/Dialogs/MidiTempoField.h"

namespace Ui {
class CMidiVelocityDurationDialog;
} // namespace Ui

namespace bv {

class CMidiMeasure;
class CMidiPart;
class CMidiTrack;
class EditTransaction;

class CMidiVelocityDurationDialog : public CDialog
{
    DECLARE_MESSAGE_MAP()

public:
    static constexpr UINT IDD = 20613;
    static constexpr int IDC_DURATION = 20903;
    static constexpr int IDC_VELOCITY = 21017;
    static constexpr int IDC_VELOCITY_BAR = 21018;
    static constexpr int IDC_DURATION_BAR = 21020;
    static constexpr int IDC_LEFT = 21021;
    static constexpr int IDC_CENTER = 21024;
    static constexpr int IDC_RIGHT = 21025;

    explicit CMidiVelocityDurationDialog(CWnd* pParent);
    ~CMidiVelocityDurationDialog() override;

    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    void OnHScroll(int nSBCode, int nPos, CWnd* pScrollBar) override;
    void OnDurationFocusIn();
    void OnDurationFocusOut();
    void OnDurationChanged();
    void OnVelocityFocusIn();
    void OnVelocityFocusOut();
    void OnVelocityChanged();

    CScrollBar m_scrollVelocity;
    CScrollBar m_scrollDuration;
    CEdit m_editVelocity;
    CEdit m_editDuration;
    UINT m_nDurationPercent = 100;
    UINT m_nVelocityPercent = 100;
    // The hidden "Fixed:" row; nothing uses it.
    int m_alignment = -1;

private:
    BVQtDialog* CreateDialogUI();

    // The fields' values while the dialog runs; OK's exchange reads the
    // edits into the percentages.
    int m_velocity = 100;
    int m_duration = 100;
    MidiTempoField m_velocityField;
    MidiTempoField m_durationField;
};

// Scale the velocity and the played duration of the notes in the range
// selection by the factors (1.0: unchanged), each note chain once through
// its first piece. The caller opens and closes the group.
BOOL ScaleMeasureNotes(EditTransaction* pTransaction, CMidiMeasure* pMeasure, double dVelocity, double dDuration);
// Every measure of the track; the automatic drum track stays as it is.
BOOL ScaleTrackNotes(EditTransaction* pTransaction, CMidiTrack* pTrack, double dVelocity, double dDuration);
// Every editable track of the part, the conductor track included.
BOOL ScalePartNotes(EditTransaction* pTransaction, CMidiPart* pPart, double dVelocity, double dDuration);

} // namespace bv
