// The neural pass over leftover symbols on drawn kit pages: growth on the
// page without its staff lines, the size filter and the net's score, and
// the labels turned into rests, pedal marks and accidentals of notes.
#include "Harness.h"

#include "Recognition/PageRecognizer/LocStave.h"
#include "Recognition/PageRecognizer/ComponentFinder.h"
#include "Recognition/Recognizers/ClefsKeysTimes/TimeSignaturePass.h"
#include "Recognition/Recognizers/Leftovers/NeuralSymbolPass.h"
#include "Recognition/PageRecognizer/PageRecognizer.h"
#include "Recognition/PageStructure/StaffLineMap.h"
#include "Recognition/Recognizers/Marks/DynamicRecognizer.h"
#include "Score/Model/Properties.h"
#include "support/ScopedGuiApp.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <sstream>
#include <thread>

namespace neuralpasstest {

using bv::CNeuralSymbolPass;
using bv::CRect;
using bv::RectXYWH;
using noveral::NetId;

// Setting 522 for the scope.
class PedalSetting
{
public:
    explicit PedalSetting(bool bOn)
    {
        m_owner.CreateSettingSet(false);
        m_owner.RegisterBool(bv::kSettingRecognizePedals, false, false);
        m_owner.SetSettingBool(bv::kSettingRecognizePedals, bOn ? TRUE : FALSE);
        m_pOld = bv::GetGlobalApp();
        bv::GetGlobalApp() = &m_owner;
    }
    ~PedalSetting() { bv::GetGlobalApp() = m_pOld; }

private:
    bv::IPropertiesOwner m_owner;
    bv::IPropertiesOwner* m_pOld = nullptr;
};

// A kit page with its staff-line map and a pass over the nets' page (no
// item erased yet: the page is the erased page).
struct PassPage
{
    explicit PassPage(const char* name)
        : h(*omrkit::FindPage(omrkit::StandardPages(), name)), map(h.Rec()), pass(&h.Nets())
    {
        if (!h.Ok())
            return;
        map.Build(h.Rec().m_runPage);
        pass.m_pMap = &map;
        pass.m_pNetImage = h.Nets().PageImage().get();
        pass.m_pErasedPage = h.Nets().PageImage().get();
        pass.m_pRecognizer = &h.Rec();
    }
    std::shared_ptr<noveral::SymbolData> Symbol(int code, int x, int y, int w, int hgt)
    {
        auto s = std::make_shared<noveral::SymbolData>();
        *s = noveral::SymbolData{x, y, w, hgt, code, 1.0f};
        return s;
    }

