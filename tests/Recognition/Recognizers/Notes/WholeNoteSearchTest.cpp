// The whole-note search on the kit's "wholenotes" page (space 22: a note
// in a space, on a line, on the second ledger line above, a chord of
// three, one below the stave) and on small drawn rings.
#include "Harness.h"
#include "Kit.h"
#include "StavePage.h"

#include "Recognition/Recognizers/Leftovers/CandidateDispatcher.h"
#include "Recognition/Managers/LocMgrBarline.h"
#include "Recognition/PageRecognizer/PageRecognizer.h"
#include "Recognition/Passes/StemLists.h"
#include "Recognition/Recognizers/Notes/WholeNoteSearch.h"
#include "support/ScopedGuiApp.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

namespace h101whole {

using namespace bv;

struct WholePage
{
    WholePage() : h(*omrkit::FindPage(omrkit::StandardPages(), "wholenotes"))
    {
        EXPECT_TRUE(h.Ok()) << h.Error();
        // The whole-note nets say 97 for a window centred on a drawn whole
        // note (within a quarter spacing), else 171.
        const std::vector<CRect> notes = Notes();
        const int q = 22 / 4;
        h.Nets().SetAnswerProvider([notes, q](noveral::NetId id, const noveral::Rect& r) -> std::optional<noveral::ScriptedAnswer> {
            if (id != noveral::NetId::WholeNotesOnLineNet && id != noveral::NetId::WholeNotesOnSpaceNet)
                return std::nullopt;
            const int cx = r.x + r.width / 2, cy = r.y + r.height / 2;
            noveral::ScriptedAnswer a;
            a.code = 171;
            for (const CRect& n : notes)
                if (std::abs(cx - (n.left + n.right) / 2) <= q && std::abs(cy - (n.top + n.bottom) / 2) <= q)
                    a.code = 97;
            a.confidence = 1.0f;
            return a;
        });
    }
    std::vector<CRect> Notes() const
    {
        std::vector<CRect> out;
        for (const auto& s : omrkit::TruthSymbols(h.Drawn().truth))
            if (s.code == 97)
                out.push_back(s.box);
        std::sort(out.begin(), out.end(), [](const CRect& a, const CRect& b) { return a.left < b.left; });
        return out;
    }
    // Positions found per column of 20 pixels.
    static std::map<int, std::vector<int>> ByColumn(const std::vector<WholeNoteHit>& hits)
    {
        std::map<int, std::vector<int>> out;
        for (const auto& hit : hits) {
            auto& v = out[(hit.rect.left + hit.rect.width / 2) / 40];
            if (std::find(v.begin(), v.end(), hit.position) == v.end())
                v.push_back(hit.position);
        }
        for (auto& [x, v] : out)
            std::sort(v.begin(), v.end());
        return out;
    }

