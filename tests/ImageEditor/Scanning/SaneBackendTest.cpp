// The SANE back end against the library's test device.
#include "ImageEditor/Scanning/ScannerDeviceManagerPimplSane.h"
#include "ImageEditor/Scanning/ScanningTestSupport.h"

#include "Dialog.h"
#include "ImageEditor/DibImage.h"
#include "ImageEditor/ImageHolders.h"
#include "Progress.h"
#include "ProgressDlg.h"
#include "Logging.h"
#include "WinApi/TextEncoding.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>

#include <algorithm>

namespace bv {
namespace {

using bvtest::SignalLog;

class SaneTestDeviceTest : public bvtest::ScanningFixture
{
protected:
    SaneTestDeviceTest()
    {
        auto pBackend = std::make_unique<CScannerDeviceManagerPimplSane>();
        m_pSane = pBackend.get();
        m_pManager = std::make_unique<CScannerDeviceManager>(std::move(pBackend));
        m_bInline = CProgressInterface::s_bRunInline;
        CProgressInterface::s_bRunInline = true;
    }
    ~SaneTestDeviceTest() override { CProgressInterface::s_bRunInline = m_bInline; }

    double Current(const char* pszName)
    {
        std::vector<double> values;
        return m_pSane->GetOptionValidValues(pszName, values) != LegalValueKind::None ? values[1] : -1.0;
    }

    ScanSettings GridSettings()
    {
        ScanSettings settings;
        settings.Mode = 1;
        settings.BitDepth = 1;
        settings.XResolution = settings.YResolution = 100;
        settings.Right = 2;
        settings.Bottom = 3;
        return settings;
    }

