// The note search's stem operations on the kit's drawn pages: the marks
// of a stem on the articulation page with and without the bowings option.
#include "ScopedRecogSettings.h"

#include "Recognition/Articulations.h"
#include "Recognition/LocStave.h"
#include "Recognition/NoteSearch.h"
#include "Recognition/PageRecognizer.h"
#include "Recognition/RoundBlobs.h"
#include "Recognition/StaveList.h"
#include "Recognition/StaveParams.h"

#include "Harness.h"
#include "Kit.h"
#include "support/ScopedGuiApp.h"

#include <QJsonArray>
#include <QJsonObject>

#include <optional>

#include <gtest/gtest.h>

namespace kitnotestest {

using namespace bv;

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
            stem.m_nDirection = stemInk.top < head.top ? 0 : 1;
            const std::uint32_t want = bowings ? n.bits : n.bits & ~std::uint32_t(kArtUpBowAbove | kArtDownBowAbove);
            EXPECT_EQ(stem.FindMarks(params), want != 0 ? 1 : 0);
            EXPECT_EQ(std::uint32_t(stem.m_nAttachFlags), want);
            for (int k = 0; k < kArticulationSlots; ++k)
                EXPECT_EQ(stem.m_attachments[k].IsRectEmpty(), (want & (1u << k)) == 0) << k;
        }
    }
}

// The head test as the head finder answers it on plain ink: a window at
// least half ink and solid in its middle holds a head over its inked
// columns.
int HalfInkHead(StemNote& note, int nHeadLeft, int nPosition, const CRect& window, CStaveParams&)
{
    note.headLeft = nHeadLeft;
    note.position = nPosition;
    note.found = 0;
    const CPageRecognizer* pRec = note.pRecognizer;
    const RectXYWH r(window.left, window.top, window.right - window.left, window.bottom - window.top);
    if (!pRec || r.width <= 0 || r.height <= 0 || !pRec->IsRectInPage(r.left, r.top, r.width, r.height))
        return 0;
    std::vector<std::int16_t> counts(std::size_t(r.width));
    const int ink = pRec->m_runPage.ColumnProfileInRect(r, counts.data());
    // A head is solid in its middle (a sharp there has its hollow square).
    const RectXYWH mid(r.left + r.width / 4, r.top + r.height / 4, r.width - r.width / 2, r.height - r.height / 2);
    const int midInk = pRec->m_runPage.ColumnProfileInRect(mid, counts.data());
    if (ink * 2 < r.width * r.height || midInk * 100 < 85 * mid.width * mid.height)
        return 0;
    // The head spans the columns that are a third ink.
    pRec->m_runPage.ColumnProfileInRect(r, counts.data());
    int first = 0, last = r.width - 1;
    while (first < last && counts[std::size_t(first)] * 3 < r.height)
        ++first;
    while (last > first && counts[std::size_t(last)] * 3 < r.height)
        --last;
    note.found = 1;
    note.solid = 1;
    note.headRect = CRect(r.left + first, window.top, r.left + last + 1, window.bottom);
    note.score = double(ink) / (r.width * r.height);
    return 1;
}

struct HeadTestScope
{
    HeadTestScope() { SetHeadTest(&HalfInkHead); }
    ~HeadTestScope() { SetHeadTest(nullptr); }
};

std::vector<int> OrderedPositions(const CLocStem& stem)
{
    std::vector<int> out;
    for (int k = 0; k < kStemNotes && stem.m_pOrdered[k]; ++k)
        out.push_back(stem.m_pOrdered[k]->position);
    return out;
}

TEST(KitNotes, TheNoteSearchReadsTheDrawnNotes)
{
    bvtest::ScopedGuiApp app;
    recogtest::ScopedSettings settings;
    HeadTestScope heads;
    struct Case
    {
        int stemInk;
        int headInk;
        std::vector<int> positions;
        int leftHeads;
        int ledgers;
        int dots;
        int accidental;
    } const cases[] = {
        {2, 0, {132, 130}, 2, 0, 0, -1},  // chord
        {5, 3, {131, 130}, 1, 0, 0, -1},  // second on both sides
        {7, 6, {140}, 1, 2, 0, -1},       // on two ledger lines
        {11, 10, {130}, 1, 0, 1, -1},     // dotted on a line
        {14, 13, {131}, 1, 0, 1, -1},     // dotted in a space
        {18, 16, {131, 127}, 1, 0, 0, 32}, // a head right of the stem, its flat left of it
    };
    for (const int dpi : {300, 600}) {
        SCOPED_TRACE(dpi);
        omrkit::Harness h(*omrkit::FindPage(omrkit::StandardPages(), "notes"), omrkit::CleanVariant(dpi));
        ASSERT_TRUE(h.Ok()) << h.Error();
        h.Nets().SetAnswerProvider(
            [](noveral::NetId net, const noveral::Rect&) -> std::optional<noveral::ScriptedAnswer> {
                if (net == noveral::NetId::DotNet)
                    return noveral::ScriptedAnswer{kDotLabel, 1.0f, {}};
                return std::nullopt;
            });
        const std::vector<CRect> ink = SystemInk(h.Drawn());
        ASSERT_EQ(ink.size(), 19u);
        for (const Case& c : cases) {
            SCOPED_TRACE(c.stemInk);
            CStaveParams& params = h.Params(0);
            params.m_nHeadWidthA = ink[std::size_t(c.headInk)].Width();
            params.m_nHeadWidthB = params.m_nHeadWidthA;
            CLocStem stem(&h.Rec());
            stem.Reset();
            stem.m_stemRect = ink[std::size_t(c.stemInk)];
            stem.PrepareNoteSearch(params);
            ASSERT_EQ(stem.SearchNotes(params), 1);
            EXPECT_EQ(OrderedPositions(stem), c.positions);
            EXPECT_EQ(stem.m_nLeftHeads, c.leftHeads);
            EXPECT_EQ(stem.m_nDirection, 0);
            EXPECT_EQ(stem.m_nLedgerCount, c.ledgers);
            EXPECT_EQ(stem.m_nDotCount, c.dots);
            if (c.dots > 0) {
                const CRect& dot = ink[std::size_t(c.stemInk) + 1];
                const CRect& found = stem.m_notes[0].dotsRect;
                EXPECT_TRUE(found.left < dot.right && dot.left < found.right && found.top < dot.bottom &&
                            dot.top < found.bottom);
            }
            // The accidental of the highest note; the others have none.
            for (int k = 0; k < stem.m_nNotes; ++k)
                EXPECT_EQ(stem.m_pOrdered[k]->accidental, k == 0 ? c.accidental : -1) << k;
        }
    }
}

} // namespace kitnotestest
