// The measure-repeat detector on a drawn stave.
#include "DrawnPage.h"

#include "Recognition/Neural/NeuralTypes.h"
#include "Recognition/Recognizers/Marks/SimileDetector.h"

#include <gtest/gtest.h>

namespace simitest {

using namespace bv;
using drawntest::kM;

constexpr int kTop = 100; // lines at 100, 120, 140, 160, 180

// The sign over the middle line: a slash 36 tall rising to the right and
// 10 thick, a dot of 9 up left and one down right. Answers its box.
CRect DrawSign(drawntest::DrawnPage& d, int x)
{
    const int mid = kTop + 2 * kM;
    const int h = 36, slant = 27, thick = 10;
    const int y1 = mid - h / 2, y0 = mid + h / 2;
    for (int y = y1; y < y0; ++y) {
        const int xs = x + slant * (y0 - y) / h;
        d.Fill(xs, y, thick, 1);
    }
    auto dot = [&](int cx, int cy) {
        for (int j = -4; j <= 4; ++j)
            for (int i = -4; i <= 4; ++i)
                if (i * i + j * j <= 20)
                    d.Set(cx + i, cy + j);
    };
    dot(x + 1, mid - kM / 2);
    dot(x + slant + thick - 2, mid + kM / 2);
    return CRect(x - 3, y1, x + slant + thick + 3, y0);
}

struct SimileFixture : drawntest::DrawnPage
{
    SimileFixture() : drawntest::DrawnPage(600, 300, kTop, true) {}
    void BindDetector()
    {
        ASSERT_TRUE(Encode());
        detector.Bind(&rec, &rec.m_runPage, &staves, &image);
    }
    noveral::Image image;
    SimileDetector detector;
};

TEST(SimileDetector, TheDrawnSignIsAccepted)
{
    SimileFixture f;
    const CRect box = DrawSign(f, 200);
    f.BindDetector();
    EXPECT_TRUE(f.detector.Test(0, box)) << f.detector.Score();
    EXPECT_GE(f.detector.Score(), SimileDetector::kAccept);
    // Trimmed to the rows between lines 2 and 4.
    EXPECT_GT(f.detector.m_rect.top, kTop + kM);
    EXPECT_LT(f.detector.m_rect.bottom, kTop + 3 * kM);
    // A plain bar of the same size is no sign.
    SimileFixture g;
    g.Fill(200, kTop + 2 * kM - 18, 30, 36);
    g.BindDetector();
    EXPECT_FALSE(g.detector.Test(0, CRect(200, kTop + 2 * kM - 18, 230, kTop + 2 * kM + 18)));
}

TEST(SimileDetector, StaveAndBoxChecksComeFirst)
{
    struct Case
    {
        const char* name;
        int nStave;
        int nLines;
        int dTop;
        bool bImage;
        bool bAccepted;
    } cases[] = {
        {"five lines", 0, 5, 0, true, true},
        {"four lines", 0, 4, 0, true, false},
        {"stave 36", 36, 5, 0, true, false},
        {"stave not in the list", 1, 5, 0, true, false},
        {"no image context", 0, 5, 0, false, false},
        // c = int(40 x 0.15) = 6: a top 6 above line 2 passes, 7 does not.
        {"top 6 above line 2", 0, 5, -6, true, true},
        {"top 7 above line 2", 0, 5, -7, true, false},
    };
    for (const Case& c : cases) {
        SimileFixture f;
        CRect box = DrawSign(f, 200);
        f.staves.records[0].Sample(0)[1] = c.nLines;
        f.BindDetector();
        if (!c.bImage)
            f.detector.Bind(&f.rec, &f.rec.m_runPage, &f.staves, nullptr);
        if (c.dTop)
            box.top = kTop + kM + c.dTop;
        EXPECT_EQ(f.detector.Test(c.nStave, box), c.bAccepted) << c.name;
    }
}

TEST(SimileDetector, ScoreThresholds)
{
    struct Case
    {
        double score;
        bool bAccepted;
        int uncertain;
    } cases[] = {{0.70, true, 1}, {0.81, true, 0}, {0.61, false, -1}, {0.62, true, 1}};
    for (const Case& c : cases) {
        SimileDetector detector;
        detector.m_bUncertain = 7;
        EXPECT_EQ(detector.Judge(c.score), c.bAccepted) << c.score;
        if (c.uncertain >= 0)
            EXPECT_EQ(detector.m_bUncertain, c.uncertain) << c.score;
    }
}

TEST(SimileDetector, RefineKeepsTopAndBottomOfABlockBlackAcrossTheBox)
{
    SimileFixture f;
    // Black across rows 115..165; the box as given.
    f.Fill(200, kTop + kM - 5, 40, 2 * kM + 10);
    f.BindDetector();
    f.detector.m_lines.w[0] = 200;
    f.detector.m_lines.w[1] = 5;
    GetStaveLinesAt(f.detector.m_lines, f.staves.records[0]);
    f.detector.m_rect = CRect(200, kTop + kM + 2, 240, kTop + 3 * kM - 2);
    EXPECT_TRUE(f.detector.Refine());
    EXPECT_EQ(f.detector.m_rect.top, kTop + kM + 2);
    EXPECT_EQ(f.detector.m_rect.bottom, kTop + 3 * kM - 2);
    // Too narrow for the size checks: width 14 is not above 15.
    SimileFixture g;
    g.Fill(200, kTop + kM - 5, 14, 2 * kM + 10);
    g.BindDetector();
    g.detector.m_lines = f.detector.m_lines;
    g.detector.m_rect = CRect(200, kTop + kM + 2, 214, kTop + 3 * kM - 2);
    EXPECT_FALSE(g.detector.Refine());
}

TEST(SimileDetector, DotRowFollowsWideningThenNarrowing)
{
    SimileDetector d;
    d.m_nMoveLimit = 2;
    int m = 1;
    // Widening on both sides: 0.25 (two runs) + 0.25 (middle inside) +
    // 0.25 + 0.25; m grows.
    EXPECT_DOUBLE_EQ(d.ScoreDotRow(2, 10, 20, 9, 21, m), 1.0);
    EXPECT_EQ(m, 2);
    // At the move limit a narrower run turns to narrowing.
    EXPECT_DOUBLE_EQ(d.ScoreDotRow(2, 9, 21, 10, 20, m), 1.0);
    EXPECT_EQ(m, -2);
    // Ended after narrowing long enough.
    EXPECT_DOUBLE_EQ(d.ScoreDotRow(0, 0, 0, 0, 0, m), 1.0);
    int fresh = 1;
    EXPECT_DOUBLE_EQ(d.ScoreDotRow(0, 0, 0, 0, 0, fresh), 0.0);
}

} // namespace simitest
