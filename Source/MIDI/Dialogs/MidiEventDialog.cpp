#include "MIDI/Dialogs/MidiEventDialog.h"

#include "MIDI/Views/MidiView.h"

#include "DataExchange.h"
#include "DialogControlMap.h"
#include "Document/Document.h"
#include "MIDI/Midi.h"
#include "MIDI/MidiChannelEvents.h"
#include "MIDI/MidiParams.h"
#include "MIDI/MidiSeams.h"
#include "MIDI/MidiTrackEvent.h"
#include "Score/Model/EditTransaction.h"
#include "WinApi/WindowFunctions.h"
#include "ui_CMidiEventDialog.h"

#include <QFrame>
#include <QLabel>
#include <QLayout>
#include <QPushButton>

#include <algorithm>

namespace bv {

namespace mideventdlg_detail {

constexpr int kShow = 5;
constexpr int kHide = 0;

const QString& FormName()
{
    static const QString name = QStringLiteral("CMidiEventDialog");
    return name;
}

void EnsureControlMap()
{
    if (FindDialogControlMap(FormName()))
        return;
    std::vector<DialogControlEntry> entries = {{"deleteBtn", CMidiEventDialog::IDC_DELETE, ControlKind::Bton}};
    static const char* const labels[] = {"labelChannel", "labelTime", "labelDuration", "labelPitch", "labelP2",
                                         "labelP3",      "labelP4",   "labelP5",       "labelP6"};
    static const char* const frames[] = {"frameChannel", "frameTime", "frameDuration", "framePitch", "frameP2",
                                         "frameP3",      "frameP4",   "frameP5",       "frameP6"};
    for (size_t i = 0; i < 9; ++i) {
        entries.push_back({labels[i], CMidiEventDialog::kLabelIds[i], ControlKind::STTC});
        entries.push_back({frames[i], CMidiEventDialog::kFrameIds[i], ControlKind::STTC});
    }
    RegisterDialogControlMap(FormName(), std::move(entries));
}

} // namespace mideventdlg_detail

using mideventdlg_detail::kHide;
using mideventdlg_detail::kShow;

BEGIN_MESSAGE_MAP(CMidiEventDialog, CDialog)
    ON_COMMAND(CMidiEventDialog::IDC_DELETE, OnDelete)
END_MESSAGE_MAP()

CMidiEventDialog::CMidiEventDialog(CMidiTrackEvent* pEvent, CWnd* pParent, BOOL bShowDelete)
    : CDialog(IDD, pParent), m_event(pEvent), m_showDelete(bShowDelete)
{
    RegisterDataExchange();
    mideventdlg_detail::EnsureControlMap();
    RegisterUIFactory([this]() { return CreateDialogUI(); });
}

CMidiEventDialog::~CMidiEventDialog()
{
    ReleaseEditors();
}

BVQtDialog* CMidiEventDialog::CreateDialogUI()
{
    BVQtDialog* pWidget = CreateFormDialog<Ui::CMidiEventDialog>(this);
    auto* pUI = pWidget && pWidget->GetUI() ? static_cast<Ui::CMidiEventDialog*>(pWidget->GetUI()->GetUi()) : nullptr;
    if (!pUI)
        return pWidget;
    for (QWidget* pControl : std::initializer_list<QWidget*>{
             pUI->labelChannel, pUI->frameChannel, pUI->labelTime, pUI->frameTime, pUI->labelDuration,
             pUI->frameDuration, pUI->labelPitch, pUI->framePitch, pUI->labelP2, pUI->frameP2, pUI->labelP3,
             pUI->frameP3, pUI->labelP4, pUI->frameP4, pUI->labelP5, pUI->frameP5, pUI->labelP6, pUI->frameP6,
             pUI->deleteBtn})
        pControl->hide();
    QObject::connect(pUI->deleteBtn, &QPushButton::clicked, pWidget, [this]() { OnDelete(); });
    return pWidget;
}

void CMidiEventDialog::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_DELETE, m_btnDelete);
    for (size_t i = 0; i < 9; ++i) {
        DDX_Control(pDX, kLabelIds[i], m_labels[i]);
        DDX_Control(pDX, kFrameIds[i], m_frames[i]);
    }
}

