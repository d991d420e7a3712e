// Music-font glyphs and fixed words: each operation picks its font role, its
// alignment, its character and its vertical offset, and draws on the device
// context the fonts are prepared for.
#include "UI/Drawing/ScoreDrawContext.h"

#include "UI/Drawing/DrawArithmetic.h"
#include "UI/Drawing/NotationGlyphs.h"

#include "GDI/DC.h"

#include <algorithm>
#include <string>
#include <vector>

namespace bv {

namespace {

// Longest run of repeated waves one operation draws.
constexpr int kMaxWaves = 10000;

} // namespace

// ---------------------------------------------------------------------------
// Helpers

void ScoreDrawContext::SetAlign(UINT align)
{
    // The alignment stays on the device context until the next SetAlign or PrepareFonts, so it
    // also affects later text that sets none.
    if (m_pFontDC != nullptr)
        m_pFontDC->SetTextAlign(align);
}

void ScoreDrawContext::DrawCode(int x, int y, unsigned char code)
{
    // Code 0 means there is no character to draw, and such a glyph is skipped silently.
    if (m_pFontDC == nullptr || code == 0)
        return;
    const char c = static_cast<char>(code);
    m_pFontDC->TextOut(x, y, &c, 1);
}

void ScoreDrawContext::DrawGlyph(int x, int y, int glyph)
{
    DrawCode(x, y, NotationGlyphCode(glyph));
}

void ScoreDrawContext::DrawString(int x, int y, const CString& text)
{
    if (m_pFontDC != nullptr && !text.IsEmpty())
        m_pFontDC->TextOut(x, y, text);
}

// Measures in the font that is selected now, so the glyph's own role must be selected first. The
// repeated glyphs are measured as one string.
int ScoreDrawContext::GlyphWidth(int glyph, int count)
{
    const unsigned char code = NotationGlyphCode(glyph);
    if (m_pFontDC == nullptr || code == 0 || count <= 0)
        return 0;
    const std::string codes(static_cast<std::size_t>(count), static_cast<char>(code));
    return m_pFontDC->GetTextExtent(codes.data(), count).cx;
}

// ---------------------------------------------------------------------------
// Single glyphs

namespace {

// Accidental code -> glyph of the normal accidentals; 0 for other codes.
int AccidentalGlyph(int code)
{
    // Adding 4 to a code selects the variant glyph that follows the plain one: 128 gives 31 and
    // 132 gives 32. Zero can mean "none" here because glyph 0 is the digit zero, which is not an
    // accidental.
    switch (code) {
    case 128: return 31;
    case 192: return 33;
    case 32: return 35;
    case 48: return 37;
    case 8: return 39;
    case 132: return 32;
    case 196: return 34;
    case 36: return 36;
    case 52: return 38;
    case 12: return 40;
    default: return 0;
    }
}

int SmallAccidentalGlyph(int code)
{
    // The same codes as above, but the glyphs are grouped differently: the plain ones are 95 to
    // 99, and adding 4 to the code moves five glyphs on, so 128 gives 95 and 132 gives 100.
    switch (code) {
    case 128: return 95;
    case 192: return 96;
    case 32: return 97;
    case 48: return 98;
    case 8: return 99;
    case 132: return 100;
    case 196: return 101;
    case 36: return 102;
    case 52: return 103;
    case 12: return 104;
    default: return 0;
    }
}

} // namespace

void ScoreDrawContext::GlyphAccidental(int x, int y, int code, bool right)
{
    if (m_pFontDC == nullptr)
        return;
    SelectFontRole(0);
    SetAlign(right ? kAlignBaselineRight : kAlignBaselineCentre);
    // The test is needed because DrawGlyph would take 0 as the digit zero and draw it for an
    // unknown code.
    if (const int glyph = AccidentalGlyph(code))
        DrawGlyph(x, y, glyph);
}

void ScoreDrawContext::GlyphSmallAccidental(int x, int y, int code, bool right)
{
    if (m_pFontDC == nullptr)
        return;
    SelectFontRole(0);
    SetAlign(right ? kAlignBaselineRight : kAlignBaselineCentre);
    if (const int glyph = SmallAccidentalGlyph(code))
        DrawGlyph(x, y, glyph);
}

void ScoreDrawContext::GlyphArticulation(int x, int y, int kind, bool above)
{
    if (m_pFontDC == nullptr)
        return;
    // The zeros at kinds 3 and 9 are placeholders. Those two have separate glyphs above and below
    // the note and are replaced further down; left as they are, they would draw the digit zero.
    static constexpr int kGlyphs[] = {52, 53, 56, 0, 58, 57, 121, 122, 120, 0};
    if (kind < 0 || kind > 9)
        return;
    int glyph = kGlyphs[kind];
    if (kind == 3)
        glyph = above ? 54 : 55;
    else if (kind == 9)
        glyph = above ? 68 : 69;
    SelectFontRole(0);
    SetAlign(kAlignBaselineCentre);
    DrawGlyph(x, y, glyph);
}

void ScoreDrawContext::GlyphBracketEnd(int x, int y, bool top)
{
    if (m_pFontDC == nullptr)
        return;
    SelectFontRole(0);
    SetAlign(kAlignBaselineLeft);
    DrawGlyph(x, y, top ? 92 : 93);
}

void ScoreDrawContext::GlyphBreath(int x, int y)
{
    if (m_pFontDC == nullptr)
        return;
    SelectFontRole(0);
    SetAlign(kAlignBaselineLeft);
    DrawGlyph(x, y, 123);
}

void ScoreDrawContext::GlyphCoda(int x, int y)
{
    if (m_pFontDC == nullptr)
        return;
    SelectFontRole(1);
    SetAlign(kAlignBaselineCentre);
    DrawGlyph(x, y, 117);
}

void ScoreDrawContext::GlyphSegno(int x, int y)
{
    if (m_pFontDC == nullptr)
        return;
    SelectFontRole(1);
    SetAlign(kAlignBaselineCentre);
    DrawGlyph(x, y, 67);
}

void ScoreDrawContext::GlyphDot(int x, int y)
{
    if (m_pFontDC == nullptr)
        return;
    SelectFontRole(0);
    SetAlign(kAlignBaselineCentre);
    // Uses the same glyph as articulation kind 0, lowered by a third of the spacing.
    DrawGlyph(x, y + FontS() / 3, 52);
}

void ScoreDrawContext::GlyphMultiRest(int x, int y)
{
    if (m_pFontDC == nullptr)
        return;
    SelectFontRole(0);
    SetAlign(kAlignBaselineCentre);
    // The two fractions are divided separately, so spacing 10 gives 2 + 5 = 7.
    DrawGlyph(x, y + FontS() / 4 + FontS() / 2, 91);
}

void ScoreDrawContext::GlyphMeasureRepeat(int x, int y)
{
    if (m_pFontDC == nullptr)
        return;
    SelectFontRole(0);
    SetAlign(kAlignBaselineCentre);
    DrawGlyph(x, y, 118);
}

void ScoreDrawContext::GlyphSmallNoteHead(int x, int y, bool right, int stemWidth)
{
    if (m_pFontDC == nullptr)
        return;
    SelectFontRole(0);
    SetAlign(right ? kAlignBaselineRight : kAlignBaselineLeft);
    // With right alignment the right edge lies stemWidth beyond x, so the head takes in the width
    // of the stem; with left alignment it starts at x itself.
    DrawGlyph(right ? x + stemWidth : x, y + FontS() / 4, 88);
}

void ScoreDrawContext::GlyphPedal(int x, int y, int kind)
{
    if (m_pFontDC == nullptr)
        return;
    SelectFontRole(0);
    SetAlign(kAlignBaselineLeft);
    // The glyphs run against the kinds: kind 0 is 116, kind 1 is 115 and kind 2 is 114.
    if (kind >= 0 && kind <= 2)
        DrawGlyph(x, y + FontS(), 116 - kind);
}

void ScoreDrawContext::GlyphProgramChange(int x, int y, bool first)
{
    if (m_pFontDC == nullptr)
        return;
    SelectFontRole(0);
    SetAlign(kAlignBaselineCentre);
    if (first)
        DrawGlyph(x, y, 151);
    else
        DrawGlyph(x, TruncToInt(FontS() * 3.5 + y), 150);
}

void ScoreDrawContext::GlyphTrill(int x, int y, int accidentalCode)
{
    if (m_pFontDC == nullptr)
        return;
    // Codes without a trill glyph of their own fall back to the plain trill, so a trill is drawn
    // for any accidental code.
    int glyph = 70;
    if (accidentalCode == 8)
        glyph = 73;
    else if (accidentalCode == 32)
        glyph = 72;
    else if (accidentalCode == 128)
        glyph = 71;
    SelectFontRole(0);
    SetAlign(kAlignBaselineLeft);
    DrawGlyph(x, y + FontS() / 2, glyph);
}

void ScoreDrawContext::GlyphRest(int x, int y, int kind)
{
    if (m_pFontDC == nullptr)
        return;
    SelectFontRole(0);
    SetAlign(kAlignBaselineLeft);
    // Role and alignment are already set when an unknown kind is turned away, so the device
    // context changes even though nothing is drawn.
    if (kind < 1 || kind > 9)
        return;
    const int S = FontS();
    int yUsed = y;
    // Each rest glyph needs its own shift to sit properly around y. At spacing 10, kind 2 moves up
    // 10, kinds 4, 6, 7 and 8 move down 15, kind 5 down 10 and kind 9 down 20, while 1 and 3 stay
    // at y.
    switch (kind) {
    case 2: yUsed = y - S; break;
    case 4: case 6: case 7: case 8: yUsed = y + S + S / 2; break;
    case 5: yUsed = y + S; break;
    case 9: yUsed = y + 2 * S; break;
    default: break;
    }
    DrawGlyph(x, yUsed, 42 + kind);
}

void ScoreDrawContext::GlyphFlags(int x, int y, int count, bool down)
{
    if (m_pFontDC == nullptr)
        return;
    SelectFontRole(0);
    SetAlign(kAlignBaselineLeft);
    if (count < 1 || count > 5)
        return;
    // Each direction has five glyphs in a row: counts 1 to 5 give 19 to 23 for down and 14 to 18
    // for up. DrawMetronomeMark relies on the second run.
    if (down)
        DrawGlyph(x, y + FontS() / 2, 18 + count);
    else
        DrawGlyph(x, y + 3 * FontS(), 13 + count);
}

void ScoreDrawContext::GlyphTremolo(int x, int y, int strokes, bool bottom)
{
    if (m_pFontDC == nullptr)
        return;
    SelectFontRole(0);
    const int S = FontS();
    SetAlign(bottom ? kAlignBottomCentre : kAlignTopCentre);
    if (strokes < 1 || strokes > 4)
        return;
    // At the top, more strokes start lower, because the glyph hangs from its upper edge: at
    // spacing 10, one stroke starts 50 above y and four strokes start 35 above it. The bottom form
    // stands on its lower edge, 15 below y for any count.
    const int yUsed = bottom ? y + S + S / 2 : y + (S / 2) * (strokes - 5) - 3 * S;
    DrawGlyph(x, yUsed, 73 + strokes);
}

void ScoreDrawContext::GlyphWholeHead(int x, int y, int kind, bool right)
{
    if (m_pFontDC == nullptr)
        return;
    SelectFontRole(0);
    SetAlign(right ? kAlignBaselineRight : kAlignBaselineLeft);
    if (kind != 1 && kind != 2)
        return;
    const int S = FontS();
    // Kind 1 needs a further quarter spacing. At spacing 10 it is lowered by 3 + 5 + 1 = 9 and
    // kind 2 by 6.
    const int yUsed = y + (kind == 1 ? (S + 2) / 4 : 0) + (S + 1) / 2 + 1;
    // The head is pushed a quarter spacing across x, to the right when right-aligned and to the
    // left otherwise, so it overlaps the stem position on either side.
    DrawGlyph(right ? x + S / 4 : x - S / 4, yUsed, 9 + kind);
}

void ScoreDrawContext::GlyphNoteHead(int x, int y, int shape, bool right, bool hollow, int stemWidth)
{
    if (m_pFontDC == nullptr)
        return;
    SelectFontRole(0);
    SetAlign(right ? kAlignBaselineRight : kAlignBaselineLeft);
    // Shapes 1 to 5 have one glyph each, 139 to 143, and ignore the hollow flag; any other shape
    // is the ordinary head, hollow or filled.
    const int glyph = shape >= 1 && shape <= 5 ? 138 + shape : (hollow ? 12 : 13);
    DrawGlyph(right ? x + stemWidth : x, y + (FontS() + 1) / 2 + 1, glyph);
}

void ScoreDrawContext::GlyphClef(int shape, bool small, int x, int y)
{
    if (m_pFontDC == nullptr)
        return;
    const int S = FontS();
    // This shape has no music glyph and is written as three letters in role 20. The offsets space
    // them evenly: at spacing 8 the baselines are at y, y + 13 and y + 26. The small flag has no
    // effect here.
    if (shape == 11) {
        SelectFontRole(20);
        SetAlign(kAlignBaselineCentre);
        DrawString(x + S, y, CString("T"));
        DrawString(x + S, y + 2 * S - (3 * S) / 8, CString("A"));
        DrawString(x + S, y + 2 * S + (5 * S) / 4, CString("B"));
        return;
    }
    SelectFontRole(0);
    SetAlign(kAlignBaselineLeft);
    int glyph = 0;
    int xUsed = x;
    switch (shape) {
    case 1: glyph = 24; break;
    case 2: glyph = 25; break;
    case 4: glyph = 26; break;
    // This glyph is centred by hand with one spacing of extra indent, since the alignment remains
    // left.
    case 10: glyph = 119; xUsed = x + S; break;
    default: return;
    }
    DrawGlyph(xUsed, y, small ? glyph + 3 : glyph);
}

// ---------------------------------------------------------------------------
// Glyph lists and repeated glyphs

void ScoreDrawContext::GlyphFromList(int x, int y, int index, const int* list, int count)
{
    if (m_pFontDC == nullptr || list == nullptr || count <= 0)
        return;
    SelectFontRole(0);
    SetAlign(kAlignBaselineLeft);
    // An index out of range is moved to the nearest end of the list, so something is always drawn
    // once the list is usable.
    DrawGlyph(x, y, list[std::clamp(index, 0, count - 1)]);
}

void ScoreDrawContext::GlyphFlagsStyle1(int x, int y, int count, bool down)
{
    static constexpr int kUp[] = {89, 124, 126};
    static constexpr int kDown[] = {90, 125, 127};
    // Counts become list indexes by subtracting 1 and are then clamped: 0 draws the single flag
    // and 5 draws the third entry. GlyphFlags differs, as it draws nothing outside its range.
    GlyphFromList(x, y, count - 1, down ? kDown : kUp, 3);
}

void ScoreDrawContext::GlyphFlagsStyle2(int x, int y, int count, bool down)
{
    static constexpr int kUp[] = {144, 146, 148};
    static constexpr int kDown[] = {145, 147, 149};
    GlyphFromList(x, y, count - 1, down ? kDown : kUp, 3);
}

void ScoreDrawContext::GlyphTrillLine(int x, int y, int width)
{
    if (m_pFontDC == nullptr)
        return;
    SelectFontRole(0);
    SetAlign(kAlignBaselineLeft);
    const int w = GlyphWidth(94);
    if (w <= 0)
        return;
    // Rounds to the nearest whole number of waves: width 100 with waves 8 wide gives 104 / 8 = 13.
    // A width below half a wave, or a negative one, gives nothing.
    const long long n = (static_cast<long long>(width) + w / 2) / w;
    if (n <= 0)
        return;
    // The cap bounds the string built below when the requested width is extreme.
    const int count = static_cast<int>(std::min<long long>(n, kMaxWaves));
    const std::string waves(static_cast<std::size_t>(count), static_cast<char>(NotationGlyphCode(94)));
    m_pFontDC->TextOut(x, y, waves.data(), count);
}

void ScoreDrawContext::GlyphArpeggio(int x, int yTop, int yBottom, bool arrow)
{
    if (m_pFontDC == nullptr)
        return;
    SelectFontRole(0);
    SetAlign(kAlignBaselineRight);
    const int S = FontS();
    const int p = TruncToInt(S * 2.35);
    const int a = TruncToInt(S * 0.73);
    if (p <= 0)
        return;
    const long long span = static_cast<long long>(yBottom) - yTop;
    // The waves cannot fill the span exactly, so g spreads the excess over both ends. With p 47
    // and a span of 100 the remainder is 6 and g is 20; three waves, 141 in all, then reach about
    // 20 past each end.
    const int g = static_cast<int>((p - span % p) / 2);
    int waves = 0;
    // Goes from the bottom up in steps of one wave. The counter is 64-bit so that subtracting p
    // near the int limits cannot wrap, and kMaxWaves ends the loop for an extreme span.
    for (long long y = yBottom; y >= static_cast<long long>(yTop) - g && waves < kMaxWaves; y -= p, ++waves)
        DrawGlyph(x, static_cast<int>(y + g), 128);
    if (arrow) {
        // The arrow points down. Its flat edge overlaps the lowest wave by a sixteenth of the step
        // so that no gap shows, and its tip reaches half a step below. It extends left from x
        // because the waves are right-aligned.
        const POINT triangle[3] = {{x, yBottom + g - p / 16},
                                   {x - a, yBottom + g - p / 16},
                                   {x - a / 2, yBottom + p / 2 + g}};
        m_pFontDC->Polygon(triangle, 3);
    }
}

// ---------------------------------------------------------------------------
// Numbers and marks

void ScoreDrawContext::DrawTimeSignatureNumbers(int x, int y, int numerator, int denominator)
{
    if (m_pFontDC == nullptr)
        return;
    SelectFontRole(0);
    SetAlign(kAlignBaselineCentre);
    const int S = FontS();
    // A zero denominator asks for one of two single symbols in place of numbers: glyph 42 for
    // numerator 2 and 41 for any other.
    if (denominator == 0) {
        DrawGlyph(x, y + S, numerator == 2 ? 42 : 41);
        return;
    }
    const unsigned char zero = NotationGlyphCode(0);
    // Turns a number into music-font digits, relying on the ten digit glyphs having consecutive
    // codes from glyph 0: 12 becomes zero + 1 and zero + 2.
    auto digits = [zero](int value) {
        CString text;
        text.Format("%d", value);
        std::string codes;
        for (int i = 0; i < text.GetLength() && i < 10; ++i)
            codes.push_back(static_cast<char>(static_cast<unsigned char>(zero + (text[i] - '0'))));
        return codes;
    };
    const std::string top = digits(numerator);
    const std::string bottom = digits(denominator);
    m_pFontDC->TextOut(x, y, top.data(), static_cast<int>(top.size()));
    m_pFontDC->TextOut(x, y + 2 * S, bottom.data(), static_cast<int>(bottom.size()));
}

void ScoreDrawContext::DrawMetronomeMark(int x, int y, int kind, int dots, int value)
{
    if (m_pFontDC == nullptr)
        return;
    SelectFontRole(0);
    const int S = FontS();
    const char note = static_cast<char>(kind == 3 ? kMetronomeHalfCode : kMetronomeQuarterCode);
    m_pFontDC->TextOut(x, y, &note, 1);
    // x1 is the right edge of the note, where the flag is attached. The flag does not advance x1,
    // so dots and text start from the note's edge.
    int x1 = x + m_pFontDC->GetTextExtent(&note, 1).cx;
    // Kinds 5 to 9 put one to five flags on the quarter-note character, using the upward glyphs 14
    // to 18 of GlyphFlags.
    if (kind >= 5 && kind <= 9)
        DrawGlyph(x1, y - S, 14 + kind - 5);
    if (dots > 0) {
        const int d = std::min(dots, 9);
        // One dot width is left free between note and first dot. This must be measured while role
        // 0 is selected, before the switch to the text font below.
        x1 += GlyphWidth(52);
        const std::string dotText(static_cast<std::size_t>(d), static_cast<char>(NotationGlyphCode(52)));
        m_pFontDC->TextOut(x1, y - S / 2, dotText.data(), d);
        x1 += m_pFontDC->GetTextExtent(dotText.data(), d).cx;
    }
    SelectFontRole(3);
    CString text;
    text.Format(" = %d  ", value);
    DrawString(x1, y, text);
}

void ScoreDrawContext::TextTabNumber(int x, int y, int number, int halo)
{
    if (m_pFontDC == nullptr)
        return;
    const int role = halo != 0 ? 13 : 14;
    SelectFontRole(role);
    SetAlign(kAlignTopCentre);
    // The font height is known only after the role has been selected, as the font may be made by
    // that call. Top alignment with two thirds of the height puts the number around y: a height of
    // 20 gives y - 13.
    const int yUsed = y + (m_fontHeights[role] * -2) / 3;
    if (halo == 0) {
        CString text;
        text.Format("%i", number);
        DrawString(x, yUsed, text);
        return;
    }
    // With a halo the number itself is not drawn, only zeros of about its width, shifted to both
    // sides in the bold role 13. A second call with halo 0 is needed for the number.
    const CString text(number < 10 ? "0" : "00");
    DrawString(x + halo / 2, yUsed, text);
    DrawString(x - halo / 2, yUsed, text);
    DrawString(x + halo, yUsed, text);
    DrawString(x - halo, yUsed, text);
}

void ScoreDrawContext::TextTabTuning(int x, int y, const CString& text, int halo)
{
    if (m_pFontDC == nullptr)
        return;
    const int role = halo != 0 ? 13 : 14;
    SelectFontRole(role);
    SetAlign(kAlignTopLeft);
    const int yUsed = y + (m_fontHeights[role] * -2) / 3;
    if (halo == 0) {
        DrawString(x, yUsed, text);
        return;
    }
    for (int i = 0; i < 3; ++i) {
        // Three rows around the text, a third of the halo apart: halo 6 gives offsets of -2, 0 and
        // 2. With four shifts in each row the string is drawn twelve times, and as above the plain
        // text needs its own call.
        const int row = yUsed + (-halo + i * halo) / 3;
        DrawString(x + halo / 2, row, text);
        DrawString(x - halo / 2, row, text);
        DrawString(x + halo, row, text);
        DrawString(x - halo, row, text);
    }
}

// ---------------------------------------------------------------------------
// Words

const char* DynamicKindWord(int kind)
{
    static constexpr const char* kWords[] = {"ppp", "pp", "p", "mp", "mf", "f", "ff",
                                             "fff", "sf", "sfz", "pppp", "ffff", "fp"};
    // Kinds start at 3, so 3 gives "ppp", 8 gives "f" and 15 gives "fp". Other kinds give an empty
    // word, which DrawString skips.
    return kind >= 3 && kind <= 15 ? kWords[kind - 3] : "";
}

void ScoreDrawContext::WordDynamic(int x, int y, int kind)
{
    SelectFontRole(9);
    if (m_pFontDC == nullptr)
        return;
    if (kind < 3 || kind > 15)
        return;
    // "sf" and "sfz" are centred on x. The other words use the alignment already in force, which
    // is baseline left after PrepareFonts.
    if (kind == 11 || kind == 12)
        SetAlign(kAlignBaselineCentre);
    DrawString(x, y + FontS() / 2, CString(DynamicKindWord(kind)));
}

void ScoreDrawContext::WordTempo(int x, int y, int kind)
{
    if (m_pFontDC == nullptr)
        return;
    static constexpr const char* kWords[] = {"Lento",  "Largo",      "Adagio",  "Andante", "Allegro",
                                             "Allegretto", "Presto", "Prestissimo", "a tempo"};
    SelectFontRole(6);
    if (kind < 1 || kind > 9)
        return;
    // No alignment is chosen here or in the similar word operations below, so a caller that has
    // drawn centred glyphs since PrepareFonts gets centred words.
    DrawString(x, y + FontS() / 2, CString(kWords[kind - 1]));
}

void ScoreDrawContext::WordTempoChange(int x, int y, int kind)
{
    if (m_pFontDC == nullptr)
        return;
    SelectFontRole(6);
    // Only these three kinds have a word; for others nothing is drawn, though the role has been
    // selected.
    const char* word = kind == 3 ? "accel." : kind == 4 ? "decel." : kind == 9 ? "rit." : nullptr;
    if (word != nullptr)
        DrawString(x, y + FontS() / 2, CString(word));
}

void ScoreDrawContext::WordCrescendo(int x, int y, bool crescendo)
{
    if (m_pFontDC == nullptr)
        return;
    SelectFontRole(9);
    DrawString(x, y + FontS() / 2, CString(crescendo ? "crescendo" : "decrescendo"));
}

void ScoreDrawContext::WordOttava(int x, int y, bool above)
{
    if (m_pFontDC == nullptr)
        return;
    SelectFontRole(15);
    DrawString(x, y + FontS() / 2, CString(above ? "8va" : "8vb"));
}

void ScoreDrawContext::TextDynamic(int x, int y, const CString& text)
{
    if (m_pFontDC == nullptr)
        return;
    SelectFontRole(9);
    DrawString(x, y + FontS() / 2, text);
}

void ScoreDrawContext::TextTempo(int x, int y, const CString& text)
{
    if (m_pFontDC == nullptr)
        return;
    SelectFontRole(6);
    DrawString(x, y + FontS() / 2, text);
}

void ScoreDrawContext::TextExpression(int x, int y, const CString& text)
{
    if (m_pFontDC == nullptr)
        return;
    SelectFontRole(11);
    DrawString(x, y + FontS() / 2, text);
}

void ScoreDrawContext::DrawToCoda(int x, int y)
{
    if (m_pFontDC == nullptr)
        return;
    SelectFontRole(10);
    // The words end at x and the sign begins one spacing to its right, so x marks the gap between
    // them and neither part needs measuring.
    SetAlign(kAlignBaselineRight);
    DrawString(x, y, CString("To Coda"));
    SelectFontRole(1);
    SetAlign(kAlignBaselineLeft);
    DrawGlyph(x + FontS(), y, 117);
}

void ScoreDrawContext::TextCentred(int x, int y, int role, const CString& text)
{
    if (m_pFontDC == nullptr)
        return;
    // A role outside the valid range leaves the font unchanged, and the text is then drawn in
    // whichever font was selected last. The three methods below behave the same way.
    SelectFontRole(role);
    SetAlign(kAlignBaselineCentre);
    DrawString(x, y, text);
}

void ScoreDrawContext::TextLeft(int x, int y, int role, const CString& text)
{
    if (m_pFontDC == nullptr)
        return;
    SelectFontRole(role);
    SetAlign(kAlignBaselineLeft);
    DrawString(x, y, text);
}

void ScoreDrawContext::TextRight(int x, int y, int role, const CString& text)
{
    if (m_pFontDC == nullptr)
        return;
    SelectFontRole(role);
    SetAlign(kAlignBaselineRight);
    DrawString(x, y, text);
}

void ScoreDrawContext::TextTopCentred(int x, int y, int role, const CString& text)
{
    if (m_pFontDC == nullptr)
        return;
    SelectFontRole(role);
    SetAlign(kAlignTopCentre);
    DrawString(x, y, text);
}

// ---------------------------------------------------------------------------
// Chord symbols

void ScoreDrawContext::DrawChordName(int x, int y, const CString& text, bool small)
{
    if (m_pFontDC == nullptr)
        return;
    // Letters use role 16 or 18, and the accidentals use the role after it, which is the notation
    // face at matching size.
    const int t = small ? 18 : 16;
    struct Segment
    {
        std::string text;
        int width;
        int offset;
        int role;
    };
    struct Measured
    {
        bool done = false;
        int width = 0;
        int height = 0;
    };
    Measured flat;
    Measured sharp;
    // Each accidental is measured at most once per name. The letter role is selected again
    // afterwards because flushRun measures in the current font and would otherwise get the wrong
    // widths.
    auto measure = [&](Measured& m, int glyph) {
        if (!m.done) {
            SelectFontRole(t + 1);
            const char code = static_cast<char>(NotationGlyphCode(glyph));
            const CSize extent = m_pFontDC->GetTextExtent(&code, 1);
            m.width = extent.cx;
            m.height = extent.cy;
            m.done = true;
            SelectFontRole(t);
        }
    };
    SelectFontRole(t);
    std::vector<Segment> segments;
    std::string run;
    auto flushRun = [&]() {
        if (run.empty())
            return;
        const int width = m_pFontDC->GetTextExtent(run.data(), static_cast<int>(run.size())).cx;
        segments.push_back({run, width, 0, t});
        run.clear();
    };
    const int length = text.GetLength();
    for (int i = 0; i < length; ++i) {
        const char c = text[i];
        // Every lower-case b is a flat and every # a sharp, wherever it stands; a capital B
        // remains a letter. "Bb7" therefore becomes three segments: B, the flat and 7.
        if (c == 'b' || c == '#') {
            flushRun();
            const bool isFlat = c == 'b';
            Measured& m = isFlat ? flat : sharp;
            measure(m, isFlat ? 35 : 31);
            // Negative offsets raise the symbol, by a tenth of its measured height for a flat and
            // a sixth for a sharp: a height of 60 gives 6 and 10 pixels.
            const int offset = isFlat ? -(m.height / 10) : -(m.height / 6);
            segments.push_back({std::string(1, static_cast<char>(NotationGlyphCode(isFlat ? 35 : 31))), m.width,
                                offset, t + 1});
        } else {
            run.push_back(c);
        }
    }
    // Letters after the last accidental are still waiting in run and would be lost without this
    // call.
    flushRun();
    long long total = 0;
    for (const Segment& s : segments)
        total += s.width;
    // The name is centred by its measured width: segments of 10, 6 and 8 total 24 and start at x -
    // 12. As x0 is the left edge of each segment, the alignment in force must be baseline left, as
    // PrepareFonts sets it.
    int x0 = static_cast<int>(x - total / 2);
    for (const Segment& s : segments) {
        SelectFontRole(s.role);
        m_pFontDC->TextOut(x0, y + s.offset, s.text.data(), static_cast<int>(s.text.size()));
        x0 += s.width;
    }
}

} // namespace bv
