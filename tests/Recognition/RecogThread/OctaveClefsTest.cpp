// Clefs moved by an octave, through the recognition job on a page the test
// draws: a small 8 under a treble clef (apart from it or touching its tail)
// gives the treble clef an octave lower, an 8 over a bass clef the bass clef
// an octave higher, and the notes sound where those clefs put them. Nothing
// of the recognizer is set by the test.
#include "DrawnJob.h"

#include "Score/Chunks/FrameChunks.h"
#include "Score/Chunks/NoteChunk.h"
#include "Score/Chunks/StemChunk.h"

#include <map>
#include <vector>

namespace octaveclefstest {

using namespace bv;
using drawnjob::kSpace;
using drawnjob::Y;
using notationdraw::Anchor;

constexpr int kTrebleGlyph = 0x6F, kBassGlyph = 0x70;
constexpr double kClefX = 440;

// What the stave starts with: its clef glyph, and where the 8's baseline
// stands (from the top line; 0 for no 8).
struct StaveStart
{
    int glyph;
    int code;
    double pos;
    double eight;
    int kind;  // the clef kind the score should get
    int shift; // semitones the notes sound off the plain clef's
};

// The clef glyph's ink rows below its origin, in pixels.
double GlyphBottom(int glyph)
{
    return notationdraw::GlyphPath(glyph).boundingRect().bottom() * kSpace / 75.0;
}

double GlyphCentre(int glyph)
{
    const QRectF r = notationdraw::GlyphPath(glyph).boundingRect();
    return kClefX + (r.left() + r.width() / 2) * kSpace / 75.0;
}

// One bracketed system with a stave per start, each with two bars of four
// quarter notes on the stave's middle positions.
omrkit::PageSpec OctavePage(const std::vector<StaveStart>& starts)
{
    omrkit::PageSpec page;
    page.name = "octaveclefs";
    drawnjob::Notes n(300);
    n.s.staves = int(starts.size());
    n.s.gap = 240;
    n.s.mark = omrkit::GroupMark::Bracket;
    n.s.left = 420;
    for (int k = 0; k < int(starts.size()); ++k) {
        const StaveStart& start = starts[std::size_t(k)];
        n.s.glyphs.push_back(omrkit::GlyphSpec{start.glyph, start.code, k, kClefX, start.pos, Anchor::Origin});
        if (start.eight != 0)
            n.s.texts.push_back(omrkit::TextSpec{k, GlyphCentre(start.glyph) - 8, start.eight, "8", 30,
                                                 "TeX Gyre Schola", "Italic"});
        for (int bar = 0; bar < 2; ++bar)
            for (int i = 0; i < 4; ++i) {
                const double x = 700 + 820 * bar + 190 * i;
                const double p = 7 - i;
                n.Head(x, p);
                n.s.ink.back().stave = k;
                n.StemUp(x, p, Y(p - 7));
                n.s.ink.back().stave = k;
            }
    }
    n.s.barlines = {{1480, omrkit::BarKind::Single}, {2346, omrkit::BarKind::Final}};
    page.systems.push_back(n.s);
    return page;
}

class OctaveClefs : public drawnjob::DrawnJobTest
{
};

TEST_F(OctaveClefs, AnEightUnderTheTrebleOrOverTheBassMovesTheClefAnOctave)
{
    // The treble clef's tail ends GlyphBottom below the G line (position 6);
    // a digit of pixel size 30 stands about 21 rows over its baseline.
    const double tail = Y(6) + GlyphBottom(kTrebleGlyph);
    const std::vector<StaveStart> starts = {
        {kTrebleGlyph, 1, 6, 0, 1, 0},
        {kTrebleGlyph, 7, 6, tail + 27, 7, -12}, // the 8 apart from the tail
        {kTrebleGlyph, 7, 6, tail + 20, 7, -12}, // the 8 touching it
        {kBassGlyph, 2, 2, 0, 2, 0},
        {kBassGlyph, 8, 2, -7, 8, 12},
    };
    CScore score;
    Recognize(OctavePage(starts), score);

    std::map<int, std::vector<int>> kinds;
    drawnjob::ForEachMeasureChunk(score, [&](const CMeasureChunk& chunk) {
        if (const auto* pClef = dynamic_cast<const CClefChunk*>(&chunk))
            kinds[pClef->GetMeasure()->GetStaffIndex()].push_back(pClef->GetKind());
    });
    std::map<int, std::vector<int>> pitches;
    drawnjob::ForEachVoiceChunk(score, [&](const CMeasure& measure, const CDurationChunk& voice) {
        const auto* pStem = dynamic_cast<const CStemChunk*>(&voice);
        if (pStem && pStem->GetNoteCount() == 1)
            pitches[measure.GetStaffIndex()].push_back(pStem->GetNoteAt(0)->GetPitch(false));
    });
    // The heads on positions 7 to 4 sound F4 G4 A4 B4 under a treble clef
    // and A2 B2 C3 D3 under a bass clef, in both bars.
    const std::vector<int> treble = {65, 67, 69, 71, 65, 67, 69, 71};
    const std::vector<int> bass = {45, 47, 48, 50, 45, 47, 48, 50};
    ASSERT_EQ(kinds.size(), starts.size());
    for (int k = 0; k < int(starts.size()); ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(kinds[k], std::vector<int>{starts[k].kind});
        std::vector<int> expected = starts[k].glyph == kTrebleGlyph ? treble : bass;
        for (int& key : expected)
            key += starts[k].shift;
        EXPECT_EQ(pitches[k], expected);
    }
}

} // namespace octaveclefstest
