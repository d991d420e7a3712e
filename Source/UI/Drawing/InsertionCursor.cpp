/*
 * Draws and removes the insert cursor through one routine, Paint, which Draw feeds with the
 * current points and Erase with the previous ones. As the picture is combined in exclusive-or
 * mode, an erasure must repeat the row, row start and mode of the drawing it undoes. Two counters
 * let either pass be skipped. Staff geometry comes from the shared drawing context, which must be
 * bound to a device first; DrawOn and EraseOn do that binding themselves.
 */
#include "UI/Drawing/InsertionCursor.h"

#include "GDI/DC.h"

namespace bv {

namespace insertioncursor {

constexpr int kOwnStaff = 0x80000;
constexpr int kReach = 11;
constexpr COLORREF kGrey = 0x808080;
constexpr int kRasterXor = 7;

} // namespace insertioncursor

void InsertionCursor::Reset()
{
    eraseSkip = 1;
    drawSkip = 0;
    visible = false;
}

void InsertionCursor::Draw(int rowStart, const IInsertionCursorRow& row, bool tablature)
{
    Paint(currentView.y, currentScore.x, rowStart, row, tablature, drawSkip, true);
}

void InsertionCursor::Erase(int rowStart, const IInsertionCursorRow& row, bool tablature)
{
    Paint(previousView.y, previousScore.x, rowStart, row, tablature, eraseSkip, false);
}

void InsertionCursor::DrawOn(CDC* pDC, int rowStart, const IInsertionCursorRow& row, bool tablature)
{
    if (m_pContext == nullptr)
        return;
    m_pContext->Attach(pDC, false, false);
    Draw(rowStart, row, tablature);
    m_pContext->Detach();
}

void InsertionCursor::EraseOn(CDC* pDC, int rowStart, const IInsertionCursorRow& row, bool tablature)
{
    if (m_pContext == nullptr)
        return;
    m_pContext->Attach(pDC, false, false);
    Erase(rowStart, row, tablature);
    m_pContext->Detach();
}

bool InsertionCursor::Paint(int viewY, int scoreX, int rowStart, const IInsertionCursorRow& row, bool tablature,
                            int& counter, bool store)
{
    // An invisible cursor returns before the counter is touched, so a pending skip waits for the
    // next visible pass.
    if (!visible || m_pContext == nullptr)
        return false;
    ScoreDrawContext& context = *m_pContext;
    context.SetCurrentObject(row.GetLayoutKey());
    context.MoveToStaffX();
    const int p = tablature ? context.YToLinePosition(viewY)
                            : context.YToStaffPosition(viewY, false, insertioncursor::kOwnStaff);
    // Stored ahead of the skip and range tests, so position follows the mouse even when nothing is
    // drawn.
    if (store)
        position = p;
    if (counter > 0) {
        --counter;
        return false;
    }
    const StaffGeometry* staff = context.GetCurrentStaffGeometry();
    // Both converters return p with the own-staff bit set, so the limits need that bit too or the
    // comparison would fail. A staff from 0x8000 to 0x8008 with a reach of 11 admits 0x7FF5 to
    // 0x8013; tablature has no reach beyond its lines.
    const int bottom = (staff != nullptr ? staff->bottomPosition : 0x8000) | insertioncursor::kOwnStaff;
    const int top = (staff != nullptr ? staff->topPosition : 0x8008) | insertioncursor::kOwnStaff;
    const int m = tablature ? 0 : insertioncursor::kReach;
    if (p < bottom - m || p > top + m)
        return false;
    const int x = scoreX - rowStart;
    context.PushRasterOp(insertioncursor::kRasterXor);
    context.PushBrush(insertioncursor::kGrey);
    context.PushPen(insertioncursor::kGrey, 0, PS_SOLID);
    if (!tablature) {
        int b = 0x8000;
        int lines = 1;
        if (!row.GetMeasureLinesAt(x, b, lines)) {
            b = 0x8000;
            lines = 1;
        }
        // There are two positions to a space: five lines from 0x8000 give a top line of 0x8008.
        const int t = b + 2 * (lines - 1);
        const int head = p & 0xFFFF;
        context.DrawLedgerLines(x, head, head, head, head, 0, b, t);
    }
    context.DrawPreviewHead(x, p);
    context.PopPens(1);
    context.PopBrushes(1);
    context.PopRasterOps(1);
    return true;
}

} // namespace bv
