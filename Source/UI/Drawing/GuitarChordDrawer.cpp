/*
 * Draws guitar chord diagrams with their names from a packed chord record. The drawing context's
 * second DrawGuitarChord packs a chord into such a record and hands it to the first, which
 * converts the position and calls Draw. Draw stores the DC, colours, spacings and origin in
 * members, and the grid, mark, barre and text helpers read them, so these helpers depend on Draw
 * having set them first. Measures are fractions scaled by unit mode, scale and a percentage size.
 */
#include "UI/Drawing/GuitarChordDrawer.h"

#include "UI/Drawing/DrawArithmetic.h"
#include "UI/Drawing/ScoreDrawContext.h"

#include "GDI/DC.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace bv {

namespace chorddrawer {

// Points per centimetre: the unit of the diagram's measures in unit mode 1.
constexpr double kPointsPerCentimetre = 72.0 / 2.54;
constexpr COLORREF kWhite = 0xFFFFFF;
// Values of bits 4 and 5 of a string's word; the other two values, 0 and 3, draw no mark.
constexpr int kMarkDot = 1;
constexpr int kMarkMuted = 2;

} // namespace chorddrawer

// ---------------------------------------------------------------------------
// ScopedTextFont

ScopedTextFont::ScopedTextFont(CDC* pDC, int height, const LOGFONT& font, UINT alignment, COLORREF colour)
    : m_pDC(pDC)
{
    if (m_pDC == nullptr)
        return;
    LOGFONT description = font;
    description.lfHeight = height;
    description.lfCharSet = DEFAULT_CHARSET;
    // Ends the copied face name even if the caller's array is filled to its last character.
    description.lfFaceName[LF_FACESIZE - 1] = 0;
    // The DC is touched only after the font was made, and the destructor tests the same flag, so a
    // failed font leaves nothing to put back.
    m_bMade = m_font.CreateFontIndirect(&description) != 0;
    if (!m_bMade)
        return;
    m_pPreviousFont = m_pDC->SelectFont(&m_font);
    m_previousMode = m_pDC->SetBkMode(TRANSPARENT);
    m_previousColour = m_pDC->SetTextColor(colour);
    m_previousAlign = m_pDC->SetTextAlign(alignment);
}

// The previous font goes back into the DC before DeleteObject, so the font is not deleted while
// still selected.
ScopedTextFont::~ScopedTextFont()
{
    if (m_bMade) {
        m_pDC->SetTextAlign(m_previousAlign);
        m_pDC->SetTextColor(m_previousColour);
        m_pDC->SetBkMode(m_previousMode);
        m_pDC->SelectFont(m_pPreviousFont);
    }
    m_font.DeleteObject();
}

// ---------------------------------------------------------------------------
// CGuitarChordChunkDrawer

CGuitarChordChunkDrawer::CGuitarChordChunkDrawer(std::uint8_t* chordData, CString name, const LOGFONT& textFont,
                                                 COLORREF chordColour)
    : m_pChord(chordData), m_name(std::move(name)), m_textFont(textFont), m_chordColour(chordColour)
{
}

CGuitarChordChunkDrawer::~CGuitarChordChunkDrawer() = default;

// Mode 1 takes measures as centimetres, about 28.35 points each, and mode 0 uses the scale alone.
// Another mode gives 0, which collapses the spacings to nothing.
double CGuitarChordChunkDrawer::Unit() const
{
    if (m_unitMode == 1)
        return m_scale * chorddrawer::kPointsPerCentimetre;
    if (m_unitMode == 0)
        return m_scale;
    return 0.0;
}

// k is a measure at size 100. Rounding up keeps a tiny positive measure at 1 or more. In mode 1
// with scale 10 and size 100, 0.04 gives 11.34 and so 12, and 0.004 gives 1.13 and so 2.
int CGuitarChordChunkDrawer::ScaleCeil(double k) const
{
    if (m_unitMode != 0 && m_unitMode != 1)
        return 0;
    const double value = std::ceil(Unit() * m_size * k / 100.0);
    return TruncToInt(value);
}

