// The manager over a scripted back end: refresh, staleness, selection,
// acquisition and release.
#include "ImageEditor/Scanning/ScannerDeviceManagerPimpl.h"
#include "ImageEditor/Scanning/ScanningTestSupport.h"

#include "ImageEditor/DibImage.h"
#include "ImageEditor/ImageHolders.h"
#include "Logging.h"
#include "Progress.h"
#include "ProgressDlg.h"
#include "Dialog.h"

#include <QThread>

#include <atomic>

namespace bv {
namespace {

// Answers from a script; counts what the manager asks.
class ScriptedBackend : public CScannerDeviceManagerPimpl
{
public:
    std::vector<ScannerDeviceInfo> EnumerateDevices() override
    {
        ++nEnumerations;
        ++*pEnumerationsSeen;
        enumerationThread = QThread::currentThread();
        return devices;
    }
    bool Connect(const CString& id) override
    {
        connected = id == CString("dev:1") ? id : CString();
        return !connected.IsEmpty();
    }
    void Disconnect() override { connected.Empty(); }
    CString GetConnectedDeviceId() override { return connected; }
    DibImage* Scan() override
    {
        if (!bPrepared)
            return nullptr;
        bPrepared = false;
        bool bCancel = false;
        // Until the progress dialog's cancel comes back (bounded).
        for (int i = 0; i < (bWaitForCancel ? 3000 : 1) && !bCancel; ++i) {
            emit GetSignals()->progress(false, 50.0f, bCancel);
            if (bWaitForCancel && !bCancel)
                QThread::msleep(10);
        }
        bCancelSeen = bCancel;
        if (bCancel || !bScanSucceeds)
            return nullptr;
        return NewBilevelImage(4, 8);
    }
    bool IsAvailable() override { return true; }
    bool IsTransferReady() override { return !connected.IsEmpty(); }
    bool IsDeviceSelected() override { return !connected.IsEmpty(); }
    bool WasCancelled() override { return false; }
    void PrepareScan() override { bPrepared = true; }
    void ApplySettings(const ScanSettings& settings) override { applied = settings; }

    std::vector<ScannerDeviceInfo> devices{{"dev:1", "One", "flatbed"}, {"dev:2", "Two", "sheetfed"}};
    std::atomic<int> nEnumerations{0};
    // Outlives the back end, which the manager deletes on Release.
    std::shared_ptr<std::atomic<int>> pEnumerationsSeen = std::make_shared<std::atomic<int>>(0);
    std::atomic<QThread*> enumerationThread{nullptr};
    CString connected;
    bool bPrepared = false;
    bool bScanSucceeds = true;
    bool bWaitForCancel = false;
    bool bCancelSeen = false;
    ScanSettings applied;
};

class ScannerDeviceManagerTest : public bvtest::ScanningFixture
{
protected:
    ScannerDeviceManagerTest()
    {
        auto pBackend = std::make_unique<ScriptedBackend>();
        m_pBackend = pBackend.get();
        m_pEnumerationsSeen = pBackend->pEnumerationsSeen;
        m_pManager = std::make_unique<CScannerDeviceManager>(std::move(pBackend));
        m_pManager->SetClock([this]() { return m_nNow; });
        m_pManager->SetRefreshDelay(0);
        m_prevHandler = logging::SetLogMessageHandler(
            [this](int, const char*, int, size_t nStart, const std::string& text) {
                m_log.push_back(text.substr(nStart));
                return true;
            });
    }
    ~ScannerDeviceManagerTest() override { logging::SetLogMessageHandler(m_prevHandler); }

    int CountLog(const std::string& line) const
    {
        return static_cast<int>(std::count_if(m_log.begin(), m_log.end(), [&line](const std::string& text) {
            return text.find(line) != std::string::npos;
        }));
    }

