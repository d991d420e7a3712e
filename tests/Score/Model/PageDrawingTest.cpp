/*
 * Checks what score pages draw and what they find under a point or rectangle. Each fixture test
 * goes through DrawAll, which lays the part out, places every page in a draw context and then
 * draws them. Most tests use a context that records names, headings and tempo lane output, while
 * the page number tests paint into an image through a device context that keeps each text. Hit
 * tests and the rubber band depend on the geometry left in the context by that placement, so they
 * run after drawing. Two tests without the page fixture cover page number alignment and the colour
 * state of a row.
 */
#include "LayoutTestSupport.h"

#include "GDI/DC.h"
#include "support/ScopedGuiApp.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

namespace {

using namespace bv;
using layouttest::LayoutFixture;
using layouttest::RecordingContext;
using layouttest::TestEditing;

// A part of two named staves and an ossia, two bars to a line, placed in a
// recording context at scale 100 (device units = page units).
class PageDrawingTest : public ::testing::Test
{
protected:
    // Three staves and six bars give three lines of two bars. Staff 1 becomes the ossia between
    // the named staves 0 and 2 and gets no name of its own.
    PageDrawingTest() : m_part(3, 6)
    {
        m_part.Manager()->GetStaff(0)->SetNames(nullptr, "Flute", "Fl");
        m_part.Manager()->GetStaff(2)->SetNames(nullptr, "Oboe", "Ob");
        m_part.Manager()->GetStaff(1)->SetOssiaKind(OSSIA_BELOW);
        // The large height keeps all three lines on one page, which tests reading Pages()[0] rely
        // on.
        m_part.UsePages(32000, 1000000, 1000);
        // The options start at 0, so a test sets only those it is about.
        for (UINT nId : {kOptionShowPartNames, kOptionPageNumbers, kOptionPageNumberAlignment, kOptionPageNumberPlace,
                         kOptionLyric, kOptionFirstPageNumber})
            m_part.Doc().Properties().RegisterInt(nId, false, 0);
    }

    void Option(UINT nId, int nValue) { m_part.Doc().Properties().SetOptionInt(nId, nValue); }

    // Lays out, places and draws every page.
    void DrawAll(ScoreDrawContext& context, ScoreContext* pEditing = nullptr)
    {
        // Layout comes first because it makes the pages that are placed and drawn below. Since it
        // runs on each call, options and names changed between two calls take effect.
        m_part.Layout();
        context.ResetGeometry(1);
        // Placed in a pass of their own, so the geometry of the whole part is known before the
        // first page is drawn.
        for (PageLayout* pPage : m_part.Pages())
            pPage->PlaceInView(context);
        for (PageLayout* pPage : m_part.Pages())
            pPage->Draw(context, pEditing, nullptr);
    }

