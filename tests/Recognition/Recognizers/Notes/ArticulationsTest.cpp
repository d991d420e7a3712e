/*
 * Draws a note and a mark beside it on a one-stave page, then checks which flag bits the mark
 * search returns and that each expected bit has a non-empty rectangle in the slot of the same
 * index. Ink accumulates on a page, so each case builds its own, draws, calls Finish and only then
 * searches. The last two tests leave the note out and call the wedge finder and the column finders
 * directly on bare shapes.
 */
#include "Recognition/Recognizers/Notes/Articulations.h"
#include "Recognition/PageRecognizer/PageRecognizer.h"

#include "AsciiPage.h"
#include "StavePage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

namespace articulation_test {

using bv::NoteMarkInput;
using bv::ShortRect;
using bvtest::DrawnStaves;

// Stave lines at 150, 170, ..., 230 (2 rows thick), T = 10. The note: a
// head 22 x 14 on the middle line with its stem up to row 130.
constexpr int kHeadLeft = 190, kHeadTop = 184, kHeadBottom = 198;

struct Page : DrawnStaves
{
    Page() : DrawnStaves(400, 340, {150}) {}

    // Distances are taken from pixel centres to the corner point (cx, cy), so the disc is
    // symmetric about the edge between columns cx - 1 and cx. Radius 3 at (199, 122) inks columns
    // 196 to 201 and rows 119 to 124.
    void Dot(int cx, int cy, double r)
    {
        for (int y = int(cy - r - 1); y <= cy + r + 1; ++y)
            for (int x = int(cx - r - 1); x <= cx + r + 1; ++x)
                if ((x - cx + 0.5) * (x - cx + 0.5) + (y - cy + 0.5) * (y - cy + 0.5) <= r * r)
                    bvtest::SetInk(image.get(), x, y, true);
    }
    void Line(double x0, double y0, double x1, double y1, double pen)
    {
        // Eight stamps per pixel of travel leave no gaps, and the added 1 keeps a zero-length line
        // from dividing by zero. Pens of 2, 2.5 and 3 all stamp the same 2 x 2 block, because a
        // pixel 1.5 off centre falls outside each radius.
        const int steps = int(8 * (std::abs(x1 - x0) + std::abs(y1 - y0))) + 1;
        for (int i = 0; i <= steps; ++i) {
            const double f = double(i) / steps;
            Dot(int(std::lround(x0 + f * (x1 - x0))), int(std::lround(y0 + f * (y1 - y0))), pen / 2);
        }
    }
    // Half an ellipse around (cx, cy): the upper half when up.
    void Arc(int cx, int cy, int rx, int ry, double pen, bool up)
    {
        // The sine stays at or above zero over this half turn, so the sign in front of ry alone
        // picks the half; rows grow downward, so minus is up.
        for (int i = 0; i <= 400; ++i) {
            const double a = M_PI * i / 400;
            Dot(int(std::lround(cx + rx * std::cos(a))), int(std::lround(cy + (up ? -1 : 1) * ry * std::sin(a))), pen / 2);
        }
    }
    void Note()
    {
        for (int y = kHeadTop; y < kHeadBottom; ++y)
            for (int x = kHeadLeft; x < kHeadLeft + 22; ++x) {
                const double dx = (x + 0.5 - (kHeadLeft + 11)) / 11.0, dy = (y + 0.5 - (kHeadTop + 7)) / 7.0;
                if (dx * dx + dy * dy <= 1.0)
                    bvtest::SetInk(image.get(), x, y, true);
            }
        // The stem takes columns 210 and 211, the last two of the head's width, and ends at the
        // head's middle row so that the two join.
        Fill(210, 130, 2, kHeadTop + 7 - 130);
    }
    NoteMarkInput Input()
    {
        NoteMarkInput in;
        // The box holds head and stem together, so marks above are measured from the stem's top at
        // row 130, not from the head.
        bv::SetRect16(in.box, kHeadLeft, 130, kHeadLeft + 23, kHeadBottom);
        in.T = 10;
        in.n = 22;
        in.top = 150;
        in.bottom = 230;
        return in;
    }
};

struct MarkCase
{
    const char* name;
    std::function<void(Page&)> draw;
    std::uint32_t flags;
};

TEST(NoteMarks, EachMarkGivesItsFlagAndSide)
{
    // Worked gaps to row 130: the dot at 108 ends at row 110 and leaves 19 rows, over 1.5 T = 15
    // but under 25; the dot at 100 leaves 27. The bar at 95 ends at row 97 and leaves 32, over 3 T
    // = 30.
    const MarkCase cases[] = {
        {"nothing", [](Page&) {}, 0},
        {"staccato above", [](Page& p) { p.Dot(199, 122, 3); }, bv::kArtStaccatoAbove},
        {"staccato below", [](Page& p) { p.Dot(201, 203, 3); }, bv::kArtStaccatoBelow},
        {"staccato below wins over one above", [](Page& p) { p.Dot(199, 122, 3); p.Dot(201, 203, 3); },
         bv::kArtStaccatoBelow},
        // The lines are thin (T = 10 on a spacing of 20): the dot may stand
        // a spacing and a quarter off, beyond 1.5 T, unless ink caps it.
        {"staccato beyond 1.5 T on thin lines", [](Page& p) { p.Dot(199, 108, 3); }, bv::kArtStaccatoAbove},
        {"staccato beyond 1.5 T capped", [](Page& p) { p.Dot(199, 108, 3); p.Fill(191, 97, 20, 3); }, 0},
        {"staccato beyond a spacing and a quarter", [](Page& p) { p.Dot(199, 100, 3); }, 0},
        {"tenuto above", [](Page& p) { p.Fill(191, 120, 20, 3); }, bv::kArtTenutoAbove},
        {"tenuto below across a staff line", [](Page& p) { p.Fill(191, 216, 20, 3); }, bv::kArtTenutoBelow},
        {"tenuto beyond 3 T", [](Page& p) { p.Fill(191, 95, 20, 3); }, 0},
        {"fermata above", [](Page& p) { p.Arc(201, 112, 15, 12, 3, true); p.Dot(201, 108, 2.5); }, bv::kArtFermataAbove},
        {"fermata below", [](Page& p) { p.Arc(201, 248, 15, 12, 3, false); p.Dot(201, 254, 2.5); },
         bv::kArtFermataBelow},
        {"fermata and its dot: no staccato",
         [](Page& p) { p.Arc(201, 127, 15, 12, 3, true); p.Dot(201, 123, 2.5); }, bv::kArtFermataAbove},
        {"fermata beyond 6 T", [](Page& p) { p.Arc(201, 60, 15, 12, 3, true); p.Dot(201, 56, 2.5); }, 0},
        {"up bow", [](Page& p) { p.Line(192, 95, 201, 120, 2); p.Line(210, 95, 201, 120, 2); }, bv::kArtUpBowAbove},
        {"wedge accent above", [](Page& p) { p.Line(192, 120, 201, 95, 2); p.Line(210, 120, 201, 95, 2); },
         bv::kArtWedgeAbove},
        {"solid wedge",
         [](Page& p) {
             for (int y = 95; y <= 120; ++y) {
                 // The half width falls from 9 at row 95 to 0 at row 120: the up bow's outline,
                 // but filled in.
                 const int half = (120 - y) * 9 / 25;
                 p.Fill(201 - half, y, 2 * half + 2, 1);
             }
         },
         0},
        {"accent above", [](Page& p) { p.Line(190, 100, 212, 108, 2.5); p.Line(190, 116, 212, 108, 2.5); },
         bv::kArtAccentAbove},
        {"down bow",
         [](Page& p) {
             // A bar with a leg at each end, open at the bottom.
             p.Fill(189, 100, 24, 4);
             p.Fill(189, 100, 3, 16);
             p.Fill(210, 100, 3, 16);
         },
         bv::kArtDownBowAbove},
    };
    for (const MarkCase& c : cases) {
        SCOPED_TRACE(c.name);
        Page page;
        page.Note();
        c.draw(page);
        page.Finish();
        // Zeroed so that a slot the search leaves unwritten fails the width and height checks
        // below.
        ShortRect rects[bv::kArticulationSlots]{};
        const NoteMarkInput in = page.Input();
        EXPECT_EQ(bv::SearchNoteMarks(page.rec, in, true, rects), c.flags);
        for (int bit = 0; bit < bv::kArticulationSlots; ++bit)
            if (c.flags & (1u << bit)) {
                EXPECT_LT(rects[bit].left, rects[bit].right);
                EXPECT_LT(rects[bit].top, rects[bit].bottom);
            }
    }
}

// The strokes are those of the up bow case above; with the argument false they must not turn up
// under another flag either.
TEST(NoteMarks, BowingsOnlyWhenAsked)
{
    Page page;
    page.Note();
    page.Line(192, 95, 201, 120, 2);
    page.Line(210, 95, 201, 120, 2);
    page.Finish();
    ShortRect rects[bv::kArticulationSlots]{};
    EXPECT_EQ(bv::SearchNoteMarks(page.rec, page.Input(), false, rects), 0u);
}

TEST(NoteMarks, SolidWedgeHasNoArmThickness)
{
    Page page;
    for (int y = 95; y <= 120; ++y) {
        const int half = (120 - y) * 9 / 25;
        page.Fill(201 - half, y, 2 * half + 2, 1);
    }
    page.Finish();
    ShortRect rect, out{};
    bv::SetRect16(rect, 190, 70, 213, 130);
    // Starting at 0 shows that the -1 values were written by the call. The shape itself is still
    // found; only its arm thicknesses are reported as missing.
    int t1 = 0, t2 = 0;
    ASSERT_TRUE(bv::FindWedgeShape(page.rec, rect, 10, 22, nullptr, nullptr, true, out, &t1, &t2));
    EXPECT_EQ(t1, -1);
    EXPECT_EQ(t2, -1);
}

TEST(NoteMarks, DeepestColumnModes)
{
    Page page;
    // Columns 100..104 reach down to rows 20, 25, 25, 22, 25 from row 10.
    const int ends[] = {20, 25, 25, 22, 25};
    for (int i = 0; i < 5; ++i)
        page.Fill(100 + i, 10, 1, ends[i] - 10);
    page.Fill(105, 0, 1, 60); // too long a run
    page.Finish();
    struct
    {
        int mode, expected;
    } const cases[] = {{-1, 101}, {1, 104}, {0, 102}};
    // Columns 101, 102 and 104 tie for deepest: mode -1 takes the first, 1 the last. Mode 0 gives
    // 102, which is both the middle one of the ties and the midpoint of 101 and 104 rounded down.
    for (const auto& c : cases)
        EXPECT_EQ(bv::DeepestColumnBelow(page.rec, 100, 105, 12, c.mode, 40), c.expected) << c.mode;
    // Column 105 holds a run of 60, over the limit of 40, so alone it gives -1, and in the wider
    // range above it never wins.
    EXPECT_EQ(bv::DeepestColumnBelow(page.rec, 105, 105, 12, 0, 40), -1);
    // Upward, all five columns end at row 10, so mode -1 picks the leftmost.
    EXPECT_EQ(bv::DeepestColumnAbove(page.rec, 100, 104, 12, -1, 40), 100);
}

} // namespace articulation_test
