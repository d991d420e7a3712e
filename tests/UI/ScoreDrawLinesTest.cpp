// Dynamics, tempo marks, pedals, extension lines, hairpins, ottava lines,
// slurs, tuplet brackets, glissandi, trills and arpeggios drawn through the
// drawing context: what reaches the device context, and that long elements
// stay inside the line segment being drawn.
#include "RecordingPaintDevice.h"
#include "ScoreDrawTestSupport.h"

#include "UI/Drawing/ScoreDrawLines.h"

#include <functional>
#include <string>

using namespace bv;
using bvtest::Canvas;
using bvtest::DrawingTest;
using bvtest::DrawnText;
using bvtest::LayoutKeys;
using bvtest::RecordedPrimitive;
using bvtest::StaffRowSetup;

namespace {

using TextRecorder = bvtest::Recorder<bvtest::RecordingDC>;

// A fine position of the own staff: position (0x8000 bottom line, 0x8008 top
// line) and fraction.
constexpr int Fine(int position, int fraction = 0)
{
    // The two shifts build one integer: Fine(0x8004) is 0x88004 moved up eight bits, 0x8800400, so
    // a half-space step equals 256 fine units and the fraction fills the low byte. It must stay in
    // 0 to 255, or it would spill into the position.
    return ((0x80000 | position) << 8) | fraction;
}

// Two five-line staves on a page at the origin, lengths given in pixels:
// line spacing S, first top line at y 60, the second staff's 120 + 4 S
// further down; x origin 0. Black colours are pushed as an element would.
template <class Surface>
class LineScene
{
public:
    template <class... Args>
    LineScene(double scale, int spacing, bool printing, Args&&... surfaceArgs)
        : surface(std::forward<Args>(surfaceArgs)...), m_unitsPerPixel(100.0 / scale)
    {
        context.SetScale(scale);
        StaffRowSetup row;
        // The rows are described in score units, so the pixel lengths go through U first. At scale
        // 10 a pixel is 10 units, which makes a spacing of 10 pixels 100 units; at scale 100 the
        // two measures coincide.
        row.lineSpacing = U(spacing);
        row.spaceAbove = U(60);
        row.spaceBelow = U(60);
        bvtest::RegisterPageOfRows(context, keys, {row, row}, U(4000), U(4000), 0, 0, 4);
        // Positions passed to the routines are read against the current staff, so the first row is
        // chosen here before a test draws anything.
        context.SetCurrentObject(keys.Row(0));
        surface.dc().m_bPrinting = printing ? TRUE : FALSE;
        context.Attach(&surface.dc(), false, printing);
        // This single push leaves the pen, brush and text colour stacks at depth 1 while a test
        // runs. Finish pops it again, so a test that pushes colours of its own has to pop them
        // before the scene ends.
        context.PushColors(0);
        context.SetXOrigin(0);
    }
    ~LineScene()
    {
        // A test that needs the finished image, or the detached context, calls Finish itself. The
        // device context is null after that, so the test here keeps the colours from being popped
        // a second time.
        if (context.GetDC() != nullptr)
            Finish();
    }
    LineScene(const LineScene&) = delete;
    LineScene& operator=(const LineScene&) = delete;

    // Score units of a pixel length.
    int U(int pixels) const { return static_cast<int>(pixels * m_unitsPerPixel); }
    // This is the spacing in device pixels as the context worked it out from the registered row,
    // not the pixel count given to the constructor, so Y below follows the geometry the routines
    // use.
    int S() const { return context.GetPageGeometry(0)->staves[0].lineSpacing; }
    // Device y of a position on the first staff.
    int Y(int position) const { return 60 + (0x8008 - position) * S() / 2; }
    // The order matters: the scene's own push is popped first, then the stacks are compared with
    // empty, so whatever a routine left behind shows up here. Detaching comes last because the pop
    // still works on the bound device context.
    void Finish()
    {
        context.PopColors(1);
        bvtest::ExpectStacksEmpty(context, "after the drawing");
        context.Detach();
    }

    // The surface is declared before the context, so it is built first and destroyed last. The
    // context holds a pointer to the surface's device context and must not outlive it.
    Surface surface;
    ScoreDrawContext context;
    LayoutKeys keys;

private:
    // It is set in the initialiser list because the constructor body already calls U. The scales
    // used here, 1, 2, 10 and 100, give 100, 50, 10 and 1 units, so the cast in U drops no
    // fraction.
    double m_unitsPerPixel;
};

using RecordedScene = LineScene<TextRecorder>;
using PixelScene = LineScene<Canvas>;

std::vector<RecordedPrimitive> Lines(TextRecorder& recorder)
{
    // The tests index this result, so the order in which strokes were recorded is part of what
    // they check: an extension line's dashes come first, its hook second.
    return recorder.Of(RecordedPrimitive::Line);
}

// The whole string must match, spaces included, and the first hit wins. The pointer refers into
// the recorder's own list, so it is good only until that list changes or the recorder goes; null
// means the text was not written.
const DrawnText* FindText(TextRecorder& recorder, const std::string& bytes)
{
    for (const DrawnText& t : recorder.dc().texts)
        if (t.bytes == bytes)
            return &t;
    return nullptr;
}

std::vector<DrawnText> Glyphs(TextRecorder& recorder, int glyph)
{
    // Only the first byte of a text is compared. A run of the same glyph written as one string
    // therefore counts as one hit, which is why the trill test expects a single text for a whole
    // row of waves and then looks at its length. The unsigned cast keeps codes above 127 from
    // comparing as negative numbers.
    std::vector<DrawnText> found;
    for (const DrawnText& t : recorder.dc().texts)
        if (!t.bytes.empty() && t.font.lfCharSet == SYMBOL_CHARSET &&
            static_cast<unsigned char>(t.bytes[0]) == NotationGlyphCode(glyph))
            found.push_back(t);
    return found;
}

QColor Colour(COLORREF c)
{
    // A COLORREF keeps red in its lowest byte and blue in the third, the reverse of the usual
    // hexadecimal notation: 0x0000FF becomes QColor(255, 0, 0).
    return QColor(static_cast<int>(c & 0xFF), static_cast<int>((c >> 8) & 0xFF), static_cast<int>((c >> 16) & 0xFF));
}

} // namespace