    LayoutFixture m_part;
};

struct NamesCase
{
    int option;
    std::vector<std::string> first; // texts on the part's first line
    bool firstAbbreviated;
    std::vector<std::string> later; // on each later line
};

TEST_F(PageDrawingTest, StaffNamesFollowThePartNamesOption)
{
    // Option 0 writes full names first and short ones later, 1 full names once, 2 short names on
    // each line, 3 short names once, 4 numbers on each line and 5 nothing. The numbers count the
    // regular staves only: the third staff is "2." because the ossia is skipped.
    const NamesCase cases[] = {
        {0, {"Flute", "Oboe"}, false, {"Fl", "Ob"}},
        {1, {"Flute", "Oboe"}, false, {}},
        {2, {"Fl", "Ob"}, true, {"Fl", "Ob"}},
        {3, {"Fl", "Ob"}, true, {}},
        {4, {"1.", "2."}, true, {"1.", "2."}},
        {5, {}, false, {}},
    };
    for (const NamesCase& c : cases) {
        Option(kOptionShowPartNames, c.option);
        // A new context for each case, as the recorded names would otherwise pile up.
        RecordingContext context;
        DrawAll(context);
        ASSERT_EQ(m_part.Pages()[0]->GetLineCount(), 3);
        std::vector<std::string> expected = c.first;
        for (int line = 1; line < 3; ++line)
            expected.insert(expected.end(), c.later.begin(), c.later.end());
        std::vector<std::string> drawn;
        for (const RecordingContext::Name& name : context.names) {
            drawn.push_back(name.text);
            EXPECT_EQ(name.x, 1000); // names offset (0) + left margin
        }
        EXPECT_EQ(drawn, expected) << "option " << c.option;
        // Option 5 draws no names, so there is no first entry to look at.
        if (!c.first.empty()) {
            EXPECT_EQ(context.names[0].abbreviated, c.firstAbbreviated) << c.option;
            EXPECT_EQ(context.names[0].row, m_part.Line(0, 0)->GetRows()[0]);
        }
    }
}

TEST_F(PageDrawingTest, HeadingsShowTheScoreTitleAndThePartNameOfASeveralPartScore)
{
    m_part.Score().SetTitle("Suite");
    m_part.Score().SetSubtitle("for two");
    m_part.Part()->ApplyParam(PARTPARAM_HEADING0, 1);
    m_part.Part()->ApplyParam(PARTPARAM_HEADING1, 1);
    m_part.Part()->ApplyParam(PARTPARAM_HEADING_POS0, 100);
    m_part.Part()->ApplyParam(PARTPARAM_HEADING_POS1, 200);
    // The name is set from the start, yet with a single part in the document the heading is
    // expected to show the title alone.
    m_part.Part()->ApplyName("Winds");
    {
        RecordingContext context;
        DrawAll(context);
        ASSERT_EQ(context.headers.size(), 1u);
        EXPECT_EQ(context.headers[0], (std::pair<int, std::string>{100 + kHeadingSpace, "Suite"}));
        ASSERT_EQ(context.subheaders.size(), 1u);
        // The subheading's offset contains the heading space as well as its own, on top of its
        // position of 200.
        EXPECT_EQ(context.subheaders[0],
                  (std::pair<int, std::string>{200 + kSubheadingSpace + kHeadingSpace, "for two"}));
    }
    // A second part in the same document is all that changes here, and it brings the part name
    // into the heading.
    scoretest::MakePart(m_part.Doc(), 1, 1);
    {
        RecordingContext context;
        DrawAll(context);
        ASSERT_EQ(context.headers.size(), 1u);
        EXPECT_EQ(context.headers[0].second, "Suite - Winds");
    }
    // With an empty name the separator has to go too, leaving "Suite" and not "Suite - ".
    m_part.Part()->ApplyName("");
    {
        RecordingContext context;
        DrawAll(context);
        ASSERT_EQ(context.headers.size(), 1u);
        EXPECT_EQ(context.headers[0].second, "Suite");
    }
}

// --- page numbers ------------------------------------------------------------------------------------------

struct AlignmentCase
{
    // The other fields hold the expected alignment per page slot: -1 puts the number at the left
    // margin, 1 at the right.
    int option;
    int leftPage;   // slot 2
    int rightPage;  // slot 3
    int otherPage;  // slot 5
};

TEST(PageNumberAlignmentTest, InsideAndOutsideDependOnTheLeftPage)
{
    // Options 0 to 2 ignore the page. Options 3 and 4 mirror each other, and a page that is
    // neither left nor right counts as a right page. The unknown option 9 gives the same as 2.
    const AlignmentCase cases[] = {
        {0, -1, -1, -1}, {1, 1, 1, 1}, {2, 0, 0, 0}, {3, 1, -1, -1}, {4, -1, 1, 1}, {9, 0, 0, 0},
    };
    for (const AlignmentCase& c : cases) {
        EXPECT_EQ(PageNumberAlignment(c.option, PAGESLOT_LEFT), c.leftPage) << c.option;
        EXPECT_EQ(PageNumberAlignment(c.option, PAGESLOT_RIGHT), c.rightPage) << c.option;
        EXPECT_EQ(PageNumberAlignment(c.option, PAGESLOT_NONE), c.otherPage) << c.option;
    }
}

// A device context that records the texts drawn.
class TextRecordingDC : public CDC
{
public:
    BOOL TextOut(int x, int y, const char* text, int count) override
    {
        // The text is copied with its count, since it need not end in a null, and the alignment is
        // read now because the next text may change it.
        texts.push_back({x, y, std::string(text, static_cast<std::size_t>(count)), GetTextAlign()});
        return CDC::TextOut(x, y, text, count);
    }
    struct Text
    {
        int x, y;
        std::string text;
        UINT align;
    };
    std::vector<Text> texts;
};

class PageNumberDrawingTest : public PageDrawingTest
{
protected:
    // The page numbers drawn on facing pages, one page per line.
    std::vector<TextRecordingDC::Text> Numbers()
    {
        PageFormat left;
        left.width = 32000;
        // The height is 23024, of which the margins take 2500. The remaining 20524 hold one line,
        // so the three lines fill three pages.
        left.height = 7008 * 3 + 2000;
        left.topMargin = 1000;
        left.bottomMargin = 1500;
        left.leftMargin = 2000;
        left.rightMargin = 1000;
        // The side margins are swapped, so both pages keep a text width of 29000 and the lines
        // break alike on either.
        PageFormat right = left;
        right.leftMargin = 1000;
        right.rightMargin = 2000;
        m_part.Formats().SetTemplate(PAGESLOT_LEFT, left);
        m_part.Formats().SetTemplate(PAGESLOT_RIGHT, right);
        m_part.Formats().SetPageType(PAGETYPE_FACING);
        // Bar numbers off (option 8243 "None"): the only digits are page numbers.
        m_part.Doc().Properties().RegisterInt(8243, false, 0);
        QImage image(2000, 2000, QImage::Format_ARGB32);
        image.fill(Qt::white);
        TextRecordingDC dc;
        // The painter is created here and deleted by hand below, after the device context has let
        // go of it.
        dc.Attach(new QPainter(&image));
        ScoreDrawContext context;
        // At a scale of 1, a hundred page units make one device unit: a page 32000 wide takes 320
        // and fits the image.
        context.SetScale(1.0);
        context.Attach(&dc, false, false);
        DrawAll(context);
        context.Detach();
        // A QPainter has to end before the image it paints on is destroyed, so it is deleted here
        // and not left to the end of the function.
        delete dc.Detach();
        std::vector<TextRecordingDC::Text> numbers;
        // Staff names such as "1." would pass this filter too; they stay away because the part
        // names option is still 0. The cast is needed because std::isdigit is undefined for
        // negative char values.
        for (const TextRecordingDC::Text& text : dc.texts)
            if (!text.text.empty() && std::isdigit(static_cast<unsigned char>(text.text[0])))
                numbers.push_back(text);
        return numbers;
    }