    bvtest::ScopedGuiApp app;
    omrkit::Harness h;
    bv::CStaffLineMap map;
    CNeuralSymbolPass pass;
};

omrkit::TruthSymbol FirstSymbol(const QJsonObject& truth, int stave, int code)
{
    for (const auto& s : omrkit::TruthSymbols(truth))
        if (s.stave == stave && s.code == code)
            return s;
    return {};
}

TEST(NeuralSymbolPass, GrowsSymbolsAcrossStaffLines)
{
    PassPage p("keys-treble");
    ASSERT_TRUE(p.h.Ok()) << p.h.Error();
    // One sharp on the top line of stave 1, crossed by two lines.
    const omrkit::TruthSymbol sharp = FirstSymbol(p.h.Drawn().truth, 1, 128);
    ASSERT_GT(sharp.box.right, sharp.box.left);
    const CRect& b = sharp.box;
    const int w = b.right - b.left, hgt = b.bottom - b.top;
    p.h.AnswerNets({omrkit::TruthAnswer{NetId::MusicalSymbolsNet, b, {120, 0.9f, {}}}});
    // Two pieces of it, one partly off the page and one already taken.
    const CNeuralSymbolPass::Rect rects[] = {
        {b.left, b.top, w / 2, hgt / 3},
        {b.left + w / 2, b.top + hgt / 2, w - w / 2, hgt - hgt / 2},
        {-4, b.top, 10, 10},
        {-b.left, b.top, w, hgt},
    };
    p.pass.CollectCandidates(rects, 4);
    EXPECT_EQ(p.pass.m_inPage.size(), 2u);
    ASSERT_EQ(p.pass.m_grown.size(), 1u) << "both pieces grow to one shape";
    const auto& g = p.pass.m_grown[0];
    EXPECT_NEAR(g.x, b.left, 1);
    EXPECT_NEAR(g.y, b.top, 1);
    EXPECT_NEAR(g.x + g.width, b.right, 1);
    EXPECT_NEAR(g.y + g.height, b.bottom, 1);
    ASSERT_EQ(p.pass.m_netAccepted.size(), 1u) << "classified once";
    EXPECT_EQ(p.pass.m_netAccepted[0]->code, 120);

    // Without the map the pieces stay as they are.
    p.pass.m_pMap = nullptr;
    p.pass.CollectCandidates(rects, 2);
    EXPECT_EQ(p.pass.m_grown.size(), 2u);
}

TEST(NeuralSymbolPass, SizeFilterAndScore)
{
    PassPage p("keys-treble");
    ASSERT_TRUE(p.h.Ok()) << p.h.Error();
    // The sharp of stave 1: scripted at 0.49, then at 0.5.
    const omrkit::TruthSymbol sharp = FirstSymbol(p.h.Drawn().truth, 1, 128);
    const CRect& b = sharp.box;
    const CNeuralSymbolPass::Rect rect{b.left, b.top, b.right - b.left, b.bottom - b.top};
    for (float score : {0.49f, 0.5f}) {
        p.h.AnswerNets({omrkit::TruthAnswer{NetId::MusicalSymbolsNet, b, {120, score, {}}}});
        p.pass.CollectCandidates(&rect, 1);
        ASSERT_EQ(p.pass.m_sizeAccepted.size(), 1u);
        EXPECT_EQ(p.pass.m_netAccepted.size(), score >= 0.5f ? 1u : 0u);
        EXPECT_EQ(p.pass.m_netRejected.size(), score >= 0.5f ? 0u : 1u);
    }
    // Sizes against a = 22, taken as they are without the map: above 11
    // both ways, narrower than 121, lower than 220.
    p.pass.m_pMap = nullptr;
    const int y = p.h.LineRows(1)[0] - 60;
    struct Case
    {
        int w, hgt;
        bool accepted;
    } cases[] = {{11, 30, false}, {30, 11, false}, {12, 12, true}, {121, 12, false},
                 {120, 12, true}, {12, 220, false}, {12, 219, true}};
    for (const Case& c : cases) {
        const CNeuralSymbolPass::Rect r{1000, y, c.w, c.hgt};
        p.pass.CollectCandidates(&r, 1);
        EXPECT_EQ(p.pass.m_sizeAccepted.size(), c.accepted ? 1u : 0u) << c.w << " x " << c.hgt;
        EXPECT_EQ(p.pass.m_sizeRejected.size(), c.accepted ? 0u : 1u) << c.w << " x " << c.hgt;
    }
}

TEST(NeuralSymbolPass, LabelsToRestsAndPedals)
{
    PassPage p("times");
    ASSERT_TRUE(p.h.Ok()) << p.h.Error();
    const std::vector<int> rows = p.h.LineRows(0);
    const int a = 22;
    auto& pass = p.pass;
    struct Case
    {
        int code, y, w, hgt;
        int rest; // 0: no use
    } cases[] = {
        {112, rows[1], 26, 11, 2},           // hangs from line 1
        {112, rows[2] - 10, 26, 11, 3},      // sits on line 2
        {113, rows[1], 10, 11, 0},           // narrower than high
        {114, rows[1], 14, 30, 0},           // 1.4 spacings high
        {114, rows[1], 14, 40, 4},
        {115, rows[1], 14, 34, 5},
        {116, rows[0], 14, 40, 0},           // not above 2 spacings
        {116, rows[0], 14, 50, 6},
        {117, rows[0] - 5, 14, 50, 0},       // above the top line
        {118, rows[0], 14, 50, 8},
    };
    int x = 600;
    for (const Case& c : cases) {
        pass.m_netAccepted.clear();
        pass.m_noUse.clear();
        pass.m_items.clear();
        pass.m_netAccepted.push_back(p.Symbol(c.code, x, c.y, c.w, c.hgt));
        const int nBefore = p.h.Rec().m_pRests->GetCount();
        pass.ApplyLabels();
        EXPECT_EQ(pass.m_items.size(), c.rest ? 1u : 0u) << c.code << " " << c.hgt;
        EXPECT_EQ(pass.m_noUse.size(), c.rest ? 0u : 1u) << c.code << " " << c.hgt;
        if (c.rest) {
            ASSERT_EQ(p.h.Rec().m_pRests->GetCount(), nBefore + 1);
            const auto& item = p.h.Rec().m_pRests->GetItem(nBefore);
            EXPECT_EQ(item.value, c.rest);
            EXPECT_EQ(item.key, 0);
        }
        x += 4 * a;
    }

    // Pedal marks below the stave, with setting 522 off and on.
    const int yPedal = p.h.LineRows(0).back() + 20;
    for (bool bOn : {false, true}) {
        PedalSetting setting(bOn);
        pass.m_netAccepted = {p.Symbol(158, 300, yPedal, 40, 30), p.Symbol(159, 400, yPedal, 30, 30)};
        pass.m_noUse.clear();
        pass.m_items.clear();
        pass.ApplyLabels();
        EXPECT_EQ(pass.m_noUse.size(), bOn ? 0u : 2u);
        EXPECT_EQ(p.h.Rec().m_pPedalPed->GetCount(), bOn ? 1 : 0);
        EXPECT_EQ(p.h.Rec().m_pPedalStar->GetCount(), bOn ? 1 : 0);
    }
}

TEST(NeuralSymbolPass, AccidentalsJoinNotes)
{
    PassPage p("times");
    ASSERT_TRUE(p.h.Ok()) << p.h.Error();
    const std::vector<int> rows = p.h.LineRows(2);
    bv::CLocStave& stave = p.h.Stave(2);
    // A note on the middle line at x 1000.
    const int yMiddle = rows[2];
    bv::CLocStem& stem = stave.m_stems[0];
    stem.m_stemRect = CRect(1020, rows[0] - 40, 1023, yMiddle);
    stem.m_noteSearchRect = CRect(1000, rows[0] - 40, 1023, yMiddle + 10);
    stem.m_nNotes = 1;
    stem.m_notes[0].Reset();
    stem.m_notes[0].SetFound(stave.Params().StaffPositionOfY(CRect(1000, yMiddle, 1001, yMiddle + 1)),
                             CRect(1000, yMiddle - 10, 1022, yMiddle + 10));
    stave.m_nStems = 1;
    ASSERT_EQ(stem.m_notes[0].accidental, -1);

    // A double sharp over the left half of the head (a piece of the head
    // the net names) is no accidental of it; flats with their two-thirds
    // point on the middle line; a sharp of the same box has its centre a
    // space higher and finds no note.
    const int hgt = 45;
    const int y = yMiddle + 1 - (2 * hgt) / 3;
    auto& pass = p.pass;
    pass.m_netAccepted = {p.Symbol(124, 998, yMiddle - 7, 17, 15), p.Symbol(120, 960, y, 16, hgt),
                          p.Symbol(121, 960, y, 16, hgt), p.Symbol(121, 940, y, 16, hgt)};
    pass.ApplyLabels();
    EXPECT_EQ(stem.m_notes[0].accidental, 32);
    EXPECT_EQ(stem.m_notes[0].accidentalRect, CRect(960, y, 976, y + hgt));
    ASSERT_EQ(pass.m_items.size(), 1u);
    EXPECT_EQ(pass.m_items[0]->code, 121);
    EXPECT_EQ(pass.m_noUse.size(), 3u) << "the double sharp, the sharp and the second flat";
}

// A flat the net names, left of a quarter whose note search wrote the
// note-search rectangle: within three line spacings of that rectangle it
// becomes the note's accidental, four spacings away it stays unused.
TEST(NeuralSymbolPass, AnAccidentalJoinsOnlyANoteWithinThreeSpacings)
{
    bvtest::ScopedGuiApp app;
    constexpr double kSpace = 22;
    struct Case
    {
        const char* what;
        double spacings; // from the sharp's right edge to the head
        int accidental;
    };
    const Case cases[] = {{"under three spacings", 2.8, 32}, {"four spacings", 4, -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        omrkit::PageSpec page;
        page.name = "lonesharp";
        page.height = 700;
        omrkit::SystemSpec s;
        s.top = 300;
        s.barlines = {{2346, omrkit::BarKind::Single}};
        const double head = 1000, flatW = 0.91 * kSpace;
        s.ink.push_back(omrkit::InkSpec{0, head, 5 * kSpace / 2 - 10.5, 29, 21, true});
        s.ink.push_back(omrkit::InkSpec{0, head + 25.5, -2 * kSpace / 2, 3.5, 7 * kSpace / 2 - 4, false});
        s.glyphs.push_back(omrkit::GlyphSpec{0x74, 32, 0, head - c.spacings * kSpace - flatW, 5,
                                             notationdraw::Anchor::TwoThirds});
        page.systems.push_back(s);
        omrkit::Harness h(page);
        ASSERT_TRUE(h.Ok()) << h.Error();

        // The program's note search on the drawn stem writes the rectangle.
        bv::CLocStem stem(&h.Rec());
        stem.Reset();
        stem.m_stemRect = omrkit::TruthInkOf(h.Drawn().truth).at(1).box;
        stem.PrepareNoteSearch(h.Params(0));
        ASSERT_EQ(stem.SearchNotes(h.Params(0)), 1);
        ASSERT_EQ(stem.m_nNotes, 1);
        ASSERT_EQ(stem.m_notes[0].accidental, -1) << "the note search took the flat itself";
        h.Stave(0).AddStemSorted(stem);

        h.AnswerNets(omrkit::AnswersForSymbols(h.Drawn().truth, NetId::MusicalSymbolsNet, {{32, 121}}));
        const CRect b = FirstSymbol(h.Drawn().truth, 0, 32).box;
        bv::RunNeuralSymbolPass(h.Rec(), {RectXYWH(b.left, b.top, b.right - b.left, b.bottom - b.top)});
        EXPECT_EQ(h.Stave(0).GetStem(0).m_notes[0].accidental, c.accidental);
    }
}

// The pass at the end of a page: the drawn pedal marks below the stave of
// the "wholenotes" page, handed over as the dispatcher's leftovers, become
// items of the two pedal symbols; a taken component is passed over.
TEST(NeuralSymbolPass, PageRunAddsDrawnPedalMarks)
{
    PassPage p("wholenotes");
    ASSERT_TRUE(p.h.Ok()) << p.h.Error();
    PedalSetting setting(true);
    p.h.AnswerNets(omrkit::AnswersForSymbols(p.h.Drawn().truth, NetId::MusicalSymbolsNet, {{158, 158}, {159, 159}}));
    std::vector<RectXYWH> rects;
    for (const auto& s : omrkit::TruthSymbols(p.h.Drawn().truth)) {
        if (s.code != 158 && s.code != 159)
            continue;
        const CRect& b = s.box;
        rects.push_back(RectXYWH(b.left + 2, b.top + 2, (b.right - b.left) / 2, (b.bottom - b.top) / 2));
        rects.push_back(RectXYWH(-b.left, b.top, b.right - b.left, b.bottom - b.top));
    }
    ASSERT_EQ(rects.size(), 4u);
    bv::RunNeuralSymbolPass(p.h.Rec(), rects);
    ASSERT_EQ(p.h.Rec().m_pPedalPed->GetCount(), 1);
    ASSERT_EQ(p.h.Rec().m_pPedalStar->GetCount(), 1);
    const omrkit::TruthSymbol ped = FirstSymbol(p.h.Drawn().truth, 0, 158);
    const CRect got = p.h.Rec().m_pPedalPed->GetItem(0).rect;
    // The component grown from the piece: the mark's first letter, inside
    // the drawn box from its left edge.
    EXPECT_NEAR(got.left, ped.box.left, 1);
    EXPECT_NEAR(got.top, ped.box.top, 1);
    EXPECT_LE(got.right, ped.box.right + 1);
    EXPECT_LE(got.bottom, ped.box.bottom + 1);
    EXPECT_GT(got.right - got.left, (ped.box.right - ped.box.left) / 3);
}

// Recognised items leave the erased page; the staff lines stay.
TEST(NeuralSymbolPass, ErasedPageLosesRecognisedItems)
{
    PassPage p("times");
    ASSERT_TRUE(p.h.Ok()) << p.h.Error();
    bv::CComponentFinder finder(*p.h.Nets().PageImage());
    p.h.Rec().m_pComponentFinder = &finder;
    p.h.AnswerNets(omrkit::AnswersForSymbols(p.h.Drawn().truth, NetId::TimeSignNumbersNet, {{174, 174}, {175, 175}}));
    bv::RecognizeTimeSignatures(p.h.Rec(), p.h.Result());
    p.h.Rec().m_pComponentFinder = nullptr;
    ASSERT_GT(p.h.Rec().m_pTimeSigns->GetCount(), 0);
    const CRect part = p.h.Rec().m_pTimeSigns->TimeItem(0).parts[0].rect;
    const std::vector<int> rows = p.h.LineRows(p.h.Rec().m_pTimeSigns->TimeItem(0).key);
    auto inkIn = [&](const noveral::Image& image) {
        int n = 0;
        for (int y = part.top; y < part.bottom; ++y)
            for (int x = part.left; x < part.right; ++x)
                n += image.At(x, y) == 0;
        return n;
    };
    noveral::Image erased;
    p.h.Rec().EraseRecognizedItems(*p.h.Rec().m_pEraser, erased);
    ASSERT_EQ(erased.Width(), p.h.Nets().PageImage()->Width());
    EXPECT_LT(inkIn(erased) * 2, inkIn(*p.h.Nets().PageImage()));
    EXPECT_EQ(erased.At(1500, rows[0]), 0);
    EXPECT_EQ(erased.At(1500, rows[0] - 5), 255);
}

// A page without staves: nothing is collected, nothing grown.
TEST(NeuralSymbolPass, PageWithoutStavesIsSkipped)
{
    bv::CPageRecognizer rec;
    const noveral::Image page(100, 100, 1, 1, 0);
    CNeuralSymbolPass pass(nullptr);
    pass.m_pRecognizer = &rec;
    pass.m_pNetImage = &page;
    pass.m_pErasedPage = &page;
    const CNeuralSymbolPass::Rect rect{10, 10, 20, 20};
    pass.CollectCandidates(&rect, 1);
    EXPECT_TRUE(pass.m_candidates.empty());
    EXPECT_TRUE(pass.m_grown.empty());
    pass.ApplyLabels();
    EXPECT_TRUE(pass.m_items.empty());
}

// The time-signature and leftover passes of one worker: its own
// recognizer, nets and component finder. The items as text.
std::string RunWorker(omrkit::Harness& h)
{
    std::map<int, int> labels;
    for (int n : {2, 3, 4, 6, 8, 9})
        labels[171 + n] = 171 + n;
    auto answers = omrkit::AnswersForSymbols(h.Drawn().truth, NetId::TimeSignNumbersNet, labels);
    auto sharps = omrkit::AnswersForSymbols(h.Drawn().truth, NetId::MusicalSymbolsNet, {{128, 120}, {32, 121}});
    answers.insert(answers.end(), sharps.begin(), sharps.end());
    h.AnswerNets(answers);
    bv::CComponentFinder finder(*h.Nets().PageImage());
    h.Rec().m_pComponentFinder = &finder;
    bv::RecognizeTimeSignatures(h.Rec(), h.Result());
    h.Rec().m_pComponentFinder = nullptr;
    std::vector<RectXYWH> rects;
    for (const auto& s : omrkit::TruthSymbols(h.Drawn().truth))
        rects.push_back(RectXYWH(s.box.left, s.box.top, s.box.right - s.box.left, s.box.bottom - s.box.top));
    bv::CStaffLineMap map(h.Rec());
    map.Build(h.Rec().m_runPage);
    CNeuralSymbolPass pass(&h.Nets());
    pass.m_pMap = &map;
    pass.m_pNetImage = h.Nets().PageImage().get();
    pass.m_pErasedPage = h.Nets().PageImage().get();
    pass.m_pRecognizer = &h.Rec();
    pass.CollectCandidates(rects);
    pass.ApplyLabels();
    std::ostringstream out;
    for (int i = 0; i < h.Rec().m_pTimeSigns->GetCount(); ++i) {
        const auto& t = h.Rec().m_pTimeSigns->TimeItem(i);
        out << "time " << t.key << " " << t.numerator << "/" << t.denominator << "\n";
    }
    for (const auto& g : pass.m_grown)
        out << "grown " << g.x << "," << g.y << "," << g.width << "," << g.height << "\n";
    for (const auto& r : pass.m_netAccepted)
        out << "label " << r->code << "\n";
    return out.str();
}

// Two workers on two pages at once give what one worker gives alone.
TEST(NeuralSymbolPass, TwoWorkersAtOnce)
{
    bvtest::ScopedGuiApp app;
    const auto pages = omrkit::StandardPages();
    std::string alone[2];
    {
        omrkit::Harness a(*omrkit::FindPage(pages, "times"));
        omrkit::Harness b(*omrkit::FindPage(pages, "keys-treble"));
        ASSERT_TRUE(a.Ok() && b.Ok());
        alone[0] = RunWorker(a);
        alone[1] = RunWorker(b);
    }
    omrkit::Harness a(*omrkit::FindPage(pages, "times"));
    omrkit::Harness b(*omrkit::FindPage(pages, "keys-treble"));
    ASSERT_TRUE(a.Ok() && b.Ok());
    std::string together[2];
    std::thread first([&] { together[0] = RunWorker(a); });
    std::thread second([&] { together[1] = RunWorker(b); });
    first.join();
    second.join();
    EXPECT_EQ(together[0], alone[0]);
    EXPECT_EQ(together[1], alone[1]);
    EXPECT_NE(alone[0].find("time 10 3/4"), std::string::npos);
    EXPECT_NE(alone[1].find("label 120"), std::string::npos);
}

} // namespace neuralpasstest
