// The Scan dialog against the SANE test device (form, settings, preview,
// scan area, page run) and over a back end serving drawn staves (resolution
// suggestion, cropping, deskew, a feeder without documents); the after-scan
// dialog.
#include "ImageEditor/Scanning/ScanDlg.h"
#include "ImageEditor/Scanning/ScanSelectSourceDlg.h"
#include "ImageEditor/Scanning/ScannerDeviceManagerPimplSane.h"
#include "ImageEditor/Scanning/ScanningTestSupport.h"
#include "ImageEditor/Scanning/StaffSpacing.h"

#include "AppServices.h"
#include "CheckedMessageBox.h"
#include "AfxGlobals.h"
#include "Dialog.h"
#include "ResourceStrings.h"
#include "DialogControlMap.h"
#include "ImageEditor/DibImage.h"
#include "Progress.h"
#include "WinApi/WindowFunctions.h"
#include "support/MessageMapListing.h"

#include "ui_CPostScanDlg.h"
#include "ui_CScanDlg.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollBar>

#include <cstring>
#include <deque>

namespace bv {
namespace {

// A white bilevel page with five-line staves (ink in set bits).
DibImage* DrawnPage(int nWidth, int nHeight, int nSpacing, int nDpi, int nLeft = 0, int nRight = -1,
                    int nDropPer100 = 0)
{
    DibImage* pPage = NewBilevelImage(nHeight, nWidth);
    for (int y = 0; y < nHeight; ++y)
        std::memset(GetImageRow(pPage, y), 0, static_cast<size_t>(GetImageStride(pPage)));
    // As a scanner reports it.
    SetImageXPelsPerMeter(pPage, DpiToPelsPerMeter(nDpi));
    SetImageYPelsPerMeter(pPage, DpiToPelsPerMeter(nDpi));
    if (nRight < 0)
        nRight = nWidth;
    const int nPeriod = 4 * nSpacing + 2 + 3 * nSpacing;
    for (int nTop = nHeight / 10; nTop + nPeriod + nWidth / 100 * nDropPer100 < nHeight * 9 / 10; nTop += nPeriod)
        for (int l = 0; l < 5; ++l)
            for (int x = nLeft; x < nRight; ++x)
                for (int t = 0; t < 2; ++t) {
                    const int y = nTop + l * nSpacing + t + nDropPer100 * x / 100;
                    GetImageRow(pPage, y)[x >> 3] |= static_cast<unsigned char>(0x80 >> (x & 7));
                }
    // Stems through the staves, so that every row of a staff holds ink.
    for (int nTop = nHeight / 10; nTop + nPeriod + nWidth / 100 * nDropPer100 < nHeight * 9 / 10; nTop += nPeriod)
        for (int x = nLeft + 10; x + 2 < nRight; x += 40)
            for (int y = nTop; y < nTop + 4 * nSpacing + 2; ++y)
                for (int t = 0; t < 2; ++t)
                    GetImageRow(pPage, y + nDropPer100 * x / 100)[(x + t) >> 3] |=
                        static_cast<unsigned char>(0x80 >> ((x + t) & 7));
    return pPage;
}

// Serves copies of its pages, the last one again when they run out.
class DrawnPagesBackend : public CScannerDeviceManagerPimpl
{
public:
    ~DrawnPagesBackend() override
    {
        for (DibImage* pPage : pages)
            FreeDibImage(pPage);
    }
    std::vector<ScannerDeviceInfo> EnumerateDevices() override { return {{"drawn:0", "Drawn", "pages"}}; }
    bool Connect(const CString& id) override
    {
        connected = id == CString("drawn:0") ? id : CString();
        if (!connected.IsEmpty())
            emit GetSignals()->ready();
        return !connected.IsEmpty();
    }
    void Disconnect() override { connected.Empty(); }
    CString GetConnectedDeviceId() override { return connected; }
    DibImage* Scan() override
    {
        if (pages.empty() || bNoDocuments)
            return nullptr;
        DibImage* pCopy = NewDibImage();
        CloneDibImage(pCopy, pages[std::min(nNext++, pages.size() - 1)]);
        return pCopy;
    }
    bool IsAvailable() override { return true; }
    bool IsTransferReady() override { return !connected.IsEmpty() && bTransferReady; }
    bool IsDeviceSelected() override { return !connected.IsEmpty(); }
    bool WasCancelled() override { return false; }
    void PrepareScan() override {}
    void ApplySettings(const ScanSettings& settings) override
    {
        applied.push_back(settings);
        SetResolution(settings.XResolution);
    }

