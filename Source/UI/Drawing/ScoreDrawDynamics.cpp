// Symbols at one point of a staff (dynamic marks, pedal marks, program
// changes, tempo words, metronome and rubato marks) and the long elements
// drawn once per line segment: hairpins, textual crescendos and tempo
// changes with their dashed extension lines, ottava lines and pedal brackets.
#include "UI/Drawing/ScoreDrawContext.h"
#include "UI/Drawing/ScoreDrawLines.h"

#include "UI/Drawing/DrawArithmetic.h"

#include "GDI/DC.h"

#include <algorithm>
#include <cstdlib>

namespace bv {

namespace drawdynamics {

// The description of the device context's current pen (a thin black solid
// pen when none is selected).
LOGPEN CurrentPenDescription(const CDC* pDC)
{
    LOGPEN description{PS_SOLID, POINT{0, 0}, 0};
    if (const CPen* pPen = pDC->GetCurrentPen())
        pPen->GetLogPen(&description);
    return description;
}

// Device x plus a pixel offset, held within the int range.
int Offset(int deviceX, long long pixels)
{
    return ClampToInt(static_cast<long long>(deviceX) + pixels);
}

// The dashed extension after a word, in the hidden-symbol colours of the
// flags; only when the line is shown (editing modes).
void WordExtension(ScoreDrawContext& context, int finePosition, int flags, bool showLine, int elementStart,
                   int segmentLeft, int segmentRight, int elementEnd, long long gap)
{
    if (!showLine)
        return;
    // The colours are pushed before the line is drawn because DrawExtensionLine copies colour and
    // width from the pen that is current at that moment. PopColors(1) below undoes this one push,
    // so a return added between the two would leave the hidden-symbol colours in force.
    context.PushColors(context.GetStateColor(-1, flags | kDrawHidden, 0));
    // The gap arrives as a 64-bit product of the line spacing and a count, so it is clamped here,
    // once for the four callers.
    context.DrawExtensionLine(elementStart, segmentLeft, segmentRight, elementEnd, finePosition,
                              ExtensionHookFinePosition(finePosition), ClampToInt(gap));
    context.PopColors(1);
}

} // namespace drawdynamics

// ---------------------------------------------------------------------------
// Point symbols

void ScoreDrawContext::DrawDynamicSymbol(int x, int finePosition, int kind)
{
    if (m_pDC == nullptr)
        return;
    // Fonts must be prepared before the word is drawn: WordDynamic draws on the device context
    // they were prepared for, and its font is sized from the spacing prepared last. The other
    // point symbols keep the same order.
    PrepareStaffFonts(CurrentSpacing());
    WordDynamic(DeviceX(x), FinePositionToY(finePosition), kind);
}

// Free text goes through TextDynamic, which selects font role 9 as WordDynamic does, so typed
// marks and fixed marks share one style.
void ScoreDrawContext::DrawDynamicSymbolText(int x, int finePosition, const CString& text)
{
    if (m_pDC == nullptr)
        return;
    PrepareStaffFonts(CurrentSpacing());
    TextDynamic(DeviceX(x), FinePositionToY(finePosition), text);
}

// GlyphPedal draws for kinds 0 to 2 and ignores other values, so an unknown kind leaves the staff
// unchanged.
void ScoreDrawContext::DrawPedalSymbol(int x, int finePosition, int kind)
{
    if (m_pDC == nullptr)
        return;
    PrepareStaffFonts(CurrentSpacing());
    GlyphPedal(DeviceX(x), FinePositionToY(finePosition), kind);
}

void ScoreDrawContext::DrawProgramChange(int x, int finePosition)
{
    if (m_pDC == nullptr)
        return;
    PrepareStaffFonts(CurrentSpacing());
    // At or above the bottom line of a five-line staff (position 0x8000).
    const bool high = (finePosition & 0xFFFFFF) >= 0x800000;
    // The mask above keeps the low 24 bits, where position 0x8000 stands eight bits up as
    // 0x800000. The flag decides both glyph and height: when it is set the glyph sits at this y,
    // otherwise a different one is drawn 3.5 spacings lower.
    GlyphProgramChange(DeviceX(x), FinePositionToY(finePosition), high);
}

void ScoreDrawContext::DrawTempoSymbol(int x, int finePosition, int kind)
{
    if (m_pDC == nullptr)
        return;
    PrepareStaffFonts(CurrentSpacing());
    WordTempo(DeviceX(x), FinePositionToY(finePosition), kind);
}

void ScoreDrawContext::DrawTempoSymbolText(int x, int finePosition, const CString& text)
{
    if (m_pDC == nullptr)
        return;
    PrepareStaffFonts(CurrentSpacing());
    TextTempo(DeviceX(x), FinePositionToY(finePosition), text);
}

void ScoreDrawContext::DrawTempoMark(int x, int finePosition, int noteKind, int dots, int beatsPerMinute)
{
    if (m_pDC == nullptr)
        return;
    // The mark is drawn at three quarters of the staff size. Multiplying first loses less to
    // integer division: spacing 10 gives 30 / 4 = 7, while 10 / 4 * 3 would give 6.
    PrepareStaffFonts(CurrentSpacing() * 3 / 4);
    DrawMetronomeMark(DeviceX(x), FinePositionToY(finePosition), noteKind, dots, beatsPerMinute);
}

void ScoreDrawContext::DrawTempoRubato(int x, int finePosition, int perMille)
{
    if (m_pDC == nullptr)
        return;
    PrepareStaffFonts(CurrentSpacing() * 3 / 4);
    CString text;
    // The text fonts take UTF-8: "R=%i" and the per-mille sign.
    text.Format("R=%i\xE2\x80\xB0", perMille);
    // Role 2 is a fixed bold italic face that no style setting changes. TextCentred sets its own
    // alignment, so x is the middle of the text here, not its left end.
    TextCentred(DeviceX(x), FinePositionToY(finePosition), 2, text);
}

// ---------------------------------------------------------------------------
// Extension lines and the words before them

void ScoreDrawContext::DrawExtensionLine(int elementStart, int segmentLeft, int segmentRight, int elementEnd,
                                         int lineFinePosition, int hookFinePosition, int gap)
{
    if (m_pDC == nullptr)
        return;
    const int yL = FinePositionToY(lineFinePosition);
    const int yH = FinePositionToY(hookFinePosition);
    // The margin t exceeds the hook length by one, so the clip covers line and hook whichever way
    // the hook points. With yL 100 and yH 110, t is 11 and the clip runs from 89 to 121; with yH
    // 90 it runs from 89 to 101. With no hook height t is still 1, which keeps the clip from being
    // empty.
    const int t = std::abs(yH - yL) + 1;
    ScopedRectClip clip(m_pDC, DeviceX(segmentLeft), std::min(yL - t, yH + t), DeviceX(segmentRight) + 1,
                        std::max(yL - t, yH + t));
    // Colour and width are read before the dashed pen is selected; afterwards the current pen
    // would be the dashed one.
    const LOGPEN description = drawdynamics::CurrentPenDescription(m_pDC);
    const int width = static_cast<int>(description.lopnWidth.x);
    CPen dashed(PS_DASH, width, description.lopnColor);
    CPen* pPrevious = m_pDC->SelectPen(&dashed);
    // Start and end are those of the whole element, not of the segment. The clip cuts out the part
    // that belongs to this line, so the hook shows only in the segment that reaches elementEnd.
    const int start = drawdynamics::Offset(DeviceX(elementStart), gap);
    const int end = DeviceX(elementEnd);
    // When the word's gap uses up the element, neither line nor hook is drawn. An element from 100
    // to 130 with a gap of 50 would start at 150, to the right of its own end.
    if (start < end) {
        m_pDC->MoveTo(start, yL);
        m_pDC->LineTo(end, yL);
        CPen solid(PS_SOLID, width, description.lopnColor);
        m_pDC->SelectPen(&solid);
        m_pDC->MoveTo(end, yL);
        m_pDC->LineTo(end, yH);
        // The solid pen goes out of scope at the end of this block and must not be selected any
        // more by then, so the dashed pen takes its place first.
        m_pDC->SelectPen(&dashed);
    }
    // The caller's pen goes back before the dashed pen is destroyed on return, for the same
    // reason.
    m_pDC->SelectPen(pPrevious);
}

void ScoreDrawContext::DrawTempoChangeText(int x, int finePosition, int kind, int flags, bool showLine,
                                           int elementStart, int segmentLeft, int segmentRight, int elementEnd)
{
    if (m_pDC == nullptr)
        return;
    // The word is not measured; five spacings from elementStart are kept free for it, which is 50
    // pixels at spacing 10. The gap counts from elementStart, not from x, so moving the word does
    // not move the line.
    drawdynamics::WordExtension(*this, finePosition, flags, showLine, elementStart, segmentLeft, segmentRight,
                                elementEnd, 5LL * CurrentSpacing());
    // The word belongs to the segment in which the element begins. Later segments have a different
    // left edge, so they draw the extension line alone.
    if (elementStart == segmentLeft) {
        PrepareStaffFonts(CurrentSpacing());
        WordTempoChange(DeviceX(x), FinePositionToY(finePosition), kind);
    }
}

void ScoreDrawContext::DrawTempoChangeWord(int x, int finePosition, const CString& text, int flags, bool showLine,
                                           int elementStart, int segmentLeft, int segmentRight, int elementEnd)
{
    if (m_pDC == nullptr)
        return;
    // Typed text has no fixed length, so the gap is one line spacing per character: five
    // characters at spacing 10 leave 50 pixels. The product is made in 64 bits because a long text
    // could overflow an int.
    drawdynamics::WordExtension(*this, finePosition, flags, showLine, elementStart, segmentLeft, segmentRight,
                                elementEnd, static_cast<long long>(CurrentSpacing()) * text.GetLength());
    if (elementStart == segmentLeft) {
        PrepareStaffFonts(CurrentSpacing());
        TextTempo(DeviceX(x), FinePositionToY(finePosition), text);
    }
}

void ScoreDrawContext::DrawCrescendoText(int x, int finePosition, bool crescendo, int flags, bool showLine,
                                         int elementStart, int segmentLeft, int segmentRight, int elementEnd)
{
    if (m_pDC == nullptr)
        return;
    // Ten spacings instead of the five of DrawTempoChangeText, because "crescendo" and
    // "decrescendo" are longer than words such as "accel.".
    drawdynamics::WordExtension(*this, finePosition, flags, showLine, elementStart, segmentLeft, segmentRight,
                                elementEnd, 10LL * CurrentSpacing());
    if (elementStart == segmentLeft) {
        PrepareStaffFonts(CurrentSpacing());
        WordCrescendo(DeviceX(x), FinePositionToY(finePosition), crescendo);
    }
}

void ScoreDrawContext::DrawDynamicText(int x, int finePosition, const CString& text, int flags, bool showLine,
                                       int elementStart, int segmentLeft, int segmentRight, int elementEnd)
{
    if (m_pDC == nullptr)
        return;
    // The gap follows the same rule of one spacing per character as in DrawTempoChangeWord.
    drawdynamics::WordExtension(*this, finePosition, flags, showLine, elementStart, segmentLeft, segmentRight,
                                elementEnd, static_cast<long long>(CurrentSpacing()) * text.GetLength());
    if (elementStart == segmentLeft) {
        PrepareStaffFonts(CurrentSpacing());
        TextDynamic(DeviceX(x), FinePositionToY(finePosition), text);
    }
}

void ScoreDrawContext::DrawOttava(bool startsHere, int elementStart, int segmentLeft, int segmentRight,
                                  int elementEnd, bool alta, int finePosition)
{
    if (m_pDC == nullptr)
        return;
    const int space = CurrentSpacing();
    PrepareStaffFonts(space);
    // Here the caller says whether the element begins on this line; the coordinates are not
    // compared as in the text methods above.
    if (startsHere)
        WordOttava(DeviceX(elementStart), FinePositionToY(finePosition), alta);
    // The line has no showLine switch and uses the pen as it stands, not the hidden-symbol
    // colours. The gap for "8va" or "8vb" is 3.5 spacings, so spacing 10 gives 35.
    DrawExtensionLine(elementStart, segmentLeft, segmentRight, elementEnd, finePosition,
                      ExtensionHookFinePosition(finePosition), space * 7 / 2);
}

// ---------------------------------------------------------------------------
// Hairpins and pedal brackets

void ScoreDrawContext::DrawHairpin(int elementStart, int segmentLeft, int segmentRight, int elementEnd,
                                   bool crescendo, int upperFinePosition, int lowerFinePosition)
{
    if (m_pDC == nullptr)
        return;
    const int yU = FinePositionToY(upperFinePosition);
    const int yL = FinePositionToY(lowerFinePosition);
    // The pen is at least one pixel wide at small zoom. The same width widens the clip below, so
    // that thick arms are not cut at the top and bottom.
    const int o = std::max(1, Scaled(91));
    ScopedRectClip clip(m_pDC, DeviceX(segmentLeft), std::min(yU, yL) - o - 1, DeviceX(segmentRight),
                        std::max(yU, yL) + o + 1);
    const LOGPEN description = drawdynamics::CurrentPenDescription(m_pDC);
    PushPen(description.lopnColor, o, static_cast<int>(description.lopnStyle));
    const int openX = DeviceX(crescendo ? elementEnd : elementStart);
    const int closedX = DeviceX(crescendo ? elementStart : elementEnd);
    // The first arm ends at the mirror image of yU about the midpoint, not at yL, so both arms
    // keep the same slope when the halving loses a pixel. With yU 100 and yL 121, m is 110 and the
    // arm starts at 120.
    const int m = (yU + yL) / 2;
    m_pDC->MoveTo(openX, 2 * m - yU);
    m_pDC->LineTo(closedX, m);
    m_pDC->LineTo(openX, yU);
    PopPens(1);
}

void ScoreDrawContext::DrawPedalLine(int elementStart, int segmentLeft, int segmentRight, int elementEnd,
                                     int lineFinePosition, int hookFinePosition,
                                     const std::vector<int>& changeOffsets)
{
    if (m_pDC == nullptr)
        return;
    const int yL = FinePositionToY(lineFinePosition);
    const int yH = FinePositionToY(hookFinePosition);
    const int ym = (yL + yH) / 2;
    const int d = CurrentSpacing();
    const int left = DeviceX(segmentLeft);
    ScopedRectClip clip(m_pDC, left - 1, std::min(yL, yH) - 1, DeviceX(segmentRight) + 1, std::max(yL, yH) + 1);
    const int startX = DeviceX(elementStart);
    const int endX = DeviceX(elementEnd);
    m_pDC->MoveTo(startX, yH);
    m_pDC->LineTo(startX, yL);
    // The whole pedal line is one connected path, so the offsets must ascend; a smaller offset
    // after a larger one would make the line run back. Each change leaves the line one spacing
    // before its point, goes halfway to the hook height and returns one spacing after it. With yL
    // 120 and yH 100 the tip is at 110.
    for (const int c : changeOffsets) {
        // Offsets count from the left edge of the segment, while the ends of the line come from
        // the element, so each offset is added to segmentLeft before the conversion to device
        // coordinates.
        const int t = DeviceX(ClampToInt(static_cast<long long>(segmentLeft) + c));
        m_pDC->LineTo(drawdynamics::Offset(t, -d), yL);
        m_pDC->LineTo(t, ym);
        m_pDC->LineTo(drawdynamics::Offset(t, d), yL);
    }
    m_pDC->LineTo(endX, yL);
    m_pDC->LineTo(endX, yH);
}

void ScoreDrawContext::DrawPedalBracket(int elementStart, int segmentLeft, int segmentRight, int elementEnd,
                                        int lineFinePosition, int hookFinePosition)
{
    if (m_pDC == nullptr)
        return;
    const int yL = FinePositionToY(lineFinePosition);
    const int yH = FinePositionToY(hookFinePosition);
    // One extra pixel on each side keeps upright strokes that stand exactly on the segment edge
    // inside the clip.
    ScopedRectClip clip(m_pDC, DeviceX(segmentLeft) - 1, std::min(yL, yH) - 1, DeviceX(segmentRight) + 1,
                        std::max(yL, yH) + 1);
    const int startX = DeviceX(elementStart);
    const int endX = DeviceX(elementEnd);
    m_pDC->MoveTo(startX, yH);
    m_pDC->LineTo(startX, yL);
    m_pDC->LineTo(endX, yH);
    m_pDC->LineTo(endX, yL);
}

} // namespace bv
