/*
 * Turns a picture into one label character: features are extracted into m_raw, scaled into
 * m_normalised and weighed into one score per class, and the highest positive score picks the
 * label. Classify chains ComputeFeatures and ClassifyFeatures, which can also be called
 * separately. Results stay in member buffers, so the next call overwrites them.
 */
#include "GlyphClassifier.h"

#include "ImageEditor/ImageHolders.h"

#include <algorithm>

namespace bv {

GlyphClassifier::GlyphClassifier(const GlyphClassifierTables& tables)
    : m_raw(kGlyphFeatureCount), m_normalised(kGlyphFeatureCount), m_noAnswer(tables.noAnswer)
{
    m_extractor.picture = this;
    // The tables are copied, so the caller's arrays need not outlive the object.
    std::copy(tables.scale, tables.scale + kGlyphFeatureCount, m_scale);
    std::copy(tables.offset, tables.offset + kGlyphFeatureCount, m_offset);
    std::copy(tables.bias, tables.bias + kGlyphClasses, m_bias);
    std::copy(tables.weights, tables.weights + kGlyphFeatureCount * kGlyphClasses, m_weights);
    std::copy(tables.labels, tables.labels + kGlyphClasses, m_labels);
}

// The two sets' constructors are with their tables (GlyphClassifierTables.cpp).

GlyphClassifier::~GlyphClassifier()
{
    m_extractor.picture = nullptr;
}

const CVector& GlyphClassifier::ComputeFeatures(const CImage& image)
{
    for (int i = 0; i < kGlyphFeatureCount; ++i)
        m_raw[i] = 0.0;
    Attach(&image);
    // An empty box returns the zeros written above. Classify still scores them, so its answer then
    // rests on the offsets, weights and biases.
    if (boxWidth <= 0 || boxHeight <= 0)
        return m_raw;
    m_extractor.PrepareGlyphFeatures();
    int nWidth = boxWidth, nHeight = boxHeight;
    m_extractor.ComputeGlyphFeatures(kGlyphFeatureCount, m_raw, nWidth, nHeight);
    return m_raw;
}

char GlyphClassifier::Classify(const CImage& image)
{
    const CVector& raw = ComputeFeatures(image);
    return ClassifyFeatures(raw);
}

char GlyphClassifier::ClassifyFeatures(const CVector& raw)
{
    for (int i = 0; i < kGlyphFeatureCount; ++i)
        m_normalised[i] = raw[i] * m_scale[i] + m_offset[i];
    for (int j = 0; j < kGlyphClasses; ++j) {
        double s = -m_bias[j];
        for (int i = 0; i < kGlyphFeatureCount; ++i)
            s += m_normalised[i] * m_weights[i * kGlyphClasses + j];
        m_scores[j] = s;
    }
    // Starting at 0 keeps out zero and negative scores, and the strict comparison lets the earlier
    // class win a tie. Scores 0.4, 0.9, 0.2 give best 0.9 at index 1 and runner-up index 0.
    double best = 0.0, runner = 0.0;
    int nBest = -1, nRunner = -1;
    for (int j = 0; j < kGlyphClasses; ++j) {
        if (m_scores[j] > best) {
            runner = best;
            nRunner = nBest;
            best = m_scores[j];
            nBest = j;
        } else if (m_scores[j] > runner) {
            runner = m_scores[j];
            nRunner = j;
        }
    }
    m_dBest = best;
    m_nRunnerUp = nRunner;
    return nBest >= 0 ? m_labels[nBest] : m_noAnswer;
}

} // namespace bv
