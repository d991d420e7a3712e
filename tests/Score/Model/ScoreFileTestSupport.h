// Test support for score files: saving and loading a score through bytes,
// the records of a file, a catcher of message boxes, a writer of small
// 1-bit TIFF files and an image library that reads them back.
#pragma once

#include "ScoreTestSupport.h"

#include "Score/Model/EnfStream.h"
#include "Score/Model/PageImages.h"
#include "Score/Model/ScoreServices.h"

#include "AfxGlobals.h"
#include "ResourceStrings.h"

#include <QString>

#include <tiffio.h>

#include <cstdint>
#include <string>
#include <vector>

namespace scorefiletest {

using Bytes = std::vector<std::uint8_t>;

// The whole file of the score; empty when WriteEnf refuses.
inline Bytes SaveScore(bv::CScore& score)
{
    // WriteEnf fills this writer in memory, so saving touches no disk.
    bv::EnfStreamWriter writer;
    if (!score.WriteEnf(writer))
        return {};
    // The bytes are copied out because the writer's buffer ends with the function, and the result
    // must outlive it.
    return Bytes(writer.GetData(), writer.GetData() + writer.GetSize());
}

// Opens the bytes into the document's score.
inline bool LoadScoreBytes(scoretest::TestScoreDocument& doc, const Bytes& bytes)
{
    // The reader starts at the first byte, so OpenEnf gets the file header still unread. A direct
    // call of ReadEnf differs: the caller reads the header first. The reader is local and ends
    // when OpenEnf returns.
    auto pReader = bv::EnfStreamReader::FromBytes(bytes.data(), static_cast<int>(bytes.size()));
    return doc.Score().OpenEnf(doc.Document(), *pReader);
}

// Opens the file into the document's score.
inline bool LoadScoreFile(scoretest::TestScoreDocument& doc, const bv::CString& strPath)
{
    bv::EnfStreamReader reader(strPath);
    // A file that cannot be loaded ends here, before the document's score is touched.
    if (!reader.LoadFile())
        return false;
    return doc.Score().OpenEnf(doc.Document(), reader);
}

// The header of one record plus its place in the file. On disk it takes ten bytes: tag (4), length
// (2) and id (4), high byte first. The length counts these ten bytes too, and offset is measured
// from the start of the file, not from the first record.
struct Record
{
    std::uint32_t tag = 0;
    int length = 0;
    std::uint32_t id = 0;
    int offset = 0;
};

// Reads four bytes with the high byte first: 00 00 01 02 gives 258. There is no bounds check, so
// the caller must know that nAt + 4 does not pass the end.
inline std::uint32_t U32At(const Bytes& bytes, std::size_t nAt)
{
    return (std::uint32_t(bytes[nAt]) << 24) | (std::uint32_t(bytes[nAt + 1]) << 16)
        | (std::uint32_t(bytes[nAt + 2]) << 8) | bytes[nAt + 3];
}

// The records after the 6-byte file header; empty when the framing breaks.
inline std::vector<Record> Records(const Bytes& bytes)
{
    std::vector<Record> records;
    std::size_t nAt = 6;
    // A record header needs ten bytes. One to nine bytes left over end the loop and then fail the
    // size test at the return.
    while (nAt + 10 <= bytes.size()) {
        Record record;
        record.tag = U32At(bytes, nAt);
        record.length = (bytes[nAt + 4] << 8) | bytes[nAt + 5];
        record.id = U32At(bytes, nAt + 6);
        record.offset = static_cast<int>(nAt);
        // A length under 10 would not cover the record's own header, and a length of 0 would keep
        // nAt in place and loop forever. A record reaching past the end discards the records found
        // so far as well.
        if (record.length < 10 || nAt + static_cast<std::size_t>(record.length) > bytes.size())
            return {};
        records.push_back(record);
        nAt += static_cast<std::size_t>(record.length);
    }
    // The records must end exactly at the end of the file. With records of 10 and 24 bytes nAt
    // goes 6, 16, 40: a file of 40 bytes passes, one of 43 gives an empty list. A file of the bare
    // 6-byte header is also empty, so a test cannot tell that from broken framing by the result
    // alone.
    return nAt == bytes.size() ? records : std::vector<Record>{};
}

// The tags in file order, for comparing the layout of a file in one assertion. Broken framing
// gives an empty list, as in Records.
inline std::vector<std::string> RecordTags(const Bytes& bytes)
{
    std::vector<std::string> tags;
    for (const Record& record : Records(bytes))
        tags.push_back(bv::EnfTagToString(record.tag));
    return tags;
}

// Catches message boxes for its lifetime, answering OK.
class MessageCatcher
{
public:
    MessageCatcher() : m_old(bv::AfxGetMessageBoxHandler())
    {
        // Message texts come from the string table, so it has to be registered before a test
        // compares them.
        bv::res::RegisterResourceStringTable();
        // Set before the handler is installed, because the handler captures nothing and finds its
        // catcher through this pointer alone.
        Current() = this;
        bv::AfxSetMessageBoxHandler([](bv::LPCSTR text, bv::UINT type, bv::UINT) {
            Current()->texts.push_back(text ? text : "");
            Current()->types.push_back(type);
            return 1;
        });
    }
    ~MessageCatcher()
    {
        // The old handler goes back first, so no message can arrive once the pointer is null.
        bv::AfxSetMessageBoxHandler(m_old);
        Current() = nullptr;
    }
    MessageCatcher(const MessageCatcher&) = delete;
    MessageCatcher& operator=(const MessageCatcher&) = delete;

