// pagevariants IN.png OUT300.tif OUT200.tif OUTturned.tif OUTspeckled.tif:
// turns one engraved grey page at 300 dpi into 1-bit CCITT Group 4 TIFFs as
// a scanner would write them: the page itself, the page at 200 dpi, the page
// turned 1.5 degrees and the page with speckle noise. No date or program tag
// is written, and the noise has a fixed seed: the same page gives the same
// files byte for byte. An empty output name skips that variant.
#include <QImage>

#include <tiffio.h>

#include <cmath>
#include <cstdio>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace {

struct Grey
{
    int width = 0;
    int height = 0;
    std::vector<float> v; // 0 black .. 1 white
    float At(int x, int y) const
    {
        return x < 0 || y < 0 || x >= width || y >= height ? 1.0f : v[static_cast<size_t>(y) * width + x];
    }
};

struct Bits
{
    int width = 0;
    int height = 0;
    std::vector<uint8_t> black; // 1 per black pixel
};

Bits Threshold(const Grey& g)
{
    Bits b{g.width, g.height, std::vector<uint8_t>(g.v.size())};
    for (size_t i = 0; i < g.v.size(); ++i)
        b.black[i] = g.v[i] < 0.5f ? 1 : 0;
    return b;
}

// Area average to a smaller size (each output pixel the mean of the input
// area it covers).
Grey Shrink(const Grey& g, double scale)
{
    const int w = static_cast<int>(std::lround(g.width * scale));
    const int h = static_cast<int>(std::lround(g.height * scale));
    auto weights = [scale](int n, int nIn) {
        std::vector<std::vector<std::pair<int, double>>> out(static_cast<size_t>(n));
        for (int o = 0; o < n; ++o) {
            const double a = o / scale;
            const double e = std::min<double>((o + 1) / scale, nIn);
            for (int i = static_cast<int>(a); i < e; ++i) {
                const double cover = std::min<double>(i + 1, e) - std::max<double>(i, a);
                if (cover > 0)
                    out[static_cast<size_t>(o)].push_back({i, cover / (e - a)});
            }
        }
        return out;
    };
    const auto wx = weights(w, g.width);
    const auto wy = weights(h, g.height);
    Grey rows{w, g.height, std::vector<float>(static_cast<size_t>(w) * g.height)};
    for (int y = 0; y < g.height; ++y)
        for (int x = 0; x < w; ++x) {
            double s = 0;
            for (const auto& [i, f] : wx[static_cast<size_t>(x)])
                s += f * g.At(i, y);
            rows.v[static_cast<size_t>(y) * w + x] = static_cast<float>(s);
        }
    Grey out{w, h, std::vector<float>(static_cast<size_t>(w) * h)};
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            double s = 0;
            for (const auto& [i, f] : wy[static_cast<size_t>(y)])
                s += f * rows.At(x, i);
            out.v[static_cast<size_t>(y) * w + x] = static_cast<float>(s);
        }
    return out;
}

// Turned about the page's centre (bilinear), the same size, white outside.
Grey Turn(const Grey& g, double degrees)
{
    const double r = degrees * M_PI / 180.0;
    const double c = std::cos(r), s = std::sin(r);
    const double cx = g.width / 2.0, cy = g.height / 2.0;
    Grey out{g.width, g.height, std::vector<float>(g.v.size())};
    for (int y = 0; y < g.height; ++y)
        for (int x = 0; x < g.width; ++x) {
            const double dx = x - cx, dy = y - cy;
            const double sx = c * dx + s * dy + cx;
            const double sy = -s * dx + c * dy + cy;
            const int x0 = static_cast<int>(std::floor(sx)), y0 = static_cast<int>(std::floor(sy));
            const double fx = sx - x0, fy = sy - y0;
            const double top = g.At(x0, y0) * (1 - fx) + g.At(x0 + 1, y0) * fx;
            const double bottom = g.At(x0, y0 + 1) * (1 - fx) + g.At(x0 + 1, y0 + 1) * fx;
            out.v[static_cast<size_t>(y) * g.width + x] = static_cast<float>(top * (1 - fy) + bottom * fy);
        }
    return out;
}

