// The drawing routines of the notation symbols, called directly with
// positions and codes: what they draw, where, and that they pop what they
// pushed.
#include "ScoreDrawTestSupport.h"

#include <functional>

using namespace bv;
using bvtest::Canvas;
using bvtest::ColumnRuns;
using bvtest::DrawingTest;
using bvtest::DrawnText;
using bvtest::LayoutKeys;
using bvtest::RowRuns;
using bvtest::StaffRowSetup;

namespace {

// Staves registered at a scale, a canvas bound to the context and black
// colours pushed as an element would push them. The x origin is the staves'
// start.
class StaffScene
{
public:
    // leftMargin < 0: the page at 3600, 3600 with a left margin of 3600;
    // otherwise the page at the origin with that margin.
    StaffScene(double scale, std::vector<StaffRowSetup> rows, int width = 1200, int height = 1000,
               int leftMargin = -1)
        : canvas(width, height)
    {
        // Row lengths in this scene are score units: at scale 4 a spacing of 400 is 400 * 4 / 100
        // = 16 pixels.
        context.SetScale(scale);
        if (leftMargin < 0)
            bvtest::RegisterPageOfRows(context, keys, rows, 75600, 106920, 3600, 0);
        else
            bvtest::RegisterPageOfRows(context, keys, rows, 75600, 106920, leftMargin, 0, 4);
        context.Attach(&canvas.dc(), false, false);
        context.PushColors(0);
        // The x values given to the routines count from the staves' start. With both margins at
        // 3600 that start is 7200, so x 1000 at scale 4 becomes (7200 + 1000) * 4 / 100 = 328, the
        // figure used in most tests below.
        context.SetXOrigin(context.GetCurrentStaffGeometry()->horizontalStart);
    }
    StaffScene(double scale, int lineSpacing, int rowCount = 1, int width = 1200, int height = 1000)
        : StaffScene(scale, Rows(lineSpacing, rowCount), width, height)
    {
    }
    ~StaffScene()
    {
        // This path only detaches and checks no stacks, so a test left early by a failed assertion
        // does not add a second, misleading failure. The stack check belongs to Finish.
        if (context.GetDC() != nullptr)
            context.Detach();
    }
    // It has to be static: the constructor above calls it while delegating, before any member of
    // the scene exists.
    static std::vector<StaffRowSetup> Rows(int lineSpacing, int count)
    {
        std::vector<StaffRowSetup> rows(static_cast<std::size_t>(count));
        for (StaffRowSetup& r : rows)
            r.lineSpacing = lineSpacing;
        return rows;
    }
    const QImage& Finish()
    {
        // The one pop matches the one push in the constructor, so Finish may be called once per
        // scene. The image it returns belongs to the canvas and is valid as long as the scene.
        context.PopColors(1);
        bvtest::ExpectStacksEmpty(context, "after the drawing");
        context.Detach();
        return canvas.Finish();
    }
    const StaffGeometry& Staff(int i = 0) { return context.GetPageGeometry(0)->staves[static_cast<std::size_t>(i)]; }
    int S() { return Staff().lineSpacing; }
    // The list is handed out for change as well as for reading: a test that draws several symbols
    // in one scene clears it between the calls. Clearing affects the recorded texts alone; the
    // pixels stay on the canvas.
    std::vector<DrawnText>& Texts() { return canvas.dc().texts; }
    // The matches are copies in drawing order, so they survive a later clearing of the texts.
    std::vector<DrawnText> Glyphs(int glyph)
    {
        std::vector<DrawnText> found;
        for (const DrawnText& t : Texts())
            if (t.IsGlyph(glyph))
                found.push_back(t);
        return found;
    }
    // The pointer leads into the recorded list and is lost when a test clears it, so it has to be
    // used before the next clear. Null means that no text has exactly these bytes.
    const DrawnText* Text(const std::string& bytes)
    {
        for (const DrawnText& t : Texts())
            if (t.bytes == bytes)
                return &t;
        return nullptr;
    }

    Canvas canvas;
    ScoreDrawContext context;
    LayoutKeys keys;
};

class StaffTest : public DrawingTest
{
protected:
    // This is not GoogleTest's SetUp hook. The test body calls it with its own scale and sizes,
    // and until then the scene pointer is null.
    void Setup(double scale, int lineSpacing, int rowCount = 1, int width = 1200, int height = 1000)
    {
        scene = std::make_unique<StaffScene>(scale, lineSpacing, rowCount, width, height);
    }
    void TearDown() override { scene.reset(); }

    std::unique_ptr<StaffScene> scene;
};

} // namespace

// ---------------------------------------------------------------------------
// Every routine: balanced stacks when bound, nothing at all when unbound

TEST_F(StaffTest, EveryRoutinePopsWhatItPushedAndDrawsNothingUnbound)
{
    // Two rows are needed because the brackets, the brace, the cross-staff line and the line
    // markers work on a pair of staves.
    Setup(4.0, 400, 2, 900, 900);
    ScoreDrawContext& context = scene->context;
    LayoutKeys& keys = scene->keys;
    // The record has one signed byte per articulation: in the tests below a negative value puts a
    // mark above the chord and a positive one below. The mixed signs here send marks to both sides
    // in a single call.
    const signed char record[15] = {-1, -1, 1, -1, 1, -1, 1, -1, 1, 2, 0, 0, 0, 32, 8};
    const int positions[] = {0x88003, 0x88005};
    const StaffRangeList ranges{{0, 2000}};
    const RECT hit{0, 0, 100, 10};
    // The table is run bound and unbound with the same closures. The clipping entry resets its
    // clip in the same step, since a clip left in place would cut the drawings of the routines
    // after it.
    const std::vector<std::pair<const char*, std::function<void()>>> routines = {
        {"DrawNoteHead", [&] { context.DrawNoteHead(1000, 4, 0x88004, 1, 0); }},
        {"DrawSmallNoteHead", [&] { context.DrawSmallNoteHead(1000, 0x88004, 0); }},
        {"DrawAccidental", [&] { context.DrawAccidental(1000, 0x88004, 128); }},
        {"DrawSmallAccidental", [&] { context.DrawSmallAccidental(1000, 0x88004, 32); }},
        {"DrawStem", [&] { context.DrawStem(1000, 6, 0x88002, 0x88004, 1792, 0, 2); }},
        {"DrawDots", [&] { context.DrawDots(1000, 2, 2, positions); }},
        {"DrawArticulations", [&] { context.DrawArticulations(1000, 0x88009, 0x87FFF, record, -1); }},
        {"DrawLedgerLines", [&] { context.DrawLedgerLines(1000, 0x87FFA, 0x8800E, 0x87FFC, 0x8800C, 0, 0x88000, 0x88008); }},
        {"DrawCrossStaffLine", [&] { context.DrawCrossStaffLine(1000, 0x88004 << 8, 3000, 0x18004 << 8, true, 1, 0); }},
        {"DrawDashedLine", [&] { context.DrawDashedLine(10, 10, 200, 40, 4); }},
        {"DrawPreviewHead", [&] { context.DrawPreviewHead(1000, 0x88004); }},
        {"DrawBeams", [&] { context.DrawBeams(2, 4000, 300, 1000, 1000, 5000, 0x8800A << 8, false, false); }},
        {"DrawTremoloBeams", [&] { context.DrawTremoloBeams(3, 4000, 0, 1000, 1000, 5000, 0x8800A << 8, true); }},
        {"DrawRest", [&] { context.DrawRest(1000, 4, 0x88004); }},
        {"DrawMultiRest", [&] { context.DrawMultiRest(3000, 12); }},
        {"DrawTabRest", [&] { context.DrawTabRest(1000, 5, 1, false); }},
        {"DrawTabRhythm", [&] { context.DrawTabRhythm(1000, 6, 2, true); }},
        {"DrawTabNote", [&] { context.DrawTabNote(1000, 0x88002, 12); }},
        {"DrawTabNoteBox", [&] { context.DrawTabNoteBox(900, 0x88003 << 8, 1200, 0x88001 << 8); }},
        {"DrawClef", [&] { context.DrawClef(7, 1000, 0x88002, true); }},
        {"DrawTabTuning", [&] { context.DrawTabTuning(1000, 0x88004, CString("E")); }},
        {"DrawKeySignature", [&] { context.DrawKeySignature(1000, 128, 2, positions, 2, positions); }},
        {"DrawTimeSignature", [&] { context.DrawTimeSignature(1000, 3, 4, false); }},
        {"DrawBarline", [&] { context.DrawBarline(6, false, false); }},
        {"DrawEnding", [&] { context.DrawEnding(false, false, 5, true); }},
        {"DrawMeasureNumber", [&] { context.DrawMeasureNumber(12); }},
        {"DrawJump", [&] { context.DrawJump(1000, 0x8800C << 8, 9); }},
        {"DrawStaffLines", [&] { context.DrawStaffLines(5, 0x88000, 0, 4000, true, true, true, true); }},
        {"DrawStaffBracket", [&] { context.DrawStaffBracket(keys.Row(0), keys.Row(1)); }},
        {"DrawBrace", [&] { context.DrawBrace(keys.Row(0), keys.Row(1), true); }},
        {"DrawPage", [&] { context.DrawPage(keys.Page(0), false); }},
        {"DrawPageNumber", [&] { context.DrawPageNumber(keys.Page(0), true, 1000, 3600, 3600, 0, 7); }},
        {"DrawPageFrame", [&] { context.DrawPageFrame(keys.Page(0), 3600, 3600, 3600, 3600); }},
        {"DrawSelectionMarker", [&] { context.DrawSelectionMarker(0, 1000); }},
        {"MarkLineFrame", [&] { context.MarkLineFrame(keys.Row(0), keys.Row(1)); }},
        {"MarkLineBracket", [&] { context.MarkLineBracket(keys.Row(0), keys.Row(1)); }},
        {"ClipToStaffRanges", [&] { context.ClipToStaffRanges(ranges); context.ResetClip(); }},
        {"IsSegmentVisible", [&] { (void)context.IsSegmentVisible(&hit, &hit); }},
    };
    CDC& dc = scene->canvas.dc();
    CPen* pen = dc.GetCurrentPen();
    CBrush* brush = dc.GetCurrentBrush();
    const COLORREF text = dc.GetTextColor();
    // The x origin is part of the state a routine must give back. Its stack is expected at depth 0
    // because the scene sets the origin directly and does not push it.
    const int x0 = context.GetXOrigin();
    for (const auto& [name, draw] : routines) {
        context.SetCurrentObject(keys.Row(0));
        draw();
        EXPECT_EQ(context.GetPenDepth(), 1) << name;
        EXPECT_EQ(context.GetBrushDepth(), 1) << name;
        EXPECT_EQ(context.GetTextColorDepth(), 1) << name;
        EXPECT_EQ(context.GetRasterOpDepth(), 0) << name;
        EXPECT_EQ(dc.GetCurrentPen(), pen) << name;
        EXPECT_EQ(dc.GetCurrentBrush(), brush) << name;
        EXPECT_EQ(dc.GetTextColor(), text) << name;
        EXPECT_EQ(context.GetXOrigin(), x0) << name;
        EXPECT_EQ(context.GetXOriginDepth(), 0) << name;
    }
    // Some entries, such as the visibility query, leave no ink at all, so the test does not ask
    // each routine for output. This check merely makes sure that the bound pass wrote something.
    EXPECT_FALSE(scene->Texts().empty());
    scene->Finish();

    // Unbound: even with the fonts prepared for a device context, no routine
    // draws or pushes anything.
    Canvas unbound(900, 900);
    context.PrepareFonts(&unbound.dc(), 16, 16, 4.0);
    for (const auto& [name, draw] : routines) {
        context.SetCurrentObject(keys.Row(0));
        draw();
        bvtest::ExpectStacksEmpty(context, name);
    }
    // Without a device context the marker has no place, and its routine reports that with a null
    // rectangle.
    EXPECT_TRUE(context.DrawSelectionMarker(0, 1000).IsRectNull());
    EXPECT_TRUE(unbound.dc().texts.empty());
    context.DestroyFonts();
    const QImage& image = unbound.Finish();
    // A default QRect is what the search returns when no pixel is marked, so this covers strokes
    // and fills, which the text list above would not show.
    EXPECT_EQ(bvtest::InkBox(image, image.rect(), bvtest::IsMarked), QRect());
}

