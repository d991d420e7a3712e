// Music-font glyphs and words: the glyph, role, alignment and place each
// operation draws, recorded by the device context.
#include "ScoreDrawTestSupport.h"

#include "fontbuilder/glyph_table.h"
#include "support/SourceTree.h"

#include <QFile>
#include <QTextStream>

#include <map>

using namespace bv;
using bvtest::Canvas;
using bvtest::DrawingTest;
using bvtest::DrawnText;

namespace {

// A context with its fonts prepared for line spacing S on a canvas.
class GlyphTest : public DrawingTest
{
protected:
    // Prepares the fonts against this canvas and then empties the record, so a test counts only
    // the texts of its own calls. The defaults serve the tests that vary nothing but S; the chord
    // test passes its own scale.
    void Prepare(int S, int T = 12, double scale = 100.0)
    {
        context.PrepareFonts(&canvas.dc(), S, T, scale);
        canvas.dc().texts.clear();
    }
    // Runs before the fixture's members are destroyed, so the fonts go while the canvas and its
    // device context still exist. It also runs for the test that never calls Prepare, so
    // DestroyFonts has to accept a context without fonts.
    void TearDown() override { context.DestroyFonts(); }

    const std::vector<DrawnText>& Texts() { return canvas.dc().texts; }
    int FontHeight() { return canvas.dc().GetCurrentFont()->m_logFont.lfHeight; }

    // Declared before the context, so it is destroyed after it: the context holds a pointer to
    // this canvas's device context once Prepare has run.
    Canvas canvas{400, 400};
    ScoreDrawContext context;
};

// Builds the byte string that a run of glyph codes leaves in DrawnText::bytes. The cast keeps one
// byte per code, so a code above 0x7F, such as 0xA2, still compares as a single char.
std::string Codes(std::initializer_list<int> codes)
{
    std::string s;
    for (int c : codes)
        s.push_back(static_cast<char>(c));
    return s;
}

} // namespace

// Reads the font builder's table from the source tree and turns it round, from code to glyphs into
// glyph to code, then holds NotationGlyphCode against it. A change to either side alone makes the
// test fail.
TEST(NotationGlyphTable, GlyphNumbersTakeTheFontBuildersCodes)
{
    // The builder's table: code, the glyph numbers that draw it, ...
    QFile file(bv::test::SourcePath(BV_NOTATION_GLYPH_TABLE));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly | QIODevice::Text));
    QTextStream in(&file);
    std::map<int, int> fromTable;
    while (!in.atEnd()) {
        const QString line = in.readLine();
        // Blank lines and lines starting with # carry no row. Without this skip they would fail
        // the field count below and end the test.
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        const QStringList fields = line.split('\t');
        ASSERT_GE(fields.size(), 2);
        // The first column is hexadecimal, while the glyph numbers in the second are decimal.
        const int code = fields[0].toInt(nullptr, 16);
        // One code may draw several glyph numbers, given as a comma-separated list; each becomes
        // its own map entry with the same code.
        for (const QString& n : fields[1].split(',', Qt::SkipEmptyParts)) {
            bool ok = false;
            const int glyph = n.trimmed().toInt(&ok);
            // Entries that are not plain numbers are passed over rather than failed. If a glyph
            // number appears in two rows, the later row wins.
            if (ok)
                fromTable[glyph] = code;
        }
    }
    // Guards against a table that opens but yields hardly any rows, for instance after a change of
    // separator; the comparison below would then mean little.
    ASSERT_GE(fromTable.size(), 100u);
    // Runs two numbers past each end of the range, so -2, -1 and the two from kNotationGlyphCount
    // on are looked up as well. A number that the table does not list must give 0, not a
    // neighbour's code.
    for (int glyph = -2; glyph < kNotationGlyphCount + 2; ++glyph) {
        const auto it = fromTable.find(glyph);
        EXPECT_EQ(NotationGlyphCode(glyph), it != fromTable.end() ? it->second : 0) << "glyph " << glyph;
    }
    // A few rows of the drawing code's own table.
    const std::pair<int, int> rows[] = {{0, 0x30}, {13, 0x4D}, {31, 0x72}, {36, 0xA2},  {42, 0x6B},
                                        {52, 0x42}, {91, 0x7B}, {116, 0x59}, {128, 0x60}, {151, 0xD0}};
    // These literals do not depend on the file, so they still catch a mistake made in both the
    // table and the lookup.
    for (const auto& [glyph, code] : rows)
        EXPECT_EQ(NotationGlyphCode(glyph), code) << glyph;
}

