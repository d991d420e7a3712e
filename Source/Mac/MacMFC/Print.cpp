/*
 * Owns a printer and the dialog made on it, and carries the page range into that dialog and the
 * user's choice back out.
 */
#include "Print.h"

#include "CommonDialogs.h"

#include <QPrintDialog>
#include <QPrinter>

namespace bv {

CPrintInfo::CPrintInfo() : m_pPrinter(new QPrinter(QPrinter::ScreenResolution)) {}

CPrintInfo::~CPrintInfo()
{
    // The dialog goes first because it was built on the printer.
    delete m_pPD;
    delete m_pPrinter;
}

QPrintDialog* CPrintInfo::GetPrintDialog()
{
    if (!m_pPD) {
        m_pPD = new QPrintDialog(m_pPrinter, nullptr);
        m_pPD->setMinMax(1, 0xFFFF);
    }
    return m_pPD;
}

BOOL CPrintInfo::RunPrintDialog()
{
    QPrintDialog* pDialog = GetPrintDialog();
    const int nMin = static_cast<int>(m_nMinPage);
    const int nMax = static_cast<int>(m_nMaxPage);
    // An inverted range shrinks to its first page: 5 to 3 is offered as 5 to 5.
    pDialog->setMinMax(nMin, nMax >= nMin ? nMax : nMin);
    pDialog->setFromTo(nMin, nMax >= nMin ? nMax : nMin);
    pDialog->setOption(QAbstractPrintDialog::PrintPageRange, true);
    if (RunCommonDialog(*pDialog) != QDialog::Accepted)
        return FALSE;
    // Any other choice resets both ends to 0, so a range from an earlier run does not linger.
    if (m_pPrinter->printRange() == QPrinter::PageRange && m_pPrinter->fromPage() > 0) {
        m_nFromPage = static_cast<UINT>(m_pPrinter->fromPage());
        m_nToPage = static_cast<UINT>(m_pPrinter->toPage());
    } else {
        m_nFromPage = 0;
        m_nToPage = 0;
    }
    return TRUE;
}

} // namespace bv
