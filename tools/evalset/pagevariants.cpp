// pagevariants [--plate] IN.png OUT300.tif OUT200.tif OUTturned.tif OUTspeckled.tif:
// turns one engraved grey page at 300 dpi into 1-bit CCITT Group 4 TIFFs as
// a scanner would write them: the page itself, the page at 200 dpi, the page
// turned 1.5 degrees and the page with speckle noise.
//
// pagevariants [--plate] --scan DPI IN.png OUT.tif OUTjpeg.tif OUT.pdf:
// turns one engraved grey page at DPI into a grey 8-bit scan of a printed
// page: the reverse page showing through, a small turn and the curvature
// near the binding, blur, paper tone and grey ink, light falling off towards
// the foot and towards the binding, sensor noise and one JPEG compression;
// written as an LZW TIFF (of the decoded JPEG), a JPEG-in-TIFF and a PDF
// holding the JPEG as its one page's image.
//
// --plate first wears the page's staff lines as an old engraved plate's are:
// short breaks along them.
//
// No date or program tag is written, and the noise has fixed seeds: the same
// page gives the same files byte for byte. An empty output name skips that
// variant.
#include <QBuffer>
#include <QCoreApplication>
#include <QImage>

#include <tiffio.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <clocale>
#include <cstdio>
#include <cstring>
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


// ---- grey scans ---------------------------------------------------------

// A uniform number in [0, 1) from the engine's raw output.
double Uniform(std::mt19937& engine)
{
    return engine() / 4294967296.0;
}

// Close to a standard normal number: four uniforms summed (the same on every
// library, unlike std::normal_distribution).
double Normal(std::mt19937& engine)
{
    double sum = 0;
    for (int i = 0; i < 4; ++i)
        sum += Uniform(engine);
    return (sum - 2.0) * std::sqrt(3.0);
}

// Separable Gaussian blur of the given width in pixels (paper beyond the edges).
Grey Blur(const Grey& g, double sigma)
{
    const int radius = std::max(1, static_cast<int>(std::ceil(3 * sigma)));
    std::vector<float> kernel(static_cast<size_t>(2 * radius + 1));
    double total = 0;
    for (int i = -radius; i <= radius; ++i)
        total += kernel[static_cast<size_t>(i + radius)] = static_cast<float>(std::exp(-i * i / (2 * sigma * sigma)));
    for (float& k : kernel)
        k = static_cast<float>(k / total);
    Grey rows{g.width, g.height, std::vector<float>(g.v.size())};
    for (int y = 0; y < g.height; ++y)
        for (int x = 0; x < g.width; ++x) {
            float s = 0;
            for (int i = -radius; i <= radius; ++i)
                s += kernel[static_cast<size_t>(i + radius)] * g.At(x + i, y);
            rows.v[static_cast<size_t>(y) * g.width + x] = s;
        }
    Grey out{g.width, g.height, std::vector<float>(g.v.size())};
    for (int y = 0; y < g.height; ++y)
        for (int x = 0; x < g.width; ++x) {
            float s = 0;
            for (int i = -radius; i <= radius; ++i)
                s += kernel[static_cast<size_t>(i + radius)] * rows.At(x, y + i);
            out.v[static_cast<size_t>(y) * g.width + x] = s;
        }
    return out;
}

// The page on the other side of the leaf showing through the paper: the
// page upside down and so mirrored, diffused by the paper, darkening the
// paper by at most `contrast`.
Grey BleedThrough(const Grey& g, double contrast, double sigma)
{
    Grey reverse{g.width, g.height, std::vector<float>(g.v.size())};
    for (int y = 0; y < g.height; ++y)
        std::copy_n(g.v.begin() + static_cast<std::ptrdiff_t>(g.height - 1 - y) * g.width, g.width,
                    reverse.v.begin() + static_cast<std::ptrdiff_t>(y) * g.width);
    reverse = Blur(reverse, sigma);
    Grey out = g;
    for (size_t i = 0; i < out.v.size(); ++i)
        out.v[i] *= static_cast<float>(1 - contrast * (1 - reverse.v[i]));
    return out;
}

