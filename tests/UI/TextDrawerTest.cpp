// The text drawer and the routines built on it: text elements, lyrics,
// extenders and the page title and composer line.
#include "ScoreDrawTestSupport.h"

#include "UI/Drawing/TextDrawer.h"

#include <cstring>

using namespace bv;
using bvtest::Canvas;
using bvtest::DrawingTest;
using bvtest::DrawnText;
using bvtest::LayoutKeys;

namespace {

// Builds one entry of the style table. A negative height follows the LOGFONT convention of
// character height rather than cell height, and the tests rely on its sign carrying through to the
// line height.
tagETextStyle MakeStyle(const char* name, int height, COLORREF colour, DWORD frame = 0)
{
    // The zeroed struct supplies the terminators: both strncpy calls leave the last byte alone, so
    // a name that fills its array is cut but still ends in a null.
    tagETextStyle style{};
    std::strncpy(style.name, name, sizeof style.name - 1);
    style.font.lfHeight = height;
    style.font.lfWeight = 400;
    std::strncpy(style.font.lfFaceName, "DejaVu Sans", LF_FACESIZE - 1);
    style.colour = colour;
    style.frame = frame;
    return style;
}

// Default, Lyric, Title, Composer.
void FillStyles(TextStyleArray& styles)
{
    // The order of the calls is the numbering the tests use: 0 is the fallback, 1 is what lyrics
    // draw with, 2 the title and 3 the composer line. Inserting a style anywhere but at the end
    // shifts these indices. Each style has its own height and colour, so text drawn in the wrong
    // one shows up in the checks.
    styles.Add(MakeStyle("Default", -16, 0x000000));
    styles.Add(MakeStyle("Lyric", -12, 0x0000FF));
    styles.Add(MakeStyle(" Title", -20, 0x00FF00));
    styles.Add(MakeStyle(" Composer", -10, 0xFF0000));
}

TextLines Lines(std::initializer_list<const char32_t*> lines)
{
    TextLines result;
    for (const char32_t* line : lines)
        result.emplace_back(line);
    return result;
}

// Googletest constructs a new fixture for every test, so a test may change styles[0] without
// affecting the others.
class TextDrawerTest : public DrawingTest
{
protected:
    void SetUp() override
    {
        DrawingTest::SetUp();
        FillStyles(styles);
    }
    TextStyleArray styles;
};

} // namespace

TEST_F(TextDrawerTest, LineHeightFollowsStyleHeightAndScale)
{
    const TextLines three = Lines({U"one", U"two", U"three"});
    CDC measuring;
    CTextDataDrawer drawer(&measuring, three, 0, &styles, 100.0, false);
    // The expected heights agree with height x scale x 0.9525 cut towards zero: -16 x 100 x 0.9525
    // = -1524. The sign is that of the style's height, while GetTextHeight is positive.
    EXPECT_EQ(drawer.GetLineHeight(), -1524);
    EXPECT_EQ(drawer.GetTextHeight(), 3 * 1524);
    EXPECT_EQ(drawer.GetFontDescription().lfHeight, -1524);

    struct Case
    {
        int height;
        double scale;
        int expected;
    };
    // Rounding is towards zero, not to nearest or down: -16 at 1.0 is -15.24 and gives -15, -12 at
    // 2.5 is -28.575 and gives -28, and -10 at 0.01 is -0.095 and gives 0. A small enough scale
    // therefore yields a zero line height even for a valid style.
    const Case cases[] = {{-16, 1.0, -15}, {-12, 2.5, -28}, {-10, 0.01, 0}, {0, 100.0, 0}, {16, 100.0, 1524}};
    for (const Case& c : cases)
        EXPECT_EQ(CTextDataDrawer::LineHeightFor(c.height, c.scale), c.expected) << c.height << " " << c.scale;

    // The context measures blocks in score units at the scale it is given.
    ScoreDrawContext context(&styles);
    const CSize size = context.MeasureTextBlock(three, 0, 100);
    EXPECT_EQ(size.cy, 3 * 1524);
    EXPECT_GT(size.cx, 0);
    EXPECT_EQ(context.MeasureTextBlock(TextLines{}, 0, 100), CSize(0, 0));
}

