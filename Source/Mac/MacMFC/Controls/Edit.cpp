#include "Controls/Edit.h"

#include "BVQtWidgets.h"
#include "WinApi/WindowFunctions.h"

#include <QLineEdit>

namespace bv {

IMPLEMENT_DYNCREATE(CEdit, CWnd)

namespace edit_detail {

CWnd* MakeEdit()
{
    return new CEdit;
}

const bool g_registered = (RegisterEditControls(), true);

} // namespace edit_detail

void RegisterEditControls()
{
    CWnd::RegisterWrapperFactory(ControlKind::Edit, &edit_detail::MakeEdit);
}

CEdit::CEdit()
{
    m_nKind = ControlKind::Edit;
}

CEdit::~CEdit()
{
    DestroyWindow();
}

BOOL CEdit::Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID)
{
    return CWnd::Create("EDIT", nullptr, dwStyle, rect, pParentWnd, nID, nullptr);
}

BOOL CEdit::CreateWidget(QWidget* pParentWidget, const CRect& /*rect*/, DWORD dwStyle, LPCSTR lpszWindowName,
                         UINT /*nID*/)
{
    auto* pEdit = new QLineEdit(QString::fromUtf8(lpszWindowName ? lpszWindowName : ""), pParentWidget);
    switch (dwStyle & 0xF) {
    case ES_LEFT: pEdit->setAlignment(Qt::AlignLeft); break;
    case ES_CENTER: pEdit->setAlignment(Qt::AlignHCenter); break;
    case ES_RIGHT: pEdit->setAlignment(Qt::AlignRight); break;
    default: break;
    }
    m_pInnerWidget = pEdit;
    m_nKind = ControlKind::Edit;
    return TRUE;
}

void CEdit::SetSel(int nStartChar, int nEndChar, BOOL /*bNoScroll*/)
{
    if (!IsWindow(m_hWnd))
        return;
    auto* pEdit = qobject_cast<QLineEdit*>(m_hWnd);
    if (!pEdit)
        return;
    SignalBlocker blocker(pEdit);
    if (nStartChar == -1)
        pEdit->setSelection(0, 0);
    else if (nStartChar == 0 && nEndChar == -1)
        pEdit->selectAll();
    else
        pEdit->setSelection(nStartChar, nEndChar);
}

BOOL CEdit::Undo()
{
    auto* pEdit = IsWindow(m_hWnd) ? qobject_cast<QLineEdit*>(m_hWnd) : nullptr;
    if (!pEdit || !pEdit->isUndoAvailable())
        return FALSE;
    pEdit->undo();
    return TRUE;
}

BOOL CEdit::CanUndo() const
{
    auto* pEdit = IsWindow(m_hWnd) ? qobject_cast<QLineEdit*>(m_hWnd) : nullptr;
    return pEdit && pEdit->isUndoAvailable() ? TRUE : FALSE;
}

void CEdit::EmptyUndoBuffer()
{
    auto* pEdit = IsWindow(m_hWnd) ? qobject_cast<QLineEdit*>(m_hWnd) : nullptr;
    if (!pEdit || !pEdit->isUndoAvailable())
        return;
    // Setting the text clears the line edit's history; the text, cursor and
    // selection stay as they were and no change is reported.
    SignalBlocker blocker(pEdit);
    const QString text = pEdit->text();
    const int nCursor = pEdit->cursorPosition();
    const int nSelStart = pEdit->selectionStart();
    const int nSelLength = pEdit->selectedText().size();
    pEdit->setText(text);
    if (nSelStart >= 0 && nSelLength > 0)
        pEdit->setSelection(nSelStart, nSelLength);
    else
        pEdit->setCursorPosition(nCursor);
}

} // namespace bv
