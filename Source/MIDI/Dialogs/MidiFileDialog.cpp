#include "MIDI/Dialogs/MidiFileDialog.h"

#include "MIDI/Dialogs/MidiDialogSupport.h"

#include "DataExchange.h"
#include "MIDI/Midi.h"
#include "MIDI/MidiPart.h"
#include "MIDI/MidiSeams.h"
#include "MIDI/MidiSystem.h"
#include "MIDI/MidiTempoEvents.h"
#include "WinApi/WindowFunctions.h"
#include "ui_CMidiFileDialog.h"

#include <QCoreApplication>

#include <cctype>
#include <climits>

namespace bv {

namespace midifiledlg_detail {

// The identification systems in list order (their kinds are the indexes).
const char* const kIdSystems[] = {
    QT_TRANSLATE_NOOP("CMidiFileDialog", "General Midi"), QT_TRANSLATE_NOOP("CMidiFileDialog", "MT32"),
    QT_TRANSLATE_NOOP("CMidiFileDialog", "Roland GS"),    QT_TRANSLATE_NOOP("CMidiFileDialog", "Yamaha XG"),
    QT_TRANSLATE_NOOP("CMidiFileDialog", "Numeric"),      QT_TRANSLATE_NOOP("CMidiFileDialog", "GeneralUser GS"),
    QT_TRANSLATE_NOOP("CMidiFileDialog", "Custom"),
};

void EnsureControlMap()
{
    mididlg::EnsureControlMap("CMidiFileDialog",
                              {
                                  {"lineEdit", CMidiFileDialog::IDC_TEMPO, ControlKind::Edit},
                                  {"scrollBar", CMidiFileDialog::IDC_TEMPO_BAR, ControlKind::Scrl},
                                  {"comboBoxTimeBase", CMidiFileDialog::IDC_TIME_BASE, ControlKind::ComE},
                                  {"comboBoxTimeSignNum", CMidiFileDialog::IDC_NUMERATOR, ControlKind::Comb},
                                  {"comboBoxTimeSignDen", CMidiFileDialog::IDC_DENOMINATOR, ControlKind::Comb},
                                  {"comboBoxKeySign", CMidiFileDialog::IDC_KEY, ControlKind::Comb},
                                  {"radioButtonMajor", CMidiFileDialog::IDC_MAJOR, ControlKind::GBut},
                                  {"radioButtonMinor", CMidiFileDialog::IDC_MINOR, ControlKind::RBut},
                                  {"comboBoxIdSystem", CMidiFileDialog::IDC_ID_SYSTEM, ControlKind::Comb},
                              });
}

} // namespace midifiledlg_detail

BEGIN_MESSAGE_MAP(CMidiFileDialog, CDialog)
    ON_CONTROL(mididlg::kEditUpdate, CMidiFileDialog::IDC_TEMPO, OnTempoEdited)
    ON_CONTROL(mididlg::kEditSetFocus, CMidiFileDialog::IDC_TEMPO, OnTempoFocusIn)
    ON_CONTROL(mididlg::kEditKillFocus, CMidiFileDialog::IDC_TEMPO, OnTempoFocusOut)
    ON_WM_HSCROLL()
END_MESSAGE_MAP()

CMidiFileDialog::CMidiFileDialog(CMidiPart* pPart, CWnd* pParent) : CDialog(IDD, pParent)
{
    CMidi* pMidi = pPart ? pPart->GetMidi() : nullptr;
    if (pMidi) {
        m_timeBase.Format("%d", pMidi->GetDivision());
        if (const CMidiTempo* pTempo = pMidi->GetTempo())
            m_tempo = pTempo->GetBpm();
        if (IMidiScore* pScore = pMidi->GetScore())
            m_idSystem = pScore->GetInstrumentNameKind();
    }
    if (CMidiSystem* pSystem = pPart ? pPart->GetFirstSystem() : nullptr) {
        m_keyIndex = 7;
        m_mode = 0;
        if (const CMidiMetaKeySignature* pKey = pSystem->GetFirstKeySignature()) {
            m_keyIndex = pKey->GetKey() + 7;
            m_mode = pKey->GetMode();
        }
        m_denominatorIndex = pSystem->GetDenominator();
        m_numeratorIndex = pSystem->GetNumerator();
    }
    RegisterDataExchange();
    midifiledlg_detail::EnsureControlMap();
    RegisterUIFactory([this]() { return CreateDialogUI(); });
}

CMidiFileDialog::~CMidiFileDialog() = default;

BVQtDialog* CMidiFileDialog::CreateDialogUI()
{
    BVQtDialog* pWidget = CreateFormDialog<Ui::CMidiFileDialog>(this);
    auto* pUI = mididlg::FormOf<Ui::CMidiFileDialog>(pWidget);
    if (!pUI)
        return pWidget;
    pUI->comboBoxIdSystem->clear();
    for (const char* pszName : midifiledlg_detail::kIdSystems)
        pUI->comboBoxIdSystem->addItem(QCoreApplication::translate("CMidiFileDialog", pszName));
    mididlg::RouteEditNotifications(this, pUI->lineEdit, IDC_TEMPO);
    return pWidget;
}

void CMidiFileDialog::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_TEMPO, m_editTempo);
    DDX_Control(pDX, IDC_NUMERATOR, m_comboNumerator);
    DDX_Control(pDX, IDC_DENOMINATOR, m_comboDenominator);
    DDX_Control(pDX, IDC_TIME_BASE, m_comboTimeBase);
    DDX_Control(pDX, IDC_KEY, m_comboKey);
    DDX_Control(pDX, IDC_TEMPO_BAR, m_scrollTempo);
    DDX_CBIndex(pDX, IDC_KEY, m_keyIndex);
    DDX_CBString(pDX, IDC_TIME_BASE, m_timeBase);
    DDX_CBIndex(pDX, IDC_DENOMINATOR, m_denominatorIndex);
    DDX_CBIndex(pDX, IDC_NUMERATOR, m_numeratorIndex);
    DDX_Text(pDX, IDC_TEMPO, m_tempo);
    DDX_Radio(pDX, IDC_MAJOR, m_mode);
    DDX_CBIndex(pDX, IDC_ID_SYSTEM, m_idSystem);
}