TEST_F(TextDrawerTest, StyleOutsideTheTableTakesStyleZero)
{
    const TextLines one = Lines({U"x"});
    // The table holds styles 0 to 3, so 4 is the first index past its end and -1 the last one
    // before its start.
    for (int style : {-1, 4, 1000}) {
        CTextDataDrawer drawer(nullptr, one, style, &styles, 100.0, false);
        EXPECT_STREQ(drawer.GetStyle().name, "Default") << style;
    }
    // With no table at all there is no style 0 to fall back on; the drawer must still construct,
    // and its line height is 0.
    CTextDataDrawer none(nullptr, one, 2, nullptr, 100.0, false);
    EXPECT_EQ(none.GetLineHeight(), 0);
}

TEST_F(TextDrawerTest, LinesStackDownwardAndCentredLinesShareTheirX)
{
    const TextLines lines = Lines({U"Allegro", U"ma non", U"troppo \u00e9"});
    for (bool centred : {false, true}) {
        Canvas canvas(400, 300);
        // The alignment is compared only after the inner block has destroyed the drawer, so the
        // check holds whether Draw or the destructor puts the old value back.
        const UINT alignBefore = canvas.dc().GetTextAlign();
        {
            CTextDataDrawer drawer(&canvas.dc(), lines, 0, &styles, 1.0, centred);
            drawer.Draw(200, 40);
            const int h = -drawer.GetLineHeight();
            const std::vector<DrawnText>& texts = canvas.dc().texts;
            ASSERT_EQ(texts.size(), 3u);
            for (int i = 0; i < 3; ++i) {
                EXPECT_EQ(texts[i].x, 200) << i;
                // The y passed to the device is the bottom of a line, not its top. With h = 15 and
                // a start of 40 the three lines are drawn at 55, 70 and 85.
                EXPECT_EQ(texts[i].y, 40 + (i + 1) * h) << i;
                // 8 is TA_BOTTOM with TA_LEFT, which is 0; 14 is TA_BOTTOM with TA_CENTER, which
                // is 6. Centring is left to the device's alignment, which is why x stays 200 in
                // both modes.
                EXPECT_EQ(texts[i].align, centred ? 14u : 8u) << i;
                EXPECT_EQ(texts[i].font.lfHeight, -h);
            }
            EXPECT_EQ(texts[2].bytes, "troppo \xc3\xa9"); // drawn as UTF-8
        }
        EXPECT_EQ(canvas.dc().GetTextAlign(), alignBefore);
        const QImage& image = canvas.Finish();
        const QRect ink = bvtest::InkBox(image, image.rect());
        ASSERT_FALSE(ink.isEmpty());
        if (centred)
            EXPECT_NEAR((ink.left() + ink.right()) / 2.0, 200, 3);
        else
            EXPECT_NEAR(ink.left(), 200, 3);
    }
}

TEST_F(TextDrawerTest, FrameIsLaidOutFromXToTheWidestLine)
{
    styles[0].frame = 1 | 2; // rectangle
    const TextLines lines = Lines({U"wide line", U"x"});
    Canvas canvas(400, 200);
    int w = 0;
    int H = 0;
    {
        CTextDataDrawer drawer(&canvas.dc(), lines, 0, &styles, 1.0, true);
        w = drawer.GetMaxLineWidth();
        H = drawer.GetTextHeight();
        EXPECT_EQ(w, drawer.GetLineWidth(0));
        drawer.Draw(100, 50);
    }
    const QImage& image = canvas.Finish();
    // Distance in pixels between the text box and the outer edge of the frame. The right edge is
    // sampled at w + g - 1 because the last pixel inside a width is one less than its end.
    const int g = 6;
    // The rectangle's left and right edges, though the text is centred on x.
    EXPECT_TRUE(bvtest::IsInk(image.pixel(100 - g, 50 + H / 2)));
    EXPECT_TRUE(bvtest::IsInk(image.pixel(100 + w + g - 1, 50 + H / 2)));
    // The centred text itself reaches about w / 2 to the left of x = 100, across this column. The
    // sample row avoids it: H / 2 is the boundary between the two equally high lines, so only the
    // frame could leave ink here.
    EXPECT_FALSE(bvtest::IsInk(image.pixel(100 - g - 4, 50 + H / 2)));
}

