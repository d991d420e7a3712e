#include "DocumentClasses.h"

#include "AfxGlobals.h"
#include "Brevisto4App.h"
#include "ImageEditor/DibImage.h"
#include "RecognitionReport.h"
#include "TaskDlg.h"
#include "UnifyScoreModel.h"
#include "IO/Document/Autosave.h"
#include "MainFrame.h"
#include "IO/Clipboard/ScoreClipboard.h"
#include "Score/Model/Part.h"
#include "IO/Document/ScoreDocumentCommands.h"
#include "ScoreEditingContext.h"
#include "GDI/DC.h"
#include "WinApi/WindowFunctions.h"

#include <QPainter>

#include <algorithm>
#include <cstring>

namespace bv {

IMPLEMENT_DYNCREATE(CMidiBaseFrame, CChildFrame)
IMPLEMENT_DYNCREATE(CMidiFrame, CMidiBaseFrame)
IMPLEMENT_DYNCREATE(CMidiKaraokeFrame, CMidiBaseFrame)
IMPLEMENT_DYNAMIC(CMidiView, CView)
IMPLEMENT_DYNCREATE(CMidiOverView, CMidiView)
IMPLEMENT_DYNCREATE(CMidiPianoRoll, CMidiView)
IMPLEMENT_DYNCREATE(CMidiEventList, CMidiView)
IMPLEMENT_DYNCREATE(CMidiKaraokeView, CMidiView)
IMPLEMENT_DYNCREATE(CImageDoc, CDocument)
IMPLEMENT_DYNCREATE(CImageFrame, CChildFrame)
IMPLEMENT_DYNCREATE(CImageView, CView)

namespace docclasses_detail {

DocumentClassHooks& hooks()
{
    static DocumentClassHooks s_hooks;
    return s_hooks;
}

void notifyViewKind(int nKind, BYTE bFlag)
{
    if (CBrevisto4App* pApp = GetBrevistoApp())
        pApp->NotifyViewActivated(nKind, bFlag);
}

// Whether this view is the one that becomes active, or the one that loses
// activation.
bool gainsActivation(const CView* pView, BOOL bActivate, const CView* pActivateView)
{
    return bActivate && (pActivateView == pView || !pActivateView);
}

// A displayable copy of a page record; null for a layout it does not know.
QImage pageToImage(const DibImage* pPage)
{
    if (!pPage || !pPage->header || !pPage->topRow || pPage->stride <= 0)
        return QImage();
    const BITMAPINFOHEADER& h = *pPage->header;
    const int nWidth = h.biWidth;
    const int nHeight = h.biHeight;
    if (nWidth < 1 || nHeight < 1)
        return QImage();

    QImage::Format format;
    switch (h.biBitCount) {
    case 1: format = QImage::Format_Mono; break;
    case 8: format = QImage::Format_Indexed8; break;
    case 24: format = QImage::Format_BGR888; break;
    case 32: format = QImage::Format_RGB32; break;
    default: return QImage();
    }
    QImage image(nWidth, nHeight, format);
    if (image.isNull())
        return QImage();

    if (h.biBitCount <= 8) {
        const auto* pPalette = GetDibPalette(const_cast<DibImage*>(pPage));
        const int nColours = 1 << h.biBitCount;
        QList<QRgb> table;
        table.reserve(nColours);
        for (int i = 0; i < nColours; ++i) {
            if (pPalette)
                table.append(qRgb(pPalette[i].rgbRed, pPalette[i].rgbGreen, pPalette[i].rgbBlue));
            else
                table.append(qRgb(i * 255 / (nColours - 1), i * 255 / (nColours - 1), i * 255 / (nColours - 1)));
        }
        image.setColorTable(table);
    }

    const qsizetype nCopy = std::min<qsizetype>(image.bytesPerLine(), pPage->stride);
    for (int y = 0; y < nHeight; ++y) {
        const unsigned char* pRow = pPage->topRow - static_cast<std::ptrdiff_t>(y) * pPage->stride;
        std::memcpy(image.scanLine(y), pRow, static_cast<size_t>(nCopy));
    }
    if (h.biXPelsPerMeter > 0 && h.biYPelsPerMeter > 0) {
        image.setDotsPerMeterX(h.biXPelsPerMeter);
        image.setDotsPerMeterY(h.biYPelsPerMeter);
    }
    return image;
}

} // namespace docclasses_detail

DocumentClassHooks SetDocumentClassHooks(const DocumentClassHooks& hooks)
{
    DocumentClassHooks previous = docclasses_detail::hooks();
    docclasses_detail::hooks() = hooks;
    return previous;
}

const DocumentClassHooks& GetDocumentClassHooks()
{
    return docclasses_detail::hooks();
}

// ---- Frames -----------------------------------------------------------------

CMidiBaseFrame::CMidiBaseFrame() = default;
CMidiBaseFrame::~CMidiBaseFrame() = default;
CMidiFrame::CMidiFrame() = default;
CMidiFrame::~CMidiFrame() = default;
CMidiKaraokeFrame::CMidiKaraokeFrame() = default;
CMidiKaraokeFrame::~CMidiKaraokeFrame() = default;
CImageFrame::CImageFrame() = default;
CImageFrame::~CImageFrame() = default;

// ---- Score view -------------------------------------------------------------

void InstallScoreViewHooks()
{
    static bool bInstalled = false;
    if (bInstalled)
        return;
    bInstalled = true;
    ScoreViewHooks hooks;
    hooks.viewActivated = [](bool bActive, bool bStacked) {
        docclasses_detail::notifyViewKind(bActive ? kViewKindScore : kViewKindNone, bStacked ? 1 : 0);
    };
    hooks.afterRecognitionReport = [](CBrevisto4Doc* pDoc) { return RunRecognitionReport(pDoc); };
    hooks.closeTaskWindow = [] { CTaskDlg::CloseIfOpen(); };
    hooks.offerNextRecovery = [] { RecoverNextAutosaveFile(); };
    hooks.recordCurrentView = [](CBrevisto4View* pView) {
        CBrevisto4App* pApp = GetBrevistoApp();
        if (CMainFrame* pMain = pApp ? pApp->GetMainFrame() : nullptr)
            pMain->SetCurrentScoreView(pView);
    };
    SetScoreViewHooks(std::move(hooks));
    InstallUnifyScoreRunner();
    SetScoreClipboardCopier([](CPart* pPart) {
        CBrevisto4App* pApp = GetBrevistoApp();
        if (ScoreClipboard* pClipboard = pApp ? pApp->GetScoreClipboard() : nullptr)
            pClipboard->Copy(pPart, true, true);
    });
    ScoreClipboardPaster paster;
    paster.bars = [](CPart* pPart, int nBarIndex, EditTransaction& transaction, int nMode) {
        CBrevisto4App* pApp = GetBrevistoApp();
        ScoreClipboard* pClipboard = pApp ? pApp->GetScoreClipboard() : nullptr;
        if (pClipboard && pPart)
            pClipboard->Paste(pPart->GetManager(), nBarIndex, &transaction, nMode);
    };
    paster.objects = [](CMeasure* pMeasure, std::int32_t nTime, EditTransaction& transaction, int nMode) {
        CBrevisto4App* pApp = GetBrevistoApp();
        if (ScoreClipboard* pClipboard = pApp ? pApp->GetScoreClipboard() : nullptr)
            pClipboard->PasteObjects(pMeasure, nTime, &transaction, nMode);
    };
    SetScoreClipboardPaster(std::move(paster));
    EditingDialogHooks editing;
    editing.tempo = [](int& nBeatUnit, bool& bDotted, int& nTempo) {
        const ScoreDocumentCommandHooks& commands = GetScoreDocumentCommandHooks();
        return commands.runTempoDialog && commands.runTempoDialog(nBeatUnit, bDotted, nTempo);
    };
    SetEditingDialogHooks(std::move(editing));
}

// ---- MIDI views -------------------------------------------------------------

CMidiView::CMidiView() = default;
CMidiView::~CMidiView() = default;

CBrevisto4Doc* CMidiView::GetDocument() const
{
    return static_cast<CBrevisto4Doc*>(AfxDynamicDownCast(RUNTIME_CLASS(CBrevisto4Doc), CView::GetDocument()));
}

void CMidiView::OnDraw(CDC*) {}

void CMidiView::OnActivateView(BOOL bActivate, CView* pActivateView, CView* pDeactiveView)
{
    CView::OnActivateView(bActivate, pActivateView, pDeactiveView);
    if (docclasses_detail::gainsActivation(this, bActivate, pActivateView))
        docclasses_detail::notifyViewKind(kViewKindMidi, 0);
}

CMidiOverView::CMidiOverView() = default;
CMidiOverView::~CMidiOverView() = default;
CMidiPianoRoll::CMidiPianoRoll() = default;
CMidiPianoRoll::~CMidiPianoRoll() = default;
CMidiEventList::CMidiEventList() = default;
CMidiEventList::~CMidiEventList() = default;
CMidiKaraokeView::CMidiKaraokeView() = default;
CMidiKaraokeView::~CMidiKaraokeView() = default;

// ---- CImageDoc --------------------------------------------------------------

CImageDoc::CImageDoc() = default;

CImageDoc::~CImageDoc()
{
    for (DibImage* pPage : m_pages)
        FreeDibImage(pPage);
}

BOOL CImageDoc::OnOpenDocument(LPCSTR lpszPathName)
{
    if (docclasses_detail::hooks().openImage)
        return docclasses_detail::hooks().openImage(this, lpszPathName);
    return ReportUnreadableFile(lpszPathName);
}

void CImageDoc::DeleteContents()
{
    for (DibImage* pPage : m_pages)
        FreeDibImage(pPage);
    m_pages.clear();
    m_bitmaps.clear();
    m_nCurrentPage = 0;
    CDocument::DeleteContents();
}

int CImageDoc::AddPage(DibImage* pPage)
{
    if (!pPage || GetPageCount() >= kMaxPages)
        return 0;
    m_pages.push_back(pPage);
    return 1;
}

void CImageDoc::BuildPageBitmaps()
{
    m_bitmaps.clear();
    m_bitmaps.reserve(m_pages.size());
    for (const DibImage* pPage : m_pages)
        m_bitmaps.push_back(docclasses_detail::pageToImage(pPage));
}

void CImageDoc::SetCurrentPage(int nIndex)
{
    if (nIndex >= 0 && nIndex < GetPageCount())
        m_nCurrentPage = nIndex;
}

void CImageDoc::SetDisplayMode(int nMode)
{
    m_nDisplayMode = nMode;
    UpdateAllViews(nullptr, 0, nullptr);
}

DibImage* CImageDoc::GetPage(int nIndex) const
{
    return nIndex >= 0 && nIndex < GetPageCount() ? m_pages[static_cast<size_t>(nIndex)] : nullptr;
}

QImage CImageDoc::GetPageBitmap(int nIndex) const
{
    return nIndex >= 0 && nIndex < static_cast<int>(m_bitmaps.size()) ? m_bitmaps[static_cast<size_t>(nIndex)]
                                                                       : QImage();
}

// ---- CImageView -------------------------------------------------------------

CImageView::CImageView() = default;
CImageView::~CImageView() = default;

CImageDoc* CImageView::GetDocument() const
{
    return static_cast<CImageDoc*>(AfxDynamicDownCast(RUNTIME_CLASS(CImageDoc), CView::GetDocument()));
}

void CImageView::OnDraw(CDC* pDC)
{
    CImageDoc* pDoc = GetDocument();
    QPainter* pPainter = pDC ? pDC->GetSafeHdc() : nullptr;
    if (!pDoc || !pPainter)
        return;
    const QImage page = pDoc->GetPageBitmap(pDoc->GetCurrentPage());
    if (page.isNull())
        return;
    // Whole page, scaled to the view's width.
    const QRect target = pPainter->viewport();
    if (target.width() <= 0)
        return;
    const double scale = double(target.width()) / page.width();
    pPainter->save();
    pPainter->setRenderHint(QPainter::SmoothPixmapTransform, true);
    pPainter->drawImage(QRectF(0, 0, page.width() * scale, page.height() * scale), page);
    pPainter->restore();
}

void CImageView::OnActivateView(BOOL bActivate, CView* pActivateView, CView* pDeactiveView)
{
    CView::OnActivateView(bActivate, pActivateView, pDeactiveView);
    if (docclasses_detail::gainsActivation(this, bActivate, pActivateView))
        docclasses_detail::notifyViewKind(kViewKindPageImage, 0);
}

} // namespace bv