    std::vector<DibImage*> pages;
    size_t nNext = 0;
    bool bTransferReady = true;
    // The feeder is empty: every scan fails, as a device reports it.
    bool bNoDocuments = false;
    CString connected;
    std::vector<ScanSettings> applied;
};

class ScanDlgTest : public bvtest::ScanningFixture
{
protected:
    ScanDlgTest()
    {
        m_owner.RegisterDword(208, false, 406);
        m_owner.RegisterInt(209, false, 300);
        m_owner.RegisterInt(210, false, -25);
        m_owner.SetSettingInt(216, 8);
        res::RegisterResourceStringTable();
        m_bInline = CProgressInterface::s_bRunInline;
        CProgressInterface::s_bRunInline = true;
        m_previousBoxHook = SetMessageBoxAnswerHook([this](QMessageBox& box) { return AnswerBox(box); });
        // The application's message boxes, as the program shows them.
        m_previousAfxBox = AfxGetMessageBoxHandler();
        AfxSetMessageBoxHandler(
            [](LPCSTR text, UINT nType, UINT) { return MessageBoxA(nullptr, text, "Brevisto", nType); });
    }
    ~ScanDlgTest() override
    {
        SetMessageBoxAnswerHook(std::move(m_previousBoxHook));
        AfxSetMessageBoxHandler(m_previousAfxBox);
        SetDoModalAnswerHook({});
        CProgressInterface::s_bRunInline = m_bInline;
    }

    // The SANE test device, remembered as the scanner.
    void UseTestDevice()
    {
        auto pBackend = std::make_unique<CScannerDeviceManagerPimplSane>();
        m_pSane = pBackend.get();
        m_pManager = std::make_unique<CScannerDeviceManager>(std::move(pBackend));
        CScannerDeviceManager::StoreDevice({"test:0", "Noname frontend-tester", "virtual device"});
    }
    DrawnPagesBackend* UseDrawnPages()
    {
        auto pBackend = std::make_unique<DrawnPagesBackend>();
        DrawnPagesBackend* pDrawn = pBackend.get();
        m_pManager = std::make_unique<CScannerDeviceManager>(std::move(pBackend));
        CScannerDeviceManager::StoreDevice({"drawn:0", "Drawn", "pages"});
        return pDrawn;
    }

    // Runs the dialog; the scenario acts in place of the user.
    int Run(const std::function<void(CScanDlg&)>& scenario, std::vector<DibImage*>* pPages = nullptr)
    {
        SetDoModalAnswerHook([this, &scenario](CDialog& dialog) {
            if (auto* pScan = dynamic_cast<CScanDlg*>(&dialog)) {
                pScan->GetDialogWidget()->show();
                pScan->OnDialogResized();
                RunPosted();
                scenario(*pScan);
                return;
            }
            if (auto* pBox = dynamic_cast<CCheckedMessageBox*>(&dialog)) {
                questions.push_back(pBox->m_strText.GetString());
                const bool bReset = !resetAnswers.empty() && resetAnswers.front();
                if (!resetAnswers.empty())
                    resetAnswers.pop_front();
                if (bReset)
                    dialog.OnOK();
                else
                    dialog.OnCancel();
            }
        });
        std::vector<DibImage*> pages;
        const int nResult = RunScanDialog(nullptr, pPages ? *pPages : pages, m_pManager.get());
        SetDoModalAnswerHook({});
        DeleteScannedPages(pages);
        return nResult;
    }

    static void RunPosted() { QCoreApplication::sendPostedEvents(nullptr, BVQtTaskEventType); }

    int AnswerBox(QMessageBox& box)
    {
        boxes.push_back(box.text().toStdString());
        if (box.text().startsWith("Place next page")) {
            const QString wanted = boxAnswers.empty() ? QString("Finish") : boxAnswers.front();
            if (!boxAnswers.empty())
                boxAnswers.pop_front();
            for (QAbstractButton* pButton : box.buttons())
                if (pButton->text() == wanted)
                    pButton->click();
            return 0;
        }
        const QString wanted = boxAnswers.empty() ? QString("Cancel") : boxAnswers.front();
        if (!boxAnswers.empty())
            boxAnswers.pop_front();
        return wanted == "Retry" ? QMessageBox::Retry : wanted == "OK" ? QMessageBox::Ok : QMessageBox::Cancel;
    }

    template <class W>
    static W* Find(CScanDlg& dialog, const char* pszName)
    {
        return dialog.GetDialogWidget()->findChild<W*>(pszName);
    }

