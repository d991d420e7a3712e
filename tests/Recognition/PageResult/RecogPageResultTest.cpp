// The page result: bars and measures from a page's staves, margins, bar
// splits, cursors and staff-position values, and page scores built by
// several workers at once.
#include "Recognition/PageResult/RecogPageResult.h"

#include "Mac/MacMFC/SettingsServices.h"
#include "Recognition/PageStructure/StaveList.h"
#include "Score/Model/EnfObjectFactory.h"
#include "Score/Model/Measure.h"
#include "Score/Model/Part.h"
#include "Score/Model/Score.h"
#include "Score/Model/Staff.h"
#include "Score/Model/System.h"
#include "Score/Model/SystemManager.h"
#include "Score/Chunks/DynaSymbolChunk.h"
#include "Score/Chunks/DynamicLongChunk.h"
#include "Score/Chunks/LongChunk.h"
#include "Score/Chunks/OttavaChunk.h"
#include "Score/Chunks/TempoLineChunk.h"
#include "Score/Chunks/FrameChunks.h"
#include "Score/Chunks/PedalChunks.h"
#include "Score/Chunks/TempoChunks.h"
#include "Score/Chunks/ArpeggioChunk.h"
#include "Score/Chunks/BeamChunk.h"
#include "Score/Chunks/LongPedalChunk.h"
#include "Score/Chunks/NoteChunk.h"
#include "Score/Chunks/OssiaChunk.h"
#include "Score/Chunks/RestChunk.h"
#include "Score/Chunks/SlurChunk.h"
#include "Score/Chunks/StemChunk.h"
#include "Score/Chunks/TieChunk.h"
#include "Score/Chunks/TupletChunk.h"
#include "Score/Chunks/VerticalEventChunk.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <thread>

namespace {

using namespace bv;

// Settings held in memory, which the tests install instead of the program's own. An id that was
// not stored reads as -1 through the int getter and as false through the bool getter.
class MapSettings : public ISettingsOwner
{
public:
    // The count test comes first because operator[] would insert a zero for a missing id, and
    // later reads would then give 0 instead of -1.
    int GetSettingInt(UINT nId) override { return values.count(nId) ? values[nId] : -1; }
    void SetSettingInt(UINT nId, int nValue) override { values[nId] = nValue; }
    // Looks in the map itself rather than calling GetSettingInt, whose -1 for a missing id would
    // count as true.
    BOOL GetSettingBool(UINT nId) override { return values.count(nId) && values[nId] != 0; }
    void SetSettingBool(UINT nId, BOOL bValue) override { values[nId] = bValue ? 1 : 0; }
    // Public, so that the scoped classes below can fill it by id before they install it.
    std::map<UINT, int> values;
};

// Installs settings with staff linking on or off for the test's duration.
class ScopedLinking
{
public:
    // Stores the setting first and then installs the provider, so the first query already sees the
    // value. The lambda holds this object's address, which ties the provider to the object's
    // lifetime.
    explicit ScopedLinking(bool bFromTop)
    {
        m_settings.values[kSettingStaffLinking] = bFromTop ? 1 : 0;
        m_previous = SetSettingsOwnerProvider([this]() -> ISettingsOwner* { return &m_settings; });
    }
    // The body runs before m_settings is destroyed, so the provider is swapped back while the map
    // it points to still exists. Nested scopes have to end in reverse order, as block scoping
    // makes them do.
    ~ScopedLinking() { SetSettingsOwnerProvider(m_previous); }
    // A copy would restore the old provider a second time, while the installed lambda still
    // pointed at the first object's settings.
    ScopedLinking(const ScopedLinking&) = delete;
    ScopedLinking& operator=(const ScopedLinking&) = delete;

private:
    MapSettings m_settings;
    SettingsOwnerProvider m_previous;
};

// One stave as a test describes it, in page pixels. The defaults give five level lines at y 400,
// 420, 440, 460 and 480 from x 300 to 2300, so the stave is 80 px high and is a system of its own.
struct StaveSpec
{
    int left = 300;
    int right = 2300;
    int top = 400;
    int spacing = 20;
    // The height follows as (lines - 1) * spacing; a single line has height 0.
    int lines = 5;
    // 4 joins the stave to the next record's system and 0 ends the system, so two default specs in
    // a row make two systems.
    int system = 0;   // word 0
    // In a piano pair the upper stave holds 4 and the lower one 8, here and in the brace word.
    int closing = 0;  // word 1
    int bracket = 0;  // word 3
    int brace = 0;    // word 5
};

// Turns the specs into the record list that AddSystems reads, one record per spec in the same
// order. The order matters: a stave's number on the page is its index here. No bounds are checked,
// so the specs must fit the list's record array and the lines must fit a sample.
StaveList MakeStaves(const std::vector<StaveSpec>& specs)
{
    // The braces value-initialise the list, so words not written below, such as kSwOssia, do not
    // hold leftovers. The ossia test sets that word itself afterwards.
    StaveList list{};
    list.count = static_cast<int>(specs.size());
    for (std::size_t i = 0; i < specs.size(); ++i) {
        const StaveSpec& s = specs[i];
        StaveRecord& r = list.records[i];
        r.w[kSwSystem] = s.system;
        r.w[kSwClosing] = s.closing;
        r.w[kSwBracket] = s.bracket;
        r.w[kSwBrace] = s.brace;
        r.w[kSwSpacing] = s.spacing;
        r.w[kSwLeft] = s.left;
        r.w[kSwRight] = s.right;
        // Must agree with the loop below, which writes one sample at the left end and one at the
        // right. Both get the same line heights, so the stave is level.
        r.w[kSwSampleCount] = 2;
        for (int k = 0; k < 2; ++k) {
            // A sample is its x, the number of lines and then the y of each line from the top. The
            // default stave's first sample reads 300, 5, 400, 420, 440, 460, 480.
            std::int32_t* p = r.Sample(k);
            p[0] = k == 0 ? s.left : s.right;
            p[1] = s.lines;
            for (int l = 0; l < s.lines; ++l)
                p[2 + l] = s.top + l * s.spacing;
        }
    }
    return list;
}

// A page score with its own counter and a page result that has started a
// part and a 2550 x 3300 page at 300 dpi.
struct PageFixture
{
    // The order of the calls matters: the score gets its counter before anything is made in it,
    // the result is built on that score, and a part is started before its page.
    explicit PageFixture(UINT nFirstId = 0)
    {
        score.UseOwnIdCounter(nFirstId);
        result = std::make_unique<CRecogPageResult>(&score, nullptr);
        result->StartPart();
        PageFormat format;
        // 2550 px at 300 dpi are 8.5 inches. With 9144 units to the inch that is a width of 77724
        // units, and 3300 px give a height of 100584.
        format.SetSizeFromPixels(2550, 3300, 300);
        result->StartPage(CString(), 1, format, 300);
    }
    CSystemManager* Manager() const { return result->GetPart()->GetManager(); }
    // Bars are numbered through the whole part, not within a system. A split inserts its new bar
    // right after the old one, so the indices of later bars move up by one.
    CSystem* Bar(int n) const { return Manager()->GetSystem(n); }

