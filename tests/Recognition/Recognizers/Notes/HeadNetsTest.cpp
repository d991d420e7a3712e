// The compiled-in nets on the windows the head and whole-note searches
// cut: kit heads at 300 dpi through HeadNetWindow.
#include "Harness.h"
#include "Kit.h"

#include "Recognition/Recognizers/Notes/NoteHeads.h"
#include "Recognition/PageRecognizer/PageRecognizer.h"
#include "support/ScopedGuiApp.h"

#include <gtest/gtest.h>

#include <cmath>

namespace h101nets {

using namespace bv;

omrkit::HarnessOptions WithNets()
{
    omrkit::HarnessOptions o;
    o.loadNets = true;
    return o;
}

// Cuts the window from the symbol's box and the first stave's line spacing, runs the chosen net on
// it and returns the code it answers. Any net other than the first two named here falls through to
// the on-space one.
int Label(omrkit::Harness& h, noveral::NetId net, const CRect& box)
{
    const int s = h.Params(0).m_pStave->w[kSwSpacing];
    const RectXYWH w = HeadNetWindow(RectXYWH(box), s);
    noveral::SymbolData out;
    const noveral::Rect r{w.left, w.top, w.width, w.height};
    if (net == noveral::NetId::NoteheadsNet)
        h.Nets().ClassifyNotehead(r, out);
    else if (net == noveral::NetId::WholeNotesOnLineNet)
        h.Nets().ClassifyWholeNoteOnLine(r, out);
    else
        h.Nets().ClassifyWholeNoteOnSpace(r, out);
    return out.code;
}

TEST(HeadNets, KitHeadsGetTheirLabels)
{
    bvtest::ScopedGuiApp app;
    omrkit::Harness h(*omrkit::FindPage(omrkit::StandardPages(), "heads"), omrkit::CleanVariant(300), WithNets());
    ASSERT_TRUE(h.Ok()) << h.Error();
    h.AnswerNets({});
    int n = 0;
    for (const auto& s : omrkit::TruthSymbols(h.Drawn().truth)) {
        if (s.code != 169 && s.code != 170)
            continue;
        EXPECT_EQ(Label(h, noveral::NetId::NoteheadsNet, s.box), s.code) << s.box.left << "," << s.box.top;
        ++n;
    }
    // Pins the number of heads compared, so the loop cannot pass by finding none.
    EXPECT_EQ(n, 17);
}

TEST(HeadNets, KitWholeNotesOnLinesAndSpacesGet97AndHalfNotesNot)
{
    bvtest::ScopedGuiApp app;
    {
        omrkit::Harness h(*omrkit::FindPage(omrkit::StandardPages(), "wholenotes"), omrkit::CleanVariant(300), WithNets());
        ASSERT_TRUE(h.Ok()) << h.Error();
        h.AnswerNets({});
        const auto rows = h.LineRows(0);
        for (const auto& s : omrkit::TruthSymbols(h.Drawn().truth)) {
            if (s.code != 97)
                continue;
            const int cy = (s.box.top + s.box.bottom) / 2;
            // Counts half spacings from the top line to the symbol's centre, with 22 pixels as the
            // spacing at 300 dpi. A centre 44 below gives 4, even, so on a line; 33 below gives 3,
            // a space. Rounding absorbs offsets of up to 5 pixels, and above the stave -11 gives
            // -1, whose remainder is not 0 and so still means a space.
            const long half = std::lround((cy - rows[0]) * 2.0 / 22);
            const bool onLine = half % 2 == 0;
            const auto net = onLine ? noveral::NetId::WholeNotesOnLineNet : noveral::NetId::WholeNotesOnSpaceNet;
            EXPECT_EQ(Label(h, net, s.box), 97) << s.box.left << "," << s.box.top << (onLine ? " line" : " space");
        }
    }
    // The block above has ended, so the first harness is gone before this one is built.
    omrkit::Harness h(*omrkit::FindPage(omrkit::StandardPages(), "heads"), omrkit::CleanVariant(300), WithNets());
    ASSERT_TRUE(h.Ok()) << h.Error();
    h.AnswerNets({});
    for (const auto& s : omrkit::TruthSymbols(h.Drawn().truth))
        if (s.code == 169) {
            // Only the first head coded 169 is tried, and only on the on-space net, which must
            // answer 171 and not 97.
            EXPECT_EQ(Label(h, noveral::NetId::WholeNotesOnSpaceNet, s.box), 171) << s.box.left;
            break;
        }
}

} // namespace h101nets