TEST_F(TextDrawerTest, HitTestMapsPointsToLinesAndCharacters)
{
    const TextLines lines = Lines({U"abc", U"defgh"});
    Canvas canvas(100, 100);
    CTextDataDrawer drawer(&canvas.dc(), lines, 0, &styles, 1.0, false);
    const int h = -drawer.GetLineHeight();
    const int ab = drawer.GetPrefixWidth(1, 2);
    ASSERT_GT(ab, drawer.GetPrefixWidth(1, 1));
    struct Case
    {
        int x;
        int y;
        int character;
        int line;
    };
    // The character is the first one whose end reaches x, and -1 for x <= 0. The line is y / h and
    // is not limited to the lines that exist: h + 1 gives 1, and 5 * h gives 5 although there are
    // two lines. Callers must check it before using it as an index.
    const Case cases[] = {
        {0, 1, -1, 0},                                   // x <= 0
        {1, 1, 0, 0},                                    // inside the first character
        {ab, h + 1, 1, 1},                               // the second character's end reaches x
        {ab + 1, h + 1, 2, 1},                           // just past it
        {10000, h + 1, 5, 1},                            // beyond the line: its length
        {10000, 5 * h, 5, 5},                            // below the text: a line beyond it, the last line's length
    };
    for (const Case& c : cases) {
        // -7 is a value no case expects, so an output that HitTest leaves unset fails the
        // comparison.
        int character = -7;
        int line = -7;
        drawer.HitTest(c.x, c.y, character, line);
        EXPECT_EQ(line, c.line) << c.x << "," << c.y;
        EXPECT_EQ(character, c.character) << c.x << "," << c.y;
    }
}

TEST_F(TextDrawerTest, HitTestWithAZeroLineHeightDoesNotDivideByZero)
{
    styles[0].font.lfHeight = 0; // styles come from files
    const TextLines lines = Lines({U"abc"});
    for (double scale : {1.0, 0.001}) {
        CDC measuring;
        CTextDataDrawer drawer(&measuring, lines, 0, &styles, scale, false);
        EXPECT_EQ(drawer.GetLineHeight(), 0);
        int character = 0;
        int line = 0;
        drawer.HitTest(5, 3, character, line);
        EXPECT_EQ(line, 3);
        // The font and the measured heights keep h.
        EXPECT_EQ(drawer.GetTextHeight(), 0);
        EXPECT_EQ(drawer.GetFontDescription().lfHeight, 0);
    }
}