// Dust and drop-outs: small black specks on the paper, small white holes in
// the ink, from a fixed-seed generator (raw engine output only, so the
// result does not depend on the library's distributions).
Bits Speckle(Bits b, uint32_t seed)
{
    std::mt19937 engine(seed);
    const uint32_t dustPerMillion = 600;
    const uint32_t holePerMillion = 1500;
    Bits src = b;
    for (int y = 0; y < b.height; ++y)
        for (int x = 0; x < b.width; ++x) {
            const uint32_t roll = engine() % 1000000u;
            const size_t i = static_cast<size_t>(y) * b.width + x;
            const bool ink = src.black[i] != 0;
            if ((!ink && roll < dustPerMillion) || (ink && roll < holePerMillion)) {
                const int size = 1 + static_cast<int>(engine() % 3u);
                for (int yy = y; yy < std::min(b.height, y + size); ++yy)
                    for (int xx = x; xx < std::min(b.width, x + size); ++xx)
                        b.black[static_cast<size_t>(yy) * b.width + xx] = ink ? 0 : 1;
            }
        }
    return b;
}

bool WriteG4(const Bits& b, int dpi, const std::string& path)
{
    TIFF* tif = TIFFOpen(path.c_str(), "w");
    if (!tif)
        return false;
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, static_cast<uint32_t>(b.width));
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, static_cast<uint32_t>(b.height));
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 1);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
    TIFFSetField(tif, TIFFTAG_FILLORDER, FILLORDER_MSB2LSB);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, static_cast<uint32_t>(b.height));
    TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    TIFFSetField(tif, TIFFTAG_XRESOLUTION, static_cast<float>(dpi));
    TIFFSetField(tif, TIFFTAG_YRESOLUTION, static_cast<float>(dpi));
    std::vector<uint8_t> row(static_cast<size_t>((b.width + 7) / 8));
    bool ok = true;
    for (int y = 0; y < b.height && ok; ++y) {
        std::fill(row.begin(), row.end(), 0);
        for (int x = 0; x < b.width; ++x)
            if (b.black[static_cast<size_t>(y) * b.width + x])
                row[static_cast<size_t>(x / 8)] |= static_cast<uint8_t>(0x80 >> (x % 8));
        ok = TIFFWriteScanline(tif, row.data(), static_cast<uint32_t>(y), 0) >= 0;
    }
    TIFFClose(tif);
    return ok;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 6) {
        std::fprintf(stderr, "usage: pagevariants IN.png OUT300.tif OUT200.tif OUTturned.tif OUTspeckled.tif\n");
        return 2;
    }
    QImage image;
    if (!image.load(QString::fromLocal8Bit(argv[1]))) {
        std::fprintf(stderr, "pagevariants: cannot read %s\n", argv[1]);
        return 1;
    }
    // Grey on white paper: a transparent pixel is paper.
    image = image.convertToFormat(QImage::Format_ARGB32);
    Grey page{image.width(), image.height(), {}};
    page.v.resize(static_cast<size_t>(page.width) * page.height);
    for (int y = 0; y < page.height; ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < page.width; ++x) {
            const float alpha = qAlpha(line[x]) / 255.0f;
            page.v[static_cast<size_t>(y) * page.width + x] = alpha * qGray(line[x]) / 255.0f + (1 - alpha);
        }
    }
    const Bits plain = Threshold(page);
    bool ok = true;
    auto write = [&ok](const char* path, const Bits& bits, int dpi) {
        if (*path && !WriteG4(bits, dpi, path)) {
            std::fprintf(stderr, "pagevariants: cannot write %s\n", path);
            ok = false;
        }
    };
    write(argv[2], plain, 300);
    if (*argv[3])
        write(argv[3], Threshold(Shrink(page, 2.0 / 3.0)), 200);
    if (*argv[4])
        write(argv[4], Threshold(Turn(page, 1.5)), 300);
    if (*argv[5])
        write(argv[5], Speckle(plain, 137u), 300);
    return ok ? 0 : 1;
}
