// The image editor: its document (pages, opening, the save formats, undo),
// the view's tools driven by mouse calls, zoom, the page operations, the
// Image Info and Rotate dialogs and printing.
#include "ImageTestSupport.h"

#include "AfxGlobals.h"
#include "BVQtActionManager.h"
#include "BVQtEvents.h"
#include "BVQtWidgets.h"
#include "CmdUI.h"
#include "CommonDialogs.h"
#include "Dialog.h"
#include "GDI/DC.h"
#include "ImageEditor/ImageDoc.h"
#include "ImageEditor/ImageEditorHost.h"
#include "ImageEditor/ImageInfoDlg.h"
#include "ImageEditor/ImagePictures.h"
#include "ImageEditor/ImageView.h"
#include "ImageEditor/RotateDlg.h"
#include "ImageEditor/ThresholdDlg.h"
#include "Print.h"
#include "ResourceStrings.h"
#include "StatusBar.h"
#include "WinApp.h"

#include "support/ScopedGuiApp.h"
#include "support/SourceTree.h"

#include <gtest/gtest.h>

#include <tiffio.h>

#include <QAbstractScrollArea>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QMessageBox>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QTranslator>

#include <cmath>
#include <map>

using namespace bv;
using namespace imagetest;

namespace {

std::vector<std::string>& Boxes()
{
    static std::vector<std::string> s_boxes;
    return s_boxes;
}

int RecordBox(LPCSTR text, UINT, UINT)
{
    Boxes().push_back(text ? text : "");
    return 1;
}

CString Res(UINT nID)
{
    CString text;
    text.LoadString(nID);
    return text;
}

class RecordingCmdUI : public CCmdUI
{
public:
    explicit RecordingCmdUI(UINT nID) { m_nID = nID; }
    void Enable(BOOL bOn) override { enabled = bOn ? 1 : 0; }
    void SetCheck(int nCheck) override { checked = nCheck; }
    void SetRadio(BOOL bOn) override { radio = bOn ? 1 : 0; }
    int enabled = -1;
    int checked = -1;
    int radio = -1;
};

class TestMain : public CMDIFrameWnd
{
public:
    TestMain()
    {
        m_pWindow = new QWidget;
        m_pWindow->resize(800, 600);
        m_pArea = new BVQtMdiArea(m_pWindow);
        m_pArea->setGeometry(0, 0, 800, 600);
        Attach(m_pWindow);
        m_bOwnsWidget = true;
    }
    QMdiArea* GetMDIClient() const override { return m_pArea; }
    QMdiArea* GetMDIArea() const override { return m_pArea; }
    QPointer<QWidget> m_pWindow;
    QPointer<QMdiArea> m_pArea;
};

// A bilevel page of the size with every pixel white.
DibPtr WhitePage(int w, int h)
{
    DibPtr page = NewImage(DIB_BILEVEL, w, h);
    SetImageXPelsPerMeter(page.get(), 11811);
    SetImageYPelsPerMeter(page.get(), 11811);
    return page;
}

// Three pages 300 wide: white ones of the height around an all-black
// landscape page of 150 rows.
CImageDoc* ThreePagesBlackInTheMiddle(int nHeight)
{
    auto* pDoc = new CImageDoc;
    pDoc->AddPage(WhitePage(300, nHeight).release());
    DibPtr landscape = NewImage(DIB_BILEVEL, 300, 150);
    for (int y = 0; y < 150; ++y)
        std::memset(GetImageRow(landscape.get(), y), 0xFF, size_t(GetImageStride(landscape.get())));
    pDoc->AddPage(landscape.release());
    pDoc->AddPage(WhitePage(300, nHeight).release());
    return pDoc;
}

DibPtr GrayPage(int w, int h, unsigned char level)
{
    DibPtr page = NewImage(DIB_GRAY8, w, h);
    for (int y = 0; y < h; ++y)
        std::memset(GetImageRow(page.get(), y), level, size_t(w));
    SetImageXPelsPerMeter(page.get(), 11811);
    SetImageYPelsPerMeter(page.get(), 11811);
    return page;
}

int CountInk(const DibImage* page)
{
    int n = 0;
    for (int y = 0; y < GetImageHeight(page); ++y)
        for (int x = 0; x < GetImageWidth(page); ++x)
            n += Bit(page, x, y) ? 1 : 0;
    return n;
}

bool SamePixels(const DibImage* a, const DibImage* b)
{
    if (GetImageWidth(a) != GetImageWidth(b) || GetImageHeight(a) != GetImageHeight(b) ||
        GetImageBitCount(a) != GetImageBitCount(b))
        return false;
    const int nBytes = (GetImageWidth(a) * GetImageBitCount(a) + 7) / 8;
    for (int y = 0; y < GetImageHeight(a); ++y) {
        const unsigned char* ra = GetImageRow(a, y);
        const unsigned char* rb = GetImageRow(b, y);
        for (int i = 0; i < nBytes; ++i) {
            // Padding bits of the last byte may differ.
            const int nBits = std::min(8, GetImageWidth(a) * GetImageBitCount(a) - i * 8);
            const unsigned char mask = static_cast<unsigned char>(0xFF << (8 - nBits));
            if ((ra[i] & mask) != (rb[i] & mask))
                return false;
        }
    }
    return true;
}

class ImageEditorTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        res::RegisterResourceStringTable();
        Boxes().clear();
        m_previousBox = AfxGetMessageBoxHandler();
        AfxSetMessageBoxHandler(&RecordBox);
        m_previousModal = SetDoModalAnswerHook([](CDialog& dlg) { dlg.EndDialog(2); });
        ImageEditorHost host;
        host.getSettingInt = [this](UINT nID, int nDefault) {
            return m_settings.count(nID) ? int(m_settings[nID]) : nDefault;
        };
        host.setSettingInt = [this](UINT nID, int nValue) { m_settings[nID] = DWORD(nValue); };
        host.getSettingDword = [this](UINT nID, DWORD dwDefault) {
            return m_settings.count(nID) ? m_settings[nID] : dwDefault;
        };
        host.setSettingDword = [this](UINT nID, DWORD dwValue) { m_settings[nID] = dwValue; };
        host.getSettingString = [this](UINT) { return CString(m_dir.path()); };
        host.setSettingString = [](UINT, const CString&) {};
        m_previousHost = SetImageEditorHost(host);
        setenv("BV_NOT_IMPLEMENTED", "ignore", 1);
        // The process's command registry, made before any main window of
        // these tests so that its actions outlive them.
        if (!AfxGetMainWnd())
            BVQtActionManager::Instance();
    }
    void TearDown() override
    {
        CloseFrames();
        SetImageEditorHost(m_previousHost);
        SetDoModalAnswerHook(m_previousModal);
        SetFileDialogAnswerHook({});
        AfxSetMessageBoxHandler(m_previousBox);
        if (m_pMain) {
            AfxGetModuleState()->m_pMainWnd = m_pPreviousMain;
            delete m_pMain;
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        unsetenv("BV_NOT_IMPLEMENTED");
    }

    void CloseFrames()
    {
        if (!m_pMain)
            return;
        for (QMdiSubWindow* pSub : m_pMain->m_pArea->subWindowList())
            if (auto* pChild = dynamic_cast<CMDIChildWnd*>(CFrameWnd::FromWidget(pSub)))
                pChild->DestroyWindow();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // A frame and view on the document, as the template makes them.
    CImageView* OpenView(CImageDoc* pDoc)
    {
        if (!m_pMain) {
            m_pPreviousMain = AfxGetModuleState()->m_pMainWnd;
            m_pMain = new TestMain;
            AfxGetModuleState()->m_pMainWnd = m_pMain;
            m_pMain->m_pWindow->show();
        }
        auto* pFrame = new CImageFrame;
        CCreateContext context;
        context.m_pNewViewClass = RUNTIME_CLASS(CImageView);
        context.m_pCurrentDoc = pDoc;
        if (!pFrame->LoadFrame(130, 0xCF8000, m_pMain, &context))
            return nullptr;
        auto* pSub = qobject_cast<QMdiSubWindow*>(pFrame->m_hWnd);
        m_pMain->m_pArea->addSubWindow(pSub);
        pFrame->InitialUpdateFrame(pDoc, TRUE);
        pSub->showNormal();
        pSub->resize(600, 500);
        QCoreApplication::processEvents();
        return dynamic_cast<CImageView*>(pFrame->GetActiveView());
    }

    QString Path(const char* name) const { return QDir(m_dir.path()).filePath(QString::fromUtf8(name)); }

    bool WritePages(const QString& path, std::vector<DibPtr>& pages, int nFormat)
    {
        std::vector<DibImage*> raw;
        for (DibPtr& p : pages)
            raw.push_back(p.get());
        return SaveImagePages(path.toUtf8().constData(), raw.data(), int(raw.size()), nFormat) == 0;
    }

    static std::string PaneText(CImageView* pView, int nPane)
    {
        auto* pFrame = dynamic_cast<CFrameWnd*>(pView->GetParentFrame());
        CStatusBarMac* pBar = pFrame ? pFrame->m_pStatusBar : nullptr;
        QToolButton* pButton = pBar ? pBar->GetPaneButton(nPane) : nullptr;
        return pButton ? pButton->text().toStdString() : std::string("<none>");
    }

    bvtest::ScopedGuiApp m_app;
    QTemporaryDir m_dir;
    std::map<UINT, DWORD> m_settings;
    ImageEditorHost m_previousHost;
    DoModalAnswerHook m_previousModal;
    AfxMessageBoxHandler m_previousBox = nullptr;
    TestMain* m_pMain = nullptr;
    CWnd* m_pPreviousMain = nullptr;
};

// ---- document -------------------------------------------------------------------------------

TEST_F(ImageEditorTest, DeletingTheLastOfThreePagesMakesTheFirstCurrentAndStatesFollow)
{
    auto* pDoc = new CImageDoc;
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(pDoc->AddPage(WhitePage(2480, 3508).release()), 1);
    CImageView* pView = OpenView(pDoc);
    ASSERT_NE(pView, nullptr);
    EXPECT_EQ(PaneText(pView, 1), " Page 1 / 3");
    EXPECT_EQ(PaneText(pView, 3), "2480x3508");
    EXPECT_EQ(PaneText(pView, 9), "33%");

    auto states = [&]() {
        RecordingCmdUI next(32808), prev(32807), del(365);
        pDoc->OnUpdateNextPage(&next);
        pDoc->OnUpdatePrevPage(&prev);
        pDoc->OnUpdateDeletePage(&del);
        return std::vector<int>{next.enabled, prev.enabled, del.enabled};
    };
    EXPECT_EQ(states(), (std::vector<int>{1, 0, 1}));
    pDoc->OnNextPage();
    pDoc->OnNextPage();
    EXPECT_EQ(pDoc->GetCurrentPageIndex(), 2);
    EXPECT_EQ(states(), (std::vector<int>{0, 1, 1}));
    EXPECT_EQ(PaneText(pView, 1), " Page 3 / 3");
    pDoc->OnDeletePage();
    EXPECT_EQ(pDoc->GetPageCount(), 2);
    EXPECT_EQ(pDoc->GetCurrentPageIndex(), 0);
    EXPECT_TRUE(pDoc->IsModified());
    EXPECT_EQ(PaneText(pView, 1), " Page 1 / 2");
    pDoc->OnDeletePage();
    RecordingCmdUI del(365);
    pDoc->OnUpdateDeletePage(&del);
    EXPECT_EQ(del.enabled, 0);
}

// Undo and redo belong to the page they were made on: a page change or a
// deletion drops both, so nothing of one page lands on another.
TEST_F(ImageEditorTest, UndoNeverCarriesAPictureToAnotherPage)
{
    CImageDoc doc;
    DibPtr first = WhitePage(16, 8);
    SetBitAt(first.get(), 3, 3);
    doc.AddPage(first.release());
    doc.AddPage(WhitePage(16, 8).release());
    doc.AddPage(WhitePage(16, 8).release());
    doc.OnInvert();
    doc.OnUndo();
    ASSERT_NE(doc.GetRedoImage(), nullptr);
    doc.OnNextPage();
    EXPECT_EQ(doc.GetUndoImage(), nullptr);
    EXPECT_EQ(doc.GetRedoImage(), nullptr);
    doc.OnRedo();
    EXPECT_EQ(CountInk(doc.GetCurrentImage()), 0);

    doc.OnInvert();
    doc.OnUndo();
    doc.OnInvert();
    ASSERT_NE(doc.GetUndoImage(), nullptr);
    doc.OnDeletePage();
    EXPECT_EQ(doc.GetUndoImage(), nullptr);
    EXPECT_EQ(doc.GetRedoImage(), nullptr);
}

TEST_F(ImageEditorTest, AFileOfMoreThan128PagesOpensItsFirst128AndSaveAsksForAName)
{
    std::vector<DibPtr> pages;
    for (int i = 0; i < 130; ++i)
        pages.push_back(WhitePage(8, 8));
    const QString path = Path("long.tif");
    ASSERT_TRUE(WritePages(path, pages, 4));
    const QByteArray before = [&] {
        QFile f(path);
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }();
    CImageDoc doc;
    ASSERT_TRUE(doc.OnOpenDocument(path.toUtf8().constData()));
    doc.SetPathName(path.toUtf8().constData(), FALSE);
    EXPECT_EQ(doc.GetPageCount(), 128);
    EXPECT_TRUE(doc.PagesWereDropped());
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_EQ(Boxes()[0], "Only the first 128 of the 130 pages were opened.");

    int asked = 0;
    const QString other = Path("kept.tif");
    SetFileDialogAnswerHook([&](FileDialogRequest& request) {
        ++asked;
        request.chosen = QStringList{other};
        request.chosenFilter = QStringLiteral("Tiff CCITT G4 (*.tif *.tiff)");
    });
    EXPECT_TRUE(doc.DoFileSave());
    EXPECT_EQ(asked, 1);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), before) << "the longer file stays as it was";
    int count = 0;
    EXPECT_EQ(CountImageFilePages(other.toUtf8().constData(), &count), 0);
    EXPECT_EQ(count, 128);
}

