// PDF files reach the image library as multi-page gray TIFF files, made by
// the converter program "pdf2img64" beside the program.
#pragma once

#include "AfxString.h"
#include "Dialog.h"

#include <QString>

namespace bv {

class CProgressInterface;

// The modeless window that names both files while the converter runs.
class CPDFtoTIFFDlg : public CDialog
{
    DECLARE_DYNAMIC(CPDFtoTIFFDlg)
    DECLARE_MESSAGE_MAP()

public:
    static constexpr UINT IDD = 301;
    static constexpr int IDC_PDF_PATH = 1185;
    static constexpr int IDC_TIFF_PATH = 1186;

    explicit CPDFtoTIFFDlg(CWnd* pParent = nullptr);
    ~CPDFtoTIFFDlg() override;

    void DoDataExchange(CDataExchange* pDX) override;

    CString m_strPdfPath;
    CString m_strTiffPath;
};

// Asks what to do with a TIFF that is already where the conversion goes.
class CPdfToTiffFileExistDlg : public CDialog
{
    DECLARE_DYNAMIC(CPdfToTiffFileExistDlg)
    DECLARE_MESSAGE_MAP()

public:
    static constexpr UINT IDD = 302;
    static constexpr int IDC_PATH = 1185;
    static constexpr int IDC_CONVERT_AGAIN = 1179;
    static constexpr int IDC_USE_FILE = 1180;
    enum Choice { kConvertAgain = 0, kUseFile = 1 };

    explicit CPdfToTiffFileExistDlg(CWnd* pParent = nullptr);
    ~CPdfToTiffFileExistDlg() override;

    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* pDX) override;

    CString m_strPath;
    int m_nChoice = kConvertAgain;
};

// Follows the converter's "Processing page N of M..." lines: the first chunk
// opens a sub-range of M parts (1 without such a line), every chunk moves to
// the page of its last line.
class PdfProgressReader
{
public:
    void Read(const QString& text, CProgressInterface* pProgress);
    // Closes the sub-range the first chunk opened.
    void Finish(CProgressInterface* pProgress);

    bool HasOpened() const { return m_bOpened; }
    int GetOpenedParts() const { return m_nOpenedParts; }
    int GetPage() const { return m_nPage; }
    int GetTotal() const { return m_nTotal; }

private:
    bool m_bOpened = false;
    int m_nOpenedParts = 0;
    int m_nPage = 0;
    int m_nTotal = 1;
};

// "pdf2img64", looked for in the converter folder.
const QString& PdfConverterName();
// The folder of the running program unless one was set; an empty folder
// goes back to the program's.
QString PdfConverterFolder();
QString SetPdfConverterFolder(const QString& folder);

// The conversion job: runs the converter into a temporary file beside the
// TIFF and renames it on success; a failure, a non-zero exit or a cancel
// leaves neither file.
bool RunPdfConverter(const CString& strPdf, const CString& strTiff, CProgressInterface* pProgress);

// Converts the PDF into strTiff behind the progress dialog; an existing TIFF
// there is offered for use first, and a new conversion then goes into the
// application-data folder (strTiff tells where). False when cancelled or
// failed (the failure shown with a message box).
bool ConvertPdfFileToTiff(const CString& strPdf, CString& strTiff, CWnd* pParent);

} // namespace bv
