// The note cursor of insert mode: a grey head outline with its ledger lines
// on the staff position under the mouse, drawn in exclusive-or mode so that
// drawing the same picture again at the same place removes it.
#pragma once

#include "UI/Drawing/ScoreDrawContext.h"

#include "AfxGeometry.h"

namespace bv {

class CDC;

// What the cursor asks of the staff row it is drawn on.
class IInsertionCursorRow
{
public:
    virtual ~IInsertionCursorRow() = default;
    // The row's key registered with the drawing context.
    virtual LayoutKey GetLayoutKey() const = 0;
    // The bottom-line position and line count of the row's measure at x
    // (score units from the row's start); false when there is none.
    virtual bool GetMeasureLinesAt(int x, int& bottomLine, int& lineCount) const = 0;
};

class InsertionCursor
{
public:
    explicit InsertionCursor(ScoreDrawContext* context = nullptr) : m_pContext(context) {}

    // Erase skip 1 (the first erasure after a repaint has nothing to
    // erase), draw skip 0, not visible.
    void Reset();
    // At the current points; stores the staff position it computed.
    void Draw(int rowStart, const IInsertionCursorRow& row, bool tablature);
    // At the previous points, with the erase-skip counter.
    void Erase(int rowStart, const IInsertionCursorRow& row, bool tablature);
    // The same on a device context bound for the call.
    void DrawOn(CDC* pDC, int rowStart, const IInsertionCursorRow& row, bool tablature);
    void EraseOn(CDC* pDC, int rowStart, const IInsertionCursorRow& row, bool tablature);

    ScoreDrawContext* GetContext() const { return m_pContext; }
    void SetContext(ScoreDrawContext* context) { m_pContext = context; }

    // The staff position of the last drawing.
    int position = 0;
    CPoint previousView;
    CPoint previousScore;
    CPoint currentView;
    CPoint currentScore;
    int eraseSkip = 1;
    int drawSkip = 0;
    bool visible = false;

private:
    // Whether anything was drawn.
    bool Paint(int viewY, int scoreX, int rowStart, const IInsertionCursorRow& row, bool tablature, int& counter,
               bool store);

    ScoreDrawContext* m_pContext = nullptr;
};

} // namespace bv