// Draws every code at both sizes and with both values of right. The normal call comes first, so
// index 0 is the normal glyph and index 1 the small one.
TEST_F(GlyphTest, AccidentalsByCode)
{
    Prepare(10);
    // Adding 4 to a drawable code moves to the next glyph: 128 gives 31 and 132 gives 32, 8 gives
    // 39 and 12 gives 40. The code is matched as a whole, so 4 alone and 129, which is 128 with
    // one more bit, draw nothing.
    const struct
    {
        int code;
        int glyph; // 0: nothing drawn
        int smallGlyph;
    } cases[] = {{128, 31, 95}, {192, 33, 96}, {32, 35, 97},  {48, 37, 98},  {8, 39, 99},  {132, 32, 100},
                 {196, 34, 101}, {36, 36, 102}, {52, 38, 103}, {12, 40, 104}, {0, 0, 0},   {4, 0, 0},
                 {64, 0, 0},     {129, 0, 0}};
    for (const auto& c : cases) {
        for (bool right : {false, true}) {
            canvas.dc().texts.clear();
            context.GlyphAccidental(50, 60, c.code, right);
            context.GlyphSmallAccidental(50, 60, c.code, right);
            if (c.glyph == 0) {
                // Checked after both calls, so it covers the normal and the small accidental
                // together.
                EXPECT_TRUE(Texts().empty()) << "code " << c.code;
                continue;
            }
            ASSERT_EQ(Texts().size(), 2u) << "code " << c.code;
            EXPECT_TRUE(Texts()[0].IsGlyph(c.glyph)) << "code " << c.code;
            EXPECT_TRUE(Texts()[1].IsGlyph(c.smallGlyph)) << "code " << c.code;
            // Only the alignment follows right; the x handed to the device context stays 50 either
            // way, and the caller's point is not shifted.
            EXPECT_EQ(Texts()[0].align, right ? 26u : 30u);
            EXPECT_EQ(Texts()[0].x, 50);
            EXPECT_EQ(Texts()[0].y, 60);
            // Integer arithmetic from left to right: 10 * 440 / 75 is 4400 / 75, cut to 58.
            EXPECT_EQ(Texts()[0].font.lfHeight, 10 * 440 / 75);
        }
    }
}