// ---------------------------------------------------------------------------
// Every routine: balanced stacks when bound, nothing at all when unbound

TEST_F(DrawingTest, LineRoutinesPopWhatTheyPushedAndDrawNothingUnbound)
{
    // The test runs one table of calls twice: first bound to the scene's recorder, where each call
    // must draw something and leave the stacks as it found them, then with no device context,
    // where nothing may be recorded or pushed.
    RecordedScene scene(10.0, 10, false);
    ScoreDrawContext& context = scene.context;
    const POINT slur[4] = {{100, Fine(0x8009)}, {300, Fine(0x800D)}, {900, Fine(0x800D)}, {1100, Fine(0x8009)}};
    // The closures capture the context by reference, so the same calls serve the bound and the
    // unbound pass. In the long elements the four lengths are the element's start, the segment's
    // left and right edge, and the element's end: 500, 500, 3000, 2500 is an element that begins
    // with its segment and ends inside it.
    const std::vector<std::pair<const char*, std::function<void()>>> routines = {
        {"DrawDynamicSymbol", [&] { context.DrawDynamicSymbol(500, Fine(0x7FFC), 7); }},
        {"DrawDynamicSymbolText", [&] { context.DrawDynamicSymbolText(500, Fine(0x7FFC), CString("sub. p")); }},
        {"DrawPedalSymbol", [&] { context.DrawPedalSymbol(500, Fine(0x7FFA), 1); }},
        {"DrawProgramChange", [&] { context.DrawProgramChange(500, Fine(0x7FFC)); }},
        {"DrawTempoSymbol", [&] { context.DrawTempoSymbol(500, Fine(0x800E), 3); }},
        {"DrawTempoSymbolText", [&] { context.DrawTempoSymbolText(500, Fine(0x800E), CString("Grave")); }},
        {"DrawTempoMark", [&] { context.DrawTempoMark(500, Fine(0x800E), 4, 1, 96); }},
        {"DrawTempoRubato", [&] { context.DrawTempoRubato(500, Fine(0x800E), 120); }},
        {"DrawTempoChangeText",
         [&] { context.DrawTempoChangeText(500, Fine(0x800E), 3, 0, true, 500, 500, 3000, 2500); }},
        {"DrawTempoChangeWord",
         [&] { context.DrawTempoChangeWord(500, Fine(0x800E), CString("rall."), 0, true, 500, 500, 3000, 2500); }},
        {"DrawCrescendoText",
         [&] { context.DrawCrescendoText(500, Fine(0x7FFC), true, 0, true, 500, 500, 3000, 2500); }},
        {"DrawDynamicText",
         [&] { context.DrawDynamicText(500, Fine(0x7FFC), CString("dim."), 0, true, 500, 500, 3000, 2500); }},
        {"DrawOttava", [&] { context.DrawOttava(true, 500, 500, 3000, 2500, true, Fine(0x800E)); }},
        {"DrawExtensionLine",
         [&] { context.DrawExtensionLine(500, 500, 3000, 2500, Fine(0x7FFA), Fine(0x7FFB), 20); }},
        {"DrawHairpin", [&] { context.DrawHairpin(500, 500, 3000, 2500, false, Fine(0x7FFC), Fine(0x7FF8)); }},
        {"DrawPedalLine",
         [&] { context.DrawPedalLine(500, 500, 3000, 2500, Fine(0x7FF8), Fine(0x7FF9), std::vector<int>{800}); }},
        {"DrawPedalBracket", [&] { context.DrawPedalBracket(500, 500, 3000, 2500, Fine(0x7FF8), Fine(0x7FF9)); }},
        {"DrawArc", [&] { context.DrawArc(slur, 0, 3000); }},
        {"DrawTupletBracket",
         [&] { context.DrawTupletBracket(500, Fine(0x800C), 0, 3000, 1500, Fine(0x800C), CString("3"), 2, false, true); }},
        {"DrawGlissando", [&] { context.DrawGlissando(500, Fine(0x8002), 1500, Fine(0x8006), 0, 3000); }},
        {"DrawTrill", [&] { context.DrawTrill(true, 500, 500, 3000, 2500, Fine(0x800C), 32); }},
        {"DrawArpeggio", [&] { context.DrawArpeggio(500, scene.keys.Row(0), Fine(0x8008), scene.keys.Row(1), Fine(0x8000), true); }},
    };
    bvtest::RecordingDC& dc = scene.surface.dc();
    // The reference state is taken after the scene has pushed its black colours. The routines are
    // measured against that state and not against a fresh device context, which is also why the
    // depths below are 1 and not 0.
    CPen* pen = dc.GetCurrentPen();
    CBrush* brush = dc.GetCurrentBrush();
    const COLORREF text = dc.GetTextColor();
    for (const auto& [name, draw] : routines) {
        // The current staff is set again before each call, so a routine that failed to restore it
        // would be reported under its own name and would not shift the drawings after it.
        context.SetCurrentObject(scene.keys.Row(0));
        // Texts and primitives are counted together because some routines write only glyphs or
        // words and others only strokes. A larger sum proves that the routine drew at all, without
        // saying what.
        const std::size_t before = scene.surface.Primitives().size() + dc.texts.size();
        draw();
        EXPECT_GT(scene.surface.Primitives().size() + dc.texts.size(), before) << name << " drew nothing";
        EXPECT_EQ(context.GetPenDepth(), 1) << name;
        EXPECT_EQ(context.GetBrushDepth(), 1) << name;
        EXPECT_EQ(context.GetTextColorDepth(), 1) << name;
        // The scene pushes colours but no raster operation, so this stack starts at 0 where the
        // three above start at 1.
        EXPECT_EQ(context.GetRasterOpDepth(), 0) << name;
        EXPECT_EQ(dc.GetCurrentPen(), pen) << name;
        EXPECT_EQ(dc.GetCurrentBrush(), brush) << name;
        EXPECT_EQ(dc.GetTextColor(), text) << name;
        // This matters most for DrawArpeggio, which is given two staff keys and still has to leave
        // the first row current.
        EXPECT_EQ(context.GetCurrentObject(), scene.keys.Row(0)) << name;
    }
    // From here on the context has no device context and its stacks are empty, which is the
    // starting point of the second pass. The registered page and the row keys remain usable.
    scene.Finish();

    TextRecorder unbound;
    // Fonts are prepared for a second recorder without attaching it. A routine that checked for
    // fonts and not for a bound device context would then find what it needs and leave a trace in
    // that recorder.
    context.PrepareFonts(&unbound.dc(), 10, 10, 10.0);
    for (const auto& [name, draw] : routines) {
        context.SetCurrentObject(scene.keys.Row(0));
        draw();
        // The scene's own colours were popped by Finish, so here the stacks must be completely
        // empty after a call, not at depth 1.
        bvtest::ExpectStacksEmpty(context, name);
    }
    context.DestroyFonts();
    EXPECT_TRUE(unbound.Primitives().empty());
    EXPECT_TRUE(unbound.dc().texts.empty());
}