    // Declared before the result, which was given its address: members are destroyed in reverse
    // order, so the result goes first.
    CScore score;
    std::unique_ptr<CRecogPageResult> result;
};

// Builds braced two-stave systems. With the defaults, system i has its staves at 400 + 600 * i and
// 200 px below that: 400 and 600, 1000 and 1200, 1600 and 1800. That leaves gaps of 120 px inside
// a system and 320 px between systems.
std::vector<StaveSpec> PianoSystems(int nSystems, int nFirstTop = 400, int nStep = 600)
{
    std::vector<StaveSpec> specs;
    for (int i = 0; i < nSystems; ++i) {
        StaveSpec upper;
        upper.top = nFirstTop + i * nStep;
        upper.system = 4;
        upper.closing = 4;
        upper.brace = 4;
        // Copied after the upper stave is filled in, so the lower one differs just in the words
        // overwritten below.
        StaveSpec lower = upper;
        lower.top = upper.top + 200;
        lower.system = 0;
        lower.closing = 8;
        lower.brace = 8;
        specs.push_back(upper);
        specs.push_back(lower);
    }
    return specs;
}

// Checks the same bars twice: before FinishPage the distances to the page edges sit in the bars as
// indents and in the measures as spaces, and afterwards they have moved into the page format's
// margins.
TEST(RecogPageResult, SystemsBecomeBarsWithMeasuresAndThePageGetsItsMargins)
{
    ScopedLinking linking(false);
    PageFixture f;
    EXPECT_EQ(f.result->GetPageFormat().width, 77724);
    EXPECT_EQ(f.result->GetPageFormat().height, 100584);
    const StaveList staves = MakeStaves(PianoSystems(3));
    f.result->AddSystems(staves);

    ASSERT_EQ(f.Manager()->GetSystemCount(), 3) << "one bar per system";
    ASSERT_EQ(f.Manager()->GetStaffCount(), 2);
    EXPECT_EQ(f.result->GetPageSystems()->StaveCount(), 6);
    // The stave's 2000 px are 60960 units, and its left end at 300 px is 9144 units, one inch.
    const std::int32_t w = 2000 * 9144 / 300;
    const std::int32_t d = 300 * 9144 / 300;
    for (int b = 0; b < 3; ++b) {
        const CSystem* pBar = f.Bar(b);
        EXPECT_EQ(pBar->GetNominalWidth(), w);
        EXPECT_EQ(pBar->GetParam(SYSPARAM_LEFT_INDENT), d);
        // What is left of the page width less one unit: 77724 - 9144 - 60960 - 1 = 7619.
        EXPECT_EQ(pBar->GetParam(SYSPARAM_RIGHT_INDENT), 77724 - d - w - 1);
        for (int m = 0; m < 2; ++m) {
            const CMeasure* pMeasure = pBar->GetMeasure(m);
            EXPECT_TRUE(pMeasure->IsShown());
            // The rectangle runs from the top line to the bottom line. For bar 1 and measure 1 the
            // top is 400 + 600 + 200 = 1200 and the bottom is 1280.
            EXPECT_EQ(pMeasure->GetRecogRect().rect, CRect(300, 400 + b * 600 + m * 200, 2300, 480 + b * 600 + m * 200));
            EXPECT_EQ(pMeasure->GetRecogRect().page, 0);
            // Integer division cuts 609.6 to 609.
            EXPECT_EQ(pMeasure->GetParam(MEASUREPARAM_STAFF_SPACE), 20 * 9144 / 300);
            EXPECT_EQ(pMeasure->GetParam(MEASUREPARAM_LINE_COUNT), 5);
        }
    }
    // Braced pairs with their closing barlines.
    // (Bit 1, the barline group, is the new staff's own.)
    EXPECT_EQ(f.Manager()->GetStaff(0)->GetGroupingFlags() & ~1u, 0x2u | 0x100u | 0x200u);
    // Both staves carry 0x100. The upper one adds 0x2 and 0x200, the lower one 0x4 and 0x400. Bit
    // 1 is masked out, since it does not come from the records.
    EXPECT_EQ(f.Manager()->GetStaff(1)->GetGroupingFlags() & ~1u, 0x4u | 0x100u | 0x400u);
    // Vertical spaces: halves of the gaps, the whole distance above the first.
    const CMeasure* pTop = f.Bar(0)->GetMeasure(0);
    // The first stave has no neighbour above, so it takes the full 400 px, 12192 units.
    EXPECT_EQ(pTop->GetParam(MEASUREPARAM_SPACE_ABOVE), 400 * 9144 / 300);
    // The gap from 480 to 600 is 120 px or 3657 units, and the half of it belonging to this
    // measure is 1828.
    EXPECT_EQ(pTop->GetParam(MEASUREPARAM_SPACE_BELOW), 120 * 9144 / 300 / 2);
    // The gap to the next system, 680 to 1000, is shared in the same way: 320 px are 9753 units,
    // half of them 4876.
    EXPECT_EQ(f.Bar(0)->GetMeasure(1)->GetParam(MEASUREPARAM_SPACE_BELOW), 320 * 9144 / 300 / 2);

    // Moves the distances common to the bars into the margins. It also drops the page's stave
    // list, so whatever needs a cursor or GetPageSystems has to come before it.
    f.result->FinishPage();
    EXPECT_EQ(f.result->GetPageSystems(), nullptr);
    const PageFormatList* pFormats = f.result->GetPart()->GetPageFormatList();
    ASSERT_EQ(pFormats->GetRecognizedCount(), 1);
    const PageFormat& format = f.result->GetPageFormat();
    EXPECT_EQ(format.leftMargin, d);
    EXPECT_EQ(format.rightMargin, 77724 - d - w - 1);
    EXPECT_EQ(format.topMargin, 6858) << "the top margin is at most three quarters of an inch";
    // What exceeds the largest top margin stays with the measure: 12192 - 6858 = 5334.
    EXPECT_EQ(pTop->GetParam(MEASUREPARAM_SPACE_ABOVE), 400 * 9144 / 300 - 6858);
    // 1880 px to the last stave's bottom: far more than four spaces and
    // three quarters of an inch below it.
    EXPECT_EQ(format.bottomMargin, 6858);
    const CMeasure* pLast = f.Bar(2)->GetMeasure(1);
    // The last stave ends at 1880 px or 57302 units, which leaves 100584 - 57302 - 6858 = 36424
    // units between it and the margin.
    EXPECT_EQ(pLast->GetParam(MEASUREPARAM_SPACE_BELOW), 100584 - 1880 * 9144 / 300 - 6858);
    for (int b = 0; b < 3; ++b) {
        EXPECT_EQ(f.Bar(b)->GetParam(SYSPARAM_LEFT_INDENT), 0);
        // A quarter of an inch less the left margin: 2286 - 9144 = -6858, so the offset is
        // negative.
        EXPECT_EQ(f.Bar(b)->GetParam(SYSPARAM_NAMES_OFFSET), 2286 - d);
        EXPECT_EQ(f.Bar(b)->GetParam(SYSPARAM_RIGHT_INDENT), 0);
    }
    EXPECT_EQ(f.result->GetStatistics().systemsAdded, 3);
    EXPECT_EQ(f.result->GetStatistics().maxStaves, 2);
    EXPECT_EQ(f.result->GetStatistics().maxStavesCount, 3);
    EXPECT_EQ(f.result->GetStatistics().pagesFinished, 1);
}

// Which staff rows a system shows when it has fewer or more staves than
// the part, with staff linking counted from the top or from the bottom.
TEST(RecogPageResult, SystemsWithOtherStaffCountsShowTheirRows)
{
    struct Case
    {
        bool fromTop;
        std::vector<int> staffCounts;
        std::vector<std::vector<bool>> shown;  // per bar, per staff row
    };
    // With rows counted from the bottom, a single stave after a pair fills row 1 and hides row 0;
    // counted from the top it fills row 0 and hides row 1.
    const std::vector<Case> cases = {
        {false, {2, 1}, {{true, true}, {false, true}}},
        {true, {2, 1}, {{true, true}, {true, false}}},
        // A third staff arrives at the top (bottom with linking); the earlier
        // bars get hidden rows for it.
        {false, {2, 3}, {{false, true, true}, {true, true, true}}},
        {true, {2, 3}, {{true, true, false}, {true, true, true}}},
    };
    for (const Case& c : cases) {
        ScopedLinking linking(c.fromTop);
        PageFixture f;
        std::vector<StaveSpec> specs;
        // Staves step down by 200 px, with 200 more between systems. For counts 2 and 3 the tops
        // are 300 and 500, then 900, 1100 and 1300.
        int top = 300;
        for (int n : c.staffCounts) {
            for (int i = 0; i < n; ++i) {
                StaveSpec s;
                s.top = top;
                // All but the last stave of a system are joined to the next one; the 0 on the last
                // closes the system.
                s.system = i + 1 < n ? 4 : 0;
                specs.push_back(s);
                top += 200;
            }
            top += 200;
        }
        f.result->AddSystems(MakeStaves(specs));
        // The last case row has the part's final staff count, also where the second system is the
        // smaller one.
        const std::size_t nRows = c.shown.back().size();
        ASSERT_EQ(f.Manager()->GetStaffCount(), static_cast<int>(nRows));
        for (std::size_t b = 0; b < c.shown.size(); ++b) {
            for (std::size_t m = 0; m < nRows; ++m) {
                const CMeasure* pMeasure = f.Bar(static_cast<int>(b))->GetMeasure(static_cast<int>(m));
                ASSERT_NE(pMeasure, nullptr);
                EXPECT_EQ(pMeasure->IsShown(), c.shown[b][m])
                    << "from top " << c.fromTop << " bar " << b << " row " << m;
                // Covers just the cases in which the part grew. The rows put into the earlier bar
                // afterwards must take up no vertical space.
                if (!c.shown[b][m] && c.staffCounts.back() > c.staffCounts.front()) {
                    EXPECT_EQ(pMeasure->GetParam(MEASUREPARAM_SPACE_ABOVE), 0);
                    EXPECT_EQ(pMeasure->GetParam(MEASUREPARAM_SPACE_BELOW), 0);
                }
            }
        }
        // The shown rows carry the records in order: the second system's
        // first shown measure has its first stave's rectangle.
        const CMeasure* pFirstShown = f.Bar(1)->GetFirstShownMeasure();
        // The first system's stave count is also the index of the second system's first record.
        // For counts 2 and 3 this is specs[2], with its top at 900.
        EXPECT_EQ(pFirstShown->GetRecogRect().rect.top, specs[static_cast<std::size_t>(c.staffCounts[0])].top);
    }
}

// Staves with fewer than five lines get a rectangle of four spaces around their middle, so that
// later steps can work with a usual stave height. Two of them close together then overlap, and the
// overlap must end up as a negative space of the bar, not of the measure.
TEST(RecogPageResult, FewLinesWidenTheStaveAndOverlapsGoToTheBar)
{
    ScopedLinking linking(false);
    PageFixture f;
    StaveSpec three;
    three.lines = 3;
    three.top = 500;
    StaveSpec one;
    one.lines = 1;
    one.top = 560;  // its widened rectangle overlaps the stave above
    f.result->AddSystems(MakeStaves({three, one}));
    const PageStave* pThree = f.result->GetPageSystems()->StaveByNumber(0);
    ASSERT_NE(pThree, nullptr);
    // Three lines span 500 to 540. One space of 20 px is added on both sides, giving 480 to 560,
    // which is 80 px as with five lines.
    EXPECT_EQ(pThree->rect.top, 500 - 20);
    EXPECT_EQ(pThree->rect.bottom, 540 + 20);
    EXPECT_EQ(pThree->lineCount, 3);
    const PageStave* pOne = f.result->GetPageSystems()->StaveByNumber(1);
    // A single line has no height, so two spaces are added on both sides: 520 to 600.
    EXPECT_EQ(pOne->rect.top, 560 - 40);
    // Line spacing of one line: the record's spacing; of three: height / 2.
    EXPECT_EQ(f.Bar(0)->GetMeasure(0)->GetParam(MEASUREPARAM_STAFF_SPACE), 20 * 9144 / 300);
    EXPECT_EQ(f.Bar(1)->GetMeasure(0)->GetParam(MEASUREPARAM_STAFF_SPACE), 20 * 9144 / 300);
    EXPECT_EQ(f.Bar(1)->GetMeasure(0)->GetParam(MEASUREPARAM_LINE_COUNT), 1);
    // The second system starts 40 px above the first one's bottom.
    EXPECT_EQ(f.Bar(1)->GetParam(SYSPARAM_SPACE_ABOVE), (520 - 560) * 9144 / 300);
    // The overlap of 40 px is held by the bar as -1219 units, and the measure's own space stays at
    // 0 rather than going negative.
    EXPECT_EQ(f.Bar(1)->GetMeasure(0)->GetParam(MEASUREPARAM_SPACE_ABOVE), 0);
    EXPECT_EQ(f.Bar(0)->GetParam(SYSPARAM_SPACE_ABOVE), 0);
}

// Follows one bar through a split: barlines close to an end return the bar's existing barline, one
// further in makes a new bar, and BarAt then finds the right half from an offset.
TEST(RecogPageResult, SplittingABarAtABarline)
{
    ScopedLinking linking(false);
    PageFixture f;
    f.result->AddSystems(MakeStaves(PianoSystems(2)));
    // Slot 0 selects the system that SplitBarAt and BarAt work in. The pixel offsets passed to
    // SplitBarAt count from that system's left end, not from the page's.
    ASSERT_TRUE(f.result->SeekMeasure(0, 0));
    CSystem* pFirst = f.Bar(0);
    const std::int32_t w = pFirst->GetNominalWidth();
    // Half a stave height is 40 px: barlines near the ends are the bar's own.
    EXPECT_EQ(f.result->SplitBarAt(0, 30, -1), pFirst->GetBeginBarline());
    // 1970 is 30 px short of the stave's 2000, within the 40 px allowed, so no bar is made.
    EXPECT_EQ(f.result->SplitBarAt(0, 1970, -1), pFirst->GetEndBarline());
    // 1900 lies 100 px before the end, outside the usual 40 but inside the 150 passed here. The -1
    // of the other calls leaves the usual tolerance in force.
    EXPECT_EQ(f.result->SplitBarAt(0, 1900, 150), pFirst->GetEndBarline()) << "end tolerance at the line's end";
    EXPECT_EQ(f.Manager()->GetSystemCount(), 2);

    // Offset 500 is page x 800. The returned barline is shared: it ends the old bar and begins the
    // new one, so a change to it shows in both.
    CBarlineChunk* pBarline = f.result->SplitBarAt(0, 500, -1);
    ASSERT_EQ(f.Manager()->GetSystemCount(), 3);
    CSystem* pNew = f.Bar(1);
    ASSERT_NE(pBarline, nullptr);
    EXPECT_EQ(pBarline, pNew->GetBeginBarline());
    EXPECT_EQ(pBarline, pFirst->GetEndBarline());
    // 500 px are 15240 units, so the old bar keeps 15240 and the new one gets the remaining 45720
    // of 60960. The two widths must add up to the old width.
    const std::int32_t o = 500 * 9144 / 300;
    EXPECT_EQ(pFirst->GetNominalWidth(), o);
    EXPECT_EQ(pNew->GetNominalWidth(), w - o);
    for (int m = 0; m < 2; ++m) {
        // Maps the split from units back to page pixels through the bar's width: 300 + 15240 *
        // 2000 / 60960 = 800. The product is formed in 64 bits, so that it cannot overflow for
        // wide bars.
        const std::int32_t xSplit = 300 + static_cast<std::int32_t>(static_cast<std::int64_t>(o) * 2000 / w);
        EXPECT_EQ(pFirst->GetMeasure(m)->GetRecogRect().rect.right, xSplit);
        EXPECT_EQ(pNew->GetMeasure(m)->GetRecogRect().rect.left, xSplit);
        EXPECT_EQ(pNew->GetMeasure(m)->GetRecogRect().rect.right, 2300);
        EXPECT_TRUE(pNew->GetMeasure(m)->IsShown());
        EXPECT_EQ(pNew->GetMeasure(m)->GetParam(MEASUREPARAM_STAFF_SPACE),
                  pFirst->GetMeasure(m)->GetParam(MEASUREPARAM_STAFF_SPACE));
    }
    std::int32_t nOffset = 0;
    // The offset passed in counts from the system's start; the one handed back counts from the
    // start of the bar found.
    EXPECT_EQ(f.result->BarAt(0, o + 100, nOffset), pNew);
    EXPECT_EQ(nOffset, 100);
    // An offset past the end stays in the last bar of the slot's system, and the excess is kept:
    // 60960 + 5000 - 15240 = 50720.
    EXPECT_EQ(f.result->BarAt(0, w + 5000, nOffset), pNew) << "never the next system's bar";
    EXPECT_EQ(nOffset, w + 5000 - o);
    // Left of the system the first bar is taken and the offset stays negative, so callers have to
    // allow for values below 0.
    EXPECT_EQ(f.result->BarAt(0, -50, nOffset), pFirst);
    EXPECT_EQ(nOffset, -50);
    EXPECT_TRUE(f.result->IsLastBarOfSystem(pNew));
    EXPECT_FALSE(f.result->IsLastBarOfSystem(pFirst));
    // The second system's bar is unchanged and found from its own cursor.
    ASSERT_TRUE(f.result->SeekMeasure(1, 2));
    // Stave 2 is the upper stave of the second system. Its bar had index 1 before the split and
    // now has index 2.
    EXPECT_EQ(f.result->BarAt(1, 10, nOffset), f.Bar(2));
}

TEST(RecogPageResult, CursorsWalkTheStavesInPageOrder)
{
    ScopedLinking linking(false);
    PageFixture f;
    std::vector<StaveSpec> specs = PianoSystems(2);
    StaveSpec single;
    single.top = 1800;
    specs.push_back(single);
    f.result->AddSystems(MakeStaves(specs));
    ASSERT_EQ(f.result->SystemCount(), 3);

    std::vector<int> tops;
    // After a reset the slot stands before the first system, so the first step forward lands on
    // system 0.
    f.result->ResetCursor(2);
    while (f.result->StepSystem(2, kCursorNext)) {
        // Walks the staves of the system just reached. Each system starts again at its upper
        // stave, although the inner loop has just run off the end of the previous one.
        while (f.result->StepMeasure(2, kCursorNext))
            tops.push_back(f.result->CurrentMeasure(2)->rect.top);
    }
    EXPECT_EQ(tops, (std::vector<int>{400, 600, 1000, 1200, 1800}));
    EXPECT_EQ(f.result->GetSystemCursor(2), -1) << "the walk ends reset";

    // Stave numbers run through the page while the measure cursor counts within a system: stave 3
    // is the second stave of system 1.
    EXPECT_TRUE(f.result->SeekMeasure(1, 3));
    EXPECT_EQ(f.result->GetSystemCursor(1), 1);
    EXPECT_EQ(f.result->GetMeasureCursor(1), 1);
    // The page has staves 0 to 4, so 5 is not found.
    EXPECT_FALSE(f.result->SeekMeasure(1, 5));
    EXPECT_EQ(f.result->GetMeasureCursor(1), 1) << "a failed seek leaves the slot";
    // A step back returns 1 while it still lands on a stave. The step before the first one returns
    // 0 and leaves the cursor at -1.
    EXPECT_EQ(f.result->StepMeasure(1, -1), 1);
    EXPECT_EQ(f.result->GetMeasureCursor(1), 0);
    EXPECT_EQ(f.result->StepMeasure(1, -1), 0);
    EXPECT_EQ(f.result->GetMeasureCursor(1), -1);
    EXPECT_EQ(f.result->StepSystem(1, -1), 0);
    EXPECT_EQ(f.result->GetSystemCursor(1), -1);
    f.result->ResetCursor(1);
    EXPECT_EQ(f.result->StepMeasure(1, kCursorNext), 0) << "no system under the slot";

    // A page height with the stave number expected from each of the two searches.
    struct YCase
    {
        int y;
        int near;
        int at;
    };
    // The two searches differ in a gap. 520 lies 40 px below stave 0 and 80 px above stave 1: the
    // near search stays with 0, the other moves on to 1. Above the first stave both give 0, and
    // below the last both give 4.
    for (const YCase& c : {YCase{0, 0, 0}, YCase{445, 0, 0}, YCase{520, 0, 1}, YCase{1240, 3, 3},
                           YCase{3000, 4, 4}}) {
        ASSERT_TRUE(f.result->SeekMeasureNearY(3, c.y));
        EXPECT_EQ(f.result->CurrentMeasure(3)->number, c.near) << "near y " << c.y;
        ASSERT_TRUE(f.result->SeekMeasureAtY(3, c.y));
        EXPECT_EQ(f.result->CurrentMeasure(3)->number, c.at) << "at y " << c.y;
    }
    f.result->CopyCursor(3, 0);
    EXPECT_EQ(f.result->GetSystemCursor(0), f.result->GetSystemCursor(3));
}

TEST(RecogPageResult, StaffPositionValues)
{
    // Five lines, 80 px high: a space of 20 px counts 512, a half space 256, and the bottom line
    // is 0x800000. So y 130, half a space above the middle at 140, gives 0x800400 + 256.
    PageStave five;
    five.rect = {0, 100, 500, 180};
    five.lineCount = 5;
    five.lineSpacing = 20;
    // The rectangle of one line has no height, so the scale has to come from lineSpacing. The line
    // itself counts as the middle, 0x800400; with 16 px a space, y 92 is half a space above it and
    // y 116 a whole space below.
    PageStave one;
    one.rect = {0, 100, 500, 100};
    one.lineCount = 1;
    one.lineSpacing = 16;
    struct Case
    {
        const PageStave* stave;
        int y;
        std::int32_t value;
    };
    for (const Case& c : {Case{&five, 140, 0x800400}, Case{&five, 180, 0x800000}, Case{&five, 100, 0x800800},
                          Case{&five, 130, 0x800400 + 256}, Case{&one, 100, 0x800400},
                          Case{&one, 92, 0x800400 + 256}, Case{&one, 116, 0x800400 - 512}}) {
        EXPECT_EQ(c.stave->StaffPositionValue(c.y), c.value) << "y " << c.y;
    }
    // Shifting out the low byte leaves whole half spaces: 0x8000 on the bottom line and 4 more on
    // the middle line.
    EXPECT_EQ(five.StaffPositionValue(180) >> 8, 0x8000) << "the bottom line";
    EXPECT_EQ(five.StaffPositionValue(140) >> 8, 0x8004) << "the middle line";
}

// A position is the offset's share of the bar behind the leading width, scaled to 32768: (offset -
// lead) * 32768 / (width - lead).
TEST(RecogPageResult, MeasurePositionsLeaveTheLeadingWidth)
{
    ScopedLinking linking(false);
    PageFixture f;
    f.result->AddSystems(MakeStaves({StaveSpec{}}));
    CMeasure* pMeasure = f.Bar(0)->GetMeasure(0);
    const std::int32_t W = f.Bar(0)->GetNominalWidth();
    EXPECT_EQ(CRecogPageResult::MeasurePosition(pMeasure, W / 2), 16384);
    // From here on the scale starts at 1000. An offset of 500 then lies inside the leading symbols
    // and comes out near -273, since the function does not clamp.
    pMeasure->SetLeadingWidth(1000);
    EXPECT_EQ(CRecogPageResult::MeasurePosition(pMeasure, 1000), 0);
    EXPECT_EQ(CRecogPageResult::MeasurePosition(pMeasure, W), 32768);
    EXPECT_LT(CRecogPageResult::MeasurePosition(pMeasure, 500), 0);
}

// Eight workers each fill a page score of their own; joined into the
// document's score and renumbered, every id is distinct and no page score
// made MIDI objects.
TEST(RecogPageResult, WorkersBuildTheirPagesApartAndTheMergeRenumbers)
{
    // Installed before the workers start and removed after they have been joined, so the settings
    // do not change while the pages are built.
    ScopedLinking linking(false);
    constexpr int kWorkers = 8;
    std::vector<std::unique_ptr<CScore>> pages;
    for (int i = 0; i < kWorkers; ++i) {
        pages.push_back(std::make_unique<CScore>());
        // With a counter for each page score the workers do not count on a common one. The price
        // is that ids repeat between pages until they are renumbered.
        pages.back()->UseOwnIdCounter(0);
    }
    const StaveList staves = MakeStaves(PianoSystems(3));
    std::vector<std::thread> workers;
    for (int i = 0; i < kWorkers; ++i) {
        // The loop index is captured by value, since it moves on while the thread runs. The page
        // vector is not resized after this point, so the references into it stay valid; the stave
        // list is shared as const.
        workers.emplace_back([&pages, &staves, i]() {
            CRecogPageResult result(pages[static_cast<std::size_t>(i)].get(), nullptr);
            result.StartPart();
            PageFormat format;
            format.SetSizeFromPixels(2550, 3300, 300);
            result.StartPage(CString(), 1, format, 300);
            result.AddSystems(staves);
            result.ResetCursor(0);
            // Puts slot 0 on the first system and its first stave, which the split and the symbol
            // adders below work from.
            result.StepSystem(0, 0);
            result.StepMeasure(0, 0);
            // Page x 1200. This turns the three bars of the page into four, as checked after the
            // merge.
            result.SplitBarAt(0, 900, -1);
            // Notation elements take their ids from the page's counter too.
            EXPECT_NE(result.AddStem(0, 700, 4, 0, true, nullptr), nullptr);
            // Goes on the stem that AddStem made just before, so the two calls cannot change
            // places.
            EXPECT_NE(result.AddNote(0x84, 0, 0, CRect(695, 435, 710, 445)), nullptr);
            EXPECT_NE(result.AddRest(0, 800, 4, 0, CRect(800, 430, 820, 450)), nullptr);
            EXPECT_NE(result.AddTuplet(0, CRect(690, 350, 830, 370), 3), nullptr);
            // The pedal crosses the split at x 1200, so its two ends lie in different bars.
            EXPECT_NE(result.AddLongPedal(0, CRect(600, 500, 1500, 540), {1000}), nullptr);
            result.FinishPage();
            result.EndPart();
        });
    }
    for (std::thread& t : workers)
        t.join();

    CScore document;
    document.UseOwnIdCounter(0);
    for (auto& pPage : pages) {
        ASSERT_EQ(pPage->GetPartCount(), 1);
        EXPECT_EQ(pPage->GetMidi(), nullptr);
        EXPECT_EQ(pPage->GetPart(0)->GetMidiPart(), nullptr);
        // The part is moved, not copied: the page score has none left afterwards.
        document.MergeRecognizedPart(pPage.get(), true, false);
        EXPECT_EQ(pPage->GetPartCount(), 0);
    }
    ASSERT_EQ(document.GetPartCount(), kWorkers);
    EnfObjectList objects;
    document.Gather(objects);
    // A local copy of the counter. Renumbering gives the gathered objects fresh ids, which replace
    // the ids the pages had in common.
    std::uint32_t counter = *document.GetIdCounter();
    objects.Renumber(counter);
    std::set<std::uint32_t> ids;
    for (int i = 0; i < objects.GetCount(); ++i)
        ids.insert(objects.GetAt(i)->GetId());
    // The set drops duplicates, so equal sizes mean that no two objects share an id.
    EXPECT_EQ(static_cast<int>(ids.size()), objects.GetCount());
    // A lower bound of ten objects a page, without which an empty gathering would pass the
    // comparison above.
    EXPECT_GE(objects.GetCount(), kWorkers * 10);
    // Every worker built the same page.
    for (int i = 0; i < kWorkers; ++i) {
        EXPECT_EQ(document.GetPart(i)->GetManager()->GetSystemCount(), 4);
        // The merged parts must count on the document's counter. Their old one belongs to the page
        // score, which may be gone sooner.
        EXPECT_EQ(document.GetPart(i)->GetManager()->GetIdCounter(), document.GetIdCounter());
    }
}

// The dump is also what other tests compare before and after a refused call, so it has to show the
// state that such a call could change.
TEST(RecogPageResult, TextDumpListsBarsMeasuresAndRectangles)
{
    ScopedLinking linking(false);
    PageFixture f;
    f.result->AddSystems(MakeStaves({StaveSpec{}}));
    const std::string text = PageScoreText(f.score);
    EXPECT_NE(text.find("part 0 staves 1 bars 1"), std::string::npos) << text;
    // 2000 px give width 60960; the indents are 9144 on the left and 77724 - 9144 - 60960 - 1 =
    // 7619 on the right, since the page is not finished yet.
    EXPECT_NE(text.find("bar 0 width 60960 params 9144 7619 0 0"), std::string::npos) << text;
    EXPECT_NE(text.find("measure 0 shown 1 rect 300,400,2300,480 page 0 lines 5 space 609"), std::string::npos)
        << text;
}

} // namespace

