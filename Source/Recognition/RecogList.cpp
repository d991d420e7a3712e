/*
 * Holds the entries of a recognition run as a tree: an entry is either an image page or a group
 * owning a further list, and counting and searching descend through the groups. Page headers come
 * from one replaceable function shared by the whole program. Iteration keeps its cursor in the
 * list itself, so two loops over the same list disturb each other.
 */
#include "Recognition/RecogList.h"

#include <cmath>
#include <utility>

namespace bv {

namespace recoglist_detail {

RecogImageReader& reader()
{
    static RecogImageReader s_reader;
    return s_reader;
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
    // Cleared before any test, so a failed reload does not leave the flags of an earlier success
    // standing.
    m_bHeader = false;
    m_bKept = false;
    if (IsGroup())
        return false;
    RecogImageHeader header;
    const RecogImageReader& reader = recoglist_detail::reader();
    if (!reader || !reader(m_strPath, m_nPage, header))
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
        // An empty group answers null, and the search goes on with the next entry.
        if (CRecogPage* pInner = pPage->GetNestedList()->FindFirstRealPage())
            return pInner;
    }
    return nullptr;
}

void CRecogList::NotePageSize(double dWidth, double dHeight)
{
    // Each side is raised by itself: pages of 8.5 x 11 and 11 x 8.5 leave 11 x 11.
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

int PixelsPerMetreToDpi(int nPixelsPerMetre)
{
    // Rounding matters: 11811 pixels per metre give 299.9994, which truncation would turn into 299
    // instead of 300.
    return static_cast<int>(std::lround(nPixelsPerMetre * 0.0254));
}

} // namespace bv
