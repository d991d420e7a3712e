// Connected components of the 8-bit page image (ink 0, paper 255, row 0 at
// the top): one component grown run by run from a seed pixel, and the
// three seed searches that go with it. Also the conversion of the bottom-up
// 1-bit page into that image.
#pragma once

#include "Recognition/Neural/NeuralTypes.h"

#include <cstdint>
#include <vector>

namespace bv {

// The 1-bit page (rows bottom-up, each padded to 32 bits, most significant
// bit leftmost) as an 8-bit image, top row first: a set bit gives 255, a
// clear bit 0. An empty image for no bits or a size below 1.
noveral::Image MakeBilevelImageArray(const std::uint8_t* pBits, int nWidth, int nHeight);
// ImageIsMostlyDark of that image, counted on the bits: its bright bytes
// are the set bits of each row's first nWidth.
bool BilevelImageArrayMostlyDark(const std::uint8_t* pBits, int nWidth, int nHeight);

struct ImagePoint
{
    int x = -1;
    int y = -1;
};

class CComponentFinder
{
public:
    explicit CComponentFinder(const noveral::Image& image);
    ~CComponentFinder();
    CComponentFinder(const CComponentFinder&) = delete;
    CComponentFinder& operator=(const CComponentFinder&) = delete;

    // The bounding box of the 8-connected pixels of the seed's value through
    // the seed, never leaving the region (the whole image when none is
    // given); (0, 0, 0, 0) when the size limit stops the growth or the seed
    // lies outside the image.
    noveral::Rect Grow(ImagePoint seed, const noveral::Rect* pRegion = nullptr);
    noveral::Rect Grow(ImagePoint seed, const noveral::Rect& region) { return Grow(seed, &region); }
    const noveral::Image& Image() const { return m_image; }

    // Maximum width and height of a component; (0, 0) is no limit. Each
    // caller sets the limit it needs.
    int m_nMaxWidth = 0;
    int m_nMaxHeight = 0;

private:
    struct Run
    {
        int first;
        int last;
    };
    struct QueueEntry
    {
        int row;
        int first;
        int last;
    };

    Run ExtendRun(int x, int y) const;
    // New runs of row y + nDir touching the run; appended to out.
    void FindAdjacentRuns(int y, const Run& run, int nDir, std::vector<Run>& out) const;
    void AddRun(int y, const Run& run);
    std::uint8_t Pixel(int x, int y) const { return m_image.Data()[std::size_t(y) * std::size_t(m_image.Width()) + std::size_t(x)]; }
    bool Limited() const { return m_nMaxWidth != 0 || m_nMaxHeight != 0; }

    const noveral::Image& m_image;
    std::vector<std::vector<Run>> m_rows;
    std::vector<QueueEntry> m_queue;
    // Region x, y, width, height, clipped to the image.
    noveral::Rect m_region;
};

// The first ink pixel (value 0) of the rectangle, rows from the top, each
// row from the left; (-1, -1) when none.
ImagePoint FindTopmostInk(const noveral::Image& image, const noveral::Rect& rect);
// The same with the rows taken from the bottom up.
ImagePoint FindLowestInk(const noveral::Image& image, const noveral::Rect& rect);
// The centre if it is ink, else the first ink on a square spiral around it
// until the spiral leaves the rectangle; (-1, -1) when none.
ImagePoint FindInkNearCentre(const noveral::Image& image, const noveral::Rect& rect);

} // namespace bv