// ---------------------------------------------------------------------------
// Point symbols

TEST_F(DrawingTest, PointSymbolsStandOnTheirWordsAndGlyphs)
{
    // Line spacing 12: the middle line (0x8004) at y 84.
    const struct
    {
        const char* name;
        std::function<void(ScoreDrawContext&)> draw;
        std::string bytes; // or a glyph
        // A value of 0 selects the search by text and any other value the search by glyph, so the
        // pedal and program change rows leave their bytes empty.
        int glyph;
        // With a half-space of 6 pixels the words stand 6 below their position (84 + 6 = 90) and
        // the pedal sign 12 below it (96), while the rubato sign stands on the position itself.
        int y;
        int align; // -1: any
        // This is the spacing the fonts were last prepared for, read after the call. The rubato
        // text uses three quarters of the line spacing, 12 * 3 / 4 = 9, and the other rows the
        // full 12.
        int fontSpacing;
    } cases[] = {
        {"dynamic mark", [](ScoreDrawContext& c) { c.DrawDynamicSymbol(100, Fine(0x8004), 7); }, "mf", 0, 90, -1, 12},
        {"dynamic text", [](ScoreDrawContext& c) { c.DrawDynamicSymbolText(100, Fine(0x8004), CString("sempre")); },
         "sempre", 0, 90, -1, 12},
        {"tempo word", [](ScoreDrawContext& c) { c.DrawTempoSymbol(100, Fine(0x8004), 5); }, "Allegro", 0, 90, -1, 12},
        {"tempo text", [](ScoreDrawContext& c) { c.DrawTempoSymbolText(100, Fine(0x8004), CString("Grave")); },
         "Grave", 0, 90, -1, 12},
        {"rubato", [](ScoreDrawContext& c) { c.DrawTempoRubato(100, Fine(0x8004), 250); }, "R=250\xE2\x80\xB0", 0, 84,
         static_cast<int>(kAlignBaselineCentre), 9},
        {"pedal down", [](ScoreDrawContext& c) { c.DrawPedalSymbol(100, Fine(0x8004), 0); }, "", 116, 96, -1, 12},
        {"program change above", [](ScoreDrawContext& c) { c.DrawProgramChange(100, Fine(0x800C)); }, "", 151, 36,
         -1, 12},
        // Two spaces below the bottom line: the second glyph 3.5 spaces lower.
        {"program change below", [](ScoreDrawContext& c) { c.DrawProgramChange(100, Fine(0x7FFC)); }, "", 150,
         132 + 42, -1, 12},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new scene for each row keeps the texts of earlier rows out of the search and starts
        // the font spacing afresh, so the value read below belongs to this call.
        RecordedScene scene(100.0, 12, false);
        c.draw(scene.context);
        EXPECT_EQ(scene.context.GetFontSpacing(), c.fontSpacing);
        TextRecorder& recorder = scene.surface;
        const DrawnText* text = nullptr;
        // It is declared outside the branch because the pointer above may refer to its first
        // element, which has to stay alive until the checks below are done.
        std::vector<DrawnText> glyphs;
        if (c.glyph != 0) {
            glyphs = Glyphs(recorder, c.glyph);
            ASSERT_EQ(glyphs.size(), 1u);
            text = &glyphs[0];
        } else {
            text = FindText(recorder, c.bytes);
        }
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(text->x, 100);
        EXPECT_EQ(text->y, c.y);
        if (c.align >= 0) {
            EXPECT_EQ(static_cast<int>(text->align), c.align);
        }
    }
    // The metronome mark at three quarters of the line spacing.
    RecordedScene scene(100.0, 12, false);
    scene.context.DrawTempoMark(100, Fine(0x8004), 4, 0, 120);
    EXPECT_EQ(scene.context.GetFontSpacing(), 9);
    // The match is exact, so the leading blank and the two trailing blanks belong to the expected
    // text. The note in front of the equals sign is not part of this string.
    EXPECT_NE(FindText(scene.surface, " = 120  "), nullptr);
}