    // Both lists grow together: texts[i] and types[i] belong to the same box, and a null text is
    // kept as an empty string.
    std::vector<std::string> texts;
    std::vector<bv::UINT> types;

private:
    // The slot holds a single pointer and the destructor clears it, so catchers must not overlap
    // in time.
    static MessageCatcher*& Current()
    {
        static MessageCatcher* pCurrent = nullptr;
        return pCurrent;
    }
    bv::AfxMessageBoxHandler m_old;
};

// A multi-page 1-bit TIFF (ink = 1, min-is-white) of the given size and
// resolution; pixel (x, y) is ink when ink(x, y, page) says so.
template <typename Ink>
bool WriteTiff(const QString& strPath, int nPages, int nWidth, int nHeight, int nDpi, Ink ink)
{
    TIFF* pTiff = TIFFOpen(strPath.toLocal8Bit().constData(), "w");
    if (!pTiff)
        return false;
    // Rounded up to whole bytes: a width of 17 pixels takes 3 bytes.
    const int nRowBytes = (nWidth + 7) / 8;
    std::vector<std::uint8_t> row(static_cast<std::size_t>(nRowBytes));
    for (int nPage = 0; nPage < nPages; ++nPage) {
        TIFFSetField(pTiff, TIFFTAG_IMAGEWIDTH, nWidth);
        TIFFSetField(pTiff, TIFFTAG_IMAGELENGTH, nHeight);
        TIFFSetField(pTiff, TIFFTAG_BITSPERSAMPLE, 1);
        TIFFSetField(pTiff, TIFFTAG_SAMPLESPERPIXEL, 1);
        TIFFSetField(pTiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
        TIFFSetField(pTiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
        TIFFSetField(pTiff, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
        TIFFSetField(pTiff, TIFFTAG_XRESOLUTION, static_cast<float>(nDpi));
        TIFFSetField(pTiff, TIFFTAG_YRESOLUTION, static_cast<float>(nDpi));
        TIFFSetField(pTiff, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
        TIFFSetField(pTiff, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
        TIFFSetField(pTiff, TIFFTAG_PAGENUMBER, nPage, nPages);
        for (int y = 0; y < nHeight; ++y) {
            // The row buffer is reused, so ink of the row before would show through without this.
            std::fill(row.begin(), row.end(), 0);
            for (int x = 0; x < nWidth; ++x) {
                // The leftmost pixel is the highest bit: x = 10 sets 0x20 in byte 1.
                if (ink(x, y, nPage))
                    row[static_cast<std::size_t>(x / 8)] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
            }
            if (TIFFWriteScanline(pTiff, row.data(), static_cast<std::uint32_t>(y), 0) < 0) {
                TIFFClose(pTiff);
                return false;
            }
        }
        // Ends the page and starts an empty one, which is why the loop sets the tags again for
        // each page.
        TIFFWriteDirectory(pTiff);
    }
    TIFFClose(pTiff);
    return true;
}

// Reads the 1-bit TIFFs of WriteTiff: rows bottom-up, 4-byte aligned, set
// bits ink.
class TiffFile : public bv::IPageImageFile
{
public:
    // Takes over the open handle and closes it in the destructor, so the caller must not close it.
    explicit TiffFile(TIFF* pTiff) : m_pTiff(pTiff) {}
    ~TiffFile() override { TIFFClose(m_pTiff); }
    int GetPageCount() const override { return TIFFNumberOfDirectories(m_pTiff); }
    bool GetPage(int nIndex, bv::PageImagePixels& page) const override
    {
        // Moves the shared handle to the page, although the method is const. An index without a
        // page gives false and leaves the output as it was.
        if (!TIFFSetDirectory(m_pTiff, static_cast<tdir_t>(nIndex)))
            return false;
        std::uint32_t nWidth = 0;
        std::uint32_t nHeight = 0;
        std::uint16_t nBits = 0;
        std::uint16_t nUnit = RESUNIT_INCH;
        float fResolution = 0.0f;
        TIFFGetField(m_pTiff, TIFFTAG_IMAGEWIDTH, &nWidth);
        TIFFGetField(m_pTiff, TIFFTAG_IMAGELENGTH, &nHeight);
        // The defaulted call supplies the TIFF default when a file leaves the tag out.
        TIFFGetFieldDefaulted(m_pTiff, TIFFTAG_BITSPERSAMPLE, &nBits);
        TIFFGetField(m_pTiff, TIFFTAG_XRESOLUTION, &fResolution);
        TIFFGetFieldDefaulted(m_pTiff, TIFFTAG_RESOLUTIONUNIT, &nUnit);
        if (nBits != 1)
            return false;
        page.width = static_cast<int>(nWidth);
        page.height = static_cast<int>(nHeight);
        page.bitsPerPixel = 1;
        const double dPerInch = nUnit == RESUNIT_CENTIMETER ? fResolution * 2.54 : fResolution;
        // Pixels per inch become pixels per metre, rounded: 300 dpi / 0.0254 is 11811.02, stored
        // as 11811. A missing resolution tag leaves 0.
        page.xPixelsPerMetre = static_cast<int>(dPerInch / 0.0254 + 0.5);
        // Bytes per row, rounded up to a multiple of four: a width of 17 needs 3 bytes and gets 4,
        // a width of 33 needs 5 and gets 8.
        const int nStride = ((page.width + 7) / 8 + 3) & ~3;
        page.bits.assign(static_cast<std::size_t>(nStride) * nHeight, 0);
        std::vector<std::uint8_t> row(static_cast<std::size_t>(TIFFScanlineSize(m_pTiff)));
        for (std::uint32_t y = 0; y < nHeight; ++y) {
            if (TIFFReadScanline(m_pTiff, row.data(), y, 0) < 0)
                return false;
            // The top row of the file goes last in memory: with 3 rows, y = 0 lands at 2 *
            // nStride. The padding keeps its zeros. If a later row fails, page is left half
            // filled, so its content counts only when true is returned.
            std::copy(row.begin(), row.begin() + std::min<std::size_t>(row.size(), static_cast<std::size_t>(nStride)),
                      page.bits.begin() + static_cast<std::ptrdiff_t>((nHeight - 1 - y) * nStride));
        }
        return true;
    }

private:
    TIFF* m_pTiff;
};

// The image library of the tests: 1-bit TIFFs only, no conversions.
class TiffLibrary : public bv::IPageImageLibrary
{
public:
    // Makes itself the current image library and keeps the former one, which the destructor puts
    // back. Nested libraries must therefore end in reverse order.
    TiffLibrary() : m_pOld(bv::SetPageImageLibrary(this)) {}
    ~TiffLibrary() override { bv::SetPageImageLibrary(m_pOld); }
    TiffLibrary(const TiffLibrary&) = delete;
    TiffLibrary& operator=(const TiffLibrary&) = delete;

    std::unique_ptr<bv::IPageImageFile> OpenImageFile(const bv::CString& strPath) override
    {
        // These handlers belong to the whole process. With them off, a file that cannot be opened
        // shows just as a null result, without text on the console.
        TIFFSetWarningHandler(nullptr);
        TIFFSetErrorHandler(nullptr);
        TIFF* pTiff = TIFFOpen(strPath.GetString(), "r");
        if (!pTiff)
            return nullptr;
        return std::make_unique<TiffFile>(pTiff);
    }
    int ComputeGrayThreshold(const bv::PageImagePixels&) override { return 128; }
    bool ConvertToBilevel(bv::PageImagePixels&, int) override { return false; }
    void NormaliseBilevel(bv::PageImagePixels&) override {}
    void InvertImage(bv::PageImagePixels&) override {}

private:
    bv::IPageImageLibrary* m_pOld;
};

// A progress that records its calls as text.
class RecordingProgress : public bv::IScoreProgress
{
public:
    void BeginSubRange(int nParts) override { calls.push_back("begin " + std::to_string(nParts)); }
    void Step(int nParts) override { calls.push_back("step " + std::to_string(nParts)); }
    void EndSubRange() override { calls.push_back("end"); }
    bool IsCancelled() const override { return cancelled; }

    std::vector<std::string> calls;
    // Set by a test to make IsCancelled answer true. The question itself leaves no entry in calls.
    bool cancelled = false;
};

} // namespace scorefiletest