BOOL CMidiEventDialog::OnInitDialog()
{
    CDialog::OnInitDialog();
    m_editors.assign(kParamCount, nullptr);
    m_params.assign(kParamCount, nullptr);
    if (!m_event)
        return TRUE;
    SetWindowText(m_event->GetParamText(MIDIPARAM_STATUS, m_timeMode));
    const int nCount = std::min(m_event->GetParamCount(), kParamCount);
    for (int i = 1; i < nCount; ++i) {
        CMidiParam* pParam = m_event->CreateParam(i);
        m_params[static_cast<size_t>(i)] = pParam;
        if (!pParam)
            continue;
        pParam->SetTimeMode(m_timeMode);
        pParam->Reload();
        CStatic& frame = m_frames[static_cast<size_t>(i - 1)];
        CStatic& label = m_labels[static_cast<size_t>(i - 1)];
        CRect rect;
        if (frame.m_hWnd) {
            frame.GetWindowRect(&rect);
            ScreenToClient(&rect);
        }
        CWnd* pEditor = pParam->CreateEditor(rect, this, static_cast<UINT>(i + 3));
        m_editors[static_cast<size_t>(i)] = pEditor;
        if (!pEditor || !pEditor->m_hWnd || !frame.m_hWnd)
            continue;
        if (QLayout* pLayout = frame.m_hWnd->layout())
            pLayout->addWidget(pEditor->m_hWnd);
        label.SetWindowText(m_event->GetParamLabel(i));
        label.ShowWindow(kShow);
        frame.ShowWindow(kShow);
        pEditor->ShowWindow(kShow);
    }
    if (m_btnDelete.m_hWnd)
        m_btnDelete.ShowWindow(m_showDelete ? kShow : kHide);
    SetVerticalSizeConstraint(DLG_SIZE_FIXED);
    return TRUE;
}

CWnd* CMidiEventDialog::GetEditor(int nIndex) const
{
    return nIndex >= 0 && static_cast<size_t>(nIndex) < m_editors.size() ? m_editors[static_cast<size_t>(nIndex)]
                                                                         : nullptr;
}

void CMidiEventDialog::ReleaseEditors()
{
    for (CWnd*& pEditor : m_editors) {
        if (pEditor) {
            pEditor->DestroyWindow();
            delete pEditor;
            pEditor = nullptr;
        }
    }
    for (CMidiParam*& pParam : m_params) {
        delete pParam;
        pParam = nullptr;
    }
    m_editors.clear();
    m_params.clear();
}

void CMidiEventDialog::OnOK()
{
    CMidi* pMidi = m_event ? m_event->GetMidi() : nullptr;
    EditTransaction* pTransaction = pMidi ? pMidi->GetDocumentTransaction() : nullptr;
    if (pTransaction)
        pTransaction->Begin(MIDIUNDO_CHANGE_MIDI_EVENT);
    const bool bChanged = m_event && ApplyMidiEventParams(m_event, m_params, m_editors);
    ReleaseEditors();
    if (pTransaction)
        pTransaction->End();
    if (bChanged)
        UpdateMidiDocumentViews(pMidi);
    CDialog::OnOK();
}

void CMidiEventDialog::OnCancel()
{
    ReleaseEditors();
    CDialog::OnCancel();
}

void CMidiEventDialog::OnDelete()
{
    EndDialog(IDC_DELETE);
}

INT_PTR EditMidiEventDialog(CMidi* pMidi, CMidiTrackEvent* pEvent, CWnd* pParent, EditTransaction* pTransaction,
                            bool bOfferDelete, int nTimeMode)
{
    auto* pProgram = dynamic_cast<CMidiProgramChange*>(pEvent);
    const bool bShowDelete = bOfferDelete && pProgram && !pProgram->FollowsInstrument();
    CMidiEventDialog dialog(pEvent, pParent, bShowDelete ? TRUE : FALSE);
    dialog.m_timeMode = nTimeMode;
    const INT_PTR nResult = dialog.DoModal();
    if (nResult == IDOK) {
        if (pTransaction)
            pTransaction->End();
        UpdateMidiDocumentViews(pMidi);
    } else if (nResult == IDCANCEL) {
        if (pTransaction)
            pTransaction->Cancel();
    } else if (nResult == kMidiEventDialogDelete) {
        DeleteMidiEvent(pMidi, pEvent, pTransaction);
    }
    return nResult;
}

} // namespace bv