// ---------------------------------------------------------------------------
// Words with dashed extension lines

TEST_F(DrawingTest, WordLinesLeaveTheirGapAndShowDashesOnlyWhenAsked)
{
    // Line spacing 10; the line three spaces below the bottom line (y 130),
    // its hook half a space up (y 125); the element from 40 to 380.
    const int line = Fine(0x7FFA);
    const struct
    {
        const char* name;
        // Only the show flag, the element's start and the segment's left edge vary. The segment's
        // right edge stays at 400 and the element's end at 380, so the hook falls inside the
        // segment in each case.
        std::function<void(ScoreDrawContext&, bool show, int start, int left)> draw;
        std::string word;
        // The gap is the distance from the element's start to the first dash. For free words it is
        // one line spacing per byte: "dolce" gives 5 * 10 = 50 and "poco rit." 9 * 10 = 90. The
        // built-in words have fixed gaps, 100 for both crescendo and decrescendo although their
        // lengths differ, and 50 for "rit.".
        int gap;
    } cases[] = {
        {"crescendo",
         [&](ScoreDrawContext& c, bool show, int start, int left) {
             c.DrawCrescendoText(40, line, true, 0, show, start, left, 400, 380);
         },
         "crescendo", 100},
        {"decrescendo",
         [&](ScoreDrawContext& c, bool show, int start, int left) {
             c.DrawCrescendoText(40, line, false, 0, show, start, left, 400, 380);
         },
         "decrescendo", 100},
        {"dynamic text of five bytes",
         [&](ScoreDrawContext& c, bool show, int start, int left) {
             c.DrawDynamicText(40, line, CString("dolce"), 0, show, start, left, 400, 380);
         },
         "dolce", 50},
        {"tempo change",
         [&](ScoreDrawContext& c, bool show, int start, int left) {
             c.DrawTempoChangeText(40, line, 9, 0, show, start, left, 400, 380);
         },
         "rit.", 50},
        {"tempo change word",
         [&](ScoreDrawContext& c, bool show, int start, int left) {
             c.DrawTempoChangeWord(40, line, CString("poco rit."), 0, show, start, left, 400, 380);
         },
         "poco rit.", 90},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        {
            // In the editing modes: dashes after the gap and the hook, in the
            // hidden-symbol colour; the word in the caller's colour.
            RecordedScene scene(100.0, 10, false);
            c.draw(scene.context, true, 40, 40);
            // The expected colour is asked from the context and not written down, so the test
            // holds for whatever colour hidden symbols are given.
            const QColor hidden = Colour(scene.context.GetStateColor(-1, kDrawHidden, 0));
            const auto lines = Lines(scene.surface);
            ASSERT_EQ(lines.size(), 2u);
            EXPECT_EQ(lines[0].penStyle, PS_DASH);
            // For "dolce" the dashes start at 40 + 50 = 90. They stop at the element's end, 380,
            // and not at the segment's edge, 400.
            EXPECT_EQ(lines[0].From(), QPoint(40 + c.gap, 130));
            EXPECT_EQ(lines[0].To(), QPoint(380, 130));
            EXPECT_EQ(lines[1].penStyle, PS_SOLID);
            EXPECT_EQ(lines[1].From(), QPoint(380, 130));
            EXPECT_EQ(lines[1].To(), QPoint(380, 125));
            EXPECT_EQ(lines[0].penColour, hidden);
            EXPECT_EQ(lines[1].penColour, hidden);
            const DrawnText* word = FindText(scene.surface, c.word);
            ASSERT_NE(word, nullptr);
            EXPECT_EQ(word->x, 40);
            // The baseline lies half a space below the dashed line, 130 + 5, so that the line
            // meets the word above its foot.
            EXPECT_EQ(word->y, 135);
            EXPECT_EQ(word->colour, 0u);
        }
        {
            // On paper: the word alone.
            RecordedScene scene(100.0, 10, false);
            c.draw(scene.context, false, 40, 40);
            EXPECT_TRUE(scene.surface.Primitives().empty());
            EXPECT_NE(FindText(scene.surface, c.word), nullptr);
        }
        {
            // A segment after the first: the dashes continue, no word.
            RecordedScene scene(100.0, 10, false);
            // The start at -300 lies left of the segment's edge at 40, which marks this as a
            // continuation. The gap is still counted from the element's start, so "crescendo"
            // gives -300 + 100 = -200. The recorder notes that unclipped end point; the clipping
            // itself is checked on pixels further down.
            c.draw(scene.context, true, -300, 40);
            EXPECT_EQ(FindText(scene.surface, c.word), nullptr);
            const auto lines = Lines(scene.surface);
            ASSERT_EQ(lines.size(), 2u);
            EXPECT_EQ(lines[0].From(), QPoint(-300 + c.gap, 130));
        }
    }
}

TEST_F(DrawingTest, AnExtensionLineWhoseGapReachesItsEndDrawsNothing)
{
    const struct
    {
        // The element is 100 pixels long. A gap of 100 already leaves nothing to draw, so the
        // limit belongs to the empty case, and the hook is dropped together with the dashes. A gap
        // of 99 leaves one pixel of line and the hook, two strokes.
        int gap;
        std::size_t lines;
    } cases[] = {{100, 0}, {150, 0}, {99, 2}};
    for (const auto& c : cases) {
        RecordedScene scene(100.0, 10, false);
        scene.context.DrawExtensionLine(0, 0, 400, 100, Fine(0x7FFA), Fine(0x7FFB), c.gap);
        EXPECT_EQ(Lines(scene.surface).size(), c.lines) << c.gap;
    }
}

