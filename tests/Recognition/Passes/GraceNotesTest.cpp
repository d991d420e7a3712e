// Grace notes, stem-end strokes and the page clean-up of stems on the kit's
// "graces" page: a grace note left of a note, one on a stem four spaces
// long, a beamed pair whose first stem is broken just above the beam, and
// notes with flats.
#include "Recognition/Passes/GraceNotes.h"

#include "Recognition/Recognizers/Beams/BeamTracing.h"
#include "Recognition/Managers/LocManagers.h"
#include "Recognition/PageRecognizer/LocStave.h"
#include "Recognition/PageRecognizer/PageEraser.h"
#include "Recognition/PageRecognizer/PageRecognizer.h"
#include "Recognition/Passes/SignPasses.h"
#include "Recognition/PageStructure/StaveList.h"
#include "Recognition/PageRecognizer/StaveParams.h"

#include "Harness.h"
#include "Kit.h"
#include "KitBeams.h"
#include "support/ScopedGuiApp.h"

#include <QJsonArray>
#include <QJsonObject>

#include <algorithm>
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

// The box narrowed to the columns inked at row y (the drawn box rounds a
// stem's fractional width up).
CRect InkedColumns(const omrkit::Harness& h, CRect box, int y)
{
    while (box.left < box.right && !Ink(h, box.left, y))
        ++box.left;
    while (box.right > box.left && !Ink(h, box.right - 1, y))
        --box.right;
    return box;
}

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
    h.Rec().GraceNotePass();
    EXPECT_EQ(graces.GetCount(), 1);
    EXPECT_EQ(stave.StemCount(), 2);
}

