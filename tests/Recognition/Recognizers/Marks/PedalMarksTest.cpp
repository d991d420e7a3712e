// The pedal press and release matchers on small drawn components.
#include "DrawnPage.h"

#include "Recognition/Recognizers/Marks/DynamicRecognizer.h"
#include "Recognition/PageRecognizer/PageRecognizer.h"
#include "Recognition/Recognizers/Marks/Symbols.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace pedaltest {

using namespace bv;

// Stave lines at 100..180 (spacing 20, not drawn); marks below it.
struct Page : drawntest::DrawnPage
{
    // Encodes the ink drawn so far and builds the recognizer on it, so drawing has to come first.
    // A second call destroys the recognizer that an earlier reference points to.
    CDynamicRecognizer& Bind()
    {
        EXPECT_TRUE(Encode());
        dyn = std::make_unique<CDynamicRecognizer>(&rec.m_runPage, nullptr, &staves, profile.data(),
                                                   int(profile.size()), &rec);
        return *dyn;
    }
    // Sets hand-picked values in place of measured ones. Bind must have run, since dyn is null
    // until then.
    void Features(std::initializer_list<int> f, int nBlack)
    {
        int k = 0;
        for (int v : f)
            dyn->m_features[k++] = v;
        dyn->m_nBlack = nBlack;
    }
    // A press mark in (100, 200)-(176, 240): a tall stroke at the left, a
    // bar across, a foot at the right under the bar.
    void DrawPed()
    {
        // The three pieces together span the box exactly, 76 by 40. At a spacing of 20 the width
        // is 3.8 spacings.
        Fill(102, 200, 4, 36);
        Fill(100, 228, 76, 4);
        Fill(170, 232, 6, 8);
    }
    // A filled diamond of radius 10 at (cx, cy), its middle row full.
    void DrawStar(int cx, int cy)
    {
        for (int dy = -10; dy < 10; ++dy) {
            // Rows -10 and 9 get a half width of 1, rows -1 and 0 one of 10, so the shape is 20 by
            // 20 and covers 220 pixels.
            const int half = 10 - (dy < 0 ? -dy - 1 : dy);
            Fill(cx - half, cy + dy, 2 * half, 1);
        }
    }
    std::vector<std::int16_t> profile = std::vector<std::int16_t>(4096);
    std::unique_ptr<CDynamicRecognizer> dyn;
};

TEST(PedalMarks, PressMarkWidthLimitIsInclusive)
{
    Page page;
    page.DrawPed();
    CDynamicRecognizer& dyn = page.Bind();
    CSymbol& ped = *page.rec.m_pPedalPed;
    struct
    {
        const char* name;
        CRect rect;
        std::vector<int> f;
        int expected;
    } const cases[] = {
        {"3.8 s wide at the prototype", CRect(100, 200, 176, 240), {278, 167, 25, 13, 0, 5}, 0},
        {"3.8 s wide, distance 5", CRect(100, 200, 176, 240), {281, 163, 25, 13, 0, 5}, 5},
        {"wider than 3.8 s", CRect(100, 200, 177, 240), {278, 167, 25, 13, 0, 5}, -1},
        {"past the distance limit", CRect(100, 200, 176, 240), {278, 167, 25, 13, 0, 51}, -1},
        {"above the stave's top line", CRect(100, 40, 176, 80), {278, 167, 25, 13, 0, 5}, -1},
    };
    // One drawing serves all cases, as only the box and features change. The second case moves two
    // features by 3 and 4 from the first, hence the distance 5.
    for (const auto& c : cases) {
        page.Features({c.f[0], c.f[1], c.f[2], c.f[3], c.f[4], c.f[5]}, 800);
        EXPECT_EQ(ped.MatchComponent(c.rect, 0, dyn), c.expected) << c.name;
    }
}

TEST(PedalMarks, StarRowTests)
{
    struct
    {
        const char* name;
        bool fullTopRow;
        std::vector<int> f;
        int nBlack;
        int expected;
    } const cases[] = {
        {"partly white rows, distance sqrt 2", false, {228, 9, 5, 2, 0, 0}, 220, 1},
        {"partly white rows, distance 5", false, {230, 12, 5, 2, 0, 0}, 220, 5},
        {"top row black edge to edge", true, {228, 9, 5, 2, 0, 0}, 240, -1},
        {"too little ink", false, {228, 9, 5, 2, 0, 0}, 159, -1},
        {"past the distance limit", false, {227, 44, 5, 2, 0, 0}, 220, -1},
    };
    // The expected distances fit a prototype starting 227, 8: offsets of 1 and 1 give sqrt 2,
    // answered as 1, while 3 and 4 give 5, and 36 is over the limit.
    for (const auto& c : cases) {
        Page page;
        page.DrawStar(300, 220);
        // Extra ink must go in before Bind encodes the page, hence a new page per case.
        if (c.fullTopRow)
            page.Fill(290, 210, 20, 1);
        CDynamicRecognizer& dyn = page.Bind();
        page.Features({c.f[0], c.f[1], c.f[2], c.f[3], c.f[4], c.f[5]}, c.nBlack);
        EXPECT_EQ(page.rec.m_pPedalStar->MatchComponent(CRect(290, 210, 310, 230), 0, dyn), c.expected) << c.name;
    }
}

} // namespace pedaltest
