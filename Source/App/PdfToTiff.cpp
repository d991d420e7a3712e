/*
 * Turns a PDF into a multi-page TIFF by running an external converter as a child process, with
 * progress and cancelling. ConvertPdfFileToTiff settles the target path with the user, shows a
 * window naming both files and hands RunPdfConverter to a progress object as its job. That job
 * reserves a temporary name beside the target, feeds the converter's standard output to a
 * PdfProgressReader and renames the temporary onto the target only after exit code 0 and a
 * non-empty result.
 */
#include "PdfToTiff.h"

#include "AfxGlobals.h"
#include "AssociateSeams.h"
#include "DataExchange.h"
#include "DialogControlMap.h"
#include "ImageEditor/Converter/PdfConverterCommand.h"
#include "IO/FileModes.h"
#include "Progress.h"
#include "WinApi/WindowFunctions.h"

#include "ui_CPDFtoTIFFDlg.h"
#include "ui_CPdfToTiffFileExistDlg.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QObject>
#include <QProcess>
#include <QTemporaryFile>

#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

namespace bv {

namespace pdftotiff_detail {

constexpr UINT kFailedMessage = 63044;
constexpr int kShowWindow = 5;
// Milliseconds per wait, so the cancel flag is looked at about ten times a second.
constexpr int kWaitSlice = 100;

// Ties the widget names of the two forms to the control ids that DoDataExchange uses. Both
// constructors call it, so a map is registered only when missing.
void EnsureControlMaps()
{
    if (!FindDialogControlMap(QStringLiteral("CPDFtoTIFFDlg")))
        RegisterDialogControlMap(QStringLiteral("CPDFtoTIFFDlg"),
                                 {{"edit1", CPDFtoTIFFDlg::IDC_PDF_PATH, 0}, {"edit4", CPDFtoTIFFDlg::IDC_TIFF_PATH, 0}});
    if (!FindDialogControlMap(QStringLiteral("CPdfToTiffFileExistDlg")))
        RegisterDialogControlMap(QStringLiteral("CPdfToTiffFileExistDlg"),
                                 {{"edit1", CPdfToTiffFileExistDlg::IDC_PATH, 0},
                                  {"radio1", CPdfToTiffFileExistDlg::IDC_CONVERT_AGAIN, ControlKind::GBut},
                                  {"radio2", CPdfToTiffFileExistDlg::IDC_USE_FILE, 0}});
}

QString& ConverterFolderOverride()
{
    static QString folder;
    return folder;
}

QString ToQString(const CString& s)
{
    return QString::fromUtf8(static_cast<LPCSTR>(s));
}

CString ToCString(const QString& s)
{
    return CString(s.toUtf8().constData());
}

// A name in the TIFF's folder that nobody else uses, left empty for the
// converter to fill; empty when the folder takes no file.
QString ReserveTemporaryName(const QString& tiff)
{
    const QFileInfo info(tiff);
    // Made in the target's own folder so the later rename stays within one file system. For
    // scan.v2.tif the name starts with "scan.v2-", since completeBaseName drops only the last
    // suffix, and Qt fills the X characters with a unique part.
    QTemporaryFile file(info.absolutePath() + QLatin1Char('/') + info.completeBaseName() + QStringLiteral("-XXXXXX.part"));
    // Without this the destructor would delete the file on return and the name would no longer be
    // reserved.
    file.setAutoRemove(false);
    if (!file.open())
        return QString();
    const QString name = file.fileName();
    file.close();
    return name;
}

} // namespace pdftotiff_detail

// ---------------------------------------------------------------------------

IMPLEMENT_DYNAMIC(CPDFtoTIFFDlg, CDialog)

BEGIN_MESSAGE_MAP(CPDFtoTIFFDlg, CDialog)
END_MESSAGE_MAP()

CPDFtoTIFFDlg::CPDFtoTIFFDlg(CWnd* pParent) : CDialog(IDD, pParent)
{
    RegisterDataExchange();
    pdftotiff_detail::EnsureControlMaps();
    RegisterFormFactory<Ui::CPDFtoTIFFDlg>();
}

CPDFtoTIFFDlg::~CPDFtoTIFFDlg() = default;

// UpdateData(FALSE) in ConvertPdfFileToTiff copies the members into the controls through here, so
// both paths must be set before that call.
void CPDFtoTIFFDlg::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_Text(pDX, IDC_PDF_PATH, m_strPdfPath);
    DDX_Text(pDX, IDC_TIFF_PATH, m_strTiffPath);
}

IMPLEMENT_DYNAMIC(CPdfToTiffFileExistDlg, CDialog)

BEGIN_MESSAGE_MAP(CPdfToTiffFileExistDlg, CDialog)
END_MESSAGE_MAP()