// Table-driven: each case holds one drawing call and the single text it must record. To cover a
// new glyph, add a row; the loop below needs no change as long as the call draws exactly one text
// in role 0 or 1.
TEST_F(GlyphTest, SingleGlyphsTakeTheirRowsOfTheTable)
{
    constexpr int S = 12;
    Prepare(S);
    struct Case
    {
        const char* what;
        std::function<void()> draw;
        int glyph;
        unsigned align;
        int x;
        int y;
        // Picks the expected font height in the loop: 0 takes the 440 / 75 size, any other value
        // the 576 / 75 size.
        int role;
    };
    const int x = 100, y = 200;
    // Offsets are written in S so that the rule stays visible. With S = 12 and y = 200, the dot
    // lands at 204, the multi-measure rest at 200 + 3 + 6 = 209, and tremolo 3 at the top at 200 -
    // 12 - 36 = 152. The breve head adds 14 / 4 = 3, 13 / 2 = 6 and 1, giving 210. Head shape 9
    // falls back to glyph 13, the filled head of shape 0. The lambdas capture by reference, so
    // they must run while x, y and the fixture are alive.
    const Case cases[] = {
        {"articulation 0", [&] { context.GlyphArticulation(x, y, 0, true); }, 52, 30, x, y, 0},
        {"articulation 3 above", [&] { context.GlyphArticulation(x, y, 3, true); }, 54, 30, x, y, 0},
        {"articulation 3 below", [&] { context.GlyphArticulation(x, y, 3, false); }, 55, 30, x, y, 0},
        {"articulation 8", [&] { context.GlyphArticulation(x, y, 8, true); }, 120, 30, x, y, 0},
        {"articulation 9 below", [&] { context.GlyphArticulation(x, y, 9, false); }, 69, 30, x, y, 0},
        {"bracket end top", [&] { context.GlyphBracketEnd(x, y, true); }, 92, 24, x, y, 0},
        {"bracket end bottom", [&] { context.GlyphBracketEnd(x, y, false); }, 93, 24, x, y, 0},
        {"breath", [&] { context.GlyphBreath(x, y); }, 123, 24, x, y, 0},
        {"coda", [&] { context.GlyphCoda(x, y); }, 117, 30, x, y, 1},
        {"segno", [&] { context.GlyphSegno(x, y); }, 67, 30, x, y, 1},
        {"dot", [&] { context.GlyphDot(x, y); }, 52, 30, x, y + S / 3, 0},
        {"multi-measure rest", [&] { context.GlyphMultiRest(x, y); }, 91, 30, x, y + S / 4 + S / 2, 0},
        {"measure repeat", [&] { context.GlyphMeasureRepeat(x, y); }, 118, 30, x, y, 0},
        {"small head right", [&] { context.GlyphSmallNoteHead(x, y, true, 3); }, 88, 26, x + 3, y + S / 4, 0},
        {"small head left", [&] { context.GlyphSmallNoteHead(x, y, false, 3); }, 88, 24, x, y + S / 4, 0},
        {"pedal 0", [&] { context.GlyphPedal(x, y, 0); }, 116, 24, x, y + S, 0},
        {"pedal 2", [&] { context.GlyphPedal(x, y, 2); }, 114, 24, x, y + S, 0},
        {"program change first", [&] { context.GlyphProgramChange(x, y, true); }, 151, 30, x, y, 0},
        {"program change later", [&] { context.GlyphProgramChange(x, y, false); }, 150, 30, x, y + 42, 0},
        {"trill natural", [&] { context.GlyphTrill(x, y, 8); }, 73, 24, x, y + S / 2, 0},
        {"trill flat", [&] { context.GlyphTrill(x, y, 32); }, 72, 24, x, y + S / 2, 0},
        {"trill sharp", [&] { context.GlyphTrill(x, y, 128); }, 71, 24, x, y + S / 2, 0},
        {"trill other", [&] { context.GlyphTrill(x, y, 48); }, 70, 24, x, y + S / 2, 0},
        {"rest 1", [&] { context.GlyphRest(x, y, 1); }, 43, 24, x, y, 0},
        {"rest 2", [&] { context.GlyphRest(x, y, 2); }, 44, 24, x, y - S, 0},
        {"rest 3", [&] { context.GlyphRest(x, y, 3); }, 45, 24, x, y, 0},
        {"rest 4", [&] { context.GlyphRest(x, y, 4); }, 46, 24, x, y + S + S / 2, 0},
        {"rest 5", [&] { context.GlyphRest(x, y, 5); }, 47, 24, x, y + S, 0},
        {"rest 8", [&] { context.GlyphRest(x, y, 8); }, 50, 24, x, y + S + S / 2, 0},
        {"rest 9", [&] { context.GlyphRest(x, y, 9); }, 51, 24, x, y + 2 * S, 0},
        {"flags 1 up", [&] { context.GlyphFlags(x, y, 1, false); }, 14, 24, x, y + 3 * S, 0},
        {"flags 5 down", [&] { context.GlyphFlags(x, y, 5, true); }, 23, 24, x, y + S / 2, 0},
        {"tremolo 2 bottom", [&] { context.GlyphTremolo(x, y, 2, true); }, 75, 14, x, y + S + S / 2, 0},
        {"tremolo 3 top", [&] { context.GlyphTremolo(x, y, 3, false); }, 76, 6, x, y + (S / 2) * -2 - 3 * S, 0},
        {"breve head left", [&] { context.GlyphWholeHead(x, y, 1, false); }, 10, 24, x - S / 4,
         y + (S + 2) / 4 + (S + 1) / 2 + 1, 0},
        {"whole head right", [&] { context.GlyphWholeHead(x, y, 2, true); }, 11, 26, x + S / 4, y + (S + 1) / 2 + 1, 0},
        {"hollow head", [&] { context.GlyphNoteHead(x, y, 0, false, true, 2); }, 12, 24, x, y + (S + 1) / 2 + 1, 0},
        {"filled head right", [&] { context.GlyphNoteHead(x, y, 0, true, false, 2); }, 13, 26, x + 2,
         y + (S + 1) / 2 + 1, 0},
        {"head shape 3", [&] { context.GlyphNoteHead(x, y, 3, false, true, 2); }, 141, 24, x, y + (S + 1) / 2 + 1, 0},
        {"head shape 9", [&] { context.GlyphNoteHead(x, y, 9, false, false, 2); }, 13, 24, x, y + (S + 1) / 2 + 1, 0},
        {"G clef", [&] { context.GlyphClef(1, false, x, y); }, 24, 24, x, y, 0},
        {"small F clef", [&] { context.GlyphClef(2, true, x, y); }, 28, 24, x, y, 0},
        {"C clef", [&] { context.GlyphClef(4, false, x, y); }, 26, 24, x, y, 0},
        {"percussion clef", [&] { context.GlyphClef(10, false, x, y); }, 119, 24, x + S, y, 0},
        {"small percussion clef", [&] { context.GlyphClef(10, true, x, y); }, 122, 24, x + S, y, 0},
        {"grace flags 2 up", [&] { context.GlyphFlagsStyle1(x, y, 2, false); }, 124, 24, x, y, 0},
        {"grace flags 9 down", [&] { context.GlyphFlagsStyle1(x, y, 9, true); }, 127, 24, x, y, 0},
        {"grace flags 0 up", [&] { context.GlyphFlagsStyle1(x, y, 0, false); }, 89, 24, x, y, 0},
        {"style-2 flags 3 down", [&] { context.GlyphFlagsStyle2(x, y, 3, true); }, 149, 24, x, y, 0},
    };
    for (const Case& c : cases) {
        canvas.dc().texts.clear();
        c.draw();
        // An ASSERT, because the next line reads element 0; with no text recorded that would be
        // out of bounds.
        ASSERT_EQ(Texts().size(), 1u) << c.what;
        const DrawnText& t = Texts()[0];
        // On failure the first byte is printed in hex. It passes through unsigned char so that
        // codes above 0x7F do not come out negative, and an empty text prints as 0.
        EXPECT_TRUE(t.IsGlyph(c.glyph)) << c.what << ": code " << std::hex
                                        << int(static_cast<unsigned char>(t.bytes.empty() ? 0 : t.bytes[0]));
        EXPECT_EQ(t.align, c.align) << c.what;
        EXPECT_EQ(t.x, c.x) << c.what;
        EXPECT_EQ(t.y, c.y) << c.what;
        // For S = 12 role 0 gives 5280 / 75 = 70 and role 1 gives 6912 / 75 = 92, which the
        // multiplication and division by 100 leave unchanged. The divisions truncate, so their
        // order matters.
        const int height = c.role == 0 ? S * 440 / 75 : 100 * (S * 576 / 75) / 100;
        EXPECT_EQ(t.font.lfHeight, height) << c.what;
    }
    // Kinds outside the tables draw nothing.
    canvas.dc().texts.clear();
    // Rest kinds 0 and 10 sit just outside the drawn range of 1 to 9. Nothing is cleared between
    // these calls, so the one check at the end covers them together.
    context.GlyphRest(x, y, 0);
    context.GlyphRest(x, y, 10);
    context.GlyphFlags(x, y, 6, false);
    context.GlyphTremolo(x, y, 5, true);
    context.GlyphArticulation(x, y, 10, true);
    context.GlyphClef(3, false, x, y);
    context.GlyphPedal(x, y, 3);
    context.GlyphWholeHead(x, y, 3, false);
    EXPECT_TRUE(Texts().empty());
}