namespace {

// One single-stave system from x 300 to 2300, lines at 400..480, with slot
// 0 on it.
struct AdderFixture : PageFixture
{
    // The systems have to exist before a slot can be placed on one.
    AdderFixture()
    {
        result->AddSystems(MakeStaves({StaveSpec{}}));
        result->SeekMeasure(0, 0);
    }
    CMeasure* Measure() const { return Bar(0)->GetMeasure(0); }
    // Cuts to whole units, so a difference of two results may not equal the result of the
    // difference: Units(350) - Units(310) is 1220, but Units(40) is 1219. Expected values
    // therefore subtract converted page positions.
    std::int32_t Units(int px) const { return px * 9144 / 300; }
};

TEST(RecogPageAdders, ClefsWidenTheLeadingWidthAndChangesKeepTheirPlace)
{
    ScopedLinking linking(false);
    AdderFixture f;
    f.result->AddClef(0, CRect(310, 380, 350, 500), 2);
    // The gap before the clef plus the clef's width: 304 + 1220 = 1524 units, which is how far its
    // right edge lies from the stave's start.
    const std::int32_t nLead = f.Units(310) - f.Units(300) + f.Units(350) - f.Units(310);
    EXPECT_EQ(f.Measure()->GetLeadingWidth(), nLead);
    // Its right edge at 325 would give 762 units, less than the 1524 already there, so the leading
    // width must not shrink.
    f.result->AddClef(0, CRect(305, 380, 325, 500), 1);
    EXPECT_EQ(f.Measure()->GetLeadingWidth(), nLead) << "a second clef keeps the larger width";
    // 0x80 marks a clef change. Such a clef keeps its place in the measure, while the two before
    // it stand at position 0.
    f.result->AddClef(0, CRect(1300, 380, 1330, 500), 1 | 0x80);
    std::vector<std::pair<int, std::int32_t>> clefs;
    for (const CMeasureChunk* pChunk : f.Measure()->GetChunks()) {
        if (const auto* pClef = dynamic_cast<const CClefChunk*>(pChunk))
            clefs.emplace_back(pClef->GetKind(), pClef->GetPosition());
    }
    ASSERT_EQ(clefs.size(), 3u);
    EXPECT_EQ(clefs[0].second, 0);
    EXPECT_EQ(clefs[1].second, 0);
    EXPECT_EQ(clefs.back().first, 1) << "the change bit is not part of the kind";
    EXPECT_EQ(clefs.back().second, CRecogPageResult::MeasurePosition(f.Measure(), f.Units(1300) - f.Units(300)));
}

TEST(RecogPageAdders, JumpsOnOneBarlineAndEndings)
{
    ScopedLinking linking(false);
    AdderFixture f;
    CBarlineChunk* pEnd = f.Bar(0)->GetEndBarline();
    // Close to the stave's right end at 2300, so the jump belongs to the bar's end barline.
    const CRect nearEnd(2200, 300, 2260, 340);
    // A coda after a "to coda" on the same barline is dropped.
    ASSERT_NE(f.result->AddJump(0, nearEnd, 9), nullptr);
    EXPECT_EQ(f.result->AddJump(0, nearEnd, 8), nullptr);
    EXPECT_EQ(pEnd->GetJumpCount(), 1);
    // A "to coda" after a coda turns it.
    AdderFixture g;
    // A fresh page, so that the jumps already on the first one play no part.
    CBarlineChunk* pBegin = g.Bar(0)->GetBeginBarline();
    const CRect nearStart(320, 300, 380, 340);
    CJumpChunk* pCoda = g.result->AddJump(0, nearStart, 8);
    ASSERT_NE(pCoda, nullptr);
    // Returns the existing jump with its kind changed rather than a second one, so the barline
    // still has one jump and pointers held to it stay valid.
    EXPECT_EQ(g.result->AddJump(0, nearStart, 9), pCoda);
    EXPECT_EQ(pCoda->GetKind(), 9);
    EXPECT_EQ(pBegin->GetJumpCount(), 1);
    EXPECT_EQ(g.result->AddJump(0, nearStart, 9), nullptr) << "the turned coda is already there";
    // A jump of another kind may stand on the same barline; a repeat of the same kind is refused.
    EXPECT_EQ(g.result->AddJump(0, nearStart, 6)->GetBarline(), pBegin);
    EXPECT_EQ(g.result->AddJump(0, nearStart, 6), nullptr) << "one jump of a kind per barline";

    f.result->AddEnding(0, CRect(320, 300, 2250, 340), true, true, 0);
    EXPECT_EQ(f.Bar(0)->GetBeginBarline()->GetAltEndings(), 255u) << "ending 0 is stored as 255";
    EXPECT_TRUE(pEnd->IsAltEnd());
    // Overwrites the 255 from before and keeps the low byte: 0x102 becomes 2.
    f.result->AddEnding(0, CRect(320, 300, 900, 340), true, false, 0x102);
    EXPECT_EQ(f.Bar(0)->GetBeginBarline()->GetAltEndings(), 2u);
}

TEST(RecogPageAdders, PositionedSymbolsAndBarValues)
{
    ScopedLinking linking(false);
    AdderFixture f;
    CDynaSymbolChunk* pDynamic = f.result->AddDynamic(0, CRect(1300, 430, 1340, 450), 4);
    ASSERT_NE(pDynamic, nullptr);
    EXPECT_EQ(pDynamic->GetMeasure(), f.Measure());
    // The left edge decides the place: 1000 px into a stave of 2000 px, the middle of the measure
    // while its leading width is still 0.
    EXPECT_EQ(pDynamic->GetPosition(), CRecogPageResult::MeasurePosition(f.Measure(), f.Units(1300) - f.Units(300)));
    // The rectangle's centre, y 440, is the middle line; 0x8000000 is a flag added to the height
    // value.
    EXPECT_EQ(pDynamic->GetPitch(), 0x800400 | 0x8000000) << "centred on the middle line";
    CTempoSymbolChunk* pTempo = f.result->AddTempo(0, CRect(400, 300, 500, 400), 3);
    ASSERT_NE(pTempo, nullptr);
    // The bottom at y 400 is the top line. The centre at 350 would have given a larger value.
    EXPECT_EQ(pTempo->GetPitch(), 0x800800 | 0x8000000) << "a tempo word stands on its bottom";
    ASSERT_NE(f.result->AddPedal(0, CRect(600, 500, 640, 540), 1), nullptr);

    // A time signature at the line's end announces the next line: none.
    EXPECT_EQ(f.result->AddTimeSignature(0, CRect(2280, 400, 2295, 480), 3, 4), nullptr);
    // Comes after the position checks above on purpose of order: it widens the leading width, and
    // positions worked out later use another scale.
    CTimeSignatureChunk* pTime = f.result->AddTimeSignature(0, CRect(380, 400, 400, 480), 3, 4);
    ASSERT_NE(pTime, nullptr);
    EXPECT_EQ(f.Bar(0)->GetTimeSignature(), pTime);
    // The signature's right edge at 400 lies 100 px behind the stave's start, 3048 units. The
    // width before the time signature stays 0, as no clef or key precedes it.
    EXPECT_EQ(f.Measure()->GetLeadingWidth(), f.Units(100));
    EXPECT_EQ(f.Measure()->GetLeadingWidthBeforeTime(), 0);

    // With true as the last argument a measure that already holds symbols is left alone. The call
    // with false below skips that condition.
    f.result->AddMeasureRepeat(0, CRect(1000, 400, 1100, 480), true);
    EXPECT_FALSE(f.Measure()->IsRepeatLast()) << "the measure holds symbols";
    f.result->AddMeasureRepeat(0, CRect(1000, 400, 1100, 480), false);
    EXPECT_TRUE(f.Measure()->IsRepeatLast());
    f.result->AddMultiMeasureRest(0, CRect(1000, 400, 1100, 480), 12);
    EXPECT_EQ(f.Bar(0)->GetMultiRest(), 12);
}

TEST(RecogPageAdders, WithoutBarOrMeasureNothingIsAdded)
{
    ScopedLinking linking(false);
    AdderFixture f;
    // Several adders return nothing, so comparing the whole dump is how their refusal shows.
    const std::string before = PageScoreText(f.score);
    f.result->ResetCursor(0);
    const CRect rect(1000, 400, 1040, 480);
    EXPECT_EQ(f.result->AddDynamic(0, rect, 3), nullptr);
    EXPECT_EQ(f.result->AddTempo(0, rect, 3), nullptr);
    EXPECT_EQ(f.result->AddPedal(0, rect, 0), nullptr);
    EXPECT_EQ(f.result->AddJump(0, rect, 6), nullptr);
    EXPECT_EQ(f.result->AddTimeSignature(0, rect, 4, 4), nullptr);
    f.result->AddClef(0, rect, 1);
    f.result->AddKeySignature(0, rect, 32, 2);
    f.result->AddMultiMeasureRest(0, rect, 3);
    // A stave index the bar does not show.
    ASSERT_TRUE(f.result->SeekMeasure(0, 0));
    // Here the slot is valid but its measure is hidden, a separate reason to refuse. The measure
    // is shown again before the comparison, because the dump prints that state too.
    f.Measure()->ApplyHidden(true);
    EXPECT_EQ(f.result->AddDynamic(0, rect, 3), nullptr);
    f.Measure()->ApplyHidden(false);
    EXPECT_EQ(PageScoreText(f.score), before);
}

} // namespace