CPdfToTiffFileExistDlg::CPdfToTiffFileExistDlg(CWnd* pParent) : CDialog(IDD, pParent)
{
    RegisterDataExchange();
    pdftotiff_detail::EnsureControlMaps();
    RegisterFormFactory<Ui::CPdfToTiffFileExistDlg>();
}

CPdfToTiffFileExistDlg::~CPdfToTiffFileExistDlg() = default;

BOOL CPdfToTiffFileExistDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    SetSizeConstraints(DLG_SIZE_FIXED, DLG_SIZE_FIXED);
    return TRUE;
}

void CPdfToTiffFileExistDlg::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_Text(pDX, IDC_PATH, m_strPath);
    // The id is that of the group's first button, and the member holds the index of the chosen
    // one: 0 for IDC_CONVERT_AGAIN, 1 for IDC_USE_FILE, as in Choice.
    DDX_Radio(pDX, IDC_CONVERT_AGAIN, m_nChoice);
}

// ---------------------------------------------------------------------------

// The lines are found as the pattern "Processing page ([0-9]*) of
// ([0-9]*)..." would find them (its dots any character but a line end),
// left to right without overlap, in one pass: a regular expression engine
// that recurses per character overflows the stack on a long line.
void PdfProgressReader::Read(const QString& text, CProgressInterface* pProgress)
{
    static constexpr std::string_view kHead = "Processing page ";
    static constexpr std::string_view kOf = " of ";
    const std::string chunk = text.toStdString();
    const std::string_view all(chunk);
    auto digitsFrom = [&all](std::size_t at) {
        while (at < all.size() && all[at] >= '0' && all[at] <= '9')
            ++at;
        return at;
    };
    std::size_t at = 0;
    for (std::size_t start; (start = all.find(kHead, at)) != std::string_view::npos;) {
        // After a failed match the search resumes one character on, so another head inside the
        // rejected text is still found.
        at = start + 1;
        const std::size_t first = start + kHead.size();
        const std::size_t firstEnd = digitsFrom(first);
        if (all.substr(firstEnd, kOf.size()) != kOf)
            continue;
        const std::size_t second = firstEnd + kOf.size();
        std::size_t secondEnd = digitsFrom(second);
        // The three dots take what follows the digits, and the last digits
        // when fewer than three characters follow before a line end.
        std::size_t nFollowing = 0;
        while (nFollowing < 3 && secondEnd + nFollowing < all.size() && all[secondEnd + nFollowing] != '\n' &&
               all[secondEnd + nFollowing] != '\r')
            ++nFollowing;
        // "of 12..." has three characters after the digits, gives nothing back and yields 12. "of
        // 1234" at a line end gives back three digits and yields 1, while "of 12" there has too
        // few digits and is no match.
        const std::size_t nGivenBack = 3 - nFollowing;
        if (secondEnd - second < nGivenBack)
            continue;
        secondEnd -= nGivenBack;
        // A group without digits keeps the value it had.
        const std::size_t nFirst = firstEnd - first;
        const std::size_t nSecond = secondEnd - second;
        // At most nine digits are converted: 999999999 fits an int, while ten digits could make
        // std::stoi throw. A longer number leaves the old value.
        if (nFirst > 0 && nFirst < 10)
            m_nPage = std::stoi(std::string(all.substr(first, nFirst)));
        if (nSecond > 0 && nSecond < 10)
            m_nTotal = std::stoi(std::string(all.substr(second, nSecond)));
        at = secondEnd + 3;
    }
    // The sub-range is opened once, with the total known after the first chunk; a later change of
    // m_nTotal does not resize it.
    if (!m_bOpened) {
        m_bOpened = true;
        m_nOpenedParts = m_nTotal;
        if (pProgress)
            pProgress->BeginSubRange(m_nTotal);
    }
    if (pProgress)
        pProgress->SetStep(m_nPage);
}

void PdfProgressReader::Finish(CProgressInterface* pProgress)
{
    if (m_bOpened && pProgress)
        pProgress->EndSubRange();
}

const QString& PdfConverterName()
{
    static const QString name = QStringLiteral("pdf2img64");
    return name;
}

QString PdfConverterFolder()
{
    const QString& folder = pdftotiff_detail::ConverterFolderOverride();
    return folder.isEmpty() ? QCoreApplication::applicationDirPath() : folder;
}

QString SetPdfConverterFolder(const QString& folder)
{
    return std::exchange(pdftotiff_detail::ConverterFolderOverride(), folder);
}