BOOL CMidiFileDialog::OnInitDialog()
{
    // The lists take their entries after the exchange, so the two
    // time-signature members still hold the values here.
    const int nNumerator = m_numeratorIndex;
    const int nDenominator = m_denominatorIndex;
    CDialog::OnInitDialog();
    m_numeratorIndex = mididlg::FillNumerators(m_comboNumerator, nNumerator);
    m_denominatorIndex = mididlg::FillDenominators(m_comboDenominator, nDenominator);
    m_tempoField.Bind(&m_editTempo, &m_scrollTempo, &m_tempo);
    m_tempoField.Init();
    QObject::connect(&m_scrollTempo, &CScrollBar::scrollActionTriggered, GetDialogWidget(),
                     [this](UINT nCode, UINT nPos, CScrollBar* pBar) {
                         OnHScroll(static_cast<int>(nCode), static_cast<int>(nPos), pBar);
                     });
    SetVerticalSizeConstraint(DLG_SIZE_FIXED);
    return TRUE;
}

void CMidiFileDialog::OnHScroll(int nSBCode, int nPos, CWnd* pScrollBar)
{
    if (!pScrollBar || pScrollBar->GetDlgCtrlID() != IDC_TEMPO_BAR) {
        CDialog::OnHScroll(nSBCode, nPos, pScrollBar);
        return;
    }
    m_tempoField.OnScroll(nSBCode, nPos);
}

void CMidiFileDialog::OnTempoEdited()
{
    m_tempoField.OnEdited();
}

void CMidiFileDialog::OnTempoFocusIn()
{
    m_tempoField.OnFocusIn();
}

void CMidiFileDialog::OnTempoFocusOut()
{
    m_tempoField.OnFocusOut();
}

void CMidiFileDialog::UpdateTempoControls()
{
    m_tempoField.Update();
}

int CMidiFileDialog::GetTimeBase() const
{
    const char* p = m_timeBase.GetString();
    long long nValue = 0;
    for (; p && *p >= '0' && *p <= '9'; ++p) {
        nValue = nValue * 10 + (*p - '0');
        if (nValue > INT_MAX)
            return INT_MAX;
    }
    return static_cast<int>(nValue);
}

} // namespace bv