TEST_F(TextDrawerTest, CaretAndSelectionCoverOnePointTwoLineHeights)
{
    const TextLines lines = Lines({U"abc", U"defg"});
    Canvas canvas(200, 200);
    int h = 0;
    int prefix = 0;
    {
        CTextDataDrawer drawer(&canvas.dc(), lines, 0, &styles, 2.0, false);
        h = -drawer.GetLineHeight();
        prefix = drawer.GetPrefixWidth(1, 2);
        // Drawing the caret twice must leave the canvas blank. This alone would also pass if
        // DrawCaret drew nothing, so the next block draws it once on a second canvas and measures
        // it.
        drawer.DrawCaret(50, 20, 2, 1, false);
        drawer.DrawCaret(50, 20, 2, 1, false); // exclusive-or: the second removes the first
    }
    {
        Canvas second(200, 200);
        {
            CTextDataDrawer drawer(&second.dc(), lines, 0, &styles, 2.0, false);
            drawer.DrawCaret(50, 20, 2, 1, false);
        }
        const QImage& image = second.Finish();
        // The caret starts one pixel left of the end of the prefix and is two pixels wide: columns
        // cx and cx + 1 carry ink, cx + 3 does not.
        const int cx = 50 + prefix - 1;
        const std::vector<std::pair<int, int>> runs = bvtest::ColumnRuns(image, cx);
        ASSERT_EQ(runs.size(), 1u);
        // The caret hangs a tenth of a line below its line and is 1.2 lines high. With h = 30 its
        // bottom is 20 + 60 + 3 = 83 and its height 36, so it begins at 47.
        const int bottom = 20 + 2 * h + h / 10;
        EXPECT_NEAR(runs[0].first + runs[0].second, bottom, 1);
        EXPECT_NEAR(runs[0].second, h + h / 5, 2);
        EXPECT_EQ(bvtest::ColumnRuns(image, cx + 1).size(), 1u);
        EXPECT_TRUE(bvtest::ColumnRuns(image, cx + 3).empty());
    }
    const QImage& image = canvas.Finish();
    EXPECT_TRUE(bvtest::InkBox(image, image.rect(), bvtest::IsMarked).isEmpty());

    Canvas selection(300, 200);
    {
        CTextDataDrawer drawer(&selection.dc(), lines, 0, &styles, 2.0, false);
        CBrush brush(0);
        CBrush* previous = selection.dc().SelectBrush(&brush);
        drawer.DrawSelection(&selection.dc(), 10, 10, 1, 0, 2, 1);
        // The previous brush goes back before the local one is destroyed at the end of the block;
        // otherwise the device context would keep a pointer to a dead brush.
        selection.dc().SelectBrush(previous);
    }
    const QImage& marked = selection.Finish();
    const QRect box = bvtest::InkBox(marked, marked.rect());
    ASSERT_FALSE(box.isEmpty());
    EXPECT_NEAR(box.top(), 10 + h / 10 + h - (h + h / 5), 2);
    EXPECT_NEAR(box.bottom(), 10 + h / 10 + 2 * h, 2);
}

// ---------------------------------------------------------------------------
// Routines of the drawing context

namespace {

// A context attached to a canvas with one page and one staff row. At the default scale of 1.0 a
// pixel is 100 score units. The canvas is declared before the context, so it is destroyed after it
// and is still there when the destructor detaches.
class TextScene
{
public:
    TextScene(TextStyleArray& styles, bool monochrome, double scale = 1.0) : canvas(900, 600), context(&styles)
    {
        context.SetScale(scale);
        bvtest::RegisterPageOfRows(context, keys, {bvtest::StaffRowSetup{}}, 75600, 106920, 3600, 3600);
        context.Attach(&canvas.dc(), monochrome, false);
        context.SetXOrigin(context.GetCurrentStaffGeometry()->horizontalStart);
    }
    ~TextScene()
    {
        // Some tests detach the context themselves, to read the image or to try drawing unbound;
        // Detach is then not called a second time.
        if (context.GetDC() != nullptr)
            context.Detach();
    }
    std::vector<DrawnText>& Texts() { return canvas.dc().texts; }

    Canvas canvas;
    ScoreDrawContext context;
    LayoutKeys keys;
};

} // namespace

TEST_F(TextDrawerTest, LyricsTakeTheLyricStyleColourAndAreBlackInMonochrome)
{
    for (bool monochrome : {false, true}) {
        TextScene scene(styles, monochrome);
        // This colour must not reach the lyrics: they are expected in their style's colour, or in
        // black for monochrome, whatever is on the colour stack.
        scene.context.PushColors(0x00FF00);
        scene.context.DrawLyric(1000, 0x8800000, 1, 0, CString("la"));
        scene.context.DrawLyricFill(1000, 5000, 0x8800000, 1, 0, CString("_"), false);
        scene.context.PopColors(1);
        bvtest::ExpectStacksEmpty(scene.context, "lyrics");
        ASSERT_EQ(scene.Texts().size(), 2u);
        for (const DrawnText& t : scene.Texts()) {
            EXPECT_EQ(t.colour, monochrome ? 0u : 0x0000FFu) << t.bytes;
            EXPECT_EQ(t.font.lfHeight, CTextDataDrawer::LineHeightFor(-12, 1.0));
        }
        EXPECT_EQ(scene.Texts()[0].align, 14u); // a syllable is centred
        EXPECT_EQ(scene.Texts()[1].align, 8u);
        // Lyric line 1 lies one lyric line height below line 0.
        const int h = scene.context.TextLineHeight();
        // 12 x 0.9525 = 11.43, cut to 11.
        EXPECT_EQ(h, 11);
        EXPECT_EQ(scene.context.LyricLineY(0x8800000, 1, 0), scene.context.LyricLineY(0x8800000, 0, 0) + h);
        // LyricLineY is the top of the lyric line; the text is placed by its bottom, one line
        // height lower.
        EXPECT_EQ(scene.Texts()[0].y, scene.context.LyricLineY(0x8800000, 1, 0) + h);
    }
}