TEST_F(ImageEditorTest, SaveFormatsAskWhereTheyCannotHoldThePagesAndReadBackTheSamePixels)
{
    // An LZW file (a code outside the four save formats) asks for a name and
    // a format on Save.
    std::vector<DibPtr> pages;
    pages.push_back(WhitePage(40, 30));
    SetBitAt(pages[0].get(), 5, 7);
    pages.push_back(GrayPage(40, 30, 90));
    const QString lzw = Path("lzw.tif");
    ASSERT_TRUE(WritePages(lzw, pages, 5));
    CImageDoc doc;
    ASSERT_TRUE(doc.OnOpenDocument(lzw.toUtf8().constData()));
    doc.SetPathName(lzw.toUtf8().constData(), FALSE);
    EXPECT_EQ(doc.GetSaveFormat(), 5);

    // Answers in order: G4 (gray page: 63058), bitmap (two pages: 63059),
    // then PackBits with a name that keeps its TIFF suffix.
    std::vector<std::pair<QString, QString>> answers = {
        {Path("scan.tif"), "Tiff CCITT G4 (*.tif *.tiff)"},
        {Path("scan.tif"), "Bitmap (*.bmp)"},
        {Path("scan.TIFF"), "Tiff Packbits (*.tif *.tiff)"}};
    size_t asked = 0;
    SetFileDialogAnswerHook([&](FileDialogRequest& request) {
        ASSERT_LT(asked, answers.size());
        request.chosen = QStringList{answers[asked].first};
        request.chosenFilter = answers[asked].second;
        ++asked;
    });
    EXPECT_TRUE(doc.DoFileSave());
    EXPECT_EQ(asked, 3u);
    EXPECT_EQ(Boxes(), (std::vector<std::string>{Res(63058).GetString(), Res(63059).GetString()}));
    EXPECT_TRUE(QFile::exists(Path("scan.TIFF")));
    EXPECT_EQ(doc.GetSaveFormat(), kSaveTiffPackBits);

    // The bitmap filter with "scan.tif" saves "scan.bmp" in the same folder.
    CImageDoc single;
    single.AddPage(WhitePage(40, 30).release());
    SetBitAt(single.GetPage(0), 9, 9);
    CString name;
    SetFileDialogAnswerHook([&](FileDialogRequest& request) {
        request.chosen = QStringList{Path("scan.tif")};
        request.chosenFilter = QStringLiteral("Bitmap (*.bmp)");
    });
    ASSERT_TRUE(single.PromptSaveFileName(name, TRUE));
    EXPECT_EQ(name.ToQString(), Path("scan.bmp"));
    EXPECT_EQ(single.GetSaveFormat(), kSaveBmp);

    // Every accepted format reads back with the same pixels.
    struct Row
    {
        int format;
        const char* file;
        bool gray;
    };
    for (const Row& row : {Row{kSaveTiffNone, "a.tif", true}, Row{kSaveTiffPackBits, "b.tif", true},
                           Row{kSaveTiffG4, "c.tif", false}, Row{kSaveBmp, "d.bmp", false}}) {
        SCOPED_TRACE(row.file);
        CImageDoc out;
        DibPtr page = row.gray ? GrayPage(21, 13, 77) : WhitePage(21, 13);
        if (row.gray)
            Gray(page.get(), 4, 5) = 200;
        else
            SetBitAt(page.get(), 4, 5);
        DibPtr copy(CopyImageRect(page.get(), 0, 0, 21, 13));
        out.AddPage(page.release());
        out.SetSaveFormat(row.format);
        const QString target = Path(row.file);
        Boxes().clear();
        ASSERT_TRUE(out.DoSave(target.toUtf8().constData(), TRUE));
        EXPECT_TRUE(Boxes().empty());
        CImageDoc back;
        ASSERT_TRUE(back.OnOpenDocument(target.toUtf8().constData()));
        ASSERT_EQ(back.GetPageCount(), 1);
        EXPECT_TRUE(SamePixels(back.GetPage(0), copy.get()));
    }
}