// Clef 11 is written as three words in a text font instead of one music glyph, which is why it is
// not a row in the table of single glyphs.
TEST_F(GlyphTest, TheTablatureClefWritesItsThreeLetters)
{
    constexpr int S = 16;
    Prepare(S);
    context.GlyphClef(11, false, 100, 200);
    ASSERT_EQ(Texts().size(), 3u);
    // With S = 16 the letters fall at 200, 200 + 32 - 6 = 226 and 200 + 32 + 20 = 252, so they are
    // evenly spaced by 26.
    const std::pair<const char*, int> letters[] = {
        {"T", 200}, {"A", 200 + 2 * S - (3 * S) / 8}, {"B", 200 + 2 * S + (5 * S) / 4}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(Texts()[i].bytes, letters[i].first);
        EXPECT_EQ(Texts()[i].y, letters[i].second);
        EXPECT_EQ(Texts()[i].x, 100 + S);
        EXPECT_EQ(Texts()[i].align, 30u);
        EXPECT_EQ(Texts()[i].Face(), "Arial");
        EXPECT_EQ(Texts()[i].font.lfItalic, 1);
    }
}

TEST_F(GlyphTest, TimeSignatureNumbersUseTheFontsDigits)
{
    constexpr int S = 10;
    Prepare(S);
    // A lower number of 0 asks for a symbol: 2 gives alla breve and 3 common time, one text each.
    // 12 over 8 records two texts, which makes four in all.
    context.DrawTimeSignatureNumbers(50, 100, 2, 0);
    context.DrawTimeSignatureNumbers(50, 100, 3, 0);
    context.DrawTimeSignatureNumbers(50, 100, 12, 8);
    ASSERT_EQ(Texts().size(), 4u);
    EXPECT_TRUE(Texts()[0].IsGlyph(42)) << "alla breve";
    // A lone symbol sits S below the given y, at 110, midway between the two numbers of an
    // ordinary signature at 100 and 120.
    EXPECT_EQ(Texts()[0].y, 100 + S);
    EXPECT_TRUE(Texts()[1].IsGlyph(41)) << "common time";
    // Both digits of 12 go out in one text, so the font's own widths space them.
    EXPECT_EQ(Texts()[2].bytes, Codes({0x31, 0x32}));
    EXPECT_EQ(Texts()[2].y, 100);
    EXPECT_EQ(Texts()[3].bytes, Codes({0x38}));
    EXPECT_EQ(Texts()[3].y, 100 + 2 * S);
    for (const DrawnText& t : Texts()) {
        EXPECT_EQ(t.align, 30u);
        EXPECT_EQ(t.x, 50);
    }
}

