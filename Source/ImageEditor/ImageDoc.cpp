// CImageDoc: pages, opening and saving, page navigation, undo and redo, the
// editing state and its commands. The page operations are in
// ImageDocOperations.cpp.
#include "ImageEditor/ImageDoc.h"

#include "AfxGlobals.h"
#include "BVQtActionManager.h"
#include "CmdUI.h"
#include "CommonDialogs.h"
#include "FrameWnd.h"
#include "IO/File.h"
#include "ImageEditor/ImageEditorHost.h"
#include "ImageEditor/ImageFiles.h"
#include "ImageEditor/ImageView.h"
#include "StatusBar.h"
#include "WinApp.h"

#include <QDir>
#include <QFileInfo>

#include <atomic>

namespace bv {

// Holds up to kMaxPages bitmaps: the slots of m_pages below m_nPageCount are in use, and
// m_nCurrentPage picks the one that the commands work on. Opening copies the pages out of the file
// just read, and saving hands the whole array to SaveImagePages in the format kept in
// m_nSaveFormat. m_pUndo and m_pRedo hold whole images of the current page, so paging and deleting
// must drop them. Commands arrive by numeric id through the registrations at the end, usually
// paired with a handler that enables or checks the menu item. Tool, pen and selection mode pass
// from one document to the next through the stored settings.
IMPLEMENT_DYNCREATE(CImageDoc, CDocument)

namespace imagedoc_detail {

constexpr UINT kMbIconExclamation = 0x30;
constexpr int kPenWidths[] = {1, 2, 3, 4, 5, 7, 10, 15, 20, 30, 50};
// Shown when a file holds more pages than a document keeps.
constexpr UINT kIdsPagesDropped = 63060;

CString LoadText(UINT nID)
{
    CString text;
    text.LoadString(nID);
    return text;
}

// Null when there is no main window, when it is not a CFrameWnd, or when it has no active frame,
// so callers must test the result.
CStatusBarMac* ActiveStatusBar()
{
    CWnd* pMain = AfxGetMainWnd();
    auto* pMainFrame = dynamic_cast<CFrameWnd*>(pMain);
    CFrameWnd* pFrame = pMainFrame ? pMainFrame->GetActiveFrame() : nullptr;
    return pFrame ? pFrame->m_pStatusBar : nullptr;
}

// A file name's complete suffix (after the first "."), lower case.
QString CompleteSuffix(const QString& path)
{
    return QFileInfo(path).completeSuffix().toLower();
}

} // namespace imagedoc_detail

// Raises the wait cursor count by one, and EndWaitStatus lowers it by one, so the two calls must
// be paired. Null text shows string 63056 instead.
void ShowWaitStatus(const char* lpszText)
{
    if (CWinApp* pApp = AfxGetApp())
        pApp->DoWaitCursor(1);
    if (CStatusBarMac* pBar = imagedoc_detail::ActiveStatusBar()) {
        const CString text = lpszText ? CString(lpszText) : imagedoc_detail::LoadText(63056);
        pBar->SetPaneText(0, text);
    }
}

void EndWaitStatus()
{
    if (CStatusBarMac* pBar = imagedoc_detail::ActiveStatusBar())
        pBar->SetPaneText(0, "");
    if (CWinApp* pApp = AfxGetApp())
        pApp->DoWaitCursor(-1);
}


// ---- construction ---------------------------------------------------------------------------

CImageDoc::CImageDoc()
{
    // The second argument of each call is the value for a setting not yet stored: tool 1, width 1,
    // black pen, opaque selection.
    m_nTool = imagehost::SettingInt(kImageSettingTool, 1);
    m_nPenWidth = imagehost::SettingInt(kImageSettingPenWidth, 1);
    m_dwPenColor = imagehost::SettingDword(kImageSettingPenColor, 0);
    m_dwSelectionMode = imagehost::SettingDword(kImageSettingSelectionMode, kSelectionOpaque);
}

CImageDoc::~CImageDoc()
{
    // The settings are written when a document goes away, so with several open, the last one
    // destroyed decides what the next new document starts with.
    imagehost::SetSettingInt(kImageSettingTool, m_nTool);
    imagehost::SetSettingInt(kImageSettingPenWidth, m_nPenWidth);
    imagehost::SetSettingDword(kImageSettingPenColor, m_dwPenColor);
    imagehost::SetSettingDword(kImageSettingSelectionMode, m_dwSelectionMode);
    FreeAllImages();
}

void CImageDoc::FreeSpareImages()
{
    FreeDibImage(m_pUndo);
    FreeDibImage(m_pRedo);
    m_pUndo = nullptr;
    m_pRedo = nullptr;
}

void CImageDoc::FreeAllImages()
{
    // Walks the whole array rather than the first m_nPageCount slots, and clears every pointer it
    // frees. A second call, such as the destructor's after DeleteContents, therefore frees nothing
    // twice.
    for (DibImage*& pPage : m_pages) {
        FreeDibImage(pPage);
        pPage = nullptr;
    }
    FreeDibImage(m_pFloating);
    m_pFloating = nullptr;
    FreeSpareImages();
    m_nPageCount = 0;
    m_nCurrentPage = 0;
}

void CImageDoc::DeleteContents()
{
    FreeAllImages();
    m_bPagesDropped = false;
    CDocument::DeleteContents();
}

// ---- page access ----------------------------------------------------------------------------

int CImageDoc::AddPage(DibImage* pPage)
{
    // On success the document owns the page and frees it later. On 0 (null page or full array)
    // nothing is stored and the image remains the caller's.
    if (!pPage || m_nPageCount >= kMaxPages)
        return 0;
    m_pages[m_nPageCount++] = pPage;
    return 1;
}

int CImageDoc::SetCurrentPage(int nIndex)
{
    // Moves the index alone. Unlike ChangePage, it leaves the spare images, the selection mode and
    // the views as they are.
    if (nIndex < 0 || nIndex >= m_nPageCount)
        return 0;
    m_nCurrentPage = nIndex;
    return 1;
}

DibImage* CImageDoc::GetPage(int nIndex) const
{
    return nIndex >= 0 && nIndex < m_nPageCount ? m_pages[nIndex] : nullptr;
}

DibImage** CImageDoc::GetCurrentPageSlot()
{
    // The bound is the array size, not the page count, so an empty document still yields slot 0.
    // Callers must check the pointer in the slot as well as the slot itself.
    return m_nCurrentPage >= 0 && m_nCurrentPage < kMaxPages ? &m_pages[m_nCurrentPage] : nullptr;
}

bool CImageDoc::IsCurrentPageBilevel() const
{
    const DibImage* pPage = GetCurrentImage();
    return pPage && GetImageBitCount(pPage) == 1;
}

bool CImageDoc::AllPagesBilevel() const
{
    // An empty document counts as bilevel, since no page fails the test.
    for (int i = 0; i < m_nPageCount; ++i)
        if (GetImageBitCount(m_pages[i]) != 1)
            return false;
    return true;
}

void CImageDoc::SetTool(int nTool)
{
    m_nTool = nTool;
    UpdateViews();
}

void CImageDoc::EndTransientTool()
{
    // Tools 4 and 5 last for one action: 4 falls back to 1 and 5 to 3, while other tools stay
    // selected. The views are not updated here.
    if (m_nTool == 4)
        m_nTool = 1;
    else if (m_nTool == 5)
        m_nTool = 3;
}

// To be called before an edit. Both spares go first, so a new edit ends the chance to redo, and if
// the copy fails there is nothing to undo either. The page itself is cloned, not moved, so
// pointers to it stay valid.
bool CImageDoc::SaveUndoImage()
{
    FreeSpareImages();
    const DibImage* pPage = GetCurrentImage();
    if (!pPage)
        return false;
    DibImage* pCopy = NewDibImage();
    if (!pCopy || CloneDibImage(pCopy, pPage) != 0) {
        FreeDibImage(pCopy);
        return false;
    }
    m_pUndo = pCopy;
    return true;
}

bool CImageDoc::DropFloatingImage()
{
    if (!m_pFloating)
        return false;
    FreeDibImage(m_pFloating);
    m_pFloating = nullptr;
    UpdateViews();
    return true;
}

// ---- opening --------------------------------------------------------------------------------

BOOL CImageDoc::OnOpenDocument(LPCSTR lpszPathName)
{
    using namespace imagedoc_detail;
    // A PDF is not loaded into this document. It is converted to a TIFF, which is opened as a
    // document of its own, and FALSE is returned here whether or not that worked. Without a host
    // function for the path, the TIFF goes beside the PDF: "scan.PDF" gives "scan.tif".
    const CString path = lpszPathName ? lpszPathName : "";
    const QString qPath = path.ToQString();
    const int nDot = qPath.lastIndexOf(QLatin1Char('.'));
    const QString ext = nDot >= 0 ? qPath.mid(nDot + 1) : QString();
    if (ext.compare(QLatin1String("pdf"), Qt::CaseInsensitive) == 0) {
        const ImageEditorHost& host = GetImageEditorHost();
        CString tiff = host.convertedPdfTiffPath ? host.convertedPdfTiffPath(path)
                                                 : CString(qPath.left(nDot + 1) + QStringLiteral("tif"));
        if (host.convertPdfToTiff && host.convertPdfToTiff(path, tiff) && !tiff.IsEmpty()) {
            if (host.openDocumentFile)
                host.openDocumentFile(tiff);
            else if (CWinApp* pApp = AfxGetApp())
                pApp->OpenDocumentFile(tiff);
        }
        return FALSE;
    }
    if (path.IsEmpty() || !CDocument::OnOpenDocument(lpszPathName))
        return FALSE;

    int nCode = 0;
    bool bOpened = false;
    try {
        // Opening the file once beforehand tells whether it can be read at all. If not,
        // ReadImageFile is skipped, nCode stays 0 and the general message 63052 is shown below.
        CFile test(lpszPathName, CFile::modeRead | CFile::shareDenyWrite);
        test.Close();
        bOpened = true;
    } catch (CFileException* e) {
        e->Delete();
    }
    ImageShell* pShell = bOpened ? ReadImageFile(lpszPathName, &nCode) : nullptr;
    bool bFailed = !pShell;
    if (pShell) {
        // The code reported by the reader becomes the save format, so a plain Save writes the kind
        // of file that was opened. CheckSaveFormat replaces a code it does not know.
        m_nSaveFormat = nCode;
        const int nCount = GetShellPageCount(pShell);
        m_bPagesDropped = nCount > kMaxPages;
        // Pages past kMaxPages are left out. The loop appends at m_nPageCount without testing the
        // bound again, so the count must be 0 here for the array to suffice.
        const int nKeep = std::min(nCount, kMaxPages);
        for (int i = 0; i < nKeep && !bFailed; ++i) {
            DibImage* pCopy = nullptr;
            if (DibImage* pPage = GetShellPage(pShell, i))
                pCopy = CopyImageRect(pPage, 0, 0, GetImageWidth(pPage), GetImageHeight(pPage));
            if (!pCopy)
                bFailed = true;
            else
                m_pages[m_nPageCount++] = pCopy;
        }
        // The shell can go now because the document keeps copies made by CopyImageRect, not the
        // shell's own pages.
        FreeImageShell(pShell);
        if (!bFailed && m_bPagesDropped) {
            CString text;
            text.Format(kIdsPagesDropped, nCount);
            AfxMessageBox(text, kMbIconExclamation);
        }
    }
    // One page that can't be copied fails the whole opening: the pages already copied are freed,
    // so no partial document remains. Code 1025 from the reader has its own message, 63057.
    if (bFailed) {
        FreeAllImages();
        m_bPagesDropped = false;
        AfxMessageBox(nCode == 1025 ? 63057 : 63052, kMbIconExclamation);
        return FALSE;
    }
    // Transparent selection is offered for bilevel pages only, so a mode carried over from the
    // settings is reset for a gray or colour page.
    if (GetCurrentImage() && !IsCurrentPageBilevel())
        m_dwSelectionMode = kSelectionOpaque;
    if (const auto& notify = GetImageEditorHost().notifyViewActivated)
        notify(32, 0);
    return TRUE;
}

// ---- saving ---------------------------------------------------------------------------------

bool CImageDoc::CheckSaveFormat(bool bQuiet)
{
    constexpr UINT kMbIcon = imagedoc_detail::kMbIconExclamation;
    // True means the pages fit the format: G4 needs every page bilevel, BMP exactly one page. An
    // unknown format is replaced by a fitting TIFF one but still gives false, so that DoSave asks
    // the user before writing.
    switch (m_nSaveFormat) {
    case kSaveTiffNone:
    case kSaveTiffPackBits:
        return true;
    case kSaveTiffG4:
        if (AllPagesBilevel())
            return true;
        if (!bQuiet)
            AfxMessageBox(63058, kMbIcon);
        return false;
    case kSaveBmp:
        if (m_nPageCount == 1)
            return true;
        if (!bQuiet)
            AfxMessageBox(63059, kMbIcon);
        return false;
    default:
        m_nSaveFormat = AllPagesBilevel() ? kSaveTiffG4 : kSaveTiffPackBits;
        return false;
    }
}

BOOL CImageDoc::DoSave(LPCSTR lpszPathName, BOOL bReplace)
{
    // A null or empty path means the user must choose a name. With bReplace false the file is
    // written, but the document keeps its own path and its mark for dropped pages.
    if (!GetCurrentImage())
        return FALSE;
    CString path = lpszPathName ? lpszPathName : "";
    // A file that held more pages than were opened is never overwritten by
    // a plain Save: the user names the file the kept pages go to.
    if (m_bPagesDropped && !path.IsEmpty() && path == GetPathName())
        path.Empty();
    bool bChecked = CheckSaveFormat(false);
    if (path.IsEmpty())
        m_nSaveFormat = AllPagesBilevel() ? kSaveTiffG4 : kSaveTiffPackBits;
    // Asks until there is a name and the format suits the pages. For example, two pages with BMP
    // chosen bring message 63059 and then the dialog again, starting from the name just entered.
    // Cancelling ends the save with nothing written.
    while (path.IsEmpty() || !bChecked) {
        if (!PromptSaveFileName(path, bReplace))
            return FALSE;
        bChecked = CheckSaveFormat(false);
    }
    if (!OnSaveDocument(path)) {
        AfxMessageBox(24680, imagedoc_detail::kMbIconExclamation);
        return FALSE;
    }
    if (bReplace) {
        SetPathName(path, TRUE);
        m_bPagesDropped = false;
    }
    return TRUE;
}

BOOL CImageDoc::OnSaveDocument(LPCSTR lpszPathName)
{
    if (!lpszPathName || m_nPageCount <= 0)
        return FALSE;
    // The modified flag is cleared only after a successful write, so a failed save leaves the
    // document marked as changed.
    if (SaveImagePages(lpszPathName, m_pages, m_nPageCount, m_nSaveFormat) != 0)
        return FALSE;
    SetModifiedFlag(FALSE);
    return TRUE;
}

bool CImageDoc::PromptSaveFileName(CString& strName, BOOL bReplace)
{
    // Reduces the path to a bare name for the dialog: "C:\scans\page.tif" becomes "page". Without
    // a separator both searches give -1, and the cut starts at 0 and keeps the whole name.
    QString name = (strName.IsEmpty() ? GetPathName() : strName).ToQString();
    // Folders end at either separator.
    name = name.mid(std::max(name.lastIndexOf(QLatin1Char('\\')), name.lastIndexOf(QLatin1Char('/'))) + 1);
    const int nDot = name.lastIndexOf(QLatin1Char('.'));
    // A dot in first place is part of the name, not the start of a suffix, so cutting there would
    // leave nothing.
    if (nDot > 0)
        name.truncate(nDot);
    if (bReplace && name.isEmpty())
        name = GetTitle().ToQString();

    struct Filter
    {
        DWORD bit;
        int format;
    };
    // Pairs each filter bit of the dialog with a save format. It is read both ways: format to bit
    // for the preselected filter, and bit to format for the user's choice.
    static constexpr Filter kFilters[] = {{1024, kSaveTiffNone}, {2048, kSaveTiffPackBits}, {4096, kSaveTiffG4},
                                          {16384, kSaveBmp}};
    DWORD dwSelected = 1024;
    for (const Filter& f : kFilters)
        if (f.format == m_nSaveFormat)
            dwSelected = f.bit;
    const QString start = imagehost::SettingString(kImageSettingFolder).ToQString() + QLatin1Char('/') + name;
    DWORD dwChosen = 1;
    const QString chosen = ShowSaveAsDialog(1024 | 2048 | 4096 | 16384, dwSelected, start, &dwChosen);
    // Cancelling returns before the folder setting, the save format or strName is touched.
    if (chosen.isEmpty())
        return false;
    const QFileInfo info(chosen);
    const QString folder = info.absolutePath();
    imagehost::SetSettingString(kImageSettingFolder, CString(folder));
    m_nSaveFormat = 0;
    for (const Filter& f : kFilters)
        if (f.bit == dwChosen)
            m_nSaveFormat = f.format;
    const bool bBitmap = dwChosen == 16384;
    const QString expected = bBitmap ? QStringLiteral("bmp") : QStringLiteral("tif");
    const QString suffix = imagedoc_detail::CompleteSuffix(chosen);
    QString result = chosen;
    // Makes the suffix agree with the chosen filter. Under a TIFF filter "scan.jpg" becomes
    // "scan.tif" while "scan.tiff" is kept; under BMP only "bmp" is accepted.
    if (suffix != expected && (bBitmap || suffix != QLatin1String("tiff")))
        result = folder + QLatin1Char('/') + info.baseName() + QLatin1Char('.') + expected;
    strName = CString(result);
    return true;
}

// ---- commands -------------------------------------------------------------------------------

void CImageDoc::OnUpdateDeletePage(CCmdUI* pCmdUI)
{
    pCmdUI->Enable(m_nPageCount >= 2);
}

void CImageDoc::OnDeletePage()
{
    if (m_nPageCount < 2)
        return;
    // The last page can't be deleted, so a current page remains. With four pages and page 1
    // current, pages 2 and 3 move down to 1 and 2 and slot 3 is cleared.
    FreeDibImage(m_pages[m_nCurrentPage]);
    for (int i = m_nCurrentPage; i + 1 < m_nPageCount; ++i)
        m_pages[i] = m_pages[i + 1];
    // The last slot must be cleared: after the shift it repeats the pointer before it, and
    // FreeAllImages, which walks the whole array, would free that image twice.
    m_pages[--m_nPageCount] = nullptr;
    // True only when the last page was deleted; the view then returns to the first page. Otherwise
    // the following page has moved into the current slot.
    if (m_nCurrentPage >= m_nPageCount)
        m_nCurrentPage = 0;
    // The spare images were another page's.
    FreeSpareImages();
    SetModifiedFlag(TRUE);
    UpdateViews();
    EndTransientTool();
}

void CImageDoc::OnUpdateNextPage(CCmdUI* pCmdUI)
{
    pCmdUI->Enable(m_nCurrentPage + 1 < m_nPageCount);
}

void CImageDoc::OnUpdatePrevPage(CCmdUI* pCmdUI)
{
    pCmdUI->Enable(m_nCurrentPage >= 1);
}

void CImageDoc::OnNextPage()
{
    ChangePage(+1);
}

void CImageDoc::OnPrevPage()
{
    ChangePage(-1);
}

void CImageDoc::ChangePage(int nStep)
{
    CWaitStatus wait;
    const int nNext = m_nCurrentPage + nStep;
    if (nNext < 0 || nNext >= m_nPageCount)
        return;
    // While an image floats, the views keep their selection and m_pFloating is carried over to the
    // new page. GetNextView advances pos, which ends the loop.
    if (!m_pFloating) {
        POSITION pos = GetFirstViewPosition();
        while (pos)
            if (auto* pView = dynamic_cast<CImageView*>(GetNextView(pos)))
                pView->DropSelection();
    }
    // The spare images were the old page's.
    FreeSpareImages();
    m_nCurrentPage = nNext;
    if (!IsCurrentPageBilevel())
        m_dwSelectionMode = kSelectionOpaque;
    UpdateViews();
}

void CImageDoc::OnUpdateUndo(CCmdUI* pCmdUI)
{
    pCmdUI->Enable(m_pUndo != nullptr);
}

void CImageDoc::OnUndo()
{
    DibImage** ppSlot = GetCurrentPageSlot();
    if (!m_pUndo || !ppSlot || !*ppSlot)
        return;
    // The images change places by pointer, without copying: the page becomes the redo image and
    // the undo image becomes the page. m_pUndo must then be cleared, or page and spare would own
    // the same image.
    FreeDibImage(m_pRedo);
    m_pRedo = *ppSlot;
    *ppSlot = m_pUndo;
    m_pUndo = nullptr;
    UpdateViews();
}

void CImageDoc::OnUpdateRedo(CCmdUI* pCmdUI)
{
    pCmdUI->Enable(m_pRedo != nullptr);
}

void CImageDoc::OnRedo()
{
    DibImage** ppSlot = GetCurrentPageSlot();
    if (!m_pRedo || !ppSlot || !*ppSlot)
        return;
    // Mirror of OnUndo, so the two commands can alternate between the same two images until the
    // next edit or page change.
    FreeDibImage(m_pUndo);
    m_pUndo = *ppSlot;
    *ppSlot = m_pRedo;
    m_pRedo = nullptr;
    UpdateViews();
}

void CImageDoc::OnUpdateInvert(CCmdUI* pCmdUI)
{
    // Disabled while an image floats, as rotation is.
    pCmdUI->Enable(m_pFloating == nullptr);
}

void CImageDoc::OnInvert()
{
    DibImage* pPage = GetCurrentImage();
    if (!pPage)
        return;
    CWaitStatus wait;
    SaveUndoImage();
    if (InvertImage(pPage) == 0) {
        SetModifiedFlag(TRUE);
        UpdateViews();
    }
    EndTransientTool();
}

void CImageDoc::OnUpdateRotate(CCmdUI* pCmdUI)
{
    pCmdUI->Enable(m_pFloating == nullptr);
}

void CImageDoc::OnUpdateTool(CCmdUI* pCmdUI, UINT nID)
{
    // Command ids 370 to 375 stand for tools 0 to 5.
    pCmdUI->SetRadio(m_nTool == static_cast<int>(nID) - 370);
}

void CImageDoc::OnSetTool(UINT nID)
{
    m_nTool = static_cast<int>(nID) - 370;
    UpdateViews();
}

void CImageDoc::OnUpdatePenWidth(CCmdUI* pCmdUI, UINT nID)
{
    const int nIndex = static_cast<int>(nID) - 950;
    // The range test comes first so that an id outside 950 to 960 can't index past the 11 widths.
    // Id 955, index 5, stands for width 7.
    pCmdUI->SetCheck(nIndex >= 0 && nIndex < 11 && imagedoc_detail::kPenWidths[nIndex] == m_nPenWidth);
}

void CImageDoc::OnSetPenWidth(UINT nID)
{
    const int nIndex = static_cast<int>(nID) - 950;
    if (nIndex < 0 || nIndex >= 11)
        return;
    m_nPenWidth = imagedoc_detail::kPenWidths[nIndex];
    EndTransientTool();
}

void CImageDoc::OnUpdateBlackPen(CCmdUI* pCmdUI)
{
    pCmdUI->SetRadio(m_dwPenColor == 0);
}

void CImageDoc::OnBlackPen()
{
    m_dwPenColor = 0;
    EndTransientTool();
}

void CImageDoc::OnUpdateWhitePen(CCmdUI* pCmdUI)
{
    pCmdUI->SetRadio(m_dwPenColor == 0xFFFFFF);
}

void CImageDoc::OnWhitePen()
{
    m_dwPenColor = 0xFFFFFF;
    EndTransientTool();
}

void CImageDoc::OnUpdateTogglePen(CCmdUI* pCmdUI)
{
    pCmdUI->SetCheck(m_dwPenColor != 0);
}

void CImageDoc::OnTogglePen()
{
    // Flips the 24 colour bits, so black (0) and white (0xFFFFFF) swap with each call.
    m_dwPenColor ^= 0xFFFFFF;
    EndTransientTool();
}

void CImageDoc::OnUpdateTransparent(CCmdUI* pCmdUI)
{
    pCmdUI->SetRadio(m_dwSelectionMode == kSelectionTransparent);
    pCmdUI->Enable(IsCurrentPageBilevel());
}

void CImageDoc::OnTransparent()
{
    m_dwSelectionMode = kSelectionTransparent;
    UpdateViews();
}

void CImageDoc::OnUpdateOpaque(CCmdUI* pCmdUI)
{
    pCmdUI->SetRadio(m_dwSelectionMode == kSelectionOpaque);
    pCmdUI->Enable(IsCurrentPageBilevel());
}

void CImageDoc::OnOpaque()
{
    m_dwSelectionMode = kSelectionOpaque;
    UpdateViews();
}

void CImageDoc::OnUpdateConvertToBW(CCmdUI* pCmdUI)
{
    pCmdUI->Enable(GetCurrentImage() && !IsCurrentPageBilevel());
}

// ---- registration ---------------------------------------------------------------------------

namespace imagedoc_detail {
// Runs while the program's static objects are set up and gives the action manager the function to
// call for this document's commands, so no other code here has to start the registration.
const bool g_bSlotSet = [] {
    BVQtActionManager::SetRegistrationFunction(CommandRegistrationSlot::ImageDocument, &RegisterImageDocCommands);
    return true;
}();
} // namespace imagedoc_detail

void RegisterImageDocCommands()
{
    (void)imagedoc_detail::g_bSlotSet;
    static std::atomic<bool> s_bDone{false};
    // exchange returns the previous value, so the first call goes on and later ones return without
    // registering the commands again.
    if (s_bDone.exchange(true))
        return;
    RegisterImageDocCommandsWith(BVQtActionManager::Instance());
}

// Has no guard against repeats, so each call registers the full set with the manager it is given.
void RegisterImageDocCommandsWith(BVQtActionManager* pManager)
{
    if (!pManager)
        return;
    using Doc = CImageDoc;
    CommandRegistrationsOf<Doc> reg(CommandTargetDocument, pManager);
    reg.On(365, &Doc::OnDeletePage, &Doc::OnUpdateDeletePage);
    reg.On(32808, &Doc::OnNextPage, &Doc::OnUpdateNextPage);
    reg.On(32807, &Doc::OnPrevPage, &Doc::OnUpdatePrevPage);
    reg.On(57643, &Doc::OnUndo, &Doc::OnUpdateUndo);
    reg.On(57644, &Doc::OnRedo, &Doc::OnUpdateRedo);
    reg.On(32771, &Doc::OnInvert, &Doc::OnUpdateInvert);
    // The id is captured by value so that each of the three entries passes its own id to OnRotate
    // after the loop has ended.
    for (UINT nID = 141; nID <= 143; ++nID)
        reg.On(static_cast<int>(nID), [nID](Doc* p) { p->OnRotate(nID); },
               [](Doc* p, CCmdUI* pCmdUI) { p->OnUpdateRotate(pCmdUI); });
    reg.OnRange(370, 375, &Doc::OnSetTool, &Doc::OnUpdateTool);
    reg.On(32798, &Doc::OnBlackPen, &Doc::OnUpdateBlackPen);
    reg.On(32802, &Doc::OnWhitePen, &Doc::OnUpdateWhitePen);
    reg.On(33173, &Doc::OnTogglePen, &Doc::OnUpdateTogglePen);
    reg.On(32797, &Doc::OnTransparent, &Doc::OnUpdateTransparent);
    reg.On(32801, &Doc::OnOpaque, &Doc::OnUpdateOpaque);
    reg.On(32815, &Doc::OnImageInfo);
    reg.On(34107, &Doc::OnConvertToBW, &Doc::OnUpdateConvertToBW);
    reg.OnRange(950, 960, &Doc::OnSetPenWidth, &Doc::OnUpdatePenWidth);
}

} // namespace bv