TEST_F(ImageEditorTest, APdfOpensTheTiffItWasConvertedInto)
{
    const QString pdf = Path("score.pdf");
    {
        QFile f(pdf);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("%PDF-1.4\n");
    }
    std::vector<std::string> converted;
    std::vector<std::string> opened;
    ImageEditorHost host = GetImageEditorHost();
    host.convertedPdfTiffPath = nullptr;
    host.convertPdfToTiff = [&](const CString& from, CString& to) {
        converted.push_back(std::string(from.GetString()) + " -> " + to.GetString());
        std::vector<DibPtr> pages;
        pages.push_back(WhitePage(8, 8));
        return WritePages(to.ToQString(), pages, 4);
    };
    host.openDocumentFile = [&](const CString& path) -> void* {
        opened.push_back(path.GetString());
        return nullptr;
    };
    const ImageEditorHost previous = SetImageEditorHost(host);
    CImageDoc doc;
    EXPECT_FALSE(doc.OnOpenDocument(pdf.toUtf8().constData()));
    SetImageEditorHost(previous);
    const std::string tif = Path("score.tif").toStdString();
    EXPECT_EQ(converted, (std::vector<std::string>{pdf.toStdString() + " -> " + tif}));
    EXPECT_EQ(opened, (std::vector<std::string>{tif}));
    EXPECT_EQ(doc.GetPageCount(), 0);
}

TEST_F(ImageEditorTest, UnreadableFilesShowTheirMessageAndLeaveNoPages)
{
    const QString bad = Path("bad.tif");
    {
        QFile f(bad);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("II*\0garbage", 11);
    }
    CImageDoc doc;
    EXPECT_FALSE(doc.OnOpenDocument(bad.toUtf8().constData()));
    EXPECT_EQ(doc.GetPageCount(), 0);
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_EQ(Boxes()[0], Res(63052).GetString());
}

// ---- tools ----------------------------------------------------------------------------------

class ImageEditorToolTest : public ImageEditorTest
{
protected:
    void Open(DibPtr page)
    {
        m_pDoc = new CImageDoc;
        m_pDoc->AddPage(page.release());
        m_pView = OpenView(m_pDoc);
        ASSERT_NE(m_pView, nullptr);
        m_pView->OnZoom(40279); // 100 %
        m_pView->ScrollToPosition(CPoint(0, 0));
    }
    void Drag(bool bLeft, CPoint from, CPoint to)
    {
        if (bLeft) {
            m_pView->OnLButtonDown(1, from);
            m_pView->OnMouseMove(1, to);
            m_pView->OnLButtonUp(0, to);
        } else {
            m_pView->OnRButtonDown(2, from);
            m_pView->OnMouseMove(2, to);
            m_pView->OnRButtonUp(0, to);
        }
    }
    CImageDoc* m_pDoc = nullptr;
    CImageView* m_pView = nullptr;
};

TEST_F(ImageEditorToolTest, SelectionClicksEdgesAndANewRectangle)
{
    Open(WhitePage(300, 300));
    m_pDoc->SetTool(1);
    Drag(true, CPoint(50, 50), CPoint(50, 50));
    EXPECT_TRUE(m_pView->GetTracker().m_rect.IsRectEmpty()) << "a click without moving selects nothing";

    Drag(true, CPoint(50, 50), CPoint(150, 120));
    EXPECT_EQ(m_pView->GetTracker().m_rect, CRect(50, 50, 150, 120));
    // 3 pixels outside the left edge drags it; 5 pixels outside starts anew.
    Drag(true, CPoint(47, 80), CPoint(30, 80));
    EXPECT_EQ(m_pView->GetTracker().m_rect, CRect(30, 50, 150, 120));
    Drag(true, CPoint(25, 80), CPoint(10, 90));
    EXPECT_EQ(m_pView->GetTracker().m_rect, CRect(10, 80, 25, 90));

    struct Hit
    {
        CPoint point;
        int code;
    };
    SelectionTracker tracker(CRect(100, 100, 200, 200));
    for (const Hit& h : {Hit{{150, 150}, 1}, Hit{{97, 150}, 2}, Hit{{203, 150}, 3}, Hit{{150, 97}, 4},
                         Hit{{150, 203}, 5}, Hit{{97, 97}, 6}, Hit{{203, 203}, 7}, Hit{{203, 97}, 8},
                         Hit{{97, 203}, 9}, Hit{{95, 150}, 0}})
        EXPECT_EQ(tracker.HitTest(h.point), h.code) << h.point.x << "," << h.point.y;
}