    bvtest::ScopedGuiApp app;
    omrkit::Harness h;
};

TEST(WholeNoteSearch, ComponentsOfTheKitGiveTheirPositions)
{
    WholePage page;
    WholeNotePass pass(&page.h.Rec(), nullptr);
    for (const CRect& r : page.Notes())
        pass.AddCandidate(RectXYWH(r));
    std::vector<WholeNoteHit> hits;
    pass.SearchCandidates(hits);
    std::vector<std::vector<int>> got;
    for (const auto& [x, v] : WholePage::ByColumn(hits))
        got.push_back(v);
    // The note on the second ledger line lies outside the rows kept for the
    // stave (it is the ledger search's).
    const std::vector<std::vector<int>> want = {{133}, {132}, {131, 133, 135}, {127}};
    EXPECT_EQ(got, want);
}

TEST(WholeNoteSearch, WithoutTheNetsAnswer97NothingIsFound)
{
    WholePage page;
    page.h.Nets().SetAnswerProvider({});
    page.h.AnswerNets({});
    WholeNotePass pass(&page.h.Rec(), nullptr);
    for (const CRect& r : page.Notes())
        pass.AddCandidate(RectXYWH(r));
    std::vector<WholeNoteHit> hits;
    pass.Run(hits);
    EXPECT_TRUE(hits.empty());
}

TEST(WholeNoteSearch, ComponentMostlyOnARestIsNotTested)
{
    WholePage page;
    const CRect note = page.Notes().front();
    for (const int share : {30, 45}) {
        page.h.Rec().m_pRests->Clear();
        // A rest item covering share per cent of the note's width.
        CRect rest = note;
        rest.right = note.left + note.Width() * share / 100;
        page.h.Rec().m_pRests->AddItem(0, rest, 1);
        WholeNotePass pass(&page.h.Rec(), nullptr);
        pass.AddCandidate(RectXYWH(note));
        std::vector<WholeNoteHit> hits;
        pass.SearchCandidates(hits);
        EXPECT_EQ(hits.empty(), share >= 40) << share;
    }
}

TEST(WholeNoteSearch, ComponentsASpacingApartMergeUnlessABarlineStandsBetween)
{
    WholePage page;
    WholeNotePass pass(&page.h.Rec(), nullptr);
    const RectXYWH a(600, 320, 20, 20), b(640, 320, 20, 20), c(700, 320, 20, 20);
    std::vector<RectXYWH> merged;
    pass.MergeCandidates({a, b, c}, merged);
    ASSERT_EQ(merged.size(), 2u);
    EXPECT_EQ(merged[0].left, 600);
    EXPECT_EQ(merged[0].width, 60);
    page.h.Rec().m_pBarlineItems->AddBarline(0, CRect(628, 300, 631, 390), 1, 0);
    merged.clear();
    pass.MergeCandidates({a, b}, merged);
    EXPECT_EQ(merged.size(), 2u);
    page.h.Rec().m_pBarlineItems->Clear();
}

TEST(WholeNoteSearch, LedgerSearchFindsTheNoteOnTheSecondLedgerAbove)
{
    WholePage page;
    WholeNotePass pass(&page.h.Rec(), nullptr);
    std::vector<WholeNoteHit> hits;
    pass.SearchLedgerLines(hits);
    ASSERT_FALSE(hits.empty());
    for (const auto& hit : hits)
        EXPECT_EQ(hit.position, 140);
}

TEST(WholeNoteSearch, RingsInASpaceNeedAnOpenMiddle)
{
    bvtest::DrawnStaves page(600, 300, {100});
    // Two rings in the space between lines 1 and 2 (rows 121..139): an open
    // one and one whose middle is filled.
    auto ring = [&](int x, bool filled) {
        page.Fill(x, 122, 30, 3);
        page.Fill(x, 136, 30, 3);
        page.Fill(x, 122, 8, 17);
        page.Fill(x + 22, 122, 8, 17);
        if (filled)
            page.Fill(x + 8, 125, 14, 11);
    };
    ring(200, false);
    ring(300, true);
    page.Finish();
    int score = 0;
    EXPECT_TRUE(RateRingOnSpace(page.rec, RectXYWH(200, 120, 30, 21), score));
    EXPECT_GE(score, 700);
    EXPECT_FALSE(RateRingOnSpace(page.rec, RectXYWH(300, 120, 30, 21), score));
    EXPECT_FALSE(RateRingOnSpace(page.rec, RectXYWH(200, 120, 1, 21), score));
}

TEST(WholeNoteSearch, FeedMakesChordsAtOneX)
{
    WholePage page;
    StemLists lists(nullptr, &page.h.Rec());
    std::vector<WholeNoteHit> hits = {{RectXYWH(600, 300, 33, 23), 133, 0},
                                      {RectXYWH(602, 322, 33, 23), 131, 0},
                                      {RectXYWH(600, 300, 33, 23), 133, 0},
                                      {RectXYWH(900, 322, 33, 23), 131, 0}};
    FeedWholeNotes(hits, lists);
    EXPECT_TRUE(hits.empty());
    ASSERT_EQ(lists.Stems(0).size(), 2u);
    EXPECT_EQ(lists.Stems(0)[0]->m_nNotes, 2);
    EXPECT_EQ(lists.Stems(0)[1]->m_nNotes, 1);
    // Stemless: they are emitted as whole notes, not as halves.
    for (const auto& pStem : lists.Stems(0))
        EXPECT_EQ(pStem->m_nWhole, 1);
}

TEST(WholeNoteSearch, WindowTableIsClippedForVeryWidePlaces)
{
    // A place wider than the table on a page of 12,000 columns.
    bvtest::DrawnStaves page(12000, 300, {100});
    page.Finish();
    std::vector<WholeNoteHit> hits;
    FindWholeNoteOnSpace(page.rec, RectXYWH(10, 120, 11900, 21), 0, 3, hits);
    FindWholeNoteOnLine(page.rec, RectXYWH(10, 110, 11900, 21), 0, 2, hits);
    EXPECT_TRUE(hits.empty());
}

} // namespace h101whole

