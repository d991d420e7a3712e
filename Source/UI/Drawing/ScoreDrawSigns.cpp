// Rests, multi-measure rests, tablature symbols, clefs, key signatures and
// time signatures.
#include "UI/Drawing/ScoreDrawContext.h"

#include "UI/Drawing/DrawArithmetic.h"

#include "GDI/DC.h"

#include <algorithm>

namespace bv {

// ---------------------------------------------------------------------------
// Rests

void ScoreDrawContext::DrawRest(int x, int kind, int position)
{
    // Without a device context nothing is prepared or drawn; the other sign methods below start
    // with the same test.
    if (m_pDC == nullptr)
        return;
    PrepareStaffFonts(CurrentSpacing());
    GlyphRest(DeviceX(x), PositionToY(position), kind);
}

void ScoreDrawContext::DrawMultiRest(int x, int count)
{
    if (m_pDC == nullptr)
        return;
    PrepareStaffFonts(CurrentSpacing());
    // The bar and its count share this device x, so the number stays centred on the glyph.
    const int X = DeviceX(x);
    // Positions without staff flags: the current staff, clamped into the page.
    GlyphMultiRest(X, PositionToY(0x8004));
    CString text;
    text.Format("%i", count);
    TextCentred(X, PositionToY(0x8009), 7, text);
}

// ---------------------------------------------------------------------------
// Tablature

void ScoreDrawContext::DrawTabRest(int x, int kind, int dotCount, bool above)
{
    if (m_pDC == nullptr)
        return;
    const StaffGeometry* staff = GetCurrentStaffGeometry();
    if (staff == nullptr)
        return;
    const int space = staff->lineSpacing;
    // The rest sits one and a half spaces outside the staff: with a spacing of 10, 15 units above
    // the top line or 15 below the bottom line.
    const int y = above ? staff->topLineY - space - space / 2 : staff->BottomLineY() + space + space / 2;
    // The half spacing makes the rest half the size of one drawn by DrawRest on the same staff.
    PrepareStaffFonts(space / 2);
    const int gx = DeviceX(x) + space / 2;
    GlyphRest(gx, y, kind);
    for (int i = 0; i < dotCount; ++i)
        GlyphDot(gx + (3 * i + 6) * space / 8, y);
}

void ScoreDrawContext::DrawTabRhythm(int x, int kind, int dotCount, bool above)
{
    if (m_pDC == nullptr)
        return;
    const StaffGeometry* staff = GetCurrentStaffGeometry();
    if (staff == nullptr)
        return;
    const int space = staff->lineSpacing;
    const int w = m_stemWidth;
    // l is the stem end near the staff, where the head goes, and m the far end, where flags go.
    // The stem is half a space long.
    int l, xs, m;
    if (above) {
        l = staff->topLineY - space;
        // Subtracting w / 2 centres the stem on x; above the staff the whole sign also moves half
        // a space to the right.
        xs = DeviceX(x) - w / 2 + space / 2;
        m = l - space - space / 2;
    } else {
        l = staff->BottomLineY() + space;
        xs = DeviceX(x) - w / 2;
        m = l + space + space / 2;
    }
    // Kinds 1 and 2 have no stem. Above the staff m is smaller than l, so the corners are passed
    // with the lower edge first.
    if (kind > 2)
        m_pDC->Rectangle(xs, l, xs + w, m);
    PrepareStaffFonts(space / 2);
    if (kind >= 5) {
        // The flag count grows with the kind: 5 gets one flag, 6 gets two. Kinds 3 and 4 have a
        // stem but no flags.
        GlyphFlags(xs, m, kind - 4, !above);
        GlyphNoteHead(xs, l, 0, above, false, w);
    } else if (kind == 4 || kind == 3) {
        GlyphNoteHead(xs, l, 0, above, kind == 3, w);
    } else if (kind == 1 || kind == 2) {
        GlyphWholeHead(xs, l, kind, above);
    }
    const int r = space;
    const int e = xs + w;
    for (int k = 1; k <= dotCount; ++k) {
        // Dots step by 3/8 of a space from the stem's right edge, with a different start on either
        // side. For a spacing of 16 the first dot is 6 - 3 = 3 units right and 3 below l when
        // above, and 6 + 6 = 12 units right and 2 above l when below.
        if (above)
            GlyphDot(e + 3 * k * r / 8 + r * 3 / -16, l + (r + 5) / 6);
        else
            GlyphDot(e + 3 * k * r / 8 + 5 * r / 12, l - r / 6);
    }
}

void ScoreDrawContext::DrawTabNote(int x, int position, int fret)
{
    if (m_pDC == nullptr)
        return;
    PrepareStaffFonts(CurrentSpacing());
    const int X = DeviceX(x);
    const int y = PositionToY(position);
    // The number is drawn twice: first in the background colour with a non-zero last argument,
    // then in the normal colour with 0. The order matters, since the background pass would
    // otherwise paint over the finished number, and the colour must be popped between the two.
    PushColors(GetStateColor(-1, kDrawBackground, 0));
    TextTabNumber(X, y, fret, 1 + Scaled(91));
    PopColors(1);
    TextTabNumber(X, y, fret, 0);
}

void ScoreDrawContext::DrawTabNoteBox(int left, int topFinePosition, int right, int bottomFinePosition)
{
    if (m_pDC == nullptr)
        return;
    // A COLORREF holds red in its low byte, so this is a dark red. The vertical limits are fine
    // positions, converted differently from the position DrawTabNote takes.
    PushPen(0x0000AA, Scaled(182), PS_SOLID);
    const int l = DeviceX(left);
    const int r = DeviceX(right);
    const int t = FinePositionToY(topFinePosition);
    const int b = FinePositionToY(bottomFinePosition);
    m_pDC->MoveTo(l, t);
    m_pDC->LineTo(r, t);
    m_pDC->LineTo(r, b);
    m_pDC->LineTo(l, b);
    m_pDC->LineTo(l, t);
    PopPens(1);
}

// ---------------------------------------------------------------------------
// Clefs and signatures

void ScoreDrawContext::DrawClef(int glyphKind, int x, int position, bool small)
{
    if (m_pDC == nullptr)
        return;
    const int d = CurrentSpacing();
    PrepareStaffFonts(d);
    const int X = DeviceX(x);
    const int y = PositionToY(position);
    // Kinds 6 to 9 are no shapes of their own: each is shape 1 or 2 with an "8" added. Other kinds
    // go to GlyphClef unchanged.
    int shape = glyphKind;
    if (glyphKind >= 6 && glyphKind <= 9) {
        // A small clef shrinks the offsets of the "8": to three quarters for kinds 7 to 9 (dd), to
        // a half for kind 6 (l).
        const int dd = small && glyphKind != 6 ? d * 3 / 4 : d;
        const int l = small ? d / 2 : d;
        int ex = X;
        int ey = y;
        // Kinds 6 and 8 put the "8" above the clef position, 7 and 9 below it. For kind 7 and a
        // spacing of 16 the offset is 8 + 32 = 40 units both ways, or 6 + 24 = 30 when small.
        switch (glyphKind) {
        case 6: ex = X + l / 2; ey = y - 3 * l; break;
        case 7: ex = X + dd / 2 + 2 * dd; ey = y + dd / 2 + 2 * dd; break;
        case 8: ex = X + dd / 2; ey = y - dd; break;
        case 9: ex = X + 2 * dd; ey = y + 3 * dd; break;
        default: break;
        }
        TextCentred(ex, ey, 2, CString("8"));
        shape = glyphKind <= 7 ? 1 : 2;
    }
    GlyphClef(shape, small, X, y);
}

void ScoreDrawContext::DrawTabTuning(int x, int position, const CString& name)
{
    if (m_pDC == nullptr)
        return;
    PrepareStaffFonts(CurrentSpacing());
    const int X = DeviceX(x);
    const int y = PositionToY(position);
    // Same two passes as in DrawTabNote: background first, then the name in the normal colour on
    // top.
    PushColors(GetStateColor(-1, kDrawBackground, 0));
    TextTabTuning(X, y, name, 1 + Scaled(91));
    PopColors(1);
    TextTabTuning(X, y, name, 0);
}

void ScoreDrawContext::DrawKeySignature(int x, int code, int naturalCount, const int* naturalPositions,
                                        int accidentalCount, const int* accidentalPositions)
{
    if (m_pDC == nullptr)
        return;
    const int d = CurrentSpacing();
    PrepareStaffFonts(d);
    // X runs on through both loops, so the accidentals follow directly after the naturals. With a
    // spacing of 10, two naturals stand at offsets 5 and 15, and the accidentals start at 25.
    int X = DeviceX(x) + d / 2;
    // A null array counts as empty and takes no room, whatever its count says.
    for (int i = 0; naturalPositions != nullptr && i < naturalCount; ++i) {
        GlyphAccidental(X, PositionToY(naturalPositions[i]), 8, false);
        X += d;
    }
    for (int i = 0; accidentalPositions != nullptr && i < accidentalCount; ++i) {
        GlyphAccidental(X, PositionToY(accidentalPositions[i]), code, false);
        X += d;
    }
}

void ScoreDrawContext::DrawTimeSignature(int x, int numerator, int denominator, bool onTablature)
{
    if (m_pDC == nullptr)
        return;
    const StaffGeometry* staff = GetCurrentStaffGeometry();
    const int space = CurrentSpacing();
    int size = space;
    int y = PositionToY(0x8004);
    // On tablature the numbers are half size and one and a half spaces above the top line. Without
    // a staff geometry the normal size and position are kept.
    if (onTablature && staff != nullptr) {
        size = space / 2;
        y = staff->topLineY - space / 2 - space;
    }
    PrepareStaffFonts(size);
    DrawTimeSignatureNumbers(DeviceX(x), y, numerator, denominator);
}

} // namespace bv