TEST_F(ImageEditorToolTest, ABrushClickPaintsOneDotOfThePenWidth)
{
    Open(WhitePage(100, 100));
    m_pDoc->SetTool(3);
    m_pDoc->OnSetPenWidth(954); // 5
    ASSERT_EQ(m_pDoc->GetPenWidth(), 5);
    m_pView->OnLButtonDown(1, CPoint(40, 40));
    m_pView->OnLButtonUp(0, CPoint(40, 40));
    const DibImage* page = m_pDoc->GetCurrentImage();
    EXPECT_EQ(CountInk(page), 25);
    EXPECT_TRUE(Bit(page, 40, 40));
    EXPECT_NE(m_pDoc->GetUndoImage(), nullptr);
    m_pDoc->OnUndo();
    EXPECT_EQ(CountInk(m_pDoc->GetCurrentImage()), 0);
}

TEST_F(ImageEditorToolTest, ALineDrawnBackwardsJoinsTheSamePoints)
{
    Open(WhitePage(200, 200));
    m_pDoc->SetTool(2);
    Drag(true, CPoint(150, 120), CPoint(20, 30));
    const DibImage* page = m_pDoc->GetCurrentImage();
    EXPECT_TRUE(Bit(page, 150, 120));
    EXPECT_TRUE(Bit(page, 20, 30));
    EXPECT_TRUE(Bit(page, 85, 75));
    EXPECT_FALSE(Bit(page, 150, 30));
    EXPECT_FALSE(Bit(page, 20, 120));
}

TEST_F(ImageEditorToolTest, LiftingThenCancelLeavesAWhiteHoleThatUndoFills)
{
    DibPtr page = NewImage(DIB_BILEVEL, 120, 90);
    // All black (every bit set).
    for (int y = 0; y < 90; ++y)
        std::memset(GetImageRow(page.get(), y), 0xFF, size_t(GetImageStride(page.get())));
    DibPtr original(CopyImageRect(page.get(), 0, 0, 120, 90));
    Open(std::move(page));
    m_pDoc->SetTool(1);
    Drag(true, CPoint(20, 20), CPoint(60, 50));
    m_pView->OnLButtonDown(1, CPoint(40, 35));
    m_pView->OnLButtonUp(0, CPoint(40, 35));
    ASSERT_NE(m_pDoc->GetFloatingImage(), nullptr);
    m_pView->OnCancelSelection();
    EXPECT_EQ(m_pDoc->GetFloatingImage(), nullptr);
    const DibImage* holed = m_pDoc->GetCurrentImage();
    EXPECT_FALSE(Bit(holed, 40, 35));
    EXPECT_FALSE(Bit(holed, 22, 22));
    EXPECT_TRUE(Bit(holed, 10, 10));
    EXPECT_TRUE(Bit(holed, 100, 80));
    m_pDoc->OnUndo();
    EXPECT_TRUE(SamePixels(m_pDoc->GetCurrentImage(), original.get()));
}

TEST_F(ImageEditorToolTest, CopiedPiecesPasteInThePagesOwnFormat)
{
    DibPtr page = WhitePage(80, 60);
    for (int x = 10; x < 30; ++x)
        SetBitAt(page.get(), x, 20);
    Open(std::move(page));
    m_pDoc->SetTool(1);
    Drag(true, CPoint(5, 10), CPoint(40, 30));
    m_pView->OnCopy();
    m_pView->OnPaste();
    DibImage* pFloating = m_pDoc->GetFloatingImage();
    ASSERT_NE(pFloating, nullptr);
    EXPECT_EQ(GetImageBitCount(pFloating), 1);
    EXPECT_EQ(GetImageWidth(pFloating), 35);
    EXPECT_EQ(CountInk(pFloating), 20);
    EXPECT_EQ(m_pDoc->GetTool(), 1);

    // Into a gray page the same picture arrives gray.
    auto* pGrayDoc = new CImageDoc;
    pGrayDoc->AddPage(GrayPage(80, 60, 255).release());
    ASSERT_TRUE(pGrayDoc->PasteFromClipboard());
    EXPECT_EQ(GetImageBitCount(pGrayDoc->GetFloatingImage()), 8);
    delete pGrayDoc;

    // Select All with a selection at the top-left corner still takes the whole page.
    m_pView->OnCancelSelection();
    Drag(true, CPoint(0, 0), CPoint(20, 20));
    m_pView->OnSelectAll();
    EXPECT_EQ(m_pView->GetTracker().m_rect, CRect(0, 0, 80, 60));
}

TEST_F(ImageEditorToolTest, ZoomStopsAtItsEndsAndCtrlWheelDoesNotScroll)
{
    Open(WhitePage(900, 900));
    m_pView->OnZoom(40281);
    m_pView->OnKeyDown(0x6B, 1, 0);
    EXPECT_EQ(m_pView->GetZoomPercent(), 400);
    m_pView->OnZoom(40270);
    m_pView->OnKeyDown(0x6D, 1, 0);
    EXPECT_EQ(m_pView->GetZoomPercent(), 8);

    m_pView->OnZoom(40280);
    m_pView->ScrollToPosition(CPoint(0, 300));
    const CPoint before = m_pView->GetScrollPosition();
    m_pView->OnMouseWheel(0x08, -120, CPoint(10, 10));
    EXPECT_EQ(m_pView->GetZoomPercent(), 100);
    EXPECT_EQ(m_pView->GetScrollPosition(), before);
    m_pView->OnZoom(40280);
    m_pView->ScrollToPosition(CPoint(0, 300));
    m_pView->OnMouseWheel(0, -120, CPoint(10, 10));
    EXPECT_EQ(m_pView->GetZoomPercent(), 200);
    EXPECT_NE(m_pView->GetScrollPosition(), before) << "the wheel alone scrolls";

    // The right button with the zoom tool stops at 10 %.
    m_pDoc->SetTool(5);
    m_pView->OnZoom(40272);
    for (int i = 0; i < 4; ++i)
        m_pView->OnRButtonDown(2, CPoint(50, 50));
    EXPECT_EQ(m_pView->GetZoomPercent(), 10);
}

TEST_F(ImageEditorToolTest, DeskewingAlongADrawnLineMakesTheStaffLineHorizontal)
{
    DibPtr page = WhitePage(1400, 600);
    // A staff line 3 pixels thick from (100, 200) to (1100, 210).
    for (int x = 100; x <= 1100; ++x) {
        const int y = 200 + (x - 100) * 10 / 1000;
        for (int t = 0; t < 3; ++t)
            SetBitAt(page.get(), x, y + t);
    }
    Open(std::move(page));
    m_pDoc->SetTool(4);
    Drag(true, CPoint(100, 200), CPoint(1100, 210));
    const DibImage* turned = m_pDoc->GetCurrentImage();
    ASSERT_EQ(GetImageWidth(turned), 1400);
    ASSERT_EQ(GetImageHeight(turned), 600);
    // The middle row of ink at each column along the line.
    int lowest = 1 << 30;
    int highest = -1;
    for (int x = 150; x <= 1050; x += 50) {
        int sum = 0, n = 0;
        for (int y = 150; y < 260; ++y)
            if (Bit(turned, x, y)) {
                sum += y;
                ++n;
            }
        ASSERT_GT(n, 0) << x;
        lowest = std::min(lowest, sum / n);
        highest = std::max(highest, sum / n);
    }
    EXPECT_LE(highest - lowest, 1);
    EXPECT_EQ(m_pDoc->GetTool(), 4);
}

// ---- page operations ------------------------------------------------------------------------