    std::unique_ptr<CScannerDeviceManager> m_pManager;
    CScannerDeviceManagerPimplSane* m_pSane = nullptr;
    bool m_bInline = false;
    MessageBoxAnswerHook m_previousBoxHook;
    AfxMessageBoxHandler m_previousAfxBox = nullptr;
    std::deque<QString> boxAnswers;
    std::deque<bool> resetAnswers;
    std::vector<std::string> boxes;
    std::vector<std::string> questions;
};

TEST_F(ScanDlgTest, FormHasItsControlsIdsAndSize)
{
    UseTestDevice();
    m_owner.SetSettingDword(208, 406 & ~4u);
    EXPECT_EQ(Run([](CScanDlg& dialog) {
                  QWidget* pWidget = dialog.GetDialogWidget();
                  EXPECT_EQ(pWidget->windowTitle(), QString("Scan"));
                  const QString form("CScanDlg");
                  const std::pair<const char*, int> ids[] = {
                      {"pushButton1", 1024}, {"pushButton2", 1025}, {"pushButton3", 1026},
                      {"selectScanner", 2122}, {"checkBox1", 1040}, {"checkBox2", 1041},
                      {"checkBox3", 1042}, {"checkBox4", 1043}, {"checkBox6", 1045},
                      {"scrollBar2", 1169}, {"scrollBarBrightness", 1170}, {"label2", 1089},
                      {"labelStatus", 1094}, {"labelBrightnessValue", 1097}, {"label9", 1096}};
                  for (const auto& [name, nID] : ids) {
                      EXPECT_EQ(FindDialogControlId(form, name), nID) << name;
                      EXPECT_NE(dialog.GetDlgItem(nID), nullptr) << name;
                  }
                  EXPECT_NE(dialog.GetDlgItem(1088), nullptr);
                  EXPECT_NE(dialog.GetDlgItem(2), nullptr);
                  const std::pair<const char*, const char*> texts[] = {
                      {"pushButton1", "Final Scan"}, {"pushButton2", "Preview"}, {"pushButton3", "Reset to Default"},
                      {"selectScanner", "Select Scanner"}, {"checkBox1", "Deskew"}, {"checkBox4", "Invert"},
                      {"checkBox6", "Resolution"}, {"checkBox3", "Cropping"}, {"checkBox2", "Preview"}};
                  for (const auto& [name, text] : texts)
                      EXPECT_EQ(Find<QAbstractButton>(dialog, name)->text(), QString(text)) << name;
                  auto* pBar = Find<QScrollBar>(dialog, "scrollBar2");
                  EXPECT_EQ(pBar->minimum(), 150);
                  EXPECT_EQ(pBar->maximum(), 600);
                  EXPECT_EQ(pBar->value(), 300);
                  EXPECT_EQ(Find<QLabel>(dialog, "label2")->text(), QString("300 dpi"));
                  for (const char* pszHidden :
                       {"scrollBarBrightness", "labelBrightnessValue", "labelBrightness", "labelDarkness",
                        "staticBrightness"})
                      EXPECT_TRUE(Find<QWidget>(dialog, pszHidden)->isHidden()) << pszHidden;
                  EXPECT_EQ(Find<QLabel>(dialog, "labelBrightnessValue")->text(), QString("-25 %"));
                  EXPECT_EQ(Find<QGroupBox>(dialog, "static3")->title(), QString("Image processing"));
                  EXPECT_GE(Find<QWidget>(dialog, "previewFrame")->minimumWidth(), 300);
                  EXPECT_GE(Find<QWidget>(dialog, "previewFrame")->minimumHeight(), 370);
                  EXPECT_EQ(Find<QLabel>(dialog, "labelDevice")->text(), QString("Noname frontend-tester"));
                  // The device was ready at once: the scan buttons work.
                  EXPECT_TRUE(Find<QWidget>(dialog, "pushButton1")->isEnabled());
                  EXPECT_FALSE(Find<QWidget>(dialog, "checkBox3")->isEnabled());
                  dialog.OnCancel();
              }),
              2);
}

TEST_F(ScanDlgTest, SettingsRoundTripAndTheScrollBarsStep)
{
    UseTestDevice();
    // 2 Deskew, 16 Cropping, 128 automatic resolution, 8 (the command's) kept.
    m_owner.SetSettingDword(208, 2 | 8 | 16 | 128 | 256);
    m_owner.SetSettingInt(209, 250);
    m_owner.SetSettingInt(210, 0);
    Run([](CScanDlg& dialog) {
        EXPECT_EQ(dialog.m_nResolution, 250);
        EXPECT_EQ(dialog.m_nBrightness, 0);
        EXPECT_EQ(dialog.m_bDeskew, 1);
        EXPECT_EQ(dialog.m_bAutoResolution, 1);
        EXPECT_EQ(dialog.m_bNextPagePrompt, 1);
        EXPECT_FALSE(Find<QCheckBox>(dialog, "checkBox2")->isChecked());
        EXPECT_TRUE(Find<QCheckBox>(dialog, "checkBox3")->isChecked());
        EXPECT_FALSE(Find<QCheckBox>(dialog, "checkBox4")->isChecked());
        EXPECT_EQ(Find<QLabel>(dialog, "labelBrightnessValue")->text(), QString("0"));

        struct Case
        {
            int nBar;
            UINT nStart;
            int nCode;
            int nPos;
            int nExpected;
        };
        const Case cases[] = {
            {1169, 300, 3, 0, 325}, {1169, 301, 2, 0, 300}, {1169, 150, 2, 0, 150}, {1169, 600, 1, 0, 600},
            {1169, 300, 0, 0, 299}, {1169, 300, 5, 420, 420}, {1169, 300, 8, 0, 300}, {1170, 0, 3, 0, 10},
            {1170, 95, 3, 0, 100},  {1170, 0, 2, 0, -10},    {1170, 0, 7, 0, 1},    {1170, 0, 4, -60, -60},
        };
        for (const Case& c : cases) {
            if (c.nBar == 1169)
                dialog.m_nShownResolution = c.nStart;
            else
                dialog.m_nBrightness = static_cast<int>(c.nStart);
            CWnd* pBar = c.nBar == 1169 ? static_cast<CWnd*>(&dialog.m_resolutionBar)
                                        : static_cast<CWnd*>(&dialog.m_brightnessBar);
            dialog.OnHScroll(c.nCode, c.nPos, pBar);
            const int nGot = c.nBar == 1169 ? static_cast<int>(dialog.m_nShownResolution) : dialog.m_nBrightness;
            EXPECT_EQ(nGot, c.nExpected) << c.nBar << " " << c.nStart << " " << c.nCode;
        }
        EXPECT_EQ(Find<QLabel>(dialog, "label2")->text(), QString("300 dpi"));
        EXPECT_EQ(Find<QLabel>(dialog, "labelBrightnessValue")->text(), QString("-60 %"));
        dialog.OnHScroll(3, 0, &dialog.m_brightnessBar);
        dialog.OnHScroll(4, 40, &dialog.m_brightnessBar);
        EXPECT_EQ(Find<QLabel>(dialog, "labelBrightnessValue")->text(), QString("+40 %"));

        // Change every box and keep them.
        Find<QCheckBox>(dialog, "checkBox1")->setChecked(false);
        Find<QCheckBox>(dialog, "checkBox2")->setChecked(true);
        Find<QCheckBox>(dialog, "checkBox3")->setChecked(false);
        Find<QCheckBox>(dialog, "checkBox4")->setChecked(true);
        Find<QCheckBox>(dialog, "checkBox6")->setChecked(false);
        dialog.UpdateData(TRUE);
        dialog.m_nManualResolution = 275;
        dialog.SaveSettings();
        dialog.OnCancel();
    });
    EXPECT_EQ(m_owner.GetSettingDword(208), DWORD(4 | 8 | 32 | 256));
    EXPECT_EQ(m_owner.GetSettingInt(209), 275);
    EXPECT_EQ(m_owner.GetSettingInt(210), 40);

    // Read back as they were written.
    Run([](CScanDlg& dialog) {
        EXPECT_EQ(dialog.m_nResolution, 275);
        EXPECT_EQ(dialog.m_nBrightness, 40);
        EXPECT_EQ(dialog.m_bDeskew, 0);
        EXPECT_EQ(dialog.m_bAutoResolution, 0);
        EXPECT_TRUE(Find<QCheckBox>(dialog, "checkBox4")->isChecked());
        // Reset to Default: 300 dpi, -25, Deskew and Cropping on.
        dialog.OnResetToDefault();
        EXPECT_EQ(dialog.m_nResolution, 300);
        EXPECT_EQ(dialog.m_nBrightness, -25);
        EXPECT_TRUE(Find<QCheckBox>(dialog, "checkBox1")->isChecked());
        EXPECT_TRUE(Find<QCheckBox>(dialog, "checkBox3")->isChecked());
        EXPECT_TRUE(Find<QCheckBox>(dialog, "checkBox4")->isChecked());
        dialog.OnCancel();
    });
}

TEST_F(ScanDlgTest, PreviewFillsTheWindowAndTheScanAreaBecomesInches)
{
    UseTestDevice();
    m_owner.SetSettingDword(208, 406 & ~(4u | 16u));
    Run([this](CScanDlg& dialog) {
        double l = -1, t = -1, r = -1, b = -1;
        // No preview: the whole area.
        EXPECT_FALSE(dialog.GetScanArea(l, t, r, b));
        EXPECT_EQ(std::vector<double>({l, t, r, b}), std::vector<double>({0, 0, 32767, 32767}));

        ASSERT_TRUE(m_pSane->SetDeviceOption("test-picture", "Grid"));
        dialog.OnPreview();
        EXPECT_EQ(dialog.m_bPreviewPresent, 1);
        CPreviewWnd& preview = dialog.PreviewWindow();
        EXPECT_TRUE(preview.BitmapValid);
        EXPECT_GT(preview.DisplayWidth, 0);
        CRect client;
        preview.GetClientRect(&client);
        // Reduced to fit: one side fills the window.
        EXPECT_TRUE(preview.DisplayWidth > client.Width() / 2 || preview.DisplayHeight > client.Height() / 2);
        EXPECT_EQ(Find<QLabel>(dialog, "labelDevice")->text(), QString("Noname frontend-tester"));
        EXPECT_TRUE(Find<QWidget>(dialog, "checkBox3")->isEnabled());
        // A preview is scanned at 100 dpi over the whole area.
        EXPECT_EQ(m_pManager->GetSettings().XResolution, 100.0f);
        EXPECT_EQ(m_pManager->GetSettings().Right, 32767.0);

        // The documented case: w 400, h 500, reduction 2, 100 dpi.
        preview.DisplayWidth = 400;
        preview.DisplayHeight = 500;
        preview.ReductionFactor = 2;
        dialog.m_selection = CRect(100, 50, 400, 450);
        ASSERT_TRUE(dialog.GetScanArea(l, t, r, b));
        EXPECT_DOUBLE_EQ(l, 2.0);
        EXPECT_DOUBLE_EQ(r, 8.0);
        EXPECT_DOUBLE_EQ(t, 1.0);
        EXPECT_DOUBLE_EQ(b, 9.0);
        dialog.m_selection = CRect(0, 0, 0, 0);
        EXPECT_FALSE(dialog.GetScanArea(l, t, r, b));
        EXPECT_EQ(r, 32767.0);

        // Grab margins and the cursors they choose.
        dialog.m_selection = CRect(10, 10, 30, 110);
        EXPECT_EQ(dialog.HitTestSelection(CPoint(14, 60)), 1);
        EXPECT_EQ(dialog.HitTestSelection(CPoint(15, 60)), 0);
        dialog.m_selection = CRect(10, 10, 50, 110);
        EXPECT_EQ(dialog.HitTestSelection(CPoint(17, 60)), 1);
        EXPECT_EQ(dialog.HitTestSelection(CPoint(18, 60)), 0);
        EXPECT_EQ(dialog.HitTestSelection(CPoint(50, 110)), 12);
        EXPECT_EQ(dialog.HitTestSelection(CPoint(10, 10)), 3);
        EXPECT_EQ(dialog.GetTrackingCursor(12), dialog.GetTrackingCursor(3));
        EXPECT_EQ(dialog.GetTrackingCursor(6), dialog.GetTrackingCursor(9));
        EXPECT_NE(dialog.GetTrackingCursor(1), dialog.GetTrackingCursor(2));
        EXPECT_EQ(dialog.GetTrackingCursor(5), dialog.GetTrackingCursor(0));

        // Drawing a rectangle with the mouse, from the lower right up.
        dialog.m_selection.SetRectEmpty();
        const CPoint origin(dialog.m_previewRect.left + preview.ImageOffset.x,
                            dialog.m_previewRect.top + preview.ImageOffset.y);
        dialog.OnLButtonDown(1, origin + CPoint(60, 70));
        dialog.OnMouseMove(1, origin + CPoint(20, 30));
        dialog.OnLButtonUp(0, origin + CPoint(20, 30));
        EXPECT_EQ(dialog.m_selection, CRect(20, 30, 60, 70));
        EXPECT_EQ(preview.DrawnRect, CRect(20, 30, 60, 70));
        // Grabbing its right edge moves only that edge.
        dialog.OnLButtonDown(1, origin + CPoint(60, 50));
        EXPECT_EQ(dialog.m_nDragEdges, 4);
        dialog.OnLButtonUp(0, origin + CPoint(80, 50));
        EXPECT_EQ(dialog.m_selection, CRect(20, 30, 80, 70));
        dialog.OnCancel();
    });
}

TEST_F(ScanDlgTest, PageRunEndsWithItsPagesAndCancelWithNone)
{
    UseTestDevice();
    m_owner.SetSettingDword(208, 406 & ~(4u | 128u));
    boxAnswers = {"Next Page", "Finish"};
    std::vector<DibImage*> pages;
    EXPECT_EQ(Run(
                  [this](CScanDlg& dialog) {
                      ASSERT_TRUE(m_pSane->SetDeviceOption("test-picture", "Grid"));
                      dialog.OnFinalScan();
                      EXPECT_EQ(dialog.m_pages.size(), 1u);
                      // Final scans use the chosen resolution.
                      EXPECT_EQ(m_pManager->GetSettings().XResolution, 300.0f);
                      dialog.OnFinalScan();
                  },
                  &pages),
              1);
    ASSERT_EQ(pages.size(), 2u);
    for (DibImage* pPage : pages) {
        EXPECT_EQ(GetImageBitCount(pPage), 8);
        // The stored resolution is the chosen one.
        EXPECT_EQ(GetImageXDpi(pPage), 300);
        EXPECT_EQ(GetImageHeader(pPage)->biXPelsPerMeter, 11811);
    }
    EXPECT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0], "Place next page into scanner.\nNumber of pages scanned: 1");
    DeleteScannedPages(pages);

