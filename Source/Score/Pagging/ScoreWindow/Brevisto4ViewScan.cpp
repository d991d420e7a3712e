// The Scan View Window and the long page view: Long View shows the scanned
// image in the window instead of the image pane, and the other page views
// split the frame again.
#include "Brevisto4View.h"

namespace bv {

void CBrevisto4View::OpenScanViewForLongView()
{
    CEMFSplitter* pSplitter = GetSplitter();
    IScanViewWindow* pScan = GetScanViewWindow();
    if (!pScan || !pSplitter || pSplitter->GetPaneVisibility() != 0 || pScan->IsOpen())
        return;
    m_bScanViewReopen = true;
    if (CBrevisto4View* pOther = GetOtherPane(); pOther && pOther != this)
        pOther->m_bScanViewReopen = true;
    OnScanViewCommand(kCmdScanToggle);
}

void CBrevisto4View::CloseScanViewAfterLongView()
{
    const bool bMarked = m_bScanViewReopen;
    m_bScanViewReopen = false;
    if (CBrevisto4View* pOther = GetOtherPane(); pOther && pOther != this)
        pOther->m_bScanViewReopen = false;
    CEMFSplitter* pSplitter = GetSplitter();
    IScanViewWindow* pScan = GetScanViewWindow();
    if (bMarked && pScan && pScan->IsOpen() && pSplitter && pSplitter->GetPaneVisibility() != 0)
        OnScanViewCommand(kCmdScanToggle);
}

} // namespace bv