// The high four bits of the byte, capped so that loops over the strings stay within the record's
// string words.
int CGuitarChordChunkDrawer::Strings() const
{
    return m_pChord != nullptr ? std::min(m_pChord[kChordRecordStringsAndFrets] >> 4, kChordRecordMaxStrings) : 6;
}

// Counts the horizontal lines including the top one, so 5 frets give 4 spaces between lines.
int CGuitarChordChunkDrawer::Frets() const
{
    return m_pChord != nullptr ? m_pChord[kChordRecordStringsAndFrets] & 0x0F : 5;
}

// Copied bytewise because the word may lie at an odd address. An index out of range gives 0, a
// word that draws neither mark nor barre.
std::uint16_t CGuitarChordChunkDrawer::StringWord(int string) const
{
    if (m_pChord == nullptr || string < 0 || string >= kChordRecordMaxStrings)
        return 0;
    const std::uint8_t* p = m_pChord + kChordRecordStrings + 2 * string;
    std::uint16_t word = 0;
    std::memcpy(&word, p, sizeof word);
    return word;
}

// There is one slot each for the previous pen and brush, so calls must not nest, and RestoreTools
// must run before the caller's local pen and brush are destroyed.
void CGuitarChordChunkDrawer::SelectTools(CPen& pen, CBrush& brush)
{
    m_pPreviousPen = m_pDC->SelectPen(&pen);
    m_pPreviousBrush = m_pDC->SelectBrush(&brush);
}

void CGuitarChordChunkDrawer::RestoreTools()
{
    m_pDC->SelectBrush(m_pPreviousBrush);
    m_pDC->SelectPen(m_pPreviousPen);
    m_pPreviousBrush = nullptr;
    m_pPreviousPen = nullptr;
}

void CGuitarChordChunkDrawer::Draw(CDC* pDC, ScoreDrawContext& context, int x, int y, int size, double scale,
                                   COLORREF gridColour, COLORREF markColour, int flags, int diagramMode)
{
    if (pDC == nullptr)
        return;
    m_pDC = pDC;
    m_pContext = &context;
    m_scale = scale;
    m_size = size;
    m_gridColour = gridColour;
    m_markColour = markColour;
    // The order decides: selection or highlight beats black, and black beats the chord's own
    // colour.
    if (flags & (kDrawSelected | kDrawHighlighted))
        m_textColour = gridColour;
    else if (flags & kDrawBlack)
        m_textColour = 0;
    else if (flags & kDrawFullColour)
        m_textColour = m_chordColour;
    else
        m_textColour = gridColour;

    // A record without strings or frets shows (and keeps) 6 and 5.
    if (m_pChord != nullptr) {
        // A reference into the caller's record, so the defaults are written back there. As the
        // tested half is 0, the OR sets exactly that half: 0x60 becomes 0x65.
        std::uint8_t& sf = m_pChord[kChordRecordStringsAndFrets];
        if ((sf & 0x0F) == 0)
            sf = static_cast<std::uint8_t>(sf | 5);
        if ((sf >> 4) == 0)
            sf = static_cast<std::uint8_t>(sf | 0x60);
    }
    const int strings = Strings();
    const int frets = Frets();
    const double U = Unit();
    // In mode 1 with scale 10 and size 100, the strings stand 40 apart and the frets 45.
    m_stringSpacing = TruncToInt(U * (size * 14.4 / 100) / 100);
    m_fretSpacing = TruncToInt(U * (size * 16.0 / 100) / 100);
    const int upward = TruncToInt(U * (size * -0.16) / 100);
    // Centres the grid on x: 6 strings spaced 40 apart start 100 to the left.
    m_originX = x - TruncToInt((strings - 1) * 0.5 * m_stringSpacing);
    // y is the grid's bottom, so the origin lies one fret spacing higher for each space: 5 frets
    // at 45 put it at y - 180. The sum is made in 64 bits and clamped so that it can't overflow.
    m_originY = ClampToInt(static_cast<long long>(y) + static_cast<long long>(frets - 1) * upward);

    // Mode 0 draws diagram and name, 1 the diagram alone, 2 the name alone; another mode draws
    // nothing.
    if (diagramMode == 0 || diagramMode == 1) {
        DrawGrid();
        for (int i = 0; i < strings; ++i) {
            // Low bits first: 4 bits fret, 2 bits mark, bit 7 the barre flag, then 4 bits barre
            // fret and 4 bits last string. On string 0, 0x5191 is a dot at fret 1 and a barre at
            // fret 1 up to string 5.
            const int w = StringWord(i);
            const int mark = (w >> 4) & 3;
            const int fret = w & 0x0F;
            // Frets past the last drawn space are skipped; this also holds for a muted string,
            // whose fret bits are tested too.
            if (mark != 0 && fret < frets) {
                if (mark == chorddrawer::kMarkDot && fret == 0)
                    DrawOpenString(i);
                else if (mark == chorddrawer::kMarkDot)
                    DrawFingerDot(i, fret);
                else if (mark == chorddrawer::kMarkMuted)
                    DrawMutedString(i);
            }
            const int barreFret = (w >> 8) & 0x0F;
            if ((w & 0x80) && barreFret < frets)
                DrawBarre(i, (w >> 12) & 0x0F, barreFret);
        }
        DrawBaseFret();
        if (diagramMode == 0)
            DrawName(false, true);
    } else if (diagramMode == 2) {
        DrawName(true, false);
    }
    // DrawName tests this pointer, so the context is not used after the call that supplied it.
    m_pContext = nullptr;
}

