/*
 * Lets the user enter a velocity and a duration percentage, and holds the functions that scale the
 * notes of a measure, a track or a part. In the dialog, two MidiTempoField objects each tie an
 * edit to a scroll bar and work on signed copies of the percentages. The scaling functions are
 * independent of the dialog and take plain factors, where 1.0 means unchanged. The part function
 * calls the track function, which calls the measure function, where the notes are changed. All
 * three merely pass the transaction on, so beginning and ending it is up to the caller.
 */
#include "MIDI/Dialogs/MidiVelocityDurationDialog.h"

#include "MIDI/Dialogs/MidiDialogSupport.h"

#include "DataExchange.h"
#include "WinApi/WindowFunctions.h"
#include "MIDI/MidiMeasure.h"
#include "MIDI/MidiNote.h"
#include "MIDI/MidiPart.h"
#include "MIDI/MidiTrack.h"
#include "ui_CMidiVelocityDurationDialog.h"

#include <algorithm>
#include <vector>

namespace bv {

namespace midiveldurdlg_detail {

// Upper end of both bars at the start; a larger typed percentage widens the bar.
constexpr int kInitialMaximum = 200;

void EnsureControlMap()
{
    using D = CMidiVelocityDurationDialog;
    mididlg::EnsureControlMap("CMidiVelocityDurationDialog",
                              {
                                  {"editVelocity", D::IDC_VELOCITY, ControlKind::Edit},
                                  {"scrollVelocity", D::IDC_VELOCITY_BAR, ControlKind::Scrl},
                                  {"editDuration", D::IDC_DURATION, ControlKind::Edit},
                                  {"scrollDuration", D::IDC_DURATION_BAR, ControlKind::Scrl},
                                  {"radioLeft", D::IDC_LEFT, ControlKind::GBut},
                                  {"radioCenter", D::IDC_CENTER, ControlKind::RBut},
                                  {"radioRight", D::IDC_RIGHT, ControlKind::RBut},
                              });
}

} // namespace midiveldurdlg_detail

BEGIN_MESSAGE_MAP(CMidiVelocityDurationDialog, CDialog)
    ON_CONTROL(mididlg::kEditUpdate, CMidiVelocityDurationDialog::IDC_DURATION, OnDurationChanged)
    ON_CONTROL(mididlg::kEditUpdate, CMidiVelocityDurationDialog::IDC_VELOCITY, OnVelocityChanged)
    ON_CONTROL(mididlg::kEditSetFocus, CMidiVelocityDurationDialog::IDC_DURATION, OnDurationFocusIn)
    ON_CONTROL(mididlg::kEditSetFocus, CMidiVelocityDurationDialog::IDC_VELOCITY, OnVelocityFocusIn)
    ON_CONTROL(mididlg::kEditKillFocus, CMidiVelocityDurationDialog::IDC_DURATION, OnDurationFocusOut)
    ON_CONTROL(mididlg::kEditKillFocus, CMidiVelocityDurationDialog::IDC_VELOCITY, OnVelocityFocusOut)
    ON_WM_HSCROLL()
END_MESSAGE_MAP()

CMidiVelocityDurationDialog::CMidiVelocityDurationDialog(CWnd* pParent) : CDialog(IDD, pParent)
{
    RegisterDataExchange();
    midiveldurdlg_detail::EnsureControlMap();
    RegisterUIFactory([this]() { return CreateDialogUI(); });
}

CMidiVelocityDurationDialog::~CMidiVelocityDurationDialog() = default;

BVQtDialog* CMidiVelocityDurationDialog::CreateDialogUI()
{
    BVQtDialog* pWidget = CreateFormDialog<Ui::CMidiVelocityDurationDialog>(this);
    auto* pUI = mididlg::FormOf<Ui::CMidiVelocityDurationDialog>(pWidget);
    // Without the form there is nothing to hide or to route, so the widget is returned as it is.
    if (!pUI)
        return pWidget;
    // The scale under each bar reads 1, 100, 200; the "Fixed:" row is unused.
    for (QWidget* pHidden : std::initializer_list<QWidget*>{pUI->static3, pUI->static5, pUI->static10, pUI->static12,
                                                            pUI->static14, pUI->radioLeft, pUI->radioCenter,
                                                            pUI->radioRight})
        pHidden->hide();
    mididlg::RouteEditNotifications(this, pUI->editVelocity, IDC_VELOCITY);
    mididlg::RouteEditNotifications(this, pUI->editDuration, IDC_DURATION);
    return pWidget;
}

void CMidiVelocityDurationDialog::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_VELOCITY_BAR, m_scrollVelocity);
    DDX_Control(pDX, IDC_DURATION_BAR, m_scrollDuration);
    DDX_Control(pDX, IDC_VELOCITY, m_editVelocity);
    DDX_Control(pDX, IDC_DURATION, m_editDuration);
    // The percentages are read from the edits' text, not from the copies the fields work on. The
    // fields rewrite that text whenever they take a value, which keeps the two in agreement.
    DDX_Text(pDX, IDC_DURATION, m_nDurationPercent);
    DDX_Text(pDX, IDC_VELOCITY, m_nVelocityPercent);
    DDX_Radio(pDX, IDC_LEFT, m_alignment);
}

