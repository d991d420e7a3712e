#include "MIDI/Dialogs/MidiPasteDialog.h"

#include "MIDI/Dialogs/MidiDialogSupport.h"

#include "DataExchange.h"
#include "MIDI/Midi.h"
#include "MIDI/MidiPart.h"
#include "MIDI/MidiTrack.h"
#include "MIDI/Views/MidiView.h"
#include "WinApi/WindowFunctions.h"
#include "ui_CMidiPasteDialog.h"

#include <QLineEdit>
#include <QRadioButton>

#include <algorithm>
#include <cstdlib>

namespace bv {

namespace midipastedlg_detail {

constexpr UINT kClicked = 0x0000;
constexpr UINT kBeep = 16;

void EnsureControlMap()
{
    using D = CMidiPasteDialog;
    mididlg::EnsureControlMap("CMidiPasteDialog", {
                                                      {"radioButtonNew", D::IDC_NEW, ControlKind::GBut},
                                                      {"radioButtonAdd", D::IDC_ADD, ControlKind::RBut},
                                                      {"radioButtonReplace", D::IDC_REPLACE, ControlKind::RBut},
                                                      {"radioButtonMove", D::IDC_MOVE, ControlKind::RBut},
                                                      {"radioButtonStartFrom", D::IDC_START_FROM, ControlKind::RBut},
                                                      {"radioButtonAllToTrack", D::IDC_ALL_TO_TRACK, ControlKind::RBut},
                                                      {"comboBoxTrack", D::IDC_TRACK, ControlKind::Comb},
                                                      {"lineEditRepetitions", D::IDC_REPETITIONS, ControlKind::Edit},
                                                      {"scrollBarRepetitions", D::IDC_REPETITIONS_BAR, ControlKind::Scrl},
                                                      {"lineEditStartTime", D::IDC_START_TIME, ControlKind::Edit},
                                                      {"scrollBarStartTime", D::IDC_START_TIME_BAR, ControlKind::Scrl},
                                                  });
}

// Digits only, one of them not 0.
bool IsRepetitionsText(const CString& strText)
{
    bool bNonZero = false;
    for (const char* p = strText.GetString(); p && *p; ++p) {
        if (*p < '0' || *p > '9')
            return false;
        if (*p != '0')
            bNonZero = true;
    }
    return bNonZero;
}

// Undo the last edit, beep and select the whole text.
void Refuse(CEdit& edit)
{
    if (edit.CanUndo())
        edit.Undo();
    MessageBeep(kBeep);
    edit.SetSel(0, -1);
}

} // namespace midipastedlg_detail

BEGIN_MESSAGE_MAP(CMidiPasteDialog, CDialog)
    ON_CONTROL_RANGE(midipastedlg_detail::kClicked, CMidiPasteDialog::IDC_START_FROM, CMidiPasteDialog::IDC_ALL_TO_TRACK,
                     OnTrackModeClicked)
    ON_CONTROL(mididlg::kEditUpdate, CMidiPasteDialog::IDC_START_TIME, OnStartTimeEdited)
    ON_CONTROL(mididlg::kEditUpdate, CMidiPasteDialog::IDC_REPETITIONS, OnRepetitionsEdited)
    ON_CONTROL(mididlg::kEditSetFocus, CMidiPasteDialog::IDC_START_TIME, OnStartTimeFocusIn)
    ON_CONTROL(mididlg::kEditSetFocus, CMidiPasteDialog::IDC_REPETITIONS, OnRepetitionsFocusIn)
    ON_CONTROL(mididlg::kEditKillFocus, CMidiPasteDialog::IDC_START_TIME, OnStartTimeFocusOut)
    ON_WM_VSCROLL()
END_MESSAGE_MAP()

CMidiPasteDialog::CMidiPasteDialog(CMidiPart* pPart, CWnd* pParent)
    : CDialog(IDD, pParent), m_part(pPart), m_pParentView(dynamic_cast<CMidiView*>(pParent))
{
    m_radioStartFrom.m_nKind = ControlKind::RBut;
    m_radioMode.m_nKind = ControlKind::GBut;
    RegisterDataExchange();
    midipastedlg_detail::EnsureControlMap();
    RegisterUIFactory([this]() { return CreateDialogUI(); });
}

CMidiPasteDialog::~CMidiPasteDialog() = default;

BVQtDialog* CMidiPasteDialog::CreateDialogUI()
{
    BVQtDialog* pWidget = CreateFormDialog<Ui::CMidiPasteDialog>(this);
    auto* pUI = mididlg::FormOf<Ui::CMidiPasteDialog>(pWidget);
    if (!pUI)
        return pWidget;
    for (auto [pRadio, nID] : {std::pair{pUI->radioButtonStartFrom, IDC_START_FROM},
                               std::pair{pUI->radioButtonAllToTrack, IDC_ALL_TO_TRACK}}) {
        QObject::connect(pRadio, &QRadioButton::clicked, pWidget, [this, nID = nID]() {
            OnCmdMsg(static_cast<UINT>(nID), static_cast<int>(midipastedlg_detail::kClicked), nullptr, nullptr);
        });
    }
    mididlg::RouteEditNotifications(this, pUI->lineEditStartTime, IDC_START_TIME);
    mididlg::RouteEditNotifications(this, pUI->lineEditRepetitions, IDC_REPETITIONS);
    return pWidget;
}

void CMidiPasteDialog::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_START_TIME_BAR, m_scrollStartTime);
    DDX_Control(pDX, IDC_REPETITIONS_BAR, m_scrollRepetitions);
    DDX_Control(pDX, IDC_START_FROM, m_radioStartFrom);
    DDX_Control(pDX, IDC_NEW, m_radioMode);
    DDX_Control(pDX, IDC_START_TIME, m_editStartTime);
    DDX_Control(pDX, IDC_REPETITIONS, m_editRepetitions);
    DDX_Control(pDX, IDC_TRACK, m_comboTrack);
    DDX_Text(pDX, IDC_REPETITIONS, m_repetitions);
    DDX_Text(pDX, IDC_START_TIME, m_startTimeText);
    DDX_Radio(pDX, IDC_NEW, m_pasteMode);
    if (pDX->m_bSaveAndValidate) {
        m_allToTrack = m_radioStartFrom.GetCheck() ? 0 : 1;
    } else {
        CheckDlgButton(IDC_START_FROM, m_allToTrack == 0 ? 1 : 0);
        CheckDlgButton(IDC_ALL_TO_TRACK, m_allToTrack == 1 ? 1 : 0);
    }
}

