/*
 * Ties each page of a part to a page of an image file, one slot per page, and turns an entry into
 * a bitmap for display. Resolve comes first and settles the path, size and resolution; pixels are
 * decoded later, by Render or GetBits, through the one registered library that all entries share.
 * An entry whose file cannot be found stays in its slot, so its path survives saving and
 * FindMissing can try again. Slots are read and written in order, which makes an empty slot as
 * significant as a filled one.
 */
#include "Score/Model/PageImages.h"

#include "AfxCollections.h"
#include "CheckedFormat.h"
#include "GDI/Bitmap.h"
#include "Score/Model/EnfStream.h"
#include "Score/Model/ScoreServices.h"
#include "WinApi/TextEncoding.h"

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <algorithm>
#include <cmath>

namespace bv {

namespace pageimages {

// Borrowed: nothing here deletes it, so a library has to be taken out again before it is
// destroyed.
IPageImageLibrary* g_pLibrary = nullptr;

// 360 units per millimetre times 25.4.
constexpr double kUnitsPerInch = 9144.0;
constexpr double kInchesPerMetre = 0.0254;
constexpr double kFitBelowResolution = 200.0;
// Bitmaps larger than this in either direction are not made.
constexpr double kMaxRenderedSide = 32768.0;

// Really opens the file, so one without read permission counts as missing. The handle closes when
// the QFile goes out of scope.
bool FileOpens(const CString& strPath)
{
    if (strPath.IsEmpty())
        return false;
    QFile file(strPath.ToQString());
    return QFileInfo(file).isFile() && file.open(QIODevice::ReadOnly);
}

// A header without a resolution arrives as 0, which PageImageScale would otherwise divide by.
double UsableResolution(double dResolution)
{
    return dResolution > 0.0 ? dResolution : kDefaultPageImageResolution;
}

// The stored path with its name after the last '/'.
CString NamePart(const CString& strPath)
{
    const int nSlash = strPath.ReverseFind('/');
    return nSlash >= 0 ? strPath.Mid(nSlash + 1) : strPath;
}

CString JoinFolder(const CString& strFolder, const CString& strName)
{
    if (strFolder.IsEmpty() || strFolder.Right(1) == "/")
        return strFolder + strName;
    return strFolder + "/" + strName;
}

// Expects the extension with its dot. Taken by value, so lowering it leaves the caller's string
// alone.
bool IsImageExtension(CString strExtension)
{
    strExtension.MakeLower();
    return strExtension == ".tif" || strExtension == ".tiff" || strExtension == ".pdf" || strExtension == ".bmp";
}

} // namespace pageimages

IPageImageLibrary* SetPageImageLibrary(IPageImageLibrary* pLibrary)
{
    IPageImageLibrary* pOld = pageimages::g_pLibrary;
    pageimages::g_pLibrary = pLibrary;
    return pOld;
}

IPageImageLibrary* GetPageImageLibrary()
{
    return pageimages::g_pLibrary;
}

double PageImageScale(int nImageWidth, int nImageHeight, std::int32_t nPageWidth, std::int32_t nPageHeight,
                      double dResolution)
{
    const double dDpi = pageimages::UsableResolution(dResolution);
    const double dFactor = pageimages::kUnitsPerInch / dDpi;
    // From 200 dpi up the page size plays no part. Empty images leave here too, before their sides
    // become divisors.
    if (dDpi >= pageimages::kFitBelowResolution || nImageWidth <= 0 || nImageHeight <= 0)
        return dFactor;
    // Both ratios compare page and image in inches, and the smaller keeps the whole image on the
    // page. An image of 1000 x 1000 pixels at 100 dpi is 10 x 10 inches; on a page 45720 wide and
    // 91440 high (5 x 10 inches) the width gives 0.5 and the height 1, so 91.44 units per pixel
    // become 45.72.
    const double dByHeight = (nPageHeight / pageimages::kUnitsPerInch) / (nImageHeight / dDpi);
    const double dByWidth = (nPageWidth / pageimages::kUnitsPerInch) / (nImageWidth / dDpi);
    return dFactor * std::min(dByHeight, dByWidth);
}

bool IPageImageFile::GetPageInfo(int nIndex, PageImagePixels& page) const
{
    if (!GetPage(nIndex, page))
        return false;
    // Assigning a new vector gives the pixel memory back, which clear() need not do.
    page.bits = std::vector<std::uint8_t>();
    return true;
}

// --- PageImageRef ----------------------------------------------------------------------------

PageImageRef::PageImageRef(const std::string& strPath, int nPageNumber) : m_strPath(strPath), m_nPageNumber(nPageNumber)
{
}

// Works in stages: path, file, page number, page header. A failure keeps what earlier stages
// stored, so a page number out of range still leaves the new path and the page count. m_bFound is
// set last, and Render and DecodePage rely on it for a valid size.
bool PageImageRef::Resolve(const CString& strFolder, const CString& strScorePath)
{
    m_bFound = false;
    m_nPageCount = -1;
    if (m_strPath.empty())
        return false;
    CString strPath(m_strPath);
    if (!pageimages::FileOpens(strPath)) {
        bool bOpened = false;
        if (!strFolder.IsEmpty()) {
            // Only the name of the stored path is used, so images moved along with the score are
            // found: "/old/scan.tif" with the folder "/new" tries "/new/scan.tif".
            const CString strBeside = pageimages::JoinFolder(strFolder, pageimages::NamePart(strPath));
            bOpened = pageimages::FileOpens(strBeside);
            if (bOpened)
                strPath = strBeside;
            if (!bOpened) {
                CStringArray files;
                ListFilesRecursive(strFolder, files, FALSE);
                const CString strTitle = GetFileTitleFromPath(strScorePath);
                for (int i = 0; i < files.GetSize() && !bOpened; ++i) {
                    const CString& strFile = files[i];
                    if (GetFileTitleFromPath(strFile) != strTitle
                        || !pageimages::IsImageExtension(GetFileExtension(strFile)))
                        continue;
                    // The first such file decides.
                    bOpened = pageimages::FileOpens(strFile);
                    if (bOpened)
                        strPath = strFile;
                    break;
                }
            }
        }
        if (!bOpened)
            return false;
        // The path that opened replaces the stored one, so decoding and saving use it without
        // another search.
        m_strPath = strPath.GetString();
    }

    IPageImageLibrary* pLibrary = GetPageImageLibrary();
    std::unique_ptr<IPageImageFile> pFile = pLibrary ? pLibrary->OpenImageFile(strPath) : nullptr;
    if (!pFile)
        return false;
    m_nPageCount = pFile->GetPageCount();
    if (m_nPageNumber < 0 || m_nPageNumber >= m_nPageCount)
        return false;
    PageImagePixels page;
    if (!pFile->GetPageInfo(m_nPageNumber, page) || page.width <= 0 || page.height <= 0)
        return false;
    m_dResolution = page.xPixelsPerMetre * pageimages::kInchesPerMetre;
    m_nWidth = page.width;
    m_nHeight = page.height;
    // Pixels kept from an earlier resolve may belong to another file; the next GetBits has to
    // decode again.
    m_bits.clear();
    m_bBitsLoaded = false;
    m_bFound = true;
    return true;
}

bool PageImageRef::DecodePage(std::vector<std::uint8_t>& bits) const
{
    IPageImageLibrary* pLibrary = GetPageImageLibrary();
    std::unique_ptr<IPageImageFile> pFile =
        pLibrary && m_bFound ? pLibrary->OpenImageFile(CString(m_strPath.c_str())) : nullptr;
    PageImagePixels page;
    // The file may have changed since it was resolved.
    if (!pFile || !pFile->GetPage(m_nPageNumber, page) || page.width != m_nWidth || page.height != m_nHeight)
        return false;
    // A page that is 1-bit already is taken as it is. Others are converted first, with a computed
    // threshold for 8 bits and 128 for the rest.
    if (page.bitsPerPixel != 1) {
        const int nThreshold = page.bitsPerPixel == 8 ? pLibrary->ComputeGrayThreshold(page) : 128;
        if (!pLibrary->ConvertToBilevel(page, nThreshold))
            return false;
        // Normalising leaves at least half of the bits set, and inverting then leaves at most half
        // set: the ink, as a bilevel page is expected to have it. Swapping the two steps would
        // reverse the result.
        pLibrary->NormaliseBilevel(page);
        pLibrary->InvertImage(page);
    }
    // Bytes per 1-bit row, rounded up to a multiple of 4: a width of 33 needs 5 bytes and takes 8,
    // a width of 2550 needs 319 and takes 320.
    const std::size_t nStride = static_cast<std::size_t>(((page.width + 7) / 8 + 3) & ~3);
    // Checked again because the conversion works on the page in place, and users of the bits go by
    // the resolved size alone.
    if (page.width != m_nWidth || page.height != m_nHeight
        || page.bits.size() < nStride * static_cast<std::size_t>(page.height))
        return false;
    bits = std::move(page.bits);
    return true;
}

const std::vector<std::uint8_t>& PageImageRef::GetBits() const
{
    if (!m_bBitsLoaded) {
        // Set before decoding, so a page that fails is not tried again on each call; it stays
        // empty until Resolve succeeds again.
        m_bBitsLoaded = true;
        if (!DecodePage(m_bits))
            m_bits.clear();
    }
    return m_bits;
}

std::unique_ptr<CBitmap> PageImageRef::Render(int nZoomPercent, std::int32_t nPageWidth, std::int32_t nPageHeight,
                                              CString& strMessage) const
{
    const auto notFound = [&]() -> std::unique_ptr<CBitmap> {
        strMessage = FormatTextAndIntegers(kStringImageNotFound, "\n Image not found.\n\n File: %s\n page: %i",
                                           m_strPath.c_str(), {m_nPageNumber + 1});
        return nullptr;
    };
    if (!m_bFound)
        return notFound();
    const double dFactor = PageImageScale(m_nWidth, m_nHeight, nPageWidth, nPageHeight, m_dResolution);
    const double dWidth = m_nWidth * static_cast<double>(nZoomPercent) * dFactor / 100.0;
    const double dHeight = m_nHeight * static_cast<double>(nZoomPercent) * dFactor / 100.0;
    // Written as a negated range so that a NaN is refused too. This way out leaves strMessage
    // alone, as the image itself was found.
    if (!(dWidth >= 1.0 && dHeight >= 1.0 && dWidth <= pageimages::kMaxRenderedSide
          && dHeight <= pageimages::kMaxRenderedSide))
        return nullptr;
    // Decoded for this picture only, unless kept already: the caller keeps
    // the picture.
    std::vector<std::uint8_t> decoded;
    // Pixels kept by GetBits are reused. If its attempt failed, they are empty and the check below
    // reports the image as not found.
    if (!m_bBitsLoaded && !DecodePage(decoded))
        return notFound();
    const std::vector<std::uint8_t>& bits = m_bBitsLoaded ? m_bits : decoded;
    if (bits.empty())
        return notFound();
    auto pBitmap = std::make_unique<CBitmap>();
    if (!pBitmap->CreateFromBitsScaled(static_cast<int>(dWidth), static_cast<int>(dHeight), m_nWidth, m_nHeight,
                                       bits.data(), false, false))
        return nullptr;
    return pBitmap;
}

// --- PageImageList ----------------------------------------------------------------------------

PageImageList::~PageImageList() = default;

bool PageImageList::Set(int nSlot, const CString& strPath, int nPageNumber, const CString& strFolder,
                        const CString& strScorePath)
{
    if (nSlot < 0)
        return false;
    if (static_cast<std::size_t>(nSlot) >= m_entries.size())
        m_entries.resize(static_cast<std::size_t>(nSlot) + 1);
    auto& entry = m_entries[static_cast<std::size_t>(nSlot)];
    // Destroys the old entry, so a pointer that GetEntry gave out for this slot ends here.
    entry.reset();
    if (strPath.IsEmpty())
        return true;
    entry = std::make_unique<PageImageRef>(std::string(strPath.GetString()), nPageNumber);
    // On failure the entry stays in the list, with its path and page number ready for Write and
    // FindMissing.
    return entry->Resolve(strFolder, strScorePath);
}

const PageImageRef* PageImageList::GetEntry(int nSlot) const
{
    if (nSlot < 0 || nSlot >= GetCount())
        return nullptr;
    return m_entries[static_cast<std::size_t>(nSlot)].get();
}

bool PageImageList::Get(int nSlot, CString& strPath, int& nPageNumber) const
{
    const PageImageRef* pEntry = GetEntry(nSlot);
    if (!pEntry)
        return false;
    strPath = CString(pEntry->GetPath());
    nPageNumber = pEntry->GetPageNumber();
    return true;
}

bool PageImageList::AllFound() const
{
    return std::all_of(m_entries.begin(), m_entries.end(),
                       [](const std::unique_ptr<PageImageRef>& entry) { return !entry || entry->IsFound(); });
}

void PageImageList::Read(EnfStreamReader& reader)
{
    Clear();
    const CString strFolder = GetFolderPath(reader.GetPath());
    const int nCount = reader.ReadU16();
    for (int i = 0; i < nCount && !reader.HasError(); ++i) {
        CString strPath;
        reader.ReadString(strPath);
        // Read for an empty path too, because Write stores a number for each slot; skipping it
        // would shift everything after it.
        const int nPage = reader.ReadU16();
        if (reader.HasError())
            break;
        if (strPath.IsEmpty()) {
            m_entries.emplace_back();
            continue;
        }
        // A file that is not found is no read error: the entry stays unresolved and reading goes
        // on.
        Set(i, strPath, nPage, strFolder, reader.GetPath());
    }
}

void PageImageList::Write(EnfStreamWriter& writer) const
{
    // The count has 16 bits, so at most 65535 slots are written and the count agrees with the
    // records after it.
    const std::size_t nCount = std::min<std::size_t>(m_entries.size(), 0xFFFF);
    writer.WriteU16(static_cast<std::uint16_t>(nCount));
    for (std::size_t i = 0; i < nCount; ++i) {
        const PageImageRef* pEntry = m_entries[i].get();
        writer.WriteStdString(pEntry ? pEntry->GetPath() : std::string());
        writer.WriteU16(static_cast<std::uint16_t>(pEntry ? pEntry->GetPageNumber() : 0));
    }
}

void PageImageList::Clear()
{
    m_entries.clear();
}

void PageImageList::TakeAll(PageImageList& other)
{
    // Taking from itself would append to the vector being walked and then clear it.
    if (&other == this)
        return;
    // Empty slots move along as null pointers, which keeps the order: after 3 slots here, the
    // other list's slot 1 becomes slot 4.
    for (auto& entry : other.m_entries)
        m_entries.push_back(std::move(entry));
    other.m_entries.clear();
}

void PageImageList::CopyFrom(const PageImageList& other)
{
    if (&other == this)
        return;
    Clear();
    for (std::size_t i = 0; i < other.m_entries.size(); ++i) {
        const PageImageRef* pEntry = other.m_entries[i].get();
        if (!pEntry) {
            m_entries.emplace_back();
            continue;
        }
        // Copies the resolved state and any kept pixels; no file is opened.
        auto pCopy = std::make_unique<PageImageRef>(*pEntry);
        m_entries.push_back(std::move(pCopy));
    }
}

void PageImageList::List(const Receiver& receiver, int nPartIndex) const
{
    if (!receiver)
        return;
    for (int i = 0; i < GetCount(); ++i) {
        const PageImageRef* pEntry = m_entries[static_cast<std::size_t>(i)].get();
        if (pEntry)
            receiver(CString(pEntry->GetPath()), pEntry->GetPageNumber() + 1, pEntry->GetPageCount(), nPartIndex, i);
        else
            receiver(CString(), 0, 0, nPartIndex, i);
    }
}

void PageImageList::PrepareCache(BitmapCache& cache) const
{
    cache.resize(m_entries.size());
    for (std::size_t i = 0; i < m_entries.size(); ++i) {
        // Drops the rendered page so that it is made anew; a slot without an entry keeps its
        // bitmap.
        if (m_entries[i])
            cache[i].reset();
    }
}

std::unique_ptr<CBitmap> PageImageList::RenderPage(int nSlot, int nZoomPercent, std::int32_t nPageWidth,
                                                   std::int32_t nPageHeight, CString& strMessage) const
{
    const PageImageRef* pEntry = GetEntry(nSlot);
    return pEntry ? pEntry->Render(nZoomPercent, nPageWidth, nPageHeight, strMessage) : nullptr;
}

bool PageImageList::FindMissing(IScoreProgress* pProgress)
{
    const QStringList homes = QStandardPaths::standardLocations(QStandardPaths::HomeLocation);
    const CString strHome = homes.isEmpty() ? CString() : CString(homes.front());
    for (std::size_t i = 0; i < m_entries.size(); ++i) {
        const PageImageRef* pEntry = m_entries[i].get();
        if (!pEntry || pEntry->IsFound())
            continue;
        // Copied out first, because Set destroys the entry that pEntry points to.
        const int nPage = pEntry->GetPageNumber();
        // baseName stops at the first dot, so "song.p1.tif" is searched as "song" and "song.pdf"
        // is a candidate too.
        const CString strBase = CString(QFileInfo(QString::fromStdString(pEntry->GetPath())).baseName());
        const std::vector<CString> files = FindImageFilesByName(strHome, strBase, pProgress);
        // A cancelled search may return a partial list, which is dropped; entries found in earlier
        // rounds stay found.
        if (pProgress && pProgress->IsCancelled())
            return false;
        for (const CString& strFile : files) {
            // Without a folder Resolve tries just this file. The first one that has the wanted
            // page ends the search.
            if (Set(static_cast<int>(i), strFile, nPage, CString(), CString()))
                break;
        }
    }
    return AllFound();
}

std::vector<CString> FindImageFilesByName(const CString& strFolder, const CString& strBaseName,
                                          IScoreProgress* pProgress)
{
    std::vector<CString> files;
    // An empty base name would leave ".*" as the pattern, which fits names that start with a dot.
    if (strFolder.IsEmpty() || strBaseName.IsEmpty())
        return files;
    QDirIterator it(strFolder.ToQString(), QStringList{strBaseName.ToQString() + QStringLiteral(".*")},
                    QDir::Files | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        if (pProgress && pProgress->IsCancelled())
            break;
        files.push_back(CString(it.next()));
    }
    return files;
}

} // namespace bv