BOOL CMidiVelocityDurationDialog::OnInitDialog()
{
    CDialog::OnInitDialog();
    // The fields need an int while the percentages are unsigned, so larger values are capped at
    // the greatest int instead of turning negative.
    m_velocity = static_cast<int>(std::min<UINT>(m_nVelocityPercent, 0x7FFFFFFF));
    m_duration = static_cast<int>(std::min<UINT>(m_nDurationPercent, 0x7FFFFFFF));
    m_velocityField.Bind(&m_editVelocity, &m_scrollVelocity, &m_velocity);
    m_durationField.Bind(&m_editDuration, &m_scrollDuration, &m_duration);
    // The bars start at 0, but the fields never keep less than 1, so dragging a bar to its left
    // end gives 1 percent.
    m_velocityField.Init(0, midiveldurdlg_detail::kInitialMaximum);
    m_durationField.Init(0, midiveldurdlg_detail::kInitialMaximum);
    // Both bars report to one handler, which tells them apart by control ID.
    for (CScrollBar* pBar : {&m_scrollVelocity, &m_scrollDuration}) {
        QObject::connect(pBar, &CScrollBar::scrollActionTriggered, GetDialogWidget(),
                         [this](UINT nCode, UINT nPos, CScrollBar* pFrom) {
                             OnHScroll(static_cast<int>(nCode), static_cast<int>(nPos), pFrom);
                         });
    }
    return TRUE;
}

void CMidiVelocityDurationDialog::OnHScroll(int nSBCode, int nPos, CWnd* pScrollBar)
{
    // A missing bar gives ID 0 and goes to the base class; a bar with some other ID is ignored.
    const int nID = pScrollBar ? pScrollBar->GetDlgCtrlID() : 0;
    if (nID == IDC_VELOCITY_BAR)
        m_velocityField.OnScroll(nSBCode, nPos);
    else if (nID == IDC_DURATION_BAR)
        m_durationField.OnScroll(nSBCode, nPos);
    else if (!pScrollBar)
        CDialog::OnHScroll(nSBCode, nPos, pScrollBar);
}

void CMidiVelocityDurationDialog::OnDurationFocusIn()
{
    m_durationField.OnFocusIn();
}

void CMidiVelocityDurationDialog::OnDurationFocusOut()
{
    // The typed number reaches m_duration here, not during typing.
    m_durationField.OnFocusOut();
}

void CMidiVelocityDurationDialog::OnDurationChanged()
{
    m_durationField.OnEdited();
}

