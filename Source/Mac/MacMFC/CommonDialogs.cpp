#include "CommonDialogs.h"

#include "GDI/DC.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFileDialog>
#include <QPointer>

#include <cstring>
#include <utility>
#include <vector>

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

// ---------------------------------------------------------------------------
// File dialogs

namespace filedlg_detail {

struct FilterEntry
{
    DWORD bit;
    QString text;
};

// Translated once, at first use (after the translators are installed).
const std::vector<FilterEntry>& filterTable()
{
    static const std::vector<FilterEntry> table = [] {
        static const struct { DWORD bit; const char* text; } rows[] = {
            {2, "Brevisto Files (*.enf)"},
            {4, "MIDI Files (*.rmi *.mid)"},
            {8, "Image Files (*.tif *.tiff *.pdf *.bmp)"},
            {64, "Guitar Chord Library (*.gcl *.GCL)"},
            {128, "Custom Instrument Files (*.cif *.CIF)"},
            {256, "MIDI Format 0 (*.mid)"},
            {512, "MIDI Format 1 (*.mid)"},
            {1024, "Tiff Uncompressed (*.tif *.tiff)"},
            {2048, "Tiff Packbits (*.tif *.tiff)"},
            {4096, "Tiff CCITT G4 (*.tif *.tiff)"},
            {8192, "Tiff files (*.tif *.tiff)"},
            {0x4000, "Bitmap (*.bmp)"},
            {0x8000, "VST plugins (*.dll *.so)"},
            {0x10000, "Audio Interchange File Format (*.aiff)"},
            {0x20000, "MPEG Audio Layer 3 (*.mp3)"},
            {0x40000, "Portable Document Format (*.pdf)"},
            {0x80000, "Soundfont (*.sf2)"},
            {1, "All Files (*.*, *)"},
        };
        std::vector<FilterEntry> entries;
        for (const auto& row : rows)
            entries.push_back({row.bit, QCoreApplication::translate("BVQtFileDialog", row.text)});
        return entries;
    }();
    return table;
}

FileDialogAnswerHook& answerHook()
{
    static FileDialogAnswerHook hook;
    return hook;
}

QWidget* dialogParent()
{
    return qobject_cast<QApplication*>(QCoreApplication::instance()) ? QApplication::activeWindow() : nullptr;
}

void runRequest(FileDialogRequest& request)
{
    request.chosen.clear();
    request.chosenFilter = request.selectedFilter;
    if (answerHook()) {
        answerHook()(request);
        return;
    }
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return;
    QString selected = request.selectedFilter;
    switch (request.kind) {
    case FileDialogRequest::OpenOne: {
        const QString path =
            QFileDialog::getOpenFileName(dialogParent(), request.caption, request.startPath, request.filters, &selected);
        if (!path.isEmpty())
            request.chosen.append(path);
        break;
    }
    case FileDialogRequest::OpenMany:
        request.chosen = QFileDialog::getOpenFileNames(dialogParent(), request.caption, request.startPath,
                                                       request.filters, &selected);
        break;
    case FileDialogRequest::SaveAs: {
        const QString path =
            QFileDialog::getSaveFileName(dialogParent(), request.caption, request.startPath, request.filters, &selected);
        if (!path.isEmpty())
            request.chosen.append(path);
        break;
    }
    }
    request.chosenFilter = selected;
}

FileDialogRequest makeRequest(FileDialogRequest::Kind kind, const char* caption, DWORD dwFilterMask,
                              DWORD dwSelectedMask, const QString& strStartPath)
{
    FileDialogRequest request;
    request.kind = kind;
    request.caption = QCoreApplication::translate("BVQtFileDialog", caption);
    request.startPath = strStartPath;
    request.filters = BuildFileDialogFilter(dwFilterMask);
    request.selectedFilter = BuildFileDialogFilter(dwSelectedMask);
    return request;
}

} // namespace filedlg_detail

QString BuildFileDialogFilter(DWORD dwMask)
{
    QStringList parts;
    for (const filedlg_detail::FilterEntry& entry : filedlg_detail::filterTable()) {
        if (dwMask & entry.bit)
            parts.append(entry.text);
    }
    return parts.join(QStringLiteral(";;"));
}

DWORD FileDialogFilterBit(const QString& strFilter)
{
    for (const filedlg_detail::FilterEntry& entry : filedlg_detail::filterTable()) {
        if (entry.text == strFilter)
            return entry.bit;
    }
    return 1;
}

FileDialogAnswerHook SetFileDialogAnswerHook(FileDialogAnswerHook hook)
{
    FileDialogAnswerHook previous = std::move(filedlg_detail::answerHook());
    filedlg_detail::answerHook() = std::move(hook);
    return previous;
}

QString ShowOpenFileDialog(DWORD dwFilterMask, DWORD dwSelectedMask, const QString& strFolder)
{
    FileDialogRequest request = filedlg_detail::makeRequest(FileDialogRequest::OpenOne, "Open", dwFilterMask,
                                                            dwSelectedMask, strFolder);
    filedlg_detail::runRequest(request);
    return request.chosen.isEmpty() ? QString() : request.chosen.first();
}

QStringList ShowOpenFilesDialog(DWORD dwFilterMask, DWORD dwSelectedMask, const QString& strFolder)
{
    FileDialogRequest request = filedlg_detail::makeRequest(
        FileDialogRequest::OpenMany, "Select one or more files to open", dwFilterMask, dwSelectedMask, strFolder);
    filedlg_detail::runRequest(request);
    return request.chosen;
}

QString ShowSaveAsDialog(DWORD dwFilterMask, DWORD dwSelectedMask, const QString& strStartPath,
                         DWORD* pSelectedBit)
{
    FileDialogRequest request = filedlg_detail::makeRequest(FileDialogRequest::SaveAs, "Save as", dwFilterMask,
                                                            dwSelectedMask, strStartPath);
    filedlg_detail::runRequest(request);
    const QString path = request.chosen.isEmpty() ? QString() : request.chosen.first();
    if (pSelectedBit)
        *pSelectedBit = FileDialogFilterBit(request.chosenFilter);
    return path;
}

} // namespace bv