// ---------------------------------------------------------------------------
// Notes: heads, stems, dots, articulations, ledger lines
// Scale 4 and 400 units: spacing 16 px, top line at 216, bottom line at 280,
// stem width 2, device x of 1000 is 328.

TEST_F(DrawingTest, HeadsAndAccidentalsAnchorAtTheStem)
{
    StaffScene scene(4.0, 400);
    ScoreDrawContext& c = scene.context;
    // 0x88004 is the middle line, four half-spaces of 8 pixels below the top line: 216 + 32 = 248.
    // The assertion pins this down because the other expected values are built on it.
    const int y = c.PositionToY(0x88004);
    ASSERT_EQ(y, 248);
    // For heads the next to last argument is the side of the stem: side 0 expects align 24 and
    // side 1 expects 26, and the glyph is moved by a few pixels accordingly. In the second row 18
    // / 4 is integer division, so that head stands at 248 + 4 + 9 = 261.
    const struct
    {
        std::function<void()> draw;
        int glyph;
        int x, y;
        unsigned align;
    } cases[] = {
        {[&] { c.DrawNoteHead(1000, 2, 0x88004, 0, 0); }, 11, 329 - 4, y + 9, 24},
        {[&] { c.DrawNoteHead(1000, 1, 0x88004, 1, 0); }, 10, 329 + 4, y + (18 / 4) + 9, 26},
        {[&] { c.DrawNoteHead(1000, 4, 0x88004, 1, 0); }, 13, 327 + 2, y + 9, 26},
        {[&] { c.DrawNoteHead(1000, 3, 0x88004, 0, 0); }, 12, 327, y + 9, 24},
        {[&] { c.DrawNoteHead(1000, 6, 0x88004, 0, 2); }, 140, 327, y + 9, 24},
        {[&] { c.DrawSmallNoteHead(1000, 0x88004, 1); }, 88, 329, y + 4, 26},
        {[&] { c.DrawAccidental(1000, 0x88004, 132); }, 32, 328, y, 26},
        {[&] { c.DrawSmallAccidental(1000, 0x88004, 8); }, 99, 328, y, 26},
    };
    for (const auto& k : cases) {
        // The texts are cleared so that the size check below speaks for this call alone: each head
        // or accidental must be exactly one glyph.
        scene.Texts().clear();
        k.draw();
        ASSERT_EQ(scene.Texts().size(), 1u) << k.glyph;
        const DrawnText& t = scene.Texts()[0];
        EXPECT_TRUE(t.IsGlyph(k.glyph)) << k.glyph;
        EXPECT_EQ(t.x, k.x) << k.glyph;
        EXPECT_EQ(t.y, k.y) << k.glyph;
        EXPECT_EQ(t.align, k.align) << k.glyph;
    }
    scene.Finish();
}

TEST_F(DrawingTest, StemsFlagsAndTremoloStrokes)
{
    const struct
    {
        const char* what;
        // The length is in fine units, 256 to a half-space, and its sign is the direction: 1792 is
        // seven half-spaces or 56 pixels up, so a stem from 248 ends at 192, and -1792 ends at
        // 304. A grace value other than 0 selects the small flags.
        int kind, length, grace, strokes;
        int glyph; // flag or stroke glyph, 0 none
        // The flags are placed from the stem's end: 48 pixels below it for an upward stem, 8 below
        // it for a downward one, and exactly at the end for the small flags.
        int glyphY;
        unsigned align;
    } cases[] = {
        {"whole note", 2, 1792, 0, 0, 0, 0, 0},
        {"quarter up", 4, 1792, 0, 0, 0, 0, 0},
        {"eighth up", 5, 1792, 0, 0, 14, 192 + 48, 24},
        {"eighth down", 5, -1792, 0, 0, 19, 304 + 8, 24},
        {"grace sixteenth up", 6, 1792, 1, 0, 124, 192, 24},
        {"grace eighth down", 5, -1792, 2, 0, 145, 304, 24},
        {"tremolo without stem length", 4, 0, 0, 3, 76, 248 - 16 + 24, 14},
        {"tremolo on a stem up", 4, 1792, 0, 3, 76, 192 + 16 + 8 * -2 - 48, 6},
        {"grace note tremolo", 4, 1792, 1, 3, 0, 0, 0},
    };
    // Each case needs its own scene because the stem is judged by its pixels, and ink from an
    // earlier case cannot be cleared the way texts can.
    for (const auto& k : cases) {
        StaffScene scene(4.0, 400);
        scene.context.DrawStem(1000, k.kind, 0x88004, 0x88004, k.length, k.grace, k.strokes);
        if (k.glyph == 0) {
            EXPECT_TRUE(scene.Texts().empty()) << k.what;
        } else {
            ASSERT_EQ(scene.Texts().size(), 1u) << k.what;
            EXPECT_TRUE(scene.Texts()[0].IsGlyph(k.glyph)) << k.what;
            EXPECT_EQ(scene.Texts()[0].x, 327) << k.what;
            EXPECT_EQ(scene.Texts()[0].y, k.glyphY) << k.what;
            EXPECT_EQ(scene.Texts()[0].align, k.align) << k.what;
        }
        const QImage& image = scene.Finish();
        // Columns 327 and 328 of the stem: from its end at 192 down to the note at 248.
        const QRect ink = bvtest::InkBox(image, QRect(QPoint(327, 150), QPoint(328, 350)));
        // This picks the plain quarter. The ink runs from the stem's end at 192 to row 247, one
        // short of the note's y, because the lower end point is not painted.
        if (k.kind == 4 && k.length > 0 && k.strokes == 0) {
            EXPECT_EQ(ink.top(), 192) << k.what;
            EXPECT_EQ(ink.bottom(), 247) << k.what;
        } else if (k.kind == 2) {
            // A whole note is given a stem length like the others, yet neither stem column may
            // hold any ink.
            EXPECT_TRUE(ink.isNull()) << k.what;
        }
    }
}

