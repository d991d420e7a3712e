// The page-image record: a device-independent bitmap (header, palette and
// bottom-up pixel rows in one block) with its row stride, top row and
// placement, and the C-style operations on it. Functions return 0 for
// success, -1 for a missing argument or memory, -4 for an unsupported type
// or a bad rectangle.
#pragma once

#include "GDI/GdiObjects.h"
#include "WinApi/SystemFunctions.h"

#include <cstdint>
#include <vector>

namespace bv {

enum DibImageType : int
{
    DIB_BILEVEL = 0,
    DIB_GRAY8 = 1,
    DIB_RGB24 = 2,
    DIB_PALETTE8 = 3,
    DIB_4BIT = 4,
    DIB_RGB32 = 6,
    DIB_16BIT = 7
};

struct DibImage
{
    // Header, palette, then the pixel rows, as one block.
    BITMAPINFOHEADER* header;
    // Bottom row of the picture.
    unsigned char* bits;
    std::int32_t stride;
    // Top row: bits + (height - 1) * stride.
    unsigned char* topRow;
    std::int32_t tag;
    // Placement in the frame of the image this one was cut or turned from.
    double x;
    double y;
    double angle;
};

// Resolutions are stored in pixels per metre. One pair of conversions
// serves the whole program: pixels per metre = round(dpi / 0.0254) and
// dpi = round(pixels per metre x 0.0254), so 300 -> 11811 -> 300.
int DpiToPelsPerMeter(double dDpi);
int PelsPerMeterToDpi(int nPelsPerMeter);
// New records: 200 dpi.
constexpr int kDefaultPelsPerMeter = 7874;
// Largest pixel block allocated (1 GiB); larger images count as out of memory.
constexpr std::int64_t kMaxDibPixelBytes = std::int64_t(1) << 30;

// --- diagnostics ------------------------------------------------------------
// Fatal errors; the default handler prints "routine: message." and ends the
// process with status 1. The program installs one that only logs.
using ImageErrorHandler = void (*)(const char* lpszRoutine, const char* lpszMessage);
// Messages with a level (1 error, 2 warning, 3 trace); only levels up to 1
// reach the handler. The default handler drops them.
using ImageMessageHandler = void (*)(const char* lpszRoutine, int nLevel, const char* lpszMessage);

void ExitOnImageError(const char* lpszRoutine, const char* lpszMessage);
// Both return the handler they replace; null restores the default.
ImageErrorHandler SetImageErrorHandler(ImageErrorHandler handler);
ImageMessageHandler SetImageMessageHandler(ImageMessageHandler handler);
void ReportImageError(const char* lpszRoutine, const char* lpszFormat, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 2, 3)))
#endif
    ;
void ReportImageMessage(const char* lpszRoutine, int nLevel, const char* lpszFormat, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 3, 4)))
#endif
    ;

// --- record and header ------------------------------------------------------
DibImage* NewDibImage();
// Header, standard palette and pixel rows (not cleared) for the type; height
// before width. 0, -1 without a record, for a size below 1 or when memory is
// short, -4 for a type outside the table.
int AllocDibHeader(DibImage* pImage, int nHeight, int nWidth, int nType);
DibImage* NewBilevelImage(int nHeight, int nWidth);
void FreeDibImageData(DibImage* pImage);
void FreeDibImage(DibImage* pImage);
// Fills an empty record with a copy of the whole source.
int CloneDibImage(DibImage* pTarget, const DibImage* pSource);
int GetDibImageType(const DibImage* pImage);
// Palette entries of a header of up to 8 bits per pixel (biClrUsed, else 2
// to the bit count); 0 above 8 bits.
int GetDibColorCount(const BITMAPINFOHEADER* pHeader);
// Palette entries after the header (null above 8 bits per pixel).
RGBQUAD* GetDibPalette(DibImage* pImage);
const RGBQUAD* GetDibPalette(const DibImage* pImage);

