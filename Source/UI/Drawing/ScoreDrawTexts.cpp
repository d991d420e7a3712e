// Text elements, lyrics and the page texts, drawn through the text drawer.
#include "UI/Drawing/ScoreDrawContext.h"

#include "UI/Drawing/DrawArithmetic.h"
#include "UI/Drawing/TextDrawer.h"

#include "GDI/DC.h"
#include "WinApi/TextEncoding.h"

#include <algorithm>

namespace bv {

namespace drawtexts {

// These are indexes into the score's style table. StyleOf falls back to style 0 when the table is
// too short for one of them.
constexpr int kStyleLyric = 1;
constexpr int kStyleTitle = 2;
constexpr int kStyleComposer = 3;
constexpr int kStylePartNames = 4;

// The lines of a text: split at carriage returns and line feeds (a pair
// counts once).
TextLines SplitLines(const CString& text)
{
    TextLines lines;
    // Decoding first makes an element one character rather than one byte, which the character
    // counts of the drawer rely on.
    const std::u32string all = Utf8ToUtf32(std::string(text.GetString(), static_cast<std::size_t>(text.GetLength())));
    std::u32string line;
    for (std::size_t i = 0; i < all.size(); ++i) {
        const char32_t c = all[i];
        if (c == U'\r' || c == U'\n') {
            lines.push_back(line);
            line.clear();
            // Only a carriage return followed by a line feed is a pair; the opposite order gives
            // an extra empty line.
            if (c == U'\r' && i + 1 < all.size() && all[i + 1] == U'\n')
                ++i;
            continue;
        }
        line.push_back(c);
    }
    // The rest is added even when empty, so the result has at least one line, and a text ending in
    // a break gets an empty last one.
    lines.push_back(line);
    return lines;
}

TextLines OneLine(const CString& text)
{
    // Line breaks stay in the text as characters. The result has exactly one element, which lets
    // DrawLyricFill read fill[0].
    return TextLines{Utf8ToUtf32(std::string(text.GetString(), static_cast<std::size_t>(text.GetLength())))};
}

} // namespace drawtexts

// ---------------------------------------------------------------------------
// Text elements

void ScoreDrawContext::DrawTextChunk(int x, int finePosition, const std::vector<std::u32string>& lines, int style)
{
    if (m_pDC == nullptr)
        return;
    // Not centred, so x is the left edge of the lines and y their top.
    CTextDataDrawer drawer(m_pDC, lines, style, m_pTextStyles, m_scale, false);
    drawer.Draw(DeviceX(x), FinePositionToY(finePosition));
}

void ScoreDrawContext::DrawTextBlock(int x, int finePosition, const std::vector<std::u32string>& lines, int style)
{
    DrawTextChunk(x, finePosition, lines, style);
}

// Uses the scale passed in, not the context's own: at 100 the result is in score units.
CSize ScoreDrawContext::MeasureTextBlock(const std::vector<std::u32string>& lines, int style, int scale)
{
    // Measuring needs no painter; a context without one measures for no device.
    CDC measuring;
    // The substitute is declared before the drawer and so outlives it, as the drawer's destructor
    // may still reach for its device context.
    CDC* pDC = m_pDC != nullptr ? m_pDC : &measuring;
    CTextDataDrawer drawer(pDC, lines, style, m_pTextStyles, scale, false);
    return CSize(drawer.GetMaxLineWidth(), drawer.GetTextHeight());
}

int ScoreDrawContext::TextLineHeight()
{
    const TextLines none;
    // No device context is needed, because the constructor works out the line height from the
    // style record alone. It is negative for the usual styles, hence the absolute value.
    CTextDataDrawer drawer(nullptr, none, drawtexts::kStyleLyric, m_pTextStyles, m_scale, false);
    return std::abs(drawer.GetLineHeight());
}

// ---------------------------------------------------------------------------
// Lyrics

COLORREF ScoreDrawContext::LyricColour() const
{
    if (m_bMonochrome)
        return 0;
    return CTextDataDrawer::StyleOf(m_pTextStyles, drawtexts::kStyleLyric).colour;
}

void ScoreDrawContext::DrawLyric(int x, int lyricBase, int lineIndex, int lyricOffset, const CString& text)
{
    if (m_pDC == nullptr)
        return;
    const int y = LyricLineY(lyricBase, lineIndex, lyricOffset);
    const TextLines lines = drawtexts::OneLine(text);
    CTextDataDrawer drawer(m_pDC, lines, drawtexts::kStyleLyric, m_pTextStyles, m_scale, true);
    // The drawer selects its font but does not set a text colour, so the colour has to be pushed
    // before Draw and popped after it.
    PushTextColor(LyricColour());
    drawer.Draw(DeviceX(x), y);
    PopTextColors(1);
}

// Fills the stretch from x1 to x2 with repeated copies of fillText, drawn as one string starting
// at the left edge.
void ScoreDrawContext::DrawLyricFill(int x1, int x2, int lyricBase, int lineIndex, int lyricOffset,
                                     const CString& fillText, bool snap)
{
    if (m_pDC == nullptr || fillText.IsEmpty())
        return;
    const int y = LyricLineY(lyricBase, lineIndex, lyricOffset);
    const TextLines fill = drawtexts::OneLine(fillText);
    int c = 0;
    {
        CTextDataDrawer measure(m_pDC, fill, drawtexts::kStyleLyric, m_pTextStyles, m_scale, true);
        // c is the width of one copy. The test below guards the divisions by it, for instance when
        // the text could not be measured.
        c = measure.GetLineWidth(0);
    }
    if (c <= 0)
        return;
    long long a = DeviceX(x1);
    long long b = DeviceX(x2);
    // Snapping puts the copies on a grid of multiples of c, independent of where the stretch
    // begins, so separate fills line up.
    if (snap) {
        const auto floorTo = [c](long long v) {
            long long q = v / c;
            // Division truncates towards zero, so negative values with a remainder need one step
            // down: with c = 10, 27 gives 20 and -27 gives -30.
            if (v % c != 0 && v < 0)
                --q;
            return q * c;
        };
        b = floorTo(b);
        // The start moves to the next grid point: for c = 10 the stretch 23 to 78 becomes 30 to
        // 70, so n is 4 and five copies are drawn. A stretch within one cell, such as 23 to 27,
        // gives n = -1 and draws nothing.
        a = floorTo(a) + c;
    }
    const long long n = (b - a) / c;
    if (n < 0)
        return;
    // No more copies than could cover the device's int range.
    const long long copies = std::min<long long>(n + 1, 1 + INT_MAX / std::max(c, 1));
    std::u32string repeated;
    repeated.reserve(static_cast<std::size_t>(copies) * fill[0].size());
    for (long long i = 0; i < copies; ++i)
        repeated += fill[0];
    const TextLines lines{repeated};
    CTextDataDrawer drawer(m_pDC, lines, drawtexts::kStyleLyric, m_pTextStyles, m_scale, false);
    PushTextColor(LyricColour());
    drawer.Draw(ClampToInt(a), y);
    PopTextColors(1);
}

// ---------------------------------------------------------------------------
// Staff names

void ScoreDrawContext::DrawStaffName(LayoutKey staffRow, const CString& text, int x, bool small)
{
    if (m_pDC == nullptr)
        return;
    SetCurrentObject(staffRow);
    const PageGeometry* page = CurrentPage();
    const StaffGeometry* staff = GetCurrentStaffGeometry();
    if (page == nullptr || staff == nullptr)
        return;
    const double s = m_scale;
    const TextLines lines = drawtexts::SplitLines(text);
    // A small name is drawn at three quarters of the scale.
    CTextDataDrawer drawer(m_pDC, lines, drawtexts::kStylePartNames, m_pTextStyles, small ? s * 3 / 4 : s, false);
    // A score with fewer styles than the part names' takes the colour of
    // its first one.
    const bool hasStyle = m_pTextStyles != nullptr && m_pTextStyles->GetSize() > drawtexts::kStylePartNames;
    const COLORREF colour =
        CTextDataDrawer::StyleOf(m_pTextStyles, hasStyle ? drawtexts::kStylePartNames : 0).colour;
    const int deviceX = TruncToInt((static_cast<double>(x) + page->left) * s / 100);
    // Two positions make one line spacing, so half the position difference times the spacing is
    // the staff height. With the top line at 1000, a difference of 8 and a spacing of 20, the
    // height is 80 and the middle (2000 + 80) / 2 = 1040.
    const long long middle =
        (2LL * staff->topLineY + static_cast<long long>((staff->topPosition - staff->bottomPosition) / 2) *
                                      staff->lineSpacing) /
        2;
    PushTextColor(colour);
    // Draw takes the top of the text, so half its height is taken off to centre all lines on the
    // staff.
    drawer.Draw(deviceX, ClampToInt(middle - drawer.GetTextHeight() / 2));
    PopTextColors(1);
}

// ---------------------------------------------------------------------------
// Title and composer line

void ScoreDrawContext::DrawPageHeader(int yOffset, const CString& text)
{
    const PageGeometry* page = CurrentPage();
    if (m_pDC == nullptr || page == nullptr)
        return;
    const TextLines lines = drawtexts::SplitLines(text);
    CTextDataDrawer drawer(m_pDC, lines, drawtexts::kStyleTitle, m_pTextStyles, m_scale, false);
    const int wl = drawer.GetLineWidth(0);
    const int H = drawer.GetTextHeight();
    const double s = m_scale;
    // The first line alone is centred on the page; further lines start at the same left edge.
    const int x = TruncToInt(static_cast<double>((static_cast<long long>(page->left) + page->right) / 2) * s / 100) - wl / 2;
    // The block ends at this offset from the top margin, so a title with more lines grows upwards.
    const int y = TruncToInt((static_cast<double>(page->topMargin) + page->top + yOffset) * s / 100) - H;
    PushTextColor(drawer.GetStyle().colour);
    drawer.Draw(x, y);
    PopTextColors(1);
}

void ScoreDrawContext::DrawPageComposer(int yOffset, const CString& text)
{
    const PageGeometry* page = CurrentPage();
    if (m_pDC == nullptr || page == nullptr)
        return;
    const TextLines lines = drawtexts::SplitLines(text);
    CTextDataDrawer drawer(m_pDC, lines, drawtexts::kStyleComposer, m_pTextStyles, m_scale, false);
    const int wl = drawer.GetLineWidth(0);
    const int H = drawer.GetTextHeight();
    const double s = m_scale;
    // The first line ends at the right margin, and any further lines begin at its left edge.
    const int x = TruncToInt((static_cast<double>(page->right) - page->rightMargin) * s / 100) - wl;
    const int y = TruncToInt((static_cast<double>(page->topMargin) + page->top + yOffset) * s / 100) - H;
    PushTextColor(drawer.GetStyle().colour);
    drawer.Draw(x, y);
    PopTextColors(1);
}

} // namespace bv
