/*
 * Shows the tempo, time signature and key signature in force in one measure column and keeps the
 * edited values in members for the caller to read. The constructor is the one place that reads the
 * sequence; from then on the code works on the members alone. Data exchange moves them to and from
 * the controls, and OnInitDialog turns the time-signature members from plain values into list
 * indexes. Events of the tempo edit and its scroll bar are handed to m_tempoField, which writes
 * straight into m_tempo.
 */
#include "MIDI/Dialogs/MidiSystemDialog.h"

#include "MIDI/Dialogs/MidiDialogSupport.h"

#include "DataExchange.h"
#include "MIDI/Midi.h"
#include "MIDI/MidiMeasure.h"
#include "MIDI/MidiPart.h"
#include "MIDI/MidiSystem.h"
#include "MIDI/MidiTempoEvents.h"
#include "MIDI/MidiTrack.h"
#include "MIDI/MidiTrackEvent.h"
#include "ui_CMidiSystemDialog.h"

namespace bv {

namespace midisystemdlg_detail {

constexpr int kMetaKeySignature = 0x59;

void EnsureControlMap()
{
    mididlg::EnsureControlMap("CMidiSystemDialog",
                              {
                                  {"lineEdit", CMidiSystemDialog::IDC_TEMPO, ControlKind::Edit},
                                  {"scrollBar", CMidiSystemDialog::IDC_TEMPO_BAR, ControlKind::Scrl},
                                  {"comboBoxTimeSignNum", CMidiSystemDialog::IDC_NUMERATOR, ControlKind::Comb},
                                  {"comboBoxTimeSignDen", CMidiSystemDialog::IDC_DENOMINATOR, ControlKind::Comb},
                                  {"comboBoxKeySign", CMidiSystemDialog::IDC_KEY, ControlKind::Comb},
                                  {"radioButtonMajor", CMidiSystemDialog::IDC_MAJOR, ControlKind::GBut},
                                  {"radioButtonMinor", CMidiSystemDialog::IDC_MINOR, ControlKind::RBut},
                              });
}

// The key signature in force in the system: the first track, in track
// order, with one before the next system's start (or in its own measure).
const CMidiMetaKeySignature* KeySignatureOf(CMidiSystem* pSystem)
{
    CMidiPart* pPart = pSystem->GetPart();
    if (!pPart)
        return nullptr;
    // The limit is the end of this column, so a key signature placed inside the column is found
    // too. The last column has no successor and uses its own end time.
    const int nLimit = pSystem->GetNext() ? pSystem->GetNext()->GetStartTime() : pSystem->GetEndTime();
    for (int i = 0; i < pPart->GetTrackCount(); ++i) {
        CMidiTrack* pTrack = pPart->GetTrack(i);
        if (!pTrack)
            continue;
        // The cast also covers a null result; either way the track's own measure is asked next,
        // before the following track gets its turn.
        if (auto* pKey = dynamic_cast<CMidiMetaKeySignature*>(
                pTrack->FindEventBefore(nLimit, MIDI_STATUS_META, kMetaKeySignature)))
            return pKey;
        if (CMidiMeasure* pMeasure = pSystem->GetMeasureForTrack(pTrack)) {
            if (const CMidiMetaKeySignature* pKey = pMeasure->GetKeySignature(false))
                return pKey;
        }
    }
    return nullptr;
}

} // namespace midisystemdlg_detail

BEGIN_MESSAGE_MAP(CMidiSystemDialog, CDialog)
    ON_CONTROL(mididlg::kEditUpdate, CMidiSystemDialog::IDC_TEMPO, OnTempoEdited)
    ON_CONTROL(mididlg::kEditSetFocus, CMidiSystemDialog::IDC_TEMPO, OnTempoFocusIn)
    ON_CONTROL(mididlg::kEditKillFocus, CMidiSystemDialog::IDC_TEMPO, OnTempoFocusOut)
    ON_WM_HSCROLL()
END_MESSAGE_MAP()

CMidiSystemDialog::CMidiSystemDialog(CMidiSystem* pSystem, CWnd* pParent) : CDialog(IDD, pParent)
{
    if (pSystem) {
        m_numerator = pSystem->GetNumerator();
        m_denominator = pSystem->GetDenominator();
        if (CMidi* pMidi = pSystem->GetMidi()) {
            // In force at the start: an event at the start time counts.
            const CMidiTempo* pTempo = pMidi->FindTempoAt(pSystem->GetStartTime() + 1);
            // Without a tempo event the sequence's general tempo is used, and 0 when that is
            // missing too. The field raises such a 0 to 1 at its first Update.
            if (!pTempo)
                pTempo = pMidi->GetTempo();
            m_tempo = pTempo ? pTempo->GetBpm() : 0;
        }
        if (const CMidiMetaKeySignature* pKey = midisystemdlg_detail::KeySignatureOf(pSystem)) {
            // Keys run from -7 to 7 and list entries from 0 to 14. Key -3 is entry 4, and
            // GetKeySignature turns 4 back into -3.
            m_keyIndex = pKey->GetKey() + 7;
            m_mode = pKey->GetMode() ? 1 : 0;
        }
    }
    RegisterDataExchange();
    midisystemdlg_detail::EnsureControlMap();
    RegisterUIFactory([this]() { return CreateDialogUI(); });
}

CMidiSystemDialog::~CMidiSystemDialog() = default;

BVQtDialog* CMidiSystemDialog::CreateDialogUI()
{
    BVQtDialog* pWidget = CreateFormDialog<Ui::CMidiSystemDialog>(this);
    if (auto* pUI = mididlg::FormOf<Ui::CMidiSystemDialog>(pWidget))
        mididlg::RouteEditNotifications(this, pUI->lineEdit, IDC_TEMPO);
    return pWidget;
}

void CMidiSystemDialog::DoDataExchange(CDataExchange* pDX)
{
    // The controls must be attached before the values are exchanged. On saving, the combo members
    // receive indexes: numerator entry 3 reads back as 3 + 1 = 4 and denominator entry 2 as 1 << 2
    // = 4, while an empty selection (-1) gives 0 for both.
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_TEMPO, m_editTempo);
    DDX_Control(pDX, IDC_NUMERATOR, m_comboNumerator);
    DDX_Control(pDX, IDC_DENOMINATOR, m_comboDenominator);
    DDX_Control(pDX, IDC_KEY, m_comboKey);
    DDX_Control(pDX, IDC_TEMPO_BAR, m_scrollTempo);
    DDX_CBIndex(pDX, IDC_KEY, m_keyIndex);
    DDX_CBIndex(pDX, IDC_DENOMINATOR, m_denominator);
    DDX_CBIndex(pDX, IDC_NUMERATOR, m_numerator);
    DDX_Text(pDX, IDC_TEMPO, m_tempo);
    DDX_Radio(pDX, IDC_MAJOR, m_mode);
}

