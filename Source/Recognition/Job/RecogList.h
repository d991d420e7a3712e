// CRecogList: the ordered list of page images that one recognition run
// works through. An entry names an image file and a page in it (from 1); an
// entry with a nested list is a group entry that starts a new score part.
// The list keeps the largest page width and height in inches among the
// pages whose resolution is trusted (200 to 1200 dpi). A page entry holds
// the working images of its page once loaded: the bilevel page all
// recognisers read, an 8-bit gray copy and the text engine's own reading.
#pragma once

#include "AfxString.h"
#include "ImageEditor/ImageHolders.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace bv {

class CRecogList;
class BVPix;

// Width, height and resolution of a loaded page.
struct RecogImageHeader
{
    std::int32_t width = 0;  // pixels
    std::int32_t height = 0; // pixels
    std::int32_t xPixelsPerMetre = 0;
    std::int32_t yPixelsPerMetre = 0;
};

// The group entry that starts the part of the files queued for recognition.
inline constexpr const char* kQueuedFilesGroup = "/dummy";

class CRecogPage
{
public:
    // A group entry when pNested is given; the page takes it over.
    CRecogPage(const CString& strPath, int nPage, CRecogList* pNested = nullptr);
    ~CRecogPage();
    CRecogPage(const CRecogPage&) = delete;
    CRecogPage& operator=(const CRecogPage&) = delete;

    const CString& GetPath() const { return m_strPath; }
    int GetPageNumber() const { return m_nPage; }
    bool IsGroup() const { return m_pNested != nullptr; }
    CRecogList* GetNestedList() const { return m_pNested.get(); }
    // A group entry's path is the name of the part it starts; the queued
    // files' group entry names none.
    CString GetPartName() const;

    // Loads the page (its number in the file, from 1) into the source
    // holder; with nConvert the source becomes the bilevel page, the gray
    // page and the text engine's copy. True only when what was asked for
    // exists; at once when the working images are already there. A file
    // that cannot be read gives false.
    bool LoadImages(int nConvert);
    // Frees the working images and the text engine's copy.
    void ReleaseImages();
    bool HasImages() const;
    // Width, height and resolution of the bilevel page; false without one.
    bool HasHeader() const { return m_bilevel.HasImage(); }
    RecogImageHeader GetHeader() const;
    // The same read from the file without decoding the page (or from the
    // loaded page); false when the file gives no such page.
    bool ReadHeader(RecogImageHeader& header) const;

    CGear& GetSource() { return m_source; }
    CGear& GetBilevel() { return m_bilevel; }
    CGear& GetGray() { return m_gray; }
    BVPix* GetTesseractCopy() const { return m_pTesseract.get(); }
    void SetTesseractCopy(std::unique_ptr<BVPix> pCopy);

private:
    CString m_strPath;
    int m_nPage = 0;
    std::unique_ptr<CRecogList> m_pNested;
    CGear m_source;
    CGear m_bilevel;
    CGear m_gray;
    std::unique_ptr<BVPix> m_pTesseract;
};

class CRecogList
{
public:
    CRecogList() = default;
    ~CRecogList() = default;
    CRecogList(const CRecogList&) = delete;
    CRecogList& operator=(const CRecogList&) = delete;

    // Appends an entry and answers it; the list owns it.
    CRecogPage* Append(const CString& strPath, int nPage, CRecogList* pNested = nullptr);

    // Entries of this list (group entries included, nested lists not).
    int GetCount() const { return static_cast<int>(m_pages.size()); }
    CRecogPage* GetAt(int nIndex) const;
    // Iteration over this list's entries; null at the end.
    CRecogPage* GetFirstPage();
    CRecogPage* GetNextPage();
    // The cursor back to the first entry.
    bool Rewind();
    // Pages to recognise: every entry that is not a group entry, here and
    // in the nested lists.
    int CountPages() const;
    // The first entry that is not a group entry, searched depth first.
    CRecogPage* FindFirstRealPage() const;

    // Raises the largest page size (inches) to the page's when larger.
    void NotePageSize(double dWidth, double dHeight);
    // The page's size from its file's header, noted when its resolution is
    // trusted; false when the file gives no such page. Nothing is decoded:
    // the workers load each page when they take it.
    bool NotePageSizeOf(const CRecogPage& page);
    double GetLargestWidth() const { return m_dLargestWidth; }
    double GetLargestHeight() const { return m_dLargestHeight; }

private:
    std::vector<std::unique_ptr<CRecogPage>> m_pages;
    size_t m_nCursor = 0;
    double m_dLargestWidth = 0.0;
    double m_dLargestHeight = 0.0;
};

// Dots per inch of a pixels-per-metre value, rounded.
int PixelsPerMetreToDpi(int nPixelsPerMetre);

} // namespace bv