namespace h101whole {

TEST(WholeNoteSearch, RecognisedHeadOnTheLedgerKeepsTheSearchOff)
{
    WholePage page;
    // A stem whose head covers the note on the second ledger line above.
    CRect note;
    for (const CRect& r : page.Notes())
        if (r.bottom < page.h.LineRows(0)[0] - 22)
            note = r;
    ASSERT_FALSE(note.IsRectEmpty());
    CLocStem stem(&page.h.Rec());
    stem.AddNote(140, note);
    page.h.Stave(0).InsertStemAt(0, stem);
    WholeNotePass pass(&page.h.Rec(), nullptr);
    std::vector<WholeNoteHit> hits;
    pass.SearchLedgerLines(hits);
    EXPECT_TRUE(hits.empty());
    // The head was erased from a copy only: the working page keeps it.
    const int cy = (note.top + note.bottom) / 2;
    int ink = 0;
    for (int x = note.left; x < note.right; ++x)
        ink += CRleImage::CountBlackInLine(cy - 1, cy + 2, page.h.Rec().m_runPage.ColumnRuns(x));
    EXPECT_GT(ink, note.Width());
    EXPECT_TRUE(page.h.Rec().m_pEraser->IsBound());
    page.h.Stave(0).RemoveStemAt(0);
}

// The stem-group dispatch with the whole-note flag: the classifier's net
// takes none of the notes, so only the search finds them; they reach the
// lists as whole notes and their boxes leave the dispatcher.
TEST(WholeNoteSearch, TheDispatcherFeedsTheListsAndDropsTheNotesBoxes)
{
    WholePage page;
    CPageRecognizer& rec = page.h.Rec();
    const std::vector<CRect> notes = page.Notes();
    const int q = 22 / 4;
    page.h.Nets().SetAnswerProvider([notes, q](noveral::NetId id, const noveral::Rect& r) -> std::optional<noveral::ScriptedAnswer> {
        if (id == noveral::NetId::WholeNotesNet)
            return noveral::ScriptedAnswer{171, 1.0f, {}};
        if (id != noveral::NetId::WholeNotesOnLineNet && id != noveral::NetId::WholeNotesOnSpaceNet)
            return std::nullopt;
        const int cx = r.x + r.width / 2, cy = r.y + r.height / 2;
        for (const CRect& n : notes)
            if (std::abs(cx - (n.left + n.right) / 2) <= q && std::abs(cy - (n.top + n.bottom) / 2) <= q)
                return noveral::ScriptedAnswer{97, 1.0f, {}};
        return noveral::ScriptedAnswer{171, 1.0f, {}};
    });
    WholeNoteStemLists lists(nullptr, &rec);
    CLocCandidateDispatcher d(rec.m_pRunPage ? rec.m_pRunPage : &rec.m_runPage, nullptr, rec.m_pageInfo,
                              rec.m_pStaveList, &rec, &lists);
    d.m_nFlags = kDispatchStaveBands | kDispatchOutsideStaves | kDispatchWholeNotes;
    d.Run(nullptr);
    // Four single notes and the chord of three.
    int nNotes = 0;
    for (const auto& pStem : lists.Stems(0)) {
        EXPECT_EQ(pStem->m_nWhole, 1);
        nNotes += pStem->m_nNotes;
    }
    EXPECT_EQ(lists.Stems(0).size(), 5u);
    EXPECT_EQ(nNotes, 7);
    for (int i = 0; i < d.BoxCount(); ++i)
        for (const CRect& n : notes) {
            CRect common;
            EXPECT_FALSE(common.IntersectRect(d.Box(i).Rect(), n) &&
                         common.Width() * common.Height() * 2 > n.Width() * n.Height())
                << "a box left on the note at " << n.left;
        }
}

} // namespace h101whole
