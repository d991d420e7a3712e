// Grace notes, stem-end strokes and the page clean-up of stems on the kit's
// "graces" page: a grace note left of a note, one on a stem four spaces
// long, a beamed pair whose first stem is broken just above the beam, and
// notes with flats.
#include "Recognition/GraceNotes.h"

#include "Recognition/BeamTracing.h"
#include "Recognition/LocManagers.h"
#include "Recognition/LocStave.h"
#include "Recognition/PageEraser.h"
#include "Recognition/PageRecognizer.h"
#include "Recognition/SignPasses.h"
#include "Recognition/StaveList.h"
#include "Recognition/StaveParams.h"

#include "Harness.h"
#include "Kit.h"
#include "support/ScopedGuiApp.h"

#include <QJsonArray>
#include <QJsonObject>

#include <cstring>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

namespace gracenotestest {

using namespace bv;

// Ink indices of the page (see KitGraces.cpp).
enum Ink
{
    kGraceHead = 0,
    kGraceStem = 1,
    kGraceShort = 2,
    kLongHead = 3,
    kLongStem = 4,
    kLongShort = 5,
    kBreakStroke = 6,
    kBrokenStem = 7,
    kSecondStem = 8,
    kBeam = 9,
    kFlatHead = 12,
    kFlatStem = 13,
    kFlatHead2 = 14,
    kFlatStem2 = 15,
};
// Glyph indices: the grace note's head and flag, the long one's, the flats.
enum Glyph
{
    kGraceNoteHead = 0,
    kGraceFlag = 1,
    kFlat = 4,
    kFlat2 = 5,
};

std::vector<CRect> PageInk(const omrkit::RenderedPage& drawn)
{
    std::vector<CRect> out;
    for (const omrkit::TruthInk& k : omrkit::TruthInkOf(drawn.truth))
        out.push_back(k.box);
    return out;
}

std::vector<CRect> PageGlyphs(const omrkit::RenderedPage& drawn)
{
    std::vector<CRect> out;
    for (const omrkit::TruthSymbol& s : omrkit::TruthSymbols(drawn.truth))
        out.push_back(s.box);
    return out;
}

// The page drawn under an application of its own.
std::unique_ptr<omrkit::Harness> GracesPage()
{
    bvtest::ScopedGuiApp app;
    return std::make_unique<omrkit::Harness>(*omrkit::FindPage(omrkit::StandardPages(), "graces"));
}

// A stem as the note search leaves it: stem and head boxes, one note.
CLocStem NoteStem(omrkit::Harness& h, const CRect& stemBox, const CRect& head)
{
    CLocStem stem(&h.Rec());
    stem.Reset();
    stem.m_stemRect = stemBox;
    stem.m_searchRect = stemBox;
    stem.m_notes[0].SetFound(h.Params(0).StaffPositionOfY(head), head);
    stem.m_nNotes = 1;
    stem.UpdateBounds(true);
    stem.m_nValid = 1;
    return stem;
}

bool Ink(const omrkit::Harness& h, int x, int y)
{
    const DibImage* page = h.Drawn().bilevel.get();
    return !(GetImageRow(page, y)[x >> 3] & (0x80 >> (x & 7)));
}

int InkIn(const omrkit::Harness& h, const CRect& r)
{
    int n = 0;
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x)
            n += Ink(h, x, y) ? 1 : 0;
    return n;
}

// Restores the driver's hook table when it leaves.
struct ScopedHooks
{
    SignPassHooks saved = GetSignPassHooks();
    ~ScopedHooks() { SetSignPassHooks(saved); }
};

struct ScopedGapFinder
{
    StemGapFinderFn saved = GetStemGapFinder();
    explicit ScopedGapFinder(StemGapFinderFn fn) { SetStemGapFinder(fn); }
    ~ScopedGapFinder() { SetStemGapFinder(saved); }
};

// --- grace notes -----------------------------------------------------------