    // Cancel in the next-page box discards the pages; the dialog stays.
    boxes.clear();
    boxAnswers = {"Cancel"};
    EXPECT_EQ(Run(
                  [](CScanDlg& dialog) {
                      dialog.OnFinalScan();
                      EXPECT_TRUE(dialog.m_pages.empty());
                      EXPECT_EQ(dialog.GetEndCode(), 2);
                      dialog.OnCancel();
                  },
                  &pages),
              2);
    EXPECT_TRUE(pages.empty());
}

// Failures are forced on the drawn pages' back end: SANE's test device can
// stay stuck in sane_cancel after a failure it was told to report.
TEST_F(ScanDlgTest, NoDocumentsAfterTwoPagesKeepsThemOnCancel)
{
    DrawnPagesBackend* pDrawn = UseDrawnPages();
    pDrawn->pages.push_back(DrawnPage(400, 300, 10, 300));
    m_owner.SetSettingDword(208, 406 & ~(4u | 128u));
    struct Case
    {
        int nGoodPages;
        int nResult;
    };
    for (const Case& c : {Case{2, 1}, Case{0, 2}}) {
        boxes.clear();
        boxAnswers.clear();
        for (int i = 0; i < c.nGoodPages; ++i)
            boxAnswers.push_back("Next Page");
        boxAnswers.push_back("Retry");
        boxAnswers.push_back("Cancel");
        std::vector<DibImage*> pages;
        const int nResult = Run(
            [this, pDrawn, &c](CScanDlg& dialog) {
                pDrawn->bNoDocuments = false;
                for (int i = 0; i < c.nGoodPages; ++i)
                    dialog.OnFinalScan();
                ASSERT_EQ(dialog.m_pages.size(), size_t(c.nGoodPages));
                pDrawn->bNoDocuments = true;
                dialog.OnFinalScan();
                // Retry posted Final Scan again; it fails once more.
                EXPECT_EQ(boxes.back(), "Scanner not ready.");
                EXPECT_EQ(dialog.m_pages.size(), size_t(c.nGoodPages));
                RunPosted();
                // Cancel: the run ends with the pages it has.
                RunPosted();
                pDrawn->bNoDocuments = false;
            },
            &pages);
        EXPECT_EQ(nResult, c.nResult);
        EXPECT_EQ(pages.size(), size_t(c.nGoodPages));
        for (DibImage* pPage : pages)
            EXPECT_EQ(GetImageWidth(pPage), 400);
        const long nNotReady = std::count(boxes.begin(), boxes.end(), std::string("Scanner not ready."));
        EXPECT_EQ(nNotReady, 2);
        DeleteScannedPages(pages);
    }
}