TEST_F(DrawingTest, OttavaWritesItsSignWhereItStartsAndHooksTowardTheStaff)
{
    // Line spacing 10: the gap is 35 pixels.
    const struct
    {
        bool alta;
        // This flag alone decides whether the sign is written. Start and left edge are both 20 in
        // each row, so the third row shows that the routine does not work it out from the
        // coordinates.
        bool startsHere;
        int position;
        int y;
        int hookY;
        const char* sign;
    } cases[] = {
        {true, true, 0x800E, 30, 35, "8va"},   // above the staff: the hook points down
        {false, true, 0x7FFA, 130, 125, "8vb"}, // below: up
        {true, false, 0x800E, 30, 35, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.y);
        RecordedScene scene(100.0, 10, false);
        scene.context.DrawOttava(c.startsHere, 20, 20, 400, 300, c.alta, Fine(c.position));
        const auto lines = Lines(scene.surface);
        ASSERT_EQ(lines.size(), 2u);
        EXPECT_EQ(lines[0].penStyle, PS_DASH);
        // The dashes begin at 20 + 35 = 55 even in the row without a sign: the gap stays the same
        // when the element merely continues.
        EXPECT_EQ(lines[0].From(), QPoint(55, c.y));
        EXPECT_EQ(lines[0].To(), QPoint(300, c.y));
        EXPECT_EQ(lines[1].To(), QPoint(300, c.hookY));
        // Unlike the extension lines of words, which take the hidden-symbol colour, an ottava line
        // is drawn in the caller's black.
        EXPECT_EQ(lines[0].penColour, QColor(0, 0, 0));
        if (c.sign == nullptr) {
            EXPECT_TRUE(scene.surface.dc().texts.empty());
            continue;
        }
        const DrawnText* sign = FindText(scene.surface, c.sign);
        ASSERT_NE(sign, nullptr);
        EXPECT_EQ(sign->x, 20);
        EXPECT_EQ(sign->y, c.y + 5);
    }
}

// ---------------------------------------------------------------------------
// Hairpins and pedal brackets

TEST_F(DrawingTest, HairpinsOpenTowardTheirEndsWithAPenOfNinetyOneUnits)
{
    // Positions 0x7FF9 (y 135) and 0x7FF5 (y 155): the closed end at 145.
    const struct
    {
        double scale;
        bool crescendo;
        int openX;
        int closedX;
        // 91 units are 9.1 pixels at scale 10 and become a pen of 9. At scale 1 they are 0.91 of a
        // pixel, and the pen is still 1 wide.
        double pen;
    } cases[] = {{10.0, true, 300, 50, 9.0}, {10.0, false, 50, 300, 9.0}, {1.0, true, 300, 50, 1.0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.scale << " " << c.crescendo);
        RecordedScene scene(c.scale, 10, false);
        scene.context.DrawHairpin(scene.U(50), scene.U(50), scene.U(400), scene.U(300), c.crescendo, Fine(0x7FF9),
                                  Fine(0x7FF5));
        const auto lines = Lines(scene.surface);
        ASSERT_EQ(lines.size(), 2u);
        // The hairpin is drawn as one path of two strokes: from the lower open end to the closed
        // end, then out to the upper open end. The closed end is midway between the two positions,
        // (135 + 155) / 2 = 145. A crescendo has its open end on the right.
        EXPECT_EQ(lines[0].From(), QPoint(c.openX, 155));
        EXPECT_EQ(lines[0].To(), QPoint(c.closedX, 145));
        EXPECT_EQ(lines[1].To(), QPoint(c.openX, 135));
        EXPECT_DOUBLE_EQ(lines[0].penWidth, c.pen);
    }
}

TEST_F(DrawingTest, PedalLinesNotchAtChangesAndPlainBracketsSlant)
{
    // Line at 0x7FF8 (y 140), hook at 0x7FF9 (y 135), notch tip at 137.
    {
        RecordedScene scene(100.0, 10, false);
        scene.context.DrawPedalLine(20, 20, 400, 300, Fine(0x7FF8), Fine(0x7FF9), std::vector<int>{100, 200});
        const auto lines = Lines(scene.surface);
        // A change at x puts its notch at x + 10, x + 20 and x + 30, one to three line spacings
        // further right: 100 gives 110, 120, 130. The tip lies half-way to the hook's height,
        // 137.5 cut to 137. Nine strokes result: the opening hook, three for each of the two
        // changes, the last stretch and the closing hook.
        const std::vector<QPoint> expected = {{20, 140},  {110, 140}, {120, 137}, {130, 140}, {210, 140},
                                              {220, 137}, {230, 140}, {300, 140}, {300, 135}};
        ASSERT_EQ(lines.size(), expected.size());
        EXPECT_EQ(lines[0].From(), QPoint(20, 135));
        for (std::size_t i = 0; i < expected.size(); ++i)
            EXPECT_EQ(lines[i].To(), expected[i]) << i;
    }
    {
        RecordedScene scene(100.0, 10, false);
        scene.context.DrawPedalBracket(20, 20, 400, 300, Fine(0x7FF8), Fine(0x7FF9));
        const auto lines = Lines(scene.surface);
        ASSERT_EQ(lines.size(), 3u);
        // Without changes the bracket has three strokes: down at the start, a slanting line from
        // the lower level at the left to the upper level at the right, and down again at the end.
        EXPECT_EQ(lines[0].From(), QPoint(20, 135));
        EXPECT_EQ(lines[0].To(), QPoint(20, 140));
        EXPECT_EQ(lines[1].To(), QPoint(300, 135));
        EXPECT_EQ(lines[2].To(), QPoint(300, 140));
    }
}

