// The message maps and handlers of the parameters' in-place editors.
#include "MIDI/MidiParams.h"

#include "BVQtEvents.h"
#include "WinApi/WindowFunctions.h"

#include <QPointer>
#include <QWidget>

namespace bv {

namespace midi_param_editor_detail {

constexpr UINT kFocusLost = 0x0200;
constexpr UINT kSelectionChanged = 0x0001;
constexpr UINT kBeep = 0xFFFFFFFF;

// A printable character outside the parameter's allowed characters (when it
// names any) is refused.
bool Refuses(const CMidiParam* pParam, UINT nChar)
{
    if (!pParam || nChar < 0x20 || nChar == 0x7F)
        return false;
    const CString strAllowed = pParam->GetAllowedChars();
    if (strAllowed.IsEmpty())
        return false;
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
    QPointer<QWidget> ownerWidget(pOwner->m_hWnd);
    PostTask([ownerWidget, pOwner, pParam] {
        if (!ownerWidget || CWnd::FromHandlePermanent(ownerWidget.data()) != pOwner)
            return;
        pOwner->WindowProc(WM_MIDIPARAM_CHANGED, 0, reinterpret_cast<LPARAM>(pParam));
    });
}

} // namespace midi_param_editor_detail

BEGIN_MESSAGE_MAP(CMidiParamEdit, CEdit)
    ON_CONTROL_REFLECT(midi_param_editor_detail::kFocusLost, OnKillFocus)
    ON_WM_CREATE()
    ON_WM_CHAR()
END_MESSAGE_MAP()

int CMidiParamEdit::OnCreate(LPCREATESTRUCT lpCreateStruct)
{
    if (CEdit::OnCreate(lpCreateStruct) == -1)
        return -1;
    if (m_pParam)
        SetWindowText(m_pParam->GetText());
    return 0;
}

void CMidiParamEdit::OnChar(UINT nChar, UINT nRepCnt, UINT nFlags)
{
    if (midi_param_editor_detail::Refuses(m_pParam, nChar)) {
        MessageBeep(midi_param_editor_detail::kBeep);
        return;
    }
    CEdit::OnChar(nChar, nRepCnt, nFlags);
}

void CMidiParamEdit::OnKillFocus()
{
    if (!m_pParam || m_pParam->ReadEditor(this))
        return;
    MessageBeep(midi_param_editor_detail::kBeep);
    SetFocus();
}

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
    // The list is still empty here; the parameter selects its entry after
    // filling it.
    if (const auto* pNumeric = dynamic_cast<const CMidiNumericParam*>(m_pParam))
        SetCurSel(pNumeric->GetValue());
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
    if (!m_pParam)
        return;
    if (m_pParam->ReadEditor(this)) {
        midi_param_editor_detail::PostChanged(*this, m_pParam);
        return;
    }
    MessageBeep(midi_param_editor_detail::kBeep);
    SetFocus();
}

void CMidiParamCombo::OnSelChange()
{
    if (m_pParam && m_pParam->ReadEditor(this))
        midi_param_editor_detail::PostChanged(*this, m_pParam);
}

} // namespace bv