bool RunPdfConverter(const CString& strPdf, const CString& strTiff, CProgressInterface* pProgress)
{
    using namespace pdftotiff_detail;
    if (pProgress)
        pProgress->SetText(ToCString(QObject::tr("Converting PDF pages to TIFF pages")));

    const QDir folder(PdfConverterFolder());
    const QString program = folder.filePath(PdfConverterName());
    if (!QFileInfo(program).isExecutable())
        return false;
    const QString tiff = ToQString(strTiff);
    const QString temporary = ReserveTemporaryName(tiff);
    if (temporary.isEmpty())
        return false;

    bool bOk = false;
    {
        auto process = std::make_unique<QProcess>();
        bool bError = false;
        PdfProgressReader reader;
        QProcess* pProcess = process.get();
        QObject::connect(pProcess, &QProcess::readyReadStandardOutput, pProcess, [&]() {
            reader.Read(QString::fromUtf8(pProcess->readAllStandardOutput()), pProgress);
        });
        // A wait slice that runs out is reported as an error too; it is none.
        QObject::connect(pProcess, &QProcess::errorOccurred, pProcess,
                         [&](QProcess::ProcessError error) { bError = bError || error != QProcess::Timedout; });
        pProcess->setWorkingDirectory(folder.absolutePath());
        pProcess->setProgram(program);
        pProcess->setArguments(PdfConverterArguments(ToQString(strPdf), temporary));
        pProcess->start(QIODevice::ReadWrite);
        // A converter that reads standard input gets end of file instead of waiting for input that
        // never comes.
        pProcess->closeWriteChannel();
        // The finish may also be seen by an event loop the progress runs
        // during a wait, so the state is what tells.
        bool bCancelled = false;
        // A false return can mean that the slice ran out, that the process had already ended or
        // that it failed to start. The state and bError tell these apart, and only a running
        // process goes round again.
        while (!pProcess->waitForFinished(kWaitSlice) && pProcess->state() != QProcess::NotRunning && !bError) {
            if (pProgress && pProgress->IsCancelled()) {
                bCancelled = true;
                break;
            }
        }
        // A failed start also leaves the state at NotRunning, hence the bError test. The exit code
        // has a meaning only after a normal exit, so exitStatus is tested first.
        if (!bCancelled && !bError && pProcess->state() == QProcess::NotRunning) {
            reader.Finish(pProgress);
            // A damaged or protected PDF ends the converter with a non-zero code.
            bOk = pProcess->exitStatus() == QProcess::NormalExit && pProcess->exitCode() == 0;
        }
        // Still running here after a cancel or an error. The unlimited wait lets the process end
        // before its output file is removed and before reader and bError, which the handlers refer
        // to, go out of scope.
        if (pProcess->state() != QProcess::NotRunning) {
            pProcess->kill();
            pProcess->waitForFinished(-1);
        }
    }

    // The reserved name was private; the TIFF is the user's file.
    bOk = bOk && QFileInfo(temporary).size() > 0 && ApplyNewFileMode(QFile::encodeName(temporary).constData()) &&
          std::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(tiff).constData()) == 0;
    // An empty result, a failed mode change and a failed rename end here as well as a failed run.
    // Nothing but the rename touches the target, so until it succeeds a file already there stays
    // as it was.
    if (!bOk)
        QFile::remove(temporary);
    return bOk;
}

bool ConvertPdfFileToTiff(const CString& strPdf, CString& strTiff, CWnd* pParent)
{
    using namespace pdftotiff_detail;
    if (QFile(ToQString(strTiff)).open(QIODevice::ReadOnly)) {
        CPdfToTiffFileExistDlg ask(pParent);
        ask.m_strPath = strTiff;
        if (ask.DoModal() != IDOK)
            return false;
        if (ask.m_nChoice == CPdfToTiffFileExistDlg::kUseFile)
            return true;
        // The file there may be the user's own: convert elsewhere instead.
        const CString strFresh = ConvertedPdfAppDataPath(strPdf);
        if (strFresh.IsEmpty()) {
            AfxMessageBox(kFailedMessage, MB_OK | MB_ICONERROR);
            return false;
        }
        // The caller's string changes before the conversion starts, so it names the new place even
        // when the job then fails.
        strTiff = strFresh;
    }

    CPDFtoTIFFDlg window(pParent);
    window.m_strPdfPath = strPdf;
    window.m_strTiffPath = strTiff;
    // The window only informs; if it cannot be created, the conversion goes on without it.
    if (window.Create(CPDFtoTIFFDlg::IDD, pParent)) {
        window.UpdateData(FALSE);
        window.ShowWindow(kShowWindow);
        window.RedrawWindow();
    }

    // The job gets its own copy of the target but holds strPdf by reference, so strPdf must stay
    // alive until Run is done.
    const CString strTarget = strTiff;
    CProgressInterface progress(
        [&strPdf, strTarget](CProgressInterface* pProgress) { return RunPdfConverter(strPdf, strTarget, pProgress); },
        true);
    const bool bOk = progress.Run() != 0;
    if (!bOk)
        AfxMessageBox(kFailedMessage, MB_OK | MB_ICONERROR);
    if (window.m_hWnd)
        window.DestroyWindow();
    return bOk;
}

} // namespace bv