void CGuitarChordChunkDrawer::DrawGrid()
{
    CPen pen(PS_SOLID, 1, m_gridColour);
    CBrush brush(m_gridColour);
    SelectTools(pen, brush);
    const int strings = Strings();
    const int frets = Frets();
    const int H = m_stringSpacing;
    const int F = m_fretSpacing;
    const int line = ScaleCeil(0.004);
    const int x0 = m_originX;
    const int y0 = m_originY;
    // The top line is six times as thick as the others before rounding. The extra line width at
    // the right covers the thickness of the last string.
    DrawGridLine(x0, y0, x0 + line + H * (strings - 1), ScaleCeil(0.024));
    for (int i = 1; i <= frets - 1; ++i)
        DrawGridLine(x0, y0 + i * F, x0 + H * (strings - 1) + line, line);
    const int bottom = y0 + F * (frets - 1);
    for (int j = 0; j < strings; ++j) {
        const int xj = x0 + j * H;
        // A thin line is drawn with the pen of width 1, a thicker one as a filled rectangle. The
        // absolute value lets a negative scale pass the same test.
        if (std::abs(line) < 2) {
            m_pDC->MoveTo(xj, y0);
            m_pDC->LineTo(xj, bottom);
        } else {
            m_pDC->Rectangle(xj, y0, xj + line, bottom);
        }
    }
    RestoreTools();
}

void CGuitarChordChunkDrawer::DrawGridLine(int x1, int y, int x2, int thickness)
{
    if (std::abs(thickness) > 1) {
        // The thickness grows upward, so y stays the line's lower edge and the fret space below
        // keeps its height.
        m_pDC->Rectangle(x1, y, x2, y - thickness);
    } else {
        m_pDC->MoveTo(x1, y);
        m_pDC->LineTo(x2, y);
    }
}