void CMidiVelocityDurationDialog::OnVelocityFocusIn()
{
    m_velocityField.OnFocusIn();
}

void CMidiVelocityDurationDialog::OnVelocityFocusOut()
{
    m_velocityField.OnFocusOut();
}

void CMidiVelocityDurationDialog::OnVelocityChanged()
{
    m_velocityField.OnEdited();
}

// ---- scaling --------------------------------------------------------------------

BOOL ScaleMeasureNotes(EditTransaction* pTransaction, CMidiMeasure* pMeasure, double dVelocity, double dDuration)
{
    // The exact comparison is sound because 1.0 has an exact binary form; a factor of 1.0 must
    // leave notes untouched rather than round them anew.
    if (dVelocity == 1.0 && dDuration == 1.0)
        return TRUE;
    if (!pMeasure)
        return TRUE;
    // A copy: a longer note may change the measures' lists.
    std::vector<CMidiNote*> notes;
    for (CMidiTrackEvent* pEvent : pMeasure->GetEvents()) {
        auto* pNote = dynamic_cast<CMidiNote*>(pEvent);
        // A note split over several measures is handled at its first piece alone, through its
        // total duration. Later pieces are passed over, so a walk over the measures does not scale
        // it twice.
        if (pNote && !pNote->GetPreviousPiece() && pNote->IsInRange())
            notes.push_back(pNote);
    }
    for (CMidiNote* pNote : notes) {
        if (dVelocity != 1.0) {
            // Adding 0.5 before the cast rounds to the nearest whole number: 65 * 1.5 + 0.5 = 98.0
            // gives 98. The cap of 1.0e6 keeps the cast within int, as converting a larger double
            // would be undefined.
            const double dValue = pNote->GetVelocity(MIDI_MODE_PLAYED) * dVelocity + 0.5;
            pNote->ChangeVelocity(pTransaction, ClampMidiDataByte(static_cast<int>(std::min(dValue, 1.0e6))));
        }
        if (dDuration != 1.0) {
            const double dValue = pNote->GetTotalDuration(MIDI_MODE_PLAYED) * dDuration + 0.5;
            // A note keeps at least one time unit: 1 * 0.3 + 0.5 = 0.8 is cut to 0 and raised to
            // 1. The cap of 1.0e9 still fits an int.
            pNote->ChangeDuration(pTransaction, std::max(1, static_cast<int>(std::min(dValue, 1.0e9))));
        }
    }
    return TRUE;
}

BOOL ScaleTrackNotes(EditTransaction* pTransaction, CMidiTrack* pTrack, double dVelocity, double dDuration)
{
    // Nothing to scale, no track and a track closed to editing all count as success, so a caller
    // going through several tracks carries on.
    if ((dVelocity == 1.0 && dDuration == 1.0) || !pTrack || !pTrack->IsEditable())
        return TRUE;
    // The next measure is looked up after the current one has been scaled, so the walk follows the
    // list as the changes left it.
    for (CMidiMeasure* pMeasure = pTrack->GetFirstMeasure(); pMeasure; pMeasure = pMeasure->GetNext()) {
        if (!ScaleMeasureNotes(pTransaction, pMeasure, dVelocity, dDuration))
            return FALSE;
    }
    return TRUE;
}

BOOL ScalePartNotes(EditTransaction* pTransaction, CMidiPart* pPart, double dVelocity, double dDuration)
{
    if ((dVelocity == 1.0 && dDuration == 1.0) || !pPart)
        return TRUE;
    for (int i = 0; i < pPart->GetTrackCount(false); ++i) {
        CMidiTrack* pTrack = pPart->GetTrack(i);
        // Missing and non-editable tracks are stepped over; a failure ends the loop at once and
        // leaves the changes made so far in the transaction.
        if (pTrack && pTrack->IsEditable() && !ScaleTrackNotes(pTransaction, pTrack, dVelocity, dDuration))
            return FALSE;
    }
    return TRUE;
}

} // namespace bv
