// The process-wide entry to scanning: the cached scanner list and its
// asynchronous refresh, the scan parameters, the scan behind a progress
// dialog and the remembered scanner. Devices are reached through a back end.
#pragma once

#include "AfxString.h"

#include <QObject>

#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <vector>

namespace bv {

class CImage;
class CScannerDeviceManagerPimpl;

struct ScanSettings
{
    std::int32_t Mode = 0; // 0 black and white, 1 gray, 2 colour
    std::int32_t BitDepth = 0;
    float Threshold = 0;
    float Brightness = 0;
    float Contrast = 0;
    float XResolution = 0; // dots per inch
    float YResolution = 0;
    double Left = 0; // inches from the device origin
    double Top = 0;
    double Right = 0;
    double Bottom = 0;
};

struct ScannerDeviceInfo
{
    CString Id;
    CString Name;
    CString Description;
};

class CScannerSignals : public QObject
{
    Q_OBJECT

public:
    enum Request : std::int32_t { RequestNone = 0 };
    Q_ENUM(Request)

    explicit CScannerSignals(QObject* pParent = nullptr) : QObject(pParent) {}

signals:
    void status(CString statusMessage);
    // Connected directly: the receiver may set cancelled to stop the scan.
    void progress(bool done, float percentProgress, bool& cancelled);
    void ready();
    void unready();
    void deviceChanged(CString id);
    void deviceRequested(bv::CScannerSignals::Request request);
    void deviceAnswered(bv::CScannerSignals::Request request);
    void deviceListRefreshed();
};

class CScannerDeviceManager
{
public:
    // Made with the system's back end on the first call.
    static CScannerDeviceManager& Instance();

    // A manager over the given back end (the process-wide one uses Instance).
    explicit CScannerDeviceManager(std::unique_ptr<CScannerDeviceManagerPimpl> pBackend);
    ~CScannerDeviceManager();
    CScannerDeviceManager(const CScannerDeviceManager&) = delete;
    CScannerDeviceManager& operator=(const CScannerDeviceManager&) = delete;

    CScannerSignals* GetSignals() const;
    void RefreshDeviceList();
    bool IsDeviceListStale() const;
    std::vector<ScannerDeviceInfo> GetDeviceList() const { return m_devices; }
    static ScannerDeviceInfo GetStoredDevice();
    static void StoreDevice(const ScannerDeviceInfo& device);
    bool SelectDevice(const CString& id);
    void ReleaseDevice();
    CString GetCurrentDeviceId() const;
    bool IsAvailable() const;
    bool IsTransferReady() const;
    bool IsDeviceSelected() const;
    const ScanSettings& GetSettings() const { return m_settings; }
    void SetSettings(const ScanSettings& settings) { m_settings = settings; }
    void ApplySettings();
    float GetResolution() const;
    CImage AcquireImage();
    bool WasCancelled() const;
    // Waits for a running refresh and deletes the back end for good.
    void Release();

    // The steady clock in nanoseconds; tests put in their own.
    using Clock = std::function<std::int64_t()>;
    void SetClock(Clock clock);
    // The pause before a refresh enumerates (500 ms).
    void SetRefreshDelay(int nMilliseconds) { m_nRefreshDelayMs = nMilliseconds; }
    // Waits until the running refresh task has ended (its result may still
    // be waiting for the GUI thread).
    void WaitForRefreshTask();

private:
    std::int64_t Now() const;

    std::unique_ptr<CScannerDeviceManagerPimpl> m_pBackend;
    ScanSettings m_settings;
    bool m_bCancelled = false;
    std::int64_t m_nRefreshStart = 0;
    std::future<void> m_refreshTask;
    std::vector<ScannerDeviceInfo> m_devices;
    Clock m_clock;
    int m_nRefreshDelayMs = 500;
    // Posted results check it: the manager may be gone when they arrive.
    std::shared_ptr<CScannerDeviceManager*> m_pSelf;
};

} // namespace bv
