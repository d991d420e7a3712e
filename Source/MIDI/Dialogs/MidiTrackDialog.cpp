/*
 * Edits the name of the track in m_pTrack and offers buttons that delete it, add a track or open a
 * view on it. The owner sets m_pTrack before the dialog opens and may supply m_pTransaction. Each
 * button handler does its own work first and then calls OnOK, which commits the typed name to
 * whatever m_pTrack points to by then. The handlers therefore redirect or clear m_pTrack to steer
 * that last step.
 */
#include "MIDI/Dialogs/MidiTrackDialog.h"

#include "MIDI/Dialogs/MidiDialogSupport.h"

#include "DataExchange.h"
#include "IO/Document/ScoreDocument.h"
#include "IO/Document/ScoreDocumentCommands.h"
#include "MIDI/Midi.h"
#include "MIDI/MidiPart.h"
#include "MIDI/MidiSeams.h"
#include "MIDI/MidiTrack.h"
#include "MIDI/Views/MidiView.h"
#include "Score/Model/EditTransaction.h"
#include "ui_CMidiTrackDialog.h"

#include <QEvent>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>

#include <cstring>

namespace bv {

namespace miditrackdlg_detail {

constexpr int kUndoRename = 44133;

void EnsureControlMap()
{
    using D = CMidiTrackDialog;
    mididlg::EnsureControlMap("CMidiTrackDialog", {
                                                      {"labelName", D::IDC_NAME_LABEL, ControlKind::STTC},
                                                      {"lineEditName", D::IDC_NAME, ControlKind::Edit},
                                                      {"btnPianoRoll", D::IDC_PIANO_ROLL, ControlKind::Bton},
                                                      {"btnNew", D::IDC_NEW_TRACK, ControlKind::Bton},
                                                      {"btnEventList", D::IDC_EVENT_LIST, ControlKind::Bton},
                                                      {"btnDelete", D::IDC_DELETE_TRACK, ControlKind::Bton},
                                                  });
}

// Selects the name on every focus-in; lets the event through. The form may
// outlive the dialog object: then nothing is done.
class NameFocusHook : public QObject
{
public:
    NameFocusHook(CMidiTrackDialog* pDialog, QObject* pParent) : QObject(pParent), m_pDialog(pDialog) {}

protected:
    bool eventFilter(QObject* pWatched, QEvent* pEvent) override
    {
        if (m_pDialog && pEvent->type() == QEvent::FocusIn)
            m_pDialog->SelectAllName();
        return QObject::eventFilter(pWatched, pEvent);
    }

private:
    QPointer<CMidiTrackDialog> m_pDialog;
};

// Null when a link of the chain is missing or the framework document is of another class.
CBrevisto4Doc* DocumentOf(CMidiTrack* pTrack)
{
    CMidi* pMidi = pTrack ? pTrack->GetMidi() : nullptr;
    IMidiDocument* pDoc = pMidi ? pMidi->GetDocument() : nullptr;
    return pDoc ? dynamic_cast<CBrevisto4Doc*>(pDoc->GetFrameworkDocument()) : nullptr;
}

// Decides both whether the button is enabled and whether OnDeleteTrack acts, so the two cannot
// disagree on the rule.
bool CanDelete(CMidiTrack* pTrack)
{
    CMidiPart* pPart = pTrack ? pTrack->GetPart() : nullptr;
    return pPart && !pTrack->IsConductor() && pTrack->IsEditable() && pPart->CanDeleteTrack(pTrack);
}

// A format 0 MIDI file holds a single track, so no second one may be added.
bool AllowsNewTrack(CMidiTrack* pTrack)
{
    CMidi* pMidi = pTrack ? pTrack->GetMidi() : nullptr;
    return pMidi && pMidi->GetFileFormat() != 0;
}

} // namespace miditrackdlg_detail

CMidiTrackDialog::CMidiTrackDialog(CWnd* pParent) : CDialog(IDD, pParent)
{
    RegisterDataExchange();
    miditrackdlg_detail::EnsureControlMap();
    RegisterUIFactory([this]() { return CreateDialogUI(); });
}

CMidiTrackDialog::~CMidiTrackDialog() = default;

BVQtDialog* CMidiTrackDialog::CreateDialogUI()
{
    BVQtDialog* pWidget = CreateFormDialog<Ui::CMidiTrackDialog>(this);
    auto* pUI = mididlg::FormOf<Ui::CMidiTrackDialog>(pWidget);
    if (!pUI)
        return pWidget;
    QPointer<CMidiTrackDialog> pSelf(this);
    // Wraps a handler so that a click does nothing once the dialog object is gone, even if the
    // form still exists. The call through the member pointer still reaches an override in a
    // derived class.
    auto to = [pSelf](void (CMidiTrackDialog::*fn)()) {
        return [pSelf, fn]() {
            if (pSelf)
                (pSelf.data()->*fn)();
        };
    };
    QObject::connect(pUI->btnDelete, &QPushButton::clicked, pWidget, to(&CMidiTrackDialog::OnDeleteTrack));
    QObject::connect(pUI->btnNew, &QPushButton::clicked, pWidget, to(&CMidiTrackDialog::OnNewTrack));
    QObject::connect(pUI->btnPianoRoll, &QPushButton::clicked, pWidget, to(&CMidiTrackDialog::OnPianoRoll));
    QObject::connect(pUI->btnEventList, &QPushButton::clicked, pWidget, to(&CMidiTrackDialog::OnEventList));
    // The edit owns the hook, which is destroyed together with it.
    pUI->lineEditName->installEventFilter(new miditrackdlg_detail::NameFocusHook(this, pUI->lineEditName));
    return pWidget;
}

void CMidiTrackDialog::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_PIANO_ROLL, m_btnPianoRoll);
    DDX_Control(pDX, IDC_NEW_TRACK, m_btnNewTrack);
    DDX_Control(pDX, IDC_EVENT_LIST, m_btnEventList);
    DDX_Control(pDX, IDC_DELETE_TRACK, m_btnDeleteTrack);
    DDX_Control(pDX, IDC_NAME, m_editName);
    DDX_Text(pDX, IDC_NAME, m_strName);
}

