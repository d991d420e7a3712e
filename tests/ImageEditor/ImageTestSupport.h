// Helpers of the image-library tests: small images, TIFF files written with
// chosen tags, BMP files built byte by byte.
#pragma once

#include "ImageEditor/DibImage.h"
#include "ImageEditor/ImageFiles.h"

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>

#include <tiffio.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace imagetest {

struct DibDeleter
{
    void operator()(bv::DibImage* p) const { bv::FreeDibImage(p); }
};
using DibPtr = std::unique_ptr<bv::DibImage, DibDeleter>;

struct ShellDeleter
{
    void operator()(bv::ImageShell* p) const { bv::FreeImageShell(p); }
};
using ShellPtr = std::unique_ptr<bv::ImageShell, ShellDeleter>;

// A new image of the type with every pixel byte cleared.
inline DibPtr NewImage(int nType, int nWidth, int nHeight)
{
    DibPtr p(bv::NewDibImage());
    if (!p || bv::AllocDibHeader(p.get(), nHeight, nWidth, nType) != 0)
        return nullptr;
    std::memset(p->bits, 0, size_t(p->stride) * size_t(nHeight));
    return p;
}

inline bool Bit(const bv::DibImage* p, int x, int y)
{
    return (bv::GetImageRow(p, y)[x >> 3] >> (7 - (x & 7))) & 1;
}

inline void SetBitAt(bv::DibImage* p, int x, int y, bool on = true)
{
    unsigned char& b = bv::GetImageRow(p, y)[x >> 3];
    const unsigned char mask = static_cast<unsigned char>(0x80 >> (x & 7));
    b = on ? (b | mask) : (b & ~mask);
}

inline unsigned char& Gray(bv::DibImage* p, int x, int y)
{
    return bv::GetImageRow(p, y)[x];
}

// Set pixels of a bilevel image, counted over its width only.
inline int CountSet(const bv::DibImage* p)
{
    int n = 0;
    for (int y = 0; y < bv::GetImageHeight(p); ++y)
        for (int x = 0; x < bv::GetImageWidth(p); ++x)
            n += Bit(p, x, y);
    return n;
}

class TempFolder
{
public:
    std::string Path(const std::string& name) const { return (m_dir.path() + "/").toStdString() + name; }
    bool Write(const std::string& name, const QByteArray& bytes) const
    {
        QFile file(QString::fromStdString(Path(name)));
        return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
    }
    QByteArray Read(const std::string& name) const
    {
        QFile file(QString::fromStdString(Path(name)));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

private:
    QTemporaryDir m_dir;
};

// One directory of a TIFF written directly with libtiff: its tags are set by
// the function, then each row from the row function (row index, buffer).
struct TiffPage
{
    std::uint32_t width = 8;
    std::uint32_t height = 4;
    std::uint16_t bits = 1;
    std::uint16_t samples = 1;
    std::uint16_t photometric = PHOTOMETRIC_MINISWHITE;
    std::function<void(TIFF*)> tags;
    std::function<void(std::uint32_t, std::vector<unsigned char>&)> row;
};

inline bool WriteTiff(const std::string& path, const std::vector<TiffPage>& pages)
{
    TIFF* tiff = TIFFOpen(path.c_str(), "w");
    if (!tiff)
        return false;
    bool ok = true;
    for (const TiffPage& page : pages) {
        TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, page.width);
        TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, page.height);
        TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, page.bits);
        TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, page.samples);
        TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, page.photometric);
        TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, std::uint16_t(PLANARCONFIG_CONTIG));
        TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, page.height);
        if (page.tags)
            page.tags(tiff);
        std::vector<unsigned char> line(size_t(TIFFScanlineSize(tiff)), 0);
        for (std::uint32_t y = 0; y < page.height; ++y) {
            std::fill(line.begin(), line.end(), 0);
            if (page.row)
                page.row(y, line);
            ok = ok && TIFFWriteScanline(tiff, line.data(), y, 0) >= 0;
        }
        ok = ok && TIFFWriteDirectory(tiff) == 1;
    }
    TIFFClose(tiff);
    return ok;
}

inline void Put16(QByteArray& b, int at, std::uint16_t v)
{
    b[at] = char(v & 0xFF);
    b[at + 1] = char(v >> 8);
}

inline void Put32(QByteArray& b, int at, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + i] = char((v >> (8 * i)) & 0xFF);
}

// A BMP of the depth with its palette (entries as blue-green-red), rows of
// zero bytes unless given.
inline QByteArray MakeBmp(int nWidth, int nHeight, int nBits, const std::vector<std::uint32_t>& palette,
                          const QByteArray& pixels = QByteArray(), std::uint32_t compression = 0)
{
    const int stride = ((nBits * nWidth + 31) / 32) * 4;
    const int paletteBytes = int(palette.size()) * 4;
    const int offset = 54 + paletteBytes;
    QByteArray b(offset, '\0');
    b[0] = 'B';
    b[1] = 'M';
    Put32(b, 10, std::uint32_t(offset));
    Put32(b, 14, 40);
    Put32(b, 18, std::uint32_t(nWidth));
    Put32(b, 22, std::uint32_t(nHeight));
    Put16(b, 26, 1);
    Put16(b, 28, std::uint16_t(nBits));
    Put32(b, 30, compression);
    Put32(b, 38, 11811);
    Put32(b, 42, 11811);
    for (size_t i = 0; i < palette.size(); ++i)
        Put32(b, 54 + int(i) * 4, palette[i]);
    QByteArray body = pixels;
    body.resize(qsizetype(stride) * nHeight, '\0');
    b.append(body);
    Put32(b, 2, std::uint32_t(b.size()));
    return b;
}

} // namespace imagetest