BOOL CMidiPasteDialog::OnInitDialog()
{
    m_startTime = m_initialStartTime;
    m_startTimeText = m_part ? m_part->FormatTime(m_startTime) : CString();
    CDialog::OnInitDialog();
    m_comboTrack.ResetContent();
    for (int i = 0; m_part && i < m_part->GetTrackCount(); ++i) {
        CMidiTrack* pTrack = m_part->GetTrack(i);
        const int nRow = m_comboTrack.AddString(pTrack->GetDisplayName(false));
        if (nRow < 0)
            continue;
        m_comboTrack.SetItemData(nRow, reinterpret_cast<DWORD_PTR>(pTrack));
        if (pTrack == m_track)
            m_comboTrack.SetCurSel(nRow);
    }
    if (!m_track)
        m_comboTrack.SetCurSel(-1);
    m_editStartTime.EmptyUndoBuffer();
    m_editRepetitions.EmptyUndoBuffer();
    m_comboTrack.EnableWindow(m_trackChoiceEnabled);
    m_radioStartFrom.EnableWindow(m_trackChoiceEnabled);
    for (CScrollBar* pBar : {&m_scrollStartTime, &m_scrollRepetitions}) {
        QObject::connect(pBar, &CScrollBar::scrollActionTriggered, GetDialogWidget(),
                         [this](UINT nCode, UINT nPos, CScrollBar* pSender) {
                             OnVScroll(static_cast<int>(nCode), static_cast<int>(nPos), pSender);
                         });
    }
    return TRUE;
}

