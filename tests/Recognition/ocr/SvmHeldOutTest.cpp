// The committed classifier models on glyphs they were never trained on:
// words drawn anew (other seeds) in the trained families and in the family
// kept out of training, clean and degraded. Prints the per-label accuracy
// and reject rate; "*" counts as an error.
#include "GlyphSynth.h"
#include "OcrTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>

using namespace glyphsynth;

namespace {

// The glyphs both tests measure. The face number of a sample indexes the faces list, where the
// trained faces come first and the unseen ones follow.
struct HeldOut
{
    std::vector<Face> faces;
    std::vector<Sample> samples;     // words drawn evenly over the labels
    std::vector<Sample> textSamples; // words as running text has them
    // The border between the two kinds: with 12 trained faces it is 12, and samples of face 12 and
    // up count as unseen.
    std::size_t firstUnseenFace = 0;
    std::vector<std::string> missingFaces;
};

// Drawn once for the tests below (a few seconds).
const HeldOut& HeldOutGlyphs()
{
    // A local static is initialised on the first call only, so the tests share one set of glyphs
    // whichever of them runs first. They get a const reference and cannot alter it for each other.
    static const HeldOut held = [] {
        // Fonts need a GUI application while drawing.
        ocrtest::EnsureApp();
        HeldOut h;
        h.faces = TrainingFaces();
        // Has to be taken before the unseen faces are appended, or the border would lie at the end
        // and no face would count as unseen.
        h.firstUnseenFace = h.faces.size();
        for (const Face& f : HeldOutFaces())
            h.faces.push_back(f);
        // Only noted here, as a failure cannot be raised from the initialiser in a useful way; the
        // accuracy test reports it.
        h.missingFaces = MissingFaces(h.faces);
        for (std::size_t face = 0; face < h.faces.size(); ++face) {
            const bool bUnseen = face >= h.firstUnseenFace;
            for (int degrade = 0; degrade < 2; ++degrade) {
                // The factor 31 and the 0 or 1 for degrading give each combination its own seed:
                // face 2, degraded, gets 500009 + 62 + 1 = 500072. The running text below uses
                // another base, so its words are drawn from another sequence.
                GlyphSynth synth(std::uint32_t(500009 + 31 * face + std::size_t(degrade)));
                Options options;
                options.degrade = degrade != 0;
                // The unseen faces get more words than the trained ones, 60 against 14, so that
                // their separate figures rest on more glyphs per face.
                synth.DrawWords(h.faces, int(face), bUnseen ? 60 : 14, options, false, h.samples);
                GlyphSynth textSynth(std::uint32_t(600011 + 31 * face + std::size_t(degrade)));
                // Set only after the even draw, with the degrade flag carried over. The options
                // are created anew in each round, so this does not leak into the next even draw.
                options.textLike = true;
                textSynth.DrawWords(h.faces, int(face), bUnseen ? 120 : 40, options, false, h.textSamples);
            }
        }
        return h;
    }();
    return held;
}

// "l", "I" and "1" are the same bar in several sans faces; the word pass
// settles them by their place in the line.
bool IsBarTwin(const std::string& label)
{
    return label == "l" || label == "_I" || label == "1";
}

// Counts outcomes for one group of glyphs. A rejected glyph is added to the rejected count and is
// also not right, so it lowers the accuracy like a misread one.
struct Tally
{
    int n = 0, right = 0, rejected = 0;
    void Add(bool bRight, bool bRejected)
    {
        ++n;
        right += bRight;
        rejected += bRejected;
    }
    // An empty tally gives 0 instead of dividing by zero, so it fails a lower bound rather than
    // slipping through.
    double Accuracy() const { return n ? double(right) / n : 0.0; }
};

} // namespace

