// Placing, drawing and hit-testing of a laid-out line.
#include "Score/Model/SystemLayout.h"

#include "Score/Model/LayoutSeams.h"
#include "Score/Model/PageLayout.h"
#include "Score/Model/Part.h"
#include "Score/Model/Properties.h"
#include "Score/Model/Staff.h"
#include "Score/Model/StaffRowLayout.h"
#include "UI/Drawing/ScoreDrawContext.h"

#include <algorithm>
#include <limits>

namespace bv {

namespace {

// What a row shows as its staff name under option 8240; false for nothing.
bool LineStaffNameText(int nOption, bool bFirstLineOfPart, CStaff& staff, CString& text, bool& bAbbreviated)
{
    // The regular index is zero-based, so the staff with index 2 shows "3." under option 4.
    const int nNumber = staff.GetRegularIndex() + 1;
    if (bFirstLineOfPart) {
        switch (nOption) {
        case 0:
        case 1:
            text = staff.GetName();
            bAbbreviated = false;
            return true;
        case 2:
        case 3:
            text = staff.GetShortName();
            bAbbreviated = true;
            return true;
        case 4:
            text.Format("%i.", nNumber);
            bAbbreviated = true;
            return true;
        default:
            return false;
        }
    }
    // On later lines options 1 and 3 fall to the default and show nothing, so they name the staff
    // on the part's first line only. Option 0 goes from the full name to the short one, while 2
    // and 4 repeat what the first line showed.
    switch (nOption) {
    case 0:
    case 2:
        text = staff.GetShortName();
        bAbbreviated = true;
        return true;
    case 4:
        text.Format("%i.", nNumber);
        bAbbreviated = true;
        return true;
    default:
        return false;
    }
}

} // namespace

// Moves the context's Y cursor down past this line while the rows place themselves in order from
// top to bottom. With a space above of 20 and a margin of 5, the cursor advances 25 before the
// first row and 5 after the last.
void SystemLayout::PlaceInView(ScoreDrawContext& context)
{
    context.AdvanceYCursor(m_nSpaceAbove + m_nLineMargin);
    for (StaffRowLayout* pRow : m_rows)
        pRow->PlaceInView(context);
    context.AdvanceYCursor(m_nLineMargin);
    // Comes last, once the rows have been placed.
    BuildStaffSnapshot();
}

void SystemLayout::UpdateRowMetrics(ScoreDrawContext& context)
{
    for (StaffRowLayout* pRow : m_rows)
        pRow->UpdateMetrics(context);
}

void SystemLayout::DrawLineFrame(ScoreDrawContext& context)
{
    if (!m_rows.empty())
        context.MarkLineFrame(m_rows.front(), m_rows.back());
}

void SystemLayout::DrawLineBracket(ScoreDrawContext& context)
{
    if (!m_rows.empty())
        context.MarkLineBracket(m_rows.front(), m_rows.back());
}

// Names the rows that have a staff and are not ossias. Without a page, part or document the option
// reads as 0, which gives full names on the first line and short names later.
void SystemLayout::DrawStaffNames(ScoreDrawContext& context)
{
    CPart* pPart = m_pPage ? m_pPage->GetPart() : nullptr;
    IPropertiesOwner* pDoc = pPart ? pPart->GetDocumentProperties() : nullptr;
    const int nOption = pDoc ? pDoc->GetOptionInt(kOptionShowPartNames) : 0;
    const bool bFirst = IsFirstOfPart();
    const int x = m_nNamesOffset + (m_pPage ? m_pPage->GetFormat().leftMargin : 0);
    for (StaffRowLayout* pRow : m_rows) {
        CStaff* pStaff = pRow->GetStaff();
        if (!pStaff || pStaff->IsOssia())
            continue;
        CString text;
        bool bAbbreviated = false;
        if (LineStaffNameText(nOption, bFirst, *pStaff, text, bAbbreviated))
            context.DrawStaffName(pRow, text, x, bAbbreviated);
    }
}

void SystemLayout::Draw(ScoreDrawContext& context, ScoreContext* pEditing, const RECT* pClip)
{
    // Returning here keeps the colour and origin stacks balanced, and it lets the code below use
    // front() and back() freely.
    if (m_rows.empty())
        return;
    context.PushObjectColors(8, -1, 0);

    // Brackets and braces.
    const StaffRowLayout* pBracketStart = nullptr;
    // The brace start is kept as an index, not a pointer, because the rows it spans are walked
    // again when the brace ends.
    int nBraceStart = -1;
    for (int r = 0; r < GetRowCount(); ++r) {
        StaffRowLayout* pRow = m_rows[static_cast<std::size_t>(r)];
        const std::uint32_t nFlags = pRow->GetGroupFlags();
        // The FIRST flag is tested before LAST, so a group of a single row that carries both flags
        // is still drawn. A LAST flag with no start seen before it draws nothing.
        if (nFlags & STAFFGROUP_BRACKET_FIRST)
            pBracketStart = pRow;
        if ((nFlags & STAFFGROUP_BRACKET_LAST) && pBracketStart)
            context.DrawStaffBracket(pBracketStart, pRow);
        if (nFlags & STAFFGROUP_BRACE_FIRST)
            nBraceStart = r;
        if ((nFlags & STAFFGROUP_BRACE_LAST) && nBraceStart >= 0) {
            // One bracketed row within the span is enough to set bOutside. For a brace over rows 2
            // to 4 with a bracket flag on row 3 alone, it is true.
            bool bOutside = false;
            for (int k = nBraceStart; k <= r; ++k)
                if (m_rows[static_cast<std::size_t>(k)]->GetGroupFlags() &
                    (STAFFGROUP_BRACKET | STAFFGROUP_BRACKET_FIRST | STAFFGROUP_BRACKET_LAST))
                    bOutside = true;
            context.DrawBrace(m_rows[static_cast<std::size_t>(nBraceStart)], pRow, bOutside);
        }
    }

    // Must stay before the origin shift below: the names take their x from the page margin and
    // m_nNamesOffset, without the left indent.
    DrawStaffNames(context);

    context.PushXOrigin();
    context.SetXOrigin(context.GetXOrigin() + m_nLeftIndent);
    // The staves get a pass of their own, so those of all rows are drawn before the first row's
    // chunks.
    for (StaffRowLayout* pRow : m_rows)
        pRow->DrawStaff(context, pEditing);

    SystemLayout* pPreviousLine = m_pPage ? m_pPage->PreviousLine(this, true) : nullptr;
    StaffRowLayout* pPreviousRow = pPreviousLine ? pPreviousLine->FirstRegularRow() : nullptr;
    StaffRowLayout* pFirstRegular = FirstRegularRow();
    CPart* pPart = m_pPage ? m_pPage->GetPart() : nullptr;
    IPropertiesOwner* pDoc = pPart ? pPart->GetDocumentProperties() : nullptr;
    // A stored value of 0 turns the lyric links on, and so does a missing document.
    const bool bLyrics = (pDoc ? pDoc->GetOptionInt(kOptionLyric) : 0) == 0;
    for (StaffRowLayout* pRow : m_rows) {
        pRow->DrawChunks(context, pEditing, pClip);
        if (bLyrics)
            pRow->DrawLyricLinks(context);
        if (pEditing) {
            if (pEditing->ShowsVelocityLane())
                pRow->DrawVelocityGuides(context);
            // The tempo lane is drawn once per line, at the first regular row. It also gets the
            // first regular row of the previous line, or null if there is none.
            if (pEditing->ShowsTempoLane() && pRow == pFirstRegular)
                pRow->DrawTempoLane(context, pPreviousRow);
        }
    }
    // Runs once per line, on the last row, after the chunks of all rows have been drawn.
    m_rows.back()->DrawSpanningChunks(context, pClip);

    if (pEditing && pEditing->GetCurrentLine() == this) {
        if (pEditing->IsShapeHandleMode()) {
            StaffRowLayout* pCurrent = pEditing->GetCurrentRow();
            // The editing context's current row may lie outside this line, so its membership is
            // checked first.
            if (pCurrent && IndexOfStaffRow(pCurrent) >= 0)
                pCurrent->DrawDisplayItems(context);
        }
        // Stores the rectangles that FindStaffAtPoint tests, so that hit-testing depends on a draw
        // having been made in this mode.
        if ((GetPaletteEditMode() & kEditModeSnapshotRects) && m_pSnapshotPool) {
            context.SetCurrentObject(m_rows.front());
            for (std::int32_t nIndex : m_snapshot)
                if (StaffSnapshot* pRecord = m_pSnapshotPool->Get(nIndex))
                    pRecord->drawnRect = context.GetSnapshotRect(pRecord->position);
        }
    }
    context.PopXOrigin();
    context.PopColors(1);
}

// Finds the row nearest to the point and returns the squared distance to it, 0 inside a row. At
// scale 100, a point 30 left of and 40 above a row gives 900 + 1600 = 2500; at scale 200 the
// vertical part shrinks to 20 and the result is 1300. With no rows, pRow is null and the result 0,
// so test pRow first.
std::uint32_t SystemLayout::RowDistance(const CPoint& point, ScoreDrawContext& context, StaffRowLayout*& pRow) const
{
    pRow = nullptr;
    double dBest = 0;
    const double dZoom = context.GetScale() > 0 ? context.GetScale() : 100.0;
    for (StaffRowLayout* pEach : m_rows) {
        context.SetCurrentObject(pEach);
        const CRect& extent = pEach->GetExtent();
        double d = 0;
        if (point.x < extent.left)
            d += double(point.x - extent.left) * double(point.x - extent.left);
        if (point.x > extent.right)
            d += double(point.x - extent.right) * double(point.x - extent.right);
        const int nTop = context.PositionToY(pEach->GetTopLine() | 0x80000);
        const int nBottom = context.PositionToY(pEach->GetBottomLine() | 0x80000);
        if (point.y < nTop) {
            const double dy = double(nTop - point.y) * 100.0 / dZoom;
            d += dy * dy;
        }
        if (point.y > nBottom) {
            const double dy = double(nBottom - point.y) * 100.0 / dZoom;
            d += dy * dy;
        }
        // The strict comparison lets the upper row win a tie.
        if (!pRow || d < dBest) {
            pRow = pEach;
            dBest = d;
        }
    }
    // Clamped before the cast, because converting a double beyond the range of the integer type is
    // undefined.
    const double dMax = static_cast<double>(std::numeric_limits<std::uint32_t>::max());
    return static_cast<std::uint32_t>(std::min(dBest, dMax));
}

// Unlike RowDistance, this accepts only a direct hit: x within the row's extent and a staff step
// from 0 to 8, both ends included. Otherwise it returns null.
StaffRowLayout* SystemLayout::FindRowAt(const CPoint& point, ScoreDrawContext& context) const
{
    for (StaffRowLayout* pRow : m_rows) {
        const CRect& extent = pRow->GetExtent();
        if (point.x < extent.left || point.x > extent.right)
            continue;
        context.SetCurrentObject(pRow);
        const int nStep = context.YToStaffPosition(point.y, true, 0x80000) - 0x88000;
        if (nStep >= 0 && nStep <= 8)
            return pRow;
    }
    return nullptr;
}

StaffSnapshot* SystemLayout::FindStaffAtPoint(const CPoint& point) const
{
    if (!m_pSnapshotPool)
        return nullptr;
    for (std::int32_t nIndex : m_snapshot) {
        StaffSnapshot* pRecord = m_pSnapshotPool->Get(nIndex);
        if (!pRecord)
            continue;
        const CRect& r = pRecord->drawnRect;
        // Right and bottom edges are excluded, so rectangles that touch never both match. With
        // left 10 and right 20, x = 19 hits and x = 20 does not.
        if (point.x >= r.left && point.x < r.right && point.y >= r.top && point.y < r.bottom)
            return pRecord;
    }
    return nullptr;
}

void SystemLayout::CollectMeasuresInRect(ISelectionRect& selection, ScoreDrawContext& context)
{
    for (StaffRowLayout* pRow : m_rows)
        pRow->CollectMeasuresInRect(selection, context);
}

void SystemLayout::CollectChunksInRect(ISelectionRect& selection, ScoreDrawContext& context, int a, int b, int c)
{
    for (StaffRowLayout* pRow : m_rows)
        pRow->CollectChunksInRect(selection, context, a, b, c);
}

} // namespace bv
