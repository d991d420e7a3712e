/*
 * Sets up and tears down a recognizer's working context: the locators are created with it, SetPage
 * gives it geometry and units for each page, and FreePageBuffers returns the page's memory.
 */
#include "PageRecognizer.h"

#include "AfxString.h"
#include "Recognition/Recognizers/Lines/LineSymbols.h"
#include "Recognition/PageStructure/StaffCommon.h"
#include "WinApi/WindowFunctions.h"

namespace bv {

void ShowStaffMessage(UINT nText, UINT nCaption)
{
    CString text, caption;
    text.LoadString(nText);
    if (nCaption)
        caption.LoadString(nCaption);
    MessageBoxA(nullptr, text, caption, MB_OK);
}

CPageRecognizer::CPageRecognizer(CRecogThread* pOwner)
    : m_pOwner(pOwner), m_pPageInfo(&m_pageInfo), m_runPage(&m_pageInfo, &m_nLargeUnit, &m_nSmallUnit),
      m_ppStaveList(&m_pStaveList)
{
    CreateLocators(&m_runPage, &m_ppStaveList, this);
}

CPageRecognizer::~CPageRecognizer()
{
    // Items of a page that never reached its reset go with their managers.
    ResetPage();
    // The reset needs the managers still alive, so they are destroyed after it.
    DestroyLocators();
    FreePageBuffers();
}

void CPageRecognizer::SetPage(int nWidth, int nHeight, int nDpi, int nPolarity)
{
    m_pageInfo = MakeRlePageInfo(nWidth, nHeight, nPolarity);
    m_nDpi = std::int16_t(nDpi > 0 ? nDpi : 300);
    // Both units follow from the resolution by whole division: 300 dpi gives 4 and 50. The small
    // unit never drops below 1.
    m_nSmallUnit = std::int16_t(m_nDpi / 64 < 1 ? 1 : m_nDpi / 64);
    m_nLargeUnit = std::int16_t(m_nDpi / 6);
}

void CPageRecognizer::FreePageBuffers()
{
    m_runPage.FreeBuffers();
    // GlobalFree returns null on success, which clears the handle in the same step and makes a
    // second call harmless. The typed pointers into each block are cleared with it.
    m_hLongRuns = GlobalFree(m_hLongRuns);
    m_pLongRuns = nullptr;
    m_hBarlines = GlobalFree(m_hBarlines);
    m_pBarlines = m_pBarlinesAt = nullptr;
    m_hSpaceBarlines = GlobalFree(m_hSpaceBarlines);
    m_pSpaceBarlines = nullptr;
    m_hColumnCounts = GlobalFree(m_hColumnCounts);
    m_pColumnCounts = nullptr;
    m_hStaveList = GlobalFree(m_hStaveList);
    m_pStaveList = nullptr;
    m_hCandidates = GlobalFree(m_hCandidates);
    m_pCandidates = nullptr;
    m_hScratch = GlobalFree(m_hScratch);
    m_pScratch = nullptr;
    m_nScratchBytes = 0;
}

} // namespace bv
