#include "LayoutTestSupport.h"

#include "GDI/DC.h"
#include "Score/Chunks/LyricData.h"
#include "Score/Chunks/TextChunk.h"
#include "Score/Chunks/VerticalEventChunk.h"
#include "support/ScopedGuiApp.h"

#include <gtest/gtest.h>

#include <QImage>

#include <algorithm>
#include <QPainter>

namespace {

using namespace bv;
using layouttest::LayoutFixture;
using layouttest::RectChunk;
using layouttest::RowY;
using layouttest::WideClef;

struct StaffLinesCase
{
    int lines;
    int lineCount;
    int hidden;
    int lowest;
    int visible;
};

TEST(MeasureLayoutValuesTest, StaffLinesAreCentredOnTheMiddleOfAFiveLineStaff)
{
    // Neighbouring lines are two steps apart and the middle of a five-line staff is 32772, so
    // three lines start at 32770 and six at 32767. Two lines are stored as three with mask 2,
    // which hides the middle one and leaves two visible.
    const StaffLinesCase cases[] = {
        {2, 3, 2, 32770, 2}, {1, 1, 0, 32772, 1}, {3, 3, 0, 32770, 3}, {5, 5, 0, 32768, 5}, {6, 6, 0, 32767, 6},
    };
    for (const StaffLinesCase& c : cases) {
        CMeasure measure(1);
        measure.SetStaffLines(c.lines);
        EXPECT_EQ(measure.GetParam(MEASUREPARAM_LINE_COUNT), c.lineCount) << c.lines;
        EXPECT_EQ(measure.GetParam(MEASUREPARAM_HIDDEN_LINES), c.hidden) << c.lines;
        EXPECT_EQ(measure.GetParam(MEASUREPARAM_FIRST_LINE), c.lowest) << c.lines;
        EXPECT_EQ(measure.GetVisibleLineCount(), c.visible) << c.lines;
    }
    CMeasure masked(1);
    masked.SetStaffLines(3);
    // Of bits 1, 3 and 4 only bit 1 names one of the three lines, so 3 - 1 = 2 stay visible.
    masked.SetParam(MEASUREPARAM_HIDDEN_LINES, 0b11010); // bits beyond the lines do not count
    EXPECT_EQ(masked.GetVisibleLineCount(), 2);
}

TEST(MeasureLayoutValuesTest, OssiaCopiesScaleTheSpacesAndBack)
{
    LayoutFixture part(2, 1);
    part.Manager()->GetStaff(1)->SetOssiaKind(OSSIA_ABOVE);
    CMeasure* pRegular = part.Measure(0, 0);
    CMeasure* pOssia = part.Measure(0, 1);
    // The ossia gets a quarter of the spaces and three quarters of the staff space, cut to
    // integers: 2286 / 4 gives 571 and 609 * 3 / 4 gives 456.
    pRegular->CopySettingsTo(pOssia, nullptr, false, true);
    EXPECT_EQ(pOssia->GetParam(MEASUREPARAM_SPACE_ABOVE), 571);
    EXPECT_EQ(pOssia->GetParam(MEASUREPARAM_SPACE_BELOW), 571);
    EXPECT_EQ(pOssia->GetParam(MEASUREPARAM_STAFF_SPACE), 456);
    // The way back multiplies the truncated values, 571 * 4 = 2284 and 456 * 4 / 3 = 608, so a
    // round trip does not restore 2286 and 609.
    pOssia->CopySettingsTo(pRegular, nullptr, false, true);
    EXPECT_EQ(pRegular->GetParam(MEASUREPARAM_SPACE_ABOVE), 2284);
    EXPECT_EQ(pRegular->GetParam(MEASUREPARAM_SPACE_BELOW), 2284);
    EXPECT_EQ(pRegular->GetParam(MEASUREPARAM_STAFF_SPACE), 608);
}

TEST(MeasureLayoutValuesTest, ScalingIsDirectWithoutUndoAndUndoableWithIt)
{
    CMeasure measure(1);
    measure.ScaleLayout(nullptr, 50);
    EXPECT_EQ(measure.GetParam(MEASUREPARAM_SPACE_ABOVE), 1143);
    EXPECT_EQ(measure.GetParam(MEASUREPARAM_SPACE_BELOW), 1143);
    EXPECT_EQ(measure.GetParam(MEASUREPARAM_STAFF_SPACE), 304);
    EXPECT_EQ(measure.GetParam(MEASUREPARAM_VALUE3), 0x087FF900);

    LayoutFixture part(1, 1);
    CMeasure* pMeasure = part.Measure(0, 0);
    EditTransaction& transaction = part.Doc().Transaction();
    transaction.Begin(kUndoShowHideMeasure);
    // 150 % of 609 is 913.5 and is stored as 913. Undo must bring back the stored 609, since
    // scaling 913 down again would give 608.
    pMeasure->ScaleLayout(&transaction, 150);
    transaction.End();
    EXPECT_EQ(pMeasure->GetParam(MEASUREPARAM_SPACE_ABOVE), 3429);
    EXPECT_EQ(pMeasure->GetParam(MEASUREPARAM_STAFF_SPACE), 913);
    part.Doc().History().Undo();
    EXPECT_EQ(pMeasure->GetParam(MEASUREPARAM_SPACE_ABOVE), 2286);
    EXPECT_EQ(pMeasure->GetParam(MEASUREPARAM_STAFF_SPACE), 609);
}

TEST(MeasureLayoutValuesTest, StringPitchesFollowTheTuningOrTheDefaultStrings)
{
    LayoutFixture part(1, 1);
    CMeasure* pMeasure = part.Measure(0, 0);
    pMeasure->SetStaffLines(6);
    EXPECT_EQ(pMeasure->GetStringPitch(0, 0), 52);
    EXPECT_EQ(pMeasure->GetStringPitch(5, 2), 78);
    // Six strings are numbered 0 to 5, so string 6 has no open pitch and the second argument alone
    // is the answer.
    EXPECT_EQ(pMeasure->GetStringPitch(6, 3), 3);
    pMeasure->SetStaffLines(4);
    EXPECT_EQ(pMeasure->GetStringPitch(1, 0), 45);

    auto* pClef = new CClefChunk(part.NewId());
    pClef->ApplyKind(kClefTablature);
    pClef->StoreTabStringPitch(0, 40);
    pMeasure->AddChunk(pClef);
    // Carrying puts the added clef in force for the measure; string 0 then starts at the clef's 40
    // instead of a default, so 40 + 1 = 41.
    part.Manager()->GetStaff(0)->CarryClefs();
    ASSERT_EQ(pMeasure->GetClefChunk(), pClef);
    EXPECT_EQ(pMeasure->GetStringPitch(0, 1), 41);
}

TEST(MeasureLayoutValuesTest, TheRepeatLastSymbolEmptiesAndShowsTheMeasureInOneGroup)
{
    LayoutFixture part(1, 1);
    CMeasure* pMeasure = part.Measure(0, 0);
    pMeasure->ApplyHidden(true);
    EditTransaction& transaction = part.Doc().Transaction();
    const int nGroups = part.Doc().History().Count();
    // No Begin or End surrounds the call, so it must open its own undo group, and a single Undo
    // has to take back both the symbol and the showing of the hidden measure.
    pMeasure->InsertRepeatLastSymbol(&transaction);
    EXPECT_EQ(part.Doc().History().Count(), nGroups + 1);
    EXPECT_TRUE(pMeasure->IsShown());
    EXPECT_TRUE(pMeasure->IsRepeatLast());
    part.Doc().History().Undo();
    EXPECT_FALSE(pMeasure->IsShown());
    EXPECT_FALSE(pMeasure->IsRepeatLast());
}

// --- clefs at line starts ---------------------------------------------------------------------------------

struct ShowClefsCase
{
    int option;
    std::int32_t laterClefWidth;
    std::vector<int> laterClefFlags; // rectangles of the carried clef at the second line's start
};

// Answers 100 units per character of the longest line and 40 per line,
// and records what was asked.
class MeasuringContext : public ScoreDrawContext
{
public:
    CSize MeasureTextBlock(const std::vector<std::u32string>& lines, int style, int scale) override
    {
        std::size_t nLongest = 0;
        for (const std::u32string& line : lines)
            nLongest = std::max(nLongest, line.size());
        asked.push_back({style, scale});
        return CSize(static_cast<int>(nLongest) * 100, static_cast<int>(lines.size()) * 40);
    }
    std::vector<std::pair<int, int>> asked; // style, scale
};

TEST(MeasureTextsTest, TextsFingeringsAndLyricsOfEveryBarAreMeasuredAtFullSize)
{
    scoretest::TestScoreDocument doc;
    CPart* pPart = scoretest::MakePart(doc, 1, 2);
    CMeasure* pFirst = pPart->GetManager()->GetSystem(0)->GetMeasure(0);
    CMeasure* pSecond = pPart->GetManager()->GetSystem(1)->GetMeasure(0);
    auto* pText = new CTextChunk(901);
    TextData data(U"abc", 3);
    data.SetLines({U"abc", U"defgh"});
    pText->SetTextData(data);
    pText->StorePosition(100);
    pFirst->AddChunk(pText);
    auto* pMark = new CRehearsalChunk(902, 0);
    pMark->StorePosition(200);
    pSecond->AddChunk(pMark);
    CVerticalEventChunk* pEvent = InsertVerticalEvent(nullptr, pSecond, 5000);
    ASSERT_NE(pEvent, nullptr);
    ASSERT_TRUE(pEvent->SetLyric(MakeLyric("la", ' ', 0), 0));
    ASSERT_TRUE(pEvent->SetLyric(MakeLyric("_", ' ', 1), 1));
    EXPECT_EQ(pText->GetTextWidth(), -1) << "nothing measured yet";

    MeasuringContext context;
    doc.Score().MeasureTextExtents(context);
    EXPECT_EQ(pText->GetTextWidth(), 500);
    EXPECT_EQ(pText->GetTextHeight(), 80);
    EXPECT_EQ(pMark->GetTextWidth(), 100);
    EXPECT_EQ(LyricWidth(pEvent->GetLyric(0)), 200);
    EXPECT_EQ(LyricWidth(pEvent->GetLyric(1)), 0) << "a bare extender has no width";
    EXPECT_EQ(pSecond->GetLyricLineCount(), 2);
    EXPECT_EQ(pFirst->GetLyricLineCount(), 0);
    // Four texts leave three entries: the bare extender gets its width of 0 without the context
    // being asked.
    const std::vector<std::pair<int, int>> asked = {{3, 100}, {kRehearsalTextStyle, 100}, {1, 100}};
    EXPECT_EQ(context.asked, asked) << "the text's style, the rehearsal style, the lyric style; all at 100 %";
}

TEST(MeasureLineStartTest, ShowClefsDecidesWhetherACarriedClefStartsALaterLine)
{
    const ShowClefsCase cases[] = {
        {0, 1200, {1 | 0x80}},
        {1, 0, {}},
    };
    for (const ShowClefsCase& c : cases) {
        LayoutFixture part(1, 6);
        part.Doc().Properties().RegisterInt(kOptionShowClefs, false, c.option);
        part.UsePages(32000, 1000000, 1000); // two bars to a line
        auto* pClef = new WideClef(part.NewId(), 1200);
        part.Measure(0, 0)->AddChunk(pClef);
        part.Manager()->GetStaff(0)->CarryClefs();
        part.Layout();
        ASSERT_EQ(part.Pages()[0]->GetLineCount(), 3);
        EXPECT_EQ(part.Measure(2, 0)->GetClefWidth(609), c.laterClefWidth) << c.option;
        // The second line's first bar slot must reserve exactly the clef's width between its first
        // two offsets, and nothing when the option suppresses the clef.
        EXPECT_EQ(part.Line(0, 1)->GetBarSlots()[0].offsets[1] - part.Line(0, 1)->GetBarSlots()[0].offsets[0],
                  c.laterClefWidth);

        part.Line(0, 0)->GetRows()[0]->BuildHitRects(false);
        EXPECT_EQ(pClef->builtFlags, std::vector<int>{1}) << c.option; // its own measure: no carried flag
        // The carried clef is the same object as the one in bar 0, so its log is emptied to keep
        // the first line's entry out of the second check.
        pClef->builtFlags.clear();
        part.Line(0, 1)->GetRows()[0]->BuildHitRects(false);
        EXPECT_EQ(pClef->builtFlags, c.laterClefFlags) << c.option;
    }
}

// --- staff drawing ----------------------------------------------------------------------------------------------

// Draws one bar's staff into an image and answers the colour between the
// top two lines.
class StaffColourTest : public ::testing::Test
{
protected:
    StaffColourTest() : m_part(1, 1)
    {
        m_part.Doc().Properties().RegisterInt(kOptionDisplayRhythmErrors, false, 1);
        m_part.Layout();
    }