TEST_F(ImageEditorTest, RotationTurnsByWholeDegreesAndUndoGivesBackTheGrayPage)
{
    CImageDoc doc;
    DibPtr gray = GrayPage(64, 40, 200);
    Gray(gray.get(), 10, 10) = 0;
    DibPtr original(CopyImageRect(gray.get(), 0, 0, 64, 40));
    doc.AddPage(gray.release());
    double seenAngle = 0;
    SetDoModalAnswerHook([&](CDialog& dlg) {
        auto* pRotate = dynamic_cast<CRotateDlg*>(&dlg);
        ASSERT_NE(pRotate, nullptr);
        QWidget* pWidget = dlg.GetDialogWidget();
        pWidget->findChild<QLineEdit*>("lineEdit")->setText("12.9");
        pWidget->findChild<QRadioButton*>("radioButtonClip")->setChecked(true);
        pWidget->findChild<QDialogButtonBox*>("buttonBox")->button(QDialogButtonBox::Ok)->click();
        seenAngle = pRotate->m_dAngle;
    });
    doc.OnRotate(141);
    EXPECT_DOUBLE_EQ(seenAngle, 12.9);
    EXPECT_EQ(GetImageWidth(doc.GetCurrentImage()), 64) << "clipped to the old size";
    EXPECT_EQ(GetImageHeight(doc.GetCurrentImage()), 40);
    EXPECT_FALSE(SamePixels(doc.GetCurrentImage(), original.get()));
    doc.OnUndo();
    EXPECT_TRUE(SamePixels(doc.GetCurrentImage(), original.get()));

    // Left on a bilevel page is the library's +90: the size turns.
    CImageDoc bilevel;
    bilevel.AddPage(WhitePage(30, 10).release());
    bilevel.SetTool(4);
    bilevel.OnRotate(142);
    EXPECT_EQ(GetImageWidth(bilevel.GetCurrentImage()), 10);
    EXPECT_EQ(GetImageHeight(bilevel.GetCurrentImage()), 30);
    EXPECT_EQ(bilevel.GetTool(), 1) << "transient tools end";
}

TEST_F(ImageEditorTest, ConvertingToBlackAndWhitePreviewsAndAppliesToAllGrayPages)
{
    CImageDoc doc;
    doc.AddPage(GrayPage(20, 10, 100).release());
    doc.AddPage(WhitePage(20, 10).release());
    doc.AddPage(GrayPage(20, 10, 160).release());
    // Preview then Cancel leaves page and modified flag.
    int runs = 0;
    SetDoModalAnswerHook([&](CDialog& dlg) {
        auto& t = static_cast<CThresholdDlg&>(dlg);
        QWidget* pWidget = dlg.GetDialogWidget();
        pWidget->findChild<QSlider*>("slider")->setValue(150);
        pWidget->findChild<QCheckBox*>("applyToAllCheckBox")->setChecked(true);
        if (runs++ == 0)
            pWidget->findChild<QDialogButtonBox*>("buttonBox")->button(QDialogButtonBox::Reset)->click();
        else
            t.EndDialog(2);
    });
    doc.OnConvertToBW();
    EXPECT_EQ(runs, 2);
    EXPECT_EQ(GetImageBitCount(doc.GetPage(0)), 8);
    EXPECT_FALSE(doc.IsModified());

    // OK with "Apply to all pages" at 150: 100 is ink, 160 is paper.
    SetDoModalAnswerHook([&](CDialog& dlg) {
        QWidget* pWidget = dlg.GetDialogWidget();
        pWidget->findChild<QSlider*>("slider")->setValue(150);
        pWidget->findChild<QCheckBox*>("applyToAllCheckBox")->setChecked(true);
        pWidget->findChild<QDialogButtonBox*>("buttonBox")->button(QDialogButtonBox::Ok)->click();
    });
    doc.OnConvertToBW();
    EXPECT_TRUE(doc.AllPagesBilevel());
    EXPECT_EQ(CountInk(doc.GetPage(0)), 200);
    EXPECT_EQ(CountInk(doc.GetPage(2)), 0);
    EXPECT_EQ(doc.GetCurrentPageIndex(), 0);
    EXPECT_TRUE(doc.IsModified());
}

TEST_F(ImageEditorTest, AGrayPageInANewViewStartsTheConversionOnce)
{
    auto* pDoc = new CImageDoc;
    pDoc->AddPage(GrayPage(50, 50, 120).release());
    CImageView* pView = OpenView(pDoc);
    ASSERT_NE(pView, nullptr);
    EXPECT_TRUE(pView->GrayPageSeen());
    pView->OnUpdate(nullptr, 0, nullptr);
    EXPECT_TRUE(pView->GrayPageSeen());
    // A bilevel document's view never starts it.
    auto* pBilevel = new CImageDoc;
    pBilevel->AddPage(WhitePage(50, 50).release());
    CImageView* pOther = OpenView(pBilevel);
    ASSERT_NE(pOther, nullptr);
    EXPECT_FALSE(pOther->GrayPageSeen());
}

// ---- dialogs --------------------------------------------------------------------------------

