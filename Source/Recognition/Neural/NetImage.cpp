/*
 * Scales, crops, fills and inverts 8-bit images, and turns a page rectangle into the 29 x 29
 * floats a net reads. On the net's path, PrepareNetInput picks a pixel reader, FitFrom scales
 * through it and centres the result on a white canvas, and the canvas is then mapped to floats.
 * The scaling templates see their source only as src(x, y), so the same code serves whole images
 * and rectangles reaching past the page edge. Pixel buffers are sized through PixelCount before
 * the geometry is set, so an image refused its extents keeps no pixels.
 */
#include "NetImage.h"

// Both macros must come before the CImg include: the first drops its window-system code and
// dependency, the second keeps it from reporting errors itself.
#define cimg_display 0
#define cimg_verbosity 0
#include <CImg.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <stdexcept>

namespace noveral {

namespace {

// Largest pixel block an image may hold (2 GiB).
constexpr std::uint64_t kMaxImageBytes = std::uint64_t(1) << 31;

// Target extents of the aspect-keeping scale; 0 becomes 1.
void ScaledExtents(int w, int h, int targetW, int targetH, bool keepAspect, int& tw, int& th)
{
    // The side that fills its target first keeps the target extent and the other is rounded to
    // nearest. A 10 x 40 source into 29 x 29 compares 290 < 1160, so th stays 29 and tw is
    // int(7.25 + 0.5) = 7. The comparison is in 64 bits because the products can exceed an int.
    tw = targetW;
    th = targetH;
    if (keepAspect) {
        if (std::int64_t(targetH) * w < std::int64_t(targetW) * h)
            tw = static_cast<int>(float(w) * (float(targetH) / float(h)) + 0.5f);
        else
            th = static_cast<int>(float(h) * (float(targetW) / float(w)) + 0.5f);
    }
    // A very thin source can round to 0: 1 x 100 into 29 x 29 gives int(0.29 + 0.5) = 0, which
    // would make an empty image and a division by zero in BoxAverage.
    tw = std::max(tw, 1);
    th = std::max(th, 1);
}

// Box averaging of a w x h source read through src(x, y) into tw x th.
template <class Source>
void BoxAverage(int w, int h, Source src, Image& out)
{
    const int tw = out.Width();
    const int th = out.Height();
    const double rx = double(w) / double(tw);
    const double ry = double(h) / double(th);
    double fy = 0.0;
    for (int i = 0; i < th; ++i) {
        // Box edges are the running position rounded to nearest, so before the adjustments below
        // each box starts where the last one ended.
        int r0 = static_cast<int>(fy + 0.5);
        int r1 = static_cast<int>(fy + ry + 0.5);
        fy += ry;
        if (r0 == h)
            --r0;
        // An end that reaches h steps back by one, and the next test widens a box left empty to
        // one row. With h = 58 and th = 29 the last box is row 56 alone; with h = th = 29 it is
        // row 28.
        if (r1 == h)
            --r1;
        if (r1 == r0)
            ++r1;
        double fx = 0.0;
        int c0 = 0;
        for (int j = 0; j < tw; ++j) {
            fx += rx;
            int c1 = static_cast<int>(fx + 0.5);
            int start = c0;
            // The unadjusted end is kept as the next start; the corrections below touch only this
            // column's box.
            c0 = c1;
            if (start == w)
                --start;
            if (c1 == w)
                --c1;
            if (c1 == start)
                ++c1;
            std::int64_t sum = 0;
            for (int r = r0; r < r1; ++r)
                for (int c = start; c < c1; ++c)
                    sum += src(c, r);
            const std::int64_t count = std::int64_t(r1 - r0) * (c1 - start);
            // The mean is truncated, not rounded: one pixel of 0 and one of 255 give 127.
            out.At(j, i) = static_cast<std::uint8_t>(count > 0 ? sum / count : 0);
        }
    }
}

// The scale of a w x h one-channel source read through src(x, y).
template <class Source>
Image ScaleFrom(int w, int h, int targetW, int targetH, bool keepAspect, Source src)
{
    int tw = 0;
    int th = 0;
    ScaledExtents(w, h, targetW, targetH, keepAspect, tw, th);
    Image out(tw, th, 1, 1);
    // The width alone decides: a growing width uses CImg's linear interpolation (type 3), anything
    // else the box average. With both extents unchanged, each box is one pixel and the result is a
    // plain copy.
    if (tw > w) {
        cimg_library::CImg<std::uint8_t> source(w, h, 1, 1);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                source(x, y) = src(x, y);
        source.resize(tw, th, 1, 1, 3, 0, 0.0f, 0.0f, 0.0f, 0.0f);
        std::copy(source.data(), source.data() + std::size_t(tw) * th, out.Data());
    } else {
        BoxAverage(w, h, src, out);
    }
    return out;
}

// Pixel of the first channel, 0 outside the image.
std::uint8_t PixelOrInk(const Image& image, std::int64_t x, std::int64_t y)
{
    // The coordinates stay 64-bit until they are known to lie inside, so the casts to int below
    // lose nothing.
    if (x < 0 || y < 0 || x >= image.Width() || y >= image.Height() || image.Spectrum() < 1 || image.Depth() < 1)
        return 0;
    return image.At(int(x), int(y));
}

// Pixels falling outside the canvas are dropped, so the offsets may be negative.
void DrawInto(Image& canvas, const Image& picture, int x0, int y0)
{
    for (int y = 0; y < picture.Height(); ++y)
        for (int x = 0; x < picture.Width(); ++x)
            if (x + x0 >= 0 && y + y0 >= 0 && x + x0 < canvas.Width() && y + y0 < canvas.Height())
                canvas.At(x + x0, y + y0) = picture.At(x, y);
}

// The 29 x 29 picture of a rectangle of the page.
template <class Source>
Image FitFrom(int w, int h, int spectrum, Source src)
{
    Image canvas(kNetInputSide, kNetInputSide, 1, 1, 255);
    // An empty rectangle gives an all-white canvas, and does so before the channel check can
    // throw.
    if (w <= 0 || h <= 0)
        return canvas;
    if (spectrum != 1)
        throw std::runtime_error("only scaling grayscale images supported");
    const Image scaled = ScaleFrom(w, h, kNetInputSide, kNetInputSide, true, src);
    // An odd margin leaves its extra pixel on the right or bottom: a picture 14 wide starts at
    // column 7, with 7 white columns before it and 8 after.
    DrawInto(canvas, scaled, (kNetInputSide - scaled.Width()) / 2, (kNetInputSide - scaled.Height()) / 2);
    return canvas;
}

} // namespace

std::size_t Image::PixelCount(int width, int height, int depth, int spectrum)
{
    // Zero means "no pixels" to the callers, which then leave the image as default-constructed.
    if (width <= 0 || height <= 0 || depth <= 0 || spectrum <= 0)
        return 0;
    const std::uint64_t count = std::uint64_t(width) * std::uint64_t(height) * std::uint64_t(depth) * std::uint64_t(spectrum);
    if (count > kMaxImageBytes)
        throw std::length_error("image too large");
    return std::size_t(count);
}

void Image::SetGeometry(int width, int height, int depth, int spectrum)
{
    m_width = width;
    m_height = height;
    m_depth = depth;
    m_spectrum = spectrum;
}

Image::Image(int width, int height, int depth, int spectrum, std::uint8_t fill)
{
    if (const std::size_t count = PixelCount(width, height, depth, spectrum)) {
        m_pixels.assign(count, fill);
        SetGeometry(width, height, depth, spectrum);
    }
}

Image Image::Unfilled(int width, int height, int depth, int spectrum)
{
    Image image;
    if (const std::size_t count = PixelCount(width, height, depth, spectrum)) {
        image.m_pixels.resize(count);
        image.SetGeometry(width, height, depth, spectrum);
    }
    return image;
}

std::shared_ptr<Image> MakeImage(int width, int height, int pixelType)
{
    // Type 0 gives zero channels, hence an image without pixels. Types other than 0, 2 and 3 get
    // 255 channels, so a 100 x 100 image takes 2,550,000 bytes.
    const int spectrum = pixelType == 2 ? 1 : pixelType == 3 ? 3 : pixelType == 0 ? 0 : 255;
    return std::make_shared<Image>(width, height, 1, spectrum);
}

bool ImageIsMostlyDark(const Image& image)
{
    if (image.IsEmpty())
        return false;
    // The first channel's planes lie first, one after another.
    const std::size_t count = std::size_t(image.Width()) * std::size_t(image.Height()) * std::size_t(image.Depth());
    const std::uint8_t* p = image.Data();
    std::int64_t bright = 0;
    std::size_t i = 0;
    // Eight bytes at a time: the high bits of a word, one per byte, summed
    // by one multiplication (a page is megabytes).
    for (; i + 8 <= count; i += 8) {
        std::uint64_t word;
        std::memcpy(&word, p + i, 8);
        // Each byte of 128 or more leaves a 1 in its own byte, and the multiplication gathers the
        // eight ones in the top byte. The sum is at most 8, so no carry spills over, and byte
        // order does not matter.
        bright += std::int64_t((((word >> 7) & 0x0101010101010101ull) * 0x0101010101010101ull) >> 56);
    }
    for (; i < count; ++i)
        bright += p[i] >= 128 ? 1 : 0;
    // A tie is not dark: 50 bright pixels of 100 give false.
    return bright < std::int64_t(count) - bright;
}

void InvertImageBytes(Image& image)
{
    if (image.IsEmpty())
        return;
    // The count leaves out the spectrum, so only the first channel is inverted, the same planes
    // ImageIsMostlyDark counts.
    const std::size_t plane = std::size_t(image.Width()) * image.Height() * image.Depth();
    std::uint8_t* p = image.Data();
    for (std::size_t i = 0; i < plane; ++i)
        p[i] = static_cast<std::uint8_t>(255 - p[i]);
}

void FillImageRect(Image& image, int x, int y, int width, int height, std::uint32_t colour)
{
    if (image.Spectrum() != 1 && image.Spectrum() != 3)
        return;
    const int x0 = std::max(x, 0);
    const int y0 = std::max(y, 0);
    // The far edges are exclusive and summed in 64 bits, so a rectangle running far past the image
    // is clipped instead of overflowing.
    const int x1 = static_cast<int>(std::min<std::int64_t>(std::int64_t(x) + width, image.Width()));
    const int y1 = static_cast<int>(std::min<std::int64_t>(std::int64_t(y) + height, image.Height()));
    const std::uint8_t rgb[3] = {std::uint8_t(colour >> 16), std::uint8_t(colour >> 8), std::uint8_t(colour)};
    for (int c = 0; c < image.Spectrum(); ++c) {
        // One channel takes the lowest byte of the colour; three take bits 16-23, 8-15 and 0-7 in
        // turn. 0x102030 writes 0x30 to a gray image.
        const std::uint8_t value = image.Spectrum() == 1 ? std::uint8_t(colour) : rgb[c];
        for (int z = 0; z < image.Depth(); ++z)
            for (int yy = y0; yy < y1; ++yy)
                for (int xx = x0; xx < x1; ++xx)
                    image.At(xx, yy, z, c) = value;
    }
}

std::shared_ptr<Rect> ImageBounds(const Image& image)
{
    return std::make_shared<Rect>(Rect{0, 0, image.Width(), image.Height()});
}

// The crop keeps the full size of the rectangle, and parts outside the image keep the
// constructor's default fill. With rect.x = -2, crop column 2 receives image column 0.
Image CropImage(const Image& image, const Rect& rect)
{
    if (rect.width <= 0 || rect.height <= 0 || image.IsEmpty())
        return Image();
    Image crop(rect.width, rect.height, image.Depth(), image.Spectrum());
    for (int c = 0; c < image.Spectrum(); ++c)
        for (int z = 0; z < image.Depth(); ++z)
            for (int y = 0; y < rect.height; ++y) {
                const std::int64_t sy = std::int64_t(rect.y) + y;
                if (sy < 0 || sy >= image.Height())
                    continue;
                for (int x = 0; x < rect.width; ++x) {
                    const std::int64_t sx = std::int64_t(rect.x) + x;
                    if (sx >= 0 && sx < image.Width())
                        crop.At(x, y, z, c) = image.At(int(sx), int(sy), z, c);
                }
            }
    return crop;
}

// With keepAspect the result can be smaller than asked, as nothing is padded: 100 x 200 into 50 x
// 50 gives 25 x 50.
Image ScaleGrayImage(const Image& image, int width, int height, bool keepAspect)
{
    if (image.Spectrum() != 1)
        throw std::runtime_error("only scaling grayscale images supported");
    return ScaleFrom(image.Width(), image.Height(), width, height, keepAspect,
                     [&image](int x, int y) { return image.At(x, y); });
}

Image FitImage(const Image& image)
{
    return FitFrom(image.Width(), image.Height(), image.Spectrum(),
                   [&image](int x, int y) { return image.At(x, y); });
}

void PrepareNetInput(const Image& image, const Rect& rect, float* input)
{
    auto page = [&image, &rect](int x, int y) { return PixelOrInk(image, std::int64_t(rect.x) + x, std::int64_t(rect.y) + y); };
    // A rectangle inside the page reads its first channel's rows directly.
    const bool bInside = image.Spectrum() >= 1 && image.Depth() >= 1 && rect.x >= 0 && rect.y >= 0 &&
                         std::int64_t(rect.x) + rect.width <= image.Width() &&
                         std::int64_t(rect.y) + rect.height <= image.Height();
    // The origin is null for a rectangle crossing the page edge, so the reader built on it may be
    // used only when bInside holds.
    const std::uint8_t* pOrigin = bInside ? image.Data() + std::size_t(rect.y) * std::size_t(image.Width()) + rect.x
                                          : nullptr;
    const std::size_t stride = std::size_t(image.Width());
    auto inside = [pOrigin, stride](int x, int y) { return pOrigin[std::size_t(y) * stride + std::size_t(x)]; };
    Image picture;
    // A rectangle already of net size is copied pixel for pixel, without resampling and without
    // FitFrom's one-channel check, so a colour page gives its first channel here but throws at
    // other non-empty sizes.
    if (rect.width == kNetInputSide && rect.height == kNetInputSide) {
        picture = Image(kNetInputSide, kNetInputSide, 1, 1);
        for (int y = 0; y < kNetInputSide; ++y)
            for (int x = 0; x < kNetInputSide; ++x)
                picture.At(x, y) = page(x, y);
    } else if (bInside) {
        picture = FitFrom(rect.width, rect.height, std::max(image.Spectrum(), 1), inside);
    } else {
        // The outside of the page is ink, so a page of any channel count
        // crops as its own channel count.
        picture = FitFrom(rect.width, rect.height, std::max(image.Spectrum(), 1), page);
    }
    // The factor is 1/128, so 0 becomes 1.0, 128 becomes 0.0 and 255 becomes -0.9921875. Columns
    // lie one after another: pixel (2, 5) goes to input[2 * 29 + 5] = input[63].
    for (int u = 0; u < kNetInputSide; ++u)
        for (int v = 0; v < kNetInputSide; ++v)
            input[u * kNetInputSide + v] = 1.0f - float(picture.At(u, v)) * 0.0078125f;
}

} // namespace noveral