void CMidiPasteDialog::OnOK()
{
    // No entry chosen: no track (never the "no entry" answer as a pointer).
    const int nRow = m_comboTrack.GetCurSel();
    m_track = nRow >= 0 ? reinterpret_cast<CMidiTrack*>(m_comboTrack.GetItemData(nRow)) : nullptr;
    CDialog::OnOK();
}

void CMidiPasteDialog::OnTrackModeClicked(UINT nID)
{
    const bool bAll = nID == static_cast<UINT>(IDC_ALL_TO_TRACK);
    CheckDlgButton(IDC_ALL_TO_TRACK, bAll ? 1 : 0);
    CheckDlgButton(IDC_START_FROM, bAll ? 0 : 1);
}

void CMidiPasteDialog::ShowStartTime()
{
    m_editStartTime.SetWindowText(m_part ? m_part->FormatTime(m_startTime) : CString());
    m_editStartTime.EmptyUndoBuffer();
}

void CMidiPasteDialog::ShowRepetitions(UINT nValue)
{
    CString strText;
    strText.Format("%u", nValue);
    m_editRepetitions.SetWindowText(strText);
    m_editRepetitions.EmptyUndoBuffer();
}

void CMidiPasteDialog::OnStartTimeEdited()
{
    if (!m_part)
        return;
    CString strText;
    m_editStartTime.GetWindowText(strText);
    const int nTime = m_part->ParseTime(strText);
    if (nTime < 0)
        midipastedlg_detail::Refuse(m_editStartTime);
    else
        m_startTime = nTime;
    m_editStartTime.EmptyUndoBuffer();
}

void CMidiPasteDialog::OnStartTimeFocusOut()
{
    if (!m_part)
        return;
    CString strText;
    m_editStartTime.GetWindowText(strText);
    int nTime = m_part->ParseTime(strText);
    if (nTime < 0)
        return;
    if (m_pParentView)
        nTime = m_pParentView->SnapTime(nTime, m_initialStartTime);
    m_startTime = nTime;
    ShowStartTime();
}

void CMidiPasteDialog::OnStartTimeFocusIn()
{
    m_editStartTime.SetSel(0, -1);
}

void CMidiPasteDialog::OnRepetitionsEdited()
{
    CString strText;
    m_editRepetitions.GetWindowText(strText);
    if (!midipastedlg_detail::IsRepetitionsText(strText))
        midipastedlg_detail::Refuse(m_editRepetitions);
    m_editRepetitions.EmptyUndoBuffer();
}

void CMidiPasteDialog::OnRepetitionsFocusIn()
{
    m_editRepetitions.SetSel(0, -1);
}

void CMidiPasteDialog::OnVScroll(int nSBCode, int nPos, CWnd* pScrollBar)
{
    if (pScrollBar == &m_scrollRepetitions) {
        if (nSBCode != 0 && nSBCode != 1)
            return;
        CString strText;
        m_editRepetitions.GetWindowText(strText);
        const unsigned long nValue = std::strtoul(strText.GetString(), nullptr, 10);
        UINT nNew = 1;
        if (nSBCode == 0)
            nNew = nValue + 1 > kMaxRepetitions ? kMaxRepetitions : static_cast<UINT>(nValue + 1);
        else if (nValue > 1)
            nNew = static_cast<UINT>(std::min<unsigned long>(nValue - 1, 0xFFFFFFFEul));
        ShowRepetitions(nNew);
        return;
    }
    if (pScrollBar == &m_scrollStartTime) {
        if (nSBCode != 0 && nSBCode != 1)
            return;
        CMidi* pMidi = m_part ? m_part->GetMidi() : nullptr;
        const int nStep = m_pParentView ? m_pParentView->GetSnapTicks() : (pMidi ? pMidi->GetDivision() : 1);
        int nTime = m_startTime;
        if (nSBCode == 0)
            nTime += nStep;
        else
            nTime = nTime - nStep > 0 ? nTime - nStep : 0;
        if (m_pParentView)
            nTime = m_pParentView->SnapTime(nTime, m_initialStartTime);
        m_startTime = nTime;
        ShowStartTime();
        return;
    }
    CDialog::OnVScroll(nSBCode, nPos, pScrollBar);
}

} // namespace bv
