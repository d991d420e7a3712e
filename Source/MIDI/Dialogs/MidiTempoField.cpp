/*
 * Keeps one integer, a line edit and a scroll bar in step. The integer belongs to the owner and is
 * reached through m_pTempo. Keystrokes are only checked; the number is taken when the edit loses
 * focus or the bar moves, and both paths end in Update, which writes it back to the two controls.
 * The undo history is emptied after each accepted text, so that Refuse takes back just the latest
 * edit. Bind must come before the other calls, which otherwise do nothing useful.
 */
#include "MIDI/Dialogs/MidiTempoField.h"

#include "BVQtEvents.h"
#include "BVQtWidgets.h"
#include "Controls/Edit.h"
#include "Controls/ScrollBar.h"
#include "WinApi/WindowFunctions.h"

#include <QLineEdit>
#include <QPointer>

#include <algorithm>
#include <cstdlib>

namespace bv {

namespace tempofield_detail {

constexpr UINT kBeep = 16;

QLineEdit* lineEditOf(CEdit* pEdit)
{
    return pEdit && pEdit->m_hWnd ? qobject_cast<QLineEdit*>(pEdit->m_hWnd) : nullptr;
}

} // namespace tempofield_detail

using namespace tempofield_detail;

bool IsAcceptedTempoText(const char* pszText)
{
    // Empty text passes so that the user can clear the edit before typing. "007" passes as well;
    // "0", "-5" and "1.5" do not.
    if (!pszText || !*pszText)
        return true;
    bool bNonZero = false;
    for (const char* p = pszText; *p; ++p) {
        if (*p < '0' || *p > '9')
            return false;
        if (*p != '0')
            bNonZero = true;
    }
    return bNonZero;
}

void MidiTempoField::Bind(CEdit* pEdit, CScrollBar* pBar, int* pTempo)
{
    m_pEdit = pEdit;
    m_pBar = pBar;
    m_pTempo = pTempo;
}

void MidiTempoField::Init(int nMinimum, int nMaximum)
{
    if (m_pBar && m_pBar->m_hWnd && m_pTempo) {
        m_pBar->SetScrollRange(nMinimum, nMaximum);
        m_pBar->SetScrollPos(*m_pTempo);
    }
    if (m_pEdit && m_pEdit->m_hWnd)
        m_pEdit->EmptyUndoBuffer();
}

void MidiTempoField::OnEdited()
{
    QLineEdit* pLine = lineEditOf(m_pEdit);
    if (!pLine)
        return;
    if (IsAcceptedTempoText(pLine->text().toLatin1().constData()))
        m_pEdit->EmptyUndoBuffer();
    else
        Refuse();
}

void MidiTempoField::OnFocusIn()
{
    SelectAllLater();
}

void MidiTempoField::OnFocusOut()
{
    QLineEdit* pLine = lineEditOf(m_pEdit);
    if (!pLine || !m_pTempo)
        return;
    const QByteArray text = pLine->text().toLatin1();
    // The test on the first character keeps out signs and blanks, which strtol would accept. "12a"
    // gives 12.
    if (!text.isEmpty() && text[0] >= '0' && text[0] <= '9') {
        // The leading number, saturated rather than overflowing.
        const long nValue = std::strtol(text.constData(), nullptr, 10);
        *m_pTempo = static_cast<int>(std::clamp<long>(nValue, 0, 0x7FFFFFFF));
        m_pEdit->EmptyUndoBuffer();
    } else {
        Refuse();
    }
    // Runs after a refusal too, so an edit left empty shows the last value again.
    Update();
}

void MidiTempoField::OnScroll(int nCode, int nPos)
{
    if (!m_pBar || !m_pTempo || nCode > 7)
        return;
    int nMin = 0;
    int nMax = 0;
    m_pBar->GetScrollRange(&nMin, &nMax);
    int t = *m_pTempo;
    switch (nCode) {
    case 0: t -= 1; break;
    case 1: t += 1; break;
    case 2: t -= 10; break;
    case 3: t += 10; break;
    case 4:
    case 5: t = nPos; break;
    case 6: t = nMin; break;
    case 7: t = nMax; break;
    default: break;
    }
    *m_pTempo = std::clamp(t, nMin, std::max(nMin, nMax));
    // The step was held within the bar's range, and Update then applies the lower bound of 1: with
    // a range of 0 to 200, a step of -10 from 5 gives -5, then 0, then 1.
    Update();
}

void MidiTempoField::Update()
{
    if (!m_pTempo)
        return;
    *m_pTempo = std::max(1, *m_pTempo);
    if (m_pBar && m_pBar->m_hWnd) {
        int nMin = 0;
        int nMax = 0;
        m_pBar->GetScrollRange(&nMin, &nMax);
        // The range grows before the position is set, so that the position fits: 350 in a range of
        // 20 to 300 makes it 20 to 350.
        if (*m_pTempo < nMin || *m_pTempo > nMax)
            m_pBar->SetScrollRange(std::min(nMin, *m_pTempo), std::max(nMax, *m_pTempo));
        m_pBar->SetScrollPos(*m_pTempo);
    }
    if (QLineEdit* pLine = lineEditOf(m_pEdit)) {
        // Keeps the new text from being signalled as a change while the field itself writes it.
        SignalBlocker blocker(pLine);
        pLine->setText(QString::number(*m_pTempo));
        m_pEdit->EmptyUndoBuffer();
    }
}

void MidiTempoField::Refuse()
{
    if (m_pEdit && m_pEdit->CanUndo())
        m_pEdit->Undo();
    MessageBeep(kBeep);
    SelectAllLater();
    if (m_pEdit)
        m_pEdit->EmptyUndoBuffer();
}

void MidiTempoField::SelectAllLater()
{
    // The edit may be destroyed before the posted task runs; the guarded pointer is then null.
    QPointer<QLineEdit> pLine(lineEditOf(m_pEdit));
    if (!pLine)
        return;
    // After the current key or focus event, which moves the cursor itself.
    PostTask([pLine] {
        if (pLine)
            pLine->selectAll();
    });
}

} // namespace bv
