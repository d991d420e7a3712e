// Barlines with their repeat dots, endings, measure numbers and jumps.
#include "UI/Drawing/ScoreDrawContext.h"

#include "UI/Drawing/DrawArithmetic.h"

#include "GDI/DC.h"

#include <algorithm>

namespace bv {

// The x origin is absolute while the ranges count from the staff's start, so that start is
// subtracted first. An index outside the page counts as not shown.
bool ScoreDrawContext::StaffShownAtOrigin(int staffIndex) const
{
    const PageGeometry* page = CurrentPage();
    if (page == nullptr || staffIndex < 0 || staffIndex >= static_cast<int>(page->staves.size()))
        return false;
    const StaffGeometry& staff = page->staves[staffIndex];
    return staff.IsShownAt(m_xOrigin - staff.horizontalStart);
}

// Works at the current x origin, which the caller has to place first. The kind is reduced to what
// fits its place in the line, then the strokes are set around X: 1 is one thin stroke, 2 two thin,
// 3 thin and thick, 4 thick and thin with dots on the right, 5 its mirror image, 6 dots on both
// sides. Kinds 7 and 8 have no picture of their own and are turned into one of the others.
void ScoreDrawContext::DrawBarline(int kind, bool lineStart, bool lineEnd)
{
    if (m_pDC == nullptr || kind <= 0 || kind > 8)
        return;
    if (lineStart && kind >= 2)
        kind = 1;
    // At the end of a line the half that belongs to the next measure is dropped: 4 becomes a plain
    // stroke, 6 keeps its left-hand dots as 5, and 7 and 8 become 2 and 3.
    if (lineEnd) {
        if (kind == 4)
            kind = 1;
        else if (kind == 6)
            kind = 5;
        else if (kind == 7)
            kind = 2;
        else if (kind == 8)
            kind = 3;
    } else if (kind == 7 || kind == 8) {
        kind = 4;
    }
    const double s = m_scale;
    // The lower limits keep strokes and gaps visible at small scales. At a scale of 2 the values
    // are thin 1, gap 3, dotGap 3, thick 5, e 2, f 1 and g 3.
    const int thin = std::max(1, TruncToInt(s * 91 / 100));
    const int gap = std::max(1, TruncToInt(s * 182 / 100));
    const int dotGap = std::max(2, TruncToInt(s * 182 / 100));
    const int thick = std::max(3, TruncToInt(s * 274 / 100));
    const int nGap = 1 + TruncToInt(s * 182 / 100);
    const int e = nGap < 4 ? 1 : nGap / 2;
    const int nThin = 1 + TruncToInt(s * 91 / 100);
    const int f = nThin < 4 ? 1 : nThin / 2;
    const int g = std::max(2, (1 + TruncToInt(s * 274 / 100)) / 2);
    const int X = DeviceX(0);
    switch (kind) {
    case 1:
        DrawBarlineStroke(X, thin, lineStart);
        break;
    case 2:
        // With the numbers above, the strokes start at X - 3 and X + 1 and are one unit wide,
        // which leaves the gap of 3 between them.
        DrawBarlineStroke(X - f - e, thin, lineStart);
        DrawBarlineStroke(X - e + gap, thin, lineStart);
        break;
    case 3:
        DrawBarlineStroke(X - g, thick, lineStart);
        // Strokes are placed by their left edge, so one to the left of the thick stroke must also
        // subtract its own width: thick starts at X - 3, thin at X - 3 - 1 - 3 = X - 7.
        DrawBarlineStroke(X - g - thin - gap, thin, lineStart);
        break;
    case 4:
        DrawBarlineStroke(X - g, thick, lineStart);
        DrawBarlineStroke(X + g + gap, thin, lineStart);
        DrawRepeatDots(X + g + 2 * gap + dotGap + thin);
        break;
    case 5:
        DrawBarlineStroke(X - g, thick, lineStart);
        DrawBarlineStroke(X - g - thin - gap, thin, lineStart);
        DrawRepeatDots(X - g - 2 * gap - dotGap - thin);
        break;
    case 6:
        DrawBarlineStroke(X - g, thick, lineStart);
        DrawBarlineStroke(X + g + gap, thin, lineStart);
        DrawBarlineStroke(X - g - thin - gap, thin, lineStart);
        DrawRepeatDots(X + g + 2 * gap + dotGap + thin);
        DrawRepeatDots(X - g - 2 * gap - dotGap - thin);
        break;
    default:
        break;
    }
}

// Draws one rectangle per shown staff of the line and stretches it up to the staff above where the
// two are joined. The loop starts at the current staff and spans its rowsInLine, so the line's
// first row must be current to reach the whole line. At a line start the shown staves are joined
// regardless of their flags.
int ScoreDrawContext::DrawBarlineStroke(int deviceX, int width, bool lineStart)
{
    const PageGeometry* page = CurrentPage();
    if (m_pDC == nullptr || page == nullptr || page->staves.empty())
        return width;
    const int n = static_cast<int>(page->staves.size());
    const int first = std::clamp(m_currentStaff, 0, n - 1);
    const int last = std::min(n - 1, first + std::max(1, page->staves[first].rowsInLine) - 1);
    // Half the thickness of a staff line, added at both ends so that the stroke covers the outer
    // edges of the top and bottom lines.
    const int h = std::max(1, Scaled(91)) >> 1;
    for (int i = first; i <= last; ++i) {
        const StaffGeometry& staff = page->staves[i];
        if (!StaffShownAtOrigin(i))
            continue;
        int join = 0;
        if (i > first && (lineStart || (staff.flags & kStaffJoinsAbove) != 0)) {
            if (StaffShownAtOrigin(i - 1)) {
                join = 1;
            } else if (lineStart || (page->staves[i - 1].flags & kStaffMayPassThrough) != 0) {
                // Hidden staves can be crossed to reach a shown one. With staff 0 shown, 1 hidden
                // but passable and 2 joined above, j stops at 0, join becomes 2 and the stroke
                // runs from the top of staff 0 to the bottom of staff 2.
                for (int j = i - 2; j >= first; --j) {
                    if (StaffShownAtOrigin(j)) {
                        join = i - j;
                        break;
                    }
                    // A hidden staff that may not be passed ends the search with join still 0, so
                    // the stroke covers its own staff alone.
                    if (!lineStart && (page->staves[j].flags & kStaffMayPassThrough) == 0)
                        break;
                }
            }
        }
        const int top = page->staves[i - join].topLineY - h;
        const int bottom = staff.BottomLineY() + h;
        m_pDC->Rectangle(deviceX, top, deviceX + width, bottom);
    }
    return width;
}

void ScoreDrawContext::DrawRepeatDots(int deviceX)
{
    const PageGeometry* page = CurrentPage();
    if (m_pDC == nullptr || page == nullptr || page->staves.empty())
        return;
    PrepareStaffFonts(CurrentSpacing());
    const int n = static_cast<int>(page->staves.size());
    const int first = std::clamp(m_currentStaff, 0, n - 1);
    const int last = std::min(n - 1, first + std::max(1, page->staves[first].rowsInLine) - 1);
    for (int i = first; i <= last; ++i) {
        if (!StaffShownAtOrigin(i))
            continue;
        const StaffGeometry& staff = page->staves[i];
        const int d = staff.lineSpacing;
        // The dots lie in the second and third spaces: a spacing of 10 puts them 15 and 25 below
        // the top line, on either side of the line at 20.
        GlyphDot(deviceX, staff.topLineY + d + d / 2);
        GlyphDot(deviceX, staff.topLineY + 2 * d + d / 2);
    }
}

void ScoreDrawContext::DrawEnding(bool lineStart, bool lineEnd, DWORD endingNumbers, bool closesEnding)
{
    if (m_pDC == nullptr)
        return;
    const int X = DeviceX(0);
    const int thin = std::max(1, Scaled(91));
    // The opening bracket belongs to the measure that follows, so it is left out at the end of a
    // line; the closing hook belongs to the measure before and is left out at the start of one.
    if (endingNumbers != 0 && !lineEnd)
        DrawEndingNumbers(X, endingNumbers, thin);
    const StaffGeometry* staff = GetCurrentStaffGeometry();
    if (closesEnding && !lineStart && staff != nullptr) {
        const int y0 = staff->topLineY;
        const int d = staff->lineSpacing;
        // Shifted left of the barline, clear of a bracket that opens at X for the next ending.
        const int xl = X - std::max(1, Scaled(182));
        // The hook reaches from a quarter space to four and a quarter spaces above the top line:
        // y0 100 and d 8 give 98 and 66. Multiplying by 4 first keeps the quarters until the last
        // division.
        const int H = (4 * y0 - 17 * d) / 4;
        m_pDC->Rectangle(xl, (4 * y0 - d) / 4, xl + thin, H);
        m_pDC->Rectangle(xl, H, xl - 2 * d, H + thin);
    }
}

void ScoreDrawContext::DrawEndingNumbers(int deviceX, DWORD endingNumbers, int thin)
{
    if (m_pDC == nullptr)
        return;
    const StaffGeometry* staff = GetCurrentStaffGeometry();
    if (staff == nullptr)
        return;
    CString text;
    for (int k = 0; k < 32; ++k) {
        // Bit k stands for ending k + 1, so a mask of 5 gives " 1. 3.".
        if (endingNumbers & (DWORD(1) << k)) {
            CString number;
            number.Format(" %i.", k + 1);
            text += number;
        }
    }
    const int y0 = staff->topLineY;
    const int d = staff->lineSpacing;
    PrepareStaffFonts(d);
    TextLeft(deviceX, y0 - 2 * d, 5, text);
    // The same heights as in DrawEnding, so that both ends of a bracket lie level; change the two
    // together.
    const int H = (4 * y0 - 17 * d) / 4;
    m_pDC->Rectangle(deviceX, (4 * y0 - d) / 4, deviceX + thin, H);
    m_pDC->Rectangle(deviceX, H, deviceX + 4 * d, H + thin);
}

void ScoreDrawContext::DrawMeasureNumber(int number)
{
    if (m_pDC == nullptr || number < 1)
        return;
    const StaffGeometry* staff = GetCurrentStaffGeometry();
    if (staff == nullptr)
        return;
    PrepareStaffFonts(staff->lineSpacing);
    CString text;
    text.Format("%i", number);
    // Half a space above the top line, at the current x origin.
    TextCentred(DeviceX(0), (2 * staff->topLineY - staff->lineSpacing) / 2, 4, text);
}

void ScoreDrawContext::DrawJump(int x, int finePosition, int kind)
{
    if (m_pDC == nullptr)
        return;
    const int d = CurrentSpacing();
    PrepareStaffFonts(d);
    const int y = FinePositionToY(finePosition);
    const int X = DeviceX(x);
    // Kinds 1 to 5 and 7 pass an x one line space further right, the others x itself. A number
    // without a case, such as 10, draws nothing.
    switch (kind) {
    case 1: TextRight(X + d, y, 10, CString("d.c. al coda")); break;
    case 2: TextRight(X + d, y, 10, CString("d.s. al coda")); break;
    case 3: TextRight(X + d, y, 10, CString("d.c. al fine")); break;
    case 4: TextRight(X + d, y, 10, CString("d.c. al segno")); break;
    case 5: TextRight(X + d, y, 10, CString("Fine")); break;
    case 6: GlyphSegno(X, y); break;
    case 7: TextRight(X + d, y, 10, CString("d.s. al fine")); break;
    case 8: GlyphCoda(X, y); break;
    case 9: DrawToCoda(X, y); break;
    case 11: TextCentred(X, y, 10, CString("D.C.")); break;
    case 12: TextCentred(X, y, 10, CString("D.S.")); break;
    default: break;
    }
}

} // namespace bv
