// The message maps and handlers of the parameters' in-place editors.
#include "MIDI/MidiParams.h"

#include "BVQtEvents.h"
#include "Document/Document.h"
#include "MIDI/Midi.h"
#include "MIDI/MidiNote.h"
#include "MIDI/MidiSeams.h"
#include "MIDI/MidiTrackEvent.h"
#include "MIDI/MidiTranscriber.h"
#include "Score/Model/EditTransaction.h"
#include "WinApi/Keyboard.h"
#include "WinApi/WindowFunctions.h"

#include <QEvent>
#include <QKeyEvent>
#include <QPointer>
#include <QWidget>

#include <algorithm>
#include <memory>

namespace bv {

namespace midi_param_editor_detail {

constexpr UINT kFocusLost = 0x0200;
constexpr UINT kSelectionChanged = 0x0001;
constexpr UINT kBeep = 0xFFFFFFFF;

// A printable character outside the parameter's allowed characters (when it
// names any) is refused.
bool Refuses(const CMidiParam* pParam, UINT nChar)
{
    // Control codes below 0x20 and DEL pass, so Backspace and similar editing keys still reach the
    // control. A missing parameter refuses nothing.
    if (!pParam || nChar < 0x20 || nChar == 0x7F)
        return false;
    const CString strAllowed = pParam->GetAllowedChars();
    if (strAllowed.IsEmpty())
        return false;
    // The 0x80 test has to come before the narrowing to char: 0x0130 would otherwise be cut to
    // 0x30 and pass as the digit 0.
    return nChar >= 0x80 || strAllowed.Find(static_cast<char>(nChar)) < 0;
}

// Tells the control's owner, later, that the parameter has a confirmed
// value: the message goes to the owner's handlers (CWnd::PostMessage would
// hand it to the command registry), and nowhere once the owner has gone.
void PostChanged(CWnd& control, CMidiParam* pParam)
{
    CWnd* pOwner = control.GetOwner();
    if (!pOwner || !pOwner->m_hWnd)
        return;
    // The task runs after the caller has returned. The QPointer turns null when the owner's widget
    // is destroyed, which the plain pOwner pointer could not show.
    QPointer<QWidget> ownerWidget(pOwner->m_hWnd);
    PostTask([ownerWidget, pOwner, pParam] {
        // pOwner is only compared until this test has passed. A widget that lives on but belongs
        // to another CWnd by now also drops the message.
        if (!ownerWidget || CWnd::FromHandlePermanent(ownerWidget.data()) != pOwner)
            return;
        pOwner->WindowProc(WM_MIDIPARAM_CHANGED, 0, reinterpret_cast<LPARAM>(pParam));
    });
}

// Gives a combo's Enter and Escape key presses and releases to its
// PreTranslateMessage before the widget (or its dialog) sees them.
class ComboKeyFilter : public QObject
{
public:
    // pParent becomes the QObject parent, which deletes the filter; ComboCreated passes the
    // combo's own widget, so both end together.
    ComboKeyFilter(CWnd* pCombo, QObject* pParent) : QObject(pParent), m_pCombo(pCombo) {}

protected:
    bool eventFilter(QObject* pWatched, QEvent* pEvent) override
    {
        const QEvent::Type type = pEvent->type();
        if (type != QEvent::KeyPress && type != QEvent::KeyRelease && type != QEvent::ShortcutOverride)
            return QObject::eventFilter(pWatched, pEvent);
        const int nKey = static_cast<QKeyEvent*>(pEvent)->key();
        int nVirtual = 0;
        // The main Enter key and the one on the keypad are distinct in Qt but share VK_RETURN.
        if (nKey == Qt::Key_Return || nKey == Qt::Key_Enter)
            nVirtual = VK_RETURN;
        else if (nKey == Qt::Key_Escape)
            nVirtual = VK_ESCAPE;
        auto* pWidget = qobject_cast<QWidget*>(pWatched);
        // m_pCombo is dereferenced only after the lookup has returned that same pointer, so a
        // widget no longer bound to the combo falls through to normal handling.
        if (!nVirtual || !pWidget || CWnd::FromHandlePermanent(pWidget) != m_pCombo)
            return QObject::eventFilter(pWatched, pEvent);
        // Claim the key so that no dialog shortcut takes it first.
        if (type == QEvent::ShortcutOverride) {
            // Once the override is accepted, Qt delivers the key as an ordinary KeyPress, which
            // comes back through this filter and is translated below.
            pEvent->accept();
            return true;
        }
        MSG msg;
        msg.hwnd = pWidget;
        msg.message = type == QEvent::KeyPress ? WM_KEYDOWN : WM_KEYUP;
        msg.wParam = static_cast<WPARAM>(nVirtual);
        // A nonzero answer eats the Qt event, so neither the widget nor its dialog acts on Enter
        // or Escape.
        return m_pCombo->PreTranslateMessage(&msg) != FALSE;
    }

private:
    CWnd* m_pCombo;
};

} // namespace midi_param_editor_detail

BEGIN_MESSAGE_MAP(CMidiParamEdit, CEdit)
    ON_CONTROL_REFLECT(midi_param_editor_detail::kFocusLost, OnKillFocus)
    ON_WM_CREATE()
    ON_WM_CHAR()
END_MESSAGE_MAP()

int CMidiParamEdit::OnCreate(LPCREATESTRUCT lpCreateStruct)
{
    // The base class has to create the control first; -1 reports the failure of the creation, and
    // the text is then not set.
    if (CEdit::OnCreate(lpCreateStruct) == -1)
        return -1;
    if (m_pParam)
        SetWindowText(m_pParam->GetText());
    return 0;
}

void CMidiParamEdit::OnChar(UINT nChar, UINT nRepCnt, UINT nFlags)
{
    // This sees characters that arrive as WM_CHAR; the filter installed in CMidiParamEdit::Create
    // applies the same rule to Qt key presses.
    if (midi_param_editor_detail::Refuses(m_pParam, nChar)) {
        MessageBeep(midi_param_editor_detail::kBeep);
        return;
    }
    CEdit::OnChar(nChar, nRepCnt, nFlags);
}

void CMidiParamEdit::OnKillFocus()
{
    // Reading back only parses the text into the parameter. The event itself is changed later, by
    // Apply.
    if (!m_pParam || m_pParam->ReadEditor(this))
        return;
    MessageBeep(midi_param_editor_detail::kBeep);
    // Text that does not parse keeps the user in the field: the focus is taken back, and the next
    // loss of focus tries again.
    SetFocus();
}

namespace midi_param_editor_detail {

// What both parameter lists (the plain one and the channels' colour one)
// do with their parameter.
void ComboCreated(CComboBox& combo, CMidiParam* pParam)
{
    // Enter and Escape get to PreTranslateMessage through this filter, so it must be installed on
    // the widget as soon as the widget exists.
    if (combo.m_hWnd)
        combo.m_hWnd->installEventFilter(new ComboKeyFilter(&combo, combo.m_hWnd));
    // The list is still empty here; the parameter selects its entry after
    // filling it.
    if (const auto* pNumeric = dynamic_cast<const CMidiNumericParam*>(pParam))
        combo.SetCurSel(pNumeric->GetValue());
}

void ComboFocusLost(CComboBox& combo, CMidiParam* pParam)
{
    if (!pParam)
        return;
    // A numeric parameter fails here only when the list has no selection. Otherwise the chosen
    // entry becomes its value and the owner is told by a posted task.
    if (pParam->ReadEditor(&combo)) {
        PostChanged(combo, pParam);
        return;
    }
    MessageBeep(kBeep);
    combo.SetFocus();
}

void ComboSelectionChanged(CComboBox& combo, CMidiParam* pParam)
{
    // Unlike a loss of focus, a change without a readable selection is passed over without a beep
    // and without moving the focus.
    if (pParam && pParam->ReadEditor(&combo))
        PostChanged(combo, pParam);
}

// Enter confirms the shown entry, Escape reloads the parameter; both
// consumed. -1: not a key of the list's own.
int ComboKey(CComboBox& combo, CMidiParam* pParam, const MSG* pMsg)
{
    // Callers tell three cases apart by sign: -1 passes the message on to the base class, while 0
    // and above is the finished answer.
    if (!pParam || !pMsg || (pMsg->message != WM_KEYDOWN && pMsg->message != WM_KEYUP && pMsg->message != WM_CHAR))
        return -1;
    if (pMsg->wParam == static_cast<WPARAM>(VK_RETURN)) {
        // Only the press does the work, but the release and the WM_CHAR of the same key are
        // consumed too, so that no half of the keystroke reaches the base class.
        if (pMsg->message == WM_KEYDOWN && pParam->ReadEditor(&combo))
            PostChanged(combo, pParam);
        return TRUE;
    }
    if (pMsg->wParam == static_cast<WPARAM>(VK_ESCAPE)) {
        // The pending choice is dropped by taking the value from the event again; the owner is not
        // notified.
        if (pMsg->message == WM_KEYDOWN)
            pParam->Reload();
        return TRUE;
    }
    return -1;
}

} // namespace midi_param_editor_detail

BEGIN_MESSAGE_MAP(CMidiParamCombo, CComboBox)
    ON_CONTROL_REFLECT(midi_param_editor_detail::kFocusLost, OnKillFocus)
    ON_WM_CREATE()
    ON_WM_CHAR()
    ON_CONTROL_REFLECT(midi_param_editor_detail::kSelectionChanged, OnSelChange)
END_MESSAGE_MAP()

int CMidiParamCombo::OnCreate(LPCREATESTRUCT lpCreateStruct)
{
    if (CComboBox::OnCreate(lpCreateStruct) == -1)
        return -1;
    // Setup shared with the colour combo. It runs inside the creation, before the code that
    // creates the combo adds the entries.
    midi_param_editor_detail::ComboCreated(*this, m_pParam);
    return 0;
}

void CMidiParamCombo::OnChar(UINT nChar, UINT nRepCnt, UINT nFlags)
{
    if (midi_param_editor_detail::Refuses(m_pParam, nChar)) {
        MessageBeep(midi_param_editor_detail::kBeep);
        return;
    }
    CComboBox::OnChar(nChar, nRepCnt, nFlags);
}

void CMidiParamCombo::OnKillFocus()
{
    midi_param_editor_detail::ComboFocusLost(*this, m_pParam);
}

void CMidiParamCombo::OnSelChange()
{
    midi_param_editor_detail::ComboSelectionChanged(*this, m_pParam);
}

BOOL CMidiParamCombo::PreTranslateMessage(MSG* pMsg)
{
    const int nHandled = midi_param_editor_detail::ComboKey(*this, m_pParam, pMsg);
    // ComboKey's -1 means the key is not its own, so the base class decides; TRUE goes back to the
    // caller unchanged.
    return nHandled >= 0 ? nHandled : CComboBox::PreTranslateMessage(pMsg);
}

// This class repeats CMidiParamCombo on top of CColorCombo. The behaviour sits in the shared Combo
// functions, so a change there reaches both lists, while a change to one of these handlers has to
// be made twice.
BEGIN_MESSAGE_MAP(CMidiColorParamCombo, CColorCombo)
    ON_CONTROL_REFLECT(midi_param_editor_detail::kFocusLost, OnKillFocus)
    ON_WM_CREATE()
    ON_WM_CHAR()
    ON_CONTROL_REFLECT(midi_param_editor_detail::kSelectionChanged, OnSelChange)
END_MESSAGE_MAP()

int CMidiColorParamCombo::OnCreate(LPCREATESTRUCT lpCreateStruct)
{
    if (CColorCombo::OnCreate(lpCreateStruct) == -1)
        return -1;
    midi_param_editor_detail::ComboCreated(*this, m_pParam);
    return 0;
}

void CMidiColorParamCombo::OnChar(UINT nChar, UINT nRepCnt, UINT nFlags)
{
    if (midi_param_editor_detail::Refuses(m_pParam, nChar)) {
        MessageBeep(midi_param_editor_detail::kBeep);
        return;
    }
    CColorCombo::OnChar(nChar, nRepCnt, nFlags);
}

void CMidiColorParamCombo::OnKillFocus()
{
    midi_param_editor_detail::ComboFocusLost(*this, m_pParam);
}

void CMidiColorParamCombo::OnSelChange()
{
    midi_param_editor_detail::ComboSelectionChanged(*this, m_pParam);
}

BOOL CMidiColorParamCombo::PreTranslateMessage(MSG* pMsg)
{
    const int nHandled = midi_param_editor_detail::ComboKey(*this, m_pParam, pMsg);
    return nHandled >= 0 ? nHandled : CColorCombo::PreTranslateMessage(pMsg);
}

// ---- writing editors back ----------------------------------------------------

bool ApplyMidiEventParams(CMidiTrackEvent* pEvent, const std::vector<CMidiParam*>& params,
                          const std::vector<CWnd*>& editors)
{
    // Reads the editors into the parameters, applies these to the event and then brings notation
    // and channels up to date. Without an event, a sequence or a document nothing is touched and
    // the result is false.
    CMidi* pMidi = pEvent ? pEvent->GetMidi() : nullptr;
    IMidiDocument* pDoc = pMidi ? pMidi->GetDocument() : nullptr;
    if (!pDoc)
        return false;
    EditTransaction* pDocTransaction = pMidi->GetDocumentTransaction();
    CMidiNote* pNote = nullptr;
    // The end event of a duration stands for its note, so editing either one is handled as an edit
    // of the note.
    if (auto* pEnd = dynamic_cast<CMidiDurationEndEvent*>(pEvent))
        pNote = dynamic_cast<CMidiNote*>(pEnd->GetOwner());
    else
        pNote = dynamic_cast<CMidiNote*>(pEvent);
    IMidiTranscriber* pTranscriber = GetMidiTranscriber();
    const bool bScoreCase = pMidi->GetScore() && pNote;
    std::unique_ptr<EditTransaction> pPrivate;
    std::vector<CMidiMeasure*> measures;
    EditTransaction* pTransaction = pDocTransaction;
    if (bScoreCase) {
        // For a note with a score the parameter changes go into a transaction of their own; the
        // document's transaction then records the transcription made from them.
        pPrivate = std::make_unique<EditTransaction>(pDoc->GetFrameworkDocument(), nullptr,
                                                     pDoc->GetObjectIdCounter());
        pPrivate->Begin(0);
        // The measures are collected before anything is applied, because afterwards the note may
        // have left them and they still need a new transcription.
        if (pTranscriber)
            pTranscriber->CollectNoteChainMeasures(pNote, measures);
        pTransaction = pPrivate.get();
    }
    bool bChanged = false;
    // The shortest of the limits wins: with 3 parameters and an event that reports 4, only 3 are
    // handled. A negative count from the event becomes 0 before the unsigned comparison.
    const size_t nCount = std::min<size_t>({10, params.size(), static_cast<size_t>(std::max(0, pEvent->GetParamCount()))});
    for (size_t i = 0; i < nCount; ++i) {
        CMidiParam* pParam = params[i];
        if (!pParam)
            continue;
        // The result is not looked at: when the text does not parse, the parameter keeps its
        // earlier value and Apply works with that.
        if (i < editors.size() && editors[i])
            pParam->ReadEditor(editors[i]);
        const bool bApplied = pParam->Apply(pTransaction);
        // A note's channel, pitch and velocity are applied but count as no
        // change of the notation's shape.
        const bool bCounts = !(pNote && (i == MIDIPARAM_CHANNEL || i == MIDIPARAM_PITCH || i == MIDIPARAM_P1));
        if (bApplied && bCounts)
            bChanged = true;
    }
    // The private transaction is closed before the transcriber runs, so the transcription starts
    // from finished changes.
    if (pPrivate)
        pPrivate->End();
    if (bChanged) {
        if (bScoreCase) {
            // Collected a second time into the same vector, since a new time or duration can place
            // the chain in other measures.
            if (pTranscriber)
                pTranscriber->CollectNoteChainMeasures(pNote, measures);
            // Without a document transaction the score is neither transcribed nor repaginated; the
            // channels below are still assigned.
            if (pDocTransaction) {
                pDocTransaction->Begin(MIDIUNDO_MOVE_NOTE_PITCH_TIME);
                if (pTranscriber && !measures.empty())
                    pTranscriber->TranscribeMeasures(measures, pDocTransaction);
                pMidi->RepaginateScore();
                pDocTransaction->End();
            }
        } else {
            pMidi->RepaginateScore();
        }
        pMidi->AssignChannelsIfNeeded();
    }
    // True means that a counted parameter changed. A note whose pitch alone was edited has been
    // updated and still gives false.
    return bChanged;
}

} // namespace bv
