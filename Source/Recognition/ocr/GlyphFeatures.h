// The 183 features of a glyph, measured on its normalised 64 x 64 picture
// (feature 0 on the raw box). The trained classifier models are defined over
// exactly these numbers: every rounding, bin and order here is binding.
#pragma once

#include "AfxObject.h"
#include "GlyphPicture.h"

#include <cstdint>
#include <vector>

namespace bv {

// A vector of doubles on the framework's object base.
class CVector : public CObject
{
public:
    CVector() = default;
    explicit CVector(int nCount);
    CVector(const CVector& other);
    CVector& operator=(const CVector& other);
    ~CVector() override;

    int GetCount() const { return m_count; }
    // No bounds check: callers stay within the count.
    double operator[](int i) const { return m_pData[i]; }
    double& operator[](int i) { return m_pData[i]; }

private:
    std::int32_t m_count = 0;
    double* m_pData = nullptr;
};

// Ink sums per bin of 4 columns (or rows), divided by 4.
struct ColumnProjection
{
    int width = 0, height = 0, bins = 0;
    std::vector<int> values;
    void Compute(const CPictureInterface& picture, int nBinWidth);
};

struct RowProjection
{
    int width = 0, height = 0, bins = 0;
    std::vector<int> values;
    void Compute(const CPictureInterface& picture, int nBinWidth);
};

// Paper from one edge to the first ink, the smallest per bin of 8 lines;
// 0 once a line of the bin starts with ink.
struct EdgeProfile
{
    enum Edge { Top, Bottom, Left, Right };
    int width = 0, height = 0, bins = 0;
    std::vector<int> values;
    void Compute(const CPictureInterface& picture, Edge edge, int nBinLines);
};

// Length of the vertical, horizontal, diagonal and anti-diagonal ink run
// through each ink pixel, its direction class and the largest lengths.
struct RunLengthMaps
{
    int width = 0, height = 0;
    std::vector<int> V, Hz, D, A;
    // 0 paper, 1 vertical, 2 horizontal, 3 diagonal, 4 anti-diagonal.
    std::vector<int> direction;
    int maxV = 0, maxHz = 0, maxD = 0, maxA = 0;
    int Index(int x, int y) const { return x * height + y; }
    void Compute(const CPictureInterface& picture);
};

// Ink runs along every column (vertical) and every row (horizontal).
struct RunCounts
{
    int width = 0, height = 0;
    int vertical = 0, horizontal = 0;
    void Compute(const CPictureInterface& picture);
};

// Ink share of each cell of a division x division grid of cells.
struct ZoneDensity
{
    int width = 0, height = 0, cells = 0;
    std::vector<double> values;
    void Compute(const CPictureInterface& picture, int nDivision);
};

constexpr int kGlyphFeatureCount = 183;

// The largest value each feature can take.
int GlyphFeatureBound(int nFeature);

class GlyphFeatureExtractor
{
public:
    // The picture in normalised mode.
    void PrepareGlyphFeatures();
    // Features 0 to nCount - 1 (at most 183) into the vector, the raw
    // width and height through the outputs; leaves the picture normalised.
    void ComputeGlyphFeatures(int nCount, CVector& features, int& nRawWidth, int& nRawHeight);

    CPictureInterface* picture = nullptr;
    ColumnProjection columnProjection;
    RowProjection rowProjection;
    EdgeProfile topProfile, bottomProfile, leftProfile, rightProfile;
    RunLengthMaps runLengthMaps;
    RunCounts runCounts;
    ZoneDensity zoneDensity;
    std::int32_t zoneDivision = 4;
    std::int32_t featureCount = kGlyphFeatureCount;
};

} // namespace bv
