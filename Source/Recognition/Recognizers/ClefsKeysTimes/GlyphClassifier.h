// The three-class glyph classifiers of the recognizer: the large glyphs in
// the stave area ('C' the common-time sign, 'S' the cut-time sign, '0'
// anything else) and the grace-note check at a short stem left of a note
// ('1' a grace note with a slashed stem, '2' one without a slash, '0' no
// grace note). A picture of the glyph is normalised, its 183 glyph features
// are scaled into [0, 1] by the set's tables and three linear scores are
// formed; the best positive score answers.
//
// The picture reads set bits as ink: give it the page's crop inverted (the
// page keeps paper as the set bits).
#pragma once

#include "Recognition/ocr/GlyphFeatures.h"
#include "Recognition/ocr/GlyphPicture.h"

#include <cstdint>

namespace bv {

class CImage;

constexpr int kGlyphClasses = 3;

// One parameter set; the tables are the program's trained data
// (GlyphClassifierTables.cpp, made by tools/ocrtrain/glyphclasstrain).
struct GlyphClassifierTables
{
    const double* scale;   // kGlyphFeatureCount
    const double* offset;  // kGlyphFeatureCount
    const double* bias;    // kGlyphClasses
    const double* weights; // feature by feature, the three classes of each
    const char* labels;    // kGlyphClasses
    char noAnswer;         // when no score is positive
};

const GlyphClassifierTables& LargeGlyphTables();
const GlyphClassifierTables& GraceNoteTables();

class GlyphClassifier : public CNormalizedPictureInterfaceOld
{
public:
    struct LargeGlyphs
    {
    };
    struct GraceNotes
    {
    };
    explicit GlyphClassifier(LargeGlyphs);
    explicit GlyphClassifier(GraceNotes);
    // Over other tables (the trainer's).
    explicit GlyphClassifier(const GlyphClassifierTables& tables);
    ~GlyphClassifier() override;
    GlyphClassifier(const GlyphClassifier&) = delete;
    GlyphClassifier& operator=(const GlyphClassifier&) = delete;

    // The answer for the picture (ink as set bits).
    char Classify(const CImage& image);
    // The raw features of the picture, as Classify computes them.
    const CVector& ComputeFeatures(const CImage& image);
    // The answer for raw features already computed.
    char ClassifyFeatures(const CVector& raw);

    double BestScore() const { return m_dBest; }
    // -1 when no score was positive after the best.
    int RunnerUp() const { return m_nRunnerUp; }
    double Score(int j) const { return m_scores[j]; }

private:
    GlyphFeatureExtractor m_extractor;
    CVector m_raw;
    CVector m_normalised;
    double m_scale[kGlyphFeatureCount];
    double m_offset[kGlyphFeatureCount];
    double m_bias[kGlyphClasses];
    double m_weights[kGlyphFeatureCount * kGlyphClasses];
    char m_labels[kGlyphClasses];
    char m_noAnswer;
    double m_dBest = 0.0;
    std::int32_t m_nRunnerUp = -1;
    double m_scores[kGlyphClasses] = {};
};

} // namespace bv