void CGuitarChordChunkDrawer::DrawFingerDot(int string, int fret)
{
    CPen pen(PS_SOLID, 1, m_markColour);
    CBrush brush(m_markColour);
    SelectTools(pen, brush);
    const int w = std::max(1, ScaleCeil(0.004));
    const int r = ScaleCeil(0.04);
    const int cx = m_originX + w / 2 + string * m_stringSpacing;
    // The middle of the fret space, less half the line width, plus a small shift down. With a fret
    // spacing of 45 and w = 2, fret 2 gives 66 + 3 = 69 below the origin when the shift is 3.
    const int cy = m_originY + TruncToInt((fret - 0.5) * m_fretSpacing - w * 0.5) + ScaleCeil(0.008);
    m_pDC->Ellipse(cx - r, cy - r, cx + r, cy + r);
    RestoreTools();
}

void CGuitarChordChunkDrawer::DrawOpenString(int string)
{
    const int w = std::max(1, ScaleCeil(0.004));
    CPen pen(PS_SOLID, w, m_markColour);
    CBrush brush(chorddrawer::kWhite);
    SelectTools(pen, brush);
    const int r = ScaleCeil(0.04);
    const int cx = m_originX + w / 2 + string * m_stringSpacing;
    // Lifted above the top line; the white brush fills the ring, hiding what lies under it.
    const int cy = m_originY - ScaleCeil(0.096) + ScaleCeil(0.008);
    m_pDC->Ellipse(cx - r, cy - r, cx + r, cy + r);
    RestoreTools();
}

void CGuitarChordChunkDrawer::DrawMutedString(int string)
{
    const int w = std::max(1, ScaleCeil(0.004));
    CPen pen(PS_SOLID, w, m_markColour);
    // The cross needs no brush, so the pen is swapped here directly instead of through
    // SelectTools.
    CPen* previous = m_pDC->SelectPen(&pen);
    const int e = ScaleCeil(0.04);
    const int m = ScaleCeil(0.096);
    // For thin lines, each stroke's end moves one unit further, as LineTo leaves out its end
    // point.
    const int k = ScaleCeil(0.004) < 2 ? 1 : 0;
    const int y0 = m_originY;
    const int left = m_originX + w / 2 + string * m_stringSpacing - e;
    const int right = m_originX + w / 2 + k + string * m_stringSpacing + e;
    m_pDC->MoveTo(left, y0 - m - e);
    m_pDC->LineTo(right, y0 + k + e - m);
    m_pDC->MoveTo(left, y0 + e - m);
    m_pDC->LineTo(right, y0 - k - m - e);
    m_pDC->SelectPen(previous);
}

void CGuitarChordChunkDrawer::DrawBarre(int firstString, int lastString, int fret)
{
    if (firstString >= lastString)
        return;
    const int F = m_fretSpacing;
    const int H = m_stringSpacing;
    // The arch's ends sit halfway down the fret space, level with the finger dots but for their
    // small offsets.
    const int yb = fret * F + m_originY - (F >> 1);
    const int xl = m_originX + firstString * H;
    // A last string beyond the diagram is pulled back to the last one drawn.
    const int xr = m_originX + H * std::min(lastString, Strings() - 1);
    int h = F / 2;
    // A wide barre gets a higher arch: across 200 units with a fret spacing of 45, h rises from 22
    // to 50. At fret 0 this needs a width over 96.
    if (h < (xr - xl) / 4 && (fret != 0 || xr - xl > 96))
        h = (xr - xl) / 4;
    int yt = yb - h;
    CPen pen(PS_SOLID, 1, m_markColour);
    CBrush brush(m_markColour);
    SelectTools(pen, brush);
    const int curves = h < 4 ? 3 : 5;
    const int third = (xr - xl) / 3;
    int c1 = xl + third;
    int c2 = xr - third;
    // The curves share their end points while the control points rise and close in by one each
    // time, so the arch thickens in the middle and tapers at the ends.
    for (int i = 0; i < curves; ++i) {
        const POINT points[4] = {{xl, yb}, {c1, yt}, {c2, yt}, {xr, yb}};
        m_pDC->PolyBezier(points, 4);
        --yt;
        ++c1;
        --c2;
    }
    RestoreTools();
}

