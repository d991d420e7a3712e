// Lyric lines drawn with a laid-out page: syllables at their events, hyphens
// and extenders between them, nothing for the line being edited or when the
// document hides lyrics.
#include "LayoutTestSupport.h"

#include "Score/Chunks/LyricData.h"
#include "Score/Chunks/VerticalEventChunk.h"
#include "Score/Model/Measure.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace bv;
using layouttest::LayoutFixture;

// Records the lyric calls in the order they arrive instead of drawing them. Each call adds one
// entry to lyrics, bases and offsets, so the same index in the three vectors refers to the same
// call.
class LyricRecordingContext : public layouttest::RecordingContext
{
public:
    void DrawLyric(int x, int lyricBase, int lineIndex, int lyricOffset, const CString& text) override
    {
        // A syllable has one x, stored as both ends, so texts and fills fit in one ordered list of
        // marks.
        lyrics.push_back({"text", lineIndex, x, x, text.GetString()});
        bases.push_back(lyricBase);
        offsets.push_back(lyricOffset);
    }
    void DrawLyricFill(int x1, int x2, int lyricBase, int lineIndex, int lyricOffset, const CString& fillText,
                       bool snap) override
    {
        lyrics.push_back({"fill", lineIndex, x1, x2, fillText.GetString()});
        bases.push_back(lyricBase);
        offsets.push_back(lyricOffset);
        // Stays true once any fill asked for snapping, so one check after drawing covers every
        // fill.
        snapped = snapped || snap;
    }

    struct Mark
    {
        std::string what;
        int line;
        int x1;
        int x2;
        std::string text;
        // Compares all five fields, which lets a test compare the whole recorded list with an
        // expected one.
        bool operator==(const Mark&) const = default;
    };
    std::vector<Mark> lyrics;
    std::vector<int> bases;
    std::vector<int> offsets;
    bool snapped = false;
};

// Lets a failed comparison print readable marks.
std::ostream& operator<<(std::ostream& out, const LyricRecordingContext::Mark& m)
{
    return out << m.what << " line " << m.line << " " << m.x1 << ".." << m.x2 << " '" << m.text << "'";
}

// One staff of two bars; four events in the first bar carry two lines.
class LyricDrawingTest : public ::testing::Test
{
protected:
    LyricDrawingTest() : m_part(1, 2)
    {
        m_part.UsePages(32000, 1000000, 1000);
        // Starts with the option at 0, under which lyrics are drawn; a test hides them by setting
        // it to 1.
        m_part.Doc().Properties().RegisterInt(kOptionLyric, false, 0);
        const struct
        {
            std::int32_t position;
            const char* line0;
            char kind0;
            const char* line1;
            char kind1;
        } events[] = {
            {4000, "glo", '-', "ah", '_'},
            {12000, "-", ' ', "_", ' '},
            {20000, "ri", '-', "", ' '},
            {28000, "a", ' ', "oh", '_'},
        };
        for (const auto& e : events) {
            CVerticalEventChunk* pEvent = InsertVerticalEvent(nullptr, m_part.Measure(0, 0), e.position);
            // Widths as the text measuring leaves them.
            LyricEntry first = MakeLyric(e.line0, e.kind0, 0);
            // A bare "-" or "_" gets width 0 and a syllable 100 per character here, so "glo" is
            // 300 wide. The second line uses 120, so "oh" is 240, and mixing up the two lines
            // would show in the positions.
            first.m_nValue1 = Bare(e.line0) ? 0 : 100 * static_cast<int>(std::string(e.line0).size());
            LyricEntry second = MakeLyric(e.line1, e.kind1, 1);
            second.m_nValue1 = Bare(e.line1) ? 0 : 120 * static_cast<int>(std::string(e.line1).size());
            pEvent->SetLyric(first, 0);
            pEvent->SetLyric(second, 1);
            m_events.push_back(pEvent);
        }
    }

    static bool Bare(const std::string& text) { return text == "_" || text == "-"; }

    // Lays out again on each call, so changes made to events or options since the last drawing
    // take effect. All pages are placed in the view before the first one is drawn.
    void DrawAll(ScoreDrawContext& context)
    {
        m_part.Layout();
        context.ResetGeometry(1);
        for (PageLayout* pPage : m_part.Pages())
            pPage->PlaceInView(context);
        for (PageLayout* pPage : m_part.Pages())
            pPage->Draw(context, nullptr, nullptr);
    }

    StaffRowLayout* Row() { return m_part.Line(0, 0)->GetRows().at(0); }