    // Draws the staff of bar 0 on a white image and answers one pixel, so a background colour
    // shows as a difference from white. Each call uses a new image and context, which leaves the
    // model's state as the one thing carried over between calls.
    QRgb DrawAndProbe(int nFlags, bool bPrinting)
    {
        QImage image(1000, 1400, QImage::Format_ARGB32);
        image.fill(Qt::white);
        auto* pPainter = new QPainter(&image);
        CDC dc;
        dc.Attach(pPainter);
        ScoreDrawContext context;
        context.SetScale(1.0);
        context.Attach(&dc, false, bPrinting);
        context.ResetGeometry(1);
        PageLayout* pPage = m_part.Pages()[0];
        pPage->PlaceInView(context);
        StaffRowLayout* pRow = m_part.Line(0, 0)->GetRows()[0];
        context.SetCurrentObject(pRow);
        context.MoveToStaffX();
        m_part.Measure(0, 0)->DrawStaff(context, nFlags, pRow, false);
        // Halfway between the top line at 0x8008 and the next at 0x8006, so that the sample misses
        // the lines themselves.
        const int y = (context.PositionToY(0x8008) + context.PositionToY(0x8006)) / 2;
        const int x = context.DeviceX(m_part.Bar(0)->GetJustifiedWidth() / 2);
        context.Detach();
        // Detach returns the painter, and deleting it here ends painting before the pixel is read
        // and while the image still exists.
        delete dc.Detach();
        return image.pixel(x, y);
    }