void CGuitarChordChunkDrawer::DrawBaseFret()
{
    if (m_pChord == nullptr)
        return;
    const int baseFret = m_pChord[kChordRecordBaseFret] & 0x0F;
    // 0 and 1 get no label; the diagram then starts at the first fret.
    if (baseFret <= 1)
        return;
    ScopedTextFont font(m_pDC, TruncToInt(m_stringSpacing * 212.8 / 100), m_textFont, kAlignBaselineLeft,
                        m_textColour);
    if (!font.IsMade())
        return;
    CString text;
    text.Format("%dfr.", baseFret);
    // Half a string spacing right of the last string, with the text's baseline on the top line.
    m_pDC->TextOut(m_originX + TruncToInt((Strings() - 0.5) * m_stringSpacing), m_originY, text);
}

void CGuitarChordChunkDrawer::DrawName(bool below, bool small)
{
    if (m_pContext == nullptr)
        return;
    // Four fret spacings down is the grid's bottom only for 5 frets; the distance does not follow
    // the fret count.
    const int y = below ? m_originY + 4 * m_fretSpacing : m_originY - TruncToInt(1.5 * m_fretSpacing);
    const int x = m_originX + TruncToInt((Strings() * 0.5 - 0.5) * m_stringSpacing) + 1;
    const COLORREF previous = m_pDC->SetTextColor(m_textColour);
    m_pContext->DrawChordName(x, y, m_name, small);
    m_pDC->SetTextColor(previous);
}

// ---------------------------------------------------------------------------
// The chord routine of the drawing context

void ScoreDrawContext::DrawGuitarChord(int x, int finePosition, int size, CGuitarChordChunkDrawer& drawer, int flags,
                                       int diagramMode)
{
    if (m_pDC == nullptr)
        return;
    PrepareStaffFonts(CurrentSpacing());
    // One colour serves both grid and marks; the chord's own colour can reach only the texts.
    const COLORREF state = GetStateColor(-1, flags, 0);
    drawer.Draw(m_pDC, *this, DeviceX(x), FinePositionToY(finePosition), size, m_scale, state, state, flags,
                diagramMode);
}

void ScoreDrawContext::DrawGuitarChord(int x, int finePosition, const GuitarChordDrawing& chord)
{
    if (m_pDC == nullptr)
        return;
    // The drawer holds a pointer to this local record, which outlives it here, and the defaults
    // Draw writes land in this copy and not in the chord.
    std::uint8_t record[kChordRecordSize] = {};
    // Clamped so that neither count spills into the other's four bits: 6 strings and 5 frets give
    // 0x65. A count of 0 is filled in later by Draw.
    record[kChordRecordStringsAndFrets] =
        static_cast<std::uint8_t>((std::clamp(chord.strings, 0, 15) << 4) | std::clamp(chord.frets, 0, 15));
    record[kChordRecordBaseFret] = static_cast<std::uint8_t>(chord.startFret & 0x0F);
    for (int i = 0; i < kChordRecordMaxStrings; ++i) {
        const std::uint16_t word = chord.codes[static_cast<std::size_t>(i)];
        std::memcpy(record + kChordRecordStrings + 2 * i, &word, sizeof word);
    }
    LOGFONT font{};
    font.lfHeight = chord.fontHeight;
    font.lfWeight = chord.fontWeight;
    font.lfItalic = chord.italic ? 1 : 0;
    // Leaves at least one character of the zeroed face name untouched as its terminator.
    const int face = std::min<int>(chord.fontFace.GetLength(), LF_FACESIZE - 1);
    std::copy_n(chord.fontFace.GetString(), face, font.lfFaceName);
    CGuitarChordChunkDrawer drawer(record, chord.name, font, chord.colour);
    drawer.SetUnitMode(1);
    // The chord's scale goes in as the percentage size; the context's own scale is applied on top
    // of it.
    DrawGuitarChord(x, finePosition, chord.scale, drawer, chord.flags, chord.mode);
}

} // namespace bv
