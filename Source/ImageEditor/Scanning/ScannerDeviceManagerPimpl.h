// The back-end contract of the scanner device manager.
#pragma once

#include "ScannerDeviceManager.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace bv {

struct DibImage;

class CScannerDeviceManagerPimpl
{
public:
    CScannerDeviceManagerPimpl();
    virtual ~CScannerDeviceManagerPimpl();

    CScannerSignals* GetSignals() const { return m_pSignals.get(); }
    float GetResolution() const { return m_fResolution; }
    // Kept only when above 0.
    void SetResolution(float fResolution);

    virtual std::vector<ScannerDeviceInfo> EnumerateDevices() = 0;
    virtual bool Connect(const CString& id) = 0;
    virtual void Disconnect() = 0;
    virtual CString GetConnectedDeviceId() = 0;
    // On the scan worker thread; the caller owns the page (null: nothing).
    virtual DibImage* Scan() = 0;
    virtual bool IsAvailable() = 0;
    virtual bool IsTransferReady() = 0;
    virtual bool IsDeviceSelected() = 0;
    virtual bool WasCancelled() = 0;
    // On the GUI thread: hands the connected device to the next Scan.
    virtual void PrepareScan() = 0;
    virtual void ApplySettings(const ScanSettings& settings) = 0;

private:
    std::unique_ptr<CScannerSignals> m_pSignals;
    float m_fResolution = 100;
};

// How a device constrains a value.
enum class LegalValueKind { None, List, Range };

// The value a device accepts for a request. A list holds its count and
// nominal value, then the values (the nearest is taken, the later one on a
// tie); a range holds minimum, nominal, maximum and step (the request is
// clamped, the step not applied). Too few elements give no value.
template <class T>
std::optional<T> GetLegalPropertyValue(LegalValueKind kind, std::vector<T> values, T requested);

extern template std::optional<std::int32_t> GetLegalPropertyValue(LegalValueKind, std::vector<std::int32_t>,
                                                                  std::int32_t);
extern template std::optional<double> GetLegalPropertyValue(LegalValueKind, std::vector<double>, double);

} // namespace bv
