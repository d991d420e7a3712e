// The scanner back end over the SANE library.
#pragma once

#include "ScannerDeviceManagerPimpl.h"

#include <atomic>

namespace bv {

class CScannerDeviceManagerPimplSane : public CScannerDeviceManagerPimpl
{
public:
    CScannerDeviceManagerPimplSane();
    ~CScannerDeviceManagerPimplSane() override;

    std::vector<ScannerDeviceInfo> EnumerateDevices() override;
    bool Connect(const CString& id) override;
    void Disconnect() override;
    CString GetConnectedDeviceId() override;
    DibImage* Scan() override;
    bool IsAvailable() override { return m_bAvailable; }
    bool IsTransferReady() override { return m_pHandle != nullptr; }
    bool IsDeviceSelected() override { return m_pHandle != nullptr; }
    bool WasCancelled() override { return m_bCancelled.load(); }
    void PrepareScan() override;
    void ApplySettings(const ScanSettings& settings) override;

    // Sets a named option of the connected device (a number or a string);
    // false when there is none or the device refuses. Tests use it for the
    // test device's own options.
    bool SetDeviceOption(const char* pszName, const QString& value);
    // The valid values of a named option as the legal-value rules take them
    // (list: count, current value, values; range: minimum, current value,
    // maximum, quant), and their kind.
    LegalValueKind GetOptionValidValues(const char* pszName, std::vector<double>& values);

private:
    struct Option;
    bool FindOption(const char* pszName, Option& option);
    bool ReadNumber(const Option& option, double& dValue);
    bool WriteNumber(const Option& option, double dValue);
    bool WriteString(const Option& option, const QString& value);
    std::optional<double> LegalValue(const char* pszName, double dRequested, Option* pOption = nullptr);
    bool SetLegalNumber(const char* pszName, double dRequested);
    void ApplyMode(const ScanSettings& settings);
    DibImage* ReadFrame();

    bool m_bAvailable = false;
    void* m_pHandle = nullptr;
    CString m_strDevice;
    // The handle the next Scan may use.
    void* m_pHandedOver = nullptr;
    std::atomic<bool> m_bCancelled{false};
};

} // namespace bv
