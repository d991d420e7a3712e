// The rectangle layer of the drawn MIDI views: chains of note pieces, their
// highlight counts and bounds, hit testing and program-change triangles.
#include "MIDI/MidiViewRect.h"
#include "MIDI/Views/MidiViewBase.h"

#include <gtest/gtest.h>

using namespace bv;

namespace {

// Three cells of 480 ticks, one piece of a note in each.
struct ThreeBarChain
{
    ThreeBarChain()
    {
        // Cells lie end to end at 0, 480 and 960 ticks, while each piece's rectangle is relative
        // to its own cell.
        for (int i = 0; i < 3; ++i) {
            cells[i] = new CMidiMeasureRect(nullptr, nullptr, CRect(480 * i, 0, 480 * (i + 1), 32768), 1);
            // The first piece starts at 240 in its cell and the last ends at 120, so the chain
            // runs from tick 240 to 1080.
            pieces[i] = new CMidiRect(CRect(i == 0 ? 240 : 0, 100, i == 2 ? 120 : 480, 356), nullptr);
            cells[i]->AddRect(pieces[i]);
        }
        // Only the middle piece is linked by hand; the outer pieces must receive their links from
        // these two calls.
        pieces[1]->SetPrevious(pieces[0]);
        pieces[1]->SetNext(pieces[2]);
    }
    // Only the cells are deleted, because AddRect has handed the pieces over to them.
    ~ThreeBarChain()
    {
        for (CMidiMeasureRect* pCell : cells)
            delete pCell;
    }
    CMidiMeasureRect* cells[3];
    CMidiRect* pieces[3];
};

} // namespace

TEST(MidiRects, AChainLinksBothWaysHighlightsAsOneAndNeverGoesBelowZero)
{
    ThreeBarChain chain;
    EXPECT_EQ(chain.pieces[0]->GetNext(), chain.pieces[1]);
    EXPECT_EQ(chain.pieces[2]->GetPrevious(), chain.pieces[1]);
    // The bounds come back in absolute ticks from whichever piece is asked: the left is 0 + 240
    // and the right 960 + 120.
    EXPECT_EQ(chain.pieces[1]->GetChainBounds(), CRect(240, 100, 960 + 120, 356));

    CMidiRect::AddHighlight(chain.pieces[2], true);
    for (CMidiRect* p : chain.pieces)
        EXPECT_EQ(p->GetHighlight(), 1);
    // Two removals against one highlight: the count goes from 1 to 0 and must stay there, not
    // reach -1.
    CMidiRect::AddHighlight(chain.pieces[0], false);
    CMidiRect::AddHighlight(chain.pieces[1], false);
    for (CMidiRect* p : chain.pieces)
        EXPECT_EQ(p->GetHighlight(), 0);
}

TEST(MidiRects, DestroyingAPieceClearsItsNeighboursLinks)
{
    ThreeBarChain chain;
    // This destroys pieces[1], so from here on only the outer two pointers may be read.
    chain.cells[1]->ClearRects();
    EXPECT_EQ(chain.pieces[0]->GetNext(), nullptr);
    EXPECT_EQ(chain.pieces[2]->GetPrevious(), nullptr);
}

TEST(MidiRects, HitTestingTakesTheEarlierOfOverlappingRectanglesBoundsIncluded)
{
    // The cell's own offset counts in the hit test: at h 0.25 its corner is at pixel (120, 128).
    CMidiMeasureRect cell(nullptr, nullptr, CRect(480, 256, 960, 512), 0);
    auto* pFirst = new CMidiRect(CRect(0, 0, 100, 100), nullptr);
    auto* pSecond = new CMidiRect(CRect(50, 0, 200, 100), nullptr);
    cell.AddRect(pFirst);
    cell.AddRect(pSecond);
    for (double h : {0.25, 0.5}) {
        const int x0 = static_cast<int>(480 * h);
        const int y0 = static_cast<int>(256 * 0.5);
        // Unit 60 lies in both rectangles (0 to 100 and 50 to 200), and the one added first wins.
        EXPECT_EQ(cell.HitTest(x0 + static_cast<int>(60 * h), y0 + 10, h, 0.5), pFirst) << h;
        EXPECT_EQ(cell.HitTest(x0 + static_cast<int>(150 * h), y0 + 50, h, 0.5), pSecond) << h;
        // Unit 200 is the right edge itself and still hits; one pixel further there is nothing.
        EXPECT_EQ(cell.HitTest(x0 + static_cast<int>(200 * h), y0 + 50, h, 0.5), pSecond) << h;
        EXPECT_EQ(cell.HitTest(x0 + static_cast<int>(200 * h) + 1, y0 + 50, h, 0.5), nullptr) << h;
    }
}

TEST(MidiRects, AProgramChangeAtABarStartIsCentredOnTheBarLine)
{
    CMidiMeasureRect cell(nullptr, nullptr, CRect(480, 0, 960, 256), 1);
    auto* pTriangle = new CMidiPChRect(0, nullptr);
    cell.AddRect(pTriangle);
    for (double h : {0.25, 0.5}) {
        // 256 * v comes to 11 pixels, so nHalf is 5 and the box at h 0.25 is 115 to 125 around the
        // bar line at 120.
        const double v = 20 * 0.55 / 256;
        const CRect box = pTriangle->GetPixelBounds(h, v);
        const int x = static_cast<int>(480 * h);
        const int nHalf = static_cast<int>(256 * v) / 2;
        EXPECT_EQ(box, CRect(x - nHalf, 0, x + nHalf, static_cast<int>(256 * v))) << h;
        // Half of it in the previous bar; the tip is inside, the top corners' outside not.
        EXPECT_TRUE(pTriangle->HitTest(x - nHalf / 2, 0, h, v)) << h;
        EXPECT_TRUE(pTriangle->HitTest(x, static_cast<int>(256 * v), h, v)) << h;
        EXPECT_FALSE(pTriangle->HitTest(x - nHalf, static_cast<int>(256 * v), h, v)) << h;
    }
}
