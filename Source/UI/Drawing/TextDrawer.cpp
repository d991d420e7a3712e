/*
 * Lays out, measures and draws lines of text in one style, and provides the geometry for editing
 * them. The constructor copies the lines and the style and makes a font for the scale; from then
 * on everything is derived from the signed line height, usually negative. Measuring and drawing
 * bracket their work with SelectTextFont and ReleaseTextFont, which count nested use, so both
 * calls must stay paired. Drawing, hit test, caret and selection share the width of a line's
 * prefix or the line height and therefore agree on where a character stands.
 */
#include "UI/Drawing/TextDrawer.h"

#include "UI/Drawing/DrawArithmetic.h"

#include "GDI/DC.h"
#include "WinApi/TextEncoding.h"

#include <algorithm>
#include <climits>
#include <cstdlib>

namespace bv {

namespace textdrawer {

// The GDI alignment flags: bottom with left, and bottom with centre.
constexpr UINT kAlignBottomLeft = 8;
constexpr UINT kAlignBottomCentre = 14;
constexpr int kRasterXor = 7;

const tagETextStyle& EmptyStyle()
{
    // A static object, so StyleOf can return a reference to it that stays valid.
    static const tagETextStyle style{};
    return style;
}

} // namespace textdrawer

int CTextDataDrawer::LineHeightFor(int styleHeight, double scale)
{
    // A style height of -12 at scale 100 gives -1143. The fraction is cut off, so small values can
    // end up as 0.
    return TruncToInt(styleHeight * 127.0 * scale * 0.75 / 100.0);
}

const tagETextStyle& CTextDataDrawer::StyleOf(const TextStyleArray* styles, int style)
{
    if (styles == nullptr || styles->GetSize() <= 0)
        return textdrawer::EmptyStyle();
    const int index = style >= 0 && style < styles->GetSize() ? style : 0;
    return styles->GetData()[index];
}

CTextDataDrawer::CTextDataDrawer(CDC* pDC, const TextLines& lines, int style, const TextStyleArray* styles,
                                 double scale, bool centred)
    : m_pDC(pDC), m_lines(lines), m_style(StyleOf(styles, style)), m_font(m_style.font), m_scale(scale),
      m_bCentred(centred)
{
    m_lineHeight = LineHeightFor(m_style.font.lfHeight, scale);
    m_font.lfHeight = m_lineHeight;
    // Ensures a terminated face name even if the style record fills the whole array.
    m_font.lfFaceName[LF_FACESIZE - 1] = 0;
    m_bFontMade = m_textFont.CreateFontIndirect(&m_font) != 0;
}

CTextDataDrawer::~CTextDataDrawer()
{
    // A font still selected at this point is replaced first, since it is deleted next.
    if (m_nSelected > 0 && m_pDC != nullptr)
        m_pDC->SelectFont(m_pPreviousFont);
    m_textFont.DeleteObject();
}

void CTextDataDrawer::SelectTextFont()
{
    if (m_pDC == nullptr || !m_bFontMade)
        return;
    // The outermost call alone switches fonts and remembers the previous one; nested calls just
    // raise the count.
    if (m_nSelected++ == 0)
        m_pPreviousFont = m_pDC->SelectFont(&m_textFont);
}

void CTextDataDrawer::ReleaseTextFont()
{
    if (m_pDC == nullptr || !m_bFontMade || m_nSelected <= 0)
        return;
    // The previous font returns when the last user is done, so GetMaxLineWidth measures many lines
    // with a single switch.
    if (--m_nSelected == 0) {
        m_pDC->SelectFont(m_pPreviousFont);
        m_pPreviousFont = nullptr;
    }
}

CString CTextDataDrawer::LineText(int line, int count) const
{
    if (m_lines.empty())
        return CString();
    // A line number out of range takes the nearest line, whereas DrawLine ignores it.
    const std::u32string& text = m_lines[static_cast<std::size_t>(std::clamp(line, 0, GetLineCount() - 1))];
    if (count < 0 || static_cast<std::size_t>(count) >= text.size())
        return CString(Utf32ToUtf8(text));
    // Cutting before the conversion counts whole characters, so no UTF-8 sequence is split.
    return CString(Utf32ToUtf8(text.substr(0, static_cast<std::size_t>(count))));
}

int CTextDataDrawer::GetPrefixWidth(int line, int count)
{
    if (m_pDC == nullptr || m_lines.empty() || count <= 0)
        return 0;
    SelectTextFont();
    const int width = m_pDC->GetTextExtent(LineText(line, count)).cx;
    ReleaseTextFont();
    return width;
}

int CTextDataDrawer::GetLineWidth(int line)
{
    // INT_MAX exceeds the length of the line, which LineText answers with the whole line.
    return GetPrefixWidth(line, INT_MAX);
}

int CTextDataDrawer::GetMaxLineWidth()
{
    SelectTextFont();
    int widest = 0;
    for (int i = 0; i < GetLineCount(); ++i)
        widest = std::max(widest, GetLineWidth(i));
    ReleaseTextFont();
    return widest;
}

int CTextDataDrawer::GetTextHeight() const
{
    return ClampToInt(static_cast<long long>(GetLineCount()) * std::abs(static_cast<long long>(m_lineHeight)));
}

void CTextDataDrawer::DrawLine(int line, int x, int y)
{
    if (m_pDC == nullptr || line < 0 || line >= GetLineCount())
        return;
    m_pDC->TextOut(x, y, LineText(line, -1));
}

void CTextDataDrawer::Draw(int x, int y)
{
    if (m_pDC == nullptr || m_lines.empty())
        return;
    SelectTextFont();
    const UINT previousAlign =
        m_pDC->SetTextAlign(m_bCentred ? textdrawer::kAlignBottomCentre : textdrawer::kAlignBottomLeft);
    const int previousMode = m_pDC->SetBkMode(TRANSPARENT);
    const int n = GetLineCount();
    // With bottom alignment a line is placed by its lower edge: for y = 0 and a line height of
    // -100 the lines end at 100, 200 and so on.
    for (int i = 0; i < n; ++i)
        DrawLine(i, x, ClampToInt(static_cast<long long>(y) - static_cast<long long>(i + 1) * m_lineHeight));
    // Bit 0 asks for a frame; with either of the next two bits set it is a rectangle, otherwise an
    // ellipse widened by another half gap on both sides.
    if (m_style.frame & 1) {
        const int w = GetMaxLineWidth();
        // H keeps the sign of the line height, so subtracting it below leads down to the last
        // line's lower edge.
        const int H = ClampToInt(static_cast<long long>(n) * m_lineHeight);
        const int g = TruncToInt(m_scale * 6);
        CBrush hollow;
        CPen pen(PS_SOLID, TruncToInt(m_scale * 2), 0);
        CBrush* previousBrush = m_pDC->SelectBrush(&hollow);
        CPen* previousPen = m_pDC->SelectPen(&pen);
        if (m_style.frame & 6)
            m_pDC->Rectangle(x - g, y - g, x + w + g, y - H + g);
        else
            m_pDC->Ellipse(x - g - g / 2, y - g, x + w + g + g / 2, y - H + g);
        // The local pen and brush are deselected before they are destroyed at the end of the
        // block.
        m_pDC->SelectBrush(previousBrush);
        m_pDC->SelectPen(previousPen);
    }
    m_pDC->SetBkMode(previousMode);
    m_pDC->SetTextAlign(previousAlign);
    ReleaseTextFont();
}

void CTextDataDrawer::HitTest(int x, int y, int& character, int& line)
{
    // A style of height 0 or a tiny scale gives h = 0: divide by at least 1
    // in magnitude, keeping the usual (negative) sign.
    const int divisor = m_lineHeight > 0 ? m_lineHeight : std::min(m_lineHeight, -1);
    line = -(y / divisor);
    if (x <= 0) {
        character = -1;
        return;
    }
    if (m_lines.empty()) {
        character = 0;
        return;
    }
    SelectTextFont();
    const int index = std::clamp(line, 0, GetLineCount() - 1);
    const int length = static_cast<int>(m_lines[static_cast<std::size_t>(index)].size());
    character = length;
    // With prefix widths 10, 20 and 30, an x of 15 gives character 1.
    for (int k = 0; k < length; ++k)
        if (GetPrefixWidth(index, k + 1) >= x) {
            character = k;
            break;
        }
    ReleaseTextFont();
}

void CTextDataDrawer::DrawCaret(int x, int y, int character, int line, bool dark)
{
    if (m_pDC == nullptr)
        return;
    // All colour bits set; the framework reads the top byte as transparency,
    // so it stays clear.
    const COLORREF colour = dark ? 0 : 0xFFFFFF;
    // Exclusive-or drawing lets a second identical call restore the pixels, so a caret is removed
    // by drawing it again.
    const int previousMode = m_pDC->SetROP2(textdrawer::kRasterXor);
    CBrush brush(colour);
    CPen pen(PS_SOLID, 1, colour);
    CBrush* previousBrush = m_pDC->SelectBrush(&brush);
    CPen* previousPen = m_pDC->SelectPen(&pen);
    const int h = m_lineHeight;
    const int cx = x + GetPrefixWidth(line, character) - 1;
    const int bottom = ClampToInt(static_cast<long long>(y) - static_cast<long long>(h) * (line + 1) - h / 10);
    const int top = ClampToInt(static_cast<long long>(bottom) + h + h / 5);
    for (int dx = 0; dx < 2; ++dx) {
        m_pDC->MoveTo(cx + dx, top);
        m_pDC->LineTo(cx + dx, bottom);
    }
    m_pDC->SelectBrush(previousBrush);
    m_pDC->SelectPen(previousPen);
    m_pDC->SetROP2(previousMode);
}

void CTextDataDrawer::DrawSelection(CDC* pDC, int x, int y, int firstCharacter, int firstLine, int lastCharacter,
                                    int lastLine)
{
    if (pDC == nullptr)
        return;
    const int h = m_lineHeight;
    for (int line = firstLine; line <= lastLine; ++line) {
        // Lines between the first and last are covered from character 0 to their end, INT_MAX
        // standing for the whole line.
        const int start = line == firstLine ? firstCharacter : 0;
        const int end = line == lastLine ? lastCharacter : INT_MAX;
        const int left = x - 1 + GetPrefixWidth(line, start);
        const int right = x - 1 + GetPrefixWidth(line, end);
        const int from = ClampToInt(static_cast<long long>(y) - h / 10 - static_cast<long long>(h) * (line + 1));
        const int to = ClampToInt(static_cast<long long>(from) + h + h / 5);
        // Painted on the given context with whatever pen and brush it has selected, while the
        // widths come from the drawer's own context.
        pDC->Rectangle(left, from, right, to);
    }
}

} // namespace bv