TEST_F(DrawingTest, DotsStepByThreeQuartersOfASpace)
{
    StaffScene scene(4.0, 400);
    const int positions[] = {0x88003, 0x88005};
    scene.context.DrawDots(1000, 2, 2, positions);
    const auto dots = scene.Glyphs(52);
    ASSERT_EQ(dots.size(), 4u);
    // The dots of one note come before those of the next. The step is 12 pixels, three quarters of
    // 16, and the baseline lies a third of a space below the position, 16 / 3 = 5.
    const std::pair<int, int> expected[] = {{328, 256 + 5}, {340, 256 + 5}, {328, 240 + 5}, {340, 240 + 5}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(dots[i].x, expected[i].first);
        EXPECT_EQ(dots[i].y, expected[i].second);
    }
    scene.Texts().clear();
    // Zero in either count draws nothing, although the array still holds two positions.
    scene.context.DrawDots(1000, 0, 2, positions);
    scene.context.DrawDots(1000, 3, 0, positions);
    EXPECT_TRUE(scene.Texts().empty());
    scene.Finish();
}

TEST_F(DrawingTest, ArticulationsStackAboveAndBelowTheChord)
{
    struct Mark
    {
        int glyph;
        int position;
    };
    const struct
    {
        const char* what;
        int top, bottom;
        // Each pair gives an index into the record and its value, so {5, -1} sets byte 5 to -1. An
        // accidental of 128 does not fit a signed char and is entered as -128.
        std::vector<int> bytes; // index, value pairs
        int fermata;
        bool rest;
        // The marks are listed in drawing order, nearest to the chord first, with the fermata
        // outermost. Below the chord the steps grow outward: 0x87FFF, 0x87FFD, 0x87FFA, 0x87FF6
        // are 2, 3 and 4 half-spaces apart.
        std::vector<Mark> marks;
    } cases[] = {
        {"tenuto, staccato, accent above, fermata", 0x88009, 0x87FFF, {4, -1, 0, -1, 1, -1}, -1, false,
         {{53, 0x88009}, {52, 0x8800B}, {56, 0x8800D}, {68, 0x8800F}}},
        {"tenuto, staccato, accent below, fermata", 0x88009, 0x87FFF, {4, 1, 0, 1, 1, 1}, 1, false,
         {{53, 0x87FFF}, {52, 0x87FFD}, {56, 0x87FFA}, {69, 0x87FF6}}},
        {"a mordent above a low note stands above the staff", 0x88003, 0x88001, {5, -1}, 0, false,
         {{57, 0x8800B}}},
        {"a turn above a low note stays at the note", 0x88003, 0x88001, {3, -1}, 0, false, {{120, 0x88003}}},
        {"inverted mordent below with its accidental", 0x88006, 0x88004, {6, 1, 14, 8}, 0, false,
         {{58, 0x87FFC}, {99, 0x87FFA}}},
        {"turn above with both accidentals", 0x88009, 0x88004, {3, -1, 14, 32, 13, -128}, 0, false,
         {{97, 0x88009}, {120, 0x8800B}, {95, 0x8800E}}},
        {"soft accent below and a down-bow above", 0x88009, 0x87FFF, {2, 1, 8, -1}, 0, false,
         {{55, 0x87FFE}, {121, 0x88009}}},
        {"a rest shows only its fermata", 0x88009, 0x87FFF, {4, -1}, -1, true, {{68, 0x88009}}},
    };
    for (const auto& k : cases) {
        StaffScene scene(4.0, 400);
        signed char record[15] = {};
        // The record is addressed by index, so the order of the pairs has no influence on the
        // stacking; that is the routine's own. Bytes not named stay 0, which means no such mark.
        for (std::size_t i = 0; i + 1 < k.bytes.size(); i += 2)
            record[k.bytes[i]] = static_cast<signed char>(k.bytes[i + 1]);
        // A rest passes a null record, so its tenuto byte never reaches the routine. The fermata
        // is a separate argument and is drawn all the same.
        scene.context.DrawArticulations(1000, k.top, k.bottom, k.rest ? nullptr : record, k.fermata);
        ASSERT_EQ(scene.Texts().size(), k.marks.size()) << k.what;
        for (std::size_t i = 0; i < k.marks.size(); ++i) {
            const DrawnText& t = scene.Texts()[i];
            EXPECT_TRUE(t.IsGlyph(k.marks[i].glyph)) << k.what << " mark " << i;
            EXPECT_EQ(t.y, scene.context.PositionToY(k.marks[i].position)) << k.what << " mark " << i;
            EXPECT_EQ(t.x, 328) << k.what;
            EXPECT_EQ(t.align, 30u) << k.what;
        }
        scene.Finish();
    }
    // "sf" below, after a fermata below.
    StaffScene scene(4.0, 400);
    signed char record[15] = {};
    record[9] = 1;
    scene.context.DrawArticulations(1000, 0x88009, 0x87FFF, record, 1);
    const DrawnText* sf = scene.Text("sf");
    ASSERT_NE(sf, nullptr);
    // Stacking starts at the chord's lower position. The fermata takes 4 half-spaces, the text
    // another 2, and its baseline drops by a further half-space of 8 pixels: 0x87FF9 is y 336, so
    // the text stands at 344.
    EXPECT_EQ(sf->y, scene.context.PositionToY(0x87FFF - 4 - 2) + 8);
    EXPECT_EQ(sf->align, 30u);
    scene.Finish();
}

TEST_F(DrawingTest, LedgerLinesCountAndShortenWhereNoHeadNeedsThem)
{
    const int X = 328;
    const struct
    {
        const char* what;
        // The lowest and highest notes are given separately for the heads left and right of the
        // stem. A note on one side is enough to bring up the lines, as the rows with a high left
        // head show.
        int lowestLeft, highestLeft, lowestRight, highestRight;
        // There is one line for every two half-spaces, up to 25 on a side. Sixty half-spaces would
        // need 30 lines and a hundred would need 50, and both stop at 25.
        int below, above;
    } counts[] = {
        {"the space below the staff", 0x87FFF, 0x88004, 0x87FFF, 0x88004, 0, 0},
        {"two half-spaces below", 0x87FFE, 0x88004, 0x87FFE, 0x88004, 1, 0},
        {"sixty half-spaces below", 0x88000 - 60, 0x88004, 0x88000 - 60, 0x88004, 25, 0},
        {"the space above", 0x88004, 0x88009, 0x88004, 0x88009, 0, 0},
        {"two half-spaces above, one side", 0x88004, 0x8800A, 0x88004, 0x88004, 0, 1},
        {"a hundred half-spaces above", 0x88004, 0x88008 + 100, 0x88004, 0x88004, 0, 25},
    };
    StaffRowSetup tall;
    tall.lineSpacing = 400;
    // 25 lines of 16 pixels take 400 pixels. With the top line at 624 and a canvas 1200 high they
    // fit above the staff and below it, so none is lost at the image's edge.
    tall.spaceAbove = 12000; // top line at 624, bottom line at 688
    for (const auto& k : counts) {
        StaffScene scene(4.0, {tall}, 1200, 1200);
        scene.context.DrawLedgerLines(1000, k.lowestLeft, k.highestLeft, k.lowestRight, k.highestRight, 0, 0x88000,
                                      0x88008);
        ASSERT_EQ(scene.Staff().topLineY, 624);
        const QImage& image = scene.Finish();
        int below = 0, above = 0;
        // Column X - 20 lies inside the left half of the lines. The staff itself is not drawn, so
        // each run in this column is one ledger line, 3 pixels thick.
        for (const auto& [y, length] : ColumnRuns(image, X - 20, bvtest::IsInk)) {
            EXPECT_EQ(length, 3) << k.what;
            (y > 688 ? below : above) += 1;
        }
        EXPECT_EQ(below, k.below) << k.what;
        EXPECT_EQ(above, k.above) << k.what;
    }
    // Half-lengths 24, 12, 28 by head kind; shortening 18 (9 for small heads).
    const struct
    {
        int kind;
        int lowestLeft, lowestRight;
        // Row 296 is the first line below the staff. When only the left head lies that low, the
        // right end is cut by 18, from 351 to 333; with low heads on both sides the line keeps its
        // full length.
        int left, right; // first and last inked column of the line two half-spaces below
    } ends[] = {
        {0, 0x87FFC, 0x88000, X - 24, X + 24 - 18 - 1},
        {0, 0x88000, 0x87FFC, X - 24 + 18, X + 24 - 1},
        {0, 0x87FFC, 0x87FFC, X - 24, X + 24 - 1},
        {1, 0x87FFC, 0x88000, X - 12, X + 12 - 9 - 1},
        {2, 0x87FFC, 0x88000, X - 28, X + 28 - 18 - 1},
    };
    for (const auto& k : ends) {
        StaffScene scene(4.0, 400);
        scene.context.DrawLedgerLines(1000, k.lowestLeft, 0x88004, k.lowestRight, 0x88004, k.kind, 0x88000, 0x88008);
        const QImage& image = scene.Finish();
        const auto runs = RowRuns(image, 296, bvtest::IsInk);
        ASSERT_EQ(runs.size(), 1u) << k.kind;
        EXPECT_EQ(runs[0].first, k.left) << k.kind << " " << std::hex << k.lowestLeft;
        EXPECT_EQ(runs[0].first + runs[0].second - 1, k.right) << k.kind << " " << std::hex << k.lowestLeft;
    }
}

