// Synthetic labelled glyphs for the glyph classifier: words drawn in Debian
// text fonts, optionally degraded like a scan (blur, noise, threshold jitter,
// small rotation), cut by the program's own glyph component finder and
// described by the 183 glyph features. Shared by the model trainer and the
// tests that check the trained models on glyphs never trained on.
#pragma once

#include "Recognition/ocr/GlyphFeatures.h"
#include "Recognition/ocr/SvmTree.h"

#include <array>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace glyphsynth {

// The 67 leaf labels of the classifier tree, in envelope order
// ("1".."9", "a".."z", the 17 capitals, the 14 punctuation labels), then "gs".
const std::vector<std::string>& LeafLabels();
// Index in LeafLabels, -1 for none.
int LabelIndex(const std::string& label);
// The label a drawn character trains: capitals without a class and 0 as
// their lower-case twin ("o" for 0), "," and the quotes as "sa". Empty for
// a character the classifier has no label for.
std::string LabelOfCharacter(char32_t ch);

// Whether the label is a punctuation mark's ("s" and a letter; "sd" the period).
bool IsMarkLabel(int label);

// Each label's share of the characters of text-like words (Options::textLike).
std::vector<double> TextLabelShares();

struct Face
{
    std::string family;
    std::string style; // the font's own style name
    bool italic = false;
    bool bold = false;
};

// Upright, bold and italic faces of the trained families.
std::vector<Face> TrainingFaces();
// The family kept out of training (its upright, bold and italic faces).
std::vector<Face> HeldOutFaces();
const char* HeldOutFamily();
// The faces whose font is not installed (empty when all are).
std::vector<std::string> MissingFaces(const std::vector<Face>& faces);

struct Sample
{
    int label = -1; // index in LeafLabels; -1 junk
    int face = 0;
    bool italic = false;
    bool degraded = false;
    std::array<std::int16_t, bv::kGlyphFeatureCount> features{};
};

struct Options
{
    int minXHeight = 8;
    int maxXHeight = 40;
    bool degrade = false;
    // Words as running text has them (letters by frequency, capitals,
    // numbers, marks mostly at word ends) instead of evenly over the labels.
    bool textLike = false;
    // Per drawn word: chance of letter spacing tight enough to touch.
    double touchingChance = 0.08;
};

// Needs a QGuiApplication. Not thread-safe; one per thread.
class GlyphSynth
{
public:
    explicit GlyphSynth(std::uint32_t seed);

    // Draws nWords random words of the face (index nFace of faces) and
    // appends their labelled glyphs; pieces of broken glyphs and touching
    // pairs are appended as junk when bJunk is set, else left out.
    void DrawWords(const std::vector<Face>& faces, int nFace, int nWords, const Options& options, bool bJunk,
                   std::vector<Sample>& out);
    // Fragments of music symbols and specks, as junk.
    void DrawMusicJunk(int nCount, const Options& options, std::vector<Sample>& out);

    std::mt19937& Random() { return m_random; }

private:
    std::mt19937 m_random;
};

// The sample's features as the recognizer's vector.
bv::CVector VectorOf(const Sample& sample);

// The label the recognizer's tree and envelopes give the sample's features:
// a leaf label, "gs" for the byte 0xA7, or "*" when rejected.
std::string ReadSample(bv::CharacterRecognizer& recognizer, const Sample& sample);

// The 183 features of a glyph picture given as rows of ink flags.
std::array<std::int16_t, bv::kGlyphFeatureCount> FeaturesOfInk(const std::vector<std::uint8_t>& ink, int nWidth,
                                                                 int nHeight);

} // namespace glyphsynth
