/*
 * Reads and writes TIFF and BMP images as shells, growable arrays that own their page records. The
 * whole-file readers try BMP first, because its two-byte signature rejects other files cheaply,
 * and then libtiff; the bilevel variants cut each page to black and white on the way. The savers
 * write to a temporary file beside the target and rename it only after the file has been closed
 * without a detected error, so a failed save leaves the old file in place. The clock, the decode
 * counter and libtiff's message handlers are shared by the whole process.
 */
#include "ImageFiles.h"

#include "IO/FileModes.h"
#include "ThresholdDlg.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <tiffio.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

namespace bv {

namespace imagefiles_detail {

// The Software tag of every TIFF written.
constexpr char kSoftwareText[] = "KORVU";
// Page pointers added each time a shell's array is full.
constexpr int kShellGrowth = 128;
constexpr size_t kBmpFileHeader = 14;
constexpr size_t kBmpInfoHeader = 40;
// Largest BMP file read into memory.
constexpr std::int64_t kMaxBmpFile = kMaxDibPixelBytes + (std::int64_t(1) << 20);

// Time source for the DateTime tag; null means the system clock.
std::atomic<ImageClock> g_clock{nullptr};
// Goes up for each page ReadTiffPage starts on, including those it then refuses.
std::atomic<long long> g_nPageDecodes{0};

// The text is expanded here because the arguments arrive as a va_list. It is then passed on as
// data for "%s", so a percent sign in it, from a file name for instance, is not taken as a format.
// Text beyond 1023 characters is cut off.
void ForwardTiffMessage(int nLevel, const char* lpszModule, const char* lpszFormat, va_list args)
{
    char text[1024];
    if (lpszFormat)
        std::vsnprintf(text, sizeof(text), lpszFormat, args);
    else
        text[0] = 0;
    ReportImageMessage(lpszModule ? lpszModule : "", nLevel, "%s", text);
}

void TiffError(const char* lpszModule, const char* lpszFormat, va_list args)
{
    ForwardTiffMessage(1, lpszModule, lpszFormat, args);
}

void TiffWarning(const char* lpszModule, const char* lpszFormat, va_list args)
{
    ForwardTiffMessage(2, lpszModule, lpszFormat, args);
}

// libtiff's handlers are process-wide: set once, never swapped, since
// recognition workers read files at the same time.
void InstallTiffHandlers()
{
    static std::once_flag once;
    std::call_once(once, [] {
        TIFFSetErrorHandler(&TiffError);
        TIFFSetWarningHandler(&TiffWarning);
    });
}

// Builds the value byte by byte, so neither the alignment of p nor the host's byte order matters.
// The caller must make sure four bytes are there.
std::uint32_t Le32(const unsigned char* p)
{
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}

std::uint16_t Le16(const unsigned char* p)
{
    return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}

void PutLe32(unsigned char* p, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<unsigned char>(v >> (8 * i));
}

// Adds the three colour bytes of a four-byte palette entry as a rough brightness, from 0 to 765;
// the fourth byte is left out.
int PaletteSum(const unsigned char* pEntry)
{
    return pEntry[0] + pEntry[1] + pEntry[2];
}

// A resolution value that converts to int safely.
float SaneResolution(float value)
{
    // Written as a negated comparison so that NaN, which fails every comparison, ends up as 0
    // together with zero and negative values.
    if (!(value > 0.0f))
        return 0.0f;
    return std::min(value, 1.0e6f);
}

// Horizontal and vertical dots per inch of the current directory.
void ReadTiffResolution(TIFF* pTiff, std::uint32_t nWidth, int* pXDpi, int* pYDpi)
{
    float x = 0.0f;
    float y = 0.0f;
    if (TIFFGetField(pTiff, TIFFTAG_XRESOLUTION, &x) != 1)
        x = 0.0f;
    if (TIFFGetField(pTiff, TIFFTAG_YRESOLUTION, &y) != 1)
        y = 0.0f;
    x = SaneResolution(x);
    y = SaneResolution(y);
    std::uint16_t nUnit = 0;
    if (TIFFGetField(pTiff, TIFFTAG_RESOLUTIONUNIT, &nUnit) == 1) {
        // Without a unit the two values only give a ratio, so the vertical figure is taken as a
        // quarter of the pixel width and the horizontal one is scaled from it. A width of 1600
        // with x = 1 and y = 2 gives 200 by 400; with no y both become 400.
        if (nUnit == RESUNIT_NONE) {
            const float quarter = float(nWidth / 4);
            x = y > 0.0f ? SaneResolution(quarter * x / y) : quarter;
            y = quarter;
        } else if (nUnit == RESUNIT_CENTIMETER) {
            // Dots per centimetre become dots per inch: 100 becomes 254. The cap is applied again
            // because the product can exceed it.
            x = SaneResolution(x * 2.54f);
            y = SaneResolution(y * 2.54f);
        }
    }
    *pXDpi = x == 0.0f ? 200 : static_cast<int>(x);
    *pYDpi = y == 0.0f ? 200 : static_cast<int>(y);
    // A fraction such as 0.5 passes the zero test above but truncates to 0, so the default of 200
    // is applied once more.
    if (*pXDpi == 0)
        *pXDpi = 200;
    if (*pYDpi == 0)
        *pYDpi = 200;
}

// A temporary file beside the target that takes the target's place only
// when it is complete.
class TemporaryTarget
{
public:
    // Creates the file straight away to reserve a unique name, then closes it so that libtiff or
    // stdio can reopen it by path. It lies in the target's own directory because a rename cannot
    // cross file systems. If it cannot be created, m_temp stays empty and IsValid() is false.
    explicit TemporaryTarget(const char* lpszTarget) : m_target(QString::fromUtf8(lpszTarget))
    {
        const QFileInfo info(m_target);
        QTemporaryFile file(info.absolutePath() + QStringLiteral("/.") + info.fileName() + QStringLiteral(".XXXXXX"));
        // The file has to outlive this local object; from here on the destructor or Commit()
        // decides what becomes of it.
        file.setAutoRemove(false);
        if (file.open()) {
            m_temp = file.fileName();
            file.close();
        }
    }
    // Removes the file on every path that did not commit, so callers can simply return on error.
    ~TemporaryTarget()
    {
        if (!m_temp.isEmpty())
            QFile::remove(m_temp);
    }
    // Two copies would both try to remove or rename the same file.
    TemporaryTarget(const TemporaryTarget&) = delete;
    TemporaryTarget& operator=(const TemporaryTarget&) = delete;