TEST_F(DrawingTest, DashedLinesStartADashEveryTwoDashLengths)
{
    StaffScene scene(4.0, 400, 1, 300, 300);
    scene.context.DrawDashedLine(10, 50, 100, 50, 5);
    scene.context.DrawDashedLine(200, 10, 203, 100, 10);
    const QImage& image = scene.Finish();
    std::vector<std::pair<int, int>> runs;
    // The second line crosses row 50 near x 201. The limit at 150 keeps its dash out of the count.
    for (const auto& r : RowRuns(image, 50, bvtest::IsInk))
        if (r.first < 150) // leave out the second line
            runs.push_back(r);
    ASSERT_EQ(runs.size(), 10u);
    EXPECT_EQ(runs.front().first, 10);
    EXPECT_EQ(runs.back().first, 100) << "the last dash starts at the end point and overshoots it";
    // Dashes of 5 pixels start 10 apart, so they begin at 10, 20 and so on up to 100. That makes
    // ten dashes, the last one beginning on the end point.
    for (std::size_t i = 0; i < runs.size(); ++i)
        EXPECT_EQ(runs[i].first, 10 + 10 * static_cast<int>(i));
    // Along y: dashes at 10, 30, 50, 70, 90, the x interpolated from the start.
    int dashes = 0;
    // Six places are probed, one step beyond the end at y 100. Exactly five must hold ink, so an
    // extra dash at 110 would show as well.
    for (int y = 10; y <= 110; y += 20) {
        const QRect ink = bvtest::InkBox(image, QRect(190, y, 30, 4));
        if (!ink.isNull()) {
            ++dashes;
            EXPECT_GE(ink.left(), 200);
            EXPECT_LE(ink.right(), 204);
        }
    }
    EXPECT_EQ(dashes, 5);
}

TEST_F(DrawingTest, ThePreviewHeadIsAnEllipseOneSpaceHigh)
{
    StaffScene scene(4.0, 400);
    scene.context.DrawPreviewHead(1000, 0x88004);
    const QImage& image = scene.Finish();
    // h = 16, k = 6, centre (328 - 8, 248): from (314, 242) to (327, 255).
    const QRect ink = bvtest::InkBox(image, QRect(300, 230, 40, 40));
    EXPECT_NEAR(ink.left(), 314, 1);
    // The right and lower edges of an ellipse's rectangle are not painted, hence 326 and 254 for a
    // rectangle ending at 327 and 255. One pixel of tolerance covers the rounding of the curve.
    EXPECT_NEAR(ink.right(), 326, 1);
    EXPECT_NEAR(ink.top(), 242, 1);
    EXPECT_NEAR(ink.bottom(), 254, 1);
}

// ---------------------------------------------------------------------------
// Beams (scale 4, spacing 16: a fine unit is 8 / 256 px)

TEST_F(DrawingTest, BeamsStackAlongOneLine)
{
    const int start = 0x8800C << 8;
    StaffScene scene(4.0, 400);
    ScoreDrawContext& c = scene.context;
    // The arguments after the count are the group's length, its rise, its start, and the left and
    // right limit of the part to draw. Here the part is the whole group, x 1000 to 11000, which is
    // columns 328 to 728.
    c.DrawBeams(3, 10000, 0, 1000, 1000, 11000, start, false, false);
    const int first = c.FinePositionToY(start);
    // Beams lie 375 fine units apart, about 11.7 pixels. The tops are computed from the fine
    // position each time and not by adding a rounded step, which would drift.
    const int third = c.FinePositionToY(start - 750);
    EXPECT_EQ(third - first, 24) << "750 fine units are almost three half-spaces";
    const int tops[] = {first, c.FinePositionToY(start - 375), third};
    const QImage& image = scene.Finish();
    // Column 528 is the middle of the group. The beams are its only ink, so three beams give three
    // runs from top to bottom.
    const auto runs = ColumnRuns(image, 528, bvtest::IsInk);
    ASSERT_EQ(runs.size(), 3u);
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(runs[i].first, tops[i], 1) << "beam " << i;
    // Nothing outside the clip range.
    EXPECT_TRUE(ColumnRuns(image, 327, bvtest::IsInk).empty());
    EXPECT_TRUE(ColumnRuns(image, 729, bvtest::IsInk).empty());

    // Stems down: the first beam lies lowest, its bottom edge on the position.
    StaffScene down(4.0, 400);
    down.context.DrawBeams(2, 10000, 0, 1000, 1000, 11000, 0x87FFC << 8, true, false);
    const int bottomEdge = down.context.PositionToY(0x87FFC);
    const QImage& downImage = down.Finish();
    const auto downRuns = ColumnRuns(downImage, 528, bvtest::IsInk);
    ASSERT_EQ(downRuns.size(), 2u);
    // The runs are ordered from the top, so the second one is the first beam. Start plus length is
    // the row just below its ink, the bottom edge, expected at 216 + 12 * 8 = 312.
    EXPECT_NEAR(downRuns[1].first + downRuns[1].second, bottomEdge, 1);
}

TEST_F(DrawingTest, AStubLiesOnTheBeamLineOfTheWholeGroup)
{
    const int start = 0x8800C << 8;
    StaffScene whole(4.0, 400);
    whole.context.DrawBeams(2, 10000, -1500, 1000, 1000, 11000, start, false, false);
    const QImage& wholeImage = whole.Finish();
    StaffScene stub(4.0, 400);
    // The group's length, rise and start are the same as in the scene above; only the limits
    // shrink to 8000 and 8500, columns 608 to 628. A stub computed from its own ends would get a
    // different slope.
    stub.context.DrawBeams(2, 10000, -1500, 1000, 8000, 8500, start, false, false);
    const QImage& stubImage = stub.Finish();
    const int left = stub.context.DeviceX(8000);
    const int right = stub.context.DeviceX(8500);
    EXPECT_TRUE(ColumnRuns(stubImage, left - 1, bvtest::IsInk).empty());
    EXPECT_TRUE(ColumnRuns(stubImage, right + 1, bvtest::IsInk).empty());
    // Whole runs are compared, so both the place and the thickness of the two beams must agree in
    // each column. The column at the right limit is left out of the comparison.
    for (int x = left; x < right; ++x)
        EXPECT_EQ(ColumnRuns(stubImage, x, bvtest::IsInk), ColumnRuns(wholeImage, x, bvtest::IsInk)) << x;
}

TEST_F(DrawingTest, ABeamKeepsOneThicknessAtBothEnds)
{
    // At the start 187 fine units make 6 px, at the end (28 higher) 5 px:
    // the thinner end is widened.
    StaffScene scene(4.0, 400);
    ScoreDrawContext& c = scene.context;
    const int top = 0x8800C << 8;
    // The two assertions guard the premise of the test. If the rounding ever gave both ends the
    // same thickness, the comparison at the end would pass without testing anything.
    ASSERT_EQ(c.FinePositionToY(top - 187) - c.FinePositionToY(top), 6);
    ASSERT_EQ(c.FinePositionToY(top + 28 - 187) - c.FinePositionToY(top + 28), 5);
    c.DrawBeamSegment(10000, 28, 1000, 1000, 11000, top, false, false);
    const QImage& image = scene.Finish();
    // Columns 330 and 726 lie two pixels inside the ends at 328 and 728, clear of whatever
    // rounding does at the very edge.
    const auto first = ColumnRuns(image, 330, bvtest::IsInk);
    const auto last = ColumnRuns(image, 726, bvtest::IsInk);
    ASSERT_EQ(first.size(), 1u);
    ASSERT_EQ(last.size(), 1u);
    EXPECT_EQ(first[0].second, last[0].second);
}

TEST_F(DrawingTest, TremoloStrokesHangFromTheirTopEdges)
{
    // The function draws two strokes and returns the white space between them. The caller compares
    // both stem directions.
    auto gap = [](bool down) {
        StaffScene scene(4.0, 400);
        scene.context.DrawTremoloBeams(2, 10000, 0, 1000, 1000, 11000, 0x8800C << 8, down);
        const QImage& image = scene.Finish();
        const auto runs = ColumnRuns(image, 528, bvtest::IsInk);
        // An ASSERT cannot be used in a function that returns a value, so a wrong number of runs
        // is only noted here. The at() calls below then throw instead of reading past the end.
        EXPECT_EQ(runs.size(), 2u);
        // The second stroke is thinner and cut half a space short at both ends.
        EXPECT_LT(runs.at(down ? 0 : 1).second, runs.at(down ? 1 : 0).second);
        // Two pixels inside the left end the shortened second stroke has not begun yet, so one run
        // remains.
        EXPECT_TRUE(ColumnRuns(image, 330, bvtest::IsInk).size() == 1u);
        return runs.at(1).first - (runs.at(0).first + runs.at(0).second);
    };
    const int up = gap(false);
    const int down = gap(true);
    // The strokes are spaced by their top edges, so the gap is that spacing less the thickness of
    // the upper stroke. With stems down the thinner stroke is the upper one, which leaves the
    // wider gap.
    EXPECT_GT(down, up);
}

