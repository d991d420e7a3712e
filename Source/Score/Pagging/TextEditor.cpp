/*
 * Edits a private copy of some text through a caret (column, line) and a selection running from an
 * anchor to an end. Keys, characters, clicks and drags move the caret or change the text, and
 * ClampCaret then brings the caret back inside it. Draw measures the text and updates the box that
 * mouse hits are tested against, so clicks depend on the last drawing. The selection is empty when
 * anchor and end coincide; the caret is separate state that callers here copy into the end when
 * the selection should follow.
 */
#include "TextEditor.h"

#include "ScoreEditingContext.h"

#include "GDI/DC.h"
#include "GDI/GdiObjects.h"
#include "UI/Drawing/TextDrawer.h"
#include "WinApi/TextEncoding.h"

#include <algorithm>
#include <chrono>
#include <climits>

namespace bv {

namespace texteditor_detail {

std::int64_t nowNanoseconds()
{
    // A steady clock never jumps back, so changing the system time cannot disturb the blinking.
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

int lineLength(const TextData& text, int nLine)
{
    return static_cast<int>(text.GetLine(nLine).size());
}

// Keys that move the caret or edit.
bool isEditorKey(UINT nKey)
{
    // Backspace, Enter, Page Up to the Down arrow (33 to 40), and Delete.
    return nKey == 8 || nKey == 13 || (nKey >= 33 && nKey <= 40) || nKey == 46;
}

} // namespace texteditor_detail

using texteditor_detail::lineLength;

CTextEditor::CTextEditor(int x, int y, double dZoom, IEditingContextView* pView, const TextStyleArray* pStyles)
    : m_origin(x, y), m_box(x, y, x + 100, y + 100), m_pStyles(pStyles), m_dZoom(dZoom), m_pView(pView)
{
    // The 100 by 100 box is provisional until the first Draw; the caret timer starts at once.
    RestartCaret();
}

CTextEditor::~CTextEditor()
{
    // Stops the timer that RestartCaret started, as the view would otherwise go on ticking for an
    // editor that is gone.
    if (m_pView)
        m_pView->StopViewTimer(kTimerCaret);
}

int CTextEditor::MoveRight()
{
    return ++m_nCaretColumn;
}

int CTextEditor::MoveLeft()
{
    return --m_nCaretColumn;
}

void CTextEditor::ClampCaret()
{
    // The line is settled before the column because the column's upper limit is that line's
    // length. Callers rely on this by passing INT_MAX for the end or -1 for one step too far.
    m_nCaretColumn = std::max(m_nCaretColumn, 0);
    m_nCaretLine = std::max(m_nCaretLine, 0);
    if (m_nCaretLine >= m_text.GetLineCount())
        m_nCaretLine = std::max(m_text.GetLineCount() - 1, 0);
    m_nCaretColumn = std::min(m_nCaretColumn, lineLength(m_text, m_nCaretLine));
}

int CTextEditor::ColumnForLine(int nColumn, int, int)
{
    // Keeps the column by default; an override can map it between lines of different widths.
    return nColumn;
}

void CTextEditor::Backspace(bool bForce)
{
    m_bModified = true;
    // bForce removes one character even while a selection exists. DeleteSelection needs that, or
    // the two methods would call each other without end.
    if (bForce || !HasSelection()) {
        if (m_nCaretColumn > 0) {
            --m_nCaretColumn;
            m_text.RemoveChar(m_nCaretColumn, m_nCaretLine);
        } else if (m_nCaretLine > 0) {
            // The caret takes the upper line's old length before the join, so it lands on the
            // seam: "ab" above "cd" leaves it at column 2 of "abcd".
            --m_nCaretLine;
            m_nCaretColumn = lineLength(m_text, m_nCaretLine);
            m_text.JoinLines(m_nCaretLine);
        }
    } else {
        DeleteSelection();
    }
    ClampCaret();
}

std::unique_ptr<CTextDataDrawer> CTextEditor::CreateDrawer(CDC* pDC, const TextData& text,
                                                           const TextStyleArray* pStyles, double dZoom, int)
{
    return std::make_unique<CTextDataDrawer>(pDC, text.GetLines(), text.GetStyle(), pStyles, dZoom, false);
}

void CTextEditor::Draw(CDC* pDC, bool bShowCaret)
{
    if (!pDC)
        return;
    std::unique_ptr<CTextDataDrawer> pDrawer = CreateDrawer(pDC, m_text, m_pStyles, m_dZoom, 0);
    const int w = pDrawer->GetMaxLineWidth();
    // Style 1 is centred on the origin: origin x 200 and width 60 give left 170 and right 235.
    // Other styles keep their left edge.
    if (m_text.GetStyle() == 1)
        m_box.left = m_origin.x - w / 2;
    m_box.right = m_box.left + w + 5;
    m_box.bottom = m_box.top + pDrawer->GetTextHeight();
    if (HasSelection()) {
        CBrush brush(kTextSelectionColour);
        CPen pen(PS_SOLID, 1, kTextSelectionColour);
        CBrush* pOldBrush = pDC->SelectBrush(&brush);
        CPen* pOldPen = pDC->SelectPen(&pen);
        // Sorted in local copies only, so a selection dragged backwards keeps its anchor for the
        // next drag.
        int c1 = m_nAnchorColumn, l1 = m_nAnchorLine, c2 = m_nEndColumn, l2 = m_nEndLine;
        if (l2 < l1 || (l2 == l1 && c2 < c1)) {
            std::swap(c1, c2);
            std::swap(l1, l2);
        }
        pDrawer->DrawSelection(pDC, m_box.left, m_box.top, c1, l1, c2, l2);
        // The old brush and pen go back before the local ones are destroyed at the end of this
        // block.
        pDC->SelectBrush(pOldBrush);
        pDC->SelectPen(pOldPen);
    }
    // Drawn after the selection so the grey does not cover the letters.
    pDrawer->Draw(m_box.left, m_box.top);
    if (bShowCaret && IsCaretPhaseOn())
        pDrawer->DrawCaret(m_box.left, m_box.top, m_nCaretColumn, m_nCaretLine, true);
}

bool CTextEditor::HitPosition(CDC* pDC, CPoint pt, int& nColumn, int& nLine)
{
    if (!m_box.PtInRect(pt))
        return false;
    std::unique_ptr<CTextDataDrawer> pDrawer = CreateDrawer(pDC, m_text, m_pStyles, m_dZoom, 0);
    pDrawer->HitTest(pt.x - m_box.left, pt.y - m_box.top, nColumn, nLine);
    return true;
}

bool CTextEditor::ClickAt(CDC* pDC, CPoint pt, bool bResetAnchor)
{
    int nColumn = 0;
    int nLine = 0;
    if (!HitPosition(pDC, pt, nColumn, nLine))
        return false;
    m_nCaretColumn = nColumn;
    m_nCaretLine = nLine;
    ClampCaret();
    // Without a reset the anchor stays, so the click stretches the selection to the new caret.
    if (bResetAnchor) {
        m_nAnchorColumn = m_nCaretColumn;
        m_nAnchorLine = m_nCaretLine;
    }
    m_nEndColumn = m_nCaretColumn;
    m_nEndLine = m_nCaretLine;
    return true;
}

void CTextEditor::DragTo(CDC* pDC, CPoint pt, UINT nFlags)
{
    // Bit 1 is the left mouse button; a move without it selects nothing.
    if ((nFlags & 1) == 0)
        return;
    int nColumn = 0;
    int nLine = 0;
    if (!HitPosition(pDC, pt, nColumn, nLine))
        return;
    m_nCaretColumn = nColumn;
    m_nCaretLine = nLine;
    ClampCaret();
    m_nEndColumn = m_nCaretColumn;
    m_nEndLine = m_nCaretLine;
}

bool CTextEditor::OnKey(UINT nKey, bool bShift)
{
    // Puts the anchor at the caret before the key moves it, so a Shift selection starts where the
    // caret was.
    if (bShift && !HasSelection())
        SetSelection(m_nCaretColumn, m_nCaretLine, m_nCaretColumn, m_nCaretLine);
    switch (nKey) {
    case 8:
        Backspace(false);
        break;
    case 13:
        NewLine();
        break;
    case 33:
        MoveToFirstLine();
        break;
    case 34:
        MoveToLastLine();
        break;
    case 35:
        m_nCaretColumn = INT_MAX;
        ClampCaret();
        break;
    case 36:
        m_nCaretColumn = 0;
        break;
    case 37:
        // On the first line a step left of column 0 gives -1, which the clamp turns back into 0;
        // on later lines it goes to the end of the line above.
        if (m_nCaretColumn > 0 || m_nCaretLine == 0) {
            MoveLeft();
            ClampCaret();
        } else {
            --m_nCaretLine;
            m_nCaretColumn = INT_MAX;
            ClampCaret();
        }
        break;
    case 38:
        MoveUp();
        break;
    case 39:
        // At the end of a line the caret wraps to the next one; on the last line the overshoot is
        // clamped.
        if (m_nCaretColumn >= lineLength(m_text, m_nCaretLine) && m_nCaretLine < m_text.GetLineCount() - 1) {
            ++m_nCaretLine;
            m_nCaretColumn = 0;
        } else {
            MoveRight();
            ClampCaret();
        }
        break;
    case 40:
        MoveDown();
        break;
    case 46:
        DeleteForward();
        break;
    default:
        break;
    }
    // With Shift the end follows the caret. Without it only editor keys drop the selection;
    // another code, such as 17 for Ctrl, leaves it in place.
    if (bShift) {
        m_nEndColumn = m_nCaretColumn;
        m_nEndLine = m_nCaretLine;
    } else if (texteditor_detail::isEditorKey(nKey)) {
        ClearSelection();
    }
    RestartCaret();
    return true;
}

bool CTextEditor::InsertChar(char32_t ch, bool bAllowControl)
{
    // Refused before anything is touched, so the selection and the modified flag survive.
    if (!bAllowControl && (ch < 32 || ch == 127))
        return false;
    m_bModified = true;
    if (HasSelection())
        DeleteSelection();
    m_text.InsertChar(m_nCaretColumn, m_nCaretLine, ch);
    ++m_nCaretColumn;
    ClampCaret();
    return true;
}

void CTextEditor::NewLine()
{
    m_bModified = true;
    if (HasSelection())
        DeleteSelection();
    m_text.SplitLine(m_nCaretColumn, m_nCaretLine);
    ++m_nCaretLine;
    m_nCaretColumn = 0;
    ClampCaret();
}

void CTextEditor::DeleteForward()
{
    m_bModified = true;
    if (!HasSelection()) {
        if (m_nCaretColumn < lineLength(m_text, m_nCaretLine))
            m_text.RemoveChar(m_nCaretColumn, m_nCaretLine);
        else if (m_nCaretLine < m_text.GetLineCount() - 1)
            m_text.JoinLines(m_nCaretLine);
    } else {
        DeleteSelection();
    }
    ClampCaret();
}

void CTextEditor::DeleteSelection()
{
    m_bModified = true;
    // Puts the caret at the later end, from where Backspace eats towards the anchor.
    NormaliseSelection();
    // One character at a time from the end backwards.
    while (HasSelection()) {
        const int nColumn = m_nCaretColumn;
        const int nLine = m_nCaretLine;
        Backspace(true);
        // The end follows the caret until it meets the anchor: columns 1 to 3 of "hello" take two
        // rounds and leave "hlo".
        m_nEndColumn = m_nCaretColumn;
        m_nEndLine = m_nCaretLine;
        // A caret that did not move has nothing left to remove; without this exit the loop would
        // not end.
        if (nColumn == m_nCaretColumn && nLine == m_nCaretLine)
            break;
    }
}

void CTextEditor::MoveUp()
{
    const int nOld = m_nCaretLine;
    --m_nCaretLine;
    ClampCaret();
    // The column is already cut to the new line's length here; the second clamp checks what an
    // override returns.
    m_nCaretColumn = ColumnForLine(m_nCaretColumn, nOld, m_nCaretLine);
    ClampCaret();
}

void CTextEditor::MoveDown()
{
    const int nOld = m_nCaretLine;
    ++m_nCaretLine;
    ClampCaret();
    m_nCaretColumn = ColumnForLine(m_nCaretColumn, nOld, m_nCaretLine);
    ClampCaret();
}

void CTextEditor::MoveToFirstLine()
{
    m_nCaretLine = 0;
    ClampCaret();
}

void CTextEditor::MoveToLastLine()
{
    m_nCaretLine = INT_MAX;
    ClampCaret();
}

void CTextEditor::Copy()
{
    if (HasSelection())
        SetClipboardText(GetSelectedText());
}

void CTextEditor::Cut()
{
    if (!HasSelection())
        return;
    // Must come first, as the deletion removes the text to be copied.
    Copy();
    DeleteSelection();
}

void CTextEditor::Paste()
{
    m_bModified = true;
    const CString strText = GetClipboardText();
    const std::u32string text = TextData::FromUtf8(std::string(strText.GetString()));
    // A carriage return matches neither branch, so CR LF makes one line break. The first accepted
    // character or line feed also replaces the selection.
    for (char32_t ch : text) {
        if (ch == 10)
            NewLine();
        else if (ch >= 32 && ch != 127)
            InsertChar(ch, false);
    }
}

CString CTextEditor::GetSelectedText() const
{
    int c1 = m_nAnchorColumn, l1 = m_nAnchorLine, c2 = m_nEndColumn, l2 = m_nEndLine;
    if (l2 < l1 || (l2 == l1 && c2 < c1)) {
        std::swap(c1, c2);
        std::swap(l1, l2);
    }
    std::u32string result;
    // Positions may lie outside the text because SetSelection stores them unchecked, hence the
    // clamps. From column 1 of "abc" to column 2 of "def" below gives "bc", CR LF, "de".
    for (int l = l1; l <= l2 && l < m_text.GetLineCount(); ++l) {
        const std::u32string line = m_text.GetLine(l);
        const int nFrom = std::clamp(l == l1 ? c1 : 0, 0, static_cast<int>(line.size()));
        const int nTo = std::clamp(l == l2 ? c2 : static_cast<int>(line.size()), nFrom, static_cast<int>(line.size()));
        result += line.substr(static_cast<size_t>(nFrom), static_cast<size_t>(nTo - nFrom));
        if (l < l2)
            result += U"\r\n";
    }
    return CString(TextData::ToUtf8(result).c_str());
}

bool CTextEditor::HasSelection() const
{
    return m_nAnchorColumn != m_nEndColumn || m_nAnchorLine != m_nEndLine;
}

bool CTextEditor::IsCaretAtEnd() const
{
    return m_nCaretLine >= m_text.GetLineCount() - 1 && m_nCaretColumn >= lineLength(m_text, m_nCaretLine);
}

void CTextEditor::RestartCaret()
{
    m_nBlinkStart = texteditor_detail::nowNanoseconds();
    if (m_pView)
        m_pView->StartViewTimer(kTimerCaret, kCaretPeriodMs);
}

bool CTextEditor::IsCaretPhaseOn() const
{
    // 0 to 499 ms gives 0 and shows the caret; 500 to 999 ms gives 1 and hides it.
    const std::int64_t k = (texteditor_detail::nowNanoseconds() - m_nBlinkStart) / 500000000;
    return k % 2 == 0;
}

void CTextEditor::SetCaret(int nColumn, int nLine)
{
    m_nCaretColumn = nColumn;
    m_nCaretLine = nLine;
    ClampCaret();
}

void CTextEditor::GetSelection(int& nAnchorColumn, int& nAnchorLine, int& nEndColumn, int& nEndLine) const
{
    nAnchorColumn = m_nAnchorColumn;
    nAnchorLine = m_nAnchorLine;
    nEndColumn = m_nEndColumn;
    nEndLine = m_nEndLine;
}

void CTextEditor::SetSelection(int nAnchorColumn, int nAnchorLine, int nEndColumn, int nEndLine)
{
    m_nAnchorColumn = nAnchorColumn;
    m_nAnchorLine = nAnchorLine;
    m_nEndColumn = nEndColumn;
    m_nEndLine = nEndLine;
}

void CTextEditor::NormaliseSelection()
{
    int c1 = m_nAnchorColumn, l1 = m_nAnchorLine, c2 = m_nEndColumn, l2 = m_nEndLine;
    if (l2 < l1 || (l2 == l1 && c2 < c1)) {
        std::swap(c1, c2);
        std::swap(l1, l2);
    }
    SetSelection(c1, l1, c2, l2);
    m_nCaretColumn = c2;
    m_nCaretLine = l2;
}

void CTextEditor::ClearSelection()
{
    // Any equal pair would do; the caret is left alone.
    SetSelection(0, 0, 0, 0);
}

} // namespace bv
