// CRecogList: the ordered list of page images that one recognition run
// works through. An entry names an image file and a page in it (from 1); an
// entry with a nested list is a group entry that starts a new score part.
// The list keeps the largest page width and height in inches among the
// pages whose resolution is trusted (200 to 1200 dpi).
#pragma once

#include "AfxString.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace bv {

class CRecogList;

// What the image library reports of one page before its pixels are used.
struct RecogImageHeader
{
    std::int32_t width = 0;  // pixels
    std::int32_t height = 0; // pixels
    std::int32_t xPixelsPerMetre = 0;
    std::int32_t yPixelsPerMetre = 0;
};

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

    // Reads the page's image through the image library; with bKeep the
    // loaded page stays with the entry. False (and no header) when it
    // cannot be read.
    bool LoadImages(bool bKeep);
    bool HasHeader() const { return m_bHeader; }
    const RecogImageHeader& GetHeader() const { return m_header; }
    bool IsKept() const { return m_bKept; }

private:
    CString m_strPath;
    int m_nPage = 0;
    std::unique_ptr<CRecogList> m_pNested;
    RecogImageHeader m_header;
    bool m_bHeader = false;
    bool m_bKept = false;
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
    // Pages to recognise: every entry that is not a group entry, here and
    // in the nested lists.
    int CountPages() const;
    // The first entry that is not a group entry, searched depth first.
    CRecogPage* FindFirstRealPage() const;

    // Raises the largest page size (inches) to the page's when larger.
    void NotePageSize(double dWidth, double dHeight);
    double GetLargestWidth() const { return m_dLargestWidth; }
    double GetLargestHeight() const { return m_dLargestHeight; }

private:
    std::vector<std::unique_ptr<CRecogPage>> m_pages;
    size_t m_nCursor = 0;
    double m_dLargestWidth = 0.0;
    double m_dLargestHeight = 0.0;
};

// The image library's reading of one page's header (page from 1), which the
// program registers. Without one no page header is read.
using RecogImageReader = std::function<bool(const CString& strPath, int nPage, RecogImageHeader& header)>;
// Returns the reader it replaces; an empty one removes it.
RecogImageReader SetRecogImageReader(RecogImageReader reader);

// Dots per inch of a pixels-per-metre value, rounded.
int PixelsPerMetreToDpi(int nPixelsPerMetre);

} // namespace bv