// ---------------------------------------------------------------------------
// Rests and tablature

TEST_F(DrawingTest, RestsSitAtTheirGlyphsOffsets)
{
    StaffScene scene(4.0, 250); // S = 10
    ASSERT_EQ(scene.S(), 10);
    ScoreDrawContext& c = scene.context;
    c.DrawRest(1000, 4, 0x88004);
    const auto quarter = scene.Glyphs(46);
    ASSERT_EQ(quarter.size(), 1u);
    // The rest is written 15 pixels, one and a half spaces, below the position it is given,
    // because its glyph is placed by the baseline.
    EXPECT_EQ(quarter[0].y, c.PositionToY(0x88004) + 15);
    EXPECT_EQ(quarter[0].x, c.DeviceX(1000));
    EXPECT_EQ(quarter[0].align, 24u);
    scene.Texts().clear();
    c.DrawMultiRest(3000, 12);
    const auto bar = scene.Glyphs(91);
    ASSERT_EQ(bar.size(), 1u);
    // The bar takes no position argument and is placed from the middle line. Its count is a
    // separate text above the staff, centred on the same x.
    EXPECT_EQ(bar[0].y, c.PositionToY(0x88004) + 2 + 5);
    const DrawnText* count = scene.Text("12");
    ASSERT_NE(count, nullptr);
    EXPECT_EQ(count->y, scene.Staff().topLineY - 5) << "one half-space above the top line";
    EXPECT_EQ(count->x, c.DeviceX(3000));
    EXPECT_EQ(count->align, 30u);
    scene.Finish();
}

TEST_F(DrawingTest, FretNumbersStandOnAHaloOfTheirWidth)
{
    const struct
    {
        int fret;
        const char* halo;
    } cases[] = {{7, "0"}, {10, "00"}};
    for (const auto& k : cases) {
        StaffScene scene(4.0, 400);
        scene.context.DrawTabNote(1000, 0x88002, k.fret);
        // Four background texts come first and the number last. In the other order the halo would
        // cover the digits.
        ASSERT_EQ(scene.Texts().size(), 5u);
        const int d = 1 + 3; // 1 + trunc(4 x 91 / 100)
        // With d = 4 the halo is written at 330, 326, 332 and 324, on both sides of the number at
        // half and at full distance.
        const int xs[] = {328 + d / 2, 328 - d / 2, 328 + d, 328 - d};
        for (int i = 0; i < 4; ++i) {
            // The halo consists of zeros, one for each digit of the fret, so 7 stands on "0" and
            // 10 on "00".
            EXPECT_EQ(scene.Texts()[i].bytes, k.halo);
            EXPECT_EQ(scene.Texts()[i].x, xs[i]);
            EXPECT_EQ(scene.Texts()[i].colour, 0xFFFFFFu) << "the page background";
            EXPECT_EQ(scene.Texts()[i].font.lfWeight, 700);
        }
        EXPECT_EQ(scene.Texts()[4].bytes, std::to_string(k.fret));
        EXPECT_EQ(scene.Texts()[4].colour, 0u) << "the caller's colour";
        EXPECT_EQ(scene.Texts()[4].x, 328);
        // The string at 0x88002 lies at 216 + 48 = 264. The baseline is raised by 21 * 2 / 3 = 14
        // pixels to 250.
        EXPECT_EQ(scene.Texts()[4].y, 264 + (21 * -2) / 3);
        scene.Finish();
    }
}

TEST_F(DrawingTest, TablatureRestsAndRhythmsLieOutsideTheStaff)
{
    StaffScene scene(4.0, 400); // space 16, top line 216, bottom line 280
    ScoreDrawContext& c = scene.context;
    c.DrawTabRest(1000, 5, 1, false);
    const auto rest = scene.Glyphs(47);
    ASSERT_EQ(rest.size(), 1u);
    EXPECT_EQ(rest[0].x, 328 + 8);
    EXPECT_EQ(rest[0].y, 280 + 24 + 8) << "the eighth rest at half size";
    // The fonts are prepared for half the spacing: 8 * 440 / 75 is 46 in integer arithmetic.
    EXPECT_EQ(rest[0].font.lfHeight, 8 * 440 / 75);
    const auto dot = scene.Glyphs(52);
    ASSERT_EQ(dot.size(), 1u);
    // The dot is measured from the rest's own start at 336, which already includes the shift of 8:
    // 336 + 12 = 348. Its drop is a third of the small space, 8 / 3 = 2.
    EXPECT_EQ(dot[0].x, 336 + 6 * 16 / 8) << "6/8 of a space right of the glyph's start";
    EXPECT_EQ(dot[0].y, 304 + 8 / 3);
    scene.Texts().clear();
    // A half note above: hollow head a space above the top line, a stem of
    // one and a half spaces beyond it.
    c.DrawTabRhythm(1000, 3, 0, true);
    const auto head = scene.Glyphs(12);
    ASSERT_EQ(head.size(), 1u);
    EXPECT_EQ(head[0].x, 335 + 2);
    EXPECT_EQ(head[0].y, 200 + 5);
    EXPECT_EQ(head[0].align, 26u);
    scene.Texts().clear();
    c.DrawTabRhythm(1000, 6, 1, false);
    ASSERT_EQ(scene.Glyphs(20).size(), 1u) << "two flags pointing down";
    const auto dots = scene.Glyphs(52);
    ASSERT_EQ(dots.size(), 1u);
    // The distance is the sum of two separately truncated terms: 3 * 16 / 8 = 6 and 5 * 16 / 12 =
    // 6, so the dot stands at 327 + 2 + 12 = 341. Adding the fractions first would change the
    // result.
    EXPECT_EQ(dots[0].x, 327 + 2 + 3 * 16 / 8 + 5 * 16 / 12);
    const QImage& image = scene.Finish();
    // The frame ends at row 199, just above the head's position at 200. The stem is 24 pixels
    // long, from 176 to 199, and the rhythm drawn below the staff stays outside the frame.
    const QRect stem = bvtest::InkBox(image, QRect(QPoint(335, 150), QPoint(336, 199)));
    EXPECT_EQ(stem.top(), 176);
    EXPECT_EQ(stem.bottom(), 199);
}

TEST_F(DrawingTest, TuningNamesAreWrittenTwelveTimesForTheirHalo)
{
    StaffScene scene(4.0, 400);
    scene.context.DrawTabTuning(1000, 0x88004, CString("D#"));
    ASSERT_EQ(scene.Texts().size(), 13u);
    // As with the fret numbers, the halo in the page's background colour has to come before the
    // name, which must stay on top in the caller's colour.
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(scene.Texts()[i].colour, 0xFFFFFFu);
    EXPECT_EQ(scene.Texts()[12].bytes, "D#");
    EXPECT_EQ(scene.Texts()[12].colour, 0u);
    EXPECT_EQ(scene.Texts()[12].align, 0u);
    scene.Finish();
}

// ---------------------------------------------------------------------------
// Clefs, key and time signatures (d = 16)

TEST_F(DrawingTest, ClefsWithTheirOctaveEights)
{
    const struct
    {
        int kind, position;
        bool small;
        int glyph;
        // An eightX of 0 also stands for "no eight expected" in the check below, so a row with an
        // eight needs an x offset other than 0.
        int eightX, eightY; // relative to the device x and the position's y; 0, 0 without
    } cases[] = {
        {1, 0x88002, false, 24, 0, 0},
        {1, 0x88002, true, 27, 0, 0},
        {6, 0x88002, false, 24, 8, -48},
        {6, 0x88002, true, 27, 4, -24},          // l = d / 2
        {7, 0x88002, true, 27, 6 + 24, 6 + 24},  // d' = 3d / 4: x + 3d/8 + 3d/2
        {7, 0x88002, false, 24, 8 + 32, 8 + 32},
        {8, 0x88006, true, 28, 6, -12},
        {9, 0x88006, false, 25, 32, 48},
        {4, 0x88004, false, 26, 0, 0},
    };
    for (const auto& k : cases) {
        StaffScene scene(4.0, 400);
        scene.context.DrawClef(k.kind, 1000, k.position, k.small);
        const int y = scene.context.PositionToY(k.position);
        const auto clef = scene.Glyphs(k.glyph);
        ASSERT_EQ(clef.size(), 1u) << k.kind;
        EXPECT_EQ(clef[0].x, 328) << k.kind;
        EXPECT_EQ(clef[0].y, y) << k.kind;
        const DrawnText* eight = scene.Text("8");
        // The comparison works both ways: an eight that is missing and an eight that should not be
        // there both fail.
        EXPECT_EQ(eight != nullptr, k.eightX != 0) << k.kind;
        if (eight != nullptr) {
            EXPECT_EQ(eight->x, 328 + k.eightX) << k.kind << (k.small ? " small" : "");
            EXPECT_EQ(eight->y, y + k.eightY) << k.kind << (k.small ? " small" : "");
            EXPECT_EQ(eight->align, 30u);
            // The eight keeps the full spacing of 16 in its font, 16 * 160 / 75 = 34, for small
            // clefs too. Only its distance from the clef shrinks.
            EXPECT_EQ(eight->font.lfHeight, 16 * 160 / 75);
        }
        scene.Finish();
    }
    StaffScene scene(4.0, 400);
    scene.context.DrawClef(10, 1000, 0x88004, false);
    ASSERT_EQ(scene.Glyphs(119).size(), 1u);
    EXPECT_EQ(scene.Glyphs(119)[0].x, 328 + 16);
    scene.Texts().clear();
    scene.context.DrawClef(11, 1000, 0x88006, false);
    // The tablature sign is written as separate letters, each its own text, and not as one word.
    EXPECT_NE(scene.Text("T"), nullptr);
    EXPECT_NE(scene.Text("B"), nullptr);
    scene.Finish();
}

