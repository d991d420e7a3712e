// Writes the seeds of the image fuzz entries into a folder: a small drawn
// page (five staff lines, note heads and stems on a shaded paper) as
// "bmp" files of 1, 4, 8, 24 and 32 bits, run-length coded and top-down,
// or as "tiff" files: bilevel uncompressed, Group 3 and 4, PackBits and
// LZW; grey of 8 and 16 bits; palette; colour uncompressed, LZW, Deflate
// and tiled; JPEG in grey and colour; and a file of two pages.
//
//   image_seeds bmp|tiff <folder>
#include <tiffio.h>

#include <algorithm>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// Draws one small page by formula and writes it in many encodings, so that the fuzz entries start
// from well-formed files. Ink gives the darkness of a pixel and Grey its inverse, and both writers
// take their pixels from Grey. Bmp builds a whole file in memory for Save, while WriteTiff passes
// packed rows or tiles to libtiff page by page. Nothing is random or timed, so the drawn pixels
// are the same in every run. main picks the format, counts the files that failed and turns the
// count into the exit status.
constexpr int kWidth = 160;
constexpr int kHeight = 120;

using Bytes = std::vector<std::uint8_t>;

// Darkness 0 (paper) to 255 (ink) of the drawn page.
int Ink(int x, int y)
{
    // The lines lie at rows 30, 42, 54, 66 and 78. They are tested first, so a line shows through
    // a note head at full darkness.
    for (int line = 0; line < 5; ++line) {
        if (y == 30 + line * 12 && x >= 8 && x < kWidth - 8)
            return 255;
    }
    // Heads are ellipses with half axes of 6 and 4.5 pixels, centred at (28, 36), (54, 43) and so
    // on to (132, 64). The stem stands 5 pixels right of the centre and rises 33 rows above it.
    for (int n = 0; n < 5; ++n) {
        const int cx = 28 + n * 26;
        const int cy = 36 + (n * 7) % 40;
        const double dx = (x - cx) / 6.0;
        const double dy = (y - cy) / 4.5;
        if (dx * dx + dy * dy <= 1.0)
            return 240;
        if (x == cx + 5 && y <= cy && y > cy - 34)
            return 230;
    }
    // Shaded paper.
    return (x + y) % 40 < 3 ? 40 : (x * 3 + y) % 17;
}

// Ink comes out as 0, 15 or 25 and paper as 215 or more, so the bilevel kinds can split at 128
// without losing a line or gaining specks from the shading.
std::uint8_t Grey(int x, int y)
{
    return static_cast<std::uint8_t>(255 - Ink(x, y));
}

bool Save(const std::string& path, const Bytes& bytes)
{
    std::FILE* pFile = std::fopen(path.c_str(), "wb");
    if (!pFile)
        return false;
    const bool bOk = std::fwrite(bytes.data(), 1, bytes.size(), pFile) == bytes.size();
    // fclose stands first so that the file is closed after a short write too. Its result counts
    // because buffered bytes may fail only then.
    return std::fclose(pFile) == 0 && bOk;
}

// Low byte first, as BMP stores its numbers; bits above the sixteenth are dropped.
void Put16(Bytes& out, unsigned v)
{
    out.push_back(std::uint8_t(v));
    out.push_back(std::uint8_t(v >> 8));
}

void Put32(Bytes& out, std::uint32_t v)
{
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}

