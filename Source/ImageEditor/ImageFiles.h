// Multi-page image files: the pages of one file (ImageShell), the TIFF
// reader and writers over libtiff, the program's own BMP reader and writer,
// and the format codes callers choose from.
#pragma once

#include "DibImage.h"

#include <ctime>

typedef struct tiff TIFF;

namespace bv {

// Format codes.
constexpr int kImageFormatTiffNone = 1;
constexpr int kImageFormatTiffG4 = 4;
constexpr int kImageFormatTiffLzw = 5;
constexpr int kImageFormatTiffPackBits = 32773;
constexpr int kImageFormatSaveNone = 40;
constexpr int kImageFormatSaveG4 = 262184;
constexpr int kImageFormatSaveLzw = 524328;
constexpr int kImageFormatSavePackBits = 65576;
constexpr int kImageFormatBmp = 1024;
constexpr int kImageFormatBmpCompressed = 1025;
// CountImageFilePages of a compressed BMP.
constexpr int kErrorCompressedBmp = -2040;

struct ImageShell
{
    std::int32_t count;
    std::int32_t capacity;
    DibImage** pages;
};

struct TiffFile
{
    TIFF* tiff;
    int writing;
    void* reserved;
};

// --- shell ---------------------------------------------------------------
ImageShell* NewImageShell();
// The shell takes the page record's contents over (not its pixels' copy).
int AddImage(ImageShell* pShell, DibImage* pPage);
DibImage* GetShellPage(const ImageShell* pShell, int nIndex);
int GetShellPageCount(const ImageShell* pShell);
void FreeImageShell(ImageShell* pShell);

// --- reading -------------------------------------------------------------
// Pages as stored (a set bit is black). code gets the format code.
ImageShell* ReadImageFile(const char* lpszPath, int* pCode);
// Every page bilevel; gray pages at the automatic threshold, or at the one
// the user picks when asked.
ImageShell* ReadImageFileAsBilevel(const char* lpszPath, int bAskThreshold, int* pCode);
ImageShell* ReadTiffFileAsBilevel(const char* lpszPath, int bAskThreshold);
// One page (1-based) made bilevel, without decoding the file's other pages:
// 0; -1 when the file gives no page; -2 when it has no such page. A page
// stored in 8-bit gray is also given to pGray, when that is given (which
// the caller frees; left as it was for any other page).
int ReadImagePageAsBilevel(const char* lpszPath, int nPage, int bAskThreshold, DibImage* pPage,
                           DibImage* pGray = nullptr);
// 0 with the count, -1 when the file is no readable image, -2040 for a
// compressed BMP.
int CountImageFilePages(const char* lpszPath, int* pCount);
// Width, height and resolution (pixels per metre) of one page (1-based)
// without its pixels; false when the page cannot be read.
bool ReadImagePageHeader(const char* lpszPath, int nPage, int* pWidth, int* pHeight, int* pXPelsPerMeter,
                         int* pYPelsPerMeter, int* pBitCount);

TiffFile* OpenTiffFile(const char* lpszPath, int bWriting);
void CloseTiffFile(TiffFile* pFile);
int ReadTiffPage(TiffFile* pFile, DibImage* pPage);
int NextTiffPage(TiffFile* pFile);
ImageShell* ReadTiffPages(TiffFile* pFile);
// Pages of a TIFF file from its directories, none decoded; -1 when it is no
// readable TIFF.
int CountTiffPages(const char* lpszPath);
// Page nIndex (0-based) of a TIFF file as stored, reached through its
// directory without decoding the pages before it; 0, or -1.
int ReadTiffPageAt(const char* lpszPath, int nIndex, DibImage* pPage);
// TIFF pages decoded by this process so far (tests and benchmarks).
long long ImagePageDecodeCount();
ImageShell* ReadTiffPagesAsBilevel(TiffFile* pFile, int bAskThreshold);
ImageShell* ReadBmpFile(const char* lpszPath, int* pCode);
// A gray BMP's page cut at the automatic level, its gray given to pGray
// as ReadImagePageAsBilevel gives it.
ImageShell* ReadBmpFileAsBilevel(const char* lpszPath, int* pCode, DibImage* pGray = nullptr);
// The BMP parser over bytes in memory (the file reader and the fuzz tests).
ImageShell* ReadBmpBytes(const unsigned char* pData, size_t nSize, int* pCode);

// --- writing -------------------------------------------------------------
// Each writer writes a temporary file beside the target and puts it in the
// target's place only when it is complete.
int SaveSinglePageTiff(const char* lpszPath, DibImage* pPage, int nFormat);
int SaveImageShell(const char* lpszPath, ImageShell* pShell, int nFormat);
int SaveImagePages(const char* lpszPath, DibImage** ppPages, int nCount, int nFormat);
int WriteBmpFile(const char* lpszPath, ImageShell* pShell);
int WriteTiffPage(TiffFile* pFile, DibImage* pPage, int nCompression);

// --- hooks ---------------------------------------------------------------
// The clock of the DateTime tag (tests fix it); null restores the real one.
using ImageClock = std::time_t (*)();
ImageClock SetImageClock(ImageClock clock);

} // namespace bv