TEST_F(ScanDlgTest, StatusAnimates)
{
    UseTestDevice();
    m_owner.SetSettingDword(208, 406 & ~4u);
    Run([](CScanDlg& dialog) {
        auto* pStatus = Find<QLabel>(dialog, "labelStatus");
        pStatus->setText("Initializing scanner ...");
        std::vector<QString> seen;
        for (int i = 0; i < 4; ++i) {
            dialog.OnTimer(CScanDlg::kAnimationTimer);
            seen.push_back(pStatus->text());
        }
        EXPECT_EQ(seen, (std::vector<QString>{"Initializing scanner ....", "Initializing scanner .....",
                                              "Initializing scanner .", "Initializing scanner .."}));
        dialog.OnCancel();
    });
}

TEST_F(ScanDlgTest, DrawnStavesSuggestAResolutionCropAndStraighten)
{
    DrawnPagesBackend* pDrawn = UseDrawnPages();
    // Staff lines 10 pixels apart at 100 dpi, in the middle of the page,
    // dropping 1 pixel in 100.
    pDrawn->pages.push_back(DrawnPage(800, 1000, 10, 100, 200, 600, 1));
    // 23 / 10 of 100 dpi, as the page itself suggests (normalised as the
    // program holds a bilevel page).
    DibImage* pPage = NewDibImage();
    ASSERT_EQ(CloneDibImage(pPage, pDrawn->pages.back()), 0);
    NormalizeBilevelImage(&pPage, nullptr);
    const int nOnPage = SuggestScanResolution(pPage);
    FreeDibImage(pPage);
    EXPECT_EQ(nOnPage, 230);
    m_owner.SetSettingDword(208, 406 & ~4u);
    boxAnswers = {"Finish"};
    std::vector<DibImage*> pages;
    EXPECT_EQ(Run([nOnPage](CScanDlg& dialog) {
        dialog.OnPreview();
        ASSERT_EQ(dialog.m_bPreviewPresent, 1);
        // The preview's copy keeps the page's 100 dpi.
        EXPECT_EQ(dialog.m_nSuggestedResolution, nOnPage);
        EXPECT_TRUE(Find<QWidget>(dialog, "checkBox6")->isEnabled());
        // Automatic resolution is on: the suggestion is taken.
        EXPECT_EQ(dialog.m_nResolution, nOnPage);
        EXPECT_EQ(Find<QLabel>(dialog, "label2")->text(), QString("230 dpi"));
        // Cropping: the staves' bounds with a margin.
        const CRect& s = dialog.m_selection;
        const int f = dialog.PreviewWindow().ReductionFactor;
        EXPECT_NEAR(s.left, (200 - 25) / f, 4);
        EXPECT_NEAR(s.right, (600 + 25) / f, 4);
        EXPECT_NEAR(s.top, (100 - 25) / f, 4);
        // Deskew: the measured angle straightens the preview.
        EXPECT_NEAR(dialog.m_dSkewAngle, -0.573, 0.06);
        EXPECT_NE(dialog.m_pStraightPreview, dialog.m_pRawPreview);
        EXPECT_EQ(dialog.m_pCurrentPreview, dialog.m_pStraightPreview);
        Find<QCheckBox>(dialog, "checkBox1")->setChecked(false);
        EXPECT_EQ(dialog.m_pCurrentPreview, dialog.m_pRawPreview);
        // Automatic resolution off: back to the manual one.
        Find<QCheckBox>(dialog, "checkBox6")->setChecked(false);
        EXPECT_EQ(dialog.m_nResolution, 300);
        // A page scanned with Deskew on is turned by the angle; its
        // uncovered corners are paper, and Invert inverts it.
        Find<QCheckBox>(dialog, "checkBox1")->setChecked(true);
        Find<QCheckBox>(dialog, "checkBox4")->setChecked(true);
        dialog.OnFinalScan();
    }, &pages), 1);
    ASSERT_EQ(pages.size(), 1u);
    DibImage* pScanned = pages[0];
    ASSERT_EQ(GetImageBitCount(pScanned), 8);
    const int w = GetImageWidth(pScanned);
    const int h = GetImageHeight(pScanned);
    // Inverted: paper is dark now, everywhere in the corners.
    for (const auto& [x, y] : {std::pair{0, 0}, std::pair{w - 1, 0}, std::pair{0, h - 1}, std::pair{w - 1, h - 1}})
        EXPECT_LT(GetImageRow(pScanned, y)[x], 128) << x << "," << y;
    DeleteScannedPages(pages);
}