BOOL CMidiTrackDialog::OnInitDialog()
{
    CDialog::OnInitDialog();
    if (!m_pTrack)
        return TRUE;
    // A transaction supplied by the owner is kept. If the sequence has none either, the pointer
    // stays null, and renaming, deleting and adding are skipped.
    if (!m_pTransaction) {
        CMidi* pMidi = m_pTrack->GetMidi();
        m_pTransaction = pMidi ? pMidi->GetDocumentTransaction() : nullptr;
    }
    m_btnPianoRoll.EnableWindow(m_pTrack->IsConductor() ? FALSE : TRUE);
    m_btnDeleteTrack.EnableWindow(miditrackdlg_detail::CanDelete(m_pTrack) ? TRUE : FALSE);
    m_btnNewTrack.EnableWindow(miditrackdlg_detail::AllowsNewTrack(m_pTrack) ? TRUE : FALSE);
    m_strName = m_pTrack->GetName();
    // The base class has already run its exchange, with the old m_strName, so a second one is
    // needed to show the track's name.
    UpdateData(FALSE);
    SetVerticalSizeConstraint(DLG_SIZE_FIXED);
    return TRUE;
}

void CMidiTrackDialog::OnOK()
{
    UpdateData(TRUE);
    if (m_pTrack) {
        const CString strOld = m_pTrack->GetName();
        // Comparing lengths first keeps memcmp inside both buffers. The comparison is by bytes, so
        // changing "piano" to "Piano" counts as a rename.
        const bool bSame = strOld.GetLength() == m_strName.GetLength() &&
                           std::memcmp(strOld.GetString(), m_strName.GetString(),
                                       static_cast<size_t>(strOld.GetLength())) == 0;
        // An unchanged name opens no transaction and so adds no empty undo step.
        if (!bSame && m_pTransaction) {
            m_pTransaction->Begin(miditrackdlg_detail::kUndoRename);
            m_pTrack->Rename(m_pTransaction, m_strName);
            m_pTransaction->End();
        }
        UpdateMidiDocumentViews(m_pTrack->GetMidi());
    }
    CDialog::OnOK();
}

void CMidiTrackDialog::OnDeleteTrack()
{
    if (m_pTrack && m_pTransaction && miditrackdlg_detail::CanDelete(m_pTrack)) {
        // The sequence is fetched first because the track must not be used after Delete. Clearing
        // m_pTrack then makes OnOK skip the rename and just close the dialog.
        CMidi* pMidi = m_pTrack->GetMidi();
        m_pTrack->Delete(m_pTransaction);
        m_pTrack = nullptr;
        UpdateMidiDocumentViews(pMidi);
    }
    OnOK();
}

void CMidiTrackDialog::OnNewTrack()
{
    // The typed name goes to the new track, not to the one shown. With "Bass" shown and "Lead"
    // typed, a track "Lead" is appended and m_pTrack moves to it, so OnOK leaves "Bass" alone. If
    // no track is inserted, m_pTrack stays and OnOK renames the shown track instead.
    UpdateData(TRUE);
    if (m_pTrack && m_pTransaction && miditrackdlg_detail::AllowsNewTrack(m_pTrack)) {
        if (CMidiPart* pPart = m_pTrack->GetPart()) {
            if (CMidiTrack* pNew = pPart->InsertTrackUndoable(m_pTransaction, pPart->GetTrackCount(false), m_strName))
                m_pTrack = pNew;
        }
    }
    OnOK();
}

void CMidiTrackDialog::OpenTrackView(int nKind)
{
    if (m_pTrack) {
        if (CBrevisto4Doc* pDoc = miditrackdlg_detail::DocumentOf(m_pTrack))
            pDoc->OpenView(nKind, m_pTrack->GetPart(), m_pTrack);
    }
    // The view is opened before the name is committed; OnOK then renames the track if needed and
    // updates the document's views.
    OnOK();
}

void CMidiTrackDialog::OnPianoRoll()
{
    // The conductor track has no piano roll.
    if (m_pTrack && m_pTrack->IsConductor()) {
        OnOK();
        return;
    }
    OpenTrackView(kMidiViewPianoRoll);
}

void CMidiTrackDialog::OnEventList()
{
    OpenTrackView(kMidiViewEventList);
}

void CMidiTrackDialog::SelectAllName()
{
    if (auto* pEdit = m_editName.m_hWnd ? qobject_cast<QLineEdit*>(m_editName.m_hWnd) : nullptr) {
        // Holds back the edit's signals while the selection changes.
        SignalBlocker blocker(pEdit);
        pEdit->selectAll();
    }
}

} // namespace bv
