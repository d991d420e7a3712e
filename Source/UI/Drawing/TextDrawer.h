// The text drawer: lays out, measures and draws the lines of a text in the
// font and colour of one of the score's text styles at a scale, and gives
// the in-place editor its caret, selection and hit test.
//
// Lines are 32-bit characters; they are drawn and measured as UTF-8. The
// line height h = int(style height x 127 x scale x 0.75 / 100) is negative
// for the usual negative style heights; |h| is the height of one line in
// device units (score units at scale 100). Line i ends (i + 1) x |h| below
// the y given to Draw.
#pragma once

#include "UI/Drawing/TextStyleRecord.h"

#include "AfxString.h"
#include "GDI/GdiObjects.h"

#include <string>
#include <vector>

namespace bv {

class CDC;

using TextLines = std::vector<std::u32string>;

class CTextDataDrawer
{
public:
    // The lines are copied; the style record too. A style index outside the
    // table takes style 0.
    CTextDataDrawer(CDC* pDC, const TextLines& lines, int style, const TextStyleArray* styles, double scale,
                    bool centred);
    virtual int GetPrefixWidth(int line, int count);
    virtual ~CTextDataDrawer();
    virtual void DrawLine(int line, int x, int y);
    // line = -(y / h); character: the first k whose prefix of k + 1
    // characters reaches x, the line length when none does, -1 for x <= 0.
    virtual void HitTest(int x, int y, int& character, int& line);

    CTextDataDrawer(const CTextDataDrawer&) = delete;
    CTextDataDrawer& operator=(const CTextDataDrawer&) = delete;

    void Draw(int x, int y);
    // Number of lines x |h|.
    int GetTextHeight() const;
    int GetLineWidth(int line);
    int GetMaxLineWidth();
    void DrawCaret(int x, int y, int character, int line, bool dark);
    void DrawSelection(CDC* pDC, int x, int y, int firstCharacter, int firstLine, int lastCharacter, int lastLine);

    int GetLineHeight() const { return m_lineHeight; }
    int GetLineCount() const { return static_cast<int>(m_lines.size()); }
    const tagETextStyle& GetStyle() const { return m_style; }
    const LOGFONT& GetFontDescription() const { return m_font; }
    bool IsCentred() const { return m_bCentred; }

    // int(styleHeight x 127 x scale x 0.75 / 100).
    static int LineHeightFor(int styleHeight, double scale);
    // The style record of index style (style 0 outside the table; a zeroed
    // record without styles).
    static const tagETextStyle& StyleOf(const TextStyleArray* styles, int style);

private:
    void SelectTextFont();
    void ReleaseTextFont();
    // The first count characters of a line as UTF-8 (count < 0: all).
    CString LineText(int line, int count) const;

    CDC* m_pDC;
    TextLines m_lines;
    tagETextStyle m_style;
    LOGFONT m_font;
    int m_lineHeight;
    double m_scale;
    bool m_bCentred;
    CFont m_textFont;
    bool m_bFontMade = false;
    CFont* m_pPreviousFont = nullptr;
    int m_nSelected = 0;
};

} // namespace bv