TEST_F(ScanDlgTest, PageResolutionQuestionResetsOrIgnores)
{
    DrawnPagesBackend* pDrawn = UseDrawnPages();
    // Pages at 300 dpi whose lines lie 10 pixels apart: 690 dpi, so 600.
    pDrawn->pages.push_back(DrawnPage(1200, 1600, 10, 300));
    m_owner.SetSettingDword(208, 406 & ~(4u | 128u));
    resetAnswers = {true, true, false};
    boxAnswers = {"Finish"};
    std::vector<DibImage*> pages;
    EXPECT_EQ(Run(
                  [this](CScanDlg& dialog) {
                      dialog.OnFinalScan();
                      ASSERT_EQ(questions.size(), 1u);
                      EXPECT_EQ(questions[0].rfind("This music should be scanned at 600 dpi.\n", 0), 0u)
                          << questions[0];
                      // Reset: the page stays, Final Scan runs again at 600.
                      EXPECT_EQ(dialog.m_nResolution, 600);
                      EXPECT_EQ(dialog.m_pages.size(), 1u);
                      RunPosted();
                      EXPECT_EQ(questions.size(), 2u);
                      // After two accepted suggestions the third page asks
                      // nothing and the run goes on.
                      RunPosted();
                      EXPECT_EQ(questions.size(), 2u);
                  },
                  &pages),
              1);
    EXPECT_EQ(pages.size(), 3u);
    EXPECT_EQ(pDrawn->applied.back().XResolution, 600.0f);
    DeleteScannedPages(pages);
}

