// Scanned pages on their way to a file: the automatic black-and-white
// threshold, the conversion of a page to black and white, and a writer of
// multi-page TIFF files (uncompressed or CCITT Group 4) over libtiff.
#pragma once

#include "AfxTypes.h"

#include <QString>

#include <cstdint>

namespace bv {

namespace res { struct DibImage; }

namespace scanpages {

// TIFF write options: uncompressed, and CCITT Group 4.
inline constexpr DWORD kTiffWriteUncompressed = 0x28;
inline constexpr DWORD kTiffWriteG4 = 0x40028;

// Bits per pixel of the page; 0 without a header.
int PageBitCount(const res::DibImage* pPage);

// Automatic threshold of a gray or colour page (Otsu's method over the
// luminance): levels below it turn black. 128 for a page that has none.
int ComputeGrayThreshold(const res::DibImage* pPage);

// Makes the page black and white in place: luminance below the threshold
// becomes black. A bilevel page stays as it is. 0 on success, -1 without a
// page or memory, -4 for a page type that cannot be converted.
int ConvertToBilevel(res::DibImage* pPage, int nThreshold);

// Writes bilevel pages, one directory per page, into a new file.
class CTiffPageWriter
{
public:
    CTiffPageWriter() = default;
    ~CTiffPageWriter();
    CTiffPageWriter(const CTiffPageWriter&) = delete;
    CTiffPageWriter& operator=(const CTiffPageWriter&) = delete;

    // Creates (truncates) the file. False when it cannot be created.
    bool Open(const QString& strPath, DWORD dwOptions);
    // Appends the page; false when it is not bilevel or cannot be written.
    bool WritePage(const res::DibImage* pPage);
    // Closes the file; false when the last write failed to reach the disk.
    bool Close();
    int PagesWritten() const { return m_nPages; }

private:
    void* m_pTiff = nullptr;
    DWORD m_dwOptions = kTiffWriteUncompressed;
    int m_nPages = 0;
};

} // namespace scanpages
} // namespace bv
