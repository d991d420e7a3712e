#include "Recognition/RecogList.h"

#include <QFile>

#include <tiffio.h>

#include <cmath>
#include <cstdarg>
#include <limits>
#include <utility>

namespace bv {

namespace recoglist_detail {

RecogImageReader& reader()
{
    static RecogImageReader s_reader;
    return s_reader;
}

void quietTiffHandler(const char*, const char*, va_list) {}

std::int32_t littleEndian32(const QByteArray& bytes, int nOffset)
{
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.constData()) + nOffset;
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
                                     static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24);
}

// Resolution of a TIFF directory in pixels per metre; 0 without one.
std::int32_t tiffPixelsPerMetre(float fResolution, std::uint16_t nUnit)
{
    if (!(fResolution > 0.0f) || !std::isfinite(fResolution))
        return 0;
    double dPerMetre = 0.0;
    if (nUnit == RESUNIT_INCH)
        dPerMetre = fResolution / 0.0254;
    else if (nUnit == RESUNIT_CENTIMETER)
        dPerMetre = fResolution * 100.0;
    else
        return 0;
    if (dPerMetre > std::numeric_limits<std::int32_t>::max())
        return 0;
    return static_cast<std::int32_t>(std::lround(dPerMetre));
}

bool readBmpHeader(const QString& path, int nPage, RecogImageHeader& header)
{
    if (nPage != 1)
        return false;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray head = file.read(54);
    if (head.size() < 54 || !head.startsWith("BM") || littleEndian32(head, 14) < 40)
        return false;
    const std::int32_t nWidth = littleEndian32(head, 18);
    const std::int32_t nHeight = littleEndian32(head, 22);
    if (nWidth <= 0 || nHeight == 0 || nHeight == std::numeric_limits<std::int32_t>::min())
        return false;
    header.width = nWidth;
    header.height = nHeight < 0 ? -nHeight : nHeight;
    header.xPixelsPerMetre = std::max<std::int32_t>(0, littleEndian32(head, 38));
    header.yPixelsPerMetre = std::max<std::int32_t>(0, littleEndian32(head, 42));
    return true;
}

bool readTiffHeader(const QString& path, int nPage, RecogImageHeader& header)
{
    if (nPage < 1 || nPage > 65535)
        return false;
    TIFFErrorHandler oldError = TIFFSetErrorHandler(&quietTiffHandler);
    TIFFErrorHandler oldWarning = TIFFSetWarningHandler(&quietTiffHandler);
    bool bRead = false;
    if (TIFF* pTiff = TIFFOpen(QFile::encodeName(path).constData(), "r")) {
        std::uint32_t nWidth = 0;
        std::uint32_t nHeight = 0;
        if (TIFFSetDirectory(pTiff, static_cast<tdir_t>(nPage - 1)) == 1 &&
            TIFFGetField(pTiff, TIFFTAG_IMAGEWIDTH, &nWidth) == 1 &&
            TIFFGetField(pTiff, TIFFTAG_IMAGELENGTH, &nHeight) == 1 && nWidth > 0 && nHeight > 0 &&
            nWidth <= static_cast<std::uint32_t>(std::numeric_limits<std::int32_t>::max()) &&
            nHeight <= static_cast<std::uint32_t>(std::numeric_limits<std::int32_t>::max())) {
            float fX = 0.0f;
            float fY = 0.0f;
            std::uint16_t nUnit = RESUNIT_INCH;
            TIFFGetFieldDefaulted(pTiff, TIFFTAG_RESOLUTIONUNIT, &nUnit);
            if (TIFFGetField(pTiff, TIFFTAG_XRESOLUTION, &fX) != 1)
                fX = 0.0f;
            if (TIFFGetField(pTiff, TIFFTAG_YRESOLUTION, &fY) != 1)
                fY = 0.0f;
            header.width = static_cast<std::int32_t>(nWidth);
            header.height = static_cast<std::int32_t>(nHeight);
            header.xPixelsPerMetre = tiffPixelsPerMetre(fX, nUnit);
            header.yPixelsPerMetre = tiffPixelsPerMetre(fY, nUnit);
            bRead = true;
        }
        TIFFClose(pTiff);
    }
    TIFFSetErrorHandler(oldError);
    TIFFSetWarningHandler(oldWarning);
    return bRead;
}

} // namespace recoglist_detail

// ---- CRecogPage ---------------------------------------------------------------------------

CRecogPage::CRecogPage(const CString& strPath, int nPage, CRecogList* pNested)
    : m_strPath(strPath), m_nPage(nPage), m_pNested(pNested)
{
}

CRecogPage::~CRecogPage() = default;

bool CRecogPage::LoadImages(bool bKeep)
{
    m_bHeader = false;
    m_bKept = false;
    if (IsGroup())
        return false;
    RecogImageHeader header;
    const RecogImageReader& reader = recoglist_detail::reader();
    const bool bRead =
        reader ? reader(m_strPath, m_nPage, header) : ReadImageFileHeader(m_strPath, m_nPage, header);
    if (!bRead)
        return false;
    m_header = header;
    m_bHeader = true;
    m_bKept = bKeep;
    return true;
}

// ---- CRecogList ---------------------------------------------------------------------------

CRecogPage* CRecogList::Append(const CString& strPath, int nPage, CRecogList* pNested)
{
    m_pages.push_back(std::make_unique<CRecogPage>(strPath, nPage, pNested));
    return m_pages.back().get();
}

CRecogPage* CRecogList::GetAt(int nIndex) const
{
    if (nIndex < 0 || nIndex >= GetCount())
        return nullptr;
    return m_pages[static_cast<size_t>(nIndex)].get();
}

CRecogPage* CRecogList::GetFirstPage()
{
    m_nCursor = 0;
    return GetNextPage();
}

CRecogPage* CRecogList::GetNextPage()
{
    if (m_nCursor >= m_pages.size())
        return nullptr;
    return m_pages[m_nCursor++].get();
}

int CRecogList::CountPages() const
{
    int nPages = 0;
    for (const auto& pPage : m_pages) {
        if (pPage->IsGroup())
            nPages += pPage->GetNestedList()->CountPages();
        else
            ++nPages;
    }
    return nPages;
}

CRecogPage* CRecogList::FindFirstRealPage() const
{
    for (const auto& pPage : m_pages) {
        if (!pPage->IsGroup())
            return pPage.get();
        if (CRecogPage* pInner = pPage->GetNestedList()->FindFirstRealPage())
            return pInner;
    }
    return nullptr;
}

void CRecogList::NotePageSize(double dWidth, double dHeight)
{
    if (dWidth > m_dLargestWidth)
        m_dLargestWidth = dWidth;
    if (dHeight > m_dLargestHeight)
        m_dLargestHeight = dHeight;
}

// ---- image headers ------------------------------------------------------------------------

RecogImageReader SetRecogImageReader(RecogImageReader reader)
{
    return std::exchange(recoglist_detail::reader(), std::move(reader));
}

bool ReadImageFileHeader(const CString& strPath, int nPage, RecogImageHeader& header)
{
    const QString path = QString::fromUtf8(strPath.GetString());
    QFile file(path);
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray magic = file.read(4);
    file.close();
    if (magic.startsWith("BM"))
        return recoglist_detail::readBmpHeader(path, nPage, header);
    if (magic.size() == 4 && (magic.startsWith("II") || magic.startsWith("MM")))
        return recoglist_detail::readTiffHeader(path, nPage, header);
    return false;
}

int PixelsPerMetreToDpi(int nPixelsPerMetre)
{
    return static_cast<int>(std::lround(nPixelsPerMetre * 0.0254));
}

} // namespace bv