TEST_F(ScanDlgTest, PreviewStartsByItselfAndWaitsForTheDevice)
{
    DrawnPagesBackend* pDrawn = UseDrawnPages();
    pDrawn->pages.push_back(DrawnPage(800, 1000, 10, 100, 200, 600));
    // The fresh profile: automatic Preview on, Invert off.
    Run([this, pDrawn](CScanDlg& dialog) {
        // Posted on ready and on the first show; both ran.
        EXPECT_EQ(dialog.m_bPreviewPresent, 1);
        EXPECT_EQ(pDrawn->nNext, 2u);
        EXPECT_FALSE(dialog.PreviewWindow().InvertDisplay);

        // Selected but not ready: the preview is retried by timer 21.
        pDrawn->bTransferReady = false;
        dialog.OnPreview();
        EXPECT_EQ(dialog.m_pCurrentPreview, nullptr);
        EXPECT_EQ(Find<QLabel>(dialog, "labelStatus")->text(), QString(" Prescanning image ..."));
        EXPECT_FALSE(Find<QWidget>(dialog, "pushButton2")->isEnabled());
        dialog.OnTimer(CScanDlg::kPreviewTimer);
        EXPECT_EQ(pDrawn->nNext, 2u);
        pDrawn->bTransferReady = true;
        dialog.OnTimer(CScanDlg::kPreviewTimer);
        EXPECT_EQ(pDrawn->nNext, 3u);
        EXPECT_TRUE(Find<QWidget>(dialog, "pushButton2")->isEnabled());

        // Invert toggles the shown preview only while one is shown.
        Find<QCheckBox>(dialog, "checkBox4")->setChecked(true);
        EXPECT_TRUE(dialog.PreviewWindow().InvertDisplay);

        // No device: "Scanner not ready." and the buttons come back.
        m_pManager->ReleaseDevice();
        boxes.clear();
        boxAnswers = {"OK"};
        dialog.OnPreview();
        EXPECT_EQ(boxes, (std::vector<std::string>{"Scanner not ready."}));
        EXPECT_TRUE(Find<QWidget>(dialog, "pushButton2")->isEnabled());
        dialog.OnCancel();
    });
}

