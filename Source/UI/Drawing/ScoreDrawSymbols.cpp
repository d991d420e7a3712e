// Positioned symbols of the notation elements: breath marks, expressions,
// text blocks and guitar chords.
#include "UI/Drawing/ScoreDrawContext.h"

#include "GDI/DC.h"

#include <algorithm>
#include <cmath>

namespace bv {

namespace drawsymbols {

// Score units per point of the chord diagram's measures.
constexpr double kUnitsPerPoint = 28.346456692913385;
constexpr double kStringSpacingPoints = 14.4;
constexpr double kFretSpacingPoints = 16.0;

} // namespace drawsymbols

void ScoreDrawContext::DrawBreathMark(int x, int finePosition)
{
    if (m_pDC == nullptr)
        return;
    PrepareStaffFonts(CurrentSpacing());
    GlyphBreath(DeviceX(x), FinePositionToY(finePosition));
}

void ScoreDrawContext::DrawExpression(int x, int finePosition, const CString& text)
{
    if (m_pDC == nullptr)
        return;
    PrepareStaffFonts(CurrentSpacing());
    TextExpression(DeviceX(x), FinePositionToY(finePosition), text);
}

void ScoreDrawContext::DrawTextBlock(int, int, const std::vector<std::u32string>&, int) {}

CSize ScoreDrawContext::MeasureTextBlock(const std::vector<std::u32string>&, int, int)
{
    return CSize(0, 0);
}

void ScoreDrawContext::DrawGuitarChord(int x, int finePosition, const GuitarChordDrawing& chord)
{
    if (m_pDC == nullptr || chord.mode < 0 || chord.mode > 2)
        return;
    const int nStrings = std::clamp(chord.strings, 1, 16);
    const int nFrets = std::clamp(chord.frets, 1, 15);
    const double dUnit = drawsymbols::kUnitsPerPoint * std::clamp(chord.scale, 1, 1000) / 100.0;
    const int nStringStep = std::max(1, Scaled(static_cast<int>(drawsymbols::kStringSpacingPoints * dUnit)));
    const int nFretStep = std::max(1, Scaled(static_cast<int>(drawsymbols::kFretSpacingPoints * dUnit)));
    const int nWidth = nStringStep * (nStrings - 1);
    const int nLeft = DeviceX(x) - nWidth / 2;
    const int nBottom = FinePositionToY(finePosition);
    const int nTop = nBottom - nFretStep * nFrets;
    int nNameY = nTop - nFretStep;

    PushColors(chord.colour);
    if (chord.mode <= 1) {
        for (int i = 0; i < nStrings; ++i) {
            m_pDC->MoveTo(nLeft + i * nStringStep, nTop);
            m_pDC->LineTo(nLeft + i * nStringStep, nBottom);
        }
        for (int j = 0; j <= nFrets; ++j) {
            m_pDC->MoveTo(nLeft, nTop + j * nFretStep);
            m_pDC->LineTo(nLeft + nWidth, nTop + j * nFretStep);
        }
        const int nStart = chord.startFret & 0x0F;
        if (nStart <= 1) {
            // The nut.
            m_pDC->MoveTo(nLeft, nTop - 1);
            m_pDC->LineTo(nLeft + nWidth, nTop - 1);
        } else {
            CString label;
            label.Format("%dfr.", nStart);
            m_pDC->SetTextAlign(kAlignBaselineLeft);
            m_pDC->TextOut(nLeft + nWidth + nStringStep / 2, nTop + nFretStep, label);
        }
        const int r = std::max(1, nStringStep / 3);
        for (int i = 0; i < nStrings; ++i) {
            const int code = chord.codes[static_cast<std::size_t>(i)];
            const int sx = nLeft + i * nStringStep;
            const int fret = code & 0x0F;
            if (code & 0x20) {
                m_pDC->MoveTo(sx - r, nTop - nFretStep / 2 - r);
                m_pDC->LineTo(sx + r, nTop - nFretStep / 2 + r);
                m_pDC->MoveTo(sx - r, nTop - nFretStep / 2 + r);
                m_pDC->LineTo(sx + r, nTop - nFretStep / 2 - r);
            } else if (code & 0x10) {
                if (fret == 0) {
                    PushBrush(GetStateColor(-1, kDrawBackground, 0));
                    m_pDC->Ellipse(sx - r, nTop - nFretStep / 2 - r, sx + r, nTop - nFretStep / 2 + r);
                    PopBrushes(1);
                } else if (fret <= nFrets) {
                    const int cy = nTop + (fret - 1) * nFretStep + nFretStep / 2;
                    m_pDC->Ellipse(sx - r, cy - r, sx + r, cy + r);
                }
            }
            if (code & 0x80) {
                const int to = std::clamp((code >> 12) & 0x0F, 0, nStrings - 1);
                const int barreFret = (code >> 8) & 0x0F;
                if (barreFret >= 1 && barreFret <= nFrets) {
                    const int cy = nTop + (barreFret - 1) * nFretStep + nFretStep / 2;
                    const int x1 = std::min(sx, nLeft + to * nStringStep);
                    const int x2 = std::max(sx, nLeft + to * nStringStep);
                    m_pDC->Rectangle(x1, cy - r, x2, cy + r);
                }
            }
        }
        nNameY = nTop - nFretStep;
    }
    if (chord.mode != 1 && !chord.name.IsEmpty()) {
        LOGFONT font{};
        font.lfHeight = Scaled(chord.fontHeight);
        font.lfWeight = chord.fontWeight;
        font.lfItalic = chord.italic ? 1 : 0;
        const int nFace = std::min<int>(chord.fontFace.GetLength(), static_cast<int>(sizeof font.lfFaceName) - 1);
        std::copy_n(chord.fontFace.GetString(), nFace, font.lfFaceName);
        CFont made;
        made.CreateFontIndirect(&font);
        CFont* pPrevious = m_pDC->SelectFont(&made);
        m_pDC->SetTextAlign(kAlignBaselineCentre);
        m_pDC->TextOut(DeviceX(x), chord.mode == 2 ? nBottom : nNameY, chord.name);
        m_pDC->SelectFont(pPrevious);
    }
    PopColors(1);
}

} // namespace bv
