// Opening files: template choice, files already open, the pseudo paths that
// start recognition or scanning, paths that arrive before the main window,
// the open-files dialog, and what becomes of freshly scanned pages.
#include "Brevisto4App.h"

#include "AfxGlobals.h"
#include "AppServices.h"
#include "BVQtEvents.h"
#include "CommonDialogs.h"
#include "ImageEditor/ImageFiles.h"
#include "ImageEditor/ImageHolders.h"
#include "Document/DocManager.h"
#include "Document/DocTemplate.h"
#include "Document/Document.h"
#include "DocumentClasses.h"
#include "IO/Document/ScoreDocument.h"
#include "FrameWnd.h"
#include "IO/File.h"
#include "IO/FileModes.h"
#include "MainFrame.h"
#include "TaskDlg.h"
#include "View.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <type_traits>

namespace bv {

namespace openfiles_detail {

constexpr UINT kWmCommand = 273;
constexpr UINT kCmdBeginRecognition = 32863;
constexpr UINT kCmdScan = 32867;

constexpr UINT kSettingOpenFileKind = 177;
constexpr UINT kSettingImageFolder = 268;

constexpr DWORD kFilterAll = 1;
constexpr DWORD kFilterScore = 2;
constexpr DWORD kFilterMidi = 4;
constexpr DWORD kFilterImages = 8;
constexpr DWORD kOpenFilterMask = 31;
constexpr DWORD kFilterTiffUncompressed = 1024;
constexpr DWORD kFilterTiffG4 = 4096;

constexpr UINT kMbOk = 0;
constexpr UINT kMbYesNo = 4;
constexpr UINT kMbIconError = 0x10;
constexpr int kIdYes = 6;
// "Document %1 has been modified since last saving.\nReload ?"
constexpr UINT kReloadModifiedPrompt = 26;

// The main window and its widget, or null while either is missing.
CWnd* liveMainWindow(CBrevisto4App* pApp)
{
    CWnd* pMain = AfxGetMainWnd();
    if (!pMain && pApp->m_pMainWnd)
        pMain = pApp->m_pMainWnd;
    return pMain && pMain->m_hWnd ? pMain : nullptr;
}

CString fileNameOf(const CString& strPath)
{
    const int slash = strPath.ReverseFind('/');
    return slash < 0 ? strPath : strPath.Mid(slash + 1);
}

QString translated(const char* text)
{
    return QCoreApplication::translate("QObject", text);
}

int showBox(const QString& text, UINT nType)
{
    return AfxMessageBox(text.toUtf8().constData(), nType);
}

// The first view's frame of the document comes forward.
void bringForward(CDocument* pDoc)
{
    POSITION pos = pDoc->GetFirstViewPosition();
    CView* pView = pos ? pDoc->GetNextView(pos) : nullptr;
    if (!pView)
        return;
    if (auto* pFrame = dynamic_cast<CFrameWnd*>(pView->GetParentFrame()))
        pFrame->ActivateFrame(-1);
}

// Folder part of a path: everything before its last '/'; a path without
// one is kept whole.
CString folderOf(const CString& strPath)
{
    const int slash = strPath.ReverseFind('/');
    return slash < 0 ? strPath : strPath.Left(slash);
}

// The path with ".tif" in place of its file name's extension.
CString withTifExtension(const CString& strPath)
{
    const int slash = strPath.ReverseFind('/');
    const int dot = strPath.ReverseFind('.');
    const CString stem = dot > slash ? strPath.Left(dot) : strPath;
    return stem + ".tif";
}

// Writes the pages (taken out of the vector and freed one by one) into a
// new file next to the target, each through an image holder: deeper pages
// made bilevel at their automatic threshold, the first page creating the
// file and the others appended. Answers the temporary file's path, empty
// when it could not be created (the pages are then left untouched); nFailed
// counts the pages that could not be written.
QString writePagesToTemporaryFile(std::vector<DibImage*>& pages, const CString& strTarget, int nFormat,
                                  int& nFailed, std::vector<int>& failedPages)
{
    const QString target = QString::fromUtf8(strTarget.GetString());
    QTemporaryFile temp(QFileInfo(target).absolutePath() + QStringLiteral("/.scanXXXXXX.tif"));
    temp.setAutoRemove(false);
    if (!temp.open())
        return QString();
    const QString tempPath = temp.fileName();
    temp.close();
    const QByteArray tempName = tempPath.toUtf8();

    nFailed = 0;
    int nWritten = 0;
    for (size_t j = 0; j < pages.size(); ++j) {
        DibImage* pPage = pages[j];
        pages[j] = nullptr;
        bool written = false;
        if (pPage) {
            CGear gear;
            gear.image = pPage;
            if (GetImageBitCount(pPage) > 1)
                ConvertImageType(&gear.image, kAutomaticGrayLevel);
            else
                NormalizeBilevelImage(&gear.image, nullptr);
            written = GetImageBitCount(gear.image) == 1 &&
                      gear.SaveImageFile(tempName.constData(), nFormat, nWritten > 0 ? 1 : 0) == 0;
            gear.FreeImages();
        }
        if (written) {
            ++nWritten;
        } else {
            ++nFailed;
            failedPages.push_back(static_cast<int>(j) + 1);
        }
    }
    pages.clear();
    return tempPath;
}

} // namespace openfiles_detail

CDocument* CBrevisto4App::OpenDocumentFile(LPCSTR lpszFileName)
{
    using namespace openfiles_detail;
    if (!lpszFileName)
        return nullptr;

    // 1. Before the main window exists the path waits.
    if (!m_pDocManager || !liveMainWindow(this)) {
        OpenPathsQueue.emplace_back(lpszFileName);
        return nullptr;
    }

    // 2. Work starts elsewhere: the Task Window goes.
    CTaskDlg::CloseIfOpen();

    // 3-4. Pseudo paths start recognition or scanning.
    const CString strPath(lpszFileName);
    const CString strName = fileNameOf(strPath);
    if (strName == ".startrecognition" || strName == ".startscanning") {
        const UINT nCommand = strName == ".startrecognition" ? kCmdBeginRecognition : kCmdScan;
        liveMainWindow(this)->PostMessage(kWmCommand, nCommand);
        return nullptr;
    }

    if (CMainFrame* pMainFrame = GetMainFrame())
        pMainFrame->CancelTrackedDialogs();

    // 5. The first template that knows the file, else the first one.
    CDocTemplate* pFallback = nullptr;
    CDocTemplate* pChosen = nullptr;
    POSITION pos = m_pDocManager->GetFirstDocTemplatePosition();
    while (pos) {
        CDocTemplate* pTemplate = m_pDocManager->GetNextDocTemplate(pos);
        if (!pTemplate)
            continue;
        if (!pFallback)
            pFallback = pTemplate;
        CDocument* pMatch = nullptr;
        if (pTemplate->MatchDocType(lpszFileName, pMatch) >= CDocTemplate::yesAttemptNative) {
            pChosen = pTemplate;
            break;
        }
    }
    if (!pChosen)
        pChosen = pFallback;

    // 6. The application is busy while the file is read.
    AppBusyScope busy(Busy);
    return OpenWithTemplate(this, pChosen, lpszFileName);
}

CDocument* CBrevisto4App::OpenWithTemplate(CBrevisto4App* /*pApp*/, CDocTemplate* pTemplate, LPCSTR lpszPathName)
{
    using namespace openfiles_detail;
    if (!pTemplate || !lpszPathName)
        return nullptr;

    CDocument* pOpen = nullptr;
    if (pTemplate->MatchDocType(lpszPathName, pOpen) == CDocTemplate::yesAlreadyOpen && pOpen) {
        const QString strOpenPath = QString::fromUtf8(pOpen->GetPathName().GetString());
        if (!pOpen->IsModified()) {
            QString text = translated("Document {document} is already open.");
            text.replace(QStringLiteral("{document}"), strOpenPath);
            showBox(text, kMbOk);
            bringForward(pOpen);
            return nullptr;
        }
        CString strPrompt;
        AfxFormatString1(strPrompt, kReloadModifiedPrompt, pOpen->GetPathName().GetString());
        if (AfxMessageBox(strPrompt.GetString(), kMbYesNo) != kIdYes) {
            bringForward(pOpen);
            return nullptr;
        }
        // Reload: the changes are dropped.
        pOpen->OnCloseDocument();
    }
    return pTemplate->OpenDocumentFile(lpszPathName, TRUE);
}

void CBrevisto4App::OpenQueuedPaths()
{
    // Posting happens once; the queue is emptied so nothing is posted twice.
    std::vector<CString> paths;
    paths.swap(OpenPathsQueue);
    for (const CString& strPath : paths) {
        PostTask([strPath]() {
            if (CBrevisto4App* pApp = GetBrevistoApp())
                pApp->OpenDocumentFile(strPath.GetString());
        });
    }
}

void CBrevisto4App::OnFileOpen()
{
    using namespace openfiles_detail;

    UINT nFolderSetting = kSettingScoreFolder;
    if (IsActiveViewOfKind(kTemplatePageImage))
        nFolderSetting = kSettingImageFolder;
    else if (IsActiveViewOfKind(kTemplateAnyMidi))
        nFolderSetting = kSettingMidiFolder;
    const QString strFolder = QString::fromUtf8(GetSettingString(nFolderSetting).GetString());

    DWORD dwSelected = kFilterAll;
    switch (GetSettingInt(kSettingOpenFileKind)) {
    case 1: dwSelected = kFilterScore; break;
    case 2: dwSelected = kFilterMidi; break;
    case 3: dwSelected = kFilterImages; break;
    default: break;
    }

    const QStringList chosen = ShowOpenFilesDialog(kOpenFilterMask, dwSelected, strFolder);
    for (const QString& path : chosen)
        OpenDocumentFile(path.toUtf8().constData());
}

int CBrevisto4App::SaveScannedPagesAndRecognize(std::vector<DibImage*>& pages, int nRecognize)
{
    using namespace openfiles_detail;
    if (pages.empty())
        return 0;

    DWORD dwFilter = 0;
    const QString chosen =
        ShowSaveAsDialog(kFilterTiffUncompressed | kFilterTiffG4, kFilterTiffG4, QString(), &dwFilter);
    if (chosen.isEmpty())
        return 0;

    const CString strChosen(chosen.toUtf8().constData());
    SetSettingString(kSettingImageFolder, folderOf(strChosen));

    const CString strFile = withTifExtension(strChosen);
    const int nFormat = dwFilter == kFilterTiffUncompressed ? kImageFormatSaveNone : kImageFormatSaveG4;

    // The pages go into a new file first; an existing file is replaced only
    // once the new one is complete.
    int nFailed = 0;
    std::vector<int> failedPages;
    const QString tempPath = writePagesToTemporaryFile(pages, strFile, nFormat, nFailed, failedPages);
    if (tempPath.isEmpty()) {
        showBox(translated("The file %1 could not be created.").arg(QString::fromUtf8(strFile.GetString())),
                kMbIconError);
        return 0;
    }

    CFileStatus status;
    if (CFile::GetStatus(strFile.GetString(), status)) {
        try {
            CFile::Remove(strFile.GetString());
        } catch (...) {
            QFile::remove(tempPath);
            throw;
        }
    }
    // The temporary file was private; the pages are the user's file.
    ApplyNewFileMode(QFile::encodeName(tempPath).constData());
    if (!QFile::rename(tempPath, QString::fromUtf8(strFile.GetString()))) {
        showBox(translated("The scanned pages could not be saved as %1; they are in %2.")
                    .arg(QString::fromUtf8(strFile.GetString()), tempPath),
                kMbIconError);
        return 0;
    }

    AddToRecentFileList(strFile.GetString());
    LastScannedFilePath() = strFile;

    if (nFailed > 0) {
        QStringList numbers;
        for (int nPage : failedPages)
            numbers.append(QString::number(nPage));
        showBox(translated("Page %1 could not be written to %2.")
                    .arg(numbers.join(QStringLiteral(", ")), QString::fromUtf8(strFile.GetString())),
                kMbIconError);
        // No recognition on a file that misses pages.
        return 0;
    }

    if (nRecognize) {
        PendingActionFlags |= kPendingBeginRecognition;
        CDocTemplate* pScore = m_pScoreTemplate ? m_pScoreTemplate : GetDocTemplate(kTemplateScore);
        // The Begin Recognition dialog lists the scanned file.
        m_strRecognitionImagePath = strFile;
        if (pScore)
            pScore->OpenDocumentFile(nullptr, TRUE);
        m_strRecognitionImagePath.Empty();
    }
    return 1;
}

int CBrevisto4App::OpenScannedPagesInImageEditor(std::vector<DibImage*>& pages)
{
    using namespace openfiles_detail;
    if (pages.empty())
        return 0;

    CDocTemplate* pTemplate = m_pImageTemplate ? m_pImageTemplate : GetDocTemplate(kTemplatePageImage);
    CDocument* pNew = pTemplate ? pTemplate->OpenDocumentFile(nullptr, TRUE) : nullptr;
    auto* pDoc = dynamic_cast<CImageDoc*>(pNew);
    if (!pDoc) {
        // The caller still owns the pages.
        return 0;
    }

    bool bAllTaken = true;
    for (DibImage*& pEntry : pages) {
        DibImage* pPage = pEntry;
        pEntry = nullptr;
        if (!pDoc->AddPage(pPage)) {
            bAllTaken = false;
            if (pPage)
                FreeDibImage(pPage);
        }
    }
    pages.clear();

    if (bAllTaken)
        pDoc->NormalizeScannedPages();
    pDoc->SetCurrentPage(0);
    pDoc->UpdateAllViews(nullptr, 0, nullptr);
    pDoc->SetModifiedFlag(TRUE);
    if (CMainFrame* pMainFrame = GetMainFrame())
        pMainFrame->SelectWorkspaceTab(3, false);
    pDoc->SetTool(1);
    return 1;
}

} // namespace bv