TEST_F(GlyphTest, MetronomeMarksDrawTheNoteItsFlagAtMostNineDotsAndTheValue)
{
    constexpr int S = 12;
    Prepare(S);
    // Kind 6 brings a flag glyph, and twelve dots are requested to reach the limit of nine. The
    // texts are recorded in drawing order: note, flag, dots, value.
    context.DrawMetronomeMark(10, 100, 6, 12, 60);
    ASSERT_EQ(Texts().size(), 4u);
    EXPECT_EQ(Texts()[0].bytes, Codes({kMetronomeQuarterCode}));
    EXPECT_TRUE(Texts()[1].IsGlyph(15)) << "two flags for kind 6";
    EXPECT_EQ(Texts()[1].y, 100 - S);
    // The dots are one string of nine equal codes, not nine separate texts, so the count of four
    // above holds whatever the number of dots.
    EXPECT_EQ(Texts()[2].bytes, std::string(9, static_cast<char>(NotationGlyphCode(52))));
    EXPECT_EQ(Texts()[2].y, 100 - S / 2);
    EXPECT_EQ(Texts()[3].bytes, " = 60  ");
    // The value uses a text font of its own height: 12 * 240 / 75 is 2880 / 75, cut to 38.
    EXPECT_EQ(Texts()[3].font.lfHeight, S * 240 / 75);
    EXPECT_EQ(Texts()[3].Face(), "Times New Roman");
    // Only the left-to-right order is checked, not exact positions.
    EXPECT_GT(Texts()[1].x, Texts()[0].x);
    EXPECT_GT(Texts()[2].x, Texts()[1].x);
    EXPECT_GT(Texts()[3].x, Texts()[2].x);
    canvas.dc().texts.clear();
    // Kind 3 without dots leaves out both the flag and the dot text, so the value moves up to
    // index 1.
    context.DrawMetronomeMark(10, 100, 3, 0, 60);
    ASSERT_EQ(Texts().size(), 2u);
    EXPECT_EQ(Texts()[0].bytes, Codes({kMetronomeHalfCode}));
    EXPECT_EQ(Texts()[1].bytes, " = 60  ");
}

