// The page result: bars and measures from a page's staves, margins, bar
// splits, cursors and staff-position values, and page scores built by
// several workers at once.
#include "Recognition/RecogPageResult.h"

#include "Mac/MacMFC/SettingsServices.h"
#include "Recognition/StaveList.h"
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

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <thread>

namespace {

using namespace bv;

// Keeps settings in a map in place of the application's store. Ints and bools share the values, so
// a bool set to true reads as the int 1. An id that was not set reads as -1 through the int getter
// and as false through the bool getter.
class MapSettings : public ISettingsOwner
{
public:
    // The count test comes first because operator[] would insert a zero for an unknown id, and
    // later reads would then return 0 instead of -1.
    int GetSettingInt(UINT nId) override { return values.count(nId) ? values[nId] : -1; }
    void SetSettingInt(UINT nId, int nValue) override { values[nId] = nValue; }
    BOOL GetSettingBool(UINT nId) override { return values.count(nId) && values[nId] != 0; }
    void SetSettingBool(UINT nId, BOOL bValue) override { values[nId] = bValue ? 1 : 0; }
    std::map<UINT, int> values;
};

// Installs settings with staff linking on or off for the test's duration.
class ScopedLinking
{
public:
    // The value is stored before the provider is installed, so the first lookup finds it. The
    // provider captures this, which is why the object must stay where it is and copying is
    // deleted.
    explicit ScopedLinking(bool bFromTop)
    {
        m_settings.values[kSettingStaffLinking] = bFromTop ? 1 : 0;
        m_previous = SetSettingsOwnerProvider([this]() -> ISettingsOwner* { return &m_settings; });
    }
    // The destructor body runs before the members are destroyed, so the provider is swapped back
    // while m_settings still exists.
    ~ScopedLinking() { SetSettingsOwnerProvider(m_previous); }
    ScopedLinking(const ScopedLinking&) = delete;
    ScopedLinking& operator=(const ScopedLinking&) = delete;

private:
    MapSettings m_settings;
    SettingsOwnerProvider m_previous;
};

// A stave as a test describes it, in pixels. The defaults give a 2000-pixel stave with five lines
// at 400, 420, 440, 460 and 480 that belongs to no group, so a test states only what differs.
struct StaveSpec
{
    int left = 300;
    int right = 2300;
    int top = 400;
    int spacing = 20;
    int lines = 5;
    int system = 0;   // word 0
    int closing = 0;  // word 1
    int bracket = 0;  // word 3
    int brace = 0;    // word 5
};

// Turns the specs into the stave records the page result reads. Both ends of a stave get a sample
// with the same line rows, so the staves are level.
StaveList MakeStaves(const std::vector<StaveSpec>& specs)
{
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
        r.w[kSwSampleCount] = 2;
        for (int k = 0; k < 2; ++k) {
            // A sample holds its x, then the number of lines, then the row of each line from the
            // top. Sample 0 stands at the left end and sample 1 at the right.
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
    // StartPart has to come before StartPage, and both before the accessors below, since Manager()
    // goes through the part. 2550 by 3300 pixels at 300 dpi is 8.5 by 11 inches, and at 9144 units
    // per inch that makes 77724 by 100584.
    explicit PageFixture(UINT nFirstId = 0)
    {
        score.UseOwnIdCounter(nFirstId);
        result = std::make_unique<CRecogPageResult>(&score, nullptr);
        result->StartPart();
        PageFormat format;
        format.SetSizeFromPixels(2550, 3300, 300);
        result->StartPage(CString(), 1, format, 300);
    }
    CSystemManager* Manager() const { return result->GetPart()->GetManager(); }
    CSystem* Bar(int n) const { return Manager()->GetSystem(n); }

    // Declared before result, so it is destroyed after the page result, which was given a pointer
    // to it.
    CScore score;
    std::unique_ptr<CRecogPageResult> result;
};

// Builds systems of two braced staves, the lower one 200 pixels under the upper. With the
// defaults, system 1 has its staves at 1000 and 1200.
std::vector<StaveSpec> PianoSystems(int nSystems, int nFirstTop = 400, int nStep = 600)
{
    std::vector<StaveSpec> specs;
    for (int i = 0; i < nSystems; ++i) {
        StaveSpec upper;
        upper.top = nFirstTop + i * nStep;
        // A nonzero system word joins a stave to the one below it and a zero ends the system. The
        // upper stave therefore carries 4 and the lower one 0. The closing and brace words use 4
        // for the first stave of the pair and 8 for the last.
        upper.system = 4;
        upper.closing = 4;
        upper.brace = 4;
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
    // One pixel at 300 dpi is 30.48 units, so w is 60960 and d is 9144. The right indent takes the
    // rest of the page width less one unit: 77724 - 9144 - 60960 - 1 = 7619.
    const std::int32_t w = 2000 * 9144 / 300;
    const std::int32_t d = 300 * 9144 / 300;
    for (int b = 0; b < 3; ++b) {
        const CSystem* pBar = f.Bar(b);
        EXPECT_EQ(pBar->GetNominalWidth(), w);
        EXPECT_EQ(pBar->GetParam(SYSPARAM_LEFT_INDENT), d);
        EXPECT_EQ(pBar->GetParam(SYSPARAM_RIGHT_INDENT), 77724 - d - w - 1);
        for (int m = 0; m < 2; ++m) {
            const CMeasure* pMeasure = pBar->GetMeasure(m);
            EXPECT_TRUE(pMeasure->IsShown());
            // For the last stave, with b = 2 and m = 1, this gives a top of 400 + 1200 + 200 =
            // 1800 and a bottom of 1880, the row the bottom margin is worked out from further
            // down.
            EXPECT_EQ(pMeasure->GetRecogRect().rect, CRect(300, 400 + b * 600 + m * 200, 2300, 480 + b * 600 + m * 200));
            EXPECT_EQ(pMeasure->GetRecogRect().page, 0);
            EXPECT_EQ(pMeasure->GetParam(MEASUREPARAM_STAFF_SPACE), 20 * 9144 / 300);
            EXPECT_EQ(pMeasure->GetParam(MEASUREPARAM_LINE_COUNT), 5);
        }
    }
    // Braced pairs with their closing barlines.
    // (Bit 1, the barline group, is the new staff's own.)
    EXPECT_EQ(f.Manager()->GetStaff(0)->GetGroupingFlags() & ~1u, 0x2u | 0x100u | 0x200u);
    // The lower staff differs from the upper one in two bits, 0x4 for 0x2 and 0x400 for 0x200,
    // while both carry 0x100.
    EXPECT_EQ(f.Manager()->GetStaff(1)->GetGroupingFlags() & ~1u, 0x4u | 0x100u | 0x400u);
    // Vertical spaces: halves of the gaps, the whole distance above the first.
    const CMeasure* pTop = f.Bar(0)->GetMeasure(0);
    // The staves lie at 400 to 480 and 600 to 680, and the next system starts at 1000. The gaps of
    // 120 and 320 pixels become 3657 and 9753 units and are halved to 1828 and 4876, the other
    // half going to the neighbour. The divisions must stay in this order, because each one
    // truncates.
    EXPECT_EQ(pTop->GetParam(MEASUREPARAM_SPACE_ABOVE), 400 * 9144 / 300);
    EXPECT_EQ(pTop->GetParam(MEASUREPARAM_SPACE_BELOW), 120 * 9144 / 300 / 2);
    EXPECT_EQ(f.Bar(0)->GetMeasure(1)->GetParam(MEASUREPARAM_SPACE_BELOW), 320 * 9144 / 300 / 2);

    // Finishing the page drops the page systems, so the checks on them had to come first. The
    // measures belong to the score, which is why pTop can still be read afterwards.
    f.result->FinishPage();
    EXPECT_EQ(f.result->GetPageSystems(), nullptr);
    const PageFormatList* pFormats = f.result->GetPart()->GetPageFormatList();
    ASSERT_EQ(pFormats->GetRecognizedCount(), 1);
    const PageFormat& format = f.result->GetPageFormat();
    // The left and right indents shared by the systems turn into page margins, and the bars' own
    // indents are then expected to be 0.
    EXPECT_EQ(format.leftMargin, d);
    EXPECT_EQ(format.rightMargin, 77724 - d - w - 1);
    EXPECT_EQ(format.topMargin, 6858) << "the top margin is at most three quarters of an inch";
    // The stave stays where it was on the page: 12192 units lie above it, the margin takes 6858
    // and the measure keeps the other 5334.
    EXPECT_EQ(pTop->GetParam(MEASUREPARAM_SPACE_ABOVE), 400 * 9144 / 300 - 6858);
    // 1880 px to the last stave's bottom: far more than four spaces and
    // three quarters of an inch below it.
    EXPECT_EQ(format.bottomMargin, 6858);
    const CMeasure* pLast = f.Bar(2)->GetMeasure(1);
    // The last stave ends at 1880 pixels, or 57302 units. Of the page height that leaves 100584 -
    // 57302 = 43282, from which the bottom margin takes 6858, so 36424 remain below the measure.
    EXPECT_EQ(pLast->GetParam(MEASUREPARAM_SPACE_BELOW), 100584 - 1880 * 9144 / 300 - 6858);
    for (int b = 0; b < 3; ++b) {
        EXPECT_EQ(f.Bar(b)->GetParam(SYSPARAM_LEFT_INDENT), 0);
        // The names offset is measured from the new left margin, so it becomes negative here: 2286
        // - 9144 = -6858.
        EXPECT_EQ(f.Bar(b)->GetParam(SYSPARAM_NAMES_OFFSET), 2286 - d);
        EXPECT_EQ(f.Bar(b)->GetParam(SYSPARAM_RIGHT_INDENT), 0);
    }
    EXPECT_EQ(f.result->GetStatistics().systemsAdded, 3);
    EXPECT_EQ(f.result->GetStatistics().maxStaves, 2);
    // Counts the systems that reach the maximum number of staves; here all three have two.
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
    // With linking from the top, a missing or late staff is the last row; without it, the first.
    // Counts of 2 and 1 therefore hide row 0 of the second bar in the first case and row 1 in the
    // second.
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
        int top = 300;
        for (int n : c.staffCounts) {
            for (int i = 0; i < n; ++i) {
                StaveSpec s;
                s.top = top;
                // Within a system each stave but the last is joined to the next one. That zero on
                // the last stave is what makes the reader start a new system there.
                s.system = i + 1 < n ? 4 : 0;
                specs.push_back(s);
                top += 200;
            }
            // Leaves a wider gap between systems. For counts of 2 and 1 the staves start at 300,
            // 500 and 900.
            top += 200;
        }
        f.result->AddSystems(MakeStaves(specs));
        const std::size_t nRows = c.shown.back().size();
        ASSERT_EQ(f.Manager()->GetStaffCount(), static_cast<int>(nRows));
        for (std::size_t b = 0; b < c.shown.size(); ++b) {
            for (std::size_t m = 0; m < nRows; ++m) {
                const CMeasure* pMeasure = f.Bar(static_cast<int>(b))->GetMeasure(static_cast<int>(m));
                ASSERT_NE(pMeasure, nullptr);
                EXPECT_EQ(pMeasure->IsShown(), c.shown[b][m])
                    << "from top " << c.fromTop << " bar " << b << " row " << m;
                // Rows added later to an earlier bar have no stave on the page, so they must not
                // take up any height. The test looks at this only where the second system has more
                // staves than the first.
                if (!c.shown[b][m] && c.staffCounts.back() > c.staffCounts.front()) {
                    EXPECT_EQ(pMeasure->GetParam(MEASUREPARAM_SPACE_ABOVE), 0);
                    EXPECT_EQ(pMeasure->GetParam(MEASUREPARAM_SPACE_BELOW), 0);
                }
            }
        }
        // The shown rows carry the records in order: the second system's
        // first shown measure has its first stave's rectangle.
        const CMeasure* pFirstShown = f.Bar(1)->GetFirstShownMeasure();
        // The first system's stave count is also the index of the second system's first stave:
        // with 2 staves above it, specs[2] with its top at 900.
        EXPECT_EQ(pFirstShown->GetRecogRect().rect.top, specs[static_cast<std::size_t>(c.staffCounts[0])].top);
    }
}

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
    // Both staves have a system word of 0, so they form two systems of one stave, and the overlap
    // lies between bars instead of between measures of one bar.
    f.result->AddSystems(MakeStaves({three, one}));
    const PageStave* pThree = f.result->GetPageSystems()->StaveByNumber(0);
    ASSERT_NE(pThree, nullptr);
    // A stave with fewer than five lines is widened to the height of five. Three lines from 500 to
    // 540 gain one space on each side and become 480 to 560; the single line at 560 gains two and
    // becomes 520 to 600.
    EXPECT_EQ(pThree->rect.top, 500 - 20);
    EXPECT_EQ(pThree->rect.bottom, 540 + 20);
    EXPECT_EQ(pThree->lineCount, 3);
    const PageStave* pOne = f.result->GetPageSystems()->StaveByNumber(1);
    EXPECT_EQ(pOne->rect.top, 560 - 40);
    // Line spacing of one line: the record's spacing; of three: height / 2.
    EXPECT_EQ(f.Bar(0)->GetMeasure(0)->GetParam(MEASUREPARAM_STAFF_SPACE), 20 * 9144 / 300);
    // Both expect 609 units from 20 pixels, though the two staves get there by different ways.
    EXPECT_EQ(f.Bar(1)->GetMeasure(0)->GetParam(MEASUREPARAM_STAFF_SPACE), 20 * 9144 / 300);
    EXPECT_EQ(f.Bar(1)->GetMeasure(0)->GetParam(MEASUREPARAM_LINE_COUNT), 1);
    // The second system starts 40 px above the first one's bottom.
    EXPECT_EQ(f.Bar(1)->GetParam(SYSPARAM_SPACE_ABOVE), (520 - 560) * 9144 / 300);
    // The distance of -40 pixels, -1219 units, is kept by the bar as a negative space above. The
    // measure's own space above stays 0 so that the overlap is not applied twice.
    EXPECT_EQ(f.Bar(1)->GetMeasure(0)->GetParam(MEASUREPARAM_SPACE_ABOVE), 0);
    EXPECT_EQ(f.Bar(0)->GetParam(SYSPARAM_SPACE_ABOVE), 0);
}

TEST(RecogPageResult, SplittingABarAtABarline)
{
    ScopedLinking linking(false);
    PageFixture f;
    f.result->AddSystems(MakeStaves(PianoSystems(2)));
    // SplitBarAt works on the system under the given slot, so slot 0 has to stand on a stave
    // before the first call.
    ASSERT_TRUE(f.result->SeekMeasure(0, 0));
    CSystem* pFirst = f.Bar(0);
    // Read before the split, because the split shortens this bar and the later checks need the
    // full 60960.
    const std::int32_t w = pFirst->GetNominalWidth();
    // Half a stave height is 40 px: barlines near the ends are the bar's own.
    EXPECT_EQ(f.result->SplitBarAt(0, 30, -1), pFirst->GetBeginBarline());
    EXPECT_EQ(f.result->SplitBarAt(0, 1970, -1), pFirst->GetEndBarline());
    EXPECT_EQ(f.result->SplitBarAt(0, 1900, 150), pFirst->GetEndBarline()) << "end tolerance at the line's end";
    EXPECT_EQ(f.Manager()->GetSystemCount(), 2);

    CBarlineChunk* pBarline = f.result->SplitBarAt(0, 500, -1);
    ASSERT_EQ(f.Manager()->GetSystemCount(), 3);
    CSystem* pNew = f.Bar(1);
    ASSERT_NE(pBarline, nullptr);
    // The two bars share a single barline object: what ends the left bar also begins the new one.
    // A change to it through either bar is seen by both.
    EXPECT_EQ(pBarline, pNew->GetBeginBarline());
    EXPECT_EQ(pBarline, pFirst->GetEndBarline());
    const std::int32_t o = 500 * 9144 / 300;
    EXPECT_EQ(pFirst->GetNominalWidth(), o);
    EXPECT_EQ(pNew->GetNominalWidth(), w - o);
    for (int m = 0; m < 2; ++m) {
        // The split is carried over to the recognized rectangles in proportion to the width: o is
        // 15240 of 60960 units, a quarter of 2000 pixels, so xSplit is 300 + 500 = 800.
        const std::int32_t xSplit = 300 + static_cast<std::int32_t>(static_cast<std::int64_t>(o) * 2000 / w);
        EXPECT_EQ(pFirst->GetMeasure(m)->GetRecogRect().rect.right, xSplit);
        EXPECT_EQ(pNew->GetMeasure(m)->GetRecogRect().rect.left, xSplit);
        EXPECT_EQ(pNew->GetMeasure(m)->GetRecogRect().rect.right, 2300);
        EXPECT_TRUE(pNew->GetMeasure(m)->IsShown());
        EXPECT_EQ(pNew->GetMeasure(m)->GetParam(MEASUREPARAM_STAFF_SPACE),
                  pFirst->GetMeasure(m)->GetParam(MEASUREPARAM_STAFF_SPACE));
    }
    std::int32_t nOffset = 0;
    // BarAt takes an offset from the start of the system and returns in nOffset what is left
    // within the bar it found. 15240 + 100 falls into the new bar, 100 units from its start.
    EXPECT_EQ(f.result->BarAt(0, o + 100, nOffset), pNew);
    EXPECT_EQ(nOffset, 100);
    EXPECT_EQ(f.result->BarAt(0, w + 5000, nOffset), pNew) << "never the next system's bar";
    // An offset beyond the system stays with its last bar and is not clipped: 60960 + 5000 - 15240
    // = 50720. One before the start stays with the first bar and keeps its negative value.
    EXPECT_EQ(nOffset, w + 5000 - o);
    EXPECT_EQ(f.result->BarAt(0, -50, nOffset), pFirst);
    EXPECT_EQ(nOffset, -50);
    EXPECT_TRUE(f.result->IsLastBarOfSystem(pNew));
    EXPECT_FALSE(f.result->IsLastBarOfSystem(pFirst));
    // The second system's bar is unchanged and found from its own cursor.
    ASSERT_TRUE(f.result->SeekMeasure(1, 2));
    // The split put a bar in front of the second system's bar, so its index moved from 1 to 2. The
    // stave number passed to SeekMeasure counts staves of the page and did not change.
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
    f.result->ResetCursor(2);
    // Both loops depend on a step past the end returning 0 and resetting its cursor. The inner
    // reset lets the next system begin at its first stave again, and the outer one leaves the slot
    // at -1.
    while (f.result->StepSystem(2, kCursorNext)) {
        while (f.result->StepMeasure(2, kCursorNext))
            tops.push_back(f.result->CurrentMeasure(2)->rect.top);
    }
    EXPECT_EQ(tops, (std::vector<int>{400, 600, 1000, 1200, 1800}));
    EXPECT_EQ(f.result->GetSystemCursor(2), -1) << "the walk ends reset";

    // Seeking takes the stave number on the page: number 3 is the second stave of the second
    // system, so both cursors read 1. With five staves the numbers end at 4, which makes 5 a
    // failed seek.
    EXPECT_TRUE(f.result->SeekMeasure(1, 3));
    EXPECT_EQ(f.result->GetSystemCursor(1), 1);
    EXPECT_EQ(f.result->GetMeasureCursor(1), 1);
    EXPECT_FALSE(f.result->SeekMeasure(1, 5));
    EXPECT_EQ(f.result->GetMeasureCursor(1), 1) << "a failed seek leaves the slot";
    // The first step back goes from measure 1 to 0 and reports success. The second runs off the
    // front, reports 0 and leaves the cursor at -1.
    EXPECT_EQ(f.result->StepMeasure(1, -1), 1);
    EXPECT_EQ(f.result->GetMeasureCursor(1), 0);
    EXPECT_EQ(f.result->StepMeasure(1, -1), 0);
    EXPECT_EQ(f.result->GetMeasureCursor(1), -1);
    EXPECT_EQ(f.result->StepSystem(1, -1), 0);
    EXPECT_EQ(f.result->GetSystemCursor(1), -1);
    f.result->ResetCursor(1);
    EXPECT_EQ(f.result->StepMeasure(1, kCursorNext), 0) << "no system under the slot";

    struct YCase
    {
        int y;
        int near;
        int at;
    };
    // Only y 520 tells the two searches apart. It lies between staves 0 and 1, 40 pixels below the
    // first and 80 above the second: SeekMeasureNearY takes the nearer one, SeekMeasureAtY the one
    // further down. Positions above the first stave or below the last still find that stave.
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
    PageStave five;
    five.rect = {0, 100, 500, 180};
    five.lineCount = 5;
    five.lineSpacing = 20;
    PageStave one;
    // A single line has a rectangle without height, so its scale can come only from lineSpacing.
    one.rect = {0, 100, 500, 100};
    one.lineCount = 1;
    one.lineSpacing = 16;
    struct Case
    {
        const PageStave* stave;
        int y;
        std::int32_t value;
    };
    // The bottom line of five is 0x800000, and each half space upwards adds 256. At y 130 the
    // distance from 180 is 50 pixels, five half spaces of 10, which gives 0x800500. A single line
    // counts as the middle line: with half spaces of 8, y 92 is one step above it and y 116 two
    // below.
    for (const Case& c : {Case{&five, 140, 0x800400}, Case{&five, 180, 0x800000}, Case{&five, 100, 0x800800},
                          Case{&five, 130, 0x800400 + 256}, Case{&one, 100, 0x800400},
                          Case{&one, 92, 0x800400 + 256}, Case{&one, 116, 0x800400 - 512}}) {
        EXPECT_EQ(c.stave->StaffPositionValue(c.y), c.value) << "y " << c.y;
    }
    EXPECT_EQ(five.StaffPositionValue(180) >> 8, 0x8000) << "the bottom line";
    EXPECT_EQ(five.StaffPositionValue(140) >> 8, 0x8004) << "the middle line";
}

TEST(RecogPageResult, MeasurePositionsLeaveTheLeadingWidth)
{
    ScopedLinking linking(false);
    PageFixture f;
    f.result->AddSystems(MakeStaves({StaveSpec{}}));
    CMeasure* pMeasure = f.Bar(0)->GetMeasure(0);
    // A position is the part of the bar after the leading width, scaled to 32768. With no leading
    // width, W / 2 gives 16384. With 1000 units of it, 1000 maps to 0 and W still to 32768, while
    // 500 lies inside the leading width and turns negative.
    const std::int32_t W = f.Bar(0)->GetNominalWidth();
    EXPECT_EQ(CRecogPageResult::MeasurePosition(pMeasure, W / 2), 16384);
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
    // The settings provider is shared by all threads. It is installed before the first worker
    // starts and removed after the last is joined, so the workers only read it.
    ScopedLinking linking(false);
    constexpr int kWorkers = 8;
    std::vector<std::unique_ptr<CScore>> pages;
    for (int i = 0; i < kWorkers; ++i) {
        pages.push_back(std::make_unique<CScore>());
        // Separate counters keep the threads from touching a common one. The price is that ids
        // repeat between pages, which is why the merged document has to be renumbered.
        pages.back()->UseOwnIdCounter(0);
    }
    const StaveList staves = MakeStaves(PianoSystems(3));
    std::vector<std::thread> workers;
    for (int i = 0; i < kWorkers; ++i) {
        // The pages and the staves are captured by reference: the vector is not resized while
        // threads run, each worker uses only its own element, and the staves are const. The index
        // is captured by value because the loop goes on changing it.
        workers.emplace_back([&pages, &staves, i]() {
            CRecogPageResult result(pages[static_cast<std::size_t>(i)].get(), nullptr);
            result.StartPart();
            PageFormat format;
            format.SetSizeFromPixels(2550, 3300, 300);
            result.StartPage(CString(), 1, format, 300);
            result.AddSystems(staves);
            result.ResetCursor(0);
            // These two steps put slot 0 on the first stave of the first system, which SplitBarAt
            // needs. The split at 900 pixels adds one bar to the three systems' bars.
            result.StepSystem(0, 0);
            result.StepMeasure(0, 0);
            result.SplitBarAt(0, 900, -1);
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
        // The merge moves the part instead of copying it, so the page score is left with none.
        document.MergeRecognizedPart(pPage.get(), true, false);
        EXPECT_EQ(pPage->GetPartCount(), 0);
    }
    ASSERT_EQ(document.GetPartCount(), kWorkers);
    EnfObjectList objects;
    document.Gather(objects);
    std::uint32_t counter = *document.GetIdCounter();
    objects.Renumber(counter);
    std::set<std::uint32_t> ids;
    for (int i = 0; i < objects.GetCount(); ++i)
        ids.insert(objects.GetAt(i)->GetId());
    // A set drops repeated values, so equal sizes mean that no two objects share an id.
    EXPECT_EQ(static_cast<int>(ids.size()), objects.GetCount());
    EXPECT_GE(objects.GetCount(), kWorkers * 10);
    // Every worker built the same page.
    for (int i = 0; i < kWorkers; ++i) {
        // Three systems give three bars, and the split in the worker makes a fourth.
        EXPECT_EQ(document.GetPart(i)->GetManager()->GetSystemCount(), 4);
        // After the merge the manager has to use the document's counter. Objects created later
        // would otherwise take their ids from the page score's counter and could repeat existing
        // ones.
        EXPECT_EQ(document.GetPart(i)->GetManager()->GetIdCounter(), document.GetIdCounter());
    }
}

TEST(RecogPageResult, TextDumpListsBarsMeasuresAndRectangles)
{
    ScopedLinking linking(false);
    PageFixture f;
    f.result->AddSystems(MakeStaves({StaveSpec{}}));
    const std::string text = PageScoreText(f.score);
    EXPECT_NE(text.find("part 0 staves 1 bars 1"), std::string::npos) << text;
    // FinishPage was not called, so the bar still holds its indents of 9144 and 7619 units instead
    // of having passed them to the page margins.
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
    // The base constructor has already started the part and the page, so staves can be added here.
    // The adders find their bar and measure through slot 0, which is why it is set last.
    AdderFixture()
    {
        result->AddSystems(MakeStaves({StaveSpec{}}));
        result->SeekMeasure(0, 0);
    }
    CMeasure* Measure() const { return Bar(0)->GetMeasure(0); }
    // Truncates like the conversion under test. Tests convert both edges and subtract, because
    // converting a pixel difference in one go can come out one unit apart.
    std::int32_t Units(int px) const { return px * 9144 / 300; }
};

TEST(RecogPageAdders, ClefsWidenTheLeadingWidthAndChangesKeepTheirPlace)
{
    ScopedLinking linking(false);
    AdderFixture f;
    f.result->AddClef(0, CRect(310, 380, 350, 500), 2);
    // The leading width reaches from the bar's left edge to the clef's right edge: 304 units up to
    // the clef and 1220 for its width, 1524 together. The second clef ends at 325 pixels and would
    // need only 762.
    const std::int32_t nLead = f.Units(310) - f.Units(300) + f.Units(350) - f.Units(310);
    EXPECT_EQ(f.Measure()->GetLeadingWidth(), nLead);
    f.result->AddClef(0, CRect(305, 380, 325, 500), 1);
    EXPECT_EQ(f.Measure()->GetLeadingWidth(), nLead) << "a second clef keeps the larger width";
    // The bit 0x80 marks a change of clef within the line. Such a clef is placed by its x and
    // leaves the leading width alone, while the two clefs at the start sit at position 0.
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
    // 30480 units from the bar's start, less the leading 1524, out of 59436 that remain: about
    // 0.487 of the scale.
    EXPECT_EQ(clefs.back().second, CRecogPageResult::MeasurePosition(f.Measure(), f.Units(1300) - f.Units(300)));
}

TEST(RecogPageAdders, JumpsOnOneBarlineAndEndings)
{
    ScopedLinking linking(false);
    AdderFixture f;
    CBarlineChunk* pEnd = f.Bar(0)->GetEndBarline();
    // The rectangle lies close to the bar's right end at 2300, so the jump is attached to the end
    // barline. nearStart below does the same for the begin barline at 300.
    const CRect nearEnd(2200, 300, 2260, 340);
    // A coda after a "to coda" on the same barline is dropped.
    ASSERT_NE(f.result->AddJump(0, nearEnd, 9), nullptr);
    EXPECT_EQ(f.result->AddJump(0, nearEnd, 8), nullptr);
    EXPECT_EQ(pEnd->GetJumpCount(), 1);
    // A "to coda" after a coda turns it.
    AdderFixture g;
    CBarlineChunk* pBegin = g.Bar(0)->GetBeginBarline();
    const CRect nearStart(320, 300, 380, 340);
    CJumpChunk* pCoda = g.result->AddJump(0, nearStart, 8);
    ASSERT_NE(pCoda, nullptr);
    // No second jump is made: the existing coda gets the new kind and the same object is returned,
    // so a pointer obtained earlier now refers to a "to coda".
    EXPECT_EQ(g.result->AddJump(0, nearStart, 9), pCoda);
    EXPECT_EQ(pCoda->GetKind(), 9);
    EXPECT_EQ(pBegin->GetJumpCount(), 1);
    EXPECT_EQ(g.result->AddJump(0, nearStart, 9), nullptr) << "the turned coda is already there";
    EXPECT_EQ(g.result->AddJump(0, nearStart, 6)->GetBarline(), pBegin);
    EXPECT_EQ(g.result->AddJump(0, nearStart, 6), nullptr) << "one jump of a kind per barline";

    f.result->AddEnding(0, CRect(320, 300, 2250, 340), true, true, 0);
    EXPECT_EQ(f.Bar(0)->GetBeginBarline()->GetAltEndings(), 255u) << "ending 0 is stored as 255";
    EXPECT_TRUE(pEnd->IsAltEnd());
    f.result->AddEnding(0, CRect(320, 300, 900, 340), true, false, 0x102);
    // Only the low byte of the number is stored, so 0x102 becomes 2. It replaces the 255 from the
    // call before instead of being combined with it.
    EXPECT_EQ(f.Bar(0)->GetBeginBarline()->GetAltEndings(), 2u);
}

TEST(RecogPageAdders, PositionedSymbolsAndBarValues)
{
    ScopedLinking linking(false);
    AdderFixture f;
    CDynaSymbolChunk* pDynamic = f.result->AddDynamic(0, CRect(1300, 430, 1340, 450), 4);
    ASSERT_NE(pDynamic, nullptr);
    EXPECT_EQ(pDynamic->GetMeasure(), f.Measure());
    EXPECT_EQ(pDynamic->GetPosition(), CRecogPageResult::MeasurePosition(f.Measure(), f.Units(1300) - f.Units(300)));
    // The rectangle's centre is at y 440, the middle line of 400 to 480. The bit 0x8000000 is set
    // on top of the staff position, so it has to be masked out before positions are compared.
    EXPECT_EQ(pDynamic->GetPitch(), 0x800400 | 0x8000000) << "centred on the middle line";
    CTempoSymbolChunk* pTempo = f.result->AddTempo(0, CRect(400, 300, 500, 400), 3);
    ASSERT_NE(pTempo, nullptr);
    // The word's bottom at y 400 is the top line, eight half spaces above the bottom one, which
    // gives 0x800800. Its centre at 350 would give a higher value.
    EXPECT_EQ(pTempo->GetPitch(), 0x800800 | 0x8000000) << "a tempo word stands on its bottom";
    ASSERT_NE(f.result->AddPedal(0, CRect(600, 500, 640, 540), 1), nullptr);

    // A time signature at the line's end announces the next line: none.
    EXPECT_EQ(f.result->AddTimeSignature(0, CRect(2280, 400, 2295, 480), 3, 4), nullptr);
    CTimeSignatureChunk* pTime = f.result->AddTimeSignature(0, CRect(380, 400, 400, 480), 3, 4);
    ASSERT_NE(pTime, nullptr);
    EXPECT_EQ(f.Bar(0)->GetTimeSignature(), pTime);
    // The time signature ends 100 pixels after the bar's start, and the leading width grows to
    // that point. Nothing stood there before, so the width kept from before the time signature is
    // 0.
    EXPECT_EQ(f.Measure()->GetLeadingWidth(), f.Units(100));
    EXPECT_EQ(f.Measure()->GetLeadingWidthBeforeTime(), 0);

    // The last argument asks for a check that the measure is empty. The dynamic, tempo and pedal
    // added above make that check fail; with false the repeat is set regardless.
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
    // Some of the adders return nothing, so a text dump of the score before and after is what
    // shows that they left it alone.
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
    // The slot still stands on the measure here, so this covers a second reason to refuse: the
    // measure exists but is hidden.
    f.Measure()->ApplyHidden(true);
    EXPECT_EQ(f.result->AddDynamic(0, rect, 3), nullptr);
    // The dump includes whether a measure is shown, so it has to be made visible again before the
    // comparison.
    f.Measure()->ApplyHidden(false);
    EXPECT_EQ(PageScoreText(f.score), before);
}

} // namespace

namespace {

TEST(RecogPageLongAdders, LinesTakeTheirMeasuresPositionsAndHeight)
{
    ScopedLinking linking(false);
    AdderFixture f;
    // Splits the stave at pixel 300 + 1000 = 1300. The lines below are placed on one side of that
    // point or across it.
    ASSERT_NE(f.result->SplitBarAt(0, 1000, -1), nullptr);
    CMeasure* pLeft = f.Bar(0)->GetMeasure(0);
    CMeasure* pRight = f.Bar(1)->GetMeasure(0);

    // An accelerando inside one measure runs to its end.
    CAccelerandoChunkData* pAccel = f.result->AddAccelerando(0, CRect(400, 300, 700, 320), 3);
    ASSERT_NE(pAccel, nullptr);
    EXPECT_EQ(pAccel->GetBeginAnchor()->GetMeasure(), pLeft);
    EXPECT_EQ(pAccel->GetEndAnchor()->GetMeasure(), pLeft);
    // The end anchor does not take the rectangle's right edge at 700 but the last position in the
    // measure.
    EXPECT_EQ(pAccel->GetEndAnchor()->GetPosition(), 0x7FFF);
    EXPECT_EQ(pAccel->GetBasePitch(), f.result->CurrentMeasure(0)->StaffPositionValue(310) | 0x8000000);

    // A crescendo across the split: each anchor in its own bar.
    CCrescendoChunkData* pCresc = f.result->AddCrescendo(0, CRect(400, 500, 1500, 520), 1);
    ASSERT_NE(pCresc, nullptr);
    EXPECT_EQ(pCresc->GetBeginAnchor()->GetMeasure(), pLeft);
    EXPECT_EQ(pCresc->GetEndAnchor()->GetMeasure(), pRight);
    // The end at pixel 1500 lies 36576 units from the system's start. Taking off the left bar's
    // 30480 leaves 6096 within the right bar, a fifth of its width.
    EXPECT_EQ(pCresc->GetEndAnchor()->GetPosition(),
              CRecogPageResult::MeasurePosition(pRight, f.Units(1500) - f.Units(300) - f.Bar(0)->GetNominalWidth()));
    EXPECT_EQ(pCresc->GetStaff(), pLeft->GetStaff());

    // Octave lines: centred on the stave (or below) 6, above it 5.
    struct OctaveCase
    {
        CRect rect;
        int kind;
    };
    // The kind follows the rectangle's vertical centre. 440 lies on the stave and 510 below it,
    // which both give 6; 340 is above the top line at 400 and gives 5.
    for (const OctaveCase& c : {OctaveCase{CRect(400, 430, 600, 450), 6}, OctaveCase{CRect(400, 500, 600, 520), 6},
                                OctaveCase{CRect(400, 330, 600, 350), 5}}) {
        CAll8ChunkData* pOctave = f.result->AddOctaveLine(0, c.rect);
        ASSERT_NE(pOctave, nullptr);
        EXPECT_EQ(pOctave->GetKind(), c.kind) << c.rect.top;
    }

    CRect hairpin(600, 500, 900, 530);
    // The rectangle is a named variable because the call changes it: its left edge moves by a
    // sixteenth of the stave height, 80 / 16 = 5 pixels, from 600 to 595. Code that uses the
    // rectangle afterwards sees the moved edge.
    CHairpinChunkData* pHairpin = f.result->AddHairpin(0, hairpin, true);
    ASSERT_NE(pHairpin, nullptr);
    EXPECT_EQ(hairpin.left, 600 - 80 / 16) << "the caller's rectangle moves left";
    EXPECT_EQ(pHairpin->GetKind(), 1);
    ASSERT_NE(f.result->AddTrill(0, CRect(1200, 340, 1400, 360)), nullptr);

    // No measure at an end: nothing.
    f.result->ResetCursor(0);
    // Taken after the lines above were added, so the comparison covers only the two refused calls.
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
    // Stave 3 puts slot 0 on system 1, measure 1, and stave 1 puts slot 2 on system 0, measure 1.
    // The last checks expect these values again.
    f.result->SeekMeasure(0, 3);
    f.result->SeekMeasure(2, 1);
    f.result->PushCursor();
    f.result->SeekMeasure(0, 0);
    f.result->ResetCursor(2);
    f.result->PushCursor();
    // Slot 1 was unset when the second push was made. A pop has to clear it again, which shows
    // that unset slots are saved too.
    f.result->SeekMeasure(1, 2);
    f.result->PopCursor();
    EXPECT_EQ(f.result->GetSystemCursor(1), -1);
    EXPECT_EQ(f.result->GetMeasureCursor(0), 0);
    // The second pop brings back the outer state, including slot 2, which had been reset between
    // the two pushes.
    f.result->PopCursor();
    EXPECT_EQ(f.result->GetSystemCursor(0), 1);
    EXPECT_EQ(f.result->GetMeasureCursor(0), 1);
    EXPECT_EQ(f.result->GetSystemCursor(2), 0);
    EXPECT_EQ(f.result->GetMeasureCursor(2), 1);
    f.result->PopCursor();  // an empty stack changes nothing
    EXPECT_EQ(f.result->GetMeasureCursor(2), 1);
}

} // namespace