TEST(SvmHeldOut, TrainedTreeReadsGlyphsOfNewWordsAndAnUnseenFamily)
{
    const HeldOut& held = HeldOutGlyphs();
    for (const auto& missing : held.missingFaces)
        FAIL() << "font not installed: " << missing << " (tools/setup.sh installs it)";
    bv::CharacterRecognizer recognizer;
    Tally cleanUpright, degraded, cleanUprightUnseen, degradedUnseen, cleanUprightTwins;
    std::map<int, Tally> perLabel, perLabelUnseen;
    std::map<std::pair<std::string, std::string>, int> confusions;
    for (const Sample& s : held.samples) {
        const std::string got = ReadSample(recognizer, s);
        const bool bRight = got == LeafLabels()[std::size_t(s.label)];
        const bool bRejected = got == "*";
        const bool bUnseen = std::size_t(s.face) >= held.firstUnseenFace;
        // Keyed by true label and reading; rejects are included, with "*" as the reading.
        if (!bRight)
            ++confusions[{LeafLabels()[std::size_t(s.label)], got}];
        (bUnseen ? perLabelUnseen : perLabel)[s.label].Add(bRight, bRejected);
        // Degraded glyphs are taken first, upright or italic. Clean italic ones match neither
        // branch and count only in the tables per label.
        if (s.degraded) {
            degraded.Add(bRight, bRejected);
            if (bUnseen)
                degradedUnseen.Add(bRight, bRejected);
        } else if (!s.italic) {
            cleanUpright.Add(bRight, bRejected);
            // An "l" read as "1" is right in this tally and wrong in the strict one. A reject is
            // no twin, so it stays an error in both.
            cleanUprightTwins.Add(bRight || (IsBarTwin(got) && IsBarTwin(LeafLabels()[std::size_t(s.label)])), bRejected);
            if (bUnseen)
                cleanUprightUnseen.Add(bRight, bRejected);
        }
    }
    // The loop runs over pointers to the two maps, so comparing the address tells which heading to
    // print.
    for (const auto* table : {&perLabel, &perLabelUnseen}) {
        std::printf("%s\n", table == &perLabel ? "trained families, new words:" : "unseen family:");
        for (const auto& [label, t] : *table)
            std::printf("  %-3s %4d glyphs  %6.2f%% right  %6.2f%% rejected\n", LeafLabels()[std::size_t(label)].c_str(),
                        t.n, 100.0 * t.Accuracy(), t.n ? 100.0 * t.rejected / t.n : 0.0);
    }
    // The count comes first in the pair so that plain pair comparison sorts by frequency.
    std::vector<std::pair<int, std::pair<std::string, std::string>>> worst;
    for (const auto& [pair, count] : confusions)
        worst.push_back({count, pair});
    // Sorting through reverse iterators leaves the largest count at the front; equal counts are
    // ordered by label pair, also descending.
    std::sort(worst.rbegin(), worst.rend());
    std::printf("most frequent errors (label -> read):");
    for (std::size_t i = 0; i < worst.size() && i < 20; ++i)
        std::printf(" %s->%s %d", worst[i].second.first.c_str(), worst[i].second.second.c_str(), worst[i].first);
    std::printf("\n");
    std::printf("clean upright: %d glyphs, %.2f%% right (unseen family %d, %.2f%%)\n", cleanUpright.n,
                100 * cleanUpright.Accuracy(), cleanUprightUnseen.n, 100 * cleanUprightUnseen.Accuracy());
    std::printf("degraded: %d glyphs, %.2f%% right (unseen family %d, %.2f%%)\n", degraded.n,
                100 * degraded.Accuracy(), degradedUnseen.n, 100 * degradedUnseen.Accuracy());
    std::printf("clean upright, l / I / 1 taken as one: %.2f%% right\n", 100 * cleanUprightTwins.Accuracy());
    Tally textCleanUpright, textDegraded;
    // Clean italic glyphs are left out here too, so these figures compare with the ones above.
    // They are printed only, with no bound attached.
    for (const Sample& s : held.textSamples)
        if (s.degraded || !s.italic)
            (s.degraded ? textDegraded : textCleanUpright).Add(ReadSample(recognizer, s) == LeafLabels()[std::size_t(s.label)], false);
    std::printf("words as text has them: clean upright %d glyphs, %.2f%% right; degraded %d, %.2f%%\n",
                textCleanUpright.n, 100 * textCleanUpright.Accuracy(), textDegraded.n, 100 * textDegraded.Accuracy());
    // The checks come after the printing, so the figures can be seen even when a bound fails. The
    // minimum counts keep a good rate over a handful of glyphs from passing: at 1000 glyphs, 0.97
    // allows 30 errors.
    ASSERT_GT(cleanUpright.n, 1000);
    ASSERT_GT(degraded.n, 1000);
    EXPECT_GE(cleanUpright.Accuracy(), 0.97);
    EXPECT_GE(degraded.Accuracy(), 0.90);
}

TEST(SvmHeldOut, ItalicTestTellsItalicFromUpright)
{
    const HeldOut& held = HeldOutGlyphs();
    // True when the vote, 1 for italic and 0 for upright, agrees with how the sample was drawn.
    auto vote = [](const Sample& s) { return bv::ItalicVote(VectorOf(s)) == (s.italic ? 1 : 0); };
    // Glyphs as running text has them: what the word's vote is made of.
    Tally text, textUnseen, textUpright, textItalic;
    for (const Sample& s : held.textSamples) {
        // Voted once and then entered in up to three tallies: all glyphs, those of its own style,
        // and those of the unseen family.
        const bool bRight = vote(s);
        text.Add(bRight, false);
        (s.italic ? textItalic : textUpright).Add(bRight, false);
        if (std::size_t(s.face) >= held.firstUnseenFace)
            textUnseen.Add(bRight, false);
    }
    // Every label as often: the marks ".", "-", "'" carry no slant a
    // linear test on one glyph could see.
    Tally even, evenLetters;
    for (const Sample& s : held.samples) {
        even.Add(vote(s), false);
        if (!IsMarkLabel(s.label))
            evenLetters.Add(vote(s), false);
    }
    std::printf("italic test, words as text has them: %d glyphs, %.2f%% right (upright %.2f%%, italic %.2f%%; unseen "
                "family %d, %.2f%%)\n",
                text.n, 100 * text.Accuracy(), 100 * textUpright.Accuracy(), 100 * textItalic.Accuracy(), textUnseen.n,
                100 * textUnseen.Accuracy());
    std::printf("italic test, labels drawn evenly: %d glyphs, %.2f%% right (letters and digits %d, %.2f%%)\n", even.n,
                100 * even.Accuracy(), evenLetters.n, 100 * evenLetters.Accuracy());
    ASSERT_GT(text.n, 3000);
    ASSERT_GT(even.n, 1000);
    EXPECT_GE(text.Accuracy(), 0.95);
    EXPECT_GE(textUnseen.Accuracy(), 0.95);
    // The bound is lower than the one for letters and digits because this tally includes the
    // marks.
    EXPECT_GE(even.Accuracy(), 0.93);
    EXPECT_GE(evenLetters.Accuracy(), 0.95);
}