// A BMP of the page: nBits per pixel (a grey palette below 16), rows
// bottom-up unless bTopDown, RLE8 when bRle.
Bytes Bmp(int nBits, bool bTopDown, bool bRle)
{
    const int nColours = nBits <= 8 ? 1 << nBits : 0;
    Bytes pixels;
    // BMP rows fill whole groups of 4 bytes: 160 pixels of 24 bits take 480 bytes, of 1 bit 20.
    const int nRowBytes = ((kWidth * nBits + 31) / 32) * 4;
    for (int r = 0; r < kHeight; ++r) {
        const int y = bTopDown ? r : kHeight - 1 - r;
        if (bRle) {
            // Runs of at most 255 pixels of one index, then the row's end.
            int x = 0;
            while (x < kWidth) {
                const std::uint8_t v = Grey(x, y);
                // A run starts at one pixel, because a count of 0 marks an escape code in RLE8.
                // Row 30 holds its staff line as the pair 144, 0.
                int n = 1;
                while (x + n < kWidth && n < 255 && Grey(x + n, y) == v)
                    ++n;
                pixels.push_back(std::uint8_t(n));
                pixels.push_back(v);
                x += n;
            }
            pixels.push_back(0);
            // After the escape byte 0, a 0 ends the row and a 1 ends the bitmap, which belongs
            // only after the last row.
            pixels.push_back(r + 1 == kHeight ? 1 : 0);
            continue;
        }
        Bytes row(static_cast<size_t>(nRowBytes), 0);
        for (int x = 0; x < kWidth; ++x) {
            const std::uint8_t g = Grey(x, y);
            switch (nBits) {
            case 1:
                // The leftmost pixel is the top bit. A set bit selects palette entry 1, which is
                // white.
                if (g >= 128)
                    row[size_t(x / 8)] |= std::uint8_t(0x80 >> (x % 8));
                break;
            case 4:
                // The left pixel of each pair takes the high four bits. Grey 215 becomes index 13,
                // which the palette shows as 221.
                row[size_t(x / 2)] |= std::uint8_t((g >> 4) << (x % 2 ? 0 : 4));
                break;
            case 8:
                row[size_t(x)] = g;
                break;
            default: {
                const int nBytes = nBits / 8;
                row[size_t(x * nBytes)] = g;
                // Green and red are varied by position so that the three channels differ. The
                // fourth byte of 32-bit pixels stays 0.
                row[size_t(x * nBytes + 1)] = std::uint8_t(g ^ (x & 0x1F));
                row[size_t(x * nBytes + 2)] = std::uint8_t(std::min(255, g + y));
                break;
            }
            }
        }
        pixels.insert(pixels.end(), row.begin(), row.end());
    }
    // Two headers of 14 and 40 bytes, then 4 bytes for each colour: the pixels start at 1078 with
    // 256 colours and at 54 with none. The sizes below need the pixels finished first.
    const std::uint32_t nOffset = 14 + 40 + 4 * static_cast<std::uint32_t>(nColours);
    Bytes out = {'B', 'M'};
    Put32(out, nOffset + static_cast<std::uint32_t>(pixels.size()));
    Put32(out, 0);
    Put32(out, nOffset);
    Put32(out, 40);
    Put32(out, kWidth);
    // A negative height marks a top-down file; -120 is stored as its 32-bit two's complement.
    Put32(out, static_cast<std::uint32_t>(bTopDown ? -kHeight : kHeight));
    Put16(out, 1);
    Put16(out, static_cast<unsigned>(nBits));
    Put32(out, bRle ? 1 : 0);
    Put32(out, static_cast<std::uint32_t>(pixels.size()));
    // Pixels per metre, about 300 dpi.
    Put32(out, 11811);
    Put32(out, 11811);
    Put32(out, static_cast<std::uint32_t>(nColours));
    Put32(out, 0);
    for (int i = 0; i < nColours; ++i) {
        const auto v = std::uint8_t(i * 255 / std::max(1, nColours - 1));
        out.insert(out.end(), {v, v, v, 0});
    }
    out.insert(out.end(), pixels.begin(), pixels.end());
    return out;
}

// The photometric and compression numbers are libtiff's own and go into the tags unchanged. The
// name becomes the file name, so two kinds with one name would overwrite each other.
struct TiffKind
{
    const char* name;
    int bits;
    int samples;
    int photometric;
    int compression;
    bool tiled;
    bool palette;
};

