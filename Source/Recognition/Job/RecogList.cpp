/*
 * Loads score pages from image files into the forms recognition reads, and keeps them in ordered
 * lists that can nest. A page's load ends with a bilevel image, a gray image and a separate copy
 * for the text engine, whichever of the first two the file supplied. A list is walked through one
 * shared cursor, and its counting and searching descend into groups. It also tracks the largest
 * page size seen, taken from image headers without needing the pages loaded.
 */
#include "Recognition/Job/RecogList.h"

#include "AfxExceptions.h"
#include "ImageEditor/DibImage.h"
#include "ImageEditor/ImageFiles.h"
#include "Recognition/ocr/TesseractOcr.h"

#include <memory>
#include <new>
#include <utility>

namespace bv {

namespace recoglist_detail {

// Page sizes count only from resolutions in this range.
constexpr int kMinimumTrustedDpi = 200;
constexpr int kMaximumTrustedDpi = 1200;

bool resolutionTrusted(int nDpi)
{
    return nDpi >= kMinimumTrustedDpi && nDpi <= kMaximumTrustedDpi;
}

// The lower-cased text from the last '.' of the file name on; empty without one.
CString lowerExtension(const CString& strPath)
{
    const int nSlash = strPath.ReverseFind('/');
    const int nDot = strPath.ReverseFind('.');
    // A dot before the last slash belongs to a folder: "/scans.old/page" has no extension.
    if (nDot < 0 || nDot < nSlash)
        return CString();
    CString strExtension = strPath.Mid(nDot);
    strExtension.MakeLower();
    return strExtension;
}

// The holder's image handed to another holder; the source is left empty.
void moveImage(CGear& from, CGear& to)
{
    to.FreeImages();
    to.image = from.image;
    // Cleared before FreeImages, which would otherwise free the image the other holder now owns.
    from.image = nullptr;
    from.FreeImages();
}

// The holder takes the image over.
void adoptImage(CGear& gear, DibImage* pImage)
{
    gear.FreeImages();
    gear.image = pImage;
}

} // namespace recoglist_detail

// ---- CRecogPage ---------------------------------------------------------------------------

CRecogPage::CRecogPage(const CString& strPath, int nPage, CRecogList* pNested)
    : m_strPath(strPath), m_nPage(nPage), m_pNested(pNested)
{
    // The working images are read, never shown.
    for (CGear* pGear : {&m_source, &m_bilevel, &m_gray})
        pGear->makesPreview = false;
}

CRecogPage::~CRecogPage() = default;

bool CRecogPage::HasImages() const
{
    return m_bilevel.HasImage() && m_gray.HasImage() && m_pTesseract && m_pTesseract->IsValid();
}

void CRecogPage::ReleaseImages()
{
    m_source.FreeImages();
    m_bilevel.FreeImages();
    m_gray.FreeImages();
    m_pTesseract.reset();
}

// With nConvert set, builds all three working forms; with 0 it only decodes the file into
// m_source. A failed decode or conversion leaves no partial set of images behind.
bool CRecogPage::LoadImages(int nConvert)
{
    using namespace recoglist_detail;
    if (m_bilevel.HasImage() && m_gray.HasImage())
        return true;
    // Clears what an earlier partial load left, such as a source decoded without conversion.
    ReleaseImages();
    if (IsGroup() || m_nPage < 1)
        return false;
    // A page stored in gray is decoded once: the text engine's copy is made
    // from the gray the bilevel page was cut from.
    DibImage fileGray{};
    // Frees the pixel data on every return path; the DibImage itself lives on the stack and must
    // not be deleted.
    const std::unique_ptr<DibImage, void (*)(DibImage*)> freeGray(&fileGray, FreeDibImageData);
    try {
        m_source.LoadImageFile(m_strPath.GetString(), m_nPage, 0, nConvert ? &fileGray : nullptr);
    } catch (CException* pException) {
        // A file that cannot be opened.
        pException->Delete();
        m_source.FreeImages();
        return false;
    } catch (const std::bad_alloc&) {
        m_source.FreeImages();
        return false;
    }
    if (!m_source.HasImage())
        return false;
    // The page stays in m_source here, so HasImages still answers false.
    if (!nConvert)
        return true;
    std::unique_ptr<BVPix> pGrayCopy;
    // The header is set only when the loader delivered a gray image; otherwise the text copy is
    // read from the file further down.
    if (fileGray.header) {
        pGrayCopy = std::make_unique<BVPix>(BVPix::FromGray(&fileGray));
        FreeDibImageData(&fileGray);
    }

    int nBits = m_source.GetImageFormat(nullptr);
    // Deeper images are reduced to gray in place and then follow the 8-bit path, so a 24-bit scan
    // ends up like a gray one.
    if (nBits > 8) {
        if (ConvertImageToGray(m_source.image) != 0) {
            m_source.FreeImages();
            return false;
        }
        nBits = 8;
    }
    if (nBits == 1) {
        // The bilevel original is kept as it is and the gray image is derived from it.
        moveImage(m_source, m_bilevel);
        DibImage* pGray = NewDibImage();
        if (!pGray || BilevelToGray(pGray, m_bilevel.image) != 0) {
            FreeDibImage(pGray);
            ReleaseImages();
            return false;
        }
        adoptImage(m_gray, pGray);
    } else if (nBits == 8) {
        moveImage(m_source, m_gray);
        DibImage* pBilevel = NewDibImage();
        // The conversion works on a clone because m_gray must keep its gray pixels. It takes the
        // pointer's address, so the pointer is read again afterwards for both freeing and
        // adopting.
        if (!pBilevel || CloneDibImage(pBilevel, m_gray.image) != 0
            || ConvertImageType(&pBilevel, kAutomaticGrayLevel) != 0) {
            FreeDibImage(pBilevel);
            ReleaseImages();
            return false;
        }
        adoptImage(m_bilevel, pBilevel);
    } else {
        // 2 to 7 bits per pixel: no working images.
        m_source.FreeImages();
        return false;
    }

    if (pGrayCopy) {
        m_pTesseract = std::move(pGrayCopy);
        return HasImages();
    }
    // TIFF files can hold several pages. Pages count from 1 here and from 0 in Read, so page 3 is
    // read as index 2.
    const CString strExtension = lowerExtension(m_strPath);
    m_pTesseract = std::make_unique<BVPix>();
    if (strExtension == ".tif" || strExtension == ".tiff")
        m_pTesseract->Read(m_strPath, m_nPage - 1);
    else
        m_pTesseract->Read(m_strPath);
    return HasImages();
}

void CRecogPage::SetTesseractCopy(std::unique_ptr<BVPix> pCopy)
{
    m_pTesseract = std::move(pCopy);
}

RecogImageHeader CRecogPage::GetHeader() const
{
    RecogImageHeader header;
    if (const BITMAPINFOHEADER* pInfo = m_bilevel.GetImageHeader()) {
        header.width = pInfo->biWidth;
        // A negative biHeight marks a top-down bitmap, so -3300 is reported as 3300 rows.
        header.height = pInfo->biHeight < 0 ? -pInfo->biHeight : pInfo->biHeight;
        header.xPixelsPerMetre = pInfo->biXPelsPerMeter;
        header.yPixelsPerMetre = pInfo->biYPelsPerMeter;
    }
    return header;
}

bool CRecogPage::ReadHeader(RecogImageHeader& header) const
{
    if (HasHeader()) {
        header = GetHeader();
        return true;
    }
    if (IsGroup() || m_nPage < 1)
        return false;
    // Read into a local first, so the caller's header is unchanged on failure.
    RecogImageHeader read;
    if (!ReadImagePageHeader(m_strPath.GetString(), m_nPage, &read.width, &read.height, &read.xPixelsPerMetre,
                             &read.yPixelsPerMetre, nullptr))
        return false;
    header = read;
    return true;
}

CString CRecogPage::GetPartName() const
{
    // Only a group carries a part name, in its path; the queued-files group is a plain container
    // and gives an empty one.
    if (!IsGroup() || m_strPath == kQueuedFilesGroup)
        return CString();
    return m_strPath;
}

// ---- CRecogList ---------------------------------------------------------------------------

CRecogPage* CRecogList::Append(const CString& strPath, int nPage, CRecogList* pNested)
{
    // Each page has its own allocation, so pointers handed out stay valid when the vector grows.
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
    // The cursor belongs to the list, so starting a second walk disturbs one already under way.
    m_nCursor = 0;
    return GetNextPage();
}

bool CRecogList::Rewind()
{
    m_nCursor = 0;
    return true;
}

CRecogPage* CRecogList::GetNextPage()
{
    // The cursor stays at the end, so further calls keep returning null until a rewind or an
    // append.
    if (m_nCursor >= m_pages.size())
        return nullptr;
    return m_pages[m_nCursor++].get();
}

int CRecogList::CountPages() const
{
    int nPages = 0;
    for (const auto& pPage : m_pages) {
        // A group counts as its contents, not as itself: two pages and a group of three give 5.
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
        // Depth first in list order; a group without real pages is passed over.
        if (CRecogPage* pInner = pPage->GetNestedList()->FindFirstRealPage())
            return pInner;
    }
    return nullptr;
}

void CRecogList::NotePageSize(double dWidth, double dHeight)
{
    // Width and height grow independently, so pages of 8 x 11 and 11 x 8 give 11 x 11, a size no
    // single page has.
    if (dWidth > m_dLargestWidth)
        m_dLargestWidth = dWidth;
    if (dHeight > m_dLargestHeight)
        m_dLargestHeight = dHeight;
}

bool CRecogList::NotePageSizeOf(const CRecogPage& page)
{
    using namespace recoglist_detail;
    RecogImageHeader header;
    if (!page.ReadHeader(header))
        return false;
    const int nDpiX = PixelsPerMetreToDpi(header.xPixelsPerMetre);
    const int nDpiY = PixelsPerMetreToDpi(header.yPixelsPerMetre);
    // Both axes must be in range, which also keeps the divisors above zero. Sizes are in inches:
    // 2550 pixels at 300 dpi are 8.5. A page out of range is left out but still answers true,
    // since false means its header could not be read.
    if (resolutionTrusted(nDpiX) && resolutionTrusted(nDpiY))
        NotePageSize(static_cast<double>(header.width) / nDpiX, static_cast<double>(header.height) / nDpiY);
    return true;
}

int PixelsPerMetreToDpi(int nPixelsPerMetre)
{
    return PelsPerMeterToDpi(nPixelsPerMetre);
}

} // namespace bv
