// Stemless symbols through the recognition job on pages the test draws:
// whole notes and a breve, an arpeggio beside a chord, trill signs with
// and without their wavy line, and the dynamics pp, mf and ff below a
// stave (in the engraving font the notation font is built from, which has
// the dynamic letters). Nothing of the recognizer is set by the test.
#include "DrawnJob.h"

#include "Score/Chunks/ArpeggioChunk.h"
#include "Score/Chunks/DurationChunk.h"
#include "Score/Chunks/DynaSymbolChunk.h"
#include "Score/Chunks/FrameChunks.h"
#include "Score/Chunks/RestChunk.h"
#include "Score/Chunks/StemChunk.h"
#include "Score/Chunks/TrillChunk.h"

#include <QDir>
#include <QFontDatabase>

#include <cmath>
#include <string>
#include <vector>

namespace stemlesstest {

using namespace bv;
using drawnjob::kHeadW;
using drawnjob::kSpace;
using drawnjob::Y;
using notationdraw::Anchor;
using omrkit::GlyphSpec;
using omrkit::InkSpec;

// One single-stave system with chords and wavy lines.
struct Stave : drawnjob::Notes
{
    explicit Stave(double top) : drawnjob::Notes(top) { s.barlines = {{2346, omrkit::BarKind::Final}}; }
    // A quarter chord, stem up from its lowest head.
    void Chord(double x, std::initializer_list<double> positions)
    {
        double lowest = -100, highest = 100;
        for (double p : positions) {
            Head(x, p);
            lowest = std::max(lowest, p);
            highest = std::min(highest, p);
        }
        StemUp(x, lowest, Y(highest - 7));
    }
    // A wavy vertical line of short pieces from y0 to y1.
    void WavyLine(double x, double y0, double y1)
    {
        for (double y = y0; y < y1; y += 2)
            s.ink.push_back(InkSpec{0, x + 3 * std::sin(2 * M_PI * (y - y0) / (kSpace * 0.9)), y, 4, 2.5, false});
    }
};

struct Found
{
    std::vector<int> stemKinds; // sixteenths of a quarter per stem, page order
    int arpeggios = 0;
    int trills = 0;
    std::vector<int> dynamics; // kinds in score order
    std::string times;         // each bar's time signature, "-" for none
    int rests = 0;
};

Found Collect(const CScore& score)
{
    constexpr std::int32_t kQuarter = kBreveDuration >> 3;
    Found f;
    drawnjob::ForEachMeasureChunk(score, [&](const CMeasureChunk& chunk) {
        if (const auto* pDynamic = dynamic_cast<const CDynaSymbolChunk*>(&chunk))
            f.dynamics.push_back(pDynamic->GetKind());
        f.trills += dynamic_cast<const CTrillChunk*>(&chunk) != nullptr;
        const auto* pEvent = dynamic_cast<const CVerticalEventChunk*>(&chunk);
        if (!pEvent)
            return;
        f.arpeggios += pEvent->GetArpeggio() != nullptr;
        for (int nSlot = 0; nSlot < 4; ++nSlot) {
            f.rests += dynamic_cast<const CRestChunk*>(pEvent->GetVoiceChunk(nSlot)) != nullptr;
            if (const auto* pStem = dynamic_cast<const CStemChunk*>(pEvent->GetVoiceChunk(nSlot)))
                f.stemKinds.push_back(int(std::int64_t(pStem->GetDuration(true)) * 16 / kQuarter));
        }
    });
    const CSystemManager* pManager = score.GetPart(0) ? score.GetPart(0)->GetManager() : nullptr;
    for (int b = 0; pManager && b < pManager->GetSystemCount(); ++b) {
        int nNumerator = 0, nDenominator = 0;
        if (const CTimeSignatureChunk* pTime = pManager->GetSystem(b)->GetTimeSignature()) {
            pTime->GetValues(nNumerator, nDenominator);
            f.times += std::to_string(nNumerator) + "/" + std::to_string(nDenominator) + " ";
        } else {
            f.times += "- ";
        }
    }
    return f;
}

std::string Text(const std::vector<int>& values)
{
    std::string text;
    for (int v : values)
        text += std::to_string(v) + " ";
    return text;
}

// The engraving font's family, registered once; empty when it is missing.
QString DynamicsFamily()
{
    static const QString family = [] {
        const QDir root("/usr/share/lilypond");
        for (const QString& version : root.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            const int id = QFontDatabase::addApplicationFont(root.filePath(version + "/fonts/otf/emmentaler-20.otf"));
            if (id >= 0 && !QFontDatabase::applicationFontFamilies(id).isEmpty())
                return QFontDatabase::applicationFontFamilies(id).front();
        }
        return QString();
    }();
    return family;
}

class StemlessSymbolsTest : public drawnjob::DrawnJobTest
{
protected:
    Found Recognize(const omrkit::PageSpec& spec)
    {
        CScore score;
        DrawnJobTest::Recognize(spec, score);
        return Collect(score);
    }