namespace {

TEST(RecogPageLongAdders, LinesTakeTheirMeasuresPositionsAndHeight)
{
    ScopedLinking linking(false);
    AdderFixture f;
    // Splits the bar at page x 1300. Lines that reach past this x have to end in the second bar.
    ASSERT_NE(f.result->SplitBarAt(0, 1000, -1), nullptr);
    CMeasure* pLeft = f.Bar(0)->GetMeasure(0);
    CMeasure* pRight = f.Bar(1)->GetMeasure(0);

    // An accelerando inside one measure runs to its end.
    CAccelerandoChunkData* pAccel = f.result->AddAccelerando(0, CRect(400, 300, 700, 320), 3);
    ASSERT_NE(pAccel, nullptr);
    EXPECT_EQ(pAccel->GetBeginAnchor()->GetMeasure(), pLeft);
    EXPECT_EQ(pAccel->GetEndAnchor()->GetMeasure(), pLeft);
    // 0x7FFF stands for the end of the measure, not for the rectangle's right edge at 700.
    EXPECT_EQ(pAccel->GetEndAnchor()->GetPosition(), 0x7FFF);
    // The height is taken at the rectangle's centre, y 310.
    EXPECT_EQ(pAccel->GetBasePitch(), f.result->CurrentMeasure(0)->StaffPositionValue(310) | 0x8000000);

    // A crescendo across the split: each anchor in its own bar.
    CCrescendoChunkData* pCresc = f.result->AddCrescendo(0, CRect(400, 500, 1500, 520), 1);
    ASSERT_NE(pCresc, nullptr);
    EXPECT_EQ(pCresc->GetBeginAnchor()->GetMeasure(), pLeft);
    EXPECT_EQ(pCresc->GetEndAnchor()->GetMeasure(), pRight);
    // The end is measured from the start of its own bar, so the first bar's width is subtracted:
    // 36576 - 30480 = 6096 units, a fifth of the second bar.
    EXPECT_EQ(pCresc->GetEndAnchor()->GetPosition(),
              CRecogPageResult::MeasurePosition(pRight, f.Units(1500) - f.Units(300) - f.Bar(0)->GetNominalWidth()));
    EXPECT_EQ(pCresc->GetStaff(), pLeft->GetStaff());

    // Octave lines: centred on the stave (or below) 6, above it 5.
    struct OctaveCase
    {
        CRect rect;
        int kind;
    };
    for (const OctaveCase& c : {OctaveCase{CRect(400, 430, 600, 450), 6}, OctaveCase{CRect(400, 500, 600, 520), 6},
                                OctaveCase{CRect(400, 330, 600, 350), 5}}) {
        CAll8ChunkData* pOctave = f.result->AddOctaveLine(0, c.rect);
        ASSERT_NE(pOctave, nullptr);
        EXPECT_EQ(pOctave->GetKind(), c.kind) << c.rect.top;
    }

    // Not const, because AddHairpin changes the rectangle it is given: the left edge moves by a
    // sixteenth of the stave height, from 600 to 595.
    CRect hairpin(600, 500, 900, 530);
    CHairpinChunkData* pHairpin = f.result->AddHairpin(0, hairpin, true);
    ASSERT_NE(pHairpin, nullptr);
    EXPECT_EQ(hairpin.left, 600 - 80 / 16) << "the caller's rectangle moves left";
    EXPECT_EQ(pHairpin->GetKind(), 1);
    ASSERT_NE(f.result->AddTrill(0, CRect(1200, 340, 1400, 360)), nullptr);

    // No measure at an end: nothing.
    f.result->ResetCursor(0);
    // Taken after the reset, so the comparison covers just the two refused calls.
    const std::string before = PageScoreText(f.score);
    EXPECT_EQ(f.result->AddTrill(0, CRect(1200, 340, 1400, 360)), nullptr);
    EXPECT_EQ(f.result->AddCrescendo(0, CRect(1200, 340, 1400, 360), 1), nullptr);
    EXPECT_EQ(PageScoreText(f.score), before);
}

TEST(RecogPageLongAdders, TheCursorStackRestoresEverySlot)
{
    ScopedLinking linking(false);
    PageFixture f;
    f.result->AddSystems(MakeStaves(PianoSystems(2)));
    // Stave 3 is system 1, measure 1, and stave 1 below is system 0, measure 1. Slot 1 is left
    // unset, so the stack must restore an empty slot as well.
    f.result->SeekMeasure(0, 3);
    f.result->SeekMeasure(2, 1);
    f.result->PushCursor();
    f.result->SeekMeasure(0, 0);
    f.result->ResetCursor(2);
    // A second level on top of the first, to show that the states come back in reverse order.
    f.result->PushCursor();
    f.result->SeekMeasure(1, 2);
    f.result->PopCursor();
    // Slot 1 was unset at the second push, so the seek made after it is undone.
    EXPECT_EQ(f.result->GetSystemCursor(1), -1);
    EXPECT_EQ(f.result->GetMeasureCursor(0), 0);
    f.result->PopCursor();
    EXPECT_EQ(f.result->GetSystemCursor(0), 1);
    EXPECT_EQ(f.result->GetMeasureCursor(0), 1);
    EXPECT_EQ(f.result->GetSystemCursor(2), 0);
    EXPECT_EQ(f.result->GetMeasureCursor(2), 1);
    f.result->PopCursor();  // an empty stack changes nothing
    EXPECT_EQ(f.result->GetMeasureCursor(2), 1);
}

} // namespace