// Turned about the page's centre (bilinear, the same size, white outside)
// and bent near the binding (the left edge): within `bindingShare` of the
// width the page lifts off the glass, drawing its lines towards the middle
// row by up to `bend` of their distance from it.
Grey Warp(const Grey& g, double degrees, double bindingShare, double bend)
{
    const double r = degrees * M_PI / 180.0;
    const double c = std::cos(r), s = std::sin(r);
    const double cx = g.width / 2.0, cy = g.height / 2.0;
    const double binding = bindingShare * g.width;
    Grey out{g.width, g.height, std::vector<float>(g.v.size())};
    for (int y = 0; y < g.height; ++y)
        for (int x = 0; x < g.width; ++x) {
            const double t = x < binding ? (binding - x) / binding : 0.0;
            const double yb = cy + (y - cy) * (1 + bend * t * t);
            const double dx = x - cx, dy = yb - cy;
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

// Paper tone, grey ink, the light and the sensor's noise, as 8-bit grey.
std::vector<uint8_t> Expose(const Grey& g, uint32_t seed)
{
    constexpr double kPaper = 0.91, kInk = 0.13;
    constexpr double kFootFall = 0.15;    // light lost towards the foot of the page
    constexpr double kBindingShade = 0.50; // and at the binding
    constexpr double kShadeWidth = 0.015;  // of the page's width
    constexpr double kNoise = 0.02;
    std::mt19937 engine(seed);
    std::vector<uint8_t> out(g.v.size());
    for (int y = 0; y < g.height; ++y) {
        const double foot = 1 - kFootFall * y / std::max(1, g.height - 1);
        for (int x = 0; x < g.width; ++x) {
            const double light = foot * (1 - kBindingShade * std::exp(-x / (kShadeWidth * g.width)));
            const size_t i = static_cast<size_t>(y) * g.width + x;
            const double v = (kInk + (kPaper - kInk) * g.v[i]) * light + kNoise * Normal(engine);
            out[i] = static_cast<uint8_t>(std::clamp(std::lround(v * 255), 0L, 255L));
        }
    }
    return out;
}

// The page's staff lines worn as an old plate's: rows dark over much of the
// width are line rows, and short breaks are cut along each line where no
// other symbol crosses it (paper just above and below).
Grey WearStaffLines(Grey g, int dpi, uint32_t seed)
{
    std::mt19937 engine(seed);
    auto dark = [&g](int x, int y) { return g.At(x, y) < 0.5f; };
    std::vector<bool> lineRow(static_cast<size_t>(g.height));
    for (int y = 0; y < g.height; ++y) {
        int count = 0;
        for (int x = 0; x < g.width; ++x)
            count += dark(x, y);
        lineRow[static_cast<size_t>(y)] = count > g.width / 3;
    }
    const double breaksPerPixel = 1.0 / (0.6 * dpi); // about one break per 0.6 inch of line
    const int longest = std::max(2, dpi / 100);
    for (int top = 0; top < g.height;) {
        if (!lineRow[static_cast<size_t>(top)]) {
            ++top;
            continue;
        }
        int bottom = top;
        while (bottom + 1 < g.height && lineRow[static_cast<size_t>(bottom + 1)])
            ++bottom;
        for (int x = 0; x < g.width; ++x) {
            if (Uniform(engine) >= breaksPerPixel)
                continue;
            const int length = 1 + static_cast<int>(engine() % static_cast<uint32_t>(longest));
            for (int xx = x; xx < std::min(g.width, x + length); ++xx) {
                if (dark(xx, top - 1) || dark(xx, bottom + 1))
                    continue;
                for (int y = top; y <= bottom; ++y)
                    g.v[static_cast<size_t>(y) * g.width + xx] = 1.0f;
            }
        }
        top = bottom + 1;
    }
    return g;
}

QImage GreyImage(const std::vector<uint8_t>& pixels, int width, int height, int dpi)
{
    QImage image(width, height, QImage::Format_Grayscale8);
    for (int y = 0; y < height; ++y)
        std::memcpy(image.scanLine(y), pixels.data() + static_cast<size_t>(y) * width, static_cast<size_t>(width));
    const int perMeter = static_cast<int>(std::lround(dpi / 0.0254));
    image.setDotsPerMeterX(perMeter);
    image.setDotsPerMeterY(perMeter);
    return image;
}

constexpr int kJpegQuality = 75;

bool WriteGreyTiff(const std::vector<uint8_t>& pixels, int width, int height, int dpi, uint16_t compression,
                   const std::string& path)
{
    TIFF* tif = TIFFOpen(path.c_str(), "w");
    if (!tif)
        return false;
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, static_cast<uint32_t>(width));
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, static_cast<uint32_t>(height));
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, compression);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    // JPEG strips are whole rows of 8 by 8 blocks.
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, static_cast<uint32_t>(compression == COMPRESSION_JPEG ? 64 : 32));
    if (compression == COMPRESSION_JPEG)
        TIFFSetField(tif, TIFFTAG_JPEGQUALITY, kJpegQuality);
    TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    TIFFSetField(tif, TIFFTAG_XRESOLUTION, static_cast<float>(dpi));
    TIFFSetField(tif, TIFFTAG_YRESOLUTION, static_cast<float>(dpi));
    std::vector<uint8_t> row(static_cast<size_t>(width));
    bool ok = true;
    for (int y = 0; y < height && ok; ++y) {
        std::copy_n(pixels.begin() + static_cast<std::ptrdiff_t>(y) * width, width, row.begin());
        ok = TIFFWriteScanline(tif, row.data(), static_cast<uint32_t>(y), 0) >= 0;
    }
    ok = ok && TIFFWriteDirectory(tif) == 1;
    TIFFClose(tif);
    return ok;
}

