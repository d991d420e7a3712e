#include "ScannerDeviceManager.h"

#include "ScannerDeviceManagerPimpl.h"
#include "ScannerDeviceManagerPimplSane.h"

#include "BVQtEvents.h"
#include "ImageEditor/DibImage.h"
#include "ImageEditor/ImageHolders.h"
#include "Logging.h"
#include "Progress.h"
#include "Score/Model/Properties.h"

#include <algorithm>
#include <chrono>
#include <mutex>
#include <thread>

namespace bv {

namespace scanmgr_detail {

constexpr UINT kSettingDeviceId = 8344;
constexpr UINT kSettingDeviceName = 8389;
constexpr UINT kSettingDeviceDescription = 8390;
constexpr double kStaleSeconds = 120.0;

IPropertiesOwner* Settings()
{
    return GetGlobalApp();
}

} // namespace scanmgr_detail

// ---------------------------------------------------------------------------

CScannerDeviceManagerPimpl::CScannerDeviceManagerPimpl() : m_pSignals(std::make_unique<CScannerSignals>()) {}

CScannerDeviceManagerPimpl::~CScannerDeviceManagerPimpl() = default;

void CScannerDeviceManagerPimpl::SetResolution(float fResolution)
{
    if (fResolution > 0)
        m_fResolution = fResolution;
}

template <class T>
std::optional<T> GetLegalPropertyValue(LegalValueKind kind, std::vector<T> values, T requested)
{
    if (kind == LegalValueKind::List) {
        if (values.size() < 2)
            return std::nullopt;
        if (values.size() == 2)
            return values[1];
        std::sort(values.begin() + 2, values.end());
        for (size_t i = 2; i < values.size(); ++i) {
            if (values[i] < requested)
                continue;
            if (i == 2)
                return values[i];
            // The nearer of the two; the later one on a tie.
            return (requested - values[i - 1] < values[i] - requested) ? values[i - 1] : values[i];
        }
        return values.back();
    }
    if (kind == LegalValueKind::Range) {
        if (values.size() < 4)
            return std::nullopt;
        if (requested > values[2])
            return values[2];
        if (requested < values[0])
            return values[0];
        return requested;
    }
    return std::nullopt;
}

template std::optional<std::int32_t> GetLegalPropertyValue(LegalValueKind, std::vector<std::int32_t>, std::int32_t);
template std::optional<double> GetLegalPropertyValue(LegalValueKind, std::vector<double>, double);

// ---------------------------------------------------------------------------

CScannerDeviceManager& CScannerDeviceManager::Instance()
{
    static std::once_flag s_once;
    static CScannerDeviceManager* s_pManager = nullptr;
    std::call_once(s_once, []() {
        static CScannerDeviceManager s_manager(std::make_unique<CScannerDeviceManagerPimplSane>());
        s_pManager = &s_manager;
    });
    return *s_pManager;
}

CScannerDeviceManager::CScannerDeviceManager(std::unique_ptr<CScannerDeviceManagerPimpl> pBackend)
    : m_pBackend(std::move(pBackend)), m_pSelf(std::make_shared<CScannerDeviceManager*>(this))
{
}

CScannerDeviceManager::~CScannerDeviceManager()
{
    WaitForRefreshTask();
    m_pSelf.reset();
    m_pBackend.reset();
}

std::int64_t CScannerDeviceManager::Now() const
{
    if (m_clock)
        return m_clock();
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void CScannerDeviceManager::SetClock(Clock clock)
{
    m_clock = std::move(clock);
}

CScannerSignals* CScannerDeviceManager::GetSignals() const
{
    return m_pBackend ? m_pBackend->GetSignals() : nullptr;
}

void CScannerDeviceManager::RefreshDeviceList()
{
    if (!m_pBackend)
        return;
    if (m_refreshTask.valid()
        && m_refreshTask.wait_for(std::chrono::seconds(0)) == std::future_status::timeout) {
        BV_LOG(INFO) << "Refreshing device list still in progress";
        return;
    }
    m_nRefreshStart = Now();
    // The enumeration can block for seconds (network scanners): it runs on
    // the pool thread; only the finished list goes to the GUI thread.
    CScannerDeviceManagerPimpl* pBackend = m_pBackend.get();
    std::weak_ptr<CScannerDeviceManager*> self = m_pSelf;
    const int nDelay = m_nRefreshDelayMs;
    m_refreshTask = std::async(std::launch::async, [pBackend, self, nDelay]() {
        std::this_thread::sleep_for(std::chrono::milliseconds(nDelay));
        std::vector<ScannerDeviceInfo> devices = pBackend->EnumerateDevices();
        PostTask([self, devices = std::move(devices)]() mutable {
            std::shared_ptr<CScannerDeviceManager*> pSelf = self.lock();
            if (!pSelf)
                return;
            CScannerDeviceManager* pManager = *pSelf;
            pManager->m_devices = std::move(devices);
            if (CScannerSignals* pSignals = pManager->GetSignals())
                emit pSignals->deviceListRefreshed();
        });
    });
}

void CScannerDeviceManager::WaitForRefreshTask()
{
    if (m_refreshTask.valid())
        m_refreshTask.wait();
}

bool CScannerDeviceManager::IsDeviceListStale() const
{
    if (m_devices.empty())
        return true;
    const double dSeconds = static_cast<double>(Now() - m_nRefreshStart) / 1e9;
    return dSeconds > scanmgr_detail::kStaleSeconds;
}

ScannerDeviceInfo CScannerDeviceManager::GetStoredDevice()
{
    ScannerDeviceInfo device;
    if (IPropertiesOwner* pSettings = scanmgr_detail::Settings()) {
        device.Id = pSettings->GetSettingString(scanmgr_detail::kSettingDeviceId);
        device.Name = pSettings->GetSettingString(scanmgr_detail::kSettingDeviceName);
        device.Description = pSettings->GetSettingString(scanmgr_detail::kSettingDeviceDescription);
    }
    return device;
}

void CScannerDeviceManager::StoreDevice(const ScannerDeviceInfo& device)
{
    if (IPropertiesOwner* pSettings = scanmgr_detail::Settings()) {
        pSettings->SetSettingString(scanmgr_detail::kSettingDeviceId, device.Id);
        pSettings->SetSettingString(scanmgr_detail::kSettingDeviceName, device.Name);
        pSettings->SetSettingString(scanmgr_detail::kSettingDeviceDescription, device.Description);
    }
}

bool CScannerDeviceManager::SelectDevice(const CString& id)
{
    if (!m_pBackend)
        return false;
    const bool bConnected = m_pBackend->Connect(id);
    if (bConnected)
        emit m_pBackend->GetSignals()->deviceChanged(id);
    return bConnected;
}

void CScannerDeviceManager::ReleaseDevice()
{
    if (m_pBackend)
        m_pBackend->Disconnect();
}

CString CScannerDeviceManager::GetCurrentDeviceId() const
{
    return m_pBackend ? m_pBackend->GetConnectedDeviceId() : CString();
}

bool CScannerDeviceManager::IsAvailable() const
{
    return m_pBackend && m_pBackend->IsAvailable();
}

bool CScannerDeviceManager::IsTransferReady() const
{
    return m_pBackend && m_pBackend->IsTransferReady();
}

bool CScannerDeviceManager::IsDeviceSelected() const
{
    return m_pBackend && m_pBackend->IsDeviceSelected();
}

void CScannerDeviceManager::ApplySettings()
{
    if (m_pBackend)
        m_pBackend->ApplySettings(m_settings);
}

float CScannerDeviceManager::GetResolution() const
{
    return m_pBackend ? m_pBackend->GetResolution() : 100.0f;
}

CImage CScannerDeviceManager::AcquireImage()
{
    if (!m_pBackend)
        return CImage();
    // The job's capture carries the page from the worker thread.
    DibImage* pPage = nullptr;
    CScannerDeviceManagerPimpl* pBackend = m_pBackend.get();
    CProgressInterface progress(
        [pBackend, &pPage](CProgressInterface* pProgress) {
            pProgress->BeginSubRange(100);
            pPage = pBackend->Scan();
            pProgress->EndSubRange();
            return pPage != nullptr;
        },
        true);
    const QMetaObject::Connection connection = QObject::connect(
        pBackend->GetSignals(), &CScannerSignals::progress, pBackend->GetSignals(),
        [&progress](bool /*done*/, float percentProgress, bool& cancelled) {
            progress.SetStep(static_cast<int>(percentProgress));
            cancelled = progress.IsCancelled();
        },
        Qt::DirectConnection);
    pBackend->PrepareScan();
    const int nResult = progress.Run();
    m_bCancelled = progress.IsCancelled();
    QObject::disconnect(connection);
    if (nResult == 1 && pPage)
        return CImage(pPage);
    if (pPage)
        FreeDibImage(pPage);
    return CImage();
}

bool CScannerDeviceManager::WasCancelled() const
{
    if (m_bCancelled)
        return true;
    return m_pBackend && m_pBackend->WasCancelled();
}

void CScannerDeviceManager::Release()
{
    WaitForRefreshTask();
    std::unique_ptr<CScannerDeviceManagerPimpl> pBackend = std::move(m_pBackend);
    pBackend.reset();
}

} // namespace bv