// ---------------------------------------------------------------------------
// Long elements across a line break

TEST_F(DrawingTest, LongElementsDrawOnlyInsideTheSegmentAndHookInTheLast)
{
    // Scale 2 (50 units a pixel), line spacing 10. Each element is drawn as
    // the part on a first line (segment 100-300, the element running on to
    // 500) and the part on the next line (segment 50-350, the element begun
    // at -100 and ending at 250).
    using Draw = std::function<void(PixelScene&, int start, int left, int right, int end)>;
    // The hooks in the table end at 0x7FFC, two half-spaces higher at y 120. They are therefore 10
    // pixels long, well above the 5 the column check asks for.
    const int line = Fine(0x7FFA); // y 130
    const struct
    {
        const char* name;
        Draw draw;
        bool hook; // a vertical stroke at the element's end
        // The pedal line is the one element allowed to mark the pixel column just left of its
        // segment. The others keep the default of 0.
        int slack = 0; // pixels the clip reaches beyond the segment's left edge
    } cases[] = {
        {"extension line",
         [&](PixelScene& s, int a, int l, int r, int e) {
             s.context.DrawExtensionLine(s.U(a), s.U(l), s.U(r), s.U(e), line, Fine(0x7FFC), 0);
         },
         true},
        {"hairpin",
         [&](PixelScene& s, int a, int l, int r, int e) {
             s.context.DrawHairpin(s.U(a), s.U(l), s.U(r), s.U(e), true, Fine(0x7FFA), Fine(0x7FF6));
         },
         false},
        {"pedal line",
         [&](PixelScene& s, int a, int l, int r, int e) {
             s.context.DrawPedalLine(s.U(a), s.U(l), s.U(r), s.U(e), line, Fine(0x7FFC), {});
         },
         true, 1},
        {"glissando",
         [&](PixelScene& s, int a, int l, int r, int e) {
             s.context.DrawGlissando(s.U(a), Fine(0x8006), s.U(e), Fine(0x7FFE), s.U(l), s.U(r));
         },
         false},
        {"slur",
         [&](PixelScene& s, int a, int l, int r, int e) {
             // The inner control points lie a quarter of the length in from each end. For the part
             // on the first line that is (500 - 100) / 4 = 100, for the second (250 + 100) / 4 =
             // 87, with the half pixel cut off.
             const int q = (e - a) / 4;
             const POINT points[4] = {{s.U(a), Fine(0x7FFA)},
                                      {s.U(a + q), Fine(0x7FF4)},
                                      {s.U(e - q), Fine(0x7FF4)},
                                      {s.U(e), Fine(0x7FFA)}};
             s.context.DrawArc(points, s.U(l), s.U(r));
         },
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        {
            // The last two arguments are forwarded to the canvas as its size. The drawing is
            // judged by its pixels here because the recorder notes end points before clipping and
            // could not show whether ink leaves the segment.
            PixelScene scene(2.0, 10, false, 640, 260);
            c.draw(scene, 100, 100, 300, 500);
            // The scene is finished before its surface: the context has to let go of the device
            // context before the canvas hands out its image. The scene's destructor then finds
            // nothing left to do.
            scene.Finish();
            const QImage& image = scene.surface.Finish();
            const QRect ink = bvtest::InkBox(image, image.rect(), bvtest::IsMarked);
            ASSERT_FALSE(ink.isEmpty());
            EXPECT_GE(ink.left(), 100 - c.slack);
            EXPECT_LE(ink.right(), 301);
            // The upper limit shows that the element is cut off at the segment's edge, 300. This
            // lower limit shows that it really runs up to that edge and does not stop short.
            EXPECT_GE(ink.right(), 298);
        }
        {
            PixelScene scene(2.0, 10, false, 640, 260);
            c.draw(scene, -100, 50, 350, 250);
            scene.Finish();
            const QImage& image = scene.surface.Finish();
            const QRect ink = bvtest::InkBox(image, image.rect(), bvtest::IsMarked);
            ASSERT_FALSE(ink.isEmpty());
            EXPECT_GE(ink.left(), 50 - c.slack);
            // Ink has to begin within two pixels of the segment's edge. An element begun on an
            // earlier line must continue from the very start of this one.
            EXPECT_LE(ink.left(), 52);
            EXPECT_NEAR(ink.right(), 250, 1);
            if (c.hook) {
                // Column 250 is the element's end. One unbroken run of at least 5 pixels there is
                // the vertical hook; the horizontal line alone would give a much shorter run.
                const auto runs = bvtest::ColumnRuns(image, 250, bvtest::IsInk);
                ASSERT_EQ(runs.size(), 1u);
                EXPECT_GE(runs[0].second, 5);
            }
        }
    }
}

// ---------------------------------------------------------------------------
// Slurs, tuplets, glissandi, trills, arpeggios

TEST_F(DrawingTest, SlursAreOneBezierBelowSpacingTwelveAndSteppedFromTwelve)
{
    const struct
    {
        int spacing;
        bool printing;
        // A single curve is expected when printing or when the spacing is below 12. Its pen is a
        // sixth of the spacing in whole pixels: 11 gives 1, 12 gives 2, 30 gives 5.
        double pen; // 0: the stepped curve
    } cases[] = {{11, false, 1.0}, {12, false, 0.0}, {12, true, 2.0}, {30, true, 5.0}, {30, false, 0.0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.spacing << " " << c.printing);
        RecordedScene scene(100.0, c.spacing, c.printing);
        const POINT slur[4] = {{20, Fine(0x8009)}, {60, Fine(0x800D)}, {140, Fine(0x800D)}, {180, Fine(0x8009)}};
        scene.context.DrawArc(slur, 0, 400);
        const auto paths = scene.surface.Of(RecordedPrimitive::Path);
        if (c.pen == 0.0) {
            EXPECT_TRUE(paths.empty());
            const auto lines = Lines(scene.surface);
            // The stepped curve consists of many short strokes with a pen of at most one pixel.
            // The exact number is left open; more than 20 rules out a mere straight line or a
            // handful of pieces.
            EXPECT_GT(lines.size(), 20u);
            for (const RecordedPrimitive& l : lines)
                EXPECT_LE(l.penWidth, 1.0);
            continue;
        }
        // The path must be the sole primitive, so a curve that was also drawn in steps, or drawn
        // twice, would fail here.
        ASSERT_EQ(scene.surface.Primitives().size(), 1u);
        ASSERT_EQ(paths.size(), 1u);
        EXPECT_DOUBLE_EQ(paths[0].penWidth, c.pen);
        const QPainterPath& path = paths[0].path;
        // QPainterPath stores a cubic curve as one move element and three curve elements, so four
        // elements mean exactly one Bezier. Elements 0 and 3 are its ends, 1 and 2 its control
        // points.
        ASSERT_EQ(path.elementCount(), 4);
        EXPECT_EQ(static_cast<int>(path.elementAt(0).x), 20);
        EXPECT_EQ(static_cast<int>(path.elementAt(0).y), scene.Y(0x8009));
        EXPECT_EQ(static_cast<int>(path.elementAt(3).x), 180);
    }
    // A tie whose ends meet draws nothing.
    RecordedScene scene(100.0, 12, false);
    // Only the first and last point coincide; the control points still span a width. The routine
    // must therefore decide by the ends and not by the extent of all four points.
    const POINT degenerate[4] = {{20, Fine(0x8009)}, {60, Fine(0x800D)}, {140, Fine(0x800D)}, {20, Fine(0x8009)}};
    scene.context.DrawArc(degenerate, 0, 400);
    EXPECT_TRUE(scene.surface.Primitives().empty());
}

TEST_F(DrawingTest, FlatTupletBracketsHookTowardTheNotesOneSpaceLong)
{
    // Scale 10, line spacing 10 (k = 4). Above: 0x800C (y 40); below: 0x7FFC (y 140).
    const struct
    {
        int position;
        bool tablature;
        // A hook is one line spacing long, and half of that on tablature: 10 or 5 pixels.
        int hook; // signed: + points down
    } cases[] = {{0x800C, false, 10}, {0x800C, true, 5}, {0x7FFC, false, -10}, {0x7FFC, true, -5}};
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << std::hex << c.position << " " << c.tablature);
        RecordedScene scene(10.0, 10, false);
        // Y gives 40 for 0x800C and 60 + 12 * 5 = 120 for 0x7FFC. Both ends are given the same
        // position, so the bracket is level and one y serves for both corners.
        const int y = scene.Y(c.position);
        scene.context.DrawTupletBracket(scene.U(50), Fine(c.position), 0, scene.U(400), scene.U(250),
                                        Fine(c.position), CString("3"), 0, c.tablature, false);
        const auto polygons = scene.surface.Of(RecordedPrimitive::Polygon);
        ASSERT_EQ(polygons.size(), 1u);
        const std::vector<QPointF>& p = polygons[0].points;
        ASSERT_EQ(p.size(), 8u);
        // The outline starts at the tip of the left hook, goes to the left corner, along the
        // bracket to the right corner and down or up to the tip of the right hook. It then returns
        // along the inner side, 4 pixels in from the right edge: 250 - 4 = 246.
        EXPECT_EQ(p[0].toPoint(), QPoint(50, y + c.hook));
        EXPECT_EQ(p[1].toPoint(), QPoint(50, y));
        EXPECT_EQ(p[2].toPoint(), QPoint(250, y));
        EXPECT_EQ(p[3].toPoint(), QPoint(250, y + c.hook));
        EXPECT_EQ(p[4].toPoint(), QPoint(246, y + c.hook));
        EXPECT_EQ(p[5].toPoint(), QPoint(246, y + 4));
        // The number shrinks with the hooks: on tablature the fonts are prepared for half the
        // spacing, 10 / 2 = 5.
        EXPECT_EQ(scene.context.GetFontSpacing(), c.tablature ? 5 : 10);
    }
}