TEST_F(ImageEditorTest, ImageInfoShowsTheSizeInEachUnitAndKeepsTheUnit)
{
    DibPtr page = WhitePage(2480, 3508);
    struct Row
    {
        int unit;
        std::vector<std::string> texts; // 1094, 1095, 1096, 1098, 1099, 1100
    };
    const Row rows[] = {
        {0, {"2480", "pixels", "3508", "300", "dpi", "300"}},
        {1, {"8.3", "inches", "11.7", "300", "dpi", "300"}},
        {2, {"210", "mm", "297", "12", "dpmm", "12"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.unit);
        std::vector<std::string> shown;
        SetDoModalAnswerHook([&](CDialog& dlg) {
            QWidget* pWidget = dlg.GetDialogWidget();
            const char* buttons[] = {"radioButtonPixel", "radioButtonInch", "radioButtonMilimeter"};
            pWidget->findChild<QRadioButton*>(buttons[row.unit])->click();
            for (const char* name : {"labelWidth", "labelWidthUnit", "labelHeight", "labelHorizontalResolution",
                                     "labelHorizontalResolutionUnit", "labelVerticalResolution"})
                shown.push_back(pWidget->findChild<QLabel*>(name)->text().toStdString());
            pWidget->findChild<QDialogButtonBox*>("buttonBox")->button(QDialogButtonBox::Ok)->click();
        });
        CImageInfoDlg dlg;
        dlg.SetImage(page.get());
        dlg.SetFileInfo("C:/scans/sonata.tif", 3);
        dlg.DoModal();
        EXPECT_EQ(shown, row.texts);
        EXPECT_EQ(m_settings[193], DWORD(row.unit));
    }
    // The next dialog opens in the kept unit; 7800 pixels per metre is 198 dpi.
    SetImageXPelsPerMeter(page.get(), 7800);
    std::string unitChecked;
    std::string dpi;
    SetDoModalAnswerHook([&](CDialog& dlg) {
        QWidget* pWidget = dlg.GetDialogWidget();
        unitChecked = pWidget->findChild<QRadioButton*>("radioButtonMilimeter")->isChecked() ? "mm" : "other";
        pWidget->findChild<QRadioButton*>("radioButtonPixel")->click();
        dpi = pWidget->findChild<QLabel*>("labelHorizontalResolution")->text().toStdString();
        dlg.EndDialog(2);
    });
    CImageInfoDlg dlg;
    dlg.SetImage(page.get());
    dlg.DoModal();
    EXPECT_EQ(unitChecked, "mm");
    EXPECT_EQ(dpi, "198");

    struct PathRow
    {
        const char* path;
        const char* folder;
        const char* title;
        const char* type;
    };
    for (const PathRow& p : {PathRow{"C:/scans/sonata.tif", "C:/scans", "sonata", "TIF"},
                             PathRow{"sonata", "", "sonata", ""}, PathRow{"/x.tif", "", "/x", "TIF"}}) {
        CImageInfoDlg info;
        info.SetFileInfo(p.path, 3);
        EXPECT_EQ(std::string(info.m_strFolder.GetString()), p.folder) << p.path;
        EXPECT_EQ(std::string(info.m_strTitle.GetString()), p.title) << p.path;
        EXPECT_EQ(std::string(info.m_strType.GetString()), p.type) << p.path;
        EXPECT_EQ(info.m_nPage, 3);
    }
}

// A page of a TIFF file stored at 300 dpi: the record holds 300 dpi (11811
// pixels per metre), Image Info shows 300, and a save writes 300 again.
TEST_F(ImageEditorTest, AThreeHundredDpiTiffReadsShowsAndSavesAsThreeHundred)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string path = dir.filePath("page.tif").toStdString();
    {
        TIFF* pTiff = TIFFOpen(path.c_str(), "w");
        ASSERT_NE(pTiff, nullptr);
        TIFFSetField(pTiff, TIFFTAG_IMAGEWIDTH, 64u);
        TIFFSetField(pTiff, TIFFTAG_IMAGELENGTH, 16u);
        TIFFSetField(pTiff, TIFFTAG_BITSPERSAMPLE, 1);
        TIFFSetField(pTiff, TIFFTAG_SAMPLESPERPIXEL, 1);
        TIFFSetField(pTiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
        TIFFSetField(pTiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
        TIFFSetField(pTiff, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
        TIFFSetField(pTiff, TIFFTAG_XRESOLUTION, 300.0f);
        TIFFSetField(pTiff, TIFFTAG_YRESOLUTION, 300.0f);
        std::vector<unsigned char> row(8, 0);
        for (std::uint32_t y = 0; y < 16; ++y)
            ASSERT_EQ(TIFFWriteScanline(pTiff, row.data(), y, 0), 1);
        TIFFClose(pTiff);
    }
    int nCode = 0;
    ImageShell* pShell = ReadImageFile(path.c_str(), &nCode);
    ASSERT_NE(pShell, nullptr) << nCode;
    DibImage* pPage = GetShellPage(pShell, 0);
    ASSERT_NE(pPage, nullptr);
    EXPECT_EQ(GetImageXDpi(pPage), 300);
    EXPECT_EQ(GetImageYDpi(pPage), 300);
    EXPECT_EQ(pPage->header->biXPelsPerMeter, 11811);

    std::string shown;
    SetDoModalAnswerHook([&](CDialog& dlg) {
        QWidget* pWidget = dlg.GetDialogWidget();
        pWidget->findChild<QRadioButton*>("radioButtonPixel")->click();
        shown = pWidget->findChild<QLabel*>("labelHorizontalResolution")->text().toStdString() + " " +
                pWidget->findChild<QLabel*>("labelVerticalResolution")->text().toStdString();
        dlg.EndDialog(2);
    });
    CImageInfoDlg dlg;
    dlg.SetImage(pPage);
    dlg.DoModal();
    SetDoModalAnswerHook({});
    EXPECT_EQ(shown, "300 300");

    const std::string saved = dir.filePath("saved.tif").toStdString();
    ASSERT_EQ(SaveSinglePageTiff(saved.c_str(), pPage, kImageFormatTiffNone), 0);
    FreeImageShell(pShell);
    TIFF* pTiff = TIFFOpen(saved.c_str(), "r");
    ASSERT_NE(pTiff, nullptr);
    float x = 0.0f;
    float y = 0.0f;
    EXPECT_EQ(TIFFGetField(pTiff, TIFFTAG_XRESOLUTION, &x), 1);
    EXPECT_EQ(TIFFGetField(pTiff, TIFFTAG_YRESOLUTION, &y), 1);
    TIFFClose(pTiff);
    EXPECT_EQ(x, 300.0f);
    EXPECT_EQ(y, 300.0f);
}

TEST_F(ImageEditorTest, TheRotateDialogReadsItsAngleAndMode)
{
    struct Row
    {
        const char* text;
        bool clip;
        int result;
        double angle;
        int expand;
        bool message;
    };
    const Row rows[] = {
        {nullptr, false, 1, 45.0, 1, false}, {nullptr, true, 1, 45.0, 0, false},
        {"12.75", false, 1, 12.75, 1, false}, {"-30", false, 1, -30.0, 1, false},
        {"12,75", false, 1, 12.0, 1, false}, {"", false, 1, 0.0, 1, false},
        {"1e3", false, 2, 45.0, 1, true},     {"30°", false, 2, 45.0, 1, true},
        {"3-0", false, 2, 45.0, 1, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text ? row.text : "(untouched)");
        Boxes().clear();
        std::string opened;
        SetDoModalAnswerHook([&](CDialog& dlg) {
            QWidget* pWidget = dlg.GetDialogWidget();
            auto* pEdit = pWidget->findChild<QLineEdit*>("lineEdit");
            opened = pEdit->text().toStdString() +
                     (pWidget->findChild<QRadioButton*>("radioButtonExpand")->isChecked() ? " expand" : " clip");
            if (row.text)
                pEdit->setText(QString::fromUtf8(row.text));
            if (row.clip)
                pWidget->findChild<QRadioButton*>("radioButtonClip")->setChecked(true);
            pWidget->findChild<QDialogButtonBox*>("buttonBox")->button(QDialogButtonBox::Ok)->click();
        });
        CRotateDlg dlg;
        EXPECT_EQ(dlg.DoModal(), row.result);
        EXPECT_EQ(opened, "45.00 expand");
        if (row.result == 1) {
            EXPECT_DOUBLE_EQ(dlg.m_dAngle, row.angle);
            EXPECT_EQ(dlg.m_nExpand, row.expand);
        }
        EXPECT_EQ(!Boxes().empty(), row.message);
        if (row.message)
            EXPECT_EQ(Boxes()[0], "Please enter an real value");
    }
}

// ---- printing -------------------------------------------------------------------------------

TEST_F(ImageEditorTest, PrintingOffersEveryPageAndFitsALandscapePageToTheSheetWidth)
{
    CImageDoc* pDoc = ThreePagesBlackInTheMiddle(200);
    CImageView* pView = OpenView(pDoc);
    ASSERT_NE(pView, nullptr);

    SetCommonDialogAnswerHook([](QDialog&) { return 0; });
    CPrintInfo info;
    pView->OnPreparePrinting(&info);
    SetCommonDialogAnswerHook({});
    EXPECT_EQ(info.GetMinPage(), 1u);
    EXPECT_EQ(info.GetMaxPage(), 3u);

    // A portrait sheet of 200 x 400: the page takes the full width, 100
    // high, centred vertically.
    QImage sheet(200, 400, QImage::Format_RGB32);
    sheet.fill(Qt::white);
    {
        QPainter painter(&sheet);
        CDC dc;
        dc.Attach(&painter);
        info.m_nCurPage = 2;
        info.m_rectDraw = CRect(0, 0, 200, 400);
        pView->OnPrint(&dc, &info);
        dc.Detach();
    }
    auto dark = [&](int x, int y) { return qGray(sheet.pixel(x, y)) < 128; };
    EXPECT_TRUE(dark(0, 200));
    EXPECT_TRUE(dark(199, 200));
    EXPECT_TRUE(dark(100, 151));
    EXPECT_TRUE(dark(100, 248));
    EXPECT_FALSE(dark(100, 145));
    EXPECT_FALSE(dark(100, 255));
}


// ---- real mouse events ----------------------------------------------------------------------

// The same tools driven by Qt's mouse events on the view's viewport, as the
// user's hand gives them.
class ImageEditorMouseTest : public ImageEditorToolTest
{
protected:
    QWidget* Viewport() const { return qobject_cast<QAbstractScrollArea*>(m_pView->m_hWnd)->viewport(); }
    void Press(Qt::MouseButton button, QPoint pt) { QTest::mousePress(Viewport(), button, Qt::NoModifier, pt); }
    void Release(Qt::MouseButton button, QPoint pt) { QTest::mouseRelease(Viewport(), button, Qt::NoModifier, pt); }
    void Move(QPoint pt, Qt::MouseButtons buttons)
    {
        QMouseEvent event(QEvent::MouseMove, QPointF(pt), QPointF(Viewport()->mapToGlobal(pt)), Qt::NoButton,
                          buttons, Qt::NoModifier);
        QCoreApplication::sendEvent(Viewport(), &event);
    }
    void Drag(Qt::MouseButton button, QPoint from, QPoint to)
    {
        Press(button, from);
        Move(QPoint((from.x() + to.x()) / 2, (from.y() + to.y()) / 2), button);
        Move(to, button);
        Release(button, to);
    }
    void Click(Qt::MouseButton button, QPoint pt)
    {
        Press(button, pt);
        Release(button, pt);
    }
};

TEST_F(ImageEditorMouseTest, SelectionBrushAndLineFollowTheMouse)
{
    Open(WhitePage(300, 300));
    m_pDoc->SetTool(1);
    Click(Qt::LeftButton, QPoint(50, 50));
    EXPECT_TRUE(m_pView->GetTracker().m_rect.IsRectEmpty()) << "a click without moving selects nothing";
    Drag(Qt::LeftButton, QPoint(50, 50), QPoint(150, 120));
    EXPECT_EQ(m_pView->GetTracker().m_rect, CRect(50, 50, 150, 120));
    Drag(Qt::LeftButton, QPoint(47, 80), QPoint(30, 80));
    EXPECT_EQ(m_pView->GetTracker().m_rect, CRect(30, 50, 150, 120)) << "3 px outside drags the edge";
    Drag(Qt::LeftButton, QPoint(25, 80), QPoint(10, 90));
    EXPECT_EQ(m_pView->GetTracker().m_rect, CRect(10, 80, 25, 90)) << "5 px outside starts anew";

    m_pView->OnCancelSelection();
    m_pDoc->SetTool(3);
    m_pDoc->OnSetPenWidth(954); // 5
    Click(Qt::LeftButton, QPoint(200, 200));
    EXPECT_EQ(CountInk(m_pDoc->GetCurrentImage()), 25);
    EXPECT_TRUE(Bit(m_pDoc->GetCurrentImage(), 200, 200));

    m_pDoc->OnSetPenWidth(950); // 1
    ASSERT_EQ(m_pDoc->GetPenWidth(), 1);
    m_pDoc->SetTool(2);
    Drag(Qt::LeftButton, QPoint(150, 120), QPoint(20, 30));
    const DibImage* page = m_pDoc->GetCurrentImage();
    EXPECT_TRUE(Bit(page, 150, 120));
    EXPECT_TRUE(Bit(page, 20, 30));
    EXPECT_TRUE(Bit(page, 85, 75));
    EXPECT_FALSE(Bit(page, 150, 30));
}

TEST_F(ImageEditorMouseTest, TheRightButtonCopiesASelectionAndNeverDragsANewOne)
{
    // A black square at (20, 20)-(40, 40) on a white page.
    DibPtr page = WhitePage(200, 150);
    for (int y = 20; y < 40; ++y)
        for (int x = 20; x < 40; ++x)
            SetBitAt(page.get(), x, y);
    Open(std::move(page));
    m_pDoc->SetTool(1);
    Drag(Qt::LeftButton, QPoint(10, 10), QPoint(50, 50));
    ASSERT_EQ(m_pView->GetTracker().m_rect, CRect(10, 10, 50, 50));

    // Right press inside lifts a copy (no hole) and moves it; the right
    // release ends the move.
    Press(Qt::RightButton, QPoint(30, 30));
    ASSERT_NE(m_pDoc->GetFloatingImage(), nullptr);
    EXPECT_TRUE(Bit(m_pDoc->GetCurrentImage(), 30, 30)) << "the page keeps its pixels";
    Move(QPoint(80, 60), Qt::RightButton);
    Move(QPoint(130, 80), Qt::RightButton);
    Release(Qt::RightButton, QPoint(130, 80));
    EXPECT_EQ(m_pView->GetTracker().m_nDragMode, 0);
    EXPECT_EQ(m_pView->GetTracker().m_rect, CRect(110, 60, 150, 100));
    // A left click outside puts it down: the square is there twice.
    Click(Qt::LeftButton, QPoint(190, 140));
    EXPECT_EQ(m_pDoc->GetFloatingImage(), nullptr);
    EXPECT_TRUE(Bit(m_pDoc->GetCurrentImage(), 30, 30));
    EXPECT_TRUE(Bit(m_pDoc->GetCurrentImage(), 130, 80));
    EXPECT_EQ(CountInk(m_pDoc->GetCurrentImage()), 2 * 400);

    // A right press outside starts a new rectangle at the point that the
    // right button neither drags nor ends; the left release ends it.
    m_pView->OnCancelSelection();
    Press(Qt::RightButton, QPoint(60, 100));
    EXPECT_EQ(m_pView->GetTracker().m_nDragMode, 7);
    Move(QPoint(90, 130), Qt::RightButton);
    Release(Qt::RightButton, QPoint(90, 130));
    EXPECT_EQ(m_pView->GetTracker().m_nDragMode, 7);
    EXPECT_EQ(m_pView->GetTracker().m_rect, CRect(60, 100, 60, 100));
    Release(Qt::LeftButton, QPoint(90, 130));
    EXPECT_EQ(m_pView->GetTracker().m_nDragMode, 0);
    EXPECT_EQ(m_pDoc->GetFloatingImage(), nullptr);
}

TEST_F(ImageEditorMouseTest, ATransparentSelectionMarksThePageOnlyWithItsInk)
{
    // A piece with one black dot on white, moved over a black bar: opaque,
    // its white clears the bar; transparent, only its dot marks the page.
    const struct
    {
        bool transparent;
        DWORD mode;
        int barLeft; // ink left of the bar under the moved piece's white part
    } cases[] = {{false, 0xCC0020, 0}, {true, 0x8800C6, 1}};
    for (const auto& c : cases) {
        DibPtr page = WhitePage(200, 150);
        SetBitAt(page.get(), 30, 30);
        for (int y = 100; y < 110; ++y)
            for (int x = 100; x < 180; ++x)
                SetBitAt(page.get(), x, y);
        Open(std::move(page));
        m_pDoc->SetTool(1);
        if (c.transparent)
            m_pDoc->OnTransparent();
        else
            m_pDoc->OnOpaque();
        ASSERT_EQ(m_pDoc->GetSelectionMode(), c.mode);
        Drag(Qt::LeftButton, QPoint(20, 20), QPoint(41, 41));
        // Lift (left: cut out), move by (100, 80) over the bar, put down.
        Press(Qt::LeftButton, QPoint(30, 30));
        Move(QPoint(80, 70), Qt::LeftButton);
        Move(QPoint(130, 110), Qt::LeftButton);
        Release(Qt::LeftButton, QPoint(130, 110));
        Click(Qt::LeftButton, QPoint(190, 10));
        const DibImage* result = m_pDoc->GetCurrentImage();
        EXPECT_FALSE(Bit(result, 30, 30)) << c.mode << ": the lift left a hole";
        EXPECT_TRUE(Bit(result, 130, 110)) << c.mode << ": the dot landed";
        EXPECT_EQ(Bit(result, 125, 105) ? 1 : 0, c.barLeft) << c.mode;
        EXPECT_TRUE(Bit(result, 170, 105)) << c.mode << ": the bar outside the piece stays";
        CloseFrames();
    }
}

TEST_F(ImageEditorMouseTest, CtrlWheelZoomsWithoutScrollingAndTheRightButtonStopsAt10Percent)
{
    Open(WhitePage(900, 900));
    auto wheel = [&](Qt::KeyboardModifiers modifiers) {
        const QPoint at(10, 10);
        QWheelEvent event(QPointF(at), QPointF(Viewport()->mapToGlobal(at)), QPoint(), QPoint(0, -120), Qt::NoButton,
                          modifiers, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(Viewport(), &event);
    };
    m_pView->OnZoom(40280);
    m_pView->ScrollToPosition(CPoint(0, 300));
    const CPoint before = m_pView->GetScrollPosition();
    wheel(Qt::ControlModifier);
    EXPECT_EQ(m_pView->GetZoomPercent(), 100);
    EXPECT_EQ(m_pView->GetScrollPosition(), before);
    m_pView->OnZoom(40280);
    m_pView->ScrollToPosition(CPoint(0, 300));
    wheel(Qt::NoModifier);
    EXPECT_EQ(m_pView->GetZoomPercent(), 200);
    EXPECT_NE(m_pView->GetScrollPosition(), before) << "the wheel alone scrolls";

    m_pDoc->SetTool(5);
    m_pView->OnZoom(40272);
    for (int i = 0; i < 4; ++i)
        Click(Qt::RightButton, QPoint(50, 50));
    EXPECT_EQ(m_pView->GetZoomPercent(), 10);
}

// ---- the threshold dialog a gray page starts ------------------------------------------------

TEST_F(ImageEditorTest, AGrayPageInANewViewOpensTheThresholdDialogOnce)
{
    // The view posts command 34107 to the main window; the posted task runs
    // it through the command registry on the active document's Convert To
    // B/W, and so reaches the dialog.
    GlobalEventFilter tasks;
    QCoreApplication::instance()->installEventFilter(&tasks);
    int shown = 0;
    SetDoModalAnswerHook([&](CDialog& dlg) {
        shown += dynamic_cast<CThresholdDlg*>(&dlg) ? 1 : 0;
        dlg.EndDialog(2);
    });
    auto* pDoc = new CImageDoc;
    pDoc->AddPage(GrayPage(50, 50, 120).release());
    ASSERT_NE(OpenView(pDoc), nullptr);
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(GetImageBitCount(pDoc->GetPage(0)), 8) << "cancelled: the page stays gray";
    pDoc->UpdateAllViews(nullptr, 0, nullptr);
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    EXPECT_EQ(shown, 1) << "updating again starts it no second time";

    // A bilevel page never starts it.
    auto* pBilevel = new CImageDoc;
    pBilevel->AddPage(WhitePage(50, 50).release());
    ASSERT_NE(OpenView(pBilevel), nullptr);
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    EXPECT_EQ(shown, 1);
    QCoreApplication::instance()->removeEventFilter(&tasks);
}

// ---- German interface -----------------------------------------------------------------------

TEST_F(ImageEditorTest, TheLongFileMessageIsGermanUnderTheGermanInterface)
{
    QTranslator translator;
    ASSERT_TRUE(translator.load(bv::test::BuildPath("Source/Brevisto4/translations/Brevisto_de.qm")));
    QCoreApplication::installTranslator(&translator);
    std::vector<DibPtr> pages;
    for (int i = 0; i < 130; ++i)
        pages.push_back(WhitePage(8, 8));
    const QString path = Path("lang.tif");
    ASSERT_TRUE(WritePages(path, pages, 4));
    CImageDoc doc;
    EXPECT_TRUE(doc.OnOpenDocument(path.toUtf8().constData()));
    QCoreApplication::removeTranslator(&translator);
    EXPECT_EQ(doc.GetPageCount(), 128);
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_EQ(Boxes()[0], "Nur die ersten 128 der 130 Seiten wurden ge\xC3\xB6" "ffnet.");
}

// ---- printing onto a PDF printer ------------------------------------------------------------

TEST_F(ImageEditorTest, PrintingWritesEveryPageFittedOntoAPdfSheet)
{
    const QString gs = QStandardPaths::findExecutable(QStringLiteral("gs"));
    ASSERT_FALSE(gs.isEmpty()) << "Ghostscript is missing (tools/setup.sh installs it)";
    CImageDoc* pDoc = ThreePagesBlackInTheMiddle(400);
    CImageView* pView = OpenView(pDoc);
    ASSERT_NE(pView, nullptr);

    const QString pdf = Path("printed.pdf");
    int nFrom = -1, nTo = -1;
    SetCommonDialogAnswerHook([&](QDialog& dialog) {
        auto* pPrint = qobject_cast<QPrintDialog*>(&dialog);
        if (!pPrint)
            return int(QDialog::Rejected);
        nFrom = pPrint->minPage();
        nTo = pPrint->maxPage();
        QPrinter* pPrinter = pPrint->printer();
        pPrinter->setOutputFormat(QPrinter::PdfFormat);
        pPrinter->setOutputFileName(pdf);
        pPrinter->setPageSize(QPageSize(QPageSize::A4));
        pPrinter->setPageOrientation(QPageLayout::Portrait);
        return int(QDialog::Accepted);
    });
    pView->OnFilePrint();
    SetCommonDialogAnswerHook({});
    EXPECT_EQ(nFrom, 1);
    EXPECT_EQ(nTo, 3);

    // The sheets as Ghostscript renders them at 30 dpi.
    QProcess render;
    render.start(gs, {"-q", "-dNOPAUSE", "-dBATCH", "-dSAFER", "-sDEVICE=pnggray", "-r30",
                      "-sOutputFile=" + Path("sheet%d.png"), pdf});
    ASSERT_TRUE(render.waitForFinished(60000));
    ASSERT_EQ(render.exitCode(), 0) << render.readAllStandardError().toStdString();
    for (int n = 1; n <= 3; ++n)
        ASSERT_TRUE(QFile::exists(Path(("sheet" + std::to_string(n) + ".png").c_str()))) << n;
    EXPECT_FALSE(QFile::exists(Path("sheet4.png")));
    QImage sheet(Path("sheet2.png"));
    ASSERT_FALSE(sheet.isNull());
    const int W = sheet.width(), H = sheet.height();
    EXPECT_LT(W, H) << "a portrait sheet";
    auto dark = [&](double fx, double fy) {
        return qGray(sheet.pixel(int(fx * (W - 1)), int(fy * (H - 1)))) < 128;
    };
    // Fitted to the printable width: dark from near one side to the other,
    // half as high as wide, centred; light above and below.
    EXPECT_TRUE(dark(0.12, 0.5));
    EXPECT_TRUE(dark(0.88, 0.5));
    EXPECT_TRUE(dark(0.5, 0.5 - 0.15 * W / H));
    EXPECT_TRUE(dark(0.5, 0.5 + 0.15 * W / H));
    EXPECT_FALSE(dark(0.5, 0.5 - 0.3 * W / H));
    EXPECT_FALSE(dark(0.5, 0.5 + 0.3 * W / H));
    EXPECT_FALSE(dark(0.01, 0.5)) << "the margin stays white";
    QImage first(Path("sheet1.png"));
    EXPECT_FALSE(first.isNull());
    EXPECT_FALSE(qGray(first.pixel(first.width() / 2, first.height() / 2)) < 128);
}

} // namespace