TEST_F(GlyphTest, ArpeggioWavesStepUpFromTheBottomAndTheArrowHangsBelow)
{
    // The waves are p apart, and the recorded order is from the bottom up: 144, then 128, then
    // 112.
    Prepare(7); // p = trunc(7 x 2.35) = 16
    context.GlyphArpeggio(200, 100, 140, false);
    std::vector<int> ys;
    for (const DrawnText& t : Texts()) {
        EXPECT_TRUE(t.IsGlyph(128));
        EXPECT_EQ(t.align, 26u);
        ys.push_back(t.y);
    }
    EXPECT_EQ(ys, (std::vector<int>{144, 128, 112}));
    // With the arrow a filled triangle below the lowest wave.
    Canvas arrow(400, 400);
    // Points the same context at a second canvas, whose pixels are examined below, since a filled
    // triangle leaves no entry in the recorded texts.
    context.PrepareFonts(&arrow.dc(), 7, 12, 100.0);
    CBrush black(0);
    arrow.dc().SelectBrush(&black);
    context.GlyphArpeggio(200, 100, 140, true);
    // The fonts are released while the local canvas still exists. TearDown calls DestroyFonts once
    // more, so a repeated call must do no harm.
    context.DestroyFonts();
    // The brush is declared after the canvas and so is destroyed first; it has to be deselected
    // before that happens.
    arrow.dc().SelectBrush(nullptr);
    const QImage& image = arrow.Finish();
    // Triangle (200, 143), (195, 143), (197, 152): its middle column is dark near 147.
    EXPECT_TRUE(bvtest::IsInk(image.pixel(198, 146)));
    // Row 156 lies below the tip at 152, so ink here would mean that the arrow is too long.
    EXPECT_FALSE(bvtest::IsInk(image.pixel(198, 156)));
}

TEST_F(GlyphTest, TrillLinesRoundToWholeWaves)
{
    Prepare(12);
    // Selects the music font first, so that the width measured below is that of the wave glyph in
    // the font GlyphTrillLine is expected to use.
    context.SelectFontRole(0);
    const int w = canvas.dc().GetTextExtent(Codes({NotationGlyphCode(94)}).c_str(), 1).cx;
    // Very narrow waves would let the integer widths of the cases run together.
    ASSERT_GT(w, 4);
    // Widths round to the nearest whole wave, with halves going up. If w were 10, a width of 24
    // would give 2 waves, 25 would give 3, 4 would give none and 10 would give 1.
    const struct
    {
        int width;
        std::size_t waves;
    } cases[] = {{w * 24 / 10, 2}, {(w * 5 + 1) / 2, 3}, {w / 2 - 1, 0}, {w, 1}};
    for (const auto& c : cases) {
        canvas.dc().texts.clear();
        context.GlyphTrillLine(10, 20, c.width);
        // A line is one text with a byte per wave. No text at all counts as zero waves, which also
        // keeps element 0 from being read when it is absent.
        const std::size_t drawn = Texts().empty() ? 0 : Texts()[0].bytes.size();
        EXPECT_EQ(drawn, c.waves) << "width " << c.width << " wave " << w;
    }
}

