// The page images of a part: for every page recognised from an image, the
// image file and the page inside it, found again when the file has moved,
// loaded as a 1-bit page and scaled for display behind the laid-out page.
#pragma once

#include "AfxString.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace bv {

class CBitmap;
class EnfStreamReader;
class EnfStreamWriter;
class IScoreProgress;

// A page of an image file as the image library hands it out: rows from the
// bottom up, each padded to a multiple of 4 bytes. A bilevel page has set
// bits for ink.
struct PageImagePixels
{
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t bitsPerPixel = 0;
    // Horizontal resolution of the page's header.
    std::int32_t xPixelsPerMetre = 0;
    std::vector<std::uint8_t> bits;
};

// An image file opened with all its pages.
class IPageImageFile
{
public:
    virtual ~IPageImageFile() = default;
    virtual int GetPageCount() const = 0;
    // False when the page cannot be read.
    virtual bool GetPage(int nIndex, PageImagePixels& page) const = 0;
    // The page's size, depth and resolution; its bits may be left empty.
    // By default the page is read whole.
    virtual bool GetPageInfo(int nIndex, PageImagePixels& page) const;
};

// What page images need of the image library; the page-image subsystem
// registers it. Without one no image file opens.
class IPageImageLibrary
{
public:
    virtual ~IPageImageLibrary() = default;
    // Null when the file cannot be read as an image.
    virtual std::unique_ptr<IPageImageFile> OpenImageFile(const CString& strPath) = 0;
    virtual int ComputeGrayThreshold(const PageImagePixels& page) = 0;
    // To 1 bit per pixel (an 8-bit page at the threshold); false when the
    // page type cannot be converted.
    virtual bool ConvertToBilevel(PageImagePixels& page, int nThreshold) = 0;
    // A bilevel page with fewer than half of its bits set is inverted.
    virtual void NormaliseBilevel(PageImagePixels& page) = 0;
    virtual void InvertImage(PageImagePixels& page) = 0;
};

// Answers the library it replaces; null removes it.
IPageImageLibrary* SetPageImageLibrary(IPageImageLibrary* pLibrary);
IPageImageLibrary* GetPageImageLibrary();

constexpr double kDefaultPageImageResolution = 300.0;
constexpr int kStringImageNotFound = 46035;

// Page units (1/360 mm) per image pixel. An image of less than 200 dpi is
// scaled to fit the page; a resolution of 0 or less counts as 300.
double PageImageScale(int nImageWidth, int nImageHeight, std::int32_t nPageWidth, std::int32_t nPageHeight,
                      double dResolution);

class PageImageRef
{
public:
    PageImageRef(const std::string& strPath, int nPageNumber);

    // Finds the file (as stored, else under the folder, else the folder's
    // image file named like the score) and reads the page's header; the
    // pixels are decoded when the page is shown.
    bool Resolve(const CString& strFolder, const CString& strScorePath);
    // The page scaled for the zoom onto a page of the size; null with the
    // "Image not found" text when the entry is not resolved or its page can
    // no longer be read. Pixels decoded for it are not kept.
    std::unique_ptr<CBitmap> Render(int nZoomPercent, std::int32_t nPageWidth, std::int32_t nPageHeight,
                                    CString& strMessage) const;

    const std::string& GetPath() const { return m_strPath; }
    int GetPageNumber() const { return m_nPageNumber; }
    int GetPageCount() const { return m_nPageCount; }
    double GetResolution() const { return m_dResolution; }
    int GetWidth() const { return m_nWidth; }
    int GetHeight() const { return m_nHeight; }
    // The page as 1-bit rows, decoded on first use and kept; empty when the
    // page cannot be read.
    const std::vector<std::uint8_t>& GetBits() const;
    bool IsFound() const { return m_bFound; }

private:
    std::string m_strPath;
    std::int32_t m_nPageNumber;
    std::int32_t m_nPageCount = -1;
    // A bilevel page of the resolved size, or false.
    bool DecodePage(std::vector<std::uint8_t>& bits) const;

    double m_dResolution = kDefaultPageImageResolution;
    mutable std::vector<std::uint8_t> m_bits;
    mutable bool m_bBitsLoaded = false;
    std::int32_t m_nWidth = 0;
    std::int32_t m_nHeight = 0;
    bool m_bFound = false;
};

class PageImageList
{
public:
    // One report of List: path, 1-based page number, the file's page count
    // (0, 0 and an empty path for an empty slot), part index, slot index.
    using Receiver = std::function<void(const CString& strPath, int nPageNumber, int nPageCount, int nPartIndex,
                                        int nSlot)>;
    using BitmapCache = std::vector<std::unique_ptr<CBitmap>>;

    PageImageList() = default;
    ~PageImageList();
    PageImageList(const PageImageList&) = delete;
    PageImageList& operator=(const PageImageList&) = delete;

    // Grows the list to hold the slot and replaces its entry; an empty path
    // leaves the slot empty (true), else the new entry's Resolve answers.
    bool Set(int nSlot, const CString& strPath, int nPageNumber, const CString& strFolder,
             const CString& strScorePath);
    // False for a slot outside the list or an empty one.
    bool Get(int nSlot, CString& strPath, int& nPageNumber) const;
    const PageImageRef* GetEntry(int nSlot) const;
    int GetCount() const { return static_cast<int>(m_entries.size()); }
    bool IsEmpty() const { return m_entries.empty(); }
    // Every entry that the list holds is found.
    bool AllFound() const;

    // Entries are resolved against the folder of the reader's path.
    void Read(EnfStreamReader& reader);
    void Write(EnfStreamWriter& writer) const;
    void Clear();
    // Appends the other list's entries, taking them over; the other list
    // is left empty.
    void TakeAll(PageImageList& other);
    // A copy of every entry, resolved again as read.
    void CopyFrom(const PageImageList& other);
    void List(const Receiver& receiver, int nPartIndex) const;
    // The cache gets one slot per entry; slots of pages with an entry are
    // emptied.
    void PrepareCache(BitmapCache& cache) const;
    std::unique_ptr<CBitmap> RenderPage(int nSlot, int nZoomPercent, std::int32_t nPageWidth,
                                        std::int32_t nPageHeight, CString& strMessage) const;
    // Searches the home folder for the files of entries that are not found;
    // false when cancelled or when an entry stays unresolved.
    bool FindMissing(IScoreProgress* pProgress);

private:
    std::vector<std::unique_ptr<PageImageRef>> m_entries;
};

// The files under the folder (recursively) whose name is the base name
// followed by '.' and anything; stops early when the progress is cancelled.
std::vector<CString> FindImageFilesByName(const CString& strFolder, const CString& strBaseName,
                                          IScoreProgress* pProgress);

} // namespace bv
