// The signs of notes and rests through the recognition job on pages the
// test draws with the notation font: a chord with a sharp, a flat and a
// natural, a note close after a time signature, a key signature followed by
// a note, dotted rests of every value and the marks above notes.
#include "DrawnJob.h"

#include "NotationDraw.h"
#include "Score/Chunks/FrameChunks.h"
#include "Score/Chunks/NoteChunk.h"
#include "Score/Chunks/RestChunk.h"
#include "Score/Chunks/StemChunk.h"

#include <algorithm>
#include <string>
#include <vector>

namespace notesignstest {

using namespace bv;
using notationdraw::Anchor;
using omrkit::GlyphSpec;
using omrkit::InkSpec;

using drawnjob::kHeadH;
using drawnjob::kHeadW;
using drawnjob::kSpace;
using drawnjob::Y;

constexpr int kSharp = 0x72, kDoubleSharp = 0x73, kFlat = 0x74, kNatural = 0x76;

// Ink width of a font glyph at the page's staff space.
double GlyphWidth(int glyph)
{
    return notationdraw::GlyphPath(glyph).boundingRect().width() * kSpace / 75.0;
}

// Drawn notes with font glyphs, accidentals and dots beside them.
struct Staff : drawnjob::Notes
{
    using Notes::Notes;
    void Glyph(int glyph, double x, double p, Anchor anchor = Anchor::Centre)
    {
        s.glyphs.push_back(GlyphSpec{glyph, 0, 0, x, p, anchor});
    }
    // An accidental whose right edge lies a quarter space left of x.
    void Accidental(int glyph, double x, double p)
    {
        Glyph(glyph, x - kSpace / 4 - GlyphWidth(glyph), p, glyph == kFlat ? Anchor::TwoThirds : Anchor::Centre);
    }
    void Dot(double x, double p) { s.ink.push_back(InkSpec{0, x, Y(p) - 3.5, 7, 7, true}); }
    // A sharp of thin strokes and thick rising bars, as other engravers
    // draw it, its right edge a quarter space left of x.
    void ThinSharp(double x, double p)
    {
        const double right = x - kSpace / 4, left = right - 16, y = Y(p);
        for (double v : {left + 3.5, left + 11.5})
            s.ink.push_back(InkSpec{0, v, y - 1.35 * kSpace, 2, 2.7 * kSpace, false});
        for (double b : {-0.53, 0.53})
            s.ink.push_back(InkSpec{0, left, y + b * kSpace - 2.6, 16, 5.3, false, -4.5});
    }
};

struct Note
{
    int left = 0;
    int dots = 0;
    std::vector<int> accidentals; // staff order, bottom up
};

struct Rest
{
    int kind = 0;
    int dots = 0;
};

struct Page
{
    std::vector<Note> notes;
    std::vector<Rest> rests;
    std::vector<StemMarks> marks;
    std::vector<int> fermatas;
    std::vector<int> keys; // key of each measure with a key signature
};

Page Read(const CScore& score)
{
    Page page;
    drawnjob::ForEachVoiceChunk(score, [&](const CMeasure& measure, const CDurationChunk& chunk) {
        if (const auto* pRest = dynamic_cast<const CRestChunk*>(&chunk)) {
            page.rests.push_back(Rest{pRest->GetDurationKind(), pRest->GetDots()});
            return;
        }
        const auto* pStem = dynamic_cast<const CStemChunk*>(&chunk);
        if (!pStem)
            return;
        Note note;
        note.left = pStem->GetLeft();
        note.dots = pStem->GetDots();
        std::vector<const CNoteChunk*> heads(pStem->GetNotes().begin(), pStem->GetNotes().end());
        std::sort(heads.begin(), heads.end(),
                  [](const CNoteChunk* a, const CNoteChunk* b) { return a->GetPosition() < b->GetPosition(); });
        for (const CNoteChunk* pNote : heads)
            note.accidentals.push_back(pNote->GetAccidental());
        page.notes.push_back(note);
        page.marks.push_back(pStem->GetMarks());
        page.fermatas.push_back(pStem->GetFermataValue());
        (void)measure;
    });
    return page;
}

std::string Text(const std::vector<int>& v)
{
    std::string s;
    for (int k : v)
        s += std::to_string(k) + " ";
    return s;
}

class NoteSignsTest : public drawnjob::DrawnJobTest
{
protected:
    // The notes and rests read from a page of one staff.
    Page ReadStaff(const char* name, const Staff& staff, int dpi = 300)
    {
        omrkit::PageSpec spec;
        spec.name = name;
        spec.height = 700;
        spec.systems.push_back(staff.s);
        CScore score;
        Recognize(spec, score, dpi);
        return Read(score);
    }
    // The page read as nNotes notes, none with a mark.
    void ExpectUnmarkedNotes(const omrkit::PageSpec& spec, std::size_t nNotes, int dpi = 300)
    {
        CScore score;
        Recognize(spec, score, dpi);
        const Page page = Read(score);
        ASSERT_EQ(page.notes.size(), nNotes);
        for (std::size_t i = 0; i < page.marks.size(); ++i)
            EXPECT_FALSE(page.marks[i].AnyAbove() || page.marks[i].AnyBelow()) << "note " << i;
    }
};

// A 6/8 time signature, then a chord of three heads a fifth apart (D4, A4, E5)
// with a sharp at the lowest and a natural at the highest head nearest the
// heads, the flat of the middle head a column further left.
TEST_F(NoteSignsTest, AChordReadsItsSharpFlatAndNaturalAndATimeSignatureIsNoSign)
{
    Staff a(300);
    a.Glyph(0x36, 260, 2);
    a.Glyph(0x38, 260, 6);
    // A quarter a space and a half after the time signature's digits.
    const double afterTime = 260 + GlyphWidth(0x38) + 1.5 * kSpace;
    a.Head(afterTime, 5);
    a.StemUp(afterTime, 5, Y(-2));
    a.s.barlines = {{600, omrkit::BarKind::Single}, {1100, omrkit::BarKind::Single}, {2346, omrkit::BarKind::Single}};
    const double chord = 850;
    for (double p : {9.0, 4.0, -1.0})
        a.Head(chord, p);
    a.StemUp(chord, 9, Y(-6));
    a.Accidental(kSharp, chord, 9);
    a.Accidental(kNatural, chord, -1);
    a.Accidental(kFlat, chord - kSpace / 4 - GlyphWidth(kSharp), 4);
    // A plain quarter closes the page.
    a.Head(1400, 5);
    a.StemUp(1400, 5, Y(-2));

    const Page page = ReadStaff("chordsigns", a);
    ASSERT_EQ(page.notes.size(), 3u);
    EXPECT_EQ(page.notes[0].accidentals, std::vector<int>{0}) << "the digits left of the head are no sign";
    EXPECT_EQ(page.notes[1].accidentals, (std::vector<int>{128, 32, 8})) << Text(page.notes[1].accidentals);
    EXPECT_EQ(page.notes[2].accidentals, std::vector<int>{0});
}

// Whole notes have no stem: the accidental before one is searched when the
// stemless notes are committed to the stave, in a space and on a line alike.
TEST_F(NoteSignsTest, WholeNotesReadTheirFlatAndSharp)
{
    Staff a(300);
    a.s.glyphs.push_back(GlyphSpec{0xE1, 97, 0, 600, 5});
    a.Accidental(kFlat, 600, 5);
    a.s.glyphs.push_back(GlyphSpec{0xE1, 97, 0, 1100, 4});
    a.Accidental(kSharp, 1100, 4);
    a.s.glyphs.push_back(GlyphSpec{0xE1, 97, 0, 1600, 3});
    a.s.barlines = {{2346, omrkit::BarKind::Single}};

    const Page page = ReadStaff("wholesigns", a);
    ASSERT_EQ(page.notes.size(), 3u);
    EXPECT_EQ(page.notes[0].accidentals, std::vector<int>{32});
    EXPECT_EQ(page.notes[1].accidentals, std::vector<int>{128});
    EXPECT_EQ(page.notes[2].accidentals, std::vector<int>{0});
    EXPECT_TRUE(page.rests.empty()) << "the flat is no rest";
}

// Sharps before heads on lines, sharps and flats in spaces and double
// sharps, at 300 and 200 dpi: the double sharp's window, one space high,
// sees the middle of a sign (the bars of a sharp across a line, or a flat's
// bowl) and must not take it for a double sharp. (At 200 dpi the double
// sharps themselves are not read yet: their shape scores stay too low.)
TEST_F(NoteSignsTest, SharpsAndFlatsAreNoDoubleSharps)
{
    Staff a(300);
    struct Sign
    {
        double x, p;
        int glyph; // 0: the thin sharp
        int code;
        int dpi; // the lowest resolution at which it is read
    } signs[] = {{350, 4, 0, 128, 200},       {600, 6, 0, 128, 200},          {850, 2, 0, 128, 200},
                 {1100, 5, kSharp, 128, 200}, {1350, 3, kFlat, 32, 200},      {1600, 4, kFlat, 32, 200},
                 {1850, 5, kDoubleSharp, 192, 300}, {2100, 4, kDoubleSharp, 192, 300}};
    for (const Sign& g : signs) {
        a.Head(g.x, g.p);
        a.StemUp(g.x, g.p, Y(g.p - 7));
        if (g.glyph)
            a.Accidental(g.glyph, g.x, g.p);
        else
            a.ThinSharp(g.x, g.p);
    }
    a.s.barlines = {{2346, omrkit::BarKind::Single}};
    for (int dpi : {300, 200}) {
        const Page page = ReadStaff("signs", a, dpi);
        ASSERT_EQ(page.notes.size(), std::size(signs)) << dpi;
        for (std::size_t i = 0; i < std::size(signs); ++i) {
            const std::vector<int>& found = page.notes[i].accidentals;
            if (dpi >= signs[i].dpi)
                EXPECT_EQ(found, std::vector<int>{signs[i].code}) << dpi << " dpi, sign " << i << ": " << Text(found);
            else
                EXPECT_NE(found, std::vector<int>{192}) << dpi << " dpi, sign " << i;
        }
    }
}

// A treble clef and two sharps, then a note on the key's C line a space and
// a half after them: the key stays, its sharps are neither stems nor the
// note's accidental.
TEST_F(NoteSignsTest, AKeySignatureBeforeANoteStaysTheKey)
{
    omrkit::PageSpec spec;
    spec.name = "keysigns";
    spec.height = 700;
    Staff a(300);
    a.Glyph(0x6F, 218, 6, Anchor::Origin);
    double x = 295;
    for (double p : {0.0, 3.0}) {
        a.Glyph(kSharp, x, p);
        x += GlyphWidth(kSharp) + 0.3 * kSpace;
    }
    const double note = x + 1.2 * kSpace;
    a.Head(note, 3);
    a.StemDown(note, 3, Y(10));
    a.Head(600, 5);
    a.StemUp(600, 5, Y(-2));
    a.s.barlines = {{800, omrkit::BarKind::Single}, {2346, omrkit::BarKind::Single}};
    spec.systems.push_back(a.s);

    CScore score;
    Recognize(spec, score);
    const Page page = Read(score);
    ASSERT_EQ(page.notes.size(), 2u);
    EXPECT_EQ(page.notes[0].accidentals, std::vector<int>{0});
    const CSystemManager* pManager = score.GetPartCount() > 0 ? score.GetPart(0)->GetManager() : nullptr;
    ASSERT_TRUE(pManager && pManager->GetSystemCount() > 0);
    const CMeasure* pFirst = pManager->GetSystem(0)->GetMeasure(0);
    ASSERT_TRUE(pFirst && pFirst->GetKeySignatureChunk());
    EXPECT_EQ(pFirst->GetKeySignatureChunk()->GetMidiKey(), 2);
}

// A line (of one stave, or of two) that opens with two sharps on its first
// stave, the clef's place left empty; x: where the key ends.
Staff OpeningKeyOfTwoSharps(bool bSecondStave, double& x)
{
    Staff a(300);
    a.s.staves = bSecondStave ? 2 : 1;
    x = 295;
    for (double p : {0.0, 3.0}) {
        a.Glyph(kSharp, x, p);
        x += GlyphWidth(kSharp) + 0.3 * kSpace;
    }
    return a;
}

// Nothing in a clef's place before the key signature that opens a line is
// a rest: a clef that the clef scans cannot read (a rest's glyph stands for
// it here) is left to the candidates. The key may be read on another stave
// of the system only, as when that clef is not read and so neither is its
// key; then nothing in that key's column is a rest either (the glyph stands
// for one of its accidentals). A rest after the key is read.
TEST_F(NoteSignsTest, NoRestStandsBeforeTheKeySignatureThatOpensALine)
{
    struct Case
    {
        bool bSecondStave;
        double x; // of the glyph that stands for the clef or the key
    };
    for (const auto [bSecondStave, standIn] : {Case{false, 225}, Case{true, 225}, Case{true, 318}}) {
        omrkit::PageSpec spec;
        spec.name = "clefplace";
        spec.height = 900;
        double x = 0;
        Staff a = OpeningKeyOfTwoSharps(bSecondStave, x);
        a.Head(x + 1.2 * kSpace, 3);
        a.StemDown(x + 1.2 * kSpace, 3, Y(10));
        a.Glyph(0x63, 600, 4, Anchor::Bottom);
        // The clef's place: on the only stave, or on the lower one, whose
        // key is left out.
        a.s.glyphs.push_back(GlyphSpec{0x63, 0, bSecondStave ? 1 : 0, standIn, 4, Anchor::Bottom});
        if (bSecondStave) {
            a.Glyph(0x6F, 218, 6, Anchor::Origin);
            a.s.ink.push_back(InkSpec{1, 500, Y(5) - drawnjob::kHeadH / 2, kHeadW, drawnjob::kHeadH, true});
            a.s.ink.push_back(InkSpec{1, 500 + kHeadW - drawnjob::kStem, Y(-2), drawnjob::kStem, Y(5) - 4 - Y(-2), false});
        }
        a.s.barlines = {{800, omrkit::BarKind::Single}, {2346, omrkit::BarKind::Single}};
        spec.systems.push_back(a.s);

        CScore score;
        Recognize(spec, score);
        const Page page = Read(score);
        SCOPED_TRACE(testing::Message() << "second stave " << bSecondStave << ", at " << standIn);
        EXPECT_EQ(page.notes.size(), bSecondStave ? 2u : 1u);
        EXPECT_EQ(page.rests.size(), 1u);
        const CSystemManager* pManager = score.GetPartCount() > 0 ? score.GetPart(0)->GetManager() : nullptr;
        ASSERT_TRUE(pManager && pManager->GetSystemCount() > 0);
        const CMeasure* pFirst = pManager->GetSystem(0)->GetMeasure(0);
        ASSERT_TRUE(pFirst && pFirst->GetKeySignatureChunk());
        EXPECT_EQ(pFirst->GetKeySignatureChunk()->GetMidiKey(), 2);
    }
}

// Nor are two round bowls there whole notes: whole-note glyphs, one over
// the other, stand for the bowls of a C clef the scans cannot read. A
// whole note after the key is read.
TEST_F(NoteSignsTest, NoWholeNoteStandsBeforeTheKeySignatureThatOpensALine)
{
    for (const bool bSecondStave : {false, true}) {
        omrkit::PageSpec spec;
        spec.name = "clefbowls";
        spec.height = 900;
        double x = 0;
        Staff a = OpeningKeyOfTwoSharps(bSecondStave, x);
        a.Glyph(0xE1, 600, 5);
        for (double p : {3.0, 5.0})
            a.s.glyphs.push_back(GlyphSpec{0xE1, 0, bSecondStave ? 1 : 0, 225, p});
        a.s.barlines = {{800, omrkit::BarKind::Single}, {2346, omrkit::BarKind::Single}};
        spec.systems.push_back(a.s);

        CScore score;
        Recognize(spec, score);
        const Page page = Read(score);
        ASSERT_EQ(page.notes.size(), 1u) << bSecondStave;
        EXPECT_GT(page.notes[0].left, 500) << bSecondStave;
    }
}

// Seven flats after the treble and the bass clef of a two-stave system,
// each key followed by a note: the seventh flat, F in the treble's lowest
// space and below the bass stave, belongs to the key.
TEST_F(NoteSignsTest, SevenFlatsAreReadAfterTrebleAndBassClefs)
{
    struct Clef
    {
        int glyph;
        double pos;
        std::vector<double> flats;
    };
    const Clef clefs[] = {{0x6F, 6, {4, 1, 5, 2, 6, 3, 7}}, {0x70, 2, {6, 3, 7, 4, 8, 5, 9}}};
    omrkit::PageSpec spec;
    spec.name = "sevenflats";
    spec.height = 900;
    Staff a(300);
    a.s.staves = 2;
    a.s.gap = 150;
    for (int k = 0; k < 2; ++k) {
        a.s.glyphs.push_back(GlyphSpec{clefs[k].glyph, 0, k, 218, clefs[k].pos, Anchor::Origin});
        double x = 295;
        for (double p : clefs[k].flats) {
            a.s.glyphs.push_back(GlyphSpec{kFlat, 0, k, x, p, Anchor::TwoThirds});
            x += GlyphWidth(kFlat) + 0.2 * kSpace;
        }
        const double note = 560;
        a.s.ink.push_back(InkSpec{k, note, Y(3) - kHeadH / 2, kHeadW, kHeadH, true});
        a.s.ink.push_back(InkSpec{k, note, Y(3) + 4, drawnjob::kStem, Y(10) - Y(3) - 4, false});
    }
    a.s.barlines = {{900, omrkit::BarKind::Single}, {2346, omrkit::BarKind::Single}};
    spec.systems.push_back(a.s);

    CScore score;
    Recognize(spec, score);
    const CSystemManager* pManager = score.GetPartCount() > 0 ? score.GetPart(0)->GetManager() : nullptr;
    ASSERT_TRUE(pManager && pManager->GetSystemCount() > 0);
    const CSystem* pBar = pManager->GetSystem(0);
    ASSERT_EQ(pBar->GetMeasureCount(), 2);
    for (int k = 0; k < 2; ++k) {
        const CKeySignatureChunk* pKey = pBar->GetMeasure(k)->GetKeySignatureChunk();
        ASSERT_TRUE(pKey) << "stave " << k;
        EXPECT_EQ(pKey->GetMidiKey(), -7) << "stave " << k;
    }
}

// Whole to thirty-second rests, each in its own measure with a dot a third
// of a space right of it in the space above the middle line.
TEST_F(NoteSignsTest, EveryRestValueKeepsItsDot)
{
    omrkit::PageSpec spec;
    spec.name = "dottedrests";
    spec.height = 700;
    Staff a(300);
    struct Drawn
    {
        int glyph;
        double pos;
        Anchor anchor;
    };
    const Drawn rests[] = {{0x61, 2, Anchor::Top},    {0x63, 4, Anchor::Bottom}, {0x64, 4, Anchor::Origin},
                           {0x65, 4, Anchor::Origin}, {0x66, 4, Anchor::Origin}, {0x67, 5, Anchor::Origin}};
    double x = 300;
    for (const Drawn& r : rests) {
        a.Glyph(r.glyph, x, r.pos, r.anchor);
        a.Dot(x + GlyphWidth(r.glyph) + kSpace / 3, 3);
        a.s.barlines.push_back({x + 260, omrkit::BarKind::Single});
        x += 300;
    }
    // A quarter whose head an eighth rest follows closely: the rest's hook
    // is no dot of the note.
    a.Head(x, 3);
    a.StemUp(x, 3, Y(-4));
    a.Glyph(0x65, x + kHeadW + kSpace / 3, 4, Anchor::Origin);
    a.s.barlines.push_back({2346, omrkit::BarKind::Single});
    spec.systems.push_back(a.s);

    CScore score;
    Recognize(spec, score);
    const Page page = Read(score);
    ASSERT_EQ(page.notes.size(), 1u);
    EXPECT_EQ(page.notes[0].dots, 0);
    std::vector<int> kinds, dots;
    for (const Rest& r : page.rests) {
        kinds.push_back(r.kind);
        dots.push_back(r.dots);
    }
    EXPECT_EQ(kinds, (std::vector<int>{2, 3, 4, 5, 6, 7, 5})) << Text(kinds);
    EXPECT_EQ(dots, (std::vector<int>{1, 1, 1, 1, 1, 1, 0})) << Text(dots);
}

// Quarters in the top space, stems down, each with one mark of the font
// above it: a staccato, a tenuto, an accent, a fermata and a mordent.
omrkit::PageSpec MarksPage()
{
    omrkit::PageSpec spec;
    spec.name = "marksigns";
    spec.height = 700;
    Staff a(300);
    struct Drawn
    {
        int glyph;
        double pos;
    };
    const Drawn marks[] = {{0x42, -1.5}, {0x50, -2}, {0x53, -2}, {0x7C, -3.5}, {0x77, -3}};
    double x = 300;
    for (const Drawn& m : marks) {
        a.Head(x, 1);
        a.StemDown(x, 1, Y(8));
        a.Glyph(m.glyph, x + (kHeadW - GlyphWidth(m.glyph)) / 2, m.pos);
        x += 250;
    }
    a.s.barlines = {{x, omrkit::BarKind::Single}, {2346, omrkit::BarKind::Single}};
    spec.systems.push_back(a.s);
    return spec;
}

// Articulation bytes: 0 staccato, 1 accent, 4 tenuto, 5 and 6 the
// stem-end marks; -1 a mark above.
TEST_F(NoteSignsTest, TenutoAccentAndMordentAboveNotesReachTheirStems)
{
    CScore score;
    Recognize(MarksPage(), score);
    const Page page = Read(score);
    ASSERT_EQ(page.marks.size(), 5u);
    EXPECT_EQ(page.marks[1].bytes[4], -1) << "tenuto";
    EXPECT_EQ(page.marks[2].bytes[1], -1) << "accent";
    EXPECT_EQ(page.marks[4].bytes[6], -1) << "mordent, a stem-end mark with its stroke";
    for (std::size_t i : {1u, 2u, 4u})
        EXPECT_EQ(page.fermatas[i], 0) << i;
}

// The fermata's dot sits low in its arc, where the arms cross every row
// of the arc's box: the fermata is found, and its dot is no staccato.
TEST_F(NoteSignsTest, AFermataAboveANoteIsFoundAndItsDotIsNoStaccato)
{
    CScore score;
    Recognize(MarksPage(), score);
    const Page page = Read(score);
    ASSERT_EQ(page.marks.size(), 5u);
    EXPECT_EQ(page.fermatas[3], -1) << "fermata";
    EXPECT_EQ(page.marks[3].bytes[0], 0) << "the fermata's dot taken for a staccato";
}

// Still wrong on this page: the font's staccato dot, 9.8 px across, is
// larger than the staccato search's largest blob, T - (T + 2) / 4 = 8 px
// with the 11 px of line ink T of this page's stave.
TEST_F(NoteSignsTest, DISABLED_StaccatoAboveANoteReachesItsStem)
{
    CScore score;
    Recognize(MarksPage(), score);
    const Page page = Read(score);
    ASSERT_EQ(page.marks.size(), 5u);
    EXPECT_EQ(page.marks[0].bytes[0], -1) << "staccato";
}

// A quarter on the top line followed closely by a quarter in the top space
// with a staccato over it, the staccato within reach of the first note's
// search for a loose dot: it is the second note's mark, no dot of the
// first. The same dot with no head under it is the first note's dot.
TEST_F(NoteSignsTest, AStaccatoOverTheNextHeadIsNoDotOfTheNoteBefore)
{
    Staff a(300);
    constexpr int kStaccato = 0x42;
    const double gap = 2 * kHeadW, staccatoLeft = gap + (kHeadW - GlyphWidth(kStaccato)) / 2;
    for (const bool bNextHead : {true, false}) {
        const double x = bNextHead ? 300 : 900;
        a.Head(x, 0);
        a.StemDown(x, 0, Y(8));
        if (bNextHead) {
            a.Head(x + gap, 1);
            a.StemDown(x + gap, 1, Y(8));
        }
        a.Glyph(kStaccato, x + staccatoLeft, -1.2);
    }
    a.s.barlines = {{1800, omrkit::BarKind::Single}, {2346, omrkit::BarKind::Single}};
    const Page page = ReadStaff("staccatodots", a);
    std::vector<int> dots;
    for (const Note& n : page.notes)
        dots.push_back(n.dots);
    EXPECT_EQ(dots, (std::vector<int>{0, 0, 1})) << Text(dots);
}

// A thin staff line of a page turned back from a slant steps between two
// rows: a stretch of both rows, then the lower row, then the upper one, and
// neither row is black across a head's width. Such lines, drawn level, over
// and under quarters on the lines: no stretch of a line is a tenuto.
TEST_F(NoteSignsTest, AStaffLineSteppingBetweenRowsIsNoTenuto)
{
    omrkit::PageSpec spec;
    spec.name = "steppedlines";
    Staff a(600);
    // The kit's own lines are left out (a gap over the whole staff).
    a.s.codaFrom = a.s.left;
    a.s.codaTo = a.s.right;
    for (int line = 0; line < 5; ++line) {
        const double y = Y(2 * line);
        for (double x = a.s.left; x + 38 <= a.s.right; x += 38) {
            a.s.ink.push_back(InkSpec{0, x, y, 27, 2, false});
            a.s.ink.push_back(InkSpec{0, x + 27, y + 1, 6, 1, false});
            a.s.ink.push_back(InkSpec{0, x + 33, y, 5, 1, false});
        }
    }
    double x = 300;
    for (int k = 0; k < 16; ++k) {
        const int p = 2 + 2 * (k % 3);
        a.Head(x, p);
        if (p < 4)
            a.StemDown(x, p, Y(p + 7));
        else
            a.StemUp(x, p, Y(p - 7));
        x += 120;
    }
    a.s.barlines = {{x, omrkit::BarKind::Single}, {2346, omrkit::BarKind::Single}};
    spec.systems.push_back(a.s);

    ExpectUnmarkedNotes(spec, 16);
}

// Half notes from the second line to the fourth, stems up, at 200 dpi: the
// note's box can leave out the lowest rows of the head's rim, a dash of a
// head's width just under the box that is no tenuto.
TEST_F(NoteSignsTest, TheRimOfAHollowHeadIsNoTenuto)
{
    omrkit::PageSpec spec;
    spec.name = "rims";
    spec.height = 700;
    Staff a(300);
    double x = 300;
    for (int k = 0; k < 12; ++k) {
        const int p = 2 + k % 5;
        a.s.glyphs.push_back(GlyphSpec{0x4F, 169, 0, x, double(p)});
        a.StemUp(x, p, Y(p - 7), kSpace * 1.41);
        x += 140;
    }
    a.s.barlines = {{x, omrkit::BarKind::Single}, {2346, omrkit::BarKind::Single}};
    spec.systems.push_back(a.s);

    ExpectUnmarkedNotes(spec, 12, 200);
}

// Quarters with their stems down to just above a line of lyrics: the
// letters under the stems (the round top of an s, a v, an o) are no marks.
TEST_F(NoteSignsTest, LyricsUnderTheStemsYieldNoMarks)
{
    omrkit::PageSpec spec;
    spec.name = "lyricmarks";
    spec.height = 800;
    Staff a(300);
    const char* words[] = {"so", "ve", "no", "sa", "vo", "se"};
    double x = 300;
    for (const char* word : words) {
        a.Head(x, 3);
        a.StemDown(x, 3, Y(10));
        // The word's left edge under the stem, its x-height half a space
        // below the stem's end.
        a.s.texts.push_back(omrkit::TextSpec{0, x - 3, Y(10) + kSpace / 2 + 22, word, 44});
        x += 300;
    }
    a.s.barlines = {{x, omrkit::BarKind::Single}, {2346, omrkit::BarKind::Single}};
    spec.systems.push_back(a.s);

    CScore score;
    Recognize(spec, score);
    const Page page = Read(score);
    ASSERT_EQ(page.marks.size(), 6u);
    for (std::size_t i = 0; i < page.marks.size(); ++i) {
        for (int b : {0, 1, 2, 4})
            EXPECT_EQ(page.marks[i].bytes[std::size_t(b)], 0) << "note " << i << ", byte " << b;
    }
}

// A decrescendo whose point ends under a quarter: its lines run on past
// where an accent's strokes would end, so it is no accent below the note.
TEST_F(NoteSignsTest, ADecrescendoEndingUnderANoteIsNoAccent)
{
    omrkit::PageSpec spec;
    spec.name = "hairpinend";
    spec.height = 700;
    Staff a(300);
    a.Head(600, 5);
    a.StemUp(600, 5, Y(-2));
    a.s.wedges.push_back(omrkit::WedgeSpec{0, 600 + kHeadW - 6 * kSpace, 600 + kHeadW, Y(8) + 1.5 * kSpace, 36, false});
    a.Head(1100, 5);
    a.StemUp(1100, 5, Y(-2));
    a.s.barlines = {{1400, omrkit::BarKind::Single}, {2346, omrkit::BarKind::Single}};
    spec.systems.push_back(a.s);

    CScore score;
    Recognize(spec, score);
    const Page page = Read(score);
    ASSERT_EQ(page.marks.size(), 2u);
    EXPECT_EQ(page.marks[0].bytes[1], 0) << "accent";
}

} // namespace notesignstest