TEST_F(TextDrawerTest, ExtenderRepeatsItsTextAcrossTheSpan)
{
    TextScene probe(styles, false);
    int c = 0;
    {
        const TextLines underscore = Lines({U"_"});
        CTextDataDrawer drawer(&probe.canvas.dc(), underscore, 1, &styles, 1.0, true);
        // The width of an underscore depends on the font the machine provides, so it is measured
        // and every span below is expressed in multiples of it.
        c = drawer.GetLineWidth(0);
    }
    ASSERT_GT(c, 1);
    struct Case
    {
        const char* what;
        int span; // device pixels between the ends
        bool snap;
        int underscores;
    };
    // The count is the number of whole widths in the span plus one: 2 * c gives 3, 5 * c + c / 2
    // gives 6, and anything shorter than c, including 0, still gives 1.
    const Case cases[] = {
        {"ends closer than one underscore", c - 1, false, 1},
        {"ends on the same point", 0, false, 1},
        {"exactly two underscores apart", 2 * c, false, 3},
        {"five and a half underscores", 5 * c + c / 2, false, 6},
    };
    for (const Case& k : cases) {
        TextScene scene(styles, false);
        const int start = scene.context.GetXOrigin();
        // x1 at device 100: score x = 100 x 100 / scale - origin.
        const int x1 = 10000 - start;
        const int x2 = x1 + k.span * 100;
        scene.context.DrawLyricFill(x1, x2, 0x8800000, 0, 0, CString("_"), k.snap);
        ASSERT_EQ(scene.Texts().size(), 1u) << k.what;
        EXPECT_EQ(scene.Texts()[0].bytes, std::string(static_cast<std::size_t>(k.underscores), '_')) << k.what;
        EXPECT_EQ(scene.Texts()[0].x, 100) << k.what;
    }
    // With snap both ends move to multiples of the underscore width; the
    // start moves even when it already is one.
    TextScene snapped(styles, false);
    // The start is at 10 * c, already a multiple, and moves on to 11 * c. The end at 13 * c + 1
    // counts as 13 * c, which leaves two widths and so three underscores.
    const int x1 = 10 * c * 100 - snapped.context.GetXOrigin();
    snapped.context.DrawLyricFill(x1, x1 + (3 * c + 1) * 100, 0x8800000, 0, 0, CString("_"), true);
    ASSERT_EQ(snapped.Texts().size(), 1u);
    EXPECT_EQ(snapped.Texts()[0].x, 11 * c);
    EXPECT_EQ(snapped.Texts()[0].bytes, "___");
    // Ends the wrong way round by more than one underscore draw nothing.
    TextScene reversed(styles, false);
    // The end lies 100 pixels before the start, unlike the zero span above, which still draws one
    // underscore.
    reversed.context.DrawLyricFill(20000, 10000, 0x8800000, 0, 0, CString("_"), false);
    EXPECT_TRUE(reversed.Texts().empty());
}