    static omrkit::PageSpec Page(const char* name, std::vector<Stave> staves)
    {
        omrkit::PageSpec page;
        page.name = name;
        page.height = 400 + 400 * double(staves.size());
        for (const Stave& s : staves)
            page.systems.push_back(s.s);
        return page;
    }
};

TEST_F(StemlessSymbolsTest, WholeNotesInASpaceOnALineAndOnALedgerLine)
{
    Stave a(300);
    a.Chord(300, {5});
    a.s.glyphs.push_back(GlyphSpec{0xE1, 97, 0, 600, 5});
    a.s.glyphs.push_back(GlyphSpec{0xE1, 97, 0, 900, 4});
    // Two ledger lines above the stave and a whole note on the upper one.
    for (double p : {-2.0, -4.0})
        a.s.ink.push_back(InkSpec{0, 1200 - kSpace * 0.25, Y(p) - 1.2, kSpace * 2.2, 2.4, false});
    a.s.glyphs.push_back(GlyphSpec{0xE1, 97, 0, 1200, -4});
    a.Chord(1500, {5});
    const Found f = Recognize(Page("wholes", {a}));
    EXPECT_EQ(f.stemKinds, (std::vector<int>{16, 64, 64, 64, 16})) << Text(f.stemKinds);
}

// A chord of whole notes in the two middle spaces, just after a barline or
// a clef at the line's start, fills the middle of the stave as common time
// does: it stays a chord, no piece of it across both heads is a rest, and
// its bar gets no time signature, while common and cut time after the next
// barlines are read.
TEST_F(StemlessSymbolsTest, AWholeChordAfterABarlineIsNoCommonTime)
{
    for (const bool bAtStart : {false, true}) {
        Stave a(300);
        a.s.barlines = {{700, omrkit::BarKind::Single},
                        {1300, omrkit::BarKind::Single},
                        {1800, omrkit::BarKind::Single},
                        {2346, omrkit::BarKind::Final}};
        if (bAtStart) {
            a.s.glyphs.push_back(GlyphSpec{0x6F, 1, 0, 218, 6, notationdraw::Anchor::Origin});
            for (double p : {3.0, 5.0})
                a.s.glyphs.push_back(GlyphSpec{0xE1, 97, 0, 300, p});
            a.Chord(900, {5});
        } else {
            a.Chord(350, {5});
            for (double p : {3.0, 5.0})
                a.s.glyphs.push_back(GlyphSpec{0xE1, 97, 0, 735, p});
        }
        a.s.glyphs.push_back(GlyphSpec{0x6A, 125, 0, 1345, 4});
        a.Chord(1500, {5});
        a.s.glyphs.push_back(GlyphSpec{0x6B, 126, 0, 1845, 4});
        a.Chord(2000, {5});
        const Found f = Recognize(Page("wholechord", {a}));
        const std::vector<int> kinds = bAtStart ? std::vector<int>{64, 16, 16, 16} : std::vector<int>{16, 64, 16, 16};
        EXPECT_EQ(f.stemKinds, kinds) << bAtStart << ": " << Text(f.stemKinds);
        EXPECT_EQ(f.times, "- - 4/4 2/2 ") << bAtStart;
        EXPECT_EQ(f.rests, 0) << bAtStart << ": no piece of the chord is a rest";
    }
}

// Still missing: the breve head is read as nothing at all. No pass reads a
// breve: the whole-note search looks for whole notes only, and the neural
// pass over leftovers has no use for the symbol net's breve label.
TEST_F(StemlessSymbolsTest, DISABLED_ABreve)
{
    Stave a(300);
    a.Chord(300, {5});
    a.s.glyphs.push_back(GlyphSpec{0xE0, 96, 0, 800, 5});
    a.Chord(1300, {5});
    const Found f = Recognize(Page("breve", {a}));
    ASSERT_EQ(f.stemKinds.size(), 3u) << Text(f.stemKinds);
    EXPECT_EQ(f.stemKinds[1], 128);
}

TEST_F(StemlessSymbolsTest, AnArpeggioGoesToTheChordRightOfIt)
{
    Stave a(300);
    a.Chord(800, {2, 4, 6});
    a.WavyLine(800 - kHeadW, Y(1), Y(7));
    a.Chord(1400, {2, 4, 6});
    const Found f = Recognize(Page("arpeggio", {a}));
    EXPECT_EQ(f.stemKinds.size(), 2u) << Text(f.stemKinds);
    EXPECT_EQ(f.arpeggios, 1);
}

// Still missing: with the wavy line after it the notation font's trill sign
// is cut into pieces (the sign alone passes the trill test's ink balance,
// its right third of columns holding 188 against the left's 161, and is
// read).
TEST_F(StemlessSymbolsTest, DISABLED_TrillSignsWithAndWithoutTheirWavyLine)
{
    Stave a(300);
    a.Chord(500, {5});
    a.s.glyphs.push_back(GlyphSpec{0x9B, 201, 0, 495, -3, Anchor::Bottom});
    a.Chord(1200, {5});
    a.s.glyphs.push_back(GlyphSpec{0x9B, 201, 0, 1195, -3, Anchor::Bottom});
    const double wave = notationdraw::GlyphPath(0x5E).boundingRect().width() * kSpace / 75.0;
    for (int k = 0; k < 8; ++k)
        a.s.glyphs.push_back(GlyphSpec{0x5E, 0, 0, 1195 + 1.2 * kSpace + k * wave, -4, Anchor::Bottom});
    a.Chord(1800, {5});
    const Found f = Recognize(Page("trills", {a}));
    EXPECT_EQ(f.stemKinds.size(), 3u) << Text(f.stemKinds);
    EXPECT_EQ(f.trills, 2);
}

TEST_F(StemlessSymbolsTest, DynamicsBelowTheStaveAreFoundOnceAndNoneInside)
{
    const QString family = DynamicsFamily();
    if (family.isEmpty())
        GTEST_SKIP() << "no engraving font with the dynamic letters";
    Stave a(300);
    const char* marks[] = {"pp", "mf", "ff"};
    for (int k = 0; k < 3; ++k) {
        const double x = 400 + 600 * k;
        a.Chord(x, {5});
        a.Chord(x + 200, {3});
        // The font's em is four spaces.
        a.s.texts.push_back(omrkit::TextSpec{0, x, Y(8) + 60, marks[k], 4 * kSpace, family.toStdString(), "20"});
    }
    // A measure-repeat sign inside the stave is no dynamic.
    a.s.glyphs.push_back(GlyphSpec{0x8B, 118, 0, 2000, 4});
    const Found f = Recognize(Page("dynamics", {a}));
    EXPECT_EQ(f.stemKinds.size(), 6u) << Text(f.stemKinds);
    // pp, mf and ff, each once.
    EXPECT_EQ(f.dynamics, (std::vector<int>{4, 7, 9})) << Text(f.dynamics);
}

} // namespace stemlesstest
