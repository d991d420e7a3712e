// Note heads, accidentals, stems with flags and tremolo strokes, dots,
// articulations, ledger lines, cross-staff lines, the preview head, beams
// and tremolo beams.
#include "UI/Drawing/ScoreDrawContext.h"

#include "UI/Drawing/ArticulationStack.h"
#include "UI/Drawing/DrawArithmetic.h"

#include "GDI/DC.h"

#include <algorithm>
#include <cstdlib>

namespace bv {

namespace {

// Most dashes one dashed line draws.
constexpr int kMaxDashes = 100000;

} // namespace

// Adds the context's own text spacing and scale, so callers pass the staff spacing alone. The
// glyph methods here call it before they draw, so that the fonts follow the spacing current at
// that moment.
void ScoreDrawContext::PrepareStaffFonts(int size)
{
    PrepareFonts(m_pDC, size, m_textSpacing, m_scale);
}

// ---------------------------------------------------------------------------
// Heads and accidentals

void ScoreDrawContext::DrawNoteHead(int x, int kind, int position, int side, int shape)
{
    if (m_pDC == nullptr)
        return;
    PrepareStaffFonts(CurrentSpacing());
    const int y = PositionToY(position);
    const int w = m_stemWidth;
    // Kinds 1 and 2 use the whole-head glyph and ignore the shape. They sit half a stem width
    // right of x, rounded up, while the other heads sit half a stem width left, rounded down: with
    // w = 3 that is 2 pixels right against 1 pixel left.
    if (kind == 1 || kind == 2) {
        GlyphWholeHead(DeviceX(x) + (w - w / 2), y, kind, side != 0);
        return;
    }
    GlyphNoteHead(DeviceX(x) - w / 2, y, shape, side != 0, kind == 3, w);
}

void ScoreDrawContext::DrawSmallNoteHead(int x, int position, int side)
{
    if (m_pDC == nullptr)
        return;
    PrepareStaffFonts(CurrentSpacing());
    GlyphSmallNoteHead(DeviceX(x) - m_stemWidth / 2, PositionToY(position), side != 0, m_stemWidth);
}

void ScoreDrawContext::DrawAccidental(int x, int position, int code)
{
    if (m_pDC == nullptr)
        return;
    PrepareStaffFonts(CurrentSpacing());
    GlyphAccidental(DeviceX(x), PositionToY(position), code, true);
}

void ScoreDrawContext::DrawSmallAccidental(int x, int position, int code)
{
    if (m_pDC == nullptr)
        return;
    PrepareStaffFonts(CurrentSpacing());
    GlyphSmallAccidental(DeviceX(x), PositionToY(position), code, true);
}

// ---------------------------------------------------------------------------
// Stems, dots, articulations

void ScoreDrawContext::DrawStem(int x, int kind, int lowestPosition, int highestPosition, int stemLength,
                                int graceKind, int tremoloStrokes)
{
    if (m_pDC == nullptr)
        return;
    const int L = stemLength;
    // A fine position is 1/256 of a position, and a positive length points up. The length counts
    // from the chord note nearest the stem's end, while the start is the note at the other
    // extreme, so the stem spans the whole chord. With notes at 0 and 4 and a length of 1792, the
    // end is at 4 * 256 + 1792 = 2816 and the start at position 0.
    const int endY = L > 0 ? FinePositionToY(highestPosition * 256 + L) : FinePositionToY(lowestPosition * 256 + L);
    const int startY = L > 0 ? PositionToY(lowestPosition) : PositionToY(highestPosition);
    const int w = m_stemWidth;
    const int xs = DeviceX(x) - w / 2;
    if (kind > 2)
        m_pDC->Rectangle(xs, endY, xs + w, startY);
    const int space = CurrentSpacing();
    PrepareStaffFonts(space);
    // Kinds 3 and 4 have a bare stem; above that, each step adds a flag, so kind 5 has one and
    // kind 7 three. The grace kind picks the flag style but not the count.
    if (kind > 4) {
        const int count = kind - 4;
        const bool down = L < 0;
        if (graceKind == 1)
            GlyphFlagsStyle1(xs, endY, count, down);
        else if (graceKind == 2)
            GlyphFlagsStyle2(xs, endY, count, down);
        else
            GlyphFlags(xs, endY, count, down);
    }
    // The strokes sit one space back from the stem's end toward the heads. Stems with a grace kind
    // other than 0 get none.
    if (graceKind == 0 && tremoloStrokes > 0) {
        const int y = L <= 0 ? endY - space : endY + space;
        GlyphTremolo(xs, y, tremoloStrokes, L <= 0);
    }
}

void ScoreDrawContext::DrawDots(int x, int dotCount, int positionCount, const int* positions)
{
    if (m_pDC == nullptr || positions == nullptr || dotCount <= 0 || positionCount <= 0)
        return;
    const int space = CurrentSpacing();
    PrepareStaffFonts(space);
    const int X = DeviceX(x);
    for (int i = 0; i < positionCount; ++i) {
        const int y = PositionToY(positions[i]);
        // Multiplying before dividing keeps rounding from adding up over the dots: with a space of
        // 10 they fall at 0, 7 and 15.
        for (int j = 0; j < dotCount; ++j)
            GlyphDot(X + j * space * 3 / 4, y);
    }
}

void ScoreDrawContext::DrawArticulations(int x, int topPosition, int bottomPosition, const signed char* record,
                                         int fermata)
{
    // Placement and drawing are separate: the stack settles the position of each mark, and the
    // marks are then drawn from it without further layout.
    DrawArticulationMarks(x, StackArticulations(record, fermata, topPosition, bottomPosition));
}

void ScoreDrawContext::DrawArticulationMarks(int x, const ArticulationStack& stack)
{
    if (m_pDC == nullptr)
        return;
    PrepareStaffFonts(CurrentSpacing());
    const int X = DeviceX(x);
    for (const ArticulationMark& mark : stack.marks) {
        const int y = PositionToY(mark.position);
        switch (mark.what) {
        case ArticulationMark::kAccidental:
            GlyphSmallAccidental(X, y, mark.code, false);
            break;
        case ArticulationMark::kText:
            WordDynamic(X, y, mark.code);
            break;
        default:
            GlyphArticulation(X, y, mark.code, mark.above);
            break;
        }
    }
}

// ---------------------------------------------------------------------------
// Ledger lines

void ScoreDrawContext::DrawLedgerLines(int x, int lowestLeft, int highestLeft, int lowestRight, int highestRight,
                                       int headKind, int bottomLine, int topLine)
{
    if (m_pDC == nullptr)
        return;
    const int space = CurrentSpacing();
    // The thickness scales with the staff but never falls below one pixel, so ledger lines stay
    // visible at small scales.
    const int o = std::max(1, Scaled(91));
    int halfLength = space * 6 / 4;
    int shortening = space * 9 / 8;
    if (headKind == 1) {
        halfLength = space * 3 / 4;
        shortening = space * 9 / 16;
    } else if (headKind == 2) {
        halfLength = space * 7 / 4;
    }
    // Limits the lines to 25 on each side of the staff, since they come every second position,
    // however far off a position lies.
    lowestLeft = std::max(lowestLeft, bottomLine - 50);
    lowestRight = std::max(lowestRight, bottomLine - 50);
    highestLeft = std::min(highestLeft, topLine + 50);
    highestRight = std::min(highestRight, topLine + 50);
    const int X = DeviceX(x);
    // Draws one ledger line centred on x, cut back on a side whose notes do not reach it. With a
    // space of 16 and the default head kind, a full side extends 24 pixels and a cut side 24 - 18
    // = 6.
    auto line = [&](int p, bool shortLeft, bool shortRight) {
        const int left = X - halfLength + (shortLeft ? shortening : 0);
        const int right = X + halfLength - (shortRight ? shortening : 0);
        const int y = PositionToY(p) - o / 2;
        if (o > 1) {
            m_pDC->Rectangle(left, y, right, y + o);
        } else {
            m_pDC->MoveTo(left, y);
            m_pDC->LineTo(right, y);
        }
    };
    // The outermost note of either side sets how far the loop runs. With the bottom line at 0, a
    // left note at -4 and a right one at -2, the line at -2 is full and the one at -4 is cut on
    // the right.
    for (int p = bottomLine - 2; p >= std::min(lowestLeft, lowestRight); p -= 2)
        line(p, p < lowestLeft, p < lowestRight);
    for (int p = topLine + 2; p <= std::max(highestLeft, highestRight); p += 2)
        line(p, p > highestLeft, p > highestRight);
}

// ---------------------------------------------------------------------------
// Lines between notes and the preview head

void ScoreDrawContext::DrawCrossStaffLine(int x1, int finePosition1, int x2, int finePosition2, bool dashed,
                                          int voice, int flags)
{
    if (m_pDC == nullptr)
        return;
    const int space = CurrentSpacing();
    // The pushed pen must be popped before leaving, so a new early return belongs above this line.
    PushPen(GetStateColor(voice, flags, 0), m_stemWidth, PS_SOLID);
    // Half a space is left free at both ends, which presumes that x1 lies left of x2.
    const int ax = DeviceX(x1) + space / 2;
    const int ay = FinePositionToY(finePosition1);
    const int bx = DeviceX(x2) - space / 2;
    const int by = FinePositionToY(finePosition2);
    if (dashed) {
        DrawDashedLine(ax, ay, bx, by, space / 2);
    } else {
        m_pDC->MoveTo(ax, ay);
        m_pDC->LineTo(bx, by);
    }
    PopPens(1);
}

void ScoreDrawContext::DrawDashedLine(int x1, int y1, int x2, int y2, int dash)
{
    if (m_pDC == nullptr)
        return;
    const long long dx = static_cast<long long>(x2) - x1;
    const long long dy = static_cast<long long>(y2) - y1;
    if (dx == 0 && dy == 0)
        return;
    // A dash below one pixel would never advance the loop, so the line is drawn solid. The
    // cross-staff line gets here when its half space rounds to 0.
    if (dash < 1) {
        m_pDC->MoveTo(x1, y1);
        m_pDC->LineTo(x2, y2);
        return;
    }
    // Dashes are measured along the longer axis, so their true length grows on slanted lines. The
    // extent cannot be 0 here because coinciding ends have already returned.
    const bool alongX = std::llabs(dy) < std::llabs(dx);
    const long long major = alongX ? dx : dy;
    const long long minor = alongX ? dy : dx;
    const long long extent = std::llabs(major);
    const int direction = major < 0 ? -1 : 1;
    const int majorStart = alongX ? x1 : y1;
    const int minorStart = alongX ? y1 : x1;
    // Divides the accumulated sum only when a point is needed, so rounding does not build up from
    // dash to dash. From (0, 0) to (100, 50) with a dash of 10, the second dash starts with a sum
    // of 1000 and runs from (20, 10) to (30, 15).
    auto point = [&](long long along, long long sum, int& px, int& py) {
        const int a = static_cast<int>(majorStart + direction * along);
        const int b = static_cast<int>(minorStart + sum / extent);
        px = alongX ? a : b;
        py = alongX ? b : a;
    };
    long long sum = 0;
    int dashes = 0;
    // Each step covers a dash and an equal gap. The dash limit bounds the work for extreme
    // coordinates.
    for (long long along = 0; along <= extent && dashes < kMaxDashes; along += 2LL * dash, ++dashes) {
        int ax, ay, bx, by;
        point(along, sum, ax, ay);
        point(along + dash, sum + minor * dash, bx, by);
        m_pDC->MoveTo(ax, ay);
        m_pDC->LineTo(bx, by);
        sum += 2 * minor * dash;
    }
}

void ScoreDrawContext::DrawPreviewHead(int x, int position)
{
    if (m_pDC == nullptr)
        return;
    const int above = PositionToY(position + 1);
    const int below = PositionToY(position - 1);
    const int h = std::abs(above - below);
    // The height spans two positions, which is one staff space. An odd height widens the ellipse's
    // box by a pixel to the right and below: a height of 10 gives a 9-pixel box, a height of 11 a
    // 10-pixel one.
    const int k = TruncToInt(h / 2.5);
    const int cx = DeviceX(x) - CurrentSpacing() / 2;
    const int cy = (above + below) / 2;
    const int odd = h % 2;
    m_pDC->Ellipse(cx - k, cy - k, cx + k + 1 + odd, cy + k + 1 + odd);
}

// ---------------------------------------------------------------------------
// Beams

void ScoreDrawContext::DrawBeamSegment(int length, int rise, int startX, int clipLeft, int clipRight,
                                       int topPosition, bool small, bool inset)
{
    if (m_pDC == nullptr || clipLeft >= clipRight || length <= 0)
        return;
    // The band follows the whole beam, and the clip cuts out the wanted part. Partial beams
    // therefore share the slope and rounding of the full one.
    const int x1 = DeviceX(startX);
    const int x2 = DeviceX(startX + length);
    int left = DeviceX(clipLeft);
    int right = DeviceX(clipRight);
    int thickness = small ? 93 : 187;
    if (inset) {
        thickness = small ? 46 : 93;
        const int space = CurrentSpacing();
        left += space / 2;
        right -= space / 2;
    }
    const int y1 = FinePositionToY(topPosition);
    const int y2 = FinePositionToY(topPosition + rise);
    int b1 = FinePositionToY(topPosition - thickness);
    int b2 = FinePositionToY(topPosition + rise - thickness);
    // Rounding can make the two ends differ in height by a pixel; the thinner end gains one so
    // that the edges stay parallel. Heights of 5 and 4 both become 5.
    if (b1 - y1 > b2 - y2)
        b2 += 1;
    else if (b2 - y2 > b1 - y1)
        b1 += 1;
    // Clip regions are in device coordinates while the polygon is in logical ones, so the viewport
    // origin is added here. The extra pixel above and below keeps the outline from being cut.
    const CPoint origin = m_pDC->GetViewportOrg();
    const int top = std::min({y1, y2, b1, b2}) - 1;
    const int bottom = std::max({y1, y2, b1, b2}) + 1;
    CRgn clip;
    clip.CreateRectRgn(left + origin.x, top + origin.y, right + origin.x, bottom + origin.y);
    m_pDC->SelectClipRgn(&clip);
    const POINT band[4] = {{x1, y1}, {x2, y2}, {x2, b2}, {x1, b1}};
    m_pDC->Polygon(band, 4);
    // This removes the clip altogether instead of restoring an earlier one, so a caller's own clip
    // has to be set again after a beam.
    m_pDC->SelectClipRgn(nullptr);
}

void ScoreDrawContext::DrawBeams(int count, int length, int rise, int startX, int clipLeft, int clipRight,
                                 int startPosition, bool stemsDown, bool small)
{
    if (count <= 0)
        return;
    const int distance = small ? 187 : 375;
    const int thickness = small ? 93 : 187;
    for (int i = 0; i < count; ++i) {
        // The start position is the outer edge of the first beam, and further beams step toward
        // the heads. With stems down that edge is the bottom one, so the thickness is added to get
        // the top: from 1000, the second normal beam has its top at 1000 + 187 + 375 = 1562, with
        // stems up at 625.
        const int top = stemsDown ? startPosition + thickness + i * distance : startPosition - i * distance;
        DrawBeamSegment(length, rise, startX, clipLeft, clipRight, top, small, false);
    }
}

void ScoreDrawContext::DrawBeamLines(int count, int length, int rise, int x0, int xa, int xb, int y0, bool down,
                                     bool small)
{
    DrawBeams(count, length, rise, x0, xa, xb, y0, down, small);
}

void ScoreDrawContext::DrawTremoloBeams(int count, int length, int rise, int startX, int clipLeft, int clipRight,
                                        int startPosition, bool stemsDown)
{
    for (int i = 0; i < count; ++i) {
        const int top = stemsDown ? startPosition + 187 + i * 375 : startPosition - i * 375;
        // The first beam is full; the later ones are inset, thinner and half a space shorter at
        // each end, but keep the normal 375 step between top edges.
        DrawBeamSegment(length, rise, startX, clipLeft, clipRight, top, false, i > 0);
    }
}

} // namespace bv