TEST(ScanningMessageMaps, TheScanningDialogsMapsMatchTheListing)
{
    using namespace bvtest::maps;
    MapChecks checks;
    AddMapCheck<CScanDlg, CDialog>(checks, "CScanDlg", "CDialog",
                                   {BV_OWN(WM_COMMAND, 0, 1024, CScanDlg, pfn, void(), OnFinalScan),
                                    BV_OWN(WM_COMMAND, 0, 1025, CScanDlg, pfn, void(), OnPreview),
                                    BV_OWN(WM_COMMAND, 0, 1026, CScanDlg, pfn, void(), OnResetToDefault),
                                    BV_OWN(WM_COMMAND, 0, 1040, CScanDlg, pfn, void(), OnDeskew),
                                    BV_OWN(WM_COMMAND, 0, 1042, CScanDlg, pfn, void(), OnCropping),
                                    BV_OWN(WM_COMMAND, 0, 1043, CScanDlg, pfn, void(), OnInvert),
                                    BV_OWN(WM_COMMAND, 0, 1045, CScanDlg, pfn, void(), OnAutoResolution),
                                    BV_OWN(WM_COMMAND, 0, 2122, CScanDlg, pfn, void(), OnSelectScanner)});
    AddMapCheck<CPostScanDlg, CDialog>(checks, "CPostScanDlg", "CDialog",
                                       {BV_OWN(WM_COMMAND, 0, 1024, CPostScanDlg, pfn, void(), OnOpenInImageEditor)});
    AddBaseMapCheck<CScanSelectSourceDlg, CDialog>(checks, "CScanSelectSourceDlg");
    RunMapChecks(checks, ScanningClasses());
}

TEST(PostScanDlg, ThreeChoicesAndAFramelessForm)
{
    bvtest::ScopedGuiApp app;
    {
        QDialog plain;
        Ui::CPostScanDlg form;
        form.setupUi(&plain);
        EXPECT_EQ(plain.size(), QSize(511, 427));
        EXPECT_EQ(plain.windowTitle(), QString("Dialog"));
        QDialog scan;
        Ui::CScanDlg scanForm;
        scanForm.setupUi(&scan);
        EXPECT_EQ(scan.size(), QSize(661, 445));
    }
    struct Case
    {
        const char* button;
        int nResult;
    };
    for (const Case& c : {Case{"btnSaveAs", 1}, Case{"btnOpen", 1024}, Case{"btnCancel", 2}, Case{nullptr, 2}}) {
        SetDoModalAnswerHook([&c](CDialog& dialog) {
            QWidget* pWidget = dialog.GetDialogWidget();
            EXPECT_TRUE(pWidget->windowFlags() & Qt::FramelessWindowHint);
            EXPECT_EQ(pWidget->objectName(), QString("CPostScanDlg"));
            auto* pBox = pWidget->findChild<QDialogButtonBox*>("buttonBox");
            auto* pOpen = pWidget->findChild<QPushButton*>("btnOpen");
            EXPECT_EQ(pBox->buttonRole(pOpen), QDialogButtonBox::ActionRole);
            EXPECT_EQ(pOpen->text(), QString("Open Pages in Image Editor"));
            EXPECT_EQ(dialog.GetDlgItem(1024)->m_hWnd, pOpen);
            if (c.button)
                pWidget->findChild<QPushButton*>(c.button)->click();
            else
                pWidget->close();
        });
        CPostScanDlg dialog;
        EXPECT_EQ(dialog.DoModal(), c.nResult) << (c.button ? c.button : "close");
        SetDoModalAnswerHook({});
    }
}

TEST_F(ScanDlgTest, ProgramHooksRunTheRealDialogs)
{
    UseTestDevice();
    const ScanDialogHooks before = SetScanDialogHooks({});
    RegisterScanningServices();
    std::vector<std::string> seen;
    SetDoModalAnswerHook([&seen](CDialog& dialog) {
        seen.push_back(dialog.GetDialogWidget()->objectName().toStdString());
        dialog.OnCancel();
    });
    std::vector<DibImage*> pages;
    EXPECT_EQ(RunScanDialog(nullptr, pages), 2);
    EXPECT_EQ(RunPostScanDialog(nullptr, pages), 2);
    SetDoModalAnswerHook({});
    SetScanDialogHooks(before);
    EXPECT_EQ(seen, (std::vector<std::string>{"CScanDlg", "CPostScanDlg"}));
    CScannerDeviceManager::Instance().ReleaseDevice();
}

} // namespace
} // namespace bv