BITMAPINFOHEADER* GetImageHeader(const DibImage* pImage);
unsigned char* GetImageBits(const DibImage* pImage);
int GetImageWidth(const DibImage* pImage);
int GetImageHeight(const DibImage* pImage);
int GetImageBitCount(const DibImage* pImage);
void GetImageSize(const DibImage* pImage, int* pWidth, int* pHeight);
int GetImageStride(const DibImage* pImage);
// Row y counted from the top.
unsigned char* GetImageRow(const DibImage* pImage, int y);
int GetImageRowStep(const DibImage* pImage);
int GetImageXDpi(const DibImage* pImage);
int GetImageYDpi(const DibImage* pImage);
void SetImageXDpi(DibImage* pImage, int nDpi);
void SetImageYDpi(DibImage* pImage, int nDpi);
void SetImageXPelsPerMeter(DibImage* pImage, int nValue);
void SetImageYPelsPerMeter(DibImage* pImage, int nValue);
void RotateImagePlacement(const DibImage* pSource, DibImage* pTarget, double dx, double dy, double theta);

// --- rectangles -------------------------------------------------------------
// A new image of the rectangle (cut at the right and bottom edges), or null.
DibImage* CopyImageRect(const DibImage* pImage, int x, int y, int nWidth, int nHeight);
int CopyImageRectInto(DibImage* pTarget, const DibImage* pSource, int x, int y, int nWidth, int nHeight);
// Bilevel only (else -1); the rectangle is clipped to the image.
int FillImageRect(DibImage* pImage, int x, int y, int nWidth, int nHeight, int nValue);

// --- pixel operations -------------------------------------------------------
int InvertDibImage(DibImage* pImage);
int InvertImage(DibImage* pImage);
int InvertImageAt(DibImage** ppImage);
double GetBlackRatio(const DibImage* pImage);
int ComputeGrayThreshold(const DibImage* pImage);
int ThresholdGrayImage(DibImage* pTarget, const DibImage* pGray, int nThreshold);
// Gray pages to black and white as the page's light needs it: the paper's
// light is measured in blocks of three line spacings, and where it is lower
// than on the page's brightest paper the cut is lowered in proportion.
// nLevel is the cut on fully lit paper (levels below it become black), or
// kAutomaticGrayLevel for ComputeGrayPageLevel's. An evenly lit page (its
// paper everywhere within a tenth of the brightest) is cut at the one level
// throughout, as ThresholdGrayImage cuts it.
constexpr int kAutomaticGrayLevel = -1;
int ThresholdGrayPage(DibImage* pTarget, const DibImage* pGray, int nLevel);
// The paper's light per pixel (row by row, 4096 for the brightest paper) by
// which ThresholdGrayPage cuts a gray page: a pixel is black where level ×
// 4096 < cut × light. Empty for an evenly lit page (and one not gray).
std::vector<int> MeasureGrayPageLight(const DibImage* pGray);
// The automatic level of a gray page: ComputeGrayThreshold's of the page
// with its light evened out (of the page itself when it is evenly lit).
int ComputeGrayPageLevel(const DibImage* pGray);
int BilevelToGray(DibImage* pTarget, const DibImage* pSource);
// The first nWidth pixels of a bilevel row as bytes, most significant bit
// first: a set bit gives bSet, a clear one its complement (0 or 255).
void ExpandBilevelRow(const unsigned char* pBits, unsigned char* pOut, int nWidth, unsigned char bSet);
int Rgb24ToGray(DibImage* pTarget, const DibImage* pSource);
int Rgb32ToGray(DibImage* pTarget, const DibImage* pSource);
int Gray16ToGray(DibImage* pTarget, const DibImage* pSource);
int ConvertImageToGray(DibImage* pImage);
DibImage* RgbImageToGray(DibImage* pImage);
// Gray levels are cut by ThresholdGrayPage at nThreshold (or the automatic
// level for kAutomaticGrayLevel).
int ConvertImageToBilevel(DibImage* pImage, int nThreshold);
int ConvertImageType(DibImage** ppImage, int nThreshold);
int NormalizeBilevelImage(DibImage** ppImage, DibImage** ppModel);
int ReduceBilevelToGray(DibImage* pTarget, const DibImage* pBilevel, int nWidth, int nHeight);
DibImage* ReduceBilevelImage(const DibImage* pBilevel, int nWidth, int nHeight, int nThreshold);

// --- packed bitmaps ---------------------------------------------------------
DibImage* CreateImageFromPackedDib(const BITMAPINFOHEADER* pHeader, const void* pBits);
DibImage* CreateImageFromGlobalDib(HGLOBAL hDib);
int CreateImageFromDibOrBlank(int nHeight, int nWidth, const BITMAPINFOHEADER* pPacked, DibImage** ppImage);

} // namespace bv