TEST_F(DrawingTest, TupletNumbersSitOutsideOrInsideTheBracket)
{
    // Line spacing 10, the bracket level at m.
    const struct
    {
        int position;
        bool inside;
        // Of the styles used here, 0 draws the bracket as a polygon, 2 draws it with other
        // primitives, and 3 draws the number without any bracket.
        int style;
        bool top; // top-aligned, else on the baseline
        // Outside means away from the staff: above it the number rests on its baseline, below it
        // the number hangs from its top edge. Style 2 doubles the distance from 5 to 10, except
        // for a number inside a bracket below the staff, which stays at 5.
        int offset; // from m
    } cases[] = {
        {0x800C, false, 0, false, -5}, {0x800C, false, 2, false, -10}, {0x7FFC, false, 0, true, 5},
        {0x7FFC, false, 2, true, 10},  {0x800C, true, 0, true, 5},     {0x800C, true, 2, true, 10},
        {0x7FFC, true, 0, false, -5},  {0x7FFC, true, 2, false, -5},   {0x800C, false, 3, false, -5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << std::hex << c.position << " inside " << c.inside << " style "
                                          << c.style);
        RecordedScene scene(10.0, 10, false);
        const int m = scene.Y(c.position);
        scene.context.DrawTupletBracket(scene.U(50), Fine(c.position), 0, scene.U(400), scene.U(250),
                                        Fine(c.position), CString("5"), c.style, false, c.inside);
        const DrawnText* number = FindText(scene.surface, "5");
        ASSERT_NE(number, nullptr);
        // The number is centred on the element, (50 + 250) / 2 = 150, and not on the segment,
        // which runs from 0 to 400.
        EXPECT_EQ(number->x, 150);
        EXPECT_EQ(number->y, m + c.offset);
        EXPECT_EQ(number->align, c.top ? kAlignTopCentre : kAlignBaselineCentre);
        const bool bracket = !scene.surface.Primitives().empty();
        EXPECT_EQ(bracket, c.style != 3);
        EXPECT_EQ(scene.surface.Of(RecordedPrimitive::Polygon).empty(), c.style != 0);
    }
}