// One page of the kind into the open file.
bool WriteTiffPage(TIFF* pTiff, const TiffKind& kind, int nPage, int nPages)
{
    // The tags that fix the layout must be set before the first row or tile is written. A new
    // directory starts without them, so they are set again for each page.
    TIFFSetField(pTiff, TIFFTAG_IMAGEWIDTH, kWidth);
    TIFFSetField(pTiff, TIFFTAG_IMAGELENGTH, kHeight);
    TIFFSetField(pTiff, TIFFTAG_BITSPERSAMPLE, kind.bits);
    TIFFSetField(pTiff, TIFFTAG_SAMPLESPERPIXEL, kind.samples);
    TIFFSetField(pTiff, TIFFTAG_PHOTOMETRIC, kind.photometric);
    TIFFSetField(pTiff, TIFFTAG_COMPRESSION, kind.compression);
    TIFFSetField(pTiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(pTiff, TIFFTAG_XRESOLUTION, 300.0f);
    TIFFSetField(pTiff, TIFFTAG_YRESOLUTION, 300.0f);
    TIFFSetField(pTiff, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    if (nPages > 1) {
        TIFFSetField(pTiff, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
        TIFFSetField(pTiff, TIFFTAG_PAGENUMBER, nPage, nPages);
    }
    if (kind.samples == 4) {
        const std::uint16_t extra[] = {EXTRASAMPLE_UNASSALPHA};
        TIFFSetField(pTiff, TIFFTAG_EXTRASAMPLES, 1, extra);
    }
    // This tag exists only once the JPEG codec has been chosen, so it must follow the compression
    // tag.
    if (kind.compression == COMPRESSION_JPEG)
        TIFFSetField(pTiff, TIFFTAG_JPEGQUALITY, 75);
    std::vector<std::uint16_t> red, green, blue;
    if (kind.palette) {
        for (int i = 0; i < 256; ++i) {
            // 257 stretches 8 bits to the 16 of a TIFF colour map: 255 * 257 is 65535.
            red.push_back(std::uint16_t(i * 257));
            green.push_back(std::uint16_t((255 - i) * 257));
            blue.push_back(std::uint16_t((i * 7 % 256) * 257));
        }
        TIFFSetField(pTiff, TIFFTAG_COLORMAP, red.data(), green.data(), blue.data());
    }
    // Rows of the whole page, packed as the kind stores them.
    const int nRowBytes = (kWidth * kind.bits * kind.samples + 7) / 8;
    Bytes page(static_cast<size_t>(nRowBytes * kHeight), 0);
    for (int y = 0; y < kHeight; ++y) {
        std::uint8_t* pRow = page.data() + static_cast<size_t>(y * nRowBytes);
        for (int x = 0; x < kWidth; ++x) {
            // Each further page shows the drawing 7 rows higher, so the two pages differ.
            const std::uint8_t g = Grey(x, y + nPage * 7);
            if (kind.bits == 1) {
                // Min-is-white: a set bit is ink.
                if (g < 128)
                    pRow[x / 8] |= std::uint8_t(0x80 >> (x % 8));
            } else if (kind.bits == 16) {
                // Both bytes are equal, so the value is the same in either byte order.
                pRow[x * 2] = g;
                pRow[x * 2 + 1] = g;
            } else {
                for (int s = 0; s < kind.samples; ++s)
                    pRow[x * kind.samples + s] = std::uint8_t(s == 0 ? g : std::min(255, g + s * 20 + (x & 15)));
            }
        }
    }
    if (kind.tiled) {
        constexpr int kTile = 64;
        TIFFSetField(pTiff, TIFFTAG_TILEWIDTH, kTile);
        TIFFSetField(pTiff, TIFFTAG_TILELENGTH, kTile);
        // Tiled kinds need pixels of whole bytes: 1 bit would give 0 here and leave the tiles
        // empty. The tiled colour kind gives 3.
        const int nPixelBytes = kind.bits * kind.samples / 8;
        Bytes tile(static_cast<size_t>(kTile * kTile * nPixelBytes));
        for (int ty = 0; ty < kHeight; ty += kTile) {
            for (int tx = 0; tx < kWidth; tx += kTile) {
                // Tiles at the right and bottom edges reach past the page, as 160 by 120 needs 3
                // by 2 tiles of 64. Clearing keeps the last tile's pixels out of that margin.
                std::fill(tile.begin(), tile.end(), 0);
                for (int y = ty; y < std::min(kHeight, ty + kTile); ++y) {
                    for (int x = tx; x < std::min(kWidth, tx + kTile); ++x) {
                        for (int b = 0; b < nPixelBytes; ++b)
                            tile[size_t(((y - ty) * kTile + (x - tx)) * nPixelBytes + b)] =
                                page[size_t(y * nRowBytes + x * nPixelBytes + b)];
                    }
                }
                if (TIFFWriteTile(pTiff, tile.data(), std::uint32_t(tx), std::uint32_t(ty), 0, 0) < 0)
                    return false;
            }
        }
    } else {
        // 120 rows make seven full strips and one of 8 rows. JPEG needs a multiple of 8 rows here.
        TIFFSetField(pTiff, TIFFTAG_ROWSPERSTRIP, 16);
        for (int y = 0; y < kHeight; ++y) {
            if (TIFFWriteScanline(pTiff, page.data() + static_cast<size_t>(y * nRowBytes), std::uint32_t(y), 0) < 0)
                return false;
        }
    }
    return TIFFWriteDirectory(pTiff) != 0;
}

bool WriteTiff(const std::string& path, const TiffKind& kind, int nPages)
{
    TIFF* pTiff = TIFFOpen(path.c_str(), "w");
    if (!pTiff)
        return false;
    bool bOk = true;
    // Stops at the first page that fails, but the file is still closed below.
    for (int n = 0; n < nPages && bOk; ++n)
        bOk = WriteTiffPage(pTiff, kind, n, nPages);
    TIFFClose(pTiff);
    return bOk;
}

// Silences libtiff's messages; failures are seen through its return values.
void Quiet(const char*, const char*, va_list) {}

} // namespace

int main(int argc, char** argv)
{
    // The arguments are read only when there are exactly two; otherwise the empty kind leads to
    // the usage text before argv[2] is touched.
    const std::string kind = argc == 3 ? argv[1] : "";
    if (kind != "bmp" && kind != "tiff") {
        std::fprintf(stderr, "usage: image_seeds bmp|tiff <folder>\n");
        return 2;
    }
    const std::string folder = argv[2];
    std::error_code error;
    // The error is not looked at: if the folder cannot be made, the files fail to open and are
    // counted.
    std::filesystem::create_directories(folder, error);
    int nFailed = 0;
    if (kind == "bmp") {
        struct BmpKind
        {
            const char* name;
            int bits;
            bool topDown;
            bool rle;
        };
        const BmpKind kinds[] = {{"bilevel", 1, false, false}, {"grey4", 4, false, false},
                                 {"grey8", 8, false, false},   {"grey8_topdown", 8, true, false},
                                 {"rle8", 8, false, true},     {"colour24", 24, false, false},
                                 {"colour32", 32, true, false}};
        // A failed file adds one and the loop goes on, so the others are still written.
        for (const BmpKind& k : kinds)
            nFailed += !Save(folder + "/" + k.name + ".bmp", Bmp(k.bits, k.topDown, k.rle));
        return nFailed == 0 ? 0 : 1;
    }
    TIFFSetErrorHandler(&Quiet);
    TIFFSetWarningHandler(&Quiet);
    const TiffKind kinds[] = {
        {"bilevel", 1, 1, PHOTOMETRIC_MINISWHITE, COMPRESSION_NONE, false, false},
        {"bilevel_g3", 1, 1, PHOTOMETRIC_MINISWHITE, COMPRESSION_CCITTFAX3, false, false},
        {"bilevel_g4", 1, 1, PHOTOMETRIC_MINISWHITE, COMPRESSION_CCITTFAX4, false, false},
        {"bilevel_packbits", 1, 1, PHOTOMETRIC_MINISWHITE, COMPRESSION_PACKBITS, false, false},
        {"bilevel_lzw", 1, 1, PHOTOMETRIC_MINISWHITE, COMPRESSION_LZW, false, false},
        {"grey8", 8, 1, PHOTOMETRIC_MINISBLACK, COMPRESSION_NONE, false, false},
        {"grey8_lzw", 8, 1, PHOTOMETRIC_MINISBLACK, COMPRESSION_LZW, false, false},
        {"grey16", 16, 1, PHOTOMETRIC_MINISBLACK, COMPRESSION_NONE, false, false},
        {"palette", 8, 1, PHOTOMETRIC_PALETTE, COMPRESSION_PACKBITS, false, true},
        {"colour", 8, 3, PHOTOMETRIC_RGB, COMPRESSION_NONE, false, false},
        {"colour_lzw", 8, 3, PHOTOMETRIC_RGB, COMPRESSION_LZW, false, false},
        {"colour_deflate", 8, 3, PHOTOMETRIC_RGB, COMPRESSION_ADOBE_DEFLATE, false, false},
        {"colour_tiled", 8, 3, PHOTOMETRIC_RGB, COMPRESSION_NONE, true, false},
        {"colour_alpha", 8, 4, PHOTOMETRIC_RGB, COMPRESSION_LZW, false, false},
        {"grey_jpeg", 8, 1, PHOTOMETRIC_MINISBLACK, COMPRESSION_JPEG, false, false},
        {"colour_jpeg", 8, 3, PHOTOMETRIC_RGB, COMPRESSION_JPEG, false, false},
    };
    for (const TiffKind& k : kinds)
        nFailed += !WriteTiff(folder + "/" + k.name + ".tif", k, 1);
    // Index 2 is the Group 4 entry, so the order of the table matters here.
    nFailed += !WriteTiff(folder + "/two_pages_g4.tif", kinds[2], 2);
    return nFailed == 0 ? 0 : 1;
}