    CScannerDeviceManagerPimplSane* m_pSane = nullptr;
    std::unique_ptr<CScannerDeviceManager> m_pManager;
    bool m_bInline = false;
};

TEST_F(SaneTestDeviceTest, ConnectReportsReadyNotFoundAndBusy)
{
    const std::vector<ScannerDeviceInfo> devices = m_pSane->EnumerateDevices();
    ASSERT_EQ(devices.size(), 2u);
    EXPECT_EQ(devices[0].Id, CString("test:0"));
    EXPECT_EQ(devices[1].Id, CString("test:1"));
    EXPECT_EQ(devices[0].Name, CString("Noname frontend-tester"));
    EXPECT_EQ(devices[0].Description, CString("virtual device"));

    SignalLog log(m_pManager->GetSignals());
    EXPECT_FALSE(m_pManager->SelectDevice("test:9"));
    EXPECT_EQ(log.lines, (std::vector<std::string>{"unready", "status Device not found"}));
    log.lines.clear();
    EXPECT_TRUE(m_pManager->SelectDevice("test:0"));
    EXPECT_EQ(log.lines, (std::vector<std::string>{"status Device is ready", "ready", "changed test:0"}));
    EXPECT_EQ(m_pManager->GetCurrentDeviceId(), CString("test:0"));
    EXPECT_TRUE(m_pManager->IsTransferReady());

    // Held open by this back end: a second one is refused.
    CScannerDeviceManagerPimplSane other;
    SignalLog otherLog(other.GetSignals());
    EXPECT_FALSE(other.Connect("test:0"));
    EXPECT_EQ(otherLog.lines, (std::vector<std::string>{"status Failed to connect to device", "unready"}));
    EXPECT_TRUE(other.GetConnectedDeviceId().IsEmpty());
    m_pManager->ReleaseDevice();
    EXPECT_TRUE(other.Connect("test:0"));
}

TEST_F(SaneTestDeviceTest, ConstraintsBecomeValidValues)
{
    ASSERT_TRUE(m_pManager->SelectDevice("test:0"));
    std::vector<double> values;
    ASSERT_EQ(m_pSane->GetOptionValidValues("int-constraint-word-list", values), LegalValueKind::List);
    ASSERT_GE(values.size(), 3u);
    EXPECT_EQ(values[0], double(values.size() - 2)); // the count
    EXPECT_EQ(values[1], Current("int-constraint-word-list"));
    ASSERT_EQ(m_pSane->GetOptionValidValues("resolution", values), LegalValueKind::Range);
    ASSERT_EQ(values.size(), 4u);
    EXPECT_EQ(values[0], 1.0);
    EXPECT_EQ(values[2], 1200.0);
    // Requests go through the same rules.
    EXPECT_EQ(GetLegalPropertyValue(LegalValueKind::Range, values, 2400.0), 1200.0);
    EXPECT_EQ(m_pSane->GetOptionValidValues("no-such-option", values), LegalValueKind::None);
}

TEST_F(SaneTestDeviceTest, GridScanAtOneHundredDpiIsBilevelAndSaved)
{
    ASSERT_TRUE(m_pManager->SelectDevice("test:0"));
    ASSERT_TRUE(m_pSane->SetDeviceOption("test-picture", "Grid"));
    m_pManager->SetSettings(GridSettings());
    m_pManager->ApplySettings();
    EXPECT_EQ(m_pManager->GetResolution(), 100.0f);
    EXPECT_EQ(Current("br-x"), 51.0); // the device keeps whole millimetres
    EXPECT_EQ(Current("br-y"), 76.0);
    SignalLog log(m_pManager->GetSignals());
    CImage image = m_pManager->AcquireImage();
    ASSERT_NE(image.image, nullptr);
    EXPECT_EQ(image.GetWidth(), 200);
    EXPECT_EQ(image.GetHeight(), 299);
    EXPECT_EQ(GetDibImageType(image.image), DIB_BILEVEL);
    EXPECT_FALSE(m_pManager->WasCancelled());
    EXPECT_EQ(log.lines, (std::vector<std::string>{"status Scanning...", "status Scanning completed"}));
    // Both colours of the grid are there.
    int nBlack = 0;
    for (int x = 0; x < image.GetWidth(); ++x)
        nBlack += image.GetPixel(x, 5) ? 1 : 0;
    EXPECT_GT(nBlack, 0);
    EXPECT_LT(nBlack, image.GetWidth());
    // The 10 mm squares: inner runs of one colour are 39 or 40 pixels long.
    std::vector<int> runs;
    int nRun = 1;
    for (int x = 1; x < image.GetWidth(); ++x) {
        if (image.GetPixel(x, 5) == image.GetPixel(x - 1, 5)) {
            ++nRun;
        } else {
            runs.push_back(nRun);
            nRun = 1;
        }
    }
    ASSERT_GE(runs.size(), 3u);
    for (size_t i = 1; i < runs.size(); ++i)
        EXPECT_TRUE(runs[i] == 39 || runs[i] == 40) << "run " << i << ": " << runs[i];

    const QImage saved(GetAppDataPath(CString("ScanImage.tif")).ToQString());
    ASSERT_FALSE(saved.isNull());
    EXPECT_EQ(saved.size(), QSize(200, 299));
    EXPECT_EQ(saved.depth(), 1);
    EXPECT_EQ(qRound(saved.dotsPerMeterX() * 0.0254), 100);
}

TEST_F(SaneTestDeviceTest, AreaBeyondTheBedIsClampedAndMissingOptionsAreSkipped)
{
    ASSERT_TRUE(m_pManager->SelectDevice("test:0"));
    ScanSettings settings = GridSettings();
    settings.Mode = 2;
    settings.BitDepth = 8;
    settings.XResolution = settings.YResolution = 75;
    settings.Right = settings.Bottom = 32767;
    settings.Brightness = 40; // the test device has none
    m_pManager->SetSettings(settings);
    m_pManager->ApplySettings();
    EXPECT_EQ(Current("br-x"), 200.0);
    EXPECT_EQ(Current("br-y"), 200.0);
    EXPECT_EQ(Current("resolution"), 75.0);
    EXPECT_EQ(Current("depth"), 8.0);
    EXPECT_EQ(m_pManager->GetResolution(), 75.0f);
}

// Only success paths run on SANE's test device: after a failure it was told
// to report, its sane_cancel can stay stuck for good. The failure and cancel
// paths run on the scripted back end (ScannerDeviceManagerTest).
TEST_F(SaneTestDeviceTest, AReadInSmallPiecesArrivesWholeWithItsProgress)
{
    ASSERT_TRUE(m_pManager->SelectDevice("test:0"));
    ASSERT_TRUE(m_pSane->SetDeviceOption("test-picture", "Grid"));
    m_pManager->SetSettings(GridSettings());
    m_pManager->ApplySettings();
    ASSERT_TRUE(m_pSane->SetDeviceOption("read-limit", "1"));
    ASSERT_TRUE(m_pSane->SetDeviceOption("read-limit-size", "64"));
    std::vector<float> percents;
    QObject context;
    QObject::connect(m_pManager->GetSignals(), &CScannerSignals::progress, &context,
                     [&percents](bool, float fPercent, bool&) { percents.push_back(fPercent); },
                     Qt::DirectConnection);
    CImage image = m_pManager->AcquireImage();
    ASSERT_NE(image.image, nullptr);
    EXPECT_EQ(image.GetWidth(), 200);
    EXPECT_EQ(image.GetHeight(), 299);
    EXPECT_FALSE(m_pManager->WasCancelled());
    // 25 bytes a row: at most 64 bytes a read.
    ASSERT_GE(percents.size(), size_t(25 * 299 / 64));
    EXPECT_TRUE(std::is_sorted(percents.begin(), percents.end()));
    EXPECT_FLOAT_EQ(percents.back(), 100.0f);
    // Stored at the scan's resolution.
    EXPECT_EQ(GetImageXDpi(image.image), 100);
    EXPECT_EQ(GetImageHeader(image.image)->biXPelsPerMeter, 3937);
    ASSERT_TRUE(m_pSane->SetDeviceOption("read-limit", "0"));
}

// The copy of the last scan cannot be written: the scan still arrives and
// the failure is logged.
TEST_F(SaneTestDeviceTest, AFailedSaveOfTheLastScanIsLogged)
{
    const QString strPath = GetAppDataPath(CString("ScanImage.tif")).ToQString();
    ASSERT_TRUE(QDir().mkpath(strPath)) << "a folder where the file would go";
    std::vector<std::string> log;
    const logging::LogMessageHandler previous =
        logging::SetLogMessageHandler([&log](int, const char*, int, size_t nStart, const std::string& text) {
            log.push_back(text.substr(nStart));
            return true;
        });
    ASSERT_TRUE(m_pManager->SelectDevice("test:0"));
    m_pManager->SetSettings(GridSettings());
    m_pManager->ApplySettings();
    CImage image = m_pManager->AcquireImage();
    logging::SetLogMessageHandler(previous);
    EXPECT_EQ(image.GetWidth(), 200);
    const std::string wanted = "Scanning: could not save " + strPath.toStdString();
    EXPECT_EQ(std::count_if(log.begin(), log.end(),
                            [&wanted](const std::string& line) { return line.rfind(wanted, 0) == 0; }),
              1)
        << ::testing::PrintToString(log);
    EXPECT_TRUE(QFileInfo(strPath).isDir());
    QDir(strPath).removeRecursively();
}

} // namespace
} // namespace bv