TEST_F(TextDrawerTest, TextElementIsDrawnLeftAlignedAtItsPosition)
{
    TextScene scene(styles, false);
    scene.context.PushObjectColors(kDrawExplicitColour | kDrawFullColour, 0, 0xFF0000);
    const TextLines lines = Lines({U"Solo", U"dolce"});
    scene.context.DrawTextBlock(500, 0x8800A00, lines, 3);
    scene.context.PopColors(1);
    ASSERT_EQ(scene.Texts().size(), 2u);
    const int x = scene.context.DeviceX(500);
    const int y = scene.context.FinePositionToY(0x8800A00);
    // Style 3 has height -10, so h = 9 and the two lines are drawn 9 and 18 pixels below the
    // element's position.
    const int h = -CTextDataDrawer::LineHeightFor(-10, 1.0);
    EXPECT_EQ(scene.Texts()[0].x, x);
    EXPECT_EQ(scene.Texts()[0].y, y + h);
    EXPECT_EQ(scene.Texts()[1].y, y + 2 * h);
    EXPECT_EQ(scene.Texts()[0].align, 8u);
    EXPECT_EQ(scene.Texts()[0].colour, 0xFF0000u);

    // Unbound: nothing drawn, nothing pushed.
    scene.context.Detach();
    scene.context.DrawTextChunk(500, 0x8800A00, lines, 3);
    scene.context.DrawLyric(500, 0x8800000, 0, 0, CString("x"));
    scene.context.DrawPageHeader(0, CString("Title"));
    // The recorded texts belong to the canvas and survive Detach, so the count stays at the two
    // drawn earlier.
    EXPECT_EQ(scene.Texts().size(), 2u);
    bvtest::ExpectStacksEmpty(scene.context, "unbound");
}

TEST_F(TextDrawerTest, TitleBlockEndsAtItsHeightWithTheFirstLineCentred)
{
    TextScene scene(styles, false, 1.0);
    const PageGeometry* page = scene.context.GetPageGeometry(0);
    ASSERT_NE(page, nullptr);
    scene.context.SetCurrentObject(scene.keys.Page(0));
    scene.context.DrawPageHeader(2000, CString("Sonata\nfor Flute"));
    scene.context.DrawPageComposer(3000, CString("A. Composer"));
    bvtest::ExpectStacksEmpty(scene.context, "page texts");
    ASSERT_EQ(scene.Texts().size(), 3u);
    const DrawnText& first = scene.Texts()[0];
    const DrawnText& last = scene.Texts()[1];
    EXPECT_EQ(first.bytes, "Sonata");
    EXPECT_EQ(last.bytes, "for Flute");
    EXPECT_EQ(first.colour, 0x00FF00u);
    const int h = -CTextDataDrawer::LineHeightFor(-20, 1.0);
    // The offset counts from the page's top margin, in score units; 100 of them make a pixel at
    // this scale.
    const int titleY = (page->topMargin + page->top + 2000) / 100;
    EXPECT_EQ(last.y, titleY);
    // The title grows upwards: its last line sits at the requested height and earlier lines are
    // stacked above it, here by h = 19. Adding a line to a title moves the first line, not the
    // last.
    EXPECT_EQ(first.y, titleY - h);
    CTextDataDrawer measure(&scene.canvas.dc(), Lines({U"Sonata"}), 2, &styles, 1.0, false);
    const int wl = measure.GetLineWidth(0);
    // Only the first line is centred on the page. The lines after it share its left edge and are
    // not centred themselves.
    EXPECT_EQ(first.x, (page->left + page->right) / 2 / 100 - wl / 2);
    EXPECT_EQ(last.x, first.x);
    // The composer line ends at the right margin.
    const DrawnText& composer = scene.Texts()[2];
    CTextDataDrawer composerMeasure(&scene.canvas.dc(), Lines({U"A. Composer"}), 3, &styles, 1.0, false);
    EXPECT_EQ(composer.x + composerMeasure.GetLineWidth(0), (page->right - page->rightMargin) / 100);
    EXPECT_EQ(composer.y, (page->topMargin + page->top + 3000) / 100);
    EXPECT_EQ(composer.colour, 0xFF0000u);
}