TEST_F(DrawingTest, GlissandiAreOneLineInTheTextColourTwoUnitsWide)
{
    RecordedScene scene(100.0, 10, false);
    // Red is pushed on top of the scene's black, so the stroke's colour shows that the routine
    // follows the colours in force when it is called. The pop two lines on restores the depth the
    // scene's Finish relies on.
    scene.context.PushColors(0x0000FF);
    scene.context.DrawGlissando(40, Fine(0x8002), 200, Fine(0x8006), 0, 400);
    scene.context.PopColors(1);
    const auto lines = Lines(scene.surface);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].From(), QPoint(40, scene.Y(0x8002)));
    EXPECT_EQ(lines[0].To(), QPoint(200, scene.Y(0x8006)));
    EXPECT_DOUBLE_EQ(lines[0].penWidth, 2.0);
    EXPECT_EQ(lines[0].penColour, QColor(255, 0, 0));
}

TEST_F(DrawingTest, TrillsShowTheirSignWhereTheyStartAndWavesBeyondTwoSpaces)
{
    // Line spacing 10: the waves start 20 pixels after the element's start.
    const struct
    {
        bool startsHere;
        int length;
        int accidental;
        // The sign depends on the accidental: without one it is glyph 70, with accidental 32 it is
        // glyph 72. In the last row the accidental 8 has no effect, because the trill does not
        // start there.
        int sign; // glyph, 0 none
        // The waves need room beyond the 20 pixels kept for the sign. A length of exactly 20
        // leaves none, so that row still expects no waves.
        bool waves;
    } cases[] = {
        {true, 15, 0, 70, false}, {true, 20, 0, 70, false}, {true, 120, 32, 72, true}, {false, 120, 8, 0, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.startsHere << " " << c.length);
        RecordedScene scene(100.0, 10, false);
        scene.context.DrawTrill(c.startsHere, 40, 40, 400, 40 + c.length, Fine(0x800C), c.accidental);
        const int y = scene.Y(0x800C);
        const auto signs = Glyphs(scene.surface, c.sign == 0 ? 70 : c.sign);
        if (c.sign == 0) {
            // A continued trill may show none of the four signs. Looking for one glyph would miss
            // a sign chosen by mistake for the accidental.
            for (int glyph = 70; glyph <= 73; ++glyph)
                EXPECT_TRUE(Glyphs(scene.surface, glyph).empty()) << glyph;
        } else {
            ASSERT_EQ(signs.size(), 1u);
            EXPECT_EQ(signs[0].x, 40);
            EXPECT_EQ(signs[0].y, y + 5);
        }
        const auto waves = Glyphs(scene.surface, 94);
        ASSERT_EQ(waves.size(), c.waves ? 1u : 0u);
        if (c.waves) {
            // The waves begin at 40 + 20 = 60 in the continued trill as well, where no sign fills
            // the space before them.
            EXPECT_EQ(waves[0].x, 60);
            EXPECT_EQ(waves[0].y, y);
            EXPECT_GE(waves[0].bytes.size(), 2u);
        }
    }
}

TEST_F(DrawingTest, AnArpeggioSpansFromTheFirstStaffToTheSecondAndKeepsTheCurrentStaff)
{
    // Line spacing 10: the first staff's top line at 60, the second's bottom
    // line at 60 + 40 + 120 + 40 = 260.
    RecordedScene scene(100.0, 10, false);
    // The second row is made current first. The arpeggio starts on the first row, so a routine
    // that left its own staff selected would be caught by the two checks after the call.
    scene.context.SetCurrentObject(scene.keys.Row(1));
    scene.context.DrawArpeggio(100, scene.keys.Row(0), Fine(0x8008), scene.keys.Row(1), Fine(0x8000), true);
    EXPECT_EQ(scene.context.GetCurrentObject(), scene.keys.Row(1));
    EXPECT_EQ(scene.context.GetCurrentStaff(), 1);
    const auto waves = Glyphs(scene.surface, 128);
    // The span is 200 pixels and a wave is 23 high, so at least eight are needed. The check also
    // guarantees that the loop below replaces both starting values.
    ASSERT_GE(waves.size(), 8u);
    int top = INT_MAX;
    int bottom = INT_MIN;
    for (const DrawnText& w : waves) {
        EXPECT_EQ(w.x, 100);
        top = std::min(top, w.y);
        bottom = std::max(bottom, w.y);
    }
    const int period = static_cast<int>(10 * 2.35);
    // The lowest wave may stand on the bottom line or pass it by less than one period, 260 to 282,
    // so that no gap is left at the foot. At the top one period either way is allowed, 37 to 83.
    EXPECT_GE(bottom, 260);
    EXPECT_LT(bottom, 260 + period);
    EXPECT_LE(top, 60 + period);
    EXPECT_GE(top, 60 - period);
    EXPECT_EQ(scene.surface.Of(RecordedPrimitive::Polygon).size(), 1u); // the arrow head
}
