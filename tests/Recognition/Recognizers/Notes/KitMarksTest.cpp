// The kit's page of articulation marks through staff and barline
// detection: the searches beside each drawn note at several resolutions.
#include "Recognition/Recognizers/Notes/Articulations.h"
#include "Recognition/PageRecognizer/PageRecognizer.h"
#include "Recognition/PageStructure/StaveList.h"
#include "Recognition/PageRecognizer/StaveParams.h"

#include "Harness.h"
#include "Kit.h"
#include "support/ScopedGuiApp.h"

#include <QJsonArray>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace kitmarks {

using namespace bv;

// The ink boxes (x0, y0, x1, y1) of the page's one system, in drawing order.
std::vector<CRect> InkBoxes(const omrkit::RenderedPage& drawn)
{
    std::vector<CRect> out;
    for (const QJsonValue& v : drawn.truth["systems"].toArray()[0].toObject()["ink"].toArray()) {
        const QJsonArray b = v.toArray()[1].toArray();
        out.emplace_back(b[0].toInt(), b[1].toInt(), b[0].toInt() + b[2].toInt(), b[1].toInt() + b[3].toInt());
    }
    return out;
}

TEST(KitMarks, NotesGiveTheirMarks)
{
    bvtest::ScopedGuiApp app;
    // Ink indices of each note's head and stem, and the flags expected.
    struct
    {
        int head;
        std::uint32_t flags;
    } const notes[] = {{0, kArtStaccatoAbove}, {3, kArtStaccatoBelow}, {6, kArtTenutoAbove}, {9, kArtDownBowAbove},
                       {14, 0}};
    omrkit::Variant noise = omrkit::CleanVariant();
    noise.name = "noise";
    noise.noise = 0.004;
    noise.seed = 7;
    for (const omrkit::Variant& variant : {omrkit::CleanVariant(), omrkit::CleanVariant(600), noise}) {
        SCOPED_TRACE(variant.name + " " + std::to_string(variant.dpi));
        omrkit::Harness h(*omrkit::FindPage(omrkit::StandardPages(), "marks"), variant);
        ASSERT_TRUE(h.Ok()) << h.Error();
        const std::vector<CRect> ink = InkBoxes(h.Drawn());
        const StaveRecord& st = h.Rec().Staves()->records[0];
        const std::vector<int> lines = h.LineRows(0);
        ASSERT_EQ(lines.size(), 5u);
        for (const auto& n : notes) {
            SCOPED_TRACE(n.head);
            CRect box = ink[std::size_t(n.head)];
            box |= ink[std::size_t(n.head) + 1];
            NoteMarkInput in;
            SetRect16(in.box, box.left, box.top, box.right, box.bottom);
            in.T = st.w[kSwColumnBlack];
            in.n = ink[std::size_t(n.head)].Width();
            in.top = lines[0];
            in.bottom = lines[4];
            in.pBuffer4 = h.Params(0).TransformBuffer(4);
            in.pBuffer5 = h.Params(0).TransformBuffer(5);
            ShortRect rects[kArticulationSlots]{};
            EXPECT_EQ(SearchNoteMarks(h.Rec(), in, true, rects), n.flags) << "T " << in.T << " n " << in.n;
        }
    }
}

} // namespace kitmarks