TEST_F(GlyphTest, TablatureNumbersAndTuningsWithTheirHalos)
{
    Prepare(15);
    // 15 * 100 / 75 = 20. The texts then stand at 200 + (20 * -2) / 3 = 200 - 13 = 187, as
    // division truncates toward zero.
    const int h13 = 15 * 100 / 75;
    // With a last argument of 4 the number itself is not written; its digits become zeros, "00"
    // for 10 and "0" for 7, drawn four times at 2 and 4 to either side of x.
    context.TextTabNumber(100, 200, 10, 4);
    ASSERT_EQ(Texts().size(), 4u);
    const int xs[] = {102, 98, 104, 96};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(Texts()[i].bytes, "00");
        EXPECT_EQ(Texts()[i].x, xs[i]);
        EXPECT_EQ(Texts()[i].y, 200 + (h13 * -2) / 3);
        EXPECT_EQ(Texts()[i].font.lfWeight, 700);
        EXPECT_EQ(Texts()[i].align, 6u);
    }
    canvas.dc().texts.clear();
    context.TextTabNumber(100, 200, 7, 4);
    ASSERT_EQ(Texts().size(), 4u);
    EXPECT_EQ(Texts()[0].bytes, "0");
    canvas.dc().texts.clear();
    // With a last argument of 0 the real digits are drawn, once and with weight 0 instead of 700.
    context.TextTabNumber(100, 200, 7, 0);
    ASSERT_EQ(Texts().size(), 1u);
    EXPECT_EQ(Texts()[0].bytes, "7");
    EXPECT_EQ(Texts()[0].font.lfWeight, 0);
    canvas.dc().texts.clear();
    context.TextTabTuning(100, 200, CString("E"), 6);
    // Twelve texts are three rows of four. The rows stand at 185, 187 and 189, so indices 0, 4 and
    // 8 each begin a row, and index 3 lies the full 6 to the left of x.
    ASSERT_EQ(Texts().size(), 12u);
    const int top = 200 + (h13 * -2) / 3;
    EXPECT_EQ(Texts()[0].y, top - 2);
    EXPECT_EQ(Texts()[4].y, top);
    EXPECT_EQ(Texts()[8].y, top + 2);
    EXPECT_EQ(Texts()[3].x, 94);
    EXPECT_EQ(Texts()[0].align, 0u);
}

TEST_F(GlyphTest, WordsInTheirRoles)
{
    Prepare(12); // alignment 24
    // The order of the cases matters. The alignment starts at 24, dynamic 11 changes it to 30, and
    // the later words still record 30, so moving a row can change its expected value.
    const struct
    {
        std::function<void()> draw;
        const char* text;
        unsigned align;
    } cases[] = {
        {[&] { context.WordDynamic(10, 20, 3); }, "ppp", 24},
        {[&] { context.WordDynamic(10, 20, 11); }, "sf", 30},
        {[&] { context.WordDynamic(10, 20, 12); }, "sfz", 30},
        {[&] { context.WordDynamic(10, 20, 15); }, "fp", 30}, // the alignment stays set
        {[&] { context.WordTempo(10, 20, 6); }, "Allegretto", 30},
        {[&] { context.WordTempoChange(10, 20, 9); }, "rit.", 30},
        {[&] { context.WordCrescendo(10, 20, false); }, "decrescendo", 30},
        {[&] { context.WordOttava(10, 20, false); }, "8vb", 30},
    };
    for (const auto& c : cases) {
        canvas.dc().texts.clear();
        c.draw();
        ASSERT_EQ(Texts().size(), 1u) << c.text;
        EXPECT_EQ(Texts()[0].bytes, c.text);
        EXPECT_EQ(Texts()[0].y, 20 + 6) << c.text;
        EXPECT_EQ(Texts()[0].align, c.align) << c.text;
    }
    canvas.dc().texts.clear();
    // Dynamic 2 lies just below the first one drawn above, 3. Together these calls must leave the
    // record empty, which also lets DrawToCoda start at index 0 without another clear.
    context.WordDynamic(10, 20, 2);
    context.WordDynamic(10, 20, 16);
    context.WordTempo(10, 20, 10);
    context.WordTempoChange(10, 20, 5);
    EXPECT_TRUE(Texts().empty());
    context.DrawToCoda(100, 50);
    ASSERT_EQ(Texts().size(), 2u);
    EXPECT_EQ(Texts()[0].bytes, "To Coda");
    EXPECT_EQ(Texts()[0].align, 26u);
    EXPECT_TRUE(Texts()[1].IsGlyph(117));
    // The coda glyph starts 12 to the right of the given x, while the words are placed by a
    // different alignment, so the two stand on either side of the gap.
    EXPECT_EQ(Texts()[1].x, 112);
    EXPECT_EQ(Texts()[1].align, 24u);
}