    ScriptedBackend* m_pBackend = nullptr;
    std::shared_ptr<std::atomic<int>> m_pEnumerationsSeen;
    std::unique_ptr<CScannerDeviceManager> m_pManager;
    std::int64_t m_nNow = 1'000'000'000;
    std::vector<std::string> m_log;
    logging::LogMessageHandler m_prevHandler;
};

TEST_F(ScannerDeviceManagerTest, RefreshWhileRunningIsDroppedAndOneListArrivesOnTheGuiThread)
{
    // A slow enumeration keeps the first refresh running.
    m_pManager->SetRefreshDelay(300);
    int nRefreshed = 0;
    QThread* pReceiverThread = nullptr;
    QObject::connect(m_pManager->GetSignals(), &CScannerSignals::deviceListRefreshed, [&]() {
        ++nRefreshed;
        pReceiverThread = QThread::currentThread();
    });
    EXPECT_TRUE(m_pManager->IsDeviceListStale());
    m_pManager->RefreshDeviceList();
    m_pManager->RefreshDeviceList();
    EXPECT_EQ(CountLog("Refreshing device list still in progress"), 1);
    EXPECT_TRUE(m_pManager->GetDeviceList().empty()); // nothing before the GUI thread runs the result
    FinishRefresh(*m_pManager);
    EXPECT_EQ(nRefreshed, 1);
    EXPECT_EQ(pReceiverThread, QThread::currentThread());
    EXPECT_NE(m_pBackend->enumerationThread.load(), QThread::currentThread());
    EXPECT_EQ(m_pBackend->nEnumerations.load(), 1);
    ASSERT_EQ(m_pManager->GetDeviceList().size(), 2u);
    EXPECT_EQ(m_pManager->GetDeviceList()[1].Name, CString("Two"));

    // Fresh for 120 s from the start of the refresh, stale after.
    EXPECT_FALSE(m_pManager->IsDeviceListStale());
    m_nNow += 120'000'000'000LL;
    EXPECT_FALSE(m_pManager->IsDeviceListStale());
    m_nNow += 1'000'000'000LL;
    EXPECT_TRUE(m_pManager->IsDeviceListStale());

    // Once the first has ended, a new refresh runs.
    m_pManager->RefreshDeviceList();
    FinishRefresh(*m_pManager);
    EXPECT_EQ(nRefreshed, 2);
    EXPECT_EQ(CountLog("Refreshing device list still in progress"), 1);
}

TEST_F(ScannerDeviceManagerTest, SelectDeviceSignalsOnlyOnSuccess)
{
    std::vector<CString> changed;
    QObject::connect(m_pManager->GetSignals(), &CScannerSignals::deviceChanged,
                     [&](CString id) { changed.push_back(id); });
    EXPECT_FALSE(m_pManager->SelectDevice("nowhere"));
    EXPECT_TRUE(changed.empty());
    EXPECT_TRUE(m_pManager->SelectDevice("dev:1"));
    ASSERT_EQ(changed.size(), 1u);
    EXPECT_EQ(changed[0], CString("dev:1"));
    EXPECT_EQ(m_pManager->GetCurrentDeviceId(), CString("dev:1"));
    EXPECT_TRUE(m_pManager->IsTransferReady());
    m_pManager->ReleaseDevice();
    EXPECT_FALSE(m_pManager->IsDeviceSelected());
}

TEST_F(ScannerDeviceManagerTest, SettingsReachTheBackEnd)
{
    ScanSettings settings = m_pManager->GetSettings();
    EXPECT_EQ(settings.XResolution, 0.0f);
    settings.XResolution = 300;
    settings.Right = 8.5;
    m_pManager->SetSettings(settings);
    m_pManager->ApplySettings();
    EXPECT_EQ(m_pBackend->applied.XResolution, 300.0f);
    EXPECT_EQ(m_pBackend->applied.Right, 8.5);
}

TEST_F(ScannerDeviceManagerTest, AcquireImageAdoptsThePageAndReportsCancel)
{
    const bool bInline = CProgressInterface::s_bRunInline;
    CProgressInterface::s_bRunInline = true;
    ASSERT_TRUE(m_pManager->SelectDevice("dev:1"));
    {
        CImage image = m_pManager->AcquireImage();
        EXPECT_EQ(image.GetWidth(), 8);
        EXPECT_FALSE(m_pManager->WasCancelled());
    }
    m_pBackend->bScanSucceeds = false;
    EXPECT_EQ(m_pManager->AcquireImage().GetWidth(), 0);
    EXPECT_FALSE(m_pManager->WasCancelled());

    // Cancel in the progress dialog while the worker scans.
    CProgressInterface::s_bRunInline = false;
    m_pBackend->bScanSucceeds = true;
    m_pBackend->bWaitForCancel = true;
    int nDialogs = 0;
    DoModalAnswerHook previous = SetDoModalAnswerHook([&](CDialog& dialog) {
        auto* pProgress = dynamic_cast<CProgressInterface*>(&dialog);
        ASSERT_NE(pProgress, nullptr);
        ++nDialogs;
        EXPECT_TRUE(bvtest::WaitUntil([pProgress] { return pProgress->GetWorkingPosition() > 0.0; }));
        pProgress->OnCancel();
        EXPECT_TRUE(bvtest::WaitUntil([pProgress] { return pProgress->m_bDone.load(); }));
    });
    EXPECT_EQ(m_pManager->AcquireImage().GetWidth(), 0);
    SetDoModalAnswerHook(std::move(previous));
    EXPECT_EQ(nDialogs, 1);
    EXPECT_TRUE(m_pBackend->bCancelSeen);
    EXPECT_TRUE(m_pManager->WasCancelled());

    // After a failure and a cancel the device takes the next scan.
    CProgressInterface::s_bRunInline = true;
    m_pBackend->bWaitForCancel = false;
    EXPECT_EQ(m_pManager->AcquireImage().GetWidth(), 8);
    EXPECT_FALSE(m_pManager->WasCancelled());
    CProgressInterface::s_bRunInline = bInline;
}

TEST_F(ScannerDeviceManagerTest, ReleasedManagerGivesTheNullAnswers)
{
    m_pManager->RefreshDeviceList();
    m_pManager->Release(); // waits for the running refresh
    QCoreApplication::sendPostedEvents(nullptr, BVQtTaskEventType);
    EXPECT_EQ(m_pManager->GetSignals(), nullptr);
    EXPECT_FALSE(m_pManager->IsAvailable());
    EXPECT_FALSE(m_pManager->IsTransferReady());
    EXPECT_FALSE(m_pManager->SelectDevice("dev:1"));
    EXPECT_EQ(m_pManager->GetResolution(), 100.0f);
    EXPECT_EQ(m_pManager->AcquireImage().GetWidth(), 0);
    EXPECT_FALSE(m_pManager->WasCancelled());
    // The back end is gone: only the count it shared is read.
    const int nBefore = m_pEnumerationsSeen->load();
    m_pManager->RefreshDeviceList(); // does nothing
    m_pManager->WaitForRefreshTask();
    EXPECT_EQ(m_pEnumerationsSeen->load(), nBefore);
}

TEST_F(ScannerDeviceManagerTest, StoredDeviceRoundTripsThroughTheSettings)
{
    const ScannerDeviceInfo empty = CScannerDeviceManager::GetStoredDevice();
    EXPECT_TRUE(empty.Id.IsEmpty() && empty.Name.IsEmpty() && empty.Description.IsEmpty());
    CScannerDeviceManager::StoreDevice({"test:0", "Noname frontend-tester", "virtual device"});
    EXPECT_EQ(m_owner.GetSettingString(8344), CString("test:0"));
    EXPECT_EQ(m_owner.GetSettingString(8389), CString("Noname frontend-tester"));
    EXPECT_EQ(m_owner.GetSettingString(8390), CString("virtual device"));
    EXPECT_EQ(CScannerDeviceManager::GetStoredDevice().Name, CString("Noname frontend-tester"));
}

} // namespace
} // namespace bv
