// Glyph pictures: ink at (x, y) of a glyph's box on the page (raw mode) or of
// a 64 x 64 grid that samples the glyph independently of its size
// (normalised mode). Ink answers 1, paper 0, outside -1.
#pragma once

#include "AfxGeometry.h"
#include "ImageEditor/ImageHolders.h"

#include <cstdint>

namespace bv {

// The classifier's rounding: up only when the digit beyond is greater
// than 5, negative values truncated toward zero.
int RoundDecimal(double x);

// A run along a line through a point: the value at the point, the run's
// first point, the point just past its end and its length.
struct PictureRun
{
    int value = -1;
    POINT start{0, 0};
    POINT end{0, 0};
    int length = 0;
};

class CPictureInterface
{
public:
    CPictureInterface() = default;
    virtual ~CPictureInterface() = default;
    virtual bool Normalize() { return true; }
    virtual int GetPixel(int x, int y) const;
    // right - left and bottom - top, at least 1: scans below them skip the
    // box's last column and row.
    virtual int GetWidth() const;
    virtual int GetHeight() const;
    // Switches between grid and box answers; the plain picture has no grid.
    virtual void SetNormalized(bool) {}

    PictureRun HorizontalRun(int x, int y) const { return Run(x, y, 1, 0); }
    PictureRun VerticalRun(int x, int y) const { return Run(x, y, 0, 1); }
    PictureRun DiagonalRun(int x, int y) const { return Run(x, y, 1, 1); }
    PictureRun AntiDiagonalRun(int x, int y) const { return Run(x, y, 1, -1); }

    std::int32_t boxWidth = 0;
    std::int32_t boxHeight = 0;
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t right = -1;
    std::int32_t bottom = -1;
    const CImage* image = nullptr;

protected:
    int RawPixel(int x, int y) const;

private:
    PictureRun Run(int x, int y, int dx, int dy) const;
};

constexpr int kGlyphGrid = 64;

// The built-in classifier's picture: a grid centred on the ink centroid.
class CNormalizedPictureInterface : public CPictureInterface
{
public:
    CNormalizedPictureInterface();
    bool Normalize() override;
    int GetPixel(int x, int y) const override;
    int GetWidth() const override;
    int GetHeight() const override;
    // The box of boxRect's size at (nLeft, nTop); trims sparse rows, then
    // normalises.
    virtual void Attach(const CImage* pImage, const CRect& boxRect, int nLeft, int nTop);
    // The same box, untrimmed, scaled plainly into the grid.
    virtual void AttachScaled(const CImage* pImage, const CRect& boxRect, int nLeft, int nTop);
    void SetNormalized(bool bNormalized) override { normalised = bNormalized ? 1 : 0; }
    void TrimSparseRows();

    POINT centroid{0, 0};
    std::int32_t grid[kGlyphGrid][kGlyphGrid];
    std::uint8_t normalised = 1;
    double scale = 0.0;

private:
    void SetBox(const CImage* pImage, const CRect& boxRect, int nLeft, int nTop);
};

// The recognition core's picture: the whole image scaled plainly.
class CPictureInterfaceOld : public CPictureInterface
{
public:
    CPictureInterfaceOld();
    int GetPixel(int x, int y) const override;
    int GetWidth() const override;
    int GetHeight() const override;
    virtual void Attach(const CImage* pImage) = 0;
    void SetNormalized(bool bNormalized) override { normalised = bNormalized ? 1 : 0; }

    std::int32_t grid[kGlyphGrid][kGlyphGrid];
    std::uint8_t normalised = 1;
};

class CNormalizedPictureInterfaceOld : public CPictureInterfaceOld
{
public:
    bool Normalize() override;
    void Attach(const CImage* pImage) override;
};

// The column, from the box's left edge, at which a glyph that may hold two
// touching characters is best split; reads the picture in its current mode.
int FindSplitColumn(const CPictureInterface& picture);

} // namespace bv
