// Provisional stems on the kit's "heads" page: grouping by x, ledger
// counts, seconds, dots, insertion into the stave and a full stave.
#include "Harness.h"
#include "Kit.h"

#include "Recognition/PageRecognizer/LocExc.h"
#include "Recognition/PageRecognizer/PageRecognizer.h"
#include "Recognition/PageRecognizer/RoundBlobs.h"
#include "Recognition/Passes/StemLists.h"
#include "Recognition/Recognizers/Notes/WholeNoteClassifier.h"
#include "support/ScopedGuiApp.h"

#include <gtest/gtest.h>

#include <cmath>

namespace h101stems {

using namespace bv;

TEST(StemLists, LedgerSearchLimitByPosition)
{
    const std::pair<int, int> cases[] = {{128, 0}, {132, 0}, {136, 0}, {137, 2}, {138, 3},
                                         {140, 4}, {127, 2}, {124, 4}, {100, 16}, {90, 20}, {200, 20}};
    for (const auto& [position, limit] : cases)
        EXPECT_EQ(LedgerSearchLimit(position), limit) << position;
}

struct HeadsPage
{
    HeadsPage() : h(*omrkit::FindPage(omrkit::StandardPages(), "heads"))
    {
        EXPECT_TRUE(h.Ok()) << h.Error();
    }
    // The drawn heads of a code (169 hollow, 170 solid), left to right.
    std::vector<CRect> Heads(int code) const
    {
        std::vector<CRect> out;
        for (const auto& s : omrkit::TruthSymbols(h.Drawn().truth))
            if (s.code == code)
                out.push_back(s.box);
        std::sort(out.begin(), out.end(), [](const CRect& a, const CRect& b) { return a.left < b.left; });
        return out;
    }
    int Space() { return h.Params(0).m_pStave->w[kSwSpacing]; }

    bvtest::ScopedGuiApp app;
    omrkit::Harness h;
};

TEST(StemLists, ChordsCloserThanTwoHeadWidthsShareAStem)
{
    HeadsPage page;
    StemLists lists(nullptr, &page.h.Rec());
    ASSERT_EQ(lists.StaveCount(), 1);
    const CRect a(300, 350, 326, 370), near(345, 330, 371, 350), far(420, 330, 446, 350);
    StemNoteGroup g1, g2, g3, empty;
    g1.Add(a, 131);
    g2.Add(near, 133); // centre 45 right of the first: less than 52
    g2.Add(near, 131); // already held
    g3.Add(far, 133);  // 98 right of the grown stem: a new stem
    EXPECT_FALSE(lists.AddNotes(0, empty));
    EXPECT_FALSE(lists.AddNotes(1, g1));
    EXPECT_TRUE(lists.AddNotes(0, g1));
    EXPECT_TRUE(lists.AddNotes(0, g2));
    ASSERT_EQ(lists.Stems(0).size(), 1u);
    EXPECT_EQ(lists.Stems(0)[0]->m_nNotes, 2);
    EXPECT_EQ(lists.Stems(0)[0]->m_nKind, 1);
    EXPECT_EQ(lists.Stems(0)[0]->m_searchRect.right, 371);
    EXPECT_TRUE(lists.AddNotes(0, g3));
    EXPECT_EQ(lists.Stems(0).size(), 2u);
}

TEST(StemLists, LedgerCountsOfTheKitHeads)
{
    HeadsPage page;
    StemLists lists(nullptr, &page.h.Rec());
    const auto rows = page.h.LineRows(0);
    const int s = page.Space();
    int checked = 0;
    for (const CRect& head : page.Heads(170)) {
        const int cy = (head.top + head.bottom) / 2;
        const int half = int(std::lround((cy - rows[0]) * 2.0 / s)); // half spaces below the top line
        const int code = 136 - half;
        const int want = half < 0 ? (-half) / 2 : (half > 8 ? (half - 8) / 2 : 0);
        EXPECT_EQ(lists.LedgerCount(code, head, 0), want) << "position " << code;
        ++checked;
    }
    EXPECT_GE(checked, 6);
}

TEST(StemLists, CommitRemovesTheLineNoteOfASecondAndInsertsByLeftEdge)
{
    HeadsPage page;
    CLocStave& stave = page.h.Stave(0);
    // Two stems already in the stave (rightmost first).
    CLocStem right(&page.h.Rec()), left(&page.h.Rec());
    right.m_stemRect = CRect(1300, 300, 1303, 380);
    left.m_stemRect = CRect(100, 300, 103, 380);
    stave.InsertStemAt(0, right);
    stave.InsertStemAt(1, left);
    {
        StemLists lists(nullptr, &page.h.Rec());
        StemNoteGroup g;
        g.Add(CRect(700, 358, 726, 378), 131);
        g.Add(CRect(703, 348, 729, 368), 132);
        ASSERT_TRUE(lists.AddNotes(0, g));
        EXPECT_TRUE(lists.Commit());
    }
    ASSERT_EQ(stave.StemCount(), 3);
    const CLocStem& added = stave.GetStem(1);
    EXPECT_EQ(added.m_nKind, 1);
    ASSERT_EQ(added.m_nNotes, 1);
    EXPECT_EQ(added.m_notes[0].position, 131);
    EXPECT_EQ(stave.GetStem(0).m_stemRect.left, 1300);
    EXPECT_EQ(stave.GetStem(2).m_stemRect.left, 100);
}

// Notes touching a clef or a time signature found on the page are pieces
// of it (a clef's bowl beside the first flat of the key, a digit's loop)
// and do not reach the stave; one clear of both does.
TEST(StemLists, NotesAgainstAClefOrTimeSignatureAreNotCommitted)
{
    HeadsPage page;
    CPageRecognizer& rec = page.h.Rec();
    CLocStave& stave = page.h.Stave(0);
    rec.m_pClefs->AddItem(0, CRect(660, 280, 703, 400), 4);
    rec.m_pTimeSigns->AddTimeSignature(true, 0, CRect(1000, 300, 1040, 380), 6, 8);
    {
        StemLists lists(nullptr, &rec);
        for (const int x : {700, 1030, 1400}) {
            StemNoteGroup g;
            g.Add(CRect(x, 358, x + 26, 378), 131);
            ASSERT_TRUE(lists.AddWholeNotes(0, g));
        }
        EXPECT_TRUE(lists.Commit());
    }
    ASSERT_EQ(stave.StemCount(), 1);
    EXPECT_EQ(stave.GetStem(0).m_notes[0].headRect.left, 1400);
}

TEST(StemLists, AtMostThreeDots)
{
    HeadsPage page;
    // The stemless head with four dots is the rightmost solid head.
    const CRect head = page.Heads(170).back();
    page.h.AnswerNets({});
    page.h.Nets().SetAnswerProvider([](noveral::NetId id, const noveral::Rect&) -> std::optional<noveral::ScriptedAnswer> {
        if (id != noveral::NetId::DotNet)
            return std::nullopt;
        noveral::ScriptedAnswer a;
        a.code = bv::kDotLabel;
        a.confidence = 1.0f;
        return a;
    });
    {
        StemLists lists(nullptr, &page.h.Rec());
        StemNoteGroup g;
        g.Add(head, 133);
        ASSERT_TRUE(lists.AddNotes(0, g));
        EXPECT_TRUE(lists.Commit());
    }
    ASSERT_EQ(page.h.Stave(0).StemCount(), 1);
    EXPECT_EQ(page.h.Stave(0).GetStem(0).m_nDotCount, 3);
}

TEST(StemLists, FullStaveMakesCommitThrowPastTheItemHandler)
{
    HeadsPage page;
    CLocStave& stave = page.h.Stave(0);
    stave.m_nStems = kStaveStems;
    StemLists lists(nullptr, &page.h.Rec());
    StemNoteGroup g;
    g.Add(CRect(700, 358, 726, 378), 131);
    ASSERT_TRUE(lists.AddNotes(0, g));
    EXPECT_THROW(lists.Commit(), CLocExc_BadNumStem);
    EXPECT_EQ(stave.m_nStems, kStaveStems);
    stave.m_nStems = 0;
}

} // namespace h101stems