namespace {

// Settings with staff linking off and tuplets limited to triplets.
class ScopedTripletsOnly
{
public:
    // This provider replaces the one in force entirely, so staff linking has to be stored again;
    // otherwise it would read as missing.
    ScopedTripletsOnly()
    {
        m_settings.values[kSettingStaffLinking] = 0;
        m_settings.values[kSettingTripletsOnly] = 1;
        m_previous = SetSettingsOwnerProvider([this]() -> ISettingsOwner* { return &m_settings; });
    }
    // Hands back the provider found at construction, which may be that of an enclosing scope.
    ~ScopedTripletsOnly() { SetSettingsOwnerProvider(m_previous); }
    ScopedTripletsOnly(const ScopedTripletsOnly&) = delete;
    ScopedTripletsOnly& operator=(const ScopedTripletsOnly&) = delete;

private:
    MapSettings m_settings;
    SettingsOwnerProvider m_previous;
};

// The events in the order of the measure's chunk list. The pointers belong to the measure, so they
// must not outlive it.
std::vector<CVerticalEventChunk*> EventsOf(const CMeasure* pMeasure)
{
    std::vector<CVerticalEventChunk*> events;
    for (CMeasureChunk* pChunk : pMeasure->GetChunks()) {
        if (auto* pEvent = dynamic_cast<CVerticalEventChunk*>(pChunk))
            events.push_back(pEvent);
    }
    return events;
}

// The stave of AdderFixture has its middle line at y 440, 20 px a space:
// a rest's half-space position, snapped to the middle line within one half
// space, and its stored position by kind.
TEST(RecogPageSymbolAdders, RestsSnapToTheMiddleLineAndStayNearTheStave)
{
    ScopedLinking linking(false);
    struct Case
    {
        int kind;
        int y;  // bottom for kinds up to 3, else the centre
        std::int32_t position;
    };
    // A half space is 10 px and 0x88004 is the middle line. Within one half space of it rests snap
    // to the middle. Further out, kind 4 goes on to even positions: y 470 is three half spaces
    // down and gives 0x88000, not 0x88001. Kind 2 keeps the odd one, 0x88001.
    const Case cases[] = {
        {4, 440, 0x88004}, {4, 450, 0x88004}, {4, 430, 0x88004}, {4, 460, 0x88002},
        {4, 470, 0x88000}, {4, 420, 0x88006}, {4, 410, 0x88008}, {2, 450, 0x88004},
        {2, 470, 0x88001}, {2, 410, 0x88007},
    };
    for (const Case& c : cases) {
        // A fresh page for each case, so an earlier rest cannot affect the event or the place of
        // the next.
        AdderFixture f;
        const CRect rect(1000, c.y - 10, 1020, c.y + 10);
        // For kinds up to 3 the bottom edge must lie at the case's y, so this rectangle stands 10
        // px higher than the centred one.
        const CRect bottomRect(1000, c.y - 20, 1020, c.y);
        CRestChunk* pRest = f.result->AddRest(0, 1000, c.kind, 1, c.kind <= 3 ? bottomRect : rect);
        ASSERT_NE(pRest, nullptr) << c.kind << " " << c.y;
        EXPECT_EQ(pRest->GetPosition(), c.position) << c.kind << " " << c.y;
        EXPECT_EQ(pRest->GetDurationKind(), c.kind);
        // The recognisers pass the dots they found; the voice stays the first.
        EXPECT_EQ(pRest->GetDots(), 1);
        EXPECT_EQ(pRest->GetVoice(), 0);
        EXPECT_EQ(pRest->GetMeasure(), f.Measure());
        EXPECT_EQ(pRest->GetVerticalEvent()->GetPosition(),
                  CRecogPageResult::MeasurePosition(f.Measure(), f.Units(1000) - f.Units(300)));
        EXPECT_EQ(pRest->GetRecogRect().page, 0);
    }

    // Twenty half spaces above the top line or below the bottom line at most.
    struct Reach
    {
        int y;
        bool kept;
    };
    // Twenty half spaces are 200 px. Measured at the centre, the range runs from 400 - 200 = 200
    // to 480 + 200 = 680, both ends included.
    for (const Reach& r : {Reach{200, true}, Reach{180, false}, Reach{680, true}, Reach{690, false}}) {
        AdderFixture f;
        const std::string before = PageScoreText(f.score);
        CRestChunk* pRest = f.result->AddRest(0, 1000, 4, 0, CRect(1000, r.y - 10, 1020, r.y + 10));
        EXPECT_EQ(pRest != nullptr, r.kept) << r.y;
        if (!r.kept) {
            // A refused rest must not leave an empty event behind either.
            EXPECT_EQ(PageScoreText(f.score), before) << r.y;
        }
    }

    // A rest left of the system starts its measure.
    AdderFixture f;
    // x 290 is 10 px before the stave, which would give a negative position; it is raised to 0.
    CRestChunk* pRest = f.result->AddRest(0, 290, 4, 0, CRect(285, 430, 295, 450));
    ASSERT_NE(pRest, nullptr);
    EXPECT_EQ(pRest->GetVerticalEvent()->GetPosition(), 0);
}

TEST(RecogPageSymbolAdders, StemsCarryTheirNotesAndGraceNotesTheirOwnEvents)
{
    ScopedLinking linking(false);
    AdderFixture f;
    // Notes hang on the current stem, and on a new page there is none.
    EXPECT_EQ(f.result->AddNote(0x84, 0, 0, CRect(990, 430, 1005, 450)), nullptr) << "no stem yet";

    CStemChunk* pUp = f.result->AddStem(0, 1000, 4, 0, true, nullptr);
    ASSERT_NE(pUp, nullptr);
    EXPECT_EQ(f.result->GetCurrentStem(), pUp);
    const std::int32_t o = f.Units(1000) - f.Units(300);
    // An up stem is placed one unit before its x and a down stem one unit after it, so the two get
    // slightly different places in the measure.
    EXPECT_EQ(pUp->GetVerticalEvent()->GetPosition(), CRecogPageResult::MeasurePosition(f.Measure(), o - 1));
    CStemChunk* pDown = f.result->AddStem(0, 1200, 4, 1, false, nullptr);
    ASSERT_NE(pDown, nullptr);
    EXPECT_EQ(pDown->GetVerticalEvent()->GetPosition(),
              CRecogPageResult::MeasurePosition(f.Measure(), f.Units(1200) - f.Units(300) + 1));
    EXPECT_EQ(pDown->GetDots(), 1);
    EXPECT_EQ(pDown->GetVoice(), 0);
    EXPECT_EQ(f.result->GetCurrentStem(), pDown);

    // Pitch words by staff offset; only the known accidentals are kept.
    struct NoteCase
    {
        int position;
        int accidental;
        int staffOffset;
        std::uint32_t word;
        int keptAccidental;
    };
    // 32640 is 0x7F80, so 0x84 becomes 0x8004, the middle line as with rests. The staff offset
    // picks the added bits: 0x80000 for 0, 0x200000 for -1 and 0x10000 for 1. Accidentals 16 and
    // 64 are not kept and are stored as 0.
    const NoteCase notes[] = {
        {0x84, 32, 0, (0x84 + 32640) | 0x80000, 32},   {0x86, 16, -1, (0x86 + 32640) | 0x200000, 0},
        {0x80, 192, 1, (0x80 + 32640) | 0x10000, 192}, {0x82, 8, 0, (0x82 + 32640) | 0x80000, 8},
        {0x83, 48, 0, (0x83 + 32640) | 0x80000, 48},   {0x85, 128, 0, (0x85 + 32640) | 0x80000, 128},
        {0x81, 64, 0, (0x81 + 32640) | 0x80000, 0},
    };
    for (const NoteCase& c : notes) {
        // Adding a note does not change the current stem, so the seven notes collect on the last
        // one made, pDown.
        CNoteChunk* pNote = f.result->AddNote(c.position, c.accidental, c.staffOffset, CRect(1190, 430, 1205, 450));
        ASSERT_NE(pNote, nullptr);
        EXPECT_EQ(pNote->GetPosition(), c.word) << c.position;
        EXPECT_EQ(pNote->GetAccidental(), c.keptAccidental) << c.position;
        EXPECT_EQ(pNote->GetStem(), pDown);
        EXPECT_EQ(pNote->GetRecogRect().rect, CRect(1190, 430, 1205, 450));
    }
    EXPECT_EQ(pDown->GetNoteCount(), 7);

    // Stem lengths from the rectangle's height on the stave: 60 px are 3 spaces.
    f.result->SetStemLength(0, pUp, true, CRect(1000, 380, 1002, 440));
    // 60 px at 20 px a space are 3 spaces of 512 units. Down stems carry the same length with a
    // minus sign.
    EXPECT_EQ(pUp->GetStemLength(), 3 * 512);
    f.result->SetStemLength(0, pDown, false, CRect(1200, 440, 1202, 500));
    EXPECT_EQ(pDown->GetStemLength(), -3 * 512);

    // A beam: its ends on the stave, stems joining once.
    CBeamChunkData* pBeam = f.result->AddBeam(0, 420, 460);
    ASSERT_NE(pBeam, nullptr);
    EXPECT_EQ(pBeam->GetStaff(), f.Measure()->GetStaff());
    // y 420 is one space above the middle line, so 512 is added; y 460 is one space below, so 512
    // is taken off.
    EXPECT_EQ(pBeam->GetStartPosition(), (0x800400 + 512) | 0x8000000);
    EXPECT_EQ(pBeam->GetEndPosition(), (0x800400 - 512) | 0x8000000);
    CStemChunk* pFirst = f.result->AddStem(0, 1400, 5, 0, true, pBeam);
    CStemChunk* pSecond = f.result->AddStem(0, 1500, 5, 0, true, pBeam);
    ASSERT_NE(pSecond, nullptr);
    // The stem joined the beam when it was made, so this second attempt must not list it twice.
    pBeam->AddStem(pSecond);
    EXPECT_EQ(pBeam->GetMembers(), (std::vector<CChunk*>{pFirst, pSecond}));
    EXPECT_EQ(pSecond->GetBeam(), pBeam);

    // Grace notes: two at one x are two events, each a short stem and a note.
    const std::size_t nBefore = EventsOf(f.Measure()).size();
    CStemChunk* pGraceA = f.result->AddGraceNote(0, 1700, 0x84);
    CStemChunk* pGraceB = f.result->AddGraceNote(0, 1700, 0x86);
    ASSERT_NE(pGraceA, nullptr);
    ASSERT_NE(pGraceB, nullptr);
    EXPECT_EQ(EventsOf(f.Measure()).size(), nBefore + 2);
    EXPECT_NE(pGraceA->GetVerticalEvent(), pGraceB->GetVerticalEvent());
    EXPECT_EQ(pGraceA->GetVerticalEvent()->GetGraceKind(), 2);
    EXPECT_EQ(pGraceA->GetDurationKind(), 5);
    EXPECT_EQ(pGraceA->GetVoice(), 0);
    EXPECT_EQ(pGraceA->GetStemLength(), CStemChunk::kDefaultStemLength / 2);
    ASSERT_EQ(pGraceA->GetNoteCount(), 1);
    EXPECT_EQ(pGraceA->GetFirstNote()->GetPosition(), static_cast<std::uint32_t>((0x84 + 32640) | 0x80000));
    // A note added after a grace note therefore still goes to the ordinary stem.
    EXPECT_EQ(f.result->GetCurrentStem(), pSecond) << "grace notes leave the current stem";

    // Arpeggios span the rectangle in half spaces and chain downwards.
    std::vector<CVerticalEventChunk*> events;
    f.result->CollectVerticalEvents(0, events);
    ASSERT_FALSE(events.empty());
    CArpeggioChunk* pUpper = f.result->AddArpeggio(0, events.front(), CRect(990, 400, 996, 480), nullptr);
    ASSERT_NE(pUpper, nullptr);
    EXPECT_EQ(pUpper->GetTop(), 0x8008 | 0x80000);
    EXPECT_EQ(pUpper->GetBottom(), 0x8000 | 0x80000);
    EXPECT_EQ(events.front()->GetArpeggio(), pUpper);
    // The last argument is the arpeggio above; the link is set in both directions.
    CArpeggioChunk* pLower = f.result->AddArpeggio(0, events[1], CRect(990, 480, 996, 520), pUpper);
    ASSERT_NE(pLower, nullptr);
    EXPECT_EQ(pUpper->GetLower(), pLower);
    EXPECT_EQ(pLower->GetUpper(), pUpper);
}

TEST(RecogPageSymbolAdders, WithoutBarOrMeasureNothingIsAdded)
{
    ScopedLinking linking(false);
    AdderFixture f;
    // Leaves a current stem behind, so the refusals below come from the reset slot and not from an
    // empty page.
    f.result->AddStem(0, 1000, 4, 0, true, nullptr);
    const std::string before = PageScoreText(f.score);
    // The dump prints a count of long elements, here 0, so a beam or slur added in error would
    // show in the comparison at the end.
    EXPECT_NE(before.find(" long 0"), std::string::npos) << before;
    f.result->ResetCursor(0);
    const CRect rect(1000, 400, 1040, 480);
    EXPECT_EQ(f.result->AddRest(0, 1000, 4, 0, rect), nullptr);
    EXPECT_EQ(f.result->AddStem(0, 1000, 4, 0, true, nullptr), nullptr);
    EXPECT_EQ(f.result->AddGraceNote(0, 1000, 0x84), nullptr);
    EXPECT_EQ(f.result->AddBeam(0, 420, 460), nullptr);
    EXPECT_EQ(f.result->AddLongPedal(0, rect, {1010}), nullptr);
    EXPECT_EQ(f.result->AddTuplet(0, rect, 3), nullptr);
    RecognisedArc arc;
    arc.start = CPoint(1000, 430);
    arc.end = CPoint(1100, 430);
    arc.rect = arc.curve = CRect(1000, 420, 1100, 430);
    EXPECT_EQ(f.result->AddSlur(0, arc), nullptr);
    int nCode = 0;
    EXPECT_FALSE(f.result->AddTieOrSlur(0, arc, true, nCode, {}));
    EXPECT_EQ(PageScoreText(f.score), before);
}

} // namespace