    bool IsValid() const { return !m_temp.isEmpty(); }
    std::string Path() const { return std::string(QFile::encodeName(m_temp).constData()); }
    // Renames the temporary file over the target; false leaves the target
    // as it was.
    bool Commit()
    {
        // A replaced file keeps its permissions; a new one gets the mode the
        // user's umask gives.
        if (QFile::exists(m_target))
            QFile::setPermissions(m_temp, QFile::permissions(m_target));
        else
            ApplyNewFileMode(QFile::encodeName(m_temp).constData());
        // rename() replaces an existing target in one step. The writer must have closed the file
        // before this, or buffered data could still be missing from it.
        if (std::rename(QFile::encodeName(m_temp).constData(), QFile::encodeName(m_target).constData()) != 0)
            return false;
        // The temporary name no longer exists; clearing it stops the destructor from removing
        // anything.
        m_temp.clear();
        return true;
    }

private:
    // The path the caller asked for.
    QString m_target;
    // The temporary file's path; empty when creation failed or after a successful commit.
    QString m_temp;
};

// Writes every page as one directory with the compression; -4 for a
// format code that has none.
int CompressionOfFormat(int nFormat)
{
    // The Tiff and Save codes of a kind lead to the same libtiff constant. Those constants are
    // positive, so a negative result can only mean an unknown code.
    switch (nFormat) {
    case kImageFormatTiffNone:
    case kImageFormatSaveNone: return COMPRESSION_NONE;
    case kImageFormatTiffG4:
    case kImageFormatSaveG4: return COMPRESSION_CCITTFAX4;
    case kImageFormatTiffLzw:
    case kImageFormatSaveLzw: return COMPRESSION_LZW;
    case kImageFormatTiffPackBits:
    case kImageFormatSavePackBits: return COMPRESSION_PACKBITS;
    default: return -4;
    }
}

// Moves the page into a new shell. On success the shell owns the pixels and the caller must not
// free them; on failure they are freed here and null is returned, so in both cases the caller is
// done with the page.
ImageShell* ShellOfOnePage(DibImage& page)
{
    ImageShell* pShell = NewImageShell();
    if (!pShell || AddImage(pShell, &page) != 0) {
        FreeDibImageData(&page);
        FreeImageShell(pShell);
        return nullptr;
    }
    return pShell;
}

// Replaces a page by its bilevel form: gray cut by the page's light at the
// automatic level (or the asked one), colour and 16-bit made gray first.
// A page stored in 8-bit gray is handed to pGray when that is given instead
// of being freed. False for other types.
bool MakeBilevel(DibImage* pPage, bool bAsk, DibImage* pGray = nullptr)
{
    // Taken before any conversion, because the test on pGray below needs to know how the page was
    // stored, not what it has become.
    const int nType = GetDibImageType(pPage);
    if (nType == DIB_BILEVEL)
        return true;
    if (nType != DIB_GRAY8) {
        if (nType != DIB_RGB24 && nType != DIB_RGB32 && nType != DIB_16BIT)
            return false;
        if (ConvertImageToGray(pPage) != 0)
            return false;
    }
    // When asking, the level computed from this page is passed to AskThresholdLevel; otherwise the
    // fixed automatic constant is used.
    const int nLevel = bAsk ? AskThresholdLevel(ComputeGrayPageLevel(pPage)) : kAutomaticGrayLevel;
    DibImage bilevel{};
    if (ThresholdGrayPage(&bilevel, pPage, nLevel) != 0) {
        FreeDibImageData(&bilevel);
        return false;
    }
    // What pGray held before is freed first, then it takes over the gray pixels. A page that was
    // colour or 16-bit does not get here, so its converted gray form is freed and pGray stays
    // unchanged.
    if (pGray && nType == DIB_GRAY8) {
        FreeDibImageData(pGray);
        *pGray = *pPage;
    } else {
        FreeDibImageData(pPage);
    }
    *pPage = bilevel;
    // Success leaves the page owning new bilevel pixels. After a false result the page may already
    // have been converted to gray, and the caller still has to free it.
    return true;
}

// Reads from the file's current directory onwards and is all or nothing: one page that cannot be
// read or made bilevel discards the pages gathered so far and gives null. The file stays open for
// the caller to close.
ImageShell* ReadTiffPagesWith(TiffFile* pFile, bool bBilevel, bool bAsk)
{
    if (!pFile || pFile->writing)
        return nullptr;
    ImageShell* pShell = NewImageShell();
    if (!pShell)
        return nullptr;
    for (;;) {
        DibImage page{};
        if (ReadTiffPage(pFile, &page) != 0 || (bBilevel && !MakeBilevel(&page, bAsk))) {
            FreeDibImageData(&page);
            FreeImageShell(pShell);
            return nullptr;
        }
        // AddImage takes the pixels only when it succeeds, so after a failure the page has to be
        // freed separately from the shell.
        if (AddImage(pShell, &page) != 0) {
            FreeDibImageData(&page);
            FreeImageShell(pShell);
            return nullptr;
        }
        if (NextTiffPage(pFile) != 1)
            return pShell;
    }
}

ImageShell* ReadTiffPath(const char* lpszPath, bool bBilevel, bool bAsk, int* pCode)
{
    TiffFile* pFile = OpenTiffFile(lpszPath, 0);
    if (!pFile)
        return nullptr;
    // The code is the raw compression tag of the first directory. It must be fetched before the
    // pages are read, since that moves libtiff on to later directories. When the file does not
    // open, *pCode keeps the value it had, which ReadImageFile relies on.
    std::uint16_t nCompression = COMPRESSION_NONE;
    TIFFGetFieldDefaulted(pFile->tiff, TIFFTAG_COMPRESSION, &nCompression);
    if (pCode)
        *pCode = nCompression;
    ImageShell* pShell = ReadTiffPagesWith(pFile, bBilevel, bAsk);
    CloseTiffFile(pFile);
    return pShell;
}

// The whole file, or false; a file that does not start with "BM" is not
// read further.
bool ReadBmpFileBytes(const char* lpszPath, std::vector<unsigned char>& bytes)
{
    if (!lpszPath || !*lpszPath)
        return false;
    std::FILE* pFile = std::fopen(lpszPath, "rb");
    if (!pFile)
        return false;
    bool bRead = false;
    unsigned char magic[2] = {};
    // Checking the signature before measuring the file means a large TIFF tried as a BMP costs a
    // two-byte read instead of a full load.
    if (std::fread(magic, 1, 2, pFile) == 2 && magic[0] == 'B' && magic[1] == 'M' &&
        std::fseek(pFile, 0, SEEK_END) == 0) {
        const long length = std::ftell(pFile);
        // The upper limit allows one mebibyte for headers and palette on top of the largest pixel
        // block.
        if (length > 0 && length <= kMaxBmpFile && std::fseek(pFile, 0, SEEK_SET) == 0) {
            bytes.resize(size_t(length));
            bRead = std::fread(bytes.data(), 1, bytes.size(), pFile) == bytes.size();
        }
    }
    std::fclose(pFile);
    return bRead;
}

} // namespace imagefiles_detail

using namespace imagefiles_detail;

// Returns the clock it replaces, so a caller can put it back; passing null returns to the system
// time.
ImageClock SetImageClock(ImageClock clock)
{
    return g_clock.exchange(clock);
}

// --- shell ---------------------------------------------------------------------

ImageShell* NewImageShell()
{
    // Zeroed memory is a valid empty shell: no pages, capacity 0 and a null array that the first
    // AddImage can hand to realloc.
    return static_cast<ImageShell*>(std::calloc(1, sizeof(ImageShell)));
}

// Copies the page record but not its pixels, so after a 0 result the shell owns them and the
// caller must drop its copy without freeing it. After -1 they still belong to the caller.
int AddImage(ImageShell* pShell, DibImage* pPage)
{
    if (!pShell || !pPage)
        return -1;
    if (pShell->count >= pShell->capacity) {
        const int nCapacity = pShell->capacity + kShellGrowth;
        // The result goes into its own variable because a failed realloc leaves the old array
        // valid, and the shell must keep pointing at it.
        auto* pPages = static_cast<DibImage**>(std::realloc(pShell->pages, sizeof(DibImage*) * size_t(nCapacity)));
        if (!pPages) {
            ReportImageError("AddImage", "Out of memory");
            return -1;
        }
        pShell->pages = pPages;
        pShell->capacity = nCapacity;
    }
    DibImage* pRecord = NewDibImage();
    if (!pRecord) {
        ReportImageError("PutInShell", "Out of memory");
        return -1;
    }
    *pRecord = *pPage;
    pShell->pages[pShell->count++] = pRecord;
    return 0;
}

// The pointer stays owned by the shell and is valid until FreeImageShell; an index out of range
// gives null.
DibImage* GetShellPage(const ImageShell* pShell, int nIndex)
{
    if (!pShell || nIndex < 0 || nIndex >= pShell->count)
        return nullptr;
    return pShell->pages[nIndex];
}

int GetShellPageCount(const ImageShell* pShell)
{
    return pShell ? pShell->count : 0;
}

// Frees the pages along with the shell. A caller that wants to keep a page's contents must first
// empty its record, as ReadImagePageAsBilevel does.
void FreeImageShell(ImageShell* pShell)
{
    if (!pShell)
        return;
    for (int i = 0; i < pShell->count; ++i)
        FreeDibImage(pShell->pages[i]);
    std::free(pShell->pages);
    std::free(pShell);
}

// --- TIFF ------------------------------------------------------------------------

TiffFile* OpenTiffFile(const char* lpszPath, int bWriting)
{
    // Returns null on any failure. Opening for writing truncates the file at once, which is why
    // the savers here pass a temporary path and not the real target.
    if (!lpszPath || !*lpszPath)
        return nullptr;
    // Must come before TIFFOpen so that messages about opening are forwarded too.
    InstallTiffHandlers();
    TIFF* pTiff = TIFFOpen(lpszPath, bWriting ? "w" : "r");
    if (!pTiff)
        return nullptr;
    auto* pFile = static_cast<TiffFile*>(std::calloc(1, sizeof(TiffFile)));
    if (!pFile) {
        TIFFClose(pTiff);
        return nullptr;
    }
    pFile->tiff = pTiff;
    pFile->writing = bWriting ? 1 : 0;
    return pFile;
}

// Closing a file opened for writing flushes it, so the savers call this before they commit.
void CloseTiffFile(TiffFile* pFile)
{
    if (!pFile)
        return;
    if (pFile->tiff)
        TIFFClose(pFile->tiff);
    std::free(pFile);
}

namespace imagefiles_detail {

// The tags of the current directory that decide how its page is read.
struct TiffPageTags
{
    std::uint32_t height = 0;
    std::uint32_t width = 0;
    // Zero is libtiff's value for min-is-white, so a page without this tag is not inverted.
    std::uint16_t photometric = 0;
    std::uint16_t planar = PLANARCONFIG_CONTIG;
    std::uint16_t bits = 1;
    std::uint16_t samples = 1;
    std::uint16_t orientation = ORIENTATION_TOPLEFT;
};

// 0 when the current directory holds a page the reader can decode, -4 for an
// unsupported sample layout, -1 for a broken one. Nothing is decoded.
int ReadTiffPageTags(TIFF* pTiff, TiffPageTags& tags)
{
    // A missing length or width leaves the field at 0, which the range test further down refuses.
    TIFFGetField(pTiff, TIFFTAG_IMAGELENGTH, &tags.height);
    TIFFGetField(pTiff, TIFFTAG_IMAGEWIDTH, &tags.width);
    TIFFGetField(pTiff, TIFFTAG_PHOTOMETRIC, &tags.photometric);
    if (TIFFGetField(pTiff, TIFFTAG_PLANARCONFIG, &tags.planar) != 1)
        tags.planar = PLANARCONFIG_CONTIG;
    if (TIFFGetField(pTiff, TIFFTAG_BITSPERSAMPLE, &tags.bits) != 1)
        tags.bits = 1;
    if (tags.bits != 1 && tags.bits != 8)
        return -4;
    TIFFGetFieldDefaulted(pTiff, TIFFTAG_SAMPLESPERPIXEL, &tags.samples);
    // Several samples per pixel are accepted only at 8 bits, where one to four of them map to a
    // page type in ReadTiffPage.
    if (tags.samples < 1 || tags.samples > 4 || (tags.bits == 1 && tags.samples != 1))
        return -4;
    TIFFGetFieldDefaulted(pTiff, TIFFTAG_ORIENTATION, &tags.orientation);
    // Both sizes are later cast to int, so larger values are refused here.
    if (tags.width < 1 || tags.height < 1 || tags.width > 0x7FFFFFFFu || tags.height > 0x7FFFFFFFu)
        return -1;
    return TIFFScanlineSize(pTiff) > 0 ? 0 : -1;
}

} // namespace imagefiles_detail

// Decodes the file's current directory into pPage, which the caller then owns. Returns 0, -4 for a
// sample layout that is not supported or -1 for other failures; once the pixels are allocated,
// each failure path frees them.
int ReadTiffPage(TiffFile* pFile, DibImage* pPage)
{
    if (!pFile || !pFile->tiff || !pPage)
        return -1;
    g_nPageDecodes.fetch_add(1, std::memory_order_relaxed);
    TIFF* pTiff = pFile->tiff;
    TiffPageTags tags;
    const int nTags = ReadTiffPageTags(pTiff, tags);
    if (nTags != 0)
        return nTags;
    const std::uint32_t nHeight = tags.height;
    const std::uint32_t nWidth = tags.width;
    const std::uint16_t nPhotometric = tags.photometric;
    const std::uint16_t nPlanar = tags.planar;
    const std::uint16_t nBits = tags.bits;
    const std::uint16_t nSamples = tags.samples;
    const std::uint16_t nOrientation = tags.orientation;

    int nXDpi = 0;
    int nYDpi = 0;
    ReadTiffResolution(pTiff, nWidth, &nXDpi, &nYDpi);

    // The sample count picks the type at 8 bits: 1 is gray, 2 is 16-bit, 3 is 24-bit and 4 is
    // 32-bit.
    int nType = DIB_BILEVEL;
    if (nBits == 8)
        nType = nSamples == 1 ? DIB_GRAY8 : nSamples == 2 ? DIB_16BIT : nSamples == 3 ? DIB_RGB24 : DIB_RGB32;
    // Height x stride is checked in 64 bits before anything is allocated.
    if (AllocDibHeader(pPage, int(nHeight), int(nWidth), nType) != 0)
        return -1;
    SetImageXDpi(pPage, nXDpi);
    SetImageYDpi(pPage, nYDpi);

    const bool bUpsideDown = nOrientation == ORIENTATION_BOTLEFT;
    const int h = int(nHeight);
    const tmsize_t nLine = TIFFScanlineSize(pTiff);
    if (nLine <= 0) {
        FreeDibImageData(pPage);
        return -1;
    }
    std::vector<unsigned char> line(static_cast<size_t>(nLine));
    // Interleaved samples already lie in the order of the page's row, so whole lines can be
    // copied. A one-bit page has a single sample, so its planar setting makes no difference.
    if (nPlanar != PLANARCONFIG_SEPARATE || nBits == 1) {
        if (nOrientation != ORIENTATION_TOPLEFT && nOrientation != ORIENTATION_BOTLEFT)
            ReportImageMessage("LoadTiff", 2, "Orientation non geree: %d", int(nOrientation));
        // A libtiff line and a page row can differ in length, the latter through padding; the
        // smaller size keeps the copy inside both buffers.
        const size_t nCopy = std::min(line.size(), size_t(pPage->stride));
        for (int i = 0; i < h; ++i) {
            if (TIFFReadScanline(pTiff, line.data(), std::uint32_t(i), 0) < 0) {
                FreeDibImageData(pPage);
                return -1;
            }
            unsigned char* pRow = GetImageRow(pPage, bUpsideDown ? h - 1 - i : i);
            std::memcpy(pRow, line.data(), nCopy);
        }
    } else {
        const size_t nCopy = std::min(line.size(), size_t(nWidth));
        // Each sample has its own plane in the file, so the planes form the outer loop and the
        // lines of each are read in ascending order, as compressed data requires.
        for (std::uint16_t s = 0; s < nSamples; ++s)
            for (int j = 0; j < h; ++j) {
                if (TIFFReadScanline(pTiff, line.data(), std::uint32_t(j), s) < 0) {
                    FreeDibImageData(pPage);
                    return -1;
                }
                unsigned char* pRow = GetImageRow(pPage, bUpsideDown ? h - 1 - j : j);
                // Spreads one plane over the interleaved row: with three samples, plane 1 of pixel
                // 2 lands at byte 1 + 3 * 2 = 7.
                for (size_t k = 0; k < nCopy; ++k)
                    pRow[s + size_t(nSamples) * k] = line[k];
            }
    }
    // Bilevel pages use a set bit for black, the convention WriteTiffPage declares as
    // min-is-white, so a file with the opposite meaning is inverted.
    if (nPhotometric == PHOTOMETRIC_MINISBLACK && nType == DIB_BILEVEL)
        InvertDibImage(pPage);
    return 0;
}

// Moves to the following directory without decoding it. Gives 1 when one was loaded, 0 when none
// was, and a negative value for a null file or one open for writing.
int NextTiffPage(TiffFile* pFile)
{
    if (!pFile || !pFile->tiff)
        return -1;
    if (pFile->writing) {
        ReportImageMessage("NextTIFFImage", 1, "fichier TIFF pas en lecture");
        return -4;
    }
    return TIFFReadDirectory(pFile->tiff) == 1 ? 1 : 0;
}

// Counts directories without checking that their pages can be decoded; CountImageFilePages does
// check.
int CountTiffPages(const char* lpszPath)
{
    TiffFile* pFile = OpenTiffFile(lpszPath, 0);
    if (!pFile)
        return -1;
    const tdir_t nCount = TIFFNumberOfDirectories(pFile->tiff);
    CloseTiffFile(pFile);
    return nCount > 0 && nCount <= 0x7FFFFFFF ? int(nCount) : -1;
}

// nIndex counts from 0, unlike the page numbers taken by ReadImagePageAsBilevel and
// ReadImagePageHeader.
int ReadTiffPageAt(const char* lpszPath, int nIndex, DibImage* pPage)
{
    if (!pPage || nIndex < 0)
        return -1;
    TiffFile* pFile = OpenTiffFile(lpszPath, 0);
    if (!pFile)
        return -1;
    // Only this page's directory is read, not the pages before it.
    int nResult = -1;
    if (TIFFSetDirectory(pFile->tiff, tdir_t(nIndex)) == 1)
        nResult = ReadTiffPage(pFile, pPage);
    CloseTiffFile(pFile);
    return nResult;
}

long long ImagePageDecodeCount()
{
    // Relaxed order is enough, since the number guards no other data.
    return g_nPageDecodes.load(std::memory_order_relaxed);
}

ImageShell* ReadTiffPages(TiffFile* pFile)
{
    return ReadTiffPagesWith(pFile, false, false);
}

ImageShell* ReadTiffPagesAsBilevel(TiffFile* pFile, int bAskThreshold)
{
    return ReadTiffPagesWith(pFile, true, bAskThreshold != 0);
}

ImageShell* ReadTiffFileAsBilevel(const char* lpszPath, int bAskThreshold)
{
    return ReadTiffPath(lpszPath, true, bAskThreshold != 0, nullptr);
}

// Sets the tags and scan lines of the current directory but does not finish it: the caller must
// follow a 0 result with TIFFWriteDirectory. Only bilevel and 8-bit gray pages are taken.
int WriteTiffPage(TiffFile* pFile, DibImage* pPage, int nCompression)
{
    if (!pFile || !pFile->tiff || !pPage || !pPage->header)
        return -1;
    const int nType = GetDibImageType(pPage);
    // This refusal comes before any tag is set, so SaveImageShell can skip the page and use the
    // same directory for the next one.
    if (nType != DIB_BILEVEL && nType != DIB_GRAY8) {
        ReportImageMessage("CompressTIFF", 1, "Ne gere pas ce type d'image");
        return -4;
    }
    TIFF* pTiff = pFile->tiff;
    const bool bBilevel = nType == DIB_BILEVEL;
    const int w = GetImageWidth(pPage);
    const int h = GetImageHeight(pPage);
    TIFFSetField(pTiff, TIFFTAG_IMAGEWIDTH, std::uint32_t(w));
    TIFFSetField(pTiff, TIFFTAG_IMAGELENGTH, std::uint32_t(h));
    TIFFSetField(pTiff, TIFFTAG_COMPRESSION, std::uint16_t(nCompression));
    TIFFSetField(pTiff, TIFFTAG_PLANARCONFIG, std::uint16_t(PLANARCONFIG_CONTIG));
    TIFFSetField(pTiff, TIFFTAG_SAMPLESPERPIXEL, std::uint16_t(1));
    TIFFSetField(pTiff, TIFFTAG_BITSPERSAMPLE, std::uint16_t(bBilevel ? 1 : 8));
    // A set bit means black in bilevel pages, while 0 means black in gray ones, hence the two
    // settings.
    TIFFSetField(pTiff, TIFFTAG_PHOTOMETRIC,
                 std::uint16_t(bBilevel ? PHOTOMETRIC_MINISWHITE : PHOTOMETRIC_MINISBLACK));
    // The whole page goes into one strip.
    TIFFSetField(pTiff, TIFFTAG_ROWSPERSTRIP, std::uint32_t(h));
    const ImageClock clock = g_clock.load();
    const std::time_t now = clock ? clock() : std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char dateTime[64];
    // The TIFF DateTime layout, with colons in the date too. struct tm counts years from 1900 and
    // months from 0, so tm_mon 0 is printed as 01.
    std::snprintf(dateTime, sizeof(dateTime), "%04d:%02d:%02d %02d:%02d:%02d", local.tm_year + 1900,
                  local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    TIFFSetField(pTiff, TIFFTAG_DATETIME, dateTime);
    TIFFSetField(pTiff, TIFFTAG_SOFTWARE, kSoftwareText);
    const int nXDpi = GetImageXDpi(pPage);
    const int nYDpi = GetImageYDpi(pPage);
    // Written as a pair or not at all; ReadTiffResolution falls back to 200 when both are absent.
    // No unit tag is set, and the TIFF default for it is the inch.
    if (nXDpi != 0 && nYDpi != 0) {
        TIFFSetField(pTiff, TIFFTAG_XRESOLUTION, float(nXDpi));
        TIFFSetField(pTiff, TIFFTAG_YRESOLUTION, float(nYDpi));
    }
    // libtiff may work in the buffer it is given; the page stays untouched.
    std::vector<unsigned char> line(size_t(pPage->stride));
    for (int y = 0; y < h; ++y) {
        std::memcpy(line.data(), GetImageRow(pPage, y), line.size());
        if (TIFFWriteScanline(pTiff, line.data(), std::uint32_t(y), 0) < 0)
            return -1;
    }
    return 0;
}

// Any format other than kImageFormatSaveNone is written as G4. Returns -5 when the temporary file
// cannot be created or opened, the result of WriteTiffPage when the page is refused or fails, and
// -1 when finishing or renaming fails.
int SaveSinglePageTiff(const char* lpszPath, DibImage* pPage, int nFormat)
{
    if (!lpszPath || !*lpszPath || !pPage)
        return -1;
    TemporaryTarget target(lpszPath);
    TiffFile* pFile = target.IsValid() ? OpenTiffFile(target.Path().c_str(), 1) : nullptr;
    if (!pFile)
        return -5;
    const int nResult =
        WriteTiffPage(pFile, pPage, nFormat == kImageFormatSaveNone ? COMPRESSION_NONE : COMPRESSION_CCITTFAX4);
    // The directory is written explicitly because TIFFClose returns nothing and could not report a
    // failure.
    const bool bWritten = nResult == 0 && TIFFWriteDirectory(pFile->tiff) == 1;
    CloseTiffFile(pFile);
    if (nResult != 0)
        return nResult;
    return bWritten && target.Commit() ? 0 : -1;
}

// Saves the shell as one multi-page TIFF, or passes it to WriteBmpFile, which writes just the
// first page and reports errors as -2. The shell remains the caller's.
int SaveImageShell(const char* lpszPath, ImageShell* pShell, int nFormat)
{
    if (!lpszPath || !*lpszPath || !pShell)
        return -1;
    if (nFormat == kImageFormatBmp)
        return WriteBmpFile(lpszPath, pShell);
    const int nCompression = CompressionOfFormat(nFormat);
    if (nCompression < 0)
        return -4;
    // The code for a file that cannot be opened depends on the compression: -1 for G4, -5 for the
    // others.
    const int nRefused = nCompression == COMPRESSION_CCITTFAX4 ? -1 : -5;
    TemporaryTarget target(lpszPath);
    TiffFile* pFile = target.IsValid() ? OpenTiffFile(target.Path().c_str(), 1) : nullptr;
    if (!pFile)
        return nRefused;
    bool bFailed = false;
    int nWritten = 0;
    for (int i = 0; i < pShell->count && !bFailed; ++i) {
        const int nResult = WriteTiffPage(pFile, pShell->pages[i], nCompression);
        // A page of a type TIFF writing does not take is left out and the rest are still saved. If
        // that leaves no page at all, the save fails with -1 and the target is not touched.
        if (nResult == -4)
            continue;
        bFailed = nResult != 0 || TIFFWriteDirectory(pFile->tiff) != 1;
        ++nWritten;
    }
    CloseTiffFile(pFile);
    if (bFailed || nWritten == 0 || !target.Commit())
        return -1;
    return 0;
}

// Saves pages that do not belong to a shell. They are cloned because FreeImageShell frees the
// pixels it holds, and the caller's pages must survive. With nCount 0 the shell is empty and
// SaveImageShell reports the failure.
int SaveImagePages(const char* lpszPath, DibImage** ppPages, int nCount, int nFormat)
{
    if (!lpszPath || !ppPages)
        return -4;
    ImageShell* pShell = NewImageShell();
    if (!pShell)
        return -1;
    for (int i = 0; i < nCount; ++i) {
        DibImage copy{};
        const int nResult = CloneDibImage(&copy, ppPages[i]);
        if (nResult != 0 || AddImage(pShell, &copy) != 0) {
            FreeDibImageData(&copy);
            FreeImageShell(pShell);
            return nResult != 0 ? nResult : -1;
        }
    }
    const int nResult = SaveImageShell(lpszPath, pShell, nFormat);
    FreeImageShell(pShell);
    return nResult;
}

// --- BMP -------------------------------------------------------------------------

ImageShell* ReadBmpBytes(const unsigned char* pData, size_t nSize, int* pCode)
{
    if (pCode)
        *pCode = kImageFormatBmp;
    if (!pData || nSize < kBmpFileHeader + kBmpInfoHeader)
        return nullptr;
    // The letters "BM" read with the low byte first: 'B' is 0x42 and 'M' is 0x4D.
    if (Le16(pData) != 0x4D42)
        return nullptr;
    // File fields are widened to 64 bits so that sums such as header size plus 14 cannot wrap.
    const std::uint64_t bfSize = Le32(pData + 2);
    const std::uint64_t bfOffBits = Le32(pData + 10);
    const unsigned char* pInfo = pData + kBmpFileHeader;
    const std::uint64_t biSize = Le32(pInfo);
    const std::int32_t biWidth = std::int32_t(Le32(pInfo + 4));
    const std::int32_t biHeight = std::int32_t(Le32(pInfo + 8));
    const int biBitCount = Le16(pInfo + 14);
    const std::uint32_t biCompression = Le32(pInfo + 16);
    const std::int32_t biXPelsPerMeter = std::int32_t(Le32(pInfo + 24));
    const std::int32_t biYPelsPerMeter = std::int32_t(Le32(pInfo + 28));
    // The colour table follows the information header of its own size.
    const std::uint64_t paletteStart = kBmpFileHeader + std::max<std::uint64_t>(biSize, kBmpInfoHeader);
    // Bytes after the declared size are accepted, but a declared size beyond the data is not. The
    // pixels must start behind the information header and before the end.
    if (bfSize > nSize || bfOffBits >= nSize || bfOffBits < paletteStart)
        return nullptr;
    if (biCompression != 0) {
        if (pCode)
            *pCode = kImageFormatBmpCompressed;
        return nullptr;
    }
    int nType = -1;
    switch (biBitCount) {
    case 1: nType = DIB_BILEVEL; break;
    case 4: nType = DIB_4BIT; break;
    case 8: nType = DIB_PALETTE8; break;
    case 16: nType = DIB_16BIT; break;
    case 24: nType = DIB_RGB24; break;
    case 32: nType = DIB_RGB32; break;
    default: return nullptr;
    }
    // A negative height marks a top-down BMP, which is not accepted.
    if (biWidth <= 0 || biHeight <= 0)
        return nullptr;
    // Rows are padded to four bytes: 10 pixels at 24 bits are 240 bits, (240 + 31) / 32 = 8 words,
    // so 32 bytes.
    const std::uint64_t stride = ((std::uint64_t(biBitCount) * std::uint64_t(biWidth) + 31) / 32) * 4;
    // Dividing the limit avoids forming a product that might overflow.
    if (std::uint64_t(biHeight) > std::uint64_t(kMaxDibPixelBytes) / stride)
        return nullptr;
    const std::uint64_t pixelBytes = stride * std::uint64_t(biHeight);
    // The subtraction cannot wrap, because the offset was shown above to be smaller than nSize.
    if (nSize - bfOffBits < pixelBytes)
        return nullptr;
    // The polarity test reads two palette entries.
    const bool bPolarity = biBitCount == 1 || biBitCount == 8;
    if (bPolarity && bfOffBits - paletteStart < 8)
        return nullptr;

    DibImage page{};
    if (AllocDibHeader(&page, biHeight, biWidth, nType) != 0)
        return nullptr;
    // Copied as stored, without a detour through whole dots per inch that would round them.
    page.header->biXPelsPerMeter = biXPelsPerMeter;
    page.header->biYPelsPerMeter = biYPelsPerMeter;
    // One block copy works because the file's rows have the bottom-up order and four-byte padding
    // of a DIB.
    std::memcpy(page.bits, pData + bfOffBits, size_t(pixelBytes));
    if (bPolarity) {
        const int nFirst = PaletteSum(pData + paletteStart);
        const int nSecond = PaletteSum(pData + paletteStart + 4);
        // Brings the pixels to the program's polarity. At one bit, entry 0 should be the lighter:
        // black then white sums to 0 < 765, so the page is inverted. At eight bits entry 0 should
        // be the darker: sums of 0 and 3 stay, 765 and 762 are inverted, and so are equal ones.
        if (biBitCount == 1 ? nFirst < nSecond : nFirst >= nSecond)
            InvertDibImage(&page);
    }
    return ShellOfOnePage(page);
}

ImageShell* ReadBmpFile(const char* lpszPath, int* pCode)
{
    if (pCode)
        *pCode = kImageFormatBmp;
    std::vector<unsigned char> bytes;
    if (!ReadBmpFileBytes(lpszPath, bytes))
        return nullptr;
    return ReadBmpBytes(bytes.data(), bytes.size(), pCode);
}

// Takes bilevel and 8-bit gray pages; any other type gives null. The level is always the automatic
// one, and pGray, when given, receives the gray page.
ImageShell* ReadBmpFileAsBilevel(const char* lpszPath, int* pCode, DibImage* pGray)
{
    ImageShell* pShell = ReadBmpFile(lpszPath, pCode);
    if (!pShell)
        return nullptr;
    DibImage* pPage = GetShellPage(pShell, 0);
    const int nType = GetDibImageType(pPage);
    if (nType == DIB_BILEVEL)
        return pShell;
    if (nType != DIB_GRAY8 || !MakeBilevel(pPage, false, pGray)) {
        FreeImageShell(pShell);
        return nullptr;
    }
    return pShell;
}

// Writes only the shell's first page; each failure is reported as -2.
int WriteBmpFile(const char* lpszPath, ImageShell* pShell)
{
    DibImage* pPage = GetShellPage(pShell, 0);
    if (!lpszPath || !*lpszPath || !pPage || !pPage->header || !pPage->bits)
        return -2;
    const BITMAPINFOHEADER& header = *pPage->header;
    const int nBits = header.biBitCount;
    // Four bytes for each possible colour: 8 bytes at 1 bit, 64 at 4 bits, 1024 at 8 bits, and
    // none at higher depths.
    const std::uint64_t paletteBytes = nBits >= 1 && nBits <= 8 ? 4ull << nBits : 0;
    const std::uint64_t pixelBytes =
        ((std::uint64_t(nBits) * std::uint64_t(header.biWidth) + 31) / 32) * 4 * std::uint64_t(header.biHeight);
    unsigned char fileHeader[kBmpFileHeader] = {'B', 'M'};
    // 54 is the 14-byte file header plus the 40-byte information header. An 8-bit page of 10 by 10
    // has 12-byte rows, so the size is 54 + 1024 + 120 = 1198.
    PutLe32(fileHeader + 2, std::uint32_t(54 + paletteBytes + pixelBytes));
    PutLe32(fileHeader + 10, std::uint32_t(54 + paletteBytes));

    TemporaryTarget target(lpszPath);
    if (!target.IsValid())
        return -2;
    std::FILE* pFile = std::fopen(target.Path().c_str(), "wb");
    if (!pFile)
        return -2;
    bool bOk = std::fwrite(fileHeader, 1, sizeof(fileHeader), pFile) == sizeof(fileHeader);
    bOk = bOk && std::fwrite(&header, 1, kBmpInfoHeader, pFile) == kBmpInfoHeader;
    if (bOk && paletteBytes) {
        // The page's own palette, padded to the full table of its depth.
        std::vector<unsigned char> palette(size_t(paletteBytes), 0);
        const size_t nHeld = std::min<size_t>(palette.size(), 4 * size_t(GetDibColorCount(pPage->header)));
        std::memcpy(palette.data(), GetDibPalette(pPage), nHeld);
        bOk = std::fwrite(palette.data(), 1, palette.size(), pFile) == palette.size();
    }
    bOk = bOk && std::fwrite(pPage->bits, 1, size_t(pixelBytes), pFile) == size_t(pixelBytes);
    // fclose stands first so that it runs even after a failed write; its result also reveals data
    // that could not be flushed.
    bOk = std::fclose(pFile) == 0 && bOk;
    return bOk && target.Commit() ? 0 : -2;
}

// --- whole files ------------------------------------------------------------------

ImageShell* ReadImageFile(const char* lpszPath, int* pCode)
{
    int nCode = kImageFormatBmp;
    ImageShell* pShell = ReadBmpFile(lpszPath, &nCode);
    if (!pShell)
        pShell = ReadTiffPath(lpszPath, false, false, &nCode);
    if (pCode)
        *pCode = nCode;
    return pShell;
}

ImageShell* ReadImageFileAsBilevel(const char* lpszPath, int bAskThreshold, int* pCode)
{
    int nCode = kImageFormatBmp;
    ImageShell* pShell = ReadBmpFileAsBilevel(lpszPath, &nCode);
    // Only this TIFF path can ask for a level; a BMP was already cut at the automatic one.
    if (!pShell)
        pShell = ReadTiffPath(lpszPath, true, bAskThreshold != 0, &nCode);
    if (pCode)
        *pCode = nCode;
    return pShell;
}

// nPage counts from 1. Returns 0 with pPage owning the bilevel pixels, -2 for a page number the
// file does not have, or -1 when the page cannot be read or converted.
int ReadImagePageAsBilevel(const char* lpszPath, int nPage, int bAskThreshold, DibImage* pPage, DibImage* pGray)
{
    if (!pPage)
        return -1;
    int nCode = kImageFormatBmp;
    // pGray is passed only for page 1, so a request for another page of a BMP does not fill it.
    if (ImageShell* pShell = ReadBmpFileAsBilevel(lpszPath, &nCode, nPage == 1 ? pGray : nullptr)) {
        int nResult = -2;
        if (nPage == 1 && pShell->count >= 1) {
            // The shell gives its page's contents over.
            *pPage = *pShell->pages[0];
            *pShell->pages[0] = DibImage{};
            nResult = 0;
        }
        // For page 1 the record was emptied above, so this frees the shell but not the pixels
        // pPage now holds.
        FreeImageShell(pShell);
        return nResult;
    }
    // Counting first makes it possible to answer -2 for a page past the end, which ReadTiffPageAt
    // would report as -1.
    const int nCount = CountTiffPages(lpszPath);
    if (nCount <= 0)
        return -1;
    if (nPage < 1 || nPage > nCount)
        return -2;
    if (ReadTiffPageAt(lpszPath, nPage - 1, pPage) != 0 || !MakeBilevel(pPage, bAskThreshold != 0, pGray)) {
        FreeDibImageData(pPage);
        return -1;
    }
    return 0;
}

// *pCount is 0 after every failure. A BMP counts as one page if it can be made bilevel, and a
// compressed one has its own error code.
int CountImageFilePages(const char* lpszPath, int* pCount)
{
    if (pCount)
        *pCount = 0;
    int nCode = kImageFormatBmp;
    int nPages = -1;
    if (ImageShell* pShell = ReadBmpFileAsBilevel(lpszPath, &nCode)) {
        nPages = pShell->count;
        FreeImageShell(pShell);
    }
    if (nCode == kImageFormatBmpCompressed)
        return kErrorCompressedBmp;
    if (nPages < 0) {
        // A TIFF's pages are counted from their directories; each must be one
        // the reader can decode, but none is decoded.
        TiffFile* pFile = OpenTiffFile(lpszPath, 0);
        if (!pFile)
            return -1;
        nPages = 0;
        // Opening already loaded the first directory, so it is checked before moving on. One
        // unusable directory makes the whole count fail.
        do {
            TiffPageTags tags;
            if (ReadTiffPageTags(pFile->tiff, tags) != 0) {
                nPages = -1;
                break;
            }
            ++nPages;
        } while (TIFFReadDirectory(pFile->tiff) == 1);
        CloseTiffFile(pFile);
        if (nPages < 0)
            return -1;
    }
    if (pCount)
        *pCount = nPages;
    return 0;
}

// nPage counts from 1, and the outputs, each of which may be null, are written only on success. A
// BMP is loaded in full for this, while for a TIFF only directories are read.
bool ReadImagePageHeader(const char* lpszPath, int nPage, int* pWidth, int* pHeight, int* pXPelsPerMeter,
                         int* pYPelsPerMeter, int* pBitCount)
{
    if (!lpszPath || nPage < 1)
        return false;
    int nWidth = 0;
    int nHeight = 0;
    int nXDpi = 0;
    int nYDpi = 0;
    int nBitCount = 0;
    int nXPels = 0;
    int nYPels = 0;
    int nCode = 0;
    if (ImageShell* pShell = ReadBmpFile(lpszPath, &nCode)) {
        DibImage* pPage = GetShellPage(pShell, 0);
        const bool bFound = nPage == 1;
        if (bFound) {
            nWidth = GetImageWidth(pPage);
            nHeight = GetImageHeight(pPage);
            nXPels = pPage->header->biXPelsPerMeter;
            nYPels = pPage->header->biYPelsPerMeter;
            nBitCount = pPage->header->biBitCount;
        }
        FreeImageShell(pShell);
        // The file is a BMP, so a page other than the first does not exist and trying it as a TIFF
        // would be pointless.
        if (!bFound)
            return false;
    } else {
        TiffFile* pFile = OpenTiffFile(lpszPath, 0);
        if (!pFile)
            return false;
        // Only a page the reader can decode has a header to give.
        TiffPageTags tags;
        const bool bRead =
            TIFFSetDirectory(pFile->tiff, tdir_t(nPage - 1)) == 1 && ReadTiffPageTags(pFile->tiff, tags) == 0;
        if (bRead) {
            ReadTiffResolution(pFile->tiff, tags.width, &nXDpi, &nYDpi);
            nWidth = int(tags.width);
            nHeight = int(tags.height);
            // Converted to pixels per metre so that both file kinds answer in the same unit.
            nXPels = DpiToPelsPerMeter(nXDpi);
            nYPels = DpiToPelsPerMeter(nYDpi);
            // Bits per pixel: 8 bits times 3 samples gives 24.
            nBitCount = int(tags.bits) * int(tags.samples);
        }
        CloseTiffFile(pFile);
        if (!bRead)
            return false;
    }
    if (pWidth)
        *pWidth = nWidth;
    if (pHeight)
        *pHeight = nHeight;
    if (pXPelsPerMeter)
        *pXPelsPerMeter = nXPels;
    if (pYPelsPerMeter)
        *pYPelsPerMeter = nYPels;
    if (pBitCount)
        *pBitCount = nBitCount;
    return true;
}

} // namespace bv
