// The print record a view's print loop makes and destroys: the printer, its
// print dialog, the page range, the current page and the draw rectangle.
#pragma once

#include "AfxGeometry.h"
#include "AfxString.h"
#include "AfxTypes.h"

class QPrinter;
class QPrintDialog;

namespace bv {

class CPrintInfo
{
public:
    // A screen-resolution printer; page range 1 to 0xFFFF; page 1.
    CPrintInfo();
    ~CPrintInfo();
    CPrintInfo(const CPrintInfo&) = delete;
    CPrintInfo& operator=(const CPrintInfo&) = delete;

    QPrinter* GetPrinter() const { return m_pPrinter; }
    // The print dialog on the printer, made when first asked for.
    QPrintDialog* GetPrintDialog();

    // Page range of the document and the range chosen to print. The chosen
    // range may run backwards (from 3 to 1); 0 means "from the first" or
    // "to the last".
    void SetMinPage(UINT nMinPage) { m_nMinPage = nMinPage; }
    void SetMaxPage(UINT nMaxPage) { m_nMaxPage = nMaxPage; }
    UINT GetMinPage() const { return m_nMinPage; }
    UINT GetMaxPage() const { return m_nMaxPage; }
    void SetFromPage(UINT nFromPage) { m_nFromPage = nFromPage; }
    void SetToPage(UINT nToPage) { m_nToPage = nToPage; }
    UINT GetFromPage() const { return m_nFromPage; }
    UINT GetToPage() const { return m_nToPage; }

    // Runs the print dialog over the whole page range (through the common
    // dialogs' answering hook); on acceptance takes the chosen range back.
    // TRUE when accepted.
    BOOL RunPrintDialog();

    BOOL m_bDirect = FALSE;
    BOOL m_bPreview = FALSE;
    BOOL m_bContinuePrinting = TRUE;
    UINT m_nCurPage = 1;
    UINT m_nNumPreviewPages = 0;
    CString m_strPageDesc;
    LPVOID m_lpUserData = nullptr;
    CRect m_rectDraw;
    int m_nJobNumber = -1;

private:
    QPrinter* m_pPrinter = nullptr;
    QPrintDialog* m_pPD = nullptr;
    UINT m_nMinPage = 1;
    UINT m_nMaxPage = 0xFFFF;
    UINT m_nFromPage = 0;
    UINT m_nToPage = 0;
};

} // namespace bv