namespace {

TEST(RecogPageLongAdders, LongPedalStepsAndTuplets)
{
    ScopedLinking linking(false);
    AdderFixture f;
    // Steps: start, end, then the changes; the line keeps them in order.
    CLongPedalChunkData* pPedal = f.result->AddLongPedal(0, CRect(400, 500, 2000, 540), {800, 1200, 1600});
    ASSERT_NE(pPedal, nullptr);
    EXPECT_EQ(pPedal->GetKind(), 8);
    EXPECT_EQ(pPedal->GetStaff(), f.Measure()->GetStaff());
    // Below the stave the values drop under 0x800000: y 500 is one space down and y 540 three, so
    // vt - vb is two spaces, 1024.
    const std::int32_t vt = f.result->CurrentMeasure(0)->StaffPositionValue(500);
    const std::int32_t vb = f.result->CurrentMeasure(0)->StaffPositionValue(540);
    EXPECT_EQ(pPedal->GetBasePitch(), vb | 0x8000000);
    EXPECT_EQ(pPedal->GetProperty0(), vt - vb);
    const std::vector<CLongPedalStepChunk*> steps = pPedal->GetSteps();
    ASSERT_EQ(steps.size(), 5u);
    const int xs[] = {400, 800, 1200, 1600, 2000};
    for (std::size_t i = 0; i < steps.size(); ++i) {
        EXPECT_EQ(steps[i]->GetMeasure(), f.Measure());
        EXPECT_EQ(steps[i]->GetPosition(),
                  CRecogPageResult::MeasurePosition(f.Measure(), f.Units(xs[i]) - f.Units(300)));
    }
    // Made in the order start, end, steps.
    EXPECT_LT(steps[0]->GetId(), steps[4]->GetId());
    // The end step is made before the changes but stands last in the list, so the order of ids
    // differs from the order along the line.
    EXPECT_LT(steps[4]->GetId(), steps[1]->GetId());
    EXPECT_LT(steps[1]->GetId(), steps[2]->GetId());
    EXPECT_LT(steps[2]->GetId(), steps[3]->GetId());

    // Tuplets across a barline go to the measure holding their larger part.
    ASSERT_NE(f.result->SplitBarAt(0, 1000, -1), nullptr);
    CMeasure* pLeft = f.Bar(0)->GetMeasure(0);
    CMeasure* pRight = f.Bar(1)->GetMeasure(0);
    // The split is at page x 1300, so 200 px of this tuplet lie on the left and 50 on the right.
    // It goes to the left measure, and its end is cut back to the end of that measure.
    CTupletChunkData* pMostlyLeft = f.result->AddTuplet(0, CRect(1100, 350, 1350, 370), 3);
    ASSERT_NE(pMostlyLeft, nullptr);
    EXPECT_EQ(pMostlyLeft->GetBeginAnchor()->GetMeasure(), pLeft);
    EXPECT_EQ(pMostlyLeft->GetEndAnchor()->GetMeasure(), pLeft);
    EXPECT_EQ(pMostlyLeft->GetEndAnchor()->GetPosition(), 0x7FFF);
    EXPECT_EQ(pMostlyLeft->GetActualCount(), 3);
    EXPECT_EQ(pMostlyLeft->GetParam(0), pMostlyLeft->GetParam(1));
    EXPECT_NE(pMostlyLeft->GetParam(0), 0x87FFA00);
    // 50 px on the left and 200 on the right, so this one goes to the right measure and starts at
    // position 1. Its top of 520 is below its bottom of 500, which is how a flipped tuplet is
    // told.
    CTupletChunkData* pMostlyRight = f.result->AddTuplet(0, CRect(1250, 520, 1500, 500), 3);
    ASSERT_NE(pMostlyRight, nullptr);
    EXPECT_EQ(pMostlyRight->GetBeginAnchor()->GetMeasure(), pRight);
    EXPECT_EQ(pMostlyRight->GetBeginAnchor()->GetPosition(), 1);
    EXPECT_EQ(pMostlyRight->GetEndAnchor()->GetMeasure(), pRight);
    // The value is three spaces below the bottom line: 0x800000 - 3 * 512 = 0x7FFA00, with the
    // flag 0x8000000 added.
    EXPECT_EQ(pMostlyRight->GetParam(0), 0x87FFA00) << "a flipped tuplet stands under the stave";
    EXPECT_EQ(pMostlyRight->GetParam(1), 0x87FFA00);

    // Snapped to the events it covers.
    CStemChunk* pStart = f.result->AddStem(0, 1600, 4, 0, true, nullptr);
    CStemChunk* pEnd = f.result->AddStem(0, 1800, 4, 0, true, nullptr);
    CTupletChunkData* pSnapped = f.result->AddTuplet(0, CRect(1590, 350, 1830, 370), 5);
    ASSERT_NE(pSnapped, nullptr);
    // The anchors stand one unit outside the first and last event, so both events lie inside the
    // tuplet. The rectangle's own edges, 1590 and 1830, are not used.
    EXPECT_EQ(pSnapped->GetBeginAnchor()->GetPosition(), pStart->GetVerticalEvent()->GetPosition() - 1);
    EXPECT_EQ(pSnapped->GetEndAnchor()->GetPosition(), pEnd->GetVerticalEvent()->GetPosition() + 1);
    EXPECT_EQ(pSnapped->GetActualCount(), 5);
    {
        // Lasts until the end of the block and then gives way to the outer linking settings.
        ScopedTripletsOnly triplets;
        EXPECT_EQ(f.result->AddTuplet(0, CRect(1590, 350, 1830, 370), 5), nullptr);
        EXPECT_NE(f.result->AddTuplet(0, CRect(1590, 350, 1830, 370), 3), nullptr);
    }
}

// Notes at page x 500, 700 and 2200 on the middle line of AdderFixture's
// stave, and arcs between them.
struct ArcFixture : AdderFixture
{
    // Makes the stem first, since AddNote puts the note on the current stem. The note's rectangle
    // reaches from 5 px left of x to 10 px right of it.
    CNoteChunk* NoteAt(int x, int nPosition = 0x84)
    {
        lastStem = result->AddStem(0, x, 4, 0, true, nullptr);
        return result->AddNote(nPosition, 0, 0, CRect(x - 5, 435, x + 10, 445));
    }
    // An arc that bends upwards: its rectangle starts 8 px above the higher end point. Arc(512,
    // 693) has the rectangle 512, 424, 693, 432.
    static RecognisedArc Arc(int x0, int x1, int y0 = 432, int y1 = 432)
    {
        RecognisedArc arc;
        arc.start = CPoint(x0, y0);
        arc.end = CPoint(x1, y1);
        arc.rect = CRect(x0, std::min(y0, y1) - 8, x1, std::max(y0, y1));
        arc.curve = arc.rect;
        return arc;
    }
    CStemChunk* lastStem = nullptr;
};

TEST(RecogPageLongAdders, TiesJoinEqualNotesAndOneSidedTiesSitAtTheLineEnds)
{
    ScopedLinking linking(false);
    {
        ArcFixture f;
        CNoteChunk* pA = f.NoteAt(500);
        CNoteChunk* pB = f.NoteAt(700);
        int nCode = 0;
        // The notes' rectangles are 495 to 510 and 695 to 710, so the arc starts 2 px behind the
        // first and ends 2 px before the second.
        ASSERT_TRUE(f.result->AddTieOrSlur(0, ArcFixture::Arc(512, 693), false, nCode, {}));
        EXPECT_EQ(nCode, kItemTie);
        auto* pTie = dynamic_cast<CTieChunkData*>(pA->GetTie(kTieOutgoing));
        ASSERT_NE(pTie, nullptr);
        EXPECT_EQ(pTie->GetFirstNote(), pA);
        EXPECT_EQ(pTie->GetSecondNote(), pB);
        EXPECT_EQ(pB->GetTie(kTieIncoming), pTie);
        EXPECT_EQ(pTie->GetStaff(), f.Measure()->GetStaff());
        EXPECT_FALSE(pTie->IsBelow()) << "the arc bends upwards";
        // The notes are tied now: a second arc finds no free ends.
        EXPECT_FALSE(f.result->AddTie(0, ArcFixture::Arc(512, 693), {}));
    }
    {
        // Different pitches, too steep: no tie; a slur only when allowed.
        ArcFixture f;
        f.NoteAt(500, 0x84);
        f.NoteAt(700, 0x85);
        int nCode = 0;
        // The notes are a step apart, 0x84 and 0x85, so no tie is possible, and the false keeps
        // the arc from becoming a slur.
        EXPECT_FALSE(f.result->AddTieOrSlur(0, ArcFixture::Arc(512, 693), false, nCode, {}));
        EXPECT_FALSE(f.result->AddTie(0, ArcFixture::Arc(512, 693, 432, 500), {}));
        ASSERT_TRUE(f.result->AddTieOrSlur(0, ArcFixture::Arc(512, 693), true, nCode, {}));
        EXPECT_EQ(nCode, kItemSlur);
        // The single long element is the slur; the two refused attempts left nothing on the staff.
        ASSERT_EQ(f.Measure()->GetStaff()->GetLongChunks().size(), 1u);
        EXPECT_NE(dynamic_cast<CSlurChunkData*>(f.Measure()->GetStaff()->GetLongChunks().front()), nullptr);
    }
    {
        // A tie from a note that is not the last of its measure is refused;
        // from the last one of the line's last bar it continues on the next line.
        ArcFixture f;
        CNoteChunk* pA = f.NoteAt(500);
        f.NoteAt(700, 0x80);
        CNoteChunk* pLast = f.NoteAt(2200);
        // The arc ends at 600, where there is no note, and another event follows the start note at
        // 700, so the tie cannot run on to the next line.
        EXPECT_FALSE(f.result->AddTie(0, ArcFixture::Arc(512, 600), {}));
        EXPECT_EQ(pA->GetTie(kTieOutgoing), nullptr);
        ASSERT_TRUE(f.result->AddTie(0, ArcFixture::Arc(2212, 2295), {}));
        auto* pTie = dynamic_cast<CTieChunkData*>(pLast->GetTie(kTieOutgoing));
        ASSERT_NE(pTie, nullptr);
        // An open tie has no second note, so code that follows a tie must allow for a null at this
        // end, and at the first note for a tie that enters a line.
        EXPECT_EQ(pTie->GetSecondNote(), nullptr);
    }
    {
        // Into the first note of a line's first bar, with no start note.
        ArcFixture f;
        CNoteChunk* pFirst = f.NoteAt(400);
        f.NoteAt(700, 0x80);
        // The helper builds an arc that bends upwards, so the direction, both end points and the
        // rectangles are all replaced by ones below the note.
        RecognisedArc arc = ArcFixture::Arc(305, 393);
        arc.bendsDown = true;
        arc.start.y = arc.end.y = 448;
        arc.rect = arc.curve = CRect(305, 448, 393, 456);
        ASSERT_TRUE(f.result->AddTie(0, arc, {}));
        auto* pTie = dynamic_cast<CTieChunkData*>(pFirst->GetTie(kTieIncoming));
        ASSERT_NE(pTie, nullptr);
        EXPECT_EQ(pTie->GetFirstNote(), nullptr);
        EXPECT_TRUE(pTie->IsBelow());
        // Not so into a note that follows another event.
        ArcFixture g;
        g.NoteAt(400);
        CNoteChunk* pSecond = g.NoteAt(700);
        // The arc ends at the second note without touching a first one, but the event at 400 comes
        // before that note, so it is not the line's first.
        EXPECT_FALSE(g.result->AddTie(0, ArcFixture::Arc(610, 693), {}));
        EXPECT_EQ(pSecond->GetTie(kTieIncoming), nullptr);
    }
    {
        // A short arc whose both ends find one note: the side of the arc's
        // middle decides whether it leaves or enters the note.
        ArcFixture f;
        CNoteChunk* pFirst = f.NoteAt(400);
        CNoteChunk* pLast = f.NoteAt(2200);
        // The middle at x 2227 lies right of the note at 2200, so the tie leaves it. The arc
        // further down has its middle at 375, left of the note at 400, and enters it.
        ASSERT_TRUE(f.result->AddTie(0, ArcFixture::Arc(2205, 2250), {}));
        ASSERT_NE(pLast->GetTie(kTieOutgoing), nullptr);
        EXPECT_EQ(pLast->GetTie(kTieIncoming), nullptr);
        ASSERT_TRUE(f.result->AddTie(0, ArcFixture::Arc(352, 398), {}));
        ASSERT_NE(pFirst->GetTie(kTieIncoming), nullptr);
        EXPECT_EQ(pFirst->GetTie(kTieOutgoing), nullptr);
    }
}

TEST(RecogPageLongAdders, SlursTakeTheirAnchorsAndShapeFromTheArc)
{
    ScopedLinking linking(false);
    AdderFixture f;
    RecognisedArc arc;
    arc.start = CPoint(600, 420);
    arc.end = CPoint(1200, 430);
    arc.rect = CRect(600, 380, 1200, 430);
    arc.curve = CRect(620, 380, 1180, 400);
    CSlurChunkData* pSlur = f.result->AddSlur(0, arc);
    ASSERT_NE(pSlur, nullptr);
    // A quarter of the stave height, 20 px. The slur starts that far left of the arc, at 580, and
    // ends a quarter of it further right, at 1205.
    const int a = 80 / 4;
    const std::int32_t x0 = f.Units(600 - a);
    const std::int32_t x1 = f.Units(1200 + a / 4);
    // The middle of the curve's rectangle, (620 + 1180) / 2, which is also the middle of the
    // arc's.
    const std::int32_t xm = f.Units(900);
    EXPECT_EQ(pSlur->GetBeginAnchor()->GetPosition(), CRecogPageResult::MeasurePosition(f.Measure(), x0 - f.Units(300)));
    EXPECT_EQ(pSlur->GetEndAnchor()->GetPosition(), CRecogPageResult::MeasurePosition(f.Measure(), x1 - f.Units(300)));
    const PageStave* pStave = f.result->CurrentMeasure(0);
    const std::int32_t h0 = pStave->StaffPositionValue(420) | 0x8000000;
    const std::int32_t h3 = pStave->StaffPositionValue(430) | 0x8000000;
    const std::int32_t F = pStave->StaffPositionValue(380) | 0x8000000;
    EXPECT_EQ(pSlur->GetControlPoint(0).y, h0);
    // The inner control points are offsets from the slur's ends: a third of the way to the middle,
    // and up to the arc's top. The heights are 0x800600, 0x800500 and 0x800A00, so the rises are
    // 1024 at the start and 1280 at the end.
    EXPECT_EQ(pSlur->GetControlPoint(1), CPoint((xm - x0) / 3, F - h0));
    EXPECT_EQ(pSlur->GetControlPoint(2), CPoint((x1 - xm) / 3, F - h3));
    EXPECT_EQ(pSlur->GetControlPoint(3).y, h3);
}

TEST(RecogPageLongAdders, OssiasBecomeStavesAboveTheirStave)
{
    ScopedLinking linking(false);
    PageFixture f;
    StaveSpec upper;
    StaveSpec lower;
    lower.top = 1000;
    f.result->AddSystems(MakeStaves({upper, lower}));
    ASSERT_EQ(f.result->SystemCount(), 2);
    ASSERT_TRUE(f.result->SeekMeasure(0, 0));
    // Page x 1300 lies between the ossia's ends, 1000 and 1600, so the ossia covers parts of both
    // bars of the first system.
    ASSERT_NE(f.result->SplitBarAt(0, 1000, -1), nullptr);

    // The ossia search put a record before the upper stave.
    StaveSpec ossia;
    ossia.left = 1000;
    ossia.right = 1600;
    ossia.top = 300;
    ossia.spacing = 12;
    // The records stay in page order, with the ossia right before the stave it belongs to. The
    // numbers of the two old staves therefore move up by one.
    StaveList withOssia = MakeStaves({ossia, upper, lower});
    withOssia.records[0].w[kSwOssia] = 1;
    // Works on the page already built by AddSystems and split above: it adds a staff row and
    // renumbers the page's staves to match the new records.
    f.result->AddOssias(withOssia);

    ASSERT_EQ(f.Manager()->GetStaffCount(), 2);
    // The ossia takes row 0 and pushes the ordinary staff to row 1, so measure indices held from
    // before no longer fit.
    CStaff* pOssiaStaff = f.Manager()->GetStaff(0);
    EXPECT_TRUE(pOssiaStaff->IsOssia());
    EXPECT_FALSE(f.Manager()->GetStaff(1)->IsOssia());
    // Shown in both bars of the first system, hidden in the second system.
    for (int b = 0; b < 2; ++b) {
        EXPECT_TRUE(f.Bar(b)->GetMeasure(0)->IsShown()) << b;
        EXPECT_EQ(f.Bar(b)->GetMeasure(0)->GetParam(MEASUREPARAM_STAFF_SPACE), f.result->ToUnits(48) / 4);
    }
    // The new row exists in the second system's bar as well, since bars share the part's rows, but
    // it stays hidden there.
    EXPECT_FALSE(f.Bar(2)->GetMeasure(0)->IsShown());
    EXPECT_TRUE(f.Bar(2)->GetMeasure(1)->IsShown());

    // The page's staves, numbered as the records.
    const PageSystemList* pSystems = f.result->GetPageSystems();
    ASSERT_EQ(pSystems->StaveCount(), 3);
    EXPECT_EQ(pSystems->StaveByNumber(0)->ossia, 1);
    EXPECT_EQ(pSystems->StaveByNumber(0)->rect.top, 300);
    EXPECT_EQ(pSystems->StaveByNumber(0)->rect.bottom, 348);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(pSystems->StaveByNumber(i)->number, i);
    EXPECT_EQ(f.result->GetSystemCursor(3), -1);

    // The range: from the record's left end in the first bar to its right
    // end in the second.
    ASSERT_EQ(pOssiaStaff->GetLongChunks().size(), 1u);
    auto* pRange = dynamic_cast<COssiaChunkData*>(pOssiaStaff->GetLongChunks().front());
    ASSERT_NE(pRange, nullptr);
    EXPECT_EQ(pRange->GetBeginAnchor()->GetMeasure(), f.Bar(0)->GetMeasure(0));
    EXPECT_EQ(pRange->GetEndAnchor()->GetMeasure(), f.Bar(1)->GetMeasure(0));
    // 700 px behind the stave's start, measured with the scale of the first bar.
    EXPECT_EQ(pRange->GetBeginAnchor()->GetPosition(),
              CRecogPageResult::MeasurePosition(f.Bar(0)->GetMeasure(0), f.result->ToUnits(1000) - f.result->ToUnits(300)));

    // The cursor sees the ossia as the system's top stave.
    ASSERT_TRUE(f.result->SeekMeasure(0, 1));
    EXPECT_EQ(f.result->CurrentMeasure(0)->ossia, 0);
    std::int32_t nOffset = 0;
    // The slot's stave chooses the row and the offset chooses the bar: 500 px is before the split
    // at 1000, so this is row 1 of bar 0.
    EXPECT_EQ(f.result->MeasureAt(0, f.result->ToUnits(500), nOffset), f.Bar(0)->GetMeasure(1));
}

} // namespace