namespace h101stems {

TEST(StemLists, ClassifierFoundNotesBecomeOneStemOfWholeNotes)
{
    HeadsPage page;
    WholeNoteStemLists lists(nullptr, &page.h.Rec());
    std::vector<std::int16_t> profile(4096);
    CWholeNoteClassifier classifier(&page.h.Rec().m_runPage, page.h.Rec().Staves(), profile.data(),
                                    int(profile.size()), &page.h.Rec());
    EXPECT_FALSE(lists.AddFound(0, classifier));
    classifier.AddFound(CRect(600, 300, 633, 323), 135);
    classifier.AddFound(CRect(601, 322, 634, 345), 133);
    ASSERT_TRUE(lists.AddFound(0, classifier));
    ASSERT_EQ(lists.Stems(0).size(), 1u);
    const CLocStem& stem = *lists.Stems(0)[0];
    EXPECT_EQ(stem.m_nNotes, 2);
    EXPECT_EQ(stem.m_nWhole, 1);
    EXPECT_EQ(stem.m_searchRect.bottom, 345);
}

// The rests net may call the flat before a whole note an eighth rest when
// the dispatcher offers it, before the whole note has its accidentals: the
// flat the note takes when its stem is committed is no rest.
TEST(StemLists, AFlatAWholeNoteTakesIsNoRest)
{
    bvtest::ScopedGuiApp app;
    omrkit::PageSpec spec;
    spec.name = "flatwhole";
    spec.width = 1275;
    spec.height = 700;
    omrkit::SystemSpec s;
    s.top = 300;
    s.left = 100;
    s.right = 1175;
    s.barlines = {{1170, omrkit::BarKind::Final}};
    const int kFlatCode = 121;
    s.glyphs.push_back(omrkit::GlyphSpec{0x74, kFlatCode, 0, 400 - 1.35 * s.space, 5, notationdraw::Anchor::TwoThirds});
    s.glyphs.push_back(omrkit::GlyphSpec{0xE1, 97, 0, 400, 5});
    spec.systems.push_back(s);
    omrkit::HarnessOptions options;
    options.loadNets = true;
    omrkit::Harness h(spec, omrkit::CleanVariant(), options);
    ASSERT_TRUE(h.Ok()) << h.Error();
    std::vector<omrkit::TruthAnswer> answers;
    for (const auto& symbol : omrkit::TruthSymbols(h.Drawn().truth))
        if (symbol.code == kFlatCode)
            answers.push_back({noveral::NetId::RestsNet, symbol.box, {115, 1.0f, {}}});
    ASSERT_EQ(answers.size(), 1u);
    h.Nets().SetAnswerProvider(omrkit::OverlapAnswers(answers));
    h.Rec().DispatchPageCandidates(nullptr);
    CLocStave& stave = h.Stave(0);
    ASSERT_EQ(stave.StemCount(), 1);
    ASSERT_EQ(stave.GetStem(0).m_nNotes, 1);
    EXPECT_GT(stave.GetStem(0).m_notes[0].accidental, 0) << "the note's flat";
    EXPECT_EQ(h.Rec().m_pRests->GetCount(), 0);
}

} // namespace h101stems