    // The x the row gives the event's lyric item.
    int X(int n)
    {
        // The index is negative when the event has no lyric item. The check reports that, and the
        // guard below keeps the negative index away from hitRects. X is meaningful only after
        // DrawAll has laid out the row.
        const int nIndex = Row()->IndexOfLyricRect(m_events.at(static_cast<std::size_t>(n)));
        EXPECT_GE(nIndex, 0);
        return nIndex < 0 ? 0 : m_part.Pools().hitRects[nIndex].left;
    }
    int Width(int n, int nLine) { return LyricWidth(m_events.at(static_cast<std::size_t>(n))->GetLyric(nLine)); }
    // Adds the widths of the row's measures, which gives the right end when x is counted from the
    // row's start.
    int RowEnd()
    {
        int nSum = 0;
        for (const CMeasure* pMeasure : Row()->GetMeasures())
            nSum += pMeasure->GetSystemWidth();
        return nSum;
    }

    LayoutFixture m_part;
    std::vector<CVerticalEventChunk*> m_events;
};

using Mark = LyricRecordingContext::Mark;

TEST_F(LyricDrawingTest, SyllablesHyphensAndExtendersStandWhereTheRowPutsTheirEvents)
{
    LyricRecordingContext context;
    DrawAll(context);
    // Stops here if the items are missing, since the x lookups below depend on them. The order and
    // width checks that follow make sure there is real space for the hyphen and the extender.
    ASSERT_EQ(Row()->GetLyricList().size(), 4u) << "each event with lyrics has one lyric item";
    ASSERT_LT(X(0), X(1));
    ASSERT_LT(X(2), X(3));
    ASSERT_GT(Width(0, 1), 0);
    ASSERT_GT(Width(2, 0), 0);

    const std::vector<Mark> expected = {
        // "glo" before a bare "-": no hyphen of its own.
        {"text", 0, X(0), X(0), "glo"},
        {"text", 1, X(0), X(0), "ah"},
        {"text", 0, X(1), X(1), "-"},
        // The continuation runs from the end of "ah" to its own event.
        {"fill", 1, X(0) + Width(0, 1) / 2, X(1), "_"},
        // "ri" is followed by a hyphen halfway to the start of "a".
        {"text", 0, X(2), X(2), "ri"},
        {"text", 0, ((X(2) + Width(2, 0) / 2) + (X(3) - Width(3, 0) / 2)) / 2,
         ((X(2) + Width(2, 0) / 2) + (X(3) - Width(3, 0) / 2)) / 2, "-"},
        {"text", 0, X(3), X(3), "a"},
        // The held "oh" ends the row: its extender reaches halfway to the
        // row's end.
        {"text", 1, X(3), X(3), "oh"},
        {"fill", 1, X(3) + Width(3, 1) / 2, X(3) + (RowEnd() - X(3)) / 2, "_"},
    };
    EXPECT_EQ(context.lyrics, expected);
    EXPECT_FALSE(context.snapped);
    // Every mark sits on the measure's lyric base, without an offset.
    for (int nBase : context.bases)
        EXPECT_EQ(nBase, m_part.Measure(0, 0)->GetParam(MEASUREPARAM_VALUE3));
    for (int nOffset : context.offsets)
        EXPECT_EQ(nOffset, 0);
}

TEST_F(LyricDrawingTest, TheEditedLineAndHiddenLyricsAreNotDrawn)
{
    m_events[2]->SetEditedLyricLine(0);
    LyricRecordingContext editing;
    DrawAll(editing);
    for (const Mark& mark : editing.lyrics) {
        EXPECT_NE(mark.text, "ri");
        EXPECT_FALSE(mark.line == 0 && mark.x1 > X(2) && mark.x1 < X(3)) << "no hyphen after the edited syllable";
    }
    // The nine marks of the full drawing less "ri" and its hyphen.
    EXPECT_EQ(editing.lyrics.size(), 7u);

    // Ends the editing state first, so that the empty result below comes from the option alone.
    m_events[2]->SetEditedLyricLine(-1);
    m_part.Doc().Properties().SetOptionInt(kOptionLyric, 1);
    // A fresh recorder is needed because marks pile up across drawings.
    LyricRecordingContext hidden;
    DrawAll(hidden);
    EXPECT_TRUE(hidden.lyrics.empty());
}

TEST_F(LyricDrawingTest, AnEventWithoutLyricsHasNoLyricItem)
{
    // Empties both lines of all four events. The row's list is then read directly, because X would
    // fail its own check for an event without an item.
    for (CVerticalEventChunk* pEvent : m_events) {
        pEvent->SetLyric(EmptyLyric(), 1);
        pEvent->SetLyric(EmptyLyric(), 0);
    }
    LyricRecordingContext context;
    DrawAll(context);
    EXPECT_TRUE(Row()->GetLyricList().empty());
    EXPECT_TRUE(context.lyrics.empty());
}

} // namespace