BOOL CMidiSystemDialog::OnInitDialog()
{
    // The lists take their entries after the exchange, so the two
    // time-signature members still hold the values here.
    const int nNumerator = m_numerator;
    const int nDenominator = m_denominator;
    CDialog::OnInitDialog();
    // From here on both members hold list indexes, which GetNumerator and GetDenominator rely on.
    m_numerator = mididlg::FillNumerators(m_comboNumerator, nNumerator);
    m_denominator = mididlg::FillDenominators(m_comboDenominator, nDenominator);
    // Bind has to follow the base OnInitDialog, whose exchange attaches the edit and the bar, and
    // has to precede Init, which skips controls it was not given.
    m_tempoField.Bind(&m_editTempo, &m_scrollTempo, &m_tempo);
    m_tempoField.Init();
    // The dialog widget is the context object, so the connection ends when the widget is
    // destroyed.
    QObject::connect(&m_scrollTempo, &CScrollBar::scrollActionTriggered, GetDialogWidget(),
                     [this](UINT nCode, UINT nPos, CScrollBar* pBar) {
                         OnHScroll(static_cast<int>(nCode), static_cast<int>(nPos), pBar);
                     });
    SetHorizontalSizeConstraint(DLG_SIZE_FIXED);
    return TRUE;
}

void CMidiSystemDialog::OnHScroll(int nSBCode, int nPos, CWnd* pScrollBar)
{
    if (!pScrollBar || pScrollBar->GetDlgCtrlID() != IDC_TEMPO_BAR) {
        CDialog::OnHScroll(nSBCode, nPos, pScrollBar);
        return;
    }
    m_tempoField.OnScroll(nSBCode, nPos);
}

void CMidiSystemDialog::OnTempoFocusIn()
{
    m_tempoField.OnFocusIn();
}

void CMidiSystemDialog::OnTempoFocusOut()
{
    m_tempoField.OnFocusOut();
}

void CMidiSystemDialog::OnTempoEdited()
{
    m_tempoField.OnEdited();
}

// Pushes m_tempo to the bar and the edit after it was changed from outside the field; a value
// below 1 becomes 1.
void CMidiSystemDialog::SetTempo()
{
    m_tempoField.Update();
}

} // namespace bv