    // Qt needs a running QGuiApplication to draw text, even into an image.
    bvtest::ScopedGuiApp m_app;
};

TEST_F(PageNumberDrawingTest, NumbersStandInsideOnFacingPagesFromTheFirstNumber)
{
    // By the alignment table, option 3 gives -1 on a right page and 1 on a left page, the inner
    // margin in both cases.
    Option(kOptionPageNumberAlignment, 3);
    Option(kOptionPageNumbers, 1);
    Option(kOptionFirstPageNumber, 5);
    const std::vector<TextRecordingDC::Text> numbers = Numbers();
    ASSERT_EQ(m_part.Pages().size(), 3u);
    // The pages count 5, 6, 7, and the first one hides its number, so numbers[0] belongs to page
    // index 1.
    ASSERT_EQ(numbers.size(), 2u); // none on the first page
    EXPECT_EQ(numbers[0].text, "6");
    EXPECT_EQ(numbers[1].text, "7");
    // Page 1 is a right page: the number at the left margin; page 2 a left
    // page: at its right margin.
    ScoreDrawContext geometry;
    // The context used inside Numbers is gone, so the pages are placed once more at the same scale
    // to get their rectangles.
    geometry.SetScale(1.0);
    geometry.ResetGeometry(1);
    for (PageLayout* pPage : m_part.Pages())
        pPage->PlaceInView(geometry);
    const CRect page1 = geometry.GetPageRect(1);
    const CRect page2 = geometry.GetPageRect(2);
    // A right page has a left margin of 1000, which is 10 at this scale.
    EXPECT_NEAR(numbers[0].x, page1.left + 10, 1);
    EXPECT_NE(numbers[0].align & TA_RIGHT, TA_RIGHT);
    // The left margin of 2000 gives 20 and the text width of 29000 gives 290, so the number ends
    // at the right margin.
    EXPECT_NEAR(numbers[1].x, page2.left + 20 + 290, 1);
    EXPECT_EQ(numbers[1].align & TA_RIGHT, TA_RIGHT);
    // At the bottom margin when option 8246 is 1.
    Option(kOptionPageNumberPlace, 1);
    const std::vector<TextRecordingDC::Text> bottom = Numbers();
    ASSERT_EQ(bottom.size(), 2u);
    // The page is about 230 units high at this scale, so a move from top to bottom clears 20 by
    // far.
    EXPECT_GT(bottom[0].y, numbers[0].y + 20);
}

// --- hit-testing --------------------------------------------------------------------------------------------

TEST_F(PageDrawingTest, TheNearestRowWinsAndTheFirstOnATie)
{
    RecordingContext context;
    DrawAll(context);
    PageLayout* pPage = m_part.Pages()[0];
    SystemLayout* pLine = m_part.Line(0, 0);
    ASSERT_EQ(pLine->GetRowCount(), 3);
    StaffRowLayout* pTop = pLine->GetRows()[0];
    StaffRowLayout* pOssia = pLine->GetRows()[1];
    // PositionToY works relative to the current object, so the row has to be set before each
    // conversion.
    context.SetCurrentObject(pTop);
    const int nTopBottom = context.PositionToY(0x88000);
    context.SetCurrentObject(pOssia);
    const int nOssiaTop = context.PositionToY(0x88008);
    const int x = pTop->GetExtent().left + 100;

    StaffRowLayout* pRow = nullptr;
    SystemLayout* pFound = nullptr;
    // Ten units below the top staff lies in the gap, where no row is hit and the distance decides.
    ASSERT_TRUE(pPage->FindNearestRow(CPoint(x, nTopBottom + 10), context, pRow, pFound));
    EXPECT_EQ(pRow, pTop);
    EXPECT_EQ(pFound, pLine);
    ASSERT_TRUE(pPage->FindNearestRow(CPoint(x, nOssiaTop - 10), context, pRow, pFound));
    EXPECT_EQ(pRow, pOssia);
    // Halfway between the two staves: the first row.
    ASSERT_EQ((nOssiaTop - nTopBottom) % 2, 0);
    // The even gap checked above makes this point exactly as far from one staff as from the other;
    // a rounded midpoint would not be a tie.
    ASSERT_TRUE(pPage->FindNearestRow(CPoint(x, (nTopBottom + nOssiaTop) / 2), context, pRow, pFound));
    EXPECT_EQ(pRow, pTop);

    StaffRowLayout* pDistance = nullptr;
    // Any height between the outer lines of the staff counts as distance 0.
    EXPECT_EQ(pLine->RowDistance(CPoint(x, nTopBottom - 5), context, pDistance), 0u);
    EXPECT_EQ(pDistance, pTop);
    // Above the top line and left of the row: both distances squared.
    context.SetCurrentObject(pTop);
    const int nTopLine = context.PositionToY(0x88008);
    // The result stays squared, without a root: 900 and 1600 make 2500.
    EXPECT_EQ(pLine->RowDistance(CPoint(pTop->GetExtent().left - 30, nTopLine - 40), context, pDistance),
              30u * 30u + 40u * 40u);
    // A zoom of 0 counts as 100.
    context.SetScale(0.0);
    // Here x lies within the row, so only the 40 units of height count, and 40 squared is 1600
    // just as at scale 100.
    EXPECT_EQ(pLine->RowDistance(CPoint(x, nTopLine - 40), context, pDistance), 1600u);
    context.SetScale(100.0);

    ASSERT_TRUE(pPage->FindRowAt(CPoint(x, nOssiaTop + 3), context, pRow, pFound));
    EXPECT_EQ(pRow, pOssia);
    // Unlike FindNearestRow, this search needs the point on a row, so the gap between two staves
    // finds nothing.
    EXPECT_FALSE(pPage->FindRowAt(CPoint(x, (nTopBottom + nOssiaTop) / 2), context, pRow, pFound));
}

// A fixed rectangle that collects whatever it is offered. The corners are returned as given,
// without sorting, and the collected pointers are not owned.
class TestSelection : public ISelectionRect
{
public:
    TestSelection(CPoint a, CPoint b) : m_a(a), m_b(b) {}
    bool HasRect() const override { return true; }
    CPoint GetFirstCorner() const override { return m_a; }
    CPoint GetSecondCorner() const override { return m_b; }
    void AddMeasure(CMeasure* pMeasure) override { measures.push_back(pMeasure); }
    void AddChunk(CChunk* pChunk, const ChunkHitRect&) override { chunks.push_back(pChunk); }

