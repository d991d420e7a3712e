// The profile store (section, entry, value over QSettings) and the
// Win32-style private-profile and registry functions on top of it.
#pragma once

#include "AfxString.h"
#include "AfxTypes.h"

#include <QSettings>
#include <QString>

#include <QDateTime>

#include <memory>

namespace bv {

// The names the program's profile store is kept under.
inline constexpr const char* kProfileOrganisationName = "Velkari";
inline constexpr const char* kProfileApplicationName = "Brevisto 64 Ostrel";

// The QSettings format of the profile store. It keeps the kind of every
// value (integer, string, binary block), which Qt's plain text format does
// not. Tests point it at a temporary folder with QSettings::setPath.
QSettings::Format ProfileStoreFormat();

class CMacPreferences
{
public:
    CMacPreferences(const QString& organisation, const QString& application, int nOptions = 0);
    ~CMacPreferences();

    BOOL OpenSection(LPCSTR lpszSection);

    int GetInt(LPCSTR lpszSection, LPCSTR lpszEntry, int nDefault);
    CString GetString(LPCSTR lpszSection, LPCSTR lpszEntry, LPCSTR lpszDefault);
    // A non-empty block comes back in a new BYTE[] that the caller deletes
    // with delete[]; an empty one as a null buffer and length 0.
    BOOL GetBinary(LPCSTR lpszSection, LPCSTR lpszEntry, BYTE** ppData, UINT* pBytes);

    BOOL SetInt(LPCSTR lpszSection, LPCSTR lpszEntry, int nValue);
    BOOL SetString(LPCSTR lpszSection, LPCSTR lpszEntry, LPCSTR lpszValue);
    BOOL SetBinary(LPCSTR lpszSection, LPCSTR lpszEntry, const BYTE* pData, UINT nBytes);

    BOOL RemoveValue(LPCSTR lpszSection, LPCSTR lpszEntry);
    BOOL RemoveSection(LPCSTR lpszSection);
    void ClearAll();

private:
    CMacPreferences(const CMacPreferences&) = delete;
    CMacPreferences& operator=(const CMacPreferences&) = delete;

    QSettings* NewStore() const;
    void CloseStore();
    bool StoreWritable();
    BOOL WriteValue(LPCSTR lpszSection, LPCSTR lpszEntry, const QVariant& value);
    QVariant ReadValue(LPCSTR lpszSection, LPCSTR lpszEntry);

    QString m_strOrganisation;
    QString m_strApplication;
    int m_nOptions;
    std::unique_ptr<QSettings> m_pSettings;
};

// Private profile: the file name becomes part of the section
// ("<file>:<section>") of the program's profile store.
BOOL GetPrivateProfileStructA(LPCSTR lpszSection, LPCSTR lpszKey, void* lpStruct, UINT uSizeStruct,
                              LPCSTR szFile);
BOOL WritePrivateProfileStructA(LPCSTR lpszSection, LPCSTR lpszKey, const void* lpStruct,
                                UINT uSizeStruct, LPCSTR szFile);

// Registry. There is no registry here: keys are CMacPreferences objects the
// caller made on the heap; no function hands one out.
using HKEY = CMacPreferences*;
using PHKEY = HKEY*;
using REGSAM = DWORD;

LONG RegOpenKeyExA(HKEY hKey, LPCSTR lpSubKey, DWORD ulOptions, REGSAM samDesired, PHKEY phkResult);
LONG RegCreateKeyExA(HKEY hKey, LPCSTR lpSubKey, DWORD Reserved, LPSTR lpClass, DWORD dwOptions,
                     REGSAM samDesired, void* lpSecurityAttributes, PHKEY phkResult,
                     LPDWORD lpdwDisposition);
LONG RegSetValueExA(HKEY hKey, LPCSTR lpValueName, DWORD Reserved, DWORD dwType, const BYTE* lpData,
                    DWORD cbData);
LONG RegQueryValueExA(HKEY hKey, LPCSTR lpValueName, LPDWORD lpReserved, LPDWORD lpType,
                      LPBYTE lpData, LPDWORD lpcbData);
LONG RegEnumKeyExA(HKEY hKey, DWORD dwIndex, LPSTR lpName, LPDWORD lpcchName, LPDWORD lpReserved,
                   LPSTR lpClass, LPDWORD lpcchClass, QDateTime* lpftLastWriteTime);
LONG RegDeleteKeyA(HKEY hKey, LPCSTR lpSubKey);
LONG RegCloseKey(HKEY hKey);

} // namespace bv
