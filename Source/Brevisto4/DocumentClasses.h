// The frame and view classes of the six document templates and the page-image
// document; the score document is CBrevisto4Doc (IO/Document). Until the MIDI
// views and the image editor are part of the build, these classes give an
// empty window, and the image document refuses a file with a message unless
// its reader registers through the hook below.
#pragma once

#include "AfxTypes.h"
#include "Document/Document.h"
#include "IO/Document/DocumentSeams.h"
#include "IO/Document/ScoreDocument.h"
#include "MDIFrameWnd.h"
#include "Score/Pagging/ScoreWindow/Brevisto4View.h"
#include "UI/View/EMFFrame.h"
#include "View.h"

#include <QImage>

#include <vector>

namespace bv {

struct DibImage;

class CImageDoc;

// ---- Hooks the document subsystems register ---------------------------------

// Reading page images. An empty entry means the image subsystem is not part
// of this build: opening a file fails with a message naming the file.
struct DocumentClassHooks
{
    // Reads a page-image file (TIFF, BMP, PDF) into the image document.
    BOOL (*openImage)(CImageDoc* pDoc, LPCSTR lpszPathName) = nullptr;
};
// Returns the hooks it replaces.
DocumentClassHooks SetDocumentClassHooks(const DocumentClassHooks& hooks);
const DocumentClassHooks& GetDocumentClassHooks();

// ---- Score document: IO/Document/ScoreDocument.h ----------------------------
// Its frame is CEMFFrame (UI/View/EMFFrame.h) and its view CBrevisto4View
// (Score/Pagging/ScoreWindow/Brevisto4View.h).

// Connects the score view's reports to the application (once).
void InstallScoreViewHooks();

// ---- MIDI windows -----------------------------------------------------------

class CMidiBaseFrame : public CChildFrame
{
    DECLARE_DYNCREATE(CMidiBaseFrame)

public:
    CMidiBaseFrame();
    ~CMidiBaseFrame() override;
};

// Piano-roll frame.
class CMidiFrame : public CMidiBaseFrame
{
    DECLARE_DYNCREATE(CMidiFrame)

public:
    CMidiFrame();
    ~CMidiFrame() override;
};

class CMidiKaraokeFrame : public CMidiBaseFrame
{
    DECLARE_DYNCREATE(CMidiKaraokeFrame)

public:
    CMidiKaraokeFrame();
    ~CMidiKaraokeFrame() override;
};

// What every MIDI view is: a view of a score document that reports itself as
// a MIDI view (kind 30) when it becomes active.
class CMidiView : public CView
{
    DECLARE_DYNAMIC(CMidiView)

public:
    ~CMidiView() override;

    CBrevisto4Doc* GetDocument() const;

    void OnDraw(CDC* pDC) override;
    void OnActivateView(BOOL bActivate, CView* pActivateView, CView* pDeactiveView) override;

protected:
    CMidiView();
};

class CMidiOverView : public CMidiView
{
    DECLARE_DYNCREATE(CMidiOverView)

public:
    CMidiOverView();
    ~CMidiOverView() override;
};

class CMidiPianoRoll : public CMidiView
{
    DECLARE_DYNCREATE(CMidiPianoRoll)

public:
    CMidiPianoRoll();
    ~CMidiPianoRoll() override;
};

class CMidiEventList : public CMidiView
{
    DECLARE_DYNCREATE(CMidiEventList)

public:
    CMidiEventList();
    ~CMidiEventList() override;
};

class CMidiKaraokeView : public CMidiView
{
    DECLARE_DYNCREATE(CMidiKaraokeView)

public:
    CMidiKaraokeView();
    ~CMidiKaraokeView() override;
};

// ---- Page images ------------------------------------------------------------

// A document of page images. It owns the page records it takes.
class CImageDoc : public CDocument
{
    DECLARE_DYNCREATE(CImageDoc)

public:
    static constexpr int kMaxPages = 128;

    CImageDoc();
    ~CImageDoc() override;

    BOOL OnOpenDocument(LPCSTR lpszPathName) override;
    // Frees every page.
    void DeleteContents() override;

    // Appends a page and takes it over; 0 (the page stays the caller's) when
    // the document is full or the page is null, else nonzero.
    int AddPage(DibImage* pPage);
    // Makes the displayable pictures of the pages added so far.
    void BuildPageBitmaps();
    // Makes a page current when the index is valid.
    void SetCurrentPage(int nIndex);
    // Stores the display mode and updates the views.
    void SetDisplayMode(int nMode);

    int GetPageCount() const { return static_cast<int>(m_pages.size()); }
    DibImage* GetPage(int nIndex) const;
    int GetCurrentPage() const { return m_nCurrentPage; }
    int GetDisplayMode() const { return m_nDisplayMode; }
    // The picture of a page made by BuildPageBitmaps (null image before).
    QImage GetPageBitmap(int nIndex) const;

private:
    std::vector<DibImage*> m_pages;
    std::vector<QImage> m_bitmaps;
    int m_nCurrentPage = 0;
    int m_nDisplayMode = 0;
};

class CImageFrame : public CChildFrame
{
    DECLARE_DYNCREATE(CImageFrame)

public:
    CImageFrame();
    ~CImageFrame() override;
};

// Page-image view: shows the current page; reports kind 32 when active.
class CImageView : public CView
{
    DECLARE_DYNCREATE(CImageView)

public:
    CImageView();
    ~CImageView() override;

    CImageDoc* GetDocument() const;

    void OnDraw(CDC* pDC) override;
    void OnActivateView(BOOL bActivate, CView* pActivateView, CView* pDeactiveView) override;
};

// View kinds the views report to the application.
inline constexpr int kViewKindNone = 0;
inline constexpr int kViewKindScore = 1;
inline constexpr int kViewKindMidi = 30;
inline constexpr int kViewKindPageImage = 32;

} // namespace bv
