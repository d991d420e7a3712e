// The in-place text editor: a copy of the lines of a text, lyric or
// rehearsal mark being typed, with a caret, a selection and the view's
// timer 3 blinking the caret. It never changes the score; the editing
// context turns its text into an edit when the typing ends.
#pragma once

#include "AfxGeometry.h"
#include "AfxString.h"
#include "Score/Chunks/TextChunk.h"
#include "UI/Drawing/TextStyleRecord.h"

#include <cstdint>
#include <memory>

namespace bv {

class CDC;
class CTextDataDrawer;
class IEditingContextView;

// The view timer of the caret and its period.
constexpr UINT kTimerCaret = 3;
constexpr UINT kCaretPeriodMs = 500;
// The grey of the selection.
constexpr COLORREF kTextSelectionColour = 0xAAAAAA;

class CTextEditor
{
public:
    // At (x, y) view pixels; empty text of style 0.
    CTextEditor(int x, int y, double dZoom, IEditingContextView* pView, const TextStyleArray* pStyles);
    virtual int MoveRight();
    virtual int MoveLeft();
    virtual void ClampCaret();
    virtual int ColumnForLine(int nColumn, int nOldLine, int nNewLine);
    virtual void Backspace(bool bForce);
    virtual std::unique_ptr<CTextDataDrawer> CreateDrawer(CDC* pDC, const TextData& text,
                                                          const TextStyleArray* pStyles, double dZoom, int nFlags);
    virtual ~CTextEditor();
    CTextEditor(const CTextEditor&) = delete;
    CTextEditor& operator=(const CTextEditor&) = delete;

    void Draw(CDC* pDC, bool bShowCaret);
    // Places the caret at the point; false outside the box.
    bool ClickAt(CDC* pDC, CPoint pt, bool bResetAnchor);
    void DragTo(CDC* pDC, CPoint pt, UINT nFlags);
    // Virtual-key codes 8, 13, 33-40, 46; always true.
    bool OnKey(UINT nKey, bool bShift);
    bool InsertChar(char32_t ch, bool bAllowControl);
    void NewLine();
    void DeleteForward();
    void DeleteSelection();
    void MoveUp();
    void MoveDown();
    void MoveToFirstLine();
    void MoveToLastLine();

    void Copy();
    void Cut();
    void Paste();
    // The selected characters, lines joined by CR LF, as UTF-8.
    CString GetSelectedText() const;
    bool HasSelection() const;
    bool IsCaretAtStart() const { return m_nCaretColumn == 0 && m_nCaretLine == 0; }
    bool IsCaretAtEnd() const;
    void RestartCaret();
    // Whether the caret shows at this moment (the even half-seconds since the
    // last restart).
    bool IsCaretPhaseOn() const;

    const TextData& GetText() const { return m_text; }
    TextData& GetText() { return m_text; }
    void SetText(const TextData& text) { m_text = text; }
    CPoint GetOrigin() const { return m_origin; }
    const CRect& GetBox() const { return m_box; }
    bool IsModified() const { return m_bModified; }
    void SetModified(bool bModified) { m_bModified = bModified; }
    int GetCaretColumn() const { return m_nCaretColumn; }
    int GetCaretLine() const { return m_nCaretLine; }
    void SetCaret(int nColumn, int nLine);
    // Anchor and end of the selection.
    void GetSelection(int& nAnchorColumn, int& nAnchorLine, int& nEndColumn, int& nEndLine) const;
    void SetSelection(int nAnchorColumn, int nAnchorLine, int nEndColumn, int nEndLine);
    char GetSeparator() const { return m_chSeparator; }
    void SetSeparator(char ch) { m_chSeparator = ch; }

private:
    // Anchor := the earlier position, end := the later, caret at the end.
    void NormaliseSelection();
    void ClearSelection();
    bool HitPosition(CDC* pDC, CPoint pt, int& nColumn, int& nLine);

    // Fields, in order.
    std::int64_t m_nBlinkStart = 0;
    bool m_bModified = false;
    CPoint m_origin;
    CRect m_box;
    TextData m_text;
    const TextStyleArray* m_pStyles = nullptr;
    int m_nCaretColumn = 0;
    int m_nCaretLine = 0;
    int m_nAnchorColumn = 0;
    int m_nEndColumn = 0;
    int m_nAnchorLine = 0;
    int m_nEndLine = 0;
    double m_dZoom = 100.0;
    IEditingContextView* m_pView = nullptr;
    char m_chSeparator = 0;
};

} // namespace bv