TEST_F(DrawingTest, KeySignaturesPutNaturalsFirstOneSpaceApart)
{
    const int sharps[] = {0x88008, 0x88005};
    const int naturals[] = {0x88006, 0x88002};
    StaffScene scene(4.0, 400);
    // With a count of 0 the naturals' pointer may be null.
    scene.context.DrawKeySignature(1000, 128, 0, nullptr, 2, sharps);
    auto found = scene.Glyphs(31);
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0].x, 328 + 8);
    EXPECT_EQ(found[1].x, 328 + 8 + 16);
    EXPECT_EQ(found[0].y, 216);
    EXPECT_EQ(found[0].align, 30u);
    scene.Texts().clear();
    scene.context.DrawKeySignature(1000, 32, 2, naturals, 2, sharps);
    const auto n = scene.Glyphs(39);
    const auto flats = scene.Glyphs(35);
    ASSERT_EQ(n.size(), 2u);
    ASSERT_EQ(flats.size(), 2u);
    EXPECT_EQ(n[0].x, 336);
    // The new accidentals continue the row of naturals without an extra gap: two naturals at 336
    // and 352, the first flat at 368.
    EXPECT_EQ(flats[0].x, 336 + 2 * 16);
    scene.Finish();
}

TEST_F(DrawingTest, TimeSignaturesOnStavesAndTablature)
{
    StaffScene scene(4.0, 400);
    ScoreDrawContext& c = scene.context;
    c.DrawTimeSignature(1000, 2, 0, false);
    // With a second number of 0 the routine writes one symbol, chosen by the first number: 2 gives
    // glyph 42 and 4 gives glyph 41.
    ASSERT_EQ(scene.Glyphs(42).size(), 1u) << "alla breve";
    EXPECT_EQ(scene.Glyphs(42)[0].y, 248 + 16);
    scene.Texts().clear();
    c.DrawTimeSignature(1000, 4, 0, false);
    ASSERT_EQ(scene.Glyphs(41).size(), 1u) << "common time";
    scene.Texts().clear();
    c.DrawTimeSignature(1000, 3, 4, true);
    ASSERT_EQ(scene.Texts().size(), 2u);
    // Numerator and denominator stand at 192 and 208, both above the top line at 216, so the
    // tablature lines stay free of them.
    EXPECT_EQ(scene.Texts()[0].y, 216 - 8 - 16) << "half size above the tablature staff";
    EXPECT_EQ(scene.Texts()[1].y, 216 - 8 - 16 + 16);
    EXPECT_EQ(scene.Texts()[0].font.lfHeight, 8 * 440 / 75);
    scene.Finish();
}

// ---------------------------------------------------------------------------
// Barlines

namespace {

// One staff, spacing 10 px at either scale, the barline 600 px from the left.
struct BarScene
{
    explicit BarScene(double scale, std::vector<StaffRowSetup> rows = {})
    {
        const double k = 100.0 / scale; // score units per pixel
        if (rows.empty()) {
            StaffRowSetup r;
            rows.push_back(r);
        }
        for (StaffRowSetup& r : rows) {
            // The spacing is set here for each row, whatever the caller gave, so that expected
            // values can be written in pixels at both scales. At scale 1 it is 1000 units, at
            // scale 100 it is 10.
            r.lineSpacing = static_cast<int>(10 * k);
            // Row() stores pixels times 100. Multiplying by the units per pixel and dividing by
            // 100 turns that into score units: 50 pixels become 5000 units at scale 1 and 50 at
            // scale 100.
            r.spaceAbove = static_cast<int>(r.spaceAbove * k / 100);
            r.spaceBelow = static_cast<int>(r.spaceBelow * k / 100);
        }
        scene = std::make_unique<StaffScene>(scale, rows, 800, 300, static_cast<int>(200 * k));
        // DrawBarline has no x argument and draws at the x origin, so the origin is moved from the
        // staves' start at 200 pixels to 600.
        scene->context.SetXOrigin(static_cast<int>(600 * k));
    }
    std::unique_ptr<StaffScene> scene;
};

StaffRowSetup Row(int above, int below, bool joinsAbove = true, bool pass = false, bool hidden = false)
{
    StaffRowSetup r;
    r.spaceAbove = above * 100; // pixels x 100
    r.spaceBelow = below * 100;
    r.joinsAbove = joinsAbove;
    r.mayPassThrough = pass;
    // The range below is stored in any case but takes effect only when this flag is set. It covers
    // 0 to 10 units, far left of the barline, so a ranged staff counts as hidden where the barline
    // stands.
    r.ranged = hidden;
    r.ranges = {{0, 10}};
    return r;
}

} // namespace

TEST_F(DrawingTest, BarlineStrokeWidthsAtScale100AndScale1)
{
    {
        BarScene bar(100.0, {Row(50, 10)}); // top line 50, bottom line 90
        bar.scene->context.DrawBarline(3, false, false);
        const QImage& image = bar.scene->Finish();
        const auto runs = RowRuns(image, 70, bvtest::IsInk);
        // Thin 91, gap 182, thick 274 (g = 137).
        ASSERT_EQ(runs.size(), 2u);
        // The thick stroke is centred on 600 and starts half its width to the left, at 463. The
        // gap and the thin stroke are placed before it, which puts the thin one at 190.
        EXPECT_EQ(runs[0], std::make_pair(600 - 137 - 91 - 182, 91));
        EXPECT_EQ(runs[1], std::make_pair(600 - 137, 274));
        // The frame lies within the thick stroke. It reaches beyond the outer staff lines by half
        // a thin line, 91 / 2 = 45 pixels, so that it covers the full thickness of those lines.
        const QRect stroke = bvtest::InkBox(image, QRect(470, 0, 10, 300));
        EXPECT_EQ(stroke.top(), 50 - 45);
        EXPECT_EQ(stroke.bottom(), 90 + 45 - 1);
    }
    {
        BarScene bar(1.0, {Row(50, 10)});
        bar.scene->context.DrawBarline(3, false, false);
        const QImage& image = bar.scene->Finish();
        // Thin 1, gap 1, thick 3 (g = 2).
        const auto runs = RowRuns(image, 70, bvtest::IsInk);
        ASSERT_EQ(runs.size(), 2u);
        // The same barline at scale 1: 274 units round up to 3 pixels and 91 to 1. Every stroke
        // keeps at least one pixel, and a white column remains between them.
        EXPECT_EQ(runs[0], std::make_pair(596, 1));
        EXPECT_EQ(runs[1], std::make_pair(598, 3));
    }
}

TEST_F(DrawingTest, BarlineKindsAtLineStartsEndsAndInBetween)
{
    // Scale 1: T = 1, G = 1, dot gap 2, K = 3, g = 2, e = f = 1.
    const struct
    {
        const char* what;
        int kind;
        // At a line start the barline is reduced to a single stroke. At a line end a repeat keeps
        // only the half that closes the line, and kinds 7 and 8 change to a different barline
        // altogether.
        bool start, end;
        std::vector<std::pair<int, int>> runs;
        // There are two dots per side of a staff, hence the doubled values. For the double repeat
        // the dots on the right are written before those on the left.
        std::vector<int> dotXs;
    } cases[] = {
        {"single", 1, false, false, {{600, 1}}, {}},
        {"double", 2, false, false, {{598, 1}, {600, 1}}, {}},
        {"start repeat", 4, false, false, {{598, 3}, {603, 1}}, {607, 607}},
        {"end repeat", 5, false, false, {{596, 1}, {598, 3}}, {593, 593}},
        {"double repeat", 6, false, false, {{596, 1}, {598, 3}, {603, 1}}, {607, 607, 593, 593}},
        {"double repeat at a line end: the end-repeat half", 6, false, true, {{596, 1}, {598, 3}}, {593, 593}},
        {"start repeat at a line end", 4, false, true, {{600, 1}}, {}},
        {"any kind at a line start", 6, true, false, {{600, 1}}, {}},
        {"kind 7 inside a line", 7, false, false, {{598, 3}, {603, 1}}, {607, 607}},
        {"kind 7 at a line end", 7, false, true, {{598, 1}, {600, 1}}, {}},
        {"kind 8 inside a line", 8, false, false, {{598, 3}, {603, 1}}, {607, 607}},
        {"kind 8 at a line end", 8, false, true, {{596, 1}, {598, 3}}, {}},
        {"kind 0", 0, false, false, {}, {}},
    };
    for (const auto& k : cases) {
        BarScene bar(1.0, {Row(50, 10)});
        bar.scene->context.DrawBarline(k.kind, k.start, k.end);
        std::vector<int> dotXs;
        for (const DrawnText& t : bar.scene->Glyphs(52))
            dotXs.push_back(t.x);
        EXPECT_EQ(dotXs, k.dotXs) << k.what;
        if (!dotXs.empty()) {
            const auto dots = bar.scene->Glyphs(52);
            // The dots stand in the two spaces next to the middle line, at 15 and 25 pixels below
            // the top line, each lowered by a third of a space: 68 and 78.
            EXPECT_EQ(dots[0].y, 50 + 15 + 10 / 3) << k.what;
            EXPECT_EQ(dots[1].y, 50 + 25 + 10 / 3) << k.what;
        }
        const QImage& image = bar.scene->Finish();
        std::vector<std::pair<int, int>> runs;
        // Row 52 is just below the top line and clear of the dots, so the runs found there are the
        // strokes alone.
        for (const auto& r : RowRuns(image, 52, bvtest::IsInk))
            runs.push_back(r);
        EXPECT_EQ(runs, k.runs) << k.what;
    }
}