TEST(GraceNotes, AGraceNoteLeftOfANoteIsStoredAndTheNoteUnderItRemoved)
{
    auto page = GracesPage();
    omrkit::Harness& h = *page;
    ASSERT_TRUE(h.Ok()) << h.Error();
    const std::vector<CRect> ink = PageInk(h.Drawn());
    const std::vector<CRect> glyphs = PageGlyphs(h.Drawn());
    CLocStave& stave = h.Stave(0);
    // Right to left: the note, then a false stem on the grace note's own
    // stem holding its head as a regular note.
    stave.AddStemSorted(*std::make_unique<CLocStem>(NoteStem(h, ink[kGraceStem], ink[kGraceHead])));
    stave.AddStemSorted(*std::make_unique<CLocStem>(NoteStem(h, ink[kGraceShort], glyphs[kGraceNoteHead])));
    ASSERT_EQ(stave.StemCount(), 2);

    ScopedHooks hooks;
    SignPassHooks table = GetSignPassHooks();
    table.graceNoteTest = &GraceNoteBesideStem;
    SetSignPassHooks(table);
    h.Rec().GraceNotePass();

    CLocMgrGraceNotes& graces = *h.Rec().m_pGraceNotes;
    ASSERT_EQ(graces.GetCount(), 1);
    const CLocMgrGraceNotes::TGraceData* pItem = graces.Grace(0);
    ASSERT_NE(pItem, nullptr);
    EXPECT_EQ(pItem->key, 0);
    // The item is the short stem's window: it holds the grace stem.
    const CRect shortStem = ink[kGraceShort];
    EXPECT_LE(pItem->rect.left, shortStem.left);
    EXPECT_GE(pItem->rect.right, shortStem.right);
    EXPECT_NEAR(pItem->rect.bottom, glyphs[kGraceNoteHead].bottom, 6);
    ASSERT_NE(pItem->pStem, nullptr);
    EXPECT_EQ(pItem->pStem->m_nNotes, 1);
    EXPECT_EQ(pItem->pStem->m_notes[0].position, 133);
    EXPECT_EQ(pItem->pStem->m_notes[0].accidental, 255);
    EXPECT_EQ(pItem->pStem->m_stemRect, pItem->rect);
    // The false stem went with its note; the note right of the grace stays.
    ASSERT_EQ(stave.StemCount(), 1);
    EXPECT_EQ(stave.GetStem(0).m_stemRect, ink[kGraceStem]);
    EXPECT_EQ(stave.GetStem(0).m_nNotes, 1);
}

TEST(GraceNotes, ASecondGraceNoteOnTheSameSpotIsRefusedAndTheNotesUnderItStay)
{
    auto page = GracesPage();
    omrkit::Harness& h = *page;
    ASSERT_TRUE(h.Ok()) << h.Error();
    const std::vector<CRect> ink = PageInk(h.Drawn());
    const std::vector<CRect> glyphs = PageGlyphs(h.Drawn());
    CLocMgrGraceNotes& graces = *h.Rec().m_pGraceNotes;
    CLocStem note = NoteStem(h, ink[kGraceStem], ink[kGraceHead]);
    ASSERT_EQ(note.FindGraceNote(graces, h.Params(0)), 1);
    ASSERT_EQ(graces.GetCount(), 1);
    EXPECT_EQ(note.FindGraceNote(graces, h.Params(0)), 0);
    EXPECT_EQ(graces.GetCount(), 1);

    CLocStave& stave = h.Stave(0);
    stave.AddStemSorted(*std::make_unique<CLocStem>(NoteStem(h, ink[kGraceStem], ink[kGraceHead])));
    stave.AddStemSorted(*std::make_unique<CLocStem>(NoteStem(h, ink[kGraceShort], glyphs[kGraceNoteHead])));
    ScopedHooks hooks;
    SignPassHooks table = GetSignPassHooks();
    table.graceNoteTest = &GraceNoteBesideStem;
    SetSignPassHooks(table);
    h.Rec().GraceNotePass();
    EXPECT_EQ(graces.GetCount(), 1);
    EXPECT_EQ(stave.StemCount(), 2);
}

TEST(GraceNotes, OnlyAShortStemOfAGraceNoteIsFound)
{
    auto page = GracesPage();
    omrkit::Harness& h = *page;
    ASSERT_TRUE(h.Ok()) << h.Error();
    const std::vector<CRect> ink = PageInk(h.Drawn());
    const int S = h.Params(0).m_pStave->w[kSwSpacing];
    const int W = h.Params(0).m_nHeadWidthB;
    struct Case
    {
        const char* what;
        int head;
        int shortStem;
        int found;
    } const cases[] = {
        {"a stem 2.5 spaces long", kGraceHead, kGraceShort, 1},
        {"a stem 4 spaces long", kLongHead, kLongShort, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const CRect head = ink[std::size_t(c.head)];
        CRect window(head.left - W * 3 / 2, head.top - 4 * S, head.left - 5, head.bottom + S);
        EXPECT_EQ(FindGraceStem(h.Rec(), window, h.Params(0)), c.found);
        if (c.found) {
            const CRect stem = ink[std::size_t(c.shortStem)];
            EXPECT_LE(window.left, stem.left);
            EXPECT_GE(window.right, stem.right);
            EXPECT_LE(window.Height(), 3.5 * S);
            EXPECT_NEAR(window.top, stem.top, W / 5 + 2);
        }
        CLocStem note = NoteStem(h, ink[std::size_t(c.head) + 1], head);
        EXPECT_EQ(note.FindGraceNote(*h.Rec().m_pGraceNotes, h.Params(0)), c.found);
    }
    // An empty window and one without ink find nothing.
    CRect empty(500, 250, 500, 300);
    EXPECT_EQ(FindGraceStem(h.Rec(), empty, h.Params(0)), 0);
    CRect paper(1500, 50, 1540, 120);
    EXPECT_EQ(FindGraceStem(h.Rec(), paper, h.Params(0)), 0);
}

} // namespace gracenotestest
