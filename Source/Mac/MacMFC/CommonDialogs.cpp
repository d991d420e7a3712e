#include "CommonDialogs.h"

#include "GDI/DC.h"

#include <QPointer>

#include <cstring>
#include <utility>

namespace bv {

namespace commondlg_detail {

CommonDialogAnswerHook& answerHook()
{
    static CommonDialogAnswerHook hook;
    return hook;
}

// The common dialog that is running, if any (the font dialog marks itself).
QPointer<QDialog>& currentDialog()
{
    static QPointer<QDialog> dialog;
    return dialog;
}

// exec(), or the answering hook in its place.
int runDialog(QDialog& dialog)
{
    if (answerHook())
        return answerHook()(dialog);
    return dialog.exec();
}

} // namespace commondlg_detail

CommonDialogAnswerHook SetCommonDialogAnswerHook(CommonDialogAnswerHook hook)
{
    CommonDialogAnswerHook previous = std::move(commondlg_detail::answerHook());
    commondlg_detail::answerHook() = std::move(hook);
    return previous;
}

int RunCommonDialog(QDialog& dialog)
{
    return commondlg_detail::runDialog(dialog);
}

BOOL CloseCurrentCommonDialog()
{
    QPointer<QDialog>& current = commondlg_detail::currentDialog();
    if (current) {
        QDialog* pDialog = current.data();
        current.clear();
        pDialog->close();
    }
    return TRUE;
}

// ---------------------------------------------------------------------------
// CColorDialog

CColorDialog::CColorDialog(COLORREF clrInit) : QColorDialog(COLORREFToQColor(clrInit), nullptr) {}

int CColorDialog::DoModal()
{
    const QColor before = currentColor();
    const int result = commondlg_detail::runDialog(*this);
    if (result == QDialog::Accepted)
        return 1;
    // Qt keeps whatever the user picked before cancelling.
    setCurrentColor(before);
    return 2;
}

COLORREF CColorDialog::GetColor() const
{
    return QColorToCOLORREF(currentColor());
}

// ---------------------------------------------------------------------------
// CFontDialog

CFontDialog::CFontDialog(LPLOGFONT lplfInitial, DWORD dwFlags, CDC* pdcPrinter, CWnd* pParentWnd)
    : QFontDialog(nullptr), m_pParentWnd(pParentWnd)
{
    std::memset(&m_lf, 0, sizeof(m_lf));
    std::memset(m_szStyleName, 0, sizeof(m_szStyleName));
    m_cf.lStructSize = 104;
    m_cf.Flags = dwFlags | CF_ENABLEHOOK;
    m_cf.lpszStyle = m_szStyleName;
    if (lplfInitial) {
        CFont font;
        font.CreateFontIndirect(lplfInitial);
        setCurrentFont(font.ToQFont(this));
        m_cf.Flags |= CF_INITTOLOGFONTSTRUCT;
        std::memcpy(&m_lf, lplfInitial, sizeof(m_lf));
        m_cf.lpLogFont = lplfInitial;
    } else {
        m_cf.lpLogFont = &m_lf;
    }
    if (pdcPrinter) {
        m_cf.hDC = pdcPrinter->GetSafeHdc();
        m_cf.Flags |= CF_PRINTERFONTS;
    }
}

CFontDialog::~CFontDialog()
{
    if (commondlg_detail::currentDialog() == this)
        commondlg_detail::currentDialog().clear();
}

int CFontDialog::DoModal()
{
    commondlg_detail::currentDialog() = this;
    const int result = commondlg_detail::runDialog(*this);
    commondlg_detail::currentDialog().clear();
    if (result != QDialog::Accepted)
        return 2;
    CFont font;
    // After an accepted run the current font is the selected one.
    if (font.CreateFromQFont(currentFont(), this)) {
        LOGFONT lf;
        font.GetLogFont(&lf);
        std::memcpy(m_cf.lpLogFont, &lf, sizeof(LOGFONT));
    }
    return 1;
}

// ---------------------------------------------------------------------------
// CCommonDialog

IMPLEMENT_DYNAMIC(CCommonDialog, CDialog)

BEGIN_MESSAGE_MAP(CCommonDialog, CDialog)
    ON_WND_MESSAGE_SIG(WM_HELP, 7, pfn_b_pv, BOOL(void*), OnHelpInfo)
    ON_WM_PAINT()
END_MESSAGE_MAP()

CCommonDialog::CCommonDialog(UINT nIDTemplate, CWnd* pParentWnd) : CDialog(nIDTemplate, pParentWnd) {}

void CCommonDialog::OnOK()
{
    if (UpdateData(TRUE))
        SetDefaultProcessing(FALSE);
}

void CCommonDialog::OnCancel()
{
    SetDefaultProcessing(FALSE);
}

BOOL CCommonDialog::OnHelpInfo(void*)
{
    SetDefaultProcessing(FALSE);
    return TRUE;
}

void CCommonDialog::OnPaint()
{
    SetDefaultProcessing(FALSE);
}

// ---------------------------------------------------------------------------
// CPrintDialog

IMPLEMENT_DYNAMIC(CPrintDialog, CCommonDialog)

BEGIN_MESSAGE_MAP(CPrintDialog, CCommonDialog)
    ON_COMMAND(1024, OnPrintSetup)
END_MESSAGE_MAP()

CPrintDialog::CPrintDialog(BOOL bPrintSetupOnly, DWORD dwFlags, CWnd* pParentWnd)
    : CCommonDialog(0, pParentWnd), m_pd(&m_pdActual)
{
    m_pdActual.lStructSize = 120;
    m_pdActual.Flags = dwFlags | PD_ENABLEPRINTHOOK | PD_ENABLESETUPHOOK;
    if (bPrintSetupOnly) {
        m_nFactoryKey = kPrintSetupKey;
        m_pdActual.Flags |= PD_PRINTSETUP;
    } else {
        m_nFactoryKey = kPrintKey;
        m_pdActual.Flags |= PD_RETURNDC;
    }
    m_pdActual.Flags &= ~PD_RETURNIC;
}

CPrintDialog::CPrintDialog(PRINTDLG& pdShared, CWnd* pParentWnd)
    : CCommonDialog(0, pParentWnd), m_pd(&pdShared)
{
    m_nFactoryKey = kPrintSetupKey;
}

INT_PTR CPrintDialog::DoModal()
{
    return 0;
}

CPrintDialog* CPrintDialog::AttachOnSetup()
{
    return new CPrintDialog(*m_pd, m_pDialogParent);
}

void CPrintDialog::OnPrintSetup()
{
    // Never reached: the print dialog does not run.
    CPrintDialog* pSetup = AttachOnSetup();
    pSetup->DoModal();
    delete pSetup;
}

} // namespace bv