    // Declared first so that the application exists before the part is built and goes after it.
    bvtest::ScopedGuiApp m_app;
    LayoutFixture m_part;
};

TEST_F(StaffColourTest, RhythmErrorsShowOnlyOnScreenWithTheOptionOnAndNotForPlainDrawing)
{
    const QRgb white = qRgb(255, 255, 255);
    EXPECT_EQ(DrawAndProbe(0, false), white);
    m_part.Measure(0, 0)->SetDurationError(true);
    // Kept as a reference: the selection colour below must differ from this one as well as from
    // white.
    const QRgb warning = DrawAndProbe(0, false);
    EXPECT_NE(warning, white);
    EXPECT_EQ(DrawAndProbe(0x80, false), white);
    EXPECT_EQ(DrawAndProbe(0, true), white);
    m_part.Doc().Properties().SetOptionInt(kOptionDisplayRhythmErrors, 0);
    EXPECT_EQ(DrawAndProbe(0, false), white);
    // The option is off by now, so a colour seen from here on comes from the selection; flag 0x80
    // suppresses that too.
    m_part.Measure(0, 0)->SelectWhole();
    EXPECT_NE(DrawAndProbe(0, false), white);
    EXPECT_NE(DrawAndProbe(0, false), warning);
    EXPECT_EQ(DrawAndProbe(0x80, false), white);
}

} // namespace