// A short stroke inside a clef, key signature or time signature found on
// the page (a clef's stem or tail, a flat's stem, a digit's stroke) is no
// grace note's stem.
TEST(GraceNotes, AShortStemInsideALeadingSymbolIsNoGraceNote)
{
    auto page = GracesPage();
    omrkit::Harness& h = *page;
    ASSERT_TRUE(h.Ok()) << h.Error();
    const std::vector<CRect> ink = PageInk(h.Drawn());
    const CRect shortStem = ink[kGraceShort];
    CLocMgrGraceNotes& graces = *h.Rec().m_pGraceNotes;
    CLocStem note = NoteStem(h, ink[kGraceStem], ink[kGraceHead]);
    const CRect beside(shortStem.left - 80, shortStem.top, shortStem.left - 10, shortStem.bottom);
    const CRect over(shortStem.left - 30, shortStem.top - 20, shortStem.right + 4, shortStem.bottom + 10);
    CPageRecognizer& rec = h.Rec();
    for (CLocMgr* pMgr : {static_cast<CLocMgr*>(rec.m_pClefs.get()), static_cast<CLocMgr*>(rec.m_pKeySigns.get()),
                          static_cast<CLocMgr*>(rec.m_pTimeSigns.get())}) {
        // One beside the stroke leaves it a grace note's stem.
        pMgr->AddItem(0, beside, 129);
        EXPECT_EQ(note.FindGraceNote(graces, h.Params(0)), 1);
        graces.Clear();
        pMgr->AddItem(0, over, 129);
        EXPECT_EQ(note.FindGraceNote(graces, h.Params(0)), 0);
        pMgr->Clear();
    }
    EXPECT_EQ(graces.GetCount(), 0);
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

// --- end strokes ------------------------------------------------------------

TEST(StemEndStrokes, ABeamBelowABreakOfTheStemIsFoundFromTheBreaksLowerEdge)
{
    auto page = GracesPage();
    omrkit::Harness& h = *page;
    ASSERT_TRUE(h.Ok()) << h.Error();
    const std::vector<CRect> ink = PageInk(h.Drawn());
    const CRect stroke = ink[kBreakStroke], beam = ink[kBeam];
    const CRect stemInk = InkedColumns(h, ink[kBrokenStem], stroke.top + 1);
    // The 5-row break between the stroke and the beam.
    const int gapLast = beam.top - 1;
    ASSERT_EQ(gapLast - stroke.bottom + 1, 5);
    struct Case
    {
        const char* what;
        int bottom;
        int top;
        int valid;
    } const cases[] = {
        {"found from the break", stemInk.bottom, gapLast, 1},
        // The break's lower edge must lie less than a third of the stem's
        // height below its top.
        {"a break too far down a short stem", stroke.top + 3 * (gapLast - stroke.top), stroke.top, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CStaveParams& params = h.Params(0);
        const CStaveParams saved = params;
        CLocStem stem(&h.Rec());
        stem.Reset();
        stem.m_stemRect = CRect(stemInk.left, stroke.top, stemInk.right, c.bottom);
        stem.FindEndStrokes(params, 0);
        params = saved;
        EXPECT_EQ(stem.m_stemRect.top, c.top);
        const BeamLine& top = stem.EndStroke(0);
        EXPECT_EQ(top.valid, c.valid);
        if (c.valid) {
            EXPECT_EQ(top.beamCount, 1);
            EXPECT_NEAR(top.thickness, beam.Height(), 2);
            EXPECT_NEAR(top.start.y, beam.top, 2);
            EXPECT_LE(top.start.x, stemInk.right);
            EXPECT_GE(top.end.x, beam.right - 24);
        }
    }
    // The second stem meets the beam at its top: found there, the top kept.
    CLocStem second(&h.Rec());
    second.Reset();
    second.m_stemRect = InkedColumns(h, ink[kSecondStem], beam.bottom + 2);
    second.m_stemRect.top = beam.top;
    const CStaveParams saved = h.Params(0);
    second.FindEndStrokes(h.Params(0), 1);
    h.Params(0) = saved;
    EXPECT_EQ(second.m_stemRect.top, beam.top);
    EXPECT_EQ(second.EndStroke(0).valid, 1);
    EXPECT_LE(second.EndStroke(0).start.x, beam.left + 24);
    EXPECT_EQ(second.EndStroke(1).valid, 0);
}

// Every stem of the kit's beamed groups, found as the stroke finder gives
// it (its inked columns), has a stroke at its beam end and none at the
// other.
TEST(StemEndStrokes, TheStemsOfBeamedGroupsFindTheirBeamEnd)
{
    std::unique_ptr<omrkit::Harness> page;
    {
        bvtest::ScopedGuiApp app;
        page = std::make_unique<omrkit::Harness>(*omrkit::FindPage(omrkit::StandardPages(), "beams"));
    }
    omrkit::Harness& h = *page;
    ASSERT_TRUE(h.Ok()) << h.Error();
    const std::vector<CRect> ink = PageInk(h.Drawn());
    const std::vector<std::string> groups = {"flat 8ths",  "sloped 8ths", "flat 16ths", "sloped 32nds",
                                             "rising 8ths", "down stems",  "down 16ths"};
    std::size_t k = 0;
    for (const omrkit::BeamGroupSpec& g : omrkit::BeamGroups()) {
        const bool tested = std::find(groups.begin(), groups.end(), g.name) != groups.end();
        for (int i = 0; tested && i < g.stems; ++i) {
            SCOPED_TRACE(g.name + " stem " + std::to_string(i));
            const CRect box = ink[k + std::size_t(i)];
            CLocStem stem(&h.Rec());
            stem.Reset();
            stem.m_stemRect = InkedColumns(h, box, (box.top + box.bottom) / 2);
            CStaveParams& params = h.Params(g.stave);
            const CStaveParams saved = params;
            stem.FindEndStrokes(params, 1);
            params = saved;
            const int beamEnd = g.up ? 0 : 1;
            const BeamLine& stroke = stem.EndStroke(beamEnd);
            EXPECT_EQ(stroke.valid, 1);
            EXPECT_EQ(stem.EndStroke(1 - beamEnd).valid, 0);
            EXPECT_EQ(stem.m_stemRect.top, box.top);
            EXPECT_GT(stroke.thickness, 0);
            EXPECT_LT(stroke.start.x, stroke.end.x);
            EXPECT_NEAR(stroke.slope, g.slope, 0.05);
        }
        k += std::size_t(g.stems + g.beams);
    }
}

TEST(StemEndStrokes, TheChoiceBetweenTwoStrokes)
{
    auto page = GracesPage();
    omrkit::Harness& h = *page;
    ASSERT_TRUE(h.Ok()) << h.Error();
    const std::vector<CRect> ink = PageInk(h.Drawn());
    const CRect beam = ink[kBeam];
    CLocStem stem(&h.Rec());
    stem.Reset();
    stem.m_stemRect = ink[kSecondStem];
    auto line = [&](int x0, int y0, int x1, int y1, int t) {
        BeamLine l(&h.Rec());
        l.valid = 1;
        l.start = CPoint(x0, y0);
        l.end = CPoint(x1, y1);
        l.thickness = t;
        l.beamCount = 1;
        return l;
    };
    const BeamLine none(&h.Rec());
    const int t = beam.Height();
    // A lying just below the drawn beam, on it, or at the page's top.
    const BeamLine below = line(beam.left, beam.bottom, beam.right - 1, beam.bottom, t);
    const BeamLine onBeam = line(beam.left, beam.top, beam.right - 1, beam.top, t);
    const BeamLine atTop = line(beam.left, 3, beam.right - 1, 3, t);
    struct Case
    {
        const char* what;
        BeamLine a;
        BeamLine b;
        int end;
        int chosen;
    } const cases[] = {
        {"neither", none, none, 0, -1},
        {"only B", none, onBeam, 0, 1},
        {"only A", onBeam, none, 0, 0},
        {"ends within the stem's width", onBeam, line(beam.left + 3, 100, beam.right + 2, 100, t), 0, 0},
        {"ends within the stem's width, B drawn right to left", below,
         line(beam.right + 1, beam.top, beam.left + 2, beam.top, t), 0, 0},
        {"B a spacing wider", onBeam, line(beam.left - 30, 100, beam.right + 10, 100, t), 0, 1},
        {"A's band moved up lies on the beam", below, line(beam.left, 100, beam.right - 30, 100, t), 0, 1},
        {"A's band moved up is paper", onBeam, line(beam.left, 100, beam.right - 30, 100, t), 0, 0},
        {"A's band moved down from the beam is paper", onBeam, line(beam.left, 100, beam.right - 30, 100, t), 1, 0},
        {"A's band moved up leaves the page", atTop, line(beam.left, 100, beam.right - 30, 100, t), 0, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ChooseEndStroke(stem, c.a, c.b, c.end, h.Params(0)), c.chosen) << c.what;
}

// --- erasing and copying ------------------------------------------------------

// Whether the eraser protects the pixel (a staff-line zone).
bool Protected(omrkit::Harness& h, int x, int y)
{
    const PageEraser& eraser = *h.Rec().m_pEraser;
    for (int i = 0; i < eraser.ZoneCount(); ++i) {
        const EraserZone& z = eraser.Zone(i);
        if (x >= z.left && x < z.right && y >= z.top && y <= z.bottom)
            return true;
    }
    return false;
}

// Ink outside the protected zones, and inside them.
std::pair<int, int> InkOffAndOnLines(omrkit::Harness& h, const CRect& r)
{
    int off = 0, on = 0;
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x)
            if (Ink(h, x, y))
                ++(Protected(h, x, y) ? on : off);
    return {off, on};
}

CRect Shifted(CRect r, int dx)
{
    r.OffsetRect(dx, 0);
    return r;
}

// A flat note as the note search leaves it: its flat with the extra.
CLocStem FlatNote(omrkit::Harness& h, int nHead, int nFlat, int nExtra)
{
    const std::vector<CRect> ink = PageInk(h.Drawn());
    const std::vector<CRect> glyphs = PageGlyphs(h.Drawn());
    CLocStem stem = NoteStem(h, ink[std::size_t(nHead) + 1], ink[std::size_t(nHead)]);
    stem.m_notes[0].SetAccidental(32, glyphs[std::size_t(nFlat)], nExtra);
    stem.UpdateBounds(true);
    return stem;
}

TEST(StemCleanup, ModeZeroErasesStemHeadsAndAccidentalsButNotTheStaffLines)
{
    auto page = GracesPage();
    omrkit::Harness& h = *page;
    ASSERT_TRUE(h.Ok()) << h.Error();
    const std::vector<CRect> ink = PageInk(h.Drawn());
    const std::vector<CRect> glyphs = PageGlyphs(h.Drawn());
    CLocStem stem = FlatNote(h, kFlatHead, kFlat, 0);
    const std::pair<int, int> otherBefore = InkOffAndOnLines(h, Shifted(stem.m_searchRect, 150));
    const CRect parts[] = {ink[kFlatHead], ink[kFlatStem], glyphs[kFlat]};
    std::vector<std::pair<int, int>> before;
    for (const CRect& r : parts)
        before.push_back(InkOffAndOnLines(h, r));
    stem.EraseFromPage(*h.Rec().m_pEraser, 0, h.Params(0));
    for (std::size_t i = 0; i < std::size(parts); ++i) {
        ASSERT_GT(before[i].first, 40) << i;
        const std::pair<int, int> after = InkOffAndOnLines(h, parts[i]);
        EXPECT_EQ(after.first, 0) << i;
        // The staff lines through it are whole.
        EXPECT_EQ(after.second, before[i].second) << i;
        EXPECT_GT(after.second, 0) << i;
    }
    // The next flat note is untouched.
    EXPECT_EQ(InkOffAndOnLines(h, Shifted(stem.m_searchRect, 150)), otherBefore);
}

TEST(StemCleanup, ModeZeroWidensANarrowStemAndErasesTheFlagOnlyWhenCounted)
{
    for (const int flags : {1, 0}) {
        SCOPED_TRACE(flags);
        auto page = GracesPage();
        omrkit::Harness& h = *page;
        ASSERT_TRUE(h.Ok()) << h.Error();
        const std::vector<CRect> ink = PageInk(h.Drawn());
        const std::vector<CRect> glyphs = PageGlyphs(h.Drawn());
        // The grace note's stem given as one column of its ink.
        const CRect stemInk = ink[kGraceShort];
        CLocStem stem(&h.Rec());
        stem.Reset();
        const int mid = (stemInk.left + stemInk.right) / 2;
        stem.m_stemRect = CRect(mid, stemInk.top, mid + 1, stemInk.bottom);
        stem.m_nFlagCount = flags;
        stem.m_flagRect = glyphs[kGraceFlag];
        // The flag right of the widened stem.
        CRect flagPart = glyphs[kGraceFlag];
        flagPart.left = mid + 4;
        const int flagBefore = InkOffAndOnLines(h, flagPart).first;
        ASSERT_GT(flagBefore, 40);
        stem.EraseFromPage(*h.Rec().m_pEraser, 0, h.Params(0));
        EXPECT_EQ(InkOffAndOnLines(h, stemInk).first, 0);
        EXPECT_EQ(InkOffAndOnLines(h, flagPart).first, flags ? 0 : flagBefore);
    }
}

TEST(StemCleanup, ModeOneErasesOnlyTheAccidentalsWithAnExtra)
{
    auto page = GracesPage();
    omrkit::Harness& h = *page;
    ASSERT_TRUE(h.Ok()) << h.Error();
    const std::vector<CRect> ink = PageInk(h.Drawn());
    const std::vector<CRect> glyphs = PageGlyphs(h.Drawn());
    CLocStem found = FlatNote(h, kFlatHead, kFlat, 0);
    CLocStem extra = FlatNote(h, kFlatHead2, kFlat2, 1);
    const CRect kept[] = {glyphs[kFlat], ink[kFlatHead], ink[kFlatStem], ink[kFlatHead2], ink[kFlatStem2]};
    std::vector<std::pair<int, int>> before;
    for (const CRect& r : kept)
        before.push_back(InkOffAndOnLines(h, r));
    ASSERT_GT(InkOffAndOnLines(h, glyphs[kFlat2]).first, 100);
    found.EraseFromPage(*h.Rec().m_pEraser, 1, h.Params(0));
    extra.EraseFromPage(*h.Rec().m_pEraser, 1, h.Params(0));
    for (std::size_t i = 0; i < std::size(kept); ++i)
        EXPECT_EQ(InkOffAndOnLines(h, kept[i]), before[i]) << i;
    EXPECT_EQ(InkOffAndOnLines(h, glyphs[kFlat2]).first, 0);
}

TEST(StemCleanup, HeadRectanglesGrowAndSnapToTheLinesInsideThem)
{
    auto page = GracesPage();
    omrkit::Harness& h = *page;
    ASSERT_TRUE(h.Ok()) << h.Error();
    const std::vector<int> rows = h.LineRows(0);
    const int S = h.Params(0).m_pStave->w[kSwSpacing];
    struct Case
    {
        const char* what;
        CRect head;
        int top;
        int bottom;
    } const cases[] = {
        // 17 high: grown by 4 rows, a line a row inside each edge.
        {"both edges snap", CRect(500, rows[1] + 3, 520, rows[2] - 2), rows[1], rows[2] + 1},
        // 14 high, grown by 3: the lines stay a row outside.
        {"no line inside the edges", CRect(500, rows[1] + 4, 520, rows[2] - 4), rows[1] + 1, rows[2] - 1},
        // 12 high, grown by 3: a line S/4 + 1 inside the grown top is not
        // taken.
        {"a line too far inside", CRect(500, rows[1] - S / 4 + 2, 520, rows[1] - S / 4 + 14), rows[1] - S / 4 - 1,
         rows[1] - S / 4 + 17},
        {"above the stave", CRect(500, rows[0] - 3 * S, 520, rows[0] - 2 * S), rows[0] - 3 * S - S / 4,
         rows[0] - 2 * S + S / 4},
    };
    for (const Case& c : cases) {
        const CRect r = SnappedHeadRect(c.head, h.Params(0));
        EXPECT_EQ(r.top, c.top) << c.what;
        EXPECT_EQ(r.bottom, c.bottom) << c.what;
        EXPECT_EQ(r.left, c.head.left) << c.what;
        EXPECT_EQ(r.right, c.head.right) << c.what;
    }
}

TEST(StemCleanup, OnlyThePartsOutsideTheStaveAreCopied)
{
    auto page = GracesPage();
    omrkit::Harness& h = *page;
    ASSERT_TRUE(h.Ok()) << h.Error();
    const std::vector<CRect> ink = PageInk(h.Drawn());
    PageEraser& eraser = *h.Rec().m_pEraser;
    BITMAPINFOHEADER* pSource = eraser.Snapshot();
    BITMAPINFOHEADER* pTarget = eraser.Snapshot();
    ASSERT_TRUE(pSource && pTarget);
    const int stride = ((pTarget->biWidth + 31) >> 3) & ~3;
    auto* pBits = reinterpret_cast<std::uint8_t*>(pTarget) + pTarget->biSize + 8;
    std::memset(pBits, 0xFF, std::size_t(stride) * std::size_t(pTarget->biHeight));
    auto targetInk = [&](int x, int y) {
        return !(pBits[std::size_t(pTarget->biHeight - 1 - y) * std::size_t(stride) + std::size_t(x >> 3)] &
                 (0x80 >> (x & 7)));
    };

    // The second stem of the beamed pair: its stem and the beam above the
    // stave, its head on the bottom line.
    CLocStem stem = NoteStem(h, ink[kSecondStem], ink[kBeam + 2]);
    stem.CopyOutsideParts(pTarget, pSource, h.Params(0));
    const std::vector<int> rows = h.LineRows(0);
    const int S = h.Params(0).m_pStave->w[kSwSpacing];
    const CRect& s = ink[kSecondStem];
    const int w = s.Width();
    // Above the top line inside the widened stem: as the page.
    int copied = 0, stray = 0, missing = 0;
    for (int y = 150; y < 450; ++y)
        for (int x = s.left - 3 * w; x < s.right + 3 * w; ++x) {
            const bool inside = x >= s.left - w && x < s.right + w && y >= s.top - S / 4 && y < rows[0];
            if (inside) {
                copied += targetInk(x, y) ? 1 : 0;
                missing += Ink(h, x, y) != targetInk(x, y) ? 1 : 0;
            } else if (targetInk(x, y) && !(y > rows[4] && x >= ink[kBeam + 2].left && x < ink[kBeam + 2].right)) {
                ++stray;
            }
        }
    EXPECT_GT(copied, 3 * (rows[0] - s.top));
    EXPECT_EQ(missing, 0);
    EXPECT_EQ(stray, 0);

    // A missing page or one of another size copies nothing.
    const std::vector<std::uint8_t> kept(pBits, pBits + std::size_t(stride) * std::size_t(pTarget->biHeight));
    const CRect all(0, 0, pSource->biWidth, pSource->biHeight);
    CopyRegionBits(pTarget, all, nullptr);
    CopyRegionBits(nullptr, all, pSource);
    pSource->biWidth -= 32;
    CopyRegionBits(pTarget, all, pSource);
    pSource->biWidth += 32;
    EXPECT_TRUE(std::equal(kept.begin(), kept.end(), pBits));
    PageEraser::FreeCopy(pSource);
    PageEraser::FreeCopy(pTarget);
}

} // namespace gracenotestest