// Each case computes the expected block from the page and staff geometry, then checks both the
// recorded text calls and the pixels.
TEST_F(TextDrawerTest, StaffNameIsCentredOnTheStaffInThePartNameStyle)
{
    struct Case
    {
        const char* what;
        bool partNameStyle; // the score has a fifth style
        double scale;
        bool small;
        const char* text;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"two-line name", true, 1.0, false, "Flute\nAlto", {"Flute", "Alto"}},
        {"small number at twice the size", true, 2.0, true, "12.", {"12."}},
        {"four styles: the first style's font and colour", false, 1.0, false, "Oboe", {"Oboe"}},
    };
    for (const Case& c : cases) {
        TextStyleArray scoreStyles;
        FillStyles(scoreStyles);
        // The part name style is the fifth entry, index 4. Without it the name falls back to style
        // 0, hence the height of -16 and the black expected below.
        if (c.partNameStyle)
            scoreStyles.Add(MakeStyle(" Part names", -14, 0x808000));
        TextScene scene(scoreStyles, false, c.scale);
        scene.context.SetCurrentObject(scene.keys.Page(0));
        scene.context.DrawStaffName(scene.keys.Row(0), CString(c.text), 2000, c.small);
        bvtest::ExpectStacksEmpty(scene.context, c.what);

        const PageGeometry* page = scene.context.GetPageGeometry(0);
        const StaffGeometry* staff = scene.context.GetCurrentStaffGeometry();
        ASSERT_NE(page, nullptr);
        ASSERT_NE(staff, nullptr);
        // A small name is drawn at three quarters of the scale: 2.0 becomes 1.5, and 14 x 1.5 x
        // 0.9525 gives h = 20. The position still uses the full scale.
        const int h = -CTextDataDrawer::LineHeightFor(c.partNameStyle ? -14 : -16,
                                                      c.small ? c.scale * 3 / 4 : c.scale);
        ASSERT_GT(h, 0) << c.what;
        const int n = static_cast<int>(c.lines.size());
        // Four spacings separate the outer lines of a five-line staff. Doubling the top line
        // before halving the sum avoids halving the spacing on its own.
        const int middle = (2 * staff->topLineY + 4 * staff->lineSpacing) / 2;
        // Integer division can leave the block half a pixel off: for one line of h = 15 it extends
        // 7 above the middle and 8 below. The symmetry check after the loop therefore allows a
        // difference of 1.
        const int top = middle - n * h / 2;
        const int x = static_cast<int>((2000 + page->left) * c.scale / 100);
        const std::vector<DrawnText>& texts = scene.Texts();
        ASSERT_EQ(texts.size(), c.lines.size()) << c.what;
        for (int i = 0; i < n; ++i) {
            EXPECT_EQ(texts[i].bytes, c.lines[i]) << c.what;
            EXPECT_EQ(texts[i].x, x) << c.what;
            EXPECT_EQ(texts[i].y, top + (i + 1) * h) << c.what << " line " << i;
            EXPECT_EQ(texts[i].font.lfHeight, -h) << c.what;
            EXPECT_EQ(texts[i].colour, c.partNameStyle ? 0x808000u : 0u) << c.what;
            EXPECT_EQ(texts[i].align, 8u) << c.what; // left, on the line's bottom
        }
        // The block is as far above the middle line as below it.
        EXPECT_LE(std::abs((top + texts.back().y) - 2 * middle), 1) << c.what;
        // The context lets go of the canvas before Finish produces the image; the scene's
        // destructor then finds no device context and skips its own Detach.
        scene.context.Detach();
        const QImage& image = scene.canvas.Finish();
        const QRect ink = bvtest::InkBox(image, image.rect(), bvtest::IsMarked);
        ASSERT_FALSE(ink.isEmpty()) << c.what;
        EXPECT_NEAR(ink.left(), x, 3) << c.what;
        // Ascenders may reach into the font's internal leading above the block.
        EXPECT_GE(ink.top(), top - h / 4) << c.what;
        EXPECT_LE(ink.bottom(), top + n * h + 1) << c.what;
    }

    // Without a device context nothing is drawn or pushed.
    TextScene scene(styles, false);
    scene.context.Detach();
    scene.context.DrawStaffName(scene.keys.Row(0), CString("Flute"), 0, false);
    EXPECT_TRUE(scene.Texts().empty());
    bvtest::ExpectStacksEmpty(scene.context, "unbound");
}
