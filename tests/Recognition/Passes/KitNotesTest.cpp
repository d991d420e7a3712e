// The note search's stem operations on the kit's drawn pages: the marks
// of a stem on the articulation page with and without the bowings option.
#include "ScopedRecogSettings.h"

#include "Recognition/Recognizers/Notes/Articulations.h"
#include "Recognition/PageRecognizer/LocStave.h"
#include "Recognition/Passes/NoteSearch.h"
#include "Recognition/PageRecognizer/PageRecognizer.h"
#include "Recognition/PageRecognizer/RoundBlobs.h"
#include "Recognition/PageStructure/StaveList.h"
#include "Recognition/PageRecognizer/StaveParams.h"

#include "Harness.h"
#include "Kit.h"
#include "support/ScopedGuiApp.h"

#include <QJsonArray>
#include <QJsonObject>

#include <optional>

#include <gtest/gtest.h>

namespace kitnotestest {

using namespace bv;

// Takes the first system only. Each ink entry keeps its box as x, y, width and height in its
// second element, and the sums give the right and bottom edges of a CRect. The entries stay in
// order, because the test picks ink by index.
std::vector<CRect> SystemInk(const omrkit::RenderedPage& drawn)
{
    std::vector<CRect> out;
    for (const QJsonValue& v : drawn.truth["systems"].toArray()[0].toObject()["ink"].toArray()) {
        const QJsonArray b = v.toArray()[1].toArray();
        out.emplace_back(b[0].toInt(), b[1].toInt(), b[0].toInt() + b[2].toInt(), b[1].toInt() + b[3].toInt());
    }
    return out;
}

TEST(KitNotes, StemMarksFollowTheBowingsOption)
{
    bvtest::ScopedGuiApp app;
    // Ink indices of each note's head (its stem follows) and the marks.
    struct
    {
        // The stem is taken from index head + 1, so the note with head 3 uses ink 3 and ink 4.
        int head;
        std::uint32_t bits;
    } const notes[] = {{0, kArtStaccatoAbove}, {3, kArtStaccatoBelow}, {6, kArtTenutoAbove}, {9, kArtDownBowAbove},
                       {14, 0}};
    omrkit::Harness h(*omrkit::FindPage(omrkit::StandardPages(), "marks"));
    ASSERT_TRUE(h.Ok()) << h.Error();
    const std::vector<CRect> ink = SystemInk(h.Drawn());
    for (const bool bowings : {true, false}) {
        recogtest::ScopedSettings settings;
        settings.Values().values[kSettingBowings] = bowings ? 1 : 0;
        for (const auto& n : notes) {
            SCOPED_TRACE(std::to_string(n.head) + (bowings ? " bowings" : ""));
            const CRect head = ink[std::size_t(n.head)];
            const CRect stemInk = ink[std::size_t(n.head) + 1];
            CStaveParams& params = h.Params(0);
            params.m_nHeadWidthA = head.Width();
            CLocStem stem(&h.Rec());
            stem.Reset();
            stem.m_stemRect = stemInk;
            stem.m_headsRect = head;
            // A stem that starts above the top of its head points up and gets direction 0, any
            // other gets 1.
            stem.m_nDirection = stemInk.top < head.top ? 0 : 1;
            // With the option off both bow bits are masked out. This changes only the note at
            // index 9: its one bit goes, want becomes 0, and FindMarks must return 0 as it does
            // for the unmarked note at 14.
            const std::uint32_t want = bowings ? n.bits : n.bits & ~std::uint32_t(kArtUpBowAbove | kArtDownBowAbove);
            EXPECT_EQ(stem.FindMarks(params), want != 0 ? 1 : 0);
            EXPECT_EQ(std::uint32_t(stem.m_nAttachFlags), want);
            // Bit k of the flags belongs to slot k, so a bow mark left out with the option off
            // must not leave its rectangle behind.
            for (int k = 0; k < kArticulationSlots; ++k)
                EXPECT_EQ(stem.m_attachments[k].IsRectEmpty(), (want & (1u << k)) == 0) << k;
        }
    }
}

std::vector<int> OrderedPositions(const CLocStem& stem)
{
    std::vector<int> out;
    for (int k = 0; k < kStemNotes && stem.m_pOrdered[k]; ++k)
        out.push_back(stem.m_pOrdered[k]->position);
    return out;
}

} // namespace kitnotestest