TEST_F(DrawingTest, BarlinesSkipHiddenStavesAndJoinOnlyWherePassingIsAllowed)
{
    // Staves at 20..60, 90..130, 160..200 (scale 1, spacing 10).
    const struct
    {
        const char* what;
        bool middleHidden, middlePasses, lineStart;
        bool inkInMiddleStaff, inkBetweenLowerStaves;
    } cases[] = {
        {"all shown", false, false, false, true, true},
        {"middle hidden, no passing", true, false, false, false, false},
        {"middle hidden, passing allowed", true, true, false, true, true},
        {"middle hidden, line start", true, false, true, true, true},
    };
    for (const auto& k : cases) {
        BarScene bar(1.0, {Row(20, 10), Row(20, 10, true, k.middlePasses, k.middleHidden), Row(20, 10)});
        // A staff takes 20 above, 40 for its lines and 10 below, so each top line is 70 further
        // down: 20, 90, 160. The sample rows below depend on this.
        ASSERT_EQ(bar.scene->Staff(1).topLineY, 90);
        bar.scene->context.DrawBarline(4, k.lineStart, false);
        // Dots only on shown staves (kind 4 keeps its dots inside a line).
        const std::size_t dots = bar.scene->Glyphs(52).size();
        if (!k.lineStart) {
            EXPECT_EQ(dots, k.middleHidden ? 4u : 6u) << k.what;
        }
        const QImage& image = bar.scene->Finish();
        // Kind 4 has its thick stroke in columns 598 to 600 and is sampled in the middle, at 599.
        // At a line start the single stroke is in column 600.
        const int x = k.lineStart ? 600 : 599;
        EXPECT_EQ(bvtest::IsInk(image.pixel(x, 110)), k.inkInMiddleStaff) << k.what;
        // Row 145 lies in the gap between the second and third staff, 130 to 160. At a line start
        // the stroke runs through the hidden staff even where passing is not allowed.
        EXPECT_EQ(bvtest::IsInk(image.pixel(x, 145)), k.inkBetweenLowerStaves) << k.what;
        EXPECT_TRUE(bvtest::IsInk(image.pixel(x, 40))) << k.what;
        EXPECT_TRUE(bvtest::IsInk(image.pixel(x, 180))) << k.what;
        // Between the top staves: the middle staff's stroke or one passing it.
        EXPECT_EQ(bvtest::IsInk(image.pixel(x, 75)), k.inkBetweenLowerStaves) << k.what;
        EXPECT_FALSE(bvtest::IsInk(image.pixel(x, 10))) << k.what << ": the top staff joins nothing above";
    }
}

// ---------------------------------------------------------------------------
// Endings, measure numbers, jumps (scale 4: top line 216, space 16, x 288)

TEST_F(DrawingTest, EndingsMeasureNumbersAndJumps)
{
    StaffScene scene(4.0, 400);
    ScoreDrawContext& c = scene.context;
    c.DrawEnding(false, false, 5, false);
    // The 5 is a set of bits, one per ending: bits 0 and 2 are set, which gives the first and
    // third. Each number is written with a blank before it and a dot after it.
    const DrawnText* numbers = scene.Text(" 1. 3.");
    ASSERT_NE(numbers, nullptr);
    EXPECT_EQ(numbers->x, 288);
    EXPECT_EQ(numbers->y, 216 - 32);
    EXPECT_EQ(numbers->align, 24u);
    EXPECT_EQ(numbers->Face(), "Arial");
    scene.Texts().clear();
    c.DrawEnding(false, true, 5, true); // at a line end: no numbers, the closing hook
    EXPECT_TRUE(scene.Texts().empty());
    c.DrawMeasureNumber(0);
    // Zero and negative numbers write nothing, and the next line shows that a positive one does.
    c.DrawMeasureNumber(-3);
    EXPECT_TRUE(scene.Texts().empty());
    c.DrawMeasureNumber(12);
    ASSERT_NE(scene.Text("12"), nullptr);
    // The number stands half a space above the top line: (432 - 16) / 2 = 208.
    EXPECT_EQ(scene.Text("12")->y, (2 * 216 - 16) / 2);
    EXPECT_EQ(scene.Text("12")->align, 30u);
    scene.Texts().clear();
    const struct
    {
        int kind;
        const char* text;
        // Most phrases end one space right of the given x, 328 + 16 = 344. "To Coda" ends at x
        // itself and leaves that space to the sign after it, while the last two are centred on x.
        int x;
        unsigned align;
    } words[] = {{1, "d.c. al coda", 344, 26}, {2, "d.s. al coda", 344, 26}, {3, "d.c. al fine", 344, 26},
                 {4, "d.c. al segno", 344, 26}, {5, "Fine", 344, 26},      {7, "d.s. al fine", 344, 26},
                 {9, "To Coda", 328, 26},       {11, "D.C.", 328, 30},     {12, "D.S.", 328, 30}};
    const int y = c.PositionToY(0x8800C);
    for (const auto& w : words) {
        scene.Texts().clear();
        c.DrawJump(1000, 0x8800C << 8, w.kind);
        ASSERT_NE(scene.Text(w.text), nullptr) << w.kind;
        EXPECT_EQ(scene.Text(w.text)->x, w.x) << w.kind;
        EXPECT_EQ(scene.Text(w.text)->y, y) << w.kind;
        EXPECT_EQ(scene.Text(w.text)->align, w.align) << w.kind;
        if (w.kind == 9) {
            ASSERT_EQ(scene.Glyphs(117).size(), 1u) << "To Coda ends with the coda sign";
            EXPECT_EQ(scene.Glyphs(117)[0].x, 344);
            EXPECT_EQ(scene.Glyphs(117)[0].align, 24u);
        }
    }
    scene.Texts().clear();
    // Kinds 6 and 8 consist of a sign without words. Kinds 10 and 13, further down, draw nothing,
    // so an unused kind is harmless.
    c.DrawJump(1000, 0x8800C << 8, 6);
    c.DrawJump(1000, 0x8800C << 8, 8);
    EXPECT_EQ(scene.Glyphs(67).size(), 1u);
    EXPECT_EQ(scene.Glyphs(117).size(), 1u);
    scene.Texts().clear();
    c.DrawJump(1000, 0x8800C << 8, 10);
    c.DrawJump(1000, 0x8800C << 8, 13);
    EXPECT_TRUE(scene.Texts().empty());
    // Clearing the texts has not touched the canvas, so the strokes of the second ending drawn
    // near the start of the test can still be examined here.
    const QImage& image = scene.Finish();
    // The closing hook: xl = 288 - 7 = 281, from (4 x 216 - 16) / 4 = 212 up to
    // H = (4 x 216 - 17 x 16) / 4 = 148, then the line two spaces to the left.
    EXPECT_TRUE(bvtest::IsInk(image.pixel(282, 180)));
    EXPECT_TRUE(bvtest::IsInk(image.pixel(260, 149)));
    // The hook stops at 212, a quarter of a space above the top line. Row 215 must therefore be
    // blank.
    EXPECT_FALSE(bvtest::IsInk(image.pixel(282, 215)));
}

// ---------------------------------------------------------------------------
// Staff lines, brackets, braces, page furniture

