// Small bilevel pages for the recognition tests: drawn as ASCII art ('#'
// ink, any other character paper) or given bit by bit, held with the
// geometry and the run-length page the recognisers read them through.
#pragma once

#include "ImageEditor/DibImage.h"
#include "Recognition/PageStructure/RleImage.h"
#include "WinApi/SystemFunctions.h"
#include "WinApi/WindowFunctions.h"

#include <QMessageBox>

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace bvtest {

struct DibDeleter
{
    void operator()(bv::DibImage* p) const { bv::FreeDibImage(p); }
};
using DibPtr = std::unique_ptr<bv::DibImage, DibDeleter>;

// Pixels per metre stored for a resolution.
inline int PelsPerMeterOfDpi(int dpi)
{
    return int(std::lround(dpi / 0.0254));
}

// A blank page (paper is the 1 bit, padding paper too).
inline DibPtr BlankPage(int width, int height, int dpi = 300)
{
    DibPtr page(bv::NewBilevelImage(height, width));
    if (!page)
        return page;
    const int stride = bv::GetImageStride(page.get());
    std::fill(page->bits, page->bits + std::size_t(stride) * height, std::uint8_t(0xFF));
    bv::SetImageXPelsPerMeter(page.get(), PelsPerMeterOfDpi(dpi));
    bv::SetImageYPelsPerMeter(page.get(), PelsPerMeterOfDpi(dpi));
    return page;
}

// Pixel (x, y) of a bilevel page, y from the top; x may reach into the
// padding of the row.
inline bool IsInk(const bv::DibImage* page, int x, int y)
{
    const std::uint8_t* row = bv::GetImageRow(page, y);
    return (row[x >> 3] & (0x80 >> (x & 7))) == 0;
}

inline void SetInk(bv::DibImage* page, int x, int y, bool ink)
{
    std::uint8_t* row = bv::GetImageRow(page, y);
    if (ink)
        row[x >> 3] &= std::uint8_t(~(0x80 >> (x & 7)));
    else
        row[x >> 3] |= std::uint8_t(0x80 >> (x & 7));
}

// ASCII art, one string per row (all of the same length); inkPadding
// gives the padding bits of every row the ink's value.
inline DibPtr AsciiPage(const std::vector<std::string>& rows, bool inkPadding = false, int dpi = 300)
{
    const int height = int(rows.size());
    const int width = height ? int(rows[0].size()) : 0;
    DibPtr page = BlankPage(width, height, dpi);
    const int padded = bv::GetImageStride(page.get()) * 8;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x)
            SetInk(page.get(), x, y, rows[std::size_t(y)][std::size_t(x)] == '#');
        for (int x = width; x < padded; ++x)
            SetInk(page.get(), x, y, inkPadding);
    }
    return page;
}

// A page with its geometry and its run-length page.
struct RunPage
{
    DibPtr image;
    bv::RlePageInfo info;
    std::int16_t sixth = 50;
    std::int16_t unit = 4;
    bv::CRleImage rle{&info, &sixth, &unit};

    explicit RunPage(DibPtr page, int dpi = 300) : image(std::move(page))
    {
        info = bv::MakeRlePageInfo(bv::GetImageWidth(image.get()), bv::GetImageHeight(image.get()));
        sixth = std::int16_t(dpi / 6);
        unit = std::int16_t(std::max(1, dpi >> 6));
    }
    int Encode() { return rle.EncodePage(bits()); }
    const std::uint8_t* bits() const { return image->bits; }
};

// Answers every message box and keeps its caption and text.
struct BoxRecorder
{
    std::vector<std::string> boxes;
    bv::MessageBoxAnswerHook previous;
    BoxRecorder()
    {
        previous = bv::SetMessageBoxAnswerHook([this](QMessageBox& box) {
            boxes.push_back(box.windowTitle().toStdString() + ": " + box.text().toStdString());
            return int(QMessageBox::Ok);
        });
    }
    ~BoxRecorder() { bv::SetMessageBoxAnswerHook(previous); }
};

// Memory allocations fail as the hook says while it lives.
struct AllocFailure
{
    explicit AllocFailure(bv::GlobalAllocFailureHook hook) { bv::SetGlobalAllocFailureHook(std::move(hook)); }
    ~AllocFailure() { bv::SetGlobalAllocFailureHook(nullptr); }
};

} // namespace bvtest