TEST_F(GlyphTest, ChordNamesShowFlatsAndSharpsAsGlyphs)
{
    Prepare(12, 12, 3.0); // C = 16
    // A lower-case b or a # ends the running text and becomes a music-font segment of its own; a
    // capital B stays a letter. The rule looks at the character alone, so even the b that ends
    // "Dsub" turns into a flat.
    const struct
    {
        const char* text;
        std::vector<std::string> segments;
    } cases[] = {{"Bb7#9", {"B", Codes({0x74}), "7", Codes({0x72}), "9"}},
                 {"Dsub", {"Dsu", Codes({0x74})}},
                 {"C", {"C"}}};
    for (const auto& c : cases) {
        canvas.dc().texts.clear();
        context.DrawChordName(200, 100, CString(c.text), false);
        ASSERT_EQ(Texts().size(), c.segments.size()) << c.text;
        int x = Texts()[0].x;
        for (std::size_t i = 0; i < c.segments.size(); ++i) {
            const DrawnText& t = Texts()[i];
            EXPECT_EQ(t.bytes, c.segments[i]) << c.text;
            // The character set tells the music font from the text font, so a flat drawn as a
            // plain letter in the wrong font fails here.
            const bool accidental = t.font.lfCharSet == SYMBOL_CHARSET;
            EXPECT_EQ(accidental, c.segments[i] == Codes({0x74}) || c.segments[i] == Codes({0x72})) << c.text;
            EXPECT_EQ(t.x, x) << c.text << " segment " << i;
            // Rebuilds the font from the recorded LOGFONT to measure the segment as it was drawn.
            // The next segment must start exactly where this one ends, with no gap or overlap.
            CFont font;
            font.CreateFontIndirect(&t.font);
            CFont* previous = canvas.dc().SelectFont(&font);
            x += canvas.dc().GetTextExtent(t.bytes.c_str(), static_cast<int>(t.bytes.size())).cx;
            // Puts the earlier font back before the local one is destroyed at the end of the pass.
            canvas.dc().SelectFont(previous);
        }
        // The segments are centred on x as a whole.
        EXPECT_NEAR((Texts()[0].x + x) / 2.0, 200, 1.0) << c.text;
    }
    // The flat is raised by a tenth of its height, the sharp by a sixth.
    canvas.dc().texts.clear();
    context.DrawChordName(200, 100, CString("b#"), true);
    ASSERT_EQ(Texts().size(), 2u);
    // A LOGFONT height may be negative, so its size is taken before the fractions are worked out.
    const int h = std::abs(Texts()[0].font.lfHeight);
    EXPECT_EQ(Texts()[0].y, 100 - h / 10);
    EXPECT_EQ(Texts()[1].y, 100 - h / 6);
}

// The context never receives the canvas here, and each call must return without drawing instead of
// using an absent device context.
TEST_F(GlyphTest, NothingIsDrawnBeforeTheFontsHaveADeviceContext)
{
    // PrepareFonts not called: no device context for the glyphs.
    context.GlyphDot(10, 10);
    context.WordDynamic(10, 10, 5);
    context.DrawMetronomeMark(10, 10, 4, 1, 60);
    context.DrawChordName(10, 10, CString("Bb"), false);
    EXPECT_TRUE(Texts().empty());
    // The calls above must not create a font on demand either.
    EXPECT_FALSE(context.IsFontRoleCreated(9));
}