TEST_F(DrawingTest, StaffLinesLeaveOutHiddenLinesAndFillTheirBackground)
{
    const struct
    {
        const char* what;
        // Each bit hides one line. 4 is bit 2, the third of five lines, which is the middle one
        // whether counted from above or below.
        int mask;
        bool selected, error, fill, printing;
        QRgb between; // between the first and second line
    } cases[] = {
        {"all lines", 0, false, false, false, false, qRgb(255, 255, 255)},
        {"middle line hidden", 4, false, false, false, false, qRgb(255, 255, 255)},
        {"selected", 0, true, false, false, false, qRgb(0xD7, 0xED, 0xF9)},
        {"rhythm error", 0, false, true, false, false, qRgb(0xFF, 0xFF, 0xCC)},
        {"rhythm error while printing", 0, false, true, false, true, qRgb(255, 255, 255)},
        {"selected wins over the error", 0, true, true, false, false, qRgb(0xD7, 0xED, 0xF9)},
    };
    for (const auto& k : cases) {
        StaffScene scene(4.0, 400);
        if (k.printing) {
            // The printing flag is fixed when the context is attached, so the context has to be
            // bound again. The scene's colours are popped before the detach and pushed after the
            // attach, which keeps Finish's pop balanced.
            scene.context.PopColors(1);
            scene.context.Detach();
            scene.context.Attach(&scene.canvas.dc(), false, true);
            scene.context.PushColors(0);
        }
        scene.context.DrawStaffLines(5, 0x88000, k.mask, 4000, false, k.selected, k.error, k.fill);
        const QImage& image = scene.Finish();
        const auto runs = ColumnRuns(image, 300, bvtest::IsInk);
        EXPECT_EQ(runs.size(), k.mask == 4 ? 4u : 5u) << k.what;
        // Row 224 lies midway between the lines at 216 and 232, so the pixel shows the background
        // and no line. The rhythm error colour is for the screen and is left out when printing.
        EXPECT_EQ(image.pixel(300, 224), k.between) << k.what;
        // X = 288, W = 160: the lines run from 288 to 448.
        EXPECT_EQ(RowRuns(image, 216, bvtest::IsInk), (std::vector<std::pair<int, int>>{{288, 161}})) << k.what;
    }
    StaffScene scene(4.0, 400);
    scene.context.DrawStaffLines(5, 0x88000, 0, 4000, true, false, false, false);
    const auto sign = scene.Glyphs(118);
    ASSERT_EQ(sign.size(), 1u);
    // The sign is centred in the measure: half of the width 4000 is x 2000, and its y is the
    // middle line.
    EXPECT_EQ(sign[0].x, scene.context.DeviceX(2000));
    EXPECT_EQ(sign[0].y, 248);
    scene.Finish();
}

TEST_F(DrawingTest, BracesAndBracketsSpanTheirStaves)
{
    // Scale 1, spacing 10: staff 0 from 56 to 96, staff 1 from 106 to 146.
    StaffRowSetup a;
    a.lineSpacing = 1000;
    a.spaceAbove = 2000;
    a.spaceBelow = 500;
    StaffRowSetup b = a;
    b.spaceAbove = 500;
    const int x0 = 72; // the staves start at 7200
    {
        StaffScene scene(1.0, {a, b}, 300, 300);
        ScoreDrawContext& c = scene.context;
        const int top = scene.Staff(0).topLineY;
        const int bottom = scene.Staff(1).BottomLineY();
        ASSERT_EQ(bottom - top, 90);
        // The brace is written in a font of its own made to the group's height, so the font
        // selected before must be back in place afterwards.
        CFont* before = scene.canvas.dc().GetCurrentFont();
        c.DrawBrace(scene.keys.Row(0), scene.keys.Row(1), false);
        c.DrawBrace(scene.keys.Row(0), scene.keys.Row(1), true);
        EXPECT_EQ(scene.canvas.dc().GetCurrentFont(), before) << "the previous font is selected again";
        ASSERT_EQ(scene.Texts().size(), 2u);
        const DrawnText& brace = scene.Texts()[0];
        EXPECT_EQ(brace.bytes, "{");
        EXPECT_EQ(brace.font.lfHeight, -100) << "10/9 of the group's 90 pixels";
        EXPECT_EQ(brace.font.lfWidth, 15);
        EXPECT_EQ(brace.Face(), "Times New Roman");
        EXPECT_EQ(brace.align, 26u);
        EXPECT_EQ(brace.x, x0);
        // The brace that stands beside a bracket moves by four thick lines of 2 pixels, 72 - 8 =
        // 64, to leave the bracket room.
        EXPECT_EQ(scene.Texts()[1].x, x0 - 4 * 2) << "moved left of a bracket";
        EXPECT_LT(brace.y, bottom);
        EXPECT_GT(brace.y, bottom - 40) << "the baseline lifted by the descent";
        const QImage& image = scene.Finish();
        const QRect ink = bvtest::InkBox(image, QRect(0, 0, 100, 300));
        // The extent of the ink depends on the shape of the font's brace, hence the wide tolerance
        // of 12 pixels around the group's 90.
        EXPECT_NEAR(ink.top(), top, 12);
        EXPECT_NEAR(ink.bottom(), bottom, 12);
        EXPECT_LE(ink.right(), x0 + 1);
    }
    StaffScene scene(1.0, {a, b}, 300, 300);
    ScoreDrawContext& c = scene.context;
    c.DrawStaffBracket(scene.keys.Row(0), scene.keys.Row(1));
    const auto top = scene.Glyphs(92);
    const auto bottom = scene.Glyphs(93);
    ASSERT_EQ(top.size(), 1u);
    ASSERT_EQ(bottom.size(), 1u);
    EXPECT_EQ(top[0].x, x0 - 6); // 3 thick lines of trunc(274 / 100) = 2
    EXPECT_EQ(top[0].y, scene.Staff(0).topLineY);
    EXPECT_EQ(bottom[0].y, scene.Staff(1).BottomLineY());
    EXPECT_EQ(top[0].font.lfHeight, 9 * 440 / 75) << "fonts made for trunc(s x 914 / 100)";
    EXPECT_EQ(top[0].colour, 0u);
    const QImage& image = scene.Finish();
    // Row 100 lies between the two staves, 96 to 106, so ink there can come only from the
    // bracket's vertical line. It sits in column 67, and column 69 must be clear again.
    EXPECT_TRUE(bvtest::IsInk(image.pixel(x0 - 5, 100))) << "the thick line of the bracket";
    EXPECT_FALSE(bvtest::IsInk(image.pixel(x0 - 3, 100)));
}

TEST_F(DrawingTest, PageNumbersFramesAndLineMarkers)
{
    StaffScene scene(1.0, 1000, 2, 1000, 1300);
    ScoreDrawContext& c = scene.context;
    // The page: 3600..79200 by 3600..110520 at scale 1.
    const int L = (3600 + 3600) / 100;
    // The frame's width is the page width less both margins, 75600 - 7200 = 68400 units or 684
    // pixels, so L is 72 and R is 756.
    const int R = L + (75600 - 7200) / 100;
    const struct
    {
        // 0 centres the number between the margins at (72 + 756) / 2 = 414, -1 puts it at the left
        // margin and 1 at the right.
        int alignment;
        int x;
        unsigned align;
    } numbers[] = {{0, (L + R) / 2, 30}, {-1, L, 24}, {1, R, 26}};
    for (const auto& n : numbers) {
        scene.Texts().clear();
        c.DrawPageNumber(scene.keys.Page(0), true, 1800, 3600, 3600, n.alignment, 17);
        ASSERT_NE(scene.Text("17"), nullptr);
        EXPECT_EQ(scene.Text("17")->x, n.x);
        EXPECT_EQ(scene.Text("17")->y, (3600 + 1800) / 100);
        EXPECT_EQ(scene.Text("17")->align, n.align);
        EXPECT_EQ(scene.Text("17")->font.lfHeight, 10 * 160 / 75);
    }
    scene.Texts().clear();
    c.DrawPageNumber(scene.keys.Page(0), false, 1800, 3600, 3600, 0, 3);
    // At the foot the distance is measured up from the page's lower edge: 106920 + 3600 - 1800
    // gives 1087 pixels.
    EXPECT_EQ(scene.Text("3")->y, (106920 + 3600 - 1800) / 100);
    c.DrawPageFrame(scene.keys.Page(0), 3600, 3600, 3600, 3600);
    // The marker takes no staff argument and is placed beside the current staff, so the row is
    // selected first. Its centre is the middle line, 20 pixels below the top line.
    c.SetCurrentObject(scene.keys.Row(0));
    const CRect marker = c.DrawSelectionMarker(0, 2000);
    const int y = scene.Staff(0).topLineY + 20;
    EXPECT_EQ(marker, CRect(L - 10, y - 7, L - 3, y + 7));
    // The marker's rectangle can be asked for again by the same key, 2000, and must be the one the
    // drawing returned.
    EXPECT_EQ(c.GetSnapshotRect(2000), marker);
    const QImage& image = scene.Finish();
    // Thin pens cover nine tenths of a pixel.
    const QRgb margins = qRgb(0x88, 0xC8, 0x86);
    EXPECT_TRUE(bvtest::NearColour(image.pixel(L, 500), margins)) << "the margin frame";
    EXPECT_TRUE(bvtest::NearColour(image.pixel(R, 500), margins));
    EXPECT_TRUE(bvtest::NearColour(image.pixel(500, 72), margins));
    // The lower edge follows from the page height less both margins: 106920 - 7200 = 99720 units,
    // 997 whole pixels below the upper edge at 72.
    EXPECT_TRUE(bvtest::NearColour(image.pixel(500, 72 + 997), margins));
    EXPECT_FALSE(bvtest::NearColour(image.pixel(L + 2, 500), margins));
    EXPECT_TRUE(bvtest::IsMarked(image.pixel(L - 8, y))) << "the marker";
}
