// The features of one glyph picture (ink as 1 bits) as one text line:
// raw width, raw height, then the 183 features.
#pragma once

#include "Recognition/ocr/GlyphComponents.h"
#include "Recognition/ocr/GlyphFeatures.h"

#include <memory>
#include <string>

namespace glyphpbm {

// The features of the picture the extractor is bound to.
inline std::string ExtractedLine(bv::GlyphFeatureExtractor& extractor)
{
    extractor.PrepareGlyphFeatures();
    bv::CVector features(bv::kGlyphFeatureCount);
    int w = 0, h = 0;
    extractor.ComputeGlyphFeatures(bv::kGlyphFeatureCount, features, w, h);
    std::string line = std::to_string(w) + " " + std::to_string(h);
    for (int i = 0; i < bv::kGlyphFeatureCount; ++i)
        line += " " + std::to_string(static_cast<int>(features[i]));
    return line;
}

inline std::string FeatureLine(bv::CNormalizedPictureInterface& picture, bv::GlyphFeatureExtractor& extractor,
                               const bv::CImage& glyph)
{
    picture.Attach(&glyph, bv::CRect(0, 0, glyph.GetWidth(), glyph.GetHeight()), 0, 0);
    extractor.picture = &picture;
    return ExtractedLine(extractor);
}

// Through the recognition core's picture (the whole image scaled plainly),
// as the recognizer's glyph classifiers read their pictures.
inline std::string CoreFeatureLine(bv::CNormalizedPictureInterfaceOld& picture, bv::GlyphFeatureExtractor& extractor,
                                   const bv::CImage& glyph)
{
    picture.Attach(&glyph);
    extractor.picture = &picture;
    return ExtractedLine(extractor);
}

// A component's own picture with its ink as 1 bits.
inline std::unique_ptr<bv::CImage> InkPicture(const bv::CBlob& blob)
{
    auto ink = std::make_unique<bv::CImage>(blob.width, blob.height);
    for (int y = 0; y < blob.height; ++y)
        for (int x = 0; x < blob.width; ++x)
            ink->SetPixel(x, y, blob.GetPicture()->GetPixel(x, y) == 0);
    return ink;
}

} // namespace glyphpbm