    std::vector<CMeasure*> measures;
    std::vector<CChunk*> chunks;

private:
    CPoint m_a, m_b;
};

TEST_F(PageDrawingTest, ARubberBandCollectsTheMeasuresAndElementsItMeets)
{
    layouttest::RectChunk* pInside = m_part.AddRect(1, 0, 100, layouttest::RowY(2), 200, layouttest::RowY(4));
    layouttest::RectChunk* pRefusing = m_part.AddRect(1, 0, 300, layouttest::RowY(2), 400, layouttest::RowY(4));
    // This element lies inside the band as well but refuses selector 7, the one passed to the
    // search below, so it must be missing from the result.
    pRefusing->refusedSelector = 7;
    // An element in another bar and on another staff, which the band does not touch.
    m_part.AddRect(0, 2, 100, layouttest::RowY(2), 200, layouttest::RowY(4));
    RecordingContext context;
    DrawAll(context);
    StaffRowLayout* pTop = m_part.Line(0, 0)->GetRows()[0];
    context.SetCurrentObject(pTop);
    const int nBar0 = m_part.Bar(0)->GetJustifiedWidth();
    // Skipping the width of bar 0 moves the band into bar 1, where it runs from 50 to 450 and so
    // spans both elements, at 100 to 200 and 300 to 400.
    const int x0 = pTop->GetExtent().left + nBar0 + 50;
    TestSelection selection(CPoint(x0, context.PositionToY(0x88006)), CPoint(x0 + 400, context.PositionToY(0x88003)));
    m_part.Pages()[0]->CollectMeasuresInRect(selection, context);
    EXPECT_EQ(selection.measures, std::vector<CMeasure*>{m_part.Measure(1, 0)});
    m_part.Pages()[0]->CollectChunksInRect(selection, context, 7, 0, 0);
    EXPECT_EQ(selection.chunks, std::vector<CChunk*>{pInside});

    // The part's forms go over every page; without a selection nothing.
    TestSelection again(selection.GetFirstCorner(), selection.GetSecondCorner());
    m_part.Part()->CollectMeasuresInRect(&again, context);
    // The null call must add nothing, so the list still holds the one measure from the call
    // before.
    m_part.Part()->CollectMeasuresInRect(nullptr, context);
    EXPECT_EQ(again.measures, std::vector<CMeasure*>{m_part.Measure(1, 0)});
    m_part.Part()->CollectChunksInRect(again, context, 7, 0, 0);
    EXPECT_EQ(again.chunks, std::vector<CChunk*>{pInside});
}

// --- drawing with an editing context ----------------------------------------------------------------------

TEST(RowColourStateTest, TheStateFollowsTheEditingContextAndThePrintOption)
{
    LayoutFixture part(1, 1);
    part.Layout();
    StaffRowLayout* pRow = part.Line(0, 0)->GetRows()[0];
    EXPECT_EQ(pRow->ColourState(nullptr), 128);
    TestEditing editing;
    EXPECT_EQ(pRow->ColourState(&editing), 0);
    editing.row = pRow;
    EXPECT_EQ(pRow->ColourState(&editing), 8);
    // The flags add up over the test, since the same editing object is changed step by step: 8 for
    // the current row and 4096 for the handles give 4104.
    editing.shapeHandles = true;
    EXPECT_EQ(pRow->ColourState(&editing), 4104);
    editing.row = nullptr;
    editing.hidden = true;
    // The row no longer matches, so the 8 is gone, while the handles set earlier still give 4096.
    EXPECT_EQ(pRow->ColourState(&editing), 4096 | 8192);
    editing.rendering = true;
    // Rendering overrides the flags still set and gives the same state as no editing context.
    EXPECT_EQ(pRow->ColourState(&editing), 128);

    IPropertiesOwner app;
    app.CreateOptionSet(false);
    app.RegisterBool(kOptionPrintColours, false, true);
    IPropertiesOwner* pOld = GetGlobalApp();
    // GetGlobalApp returns a reference, so the application can be swapped by assignment.
    GetGlobalApp() = &app;
    // The print option outweighs rendering, hidden and handles, which are all still set.
    EXPECT_EQ(pRow->ColourState(&editing), 8);
    EXPECT_EQ(pRow->ColourState(nullptr), 8);
    // Put back before the local app is destroyed, or the global pointer would be left dangling.
    GetGlobalApp() = pOld;
}

// An element on the page that also reports a tempo, which is what the tempo lane reads.
class TempoWord : public layouttest::RectChunk, public ITempoLaneMark
{
public:
    TempoWord(std::uint32_t id, int nBpm) : RectChunk(id, 0, 0, 1, 1, EnfTag("temp")), m_nBpm(nBpm) {}
    int GetBeatsPerMinute() const override { return m_nBpm; }

private:
    int m_nBpm;
};

TEST_F(PageDrawingTest, TheTempoLaneRunsAlongTheFirstRegularRowOfEachLine)
{
    auto* pWord = new TempoWord(m_part.NewId(), 96);
    // A position of 16384 is expected at half the bar's width, as the x computed below shows.
    pWord->StorePosition(16384);
    m_part.Measure(3, 2)->AddChunk(pWord);
    RecordingContext context;
    TestEditing editing;
    editing.tempo = true;
    DrawAll(context, &editing);
    const int nBase = RubatoPositionFromPercent(0);
    const int nWidth = m_part.Bar(2)->GetJustifiedWidth();
    const int x = nWidth + m_part.Bar(3)->GetJustifiedWidth() / 2;
    // Each entry is one recorded drawing call. A line without tempo elements gives a single
    // segment from 0 to its end; a mark splits it into one segment up to the mark and one after
    // it. The word is the only tempo in the part, and its 96 beats are expected at the height for
    // 100 percent.
    const std::vector<std::string> expected = {
        // line 1: no tempo elements
        "seg 0 " + std::to_string(2 * m_part.Bar(0)->GetJustifiedWidth() - m_part.Line(0, 0)->GetBarSlots()[1].offsets[7]) +
            " " + std::to_string(nBase),
        // line 2: the word in its second bar, found on the last row
        "seg 0 " + std::to_string(x) + " " + std::to_string(nBase),
        "mark " + std::to_string(x) + " " + std::to_string(nBase) + " " + std::to_string(nBase) + " 33023",
        "mark " + std::to_string(x) + " " + std::to_string(0x7FF900) + " " +
            std::to_string(RubatoPositionFromPercent(100)) + " 32914",
        "text " + std::to_string(x) + " " + std::to_string(0x800F00) + " BPM=96",
        "seg " + std::to_string(x) + " " +
            std::to_string(2 * nWidth - m_part.Line(0, 1)->GetBarSlots()[1].offsets[7]) + " " + std::to_string(nBase),
    };
    // Stops the test if fewer entries were recorded, as the range taken below would then run past
    // the end.
    ASSERT_GE(context.lane.size(), expected.size());
    EXPECT_EQ(std::vector<std::string>(context.lane.begin(), context.lane.begin() + 6), expected);
}

} // namespace