// One page holding one grey image: the JPEG as a DCT stream, drawn over the
// whole page at the scan's resolution.
bool WritePdf(const QByteArray& jpeg, int width, int height, int dpi, const std::string& path)
{
    const double w = width * 72.0 / dpi, h = height * 72.0 / dpi;
    char size[64], draw[96];
    std::snprintf(size, sizeof size, "%.2f %.2f", w, h);
    std::snprintf(draw, sizeof draw, "q %.2f 0 0 %.2f 0 0 cm /Im0 Do Q\n", w, h);
    const std::string content = draw;
    std::vector<std::string> objects{
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + std::string(size) +
            "] /Resources << /XObject << /Im0 5 0 R >> >> /Contents 4 0 R >>",
        "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "endstream",
        "<< /Type /XObject /Subtype /Image /Width " + std::to_string(width) + " /Height " + std::to_string(height) +
            " /ColorSpace /DeviceGray /BitsPerComponent 8 /Filter /DCTDecode /Length " +
            std::to_string(jpeg.size()) + " >>\nstream\n" + jpeg.toStdString() + "\nendstream",
    };
    std::string file = "%PDF-1.4\n%\xe2\xe3\xcf\xd3\n";
    std::vector<size_t> offsets;
    for (size_t i = 0; i < objects.size(); ++i) {
        offsets.push_back(file.size());
        file += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const size_t xref = file.size();
    file += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (size_t offset : offsets) {
        char line[24];
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", offset);
        file += line;
    }
    file += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
            std::to_string(xref) + "\n%%EOF\n";
    std::FILE* out = std::fopen(path.c_str(), "wb");
    if (!out)
        return false;
    const bool ok = std::fwrite(file.data(), 1, file.size(), out) == file.size();
    return std::fclose(out) == 0 && ok;
}

struct ScanPaths
{
    std::string lzw, jpegTiff, pdf;
};

// The grey scan of a page engraved at dpi, its measures scaled from 300 dpi.
bool WriteScan(const Grey& page, int dpi, const ScanPaths& paths)
{
    const double scale = dpi / 300.0;
    Grey g = BleedThrough(page, 0.10, 2.0 * scale);
    g = Warp(g, 0.6, 0.15, 0.01);
    g = Blur(g, 0.8 * scale);
    const std::vector<uint8_t> exposed = Expose(g, 1750u + static_cast<uint32_t>(dpi));
    const QImage image = GreyImage(exposed, g.width, g.height, dpi);
    QByteArray jpeg;
    {
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::WriteOnly);
        if (!image.save(&buffer, "JPEG", kJpegQuality)) {
            std::fprintf(stderr, "pagevariants: no JPEG writer\n");
            return false;
        }
    }
    bool ok = true;
    auto report = [&ok](bool written, const std::string& path) {
        if (!written) {
            std::fprintf(stderr, "pagevariants: cannot write %s\n", path.c_str());
            ok = false;
        }
    };
    if (!paths.lzw.empty()) {
        // The LZW page is the JPEG decoded: the scan compressed once.
        QImage decoded;
        std::vector<uint8_t> pixels(exposed.size());
        if (decoded.loadFromData(jpeg, "JPEG") && decoded.width() == g.width && decoded.height() == g.height) {
            decoded = decoded.convertToFormat(QImage::Format_Grayscale8);
            for (int y = 0; y < g.height; ++y)
                std::memcpy(pixels.data() + static_cast<size_t>(y) * g.width, decoded.constScanLine(y),
                            static_cast<size_t>(g.width));
            report(WriteGreyTiff(pixels, g.width, g.height, dpi, COMPRESSION_LZW, paths.lzw), paths.lzw);
        } else {
            report(false, paths.lzw);
        }
    }
    if (!paths.jpegTiff.empty())
        report(WriteGreyTiff(exposed, g.width, g.height, dpi, COMPRESSION_JPEG, paths.jpegTiff), paths.jpegTiff);
    if (!paths.pdf.empty())
        report(WritePdf(jpeg, g.width, g.height, dpi, paths.pdf), paths.pdf);
    return ok;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv); // the image plugins (JPEG)
    std::setlocale(LC_NUMERIC, "C");  // the PDF's numbers
    std::vector<std::string> args(argv + 1, argv + argc);
    bool plate = false;
    int scanDpi = 0;
    while (!args.empty() && args.front().rfind("--", 0) == 0) {
        if (args.front() == "--plate") {
            plate = true;
            args.erase(args.begin());
        } else if (args.front() == "--scan" && args.size() > 1) {
            scanDpi = std::atoi(args[1].c_str());
            if (scanDpi < 100 || scanDpi > 1200)
                scanDpi = -1;
            args.erase(args.begin(), args.begin() + 2);
        } else {
            scanDpi = -1;
            break;
        }
    }
    if (scanDpi < 0 || args.size() != (scanDpi ? 4u : 5u)) {
        std::fprintf(stderr, "usage: pagevariants [--plate] IN.png OUT300.tif OUT200.tif OUTturned.tif OUTspeckled.tif\n"
                             "       pagevariants [--plate] --scan DPI IN.png OUT.tif OUTjpeg.tif OUT.pdf\n");
        return 2;
    }
    QImage image;
    if (!image.load(QString::fromStdString(args[0]))) {
        std::fprintf(stderr, "pagevariants: cannot read %s\n", args[0].c_str());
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
    if (plate)
        page = WearStaffLines(std::move(page), scanDpi ? scanDpi : 300, 1853u);
    if (scanDpi)
        return WriteScan(page, scanDpi, {args[1], args[2], args[3]}) ? 0 : 1;
    const Bits plain = Threshold(page);
    bool ok = true;
    auto write = [&ok](const std::string& path, const Bits& bits, int dpi) {
        if (!path.empty() && !WriteG4(bits, dpi, path)) {
            std::fprintf(stderr, "pagevariants: cannot write %s\n", path.c_str());
            ok = false;
        }
    };
    write(args[1], plain, 300);
    if (!args[2].empty())
        write(args[2], Threshold(Shrink(page, 2.0 / 3.0)), 200);
    if (!args[3].empty())
        write(args[3], Threshold(Warp(page, 1.5, 0, 0)), 300);
    if (!args[4].empty())
        write(args[4], Speckle(plain, 137u), 300);
    return ok ? 0 : 1;
}
