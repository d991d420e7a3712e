/*
 * Keeps settings as typed values in a QSettings store with its own text format, and serves the
 * private-profile functions from the same store. Each read or write of a value opens a fresh
 * QSettings on its section, does its work and closes it again. Before writing, the file on disk is
 * checked to be one this format can read; afterwards a sync brings failures into the result. The
 * private-profile functions fold the file name into the section name and store records as binary
 * blocks. The registry functions find no keys, and only closing a key does real work.
 */
#include "WinApi/Profile.h"

#include "WinApi/SystemFunctions.h"

#include <QByteArray>
#include <QFile>
#include <QIODevice>
#include <QMetaType>
#include <QVariant>

#include <cstring>

namespace bv {

// ---------------------------------------------------------------------------
// Store format: a header line, then one line per value,
// "<kind> <key> <payload>" with kind i (integer), s (string) or b (binary);
// the key and string payloads are percent-encoded UTF-8, binary is base64.

namespace profile_detail {

// Shared by readStore and StoreWritable, so that a file too large to be read is also refused by
// WriteValue.
constexpr qint64 kMaxStoreBytes = 64 * 1024 * 1024;
const QByteArray kHeader = QByteArrayLiteral("BVPROFILE 1");

// Read function for QSettings: fills the map from the bytes of the file. Answering false makes
// QSettings report a format error, while an empty file counts as a store without values. When a
// key occurs twice the later line wins, because insert replaces.
bool readStore(QIODevice& device, QSettings::SettingsMap& map)
{
    // Hostile input: bounded, malformed lines skipped, a foreign file refused.
    const QByteArray all = device.read(kMaxStoreBytes + 1);
    // One byte more than the limit was asked for, so an oversized file shows here without the rest
    // of it being read.
    if (all.size() > kMaxStoreBytes)
        return false;
    if (all.isEmpty())
        return true;
    const QList<QByteArray> lines = all.split('\n');
    if (lines.isEmpty() || lines.first().trimmed() != kHeader)
        return false;
    // Starts at 1 to pass over the header. The newline at the end of the file leaves an empty last
    // element, which is dropped below because it holds no space.
    for (qsizetype n = 1; n < lines.size(); ++n) {
        QByteArray line = lines[n];
        if (line.endsWith('\r'))
            line.chop(1);
        // The kind is one character, so the first space must be at index 1. In "i Main%2FWidth
        // 640" s1 is 1 and s2 is 14: the key is the 12 characters from index 2, and the payload
        // starts at 15.
        const qsizetype s1 = line.indexOf(' ');
        if (s1 != 1)
            continue;
        const qsizetype s2 = line.indexOf(' ', s1 + 1);
        if (s2 < 0)
            continue;
        const char kind = line.at(0);
        const QString key = QString::fromUtf8(QByteArray::fromPercentEncoding(line.mid(s1 + 1, s2 - s1 - 1)));
        const QByteArray payload = line.mid(s2 + 1);
        if (key.isEmpty())
            continue;
        // Text that is no int drops the line, so the entry reads as missing instead of as 0.
        if (kind == 'i') {
            bool ok = false;
            const int value = payload.toInt(&ok);
            if (ok)
                map.insert(key, QVariant(value));
        } else if (kind == 's') {
            map.insert(key, QVariant(QString::fromUtf8(QByteArray::fromPercentEncoding(payload))));
        } else if (kind == 'b') {
            // One illegal character fails the whole block, so a damaged value reads as missing
            // rather than as a shortened one.
            const auto decoded = QByteArray::fromBase64Encoding(payload, QByteArray::AbortOnBase64DecodingErrors);
            if (decoded)
                map.insert(key, QVariant(decoded.decoded));
        }
    }
    return true;
}

// Write function for QSettings. Percent-encoding turns spaces and newlines inside keys and strings
// into %20 and %0A, so they cannot be taken for the separators that readStore looks for.
bool writeStore(QIODevice& device, const QSettings::SettingsMap& map)
{
    QByteArray out = kHeader + '\n';
    for (auto it = map.constBegin(); it != map.constEnd(); ++it) {
        const QByteArray key = it.key().toUtf8().toPercentEncoding();
        const QVariant& value = it.value();
        switch (value.typeId()) {
        case QMetaType::Int:
            out += "i " + key + ' ' + QByteArray::number(value.toInt()) + '\n';
            break;
        case QMetaType::QByteArray:
            out += "b " + key + ' ' + value.toByteArray().toBase64() + '\n';
            break;
        // Other types are stored through toString and come back as strings.
        default:
            out += "s " + key + ' ' + value.toString().toUtf8().toPercentEncoding() + '\n';
            break;
        }
    }
    // A short write counts as a failure too.
    return device.write(out) == out.size();
}

} // namespace profile_detail

QSettings::Format ProfileStoreFormat()
{
    // Each registerFormat call takes up another format number, so the static limits it to one
    // registration per process. Keys are case-sensitive: "Width" and "width" are two entries.
    static const QSettings::Format format =
        QSettings::registerFormat(QStringLiteral("profile"), profile_detail::readStore,
                                  profile_detail::writeStore, Qt::CaseSensitive);
    return format;
}

// ---------------------------------------------------------------------------

CMacPreferences::CMacPreferences(const QString& organisation, const QString& application, int nOptions)
    : m_strOrganisation(organisation), m_strApplication(application), m_nOptions(nOptions)
{
}

CMacPreferences::~CMacPreferences() = default;

// The caller owns the returned object.
QSettings* CMacPreferences::NewStore() const
{
    auto* settings = new QSettings(ProfileStoreFormat(), QSettings::UserScope, m_strOrganisation,
                                   m_strApplication);
    // With fallbacks on, an entry missing here would be looked up in the organisation-wide and
    // system-wide stores, and a default would never be reached if one of them had it.
    settings->setFallbacksEnabled(false);
    return settings;
}

// Deleting the QSettings object also flushes its pending changes. Does nothing when no section is
// open.
void CMacPreferences::CloseStore()
{
    m_pSettings.reset();
}

// Makes m_pSettings a store whose group is the section, so entry "Width" in section "Main" has the
// key "Main/Width". A section that was still open is replaced. ReadValue and WriteValue close the
// store before they return, so a section opened beforehand does not outlast them.
BOOL CMacPreferences::OpenSection(LPCSTR lpszSection)
{
    if (m_strApplication.isEmpty() || !lpszSection)
        return FALSE;
    std::unique_ptr<QSettings> settings(NewStore());
    settings->beginGroup(QString::fromUtf8(lpszSection));
    m_pSettings = std::move(settings);
    return TRUE;
}

// An invalid QVariant stands for a missing value, a null name or a store that could not be opened;
// the getters turn it into their default or FALSE.
QVariant CMacPreferences::ReadValue(LPCSTR lpszSection, LPCSTR lpszEntry)
{
    if (!OpenSection(lpszSection))
        return QVariant();
    QVariant value;
    if (lpszEntry)
        value = m_pSettings->value(QString::fromUtf8(lpszEntry));
    CloseStore();
    return value;
}

// Converts where QVariant can, so a stored string "12" reads as 12. Text that is no number gives
// the default.
int CMacPreferences::GetInt(LPCSTR lpszSection, LPCSTR lpszEntry, int nDefault)
{
    const QVariant value = ReadValue(lpszSection, lpszEntry);
    if (!value.isValid())
        return nDefault;
    bool ok = false;
    const int n = value.toInt(&ok);
    return ok ? n : nDefault;
}

CString CMacPreferences::GetString(LPCSTR lpszSection, LPCSTR lpszEntry, LPCSTR lpszDefault)
{
    // Unlike GetInt this does not convert: an entry written by SetInt gives the default here.
    const QVariant value = ReadValue(lpszSection, lpszEntry);
    if (value.isValid() && value.typeId() == QMetaType::QString)
        return CString(value.toString());
    return lpszDefault ? CString(lpszDefault) : CString();
}

// Both outputs stay untouched when the answer is FALSE.
BOOL CMacPreferences::GetBinary(LPCSTR lpszSection, LPCSTR lpszEntry, BYTE** ppData, UINT* pBytes)
{
    if (!ppData || !pBytes)
        return FALSE;
    const QVariant value = ReadValue(lpszSection, lpszEntry);
    if (!value.isValid() || value.typeId() != QMetaType::QByteArray)
        return FALSE;
    const QByteArray bytes = value.toByteArray();
    // The length has to fit the 32-bit count, or the cast below would cut it.
    if (static_cast<quint64>(bytes.size()) > 0xFFFFFFFFull)
        return FALSE;
    *pBytes = static_cast<UINT>(bytes.size());
    if (bytes.isEmpty()) {
        *ppData = nullptr;
    } else {
        *ppData = new BYTE[static_cast<std::size_t>(bytes.size())];
        std::memcpy(*ppData, bytes.constData(), static_cast<std::size_t>(bytes.size()));
    }
    return TRUE;
}

// Needs an open store, since it takes the file name from m_pSettings. Callers ask before they
// change anything, because a later sync rewrites the file.
bool CMacPreferences::StoreWritable()
{
    // A store that could not be read is left alone rather than replaced by
    // what this call would write. Qt keeps parsed stores cached, so the
    // file itself is checked.
    QFile file(m_pSettings->fileName());
    // A missing or empty file holds nothing that a write could destroy.
    if (!file.exists() || file.size() == 0)
        return true;
    if (file.size() > profile_detail::kMaxStoreBytes || !file.open(QIODevice::ReadOnly))
        return false;
    // The header has 11 characters, so the limit is 14: enough for the header with a CR and LF
    // behind it, and a file without line breaks is not read whole.
    const QByteArray first = file.readLine(profile_detail::kHeader.size() + 3);
    return first.trimmed() == profile_detail::kHeader;
}

// The common path of the three setters. The type inside the QVariant decides which kind writeStore
// puts in the file.
BOOL CMacPreferences::WriteValue(LPCSTR lpszSection, LPCSTR lpszEntry, const QVariant& value)
{
    if (!OpenSection(lpszSection))
        return FALSE;
    bool stored = false;
    if (lpszEntry && value.isValid() && StoreWritable()) {
        m_pSettings->setValue(QString::fromUtf8(lpszEntry), value);
        stored = true;
    }
    BOOL result = FALSE;
    if (stored && lpszSection && !m_strApplication.isEmpty() && m_pSettings) {
        // setValue changes only the copy in memory; the file is written by sync, so the status
        // means nothing for this write before that.
        m_pSettings->sync();
        // A store that could not be written is no success.
        result = m_pSettings->status() == QSettings::NoError ? TRUE : FALSE;
    }
    CloseStore();
    return result;
}

BOOL CMacPreferences::SetInt(LPCSTR lpszSection, LPCSTR lpszEntry, int nValue)
{
    return WriteValue(lpszSection, lpszEntry, QVariant(nValue));
}

BOOL CMacPreferences::SetString(LPCSTR lpszSection, LPCSTR lpszEntry, LPCSTR lpszValue)
{
    // Only a null pointer is refused; an empty text is stored as a value of its own.
    if (!lpszValue)
        return FALSE;
    return WriteValue(lpszSection, lpszEntry, QVariant(QString::fromUtf8(lpszValue)));
}

BOOL CMacPreferences::SetBinary(LPCSTR lpszSection, LPCSTR lpszEntry, const BYTE* pData, UINT nBytes)
{
    // Empty blocks are refused, so a zero-size record cannot be written through
    // WritePrivateProfileStructA either.
    if (!pData || nBytes == 0)
        return FALSE;
    return WriteValue(lpszSection, lpszEntry,
                      QVariant(QByteArray(reinterpret_cast<const char*>(pData), static_cast<qsizetype>(nBytes))));
}

// Removing an entry that does not exist also answers TRUE.
BOOL CMacPreferences::RemoveValue(LPCSTR lpszSection, LPCSTR lpszEntry)
{
    if (!lpszSection || !lpszEntry || !OpenSection(lpszSection))
        return FALSE;
    if (!StoreWritable()) {
        CloseStore();
        return FALSE;
    }
    m_pSettings->remove(QString::fromUtf8(lpszEntry));
    if (!m_strApplication.isEmpty())
        m_pSettings->sync();
    CloseStore();
    return TRUE;
}

BOOL CMacPreferences::RemoveSection(LPCSTR lpszSection)
{
    if (m_strApplication.isEmpty())
        return FALSE;
    if (OpenSection(lpszSection) && StoreWritable()) {
        // An empty key removes everything in the current group. It relies on the group set by
        // OpenSection; without one it would empty the whole store.
        m_pSettings->remove(QString());
        m_pSettings->sync();
    }
    return TRUE;
}

void CMacPreferences::ClearAll()
{
    if (m_strApplication.isEmpty())
        return;
    // Closing first flushes the changes of an open section before the clear, so they cannot be
    // written back after it.
    CloseStore();
    std::unique_ptr<QSettings> settings(NewStore());
    settings->clear();
    settings->sync();
}

// ---------------------------------------------------------------------------
// Private profile

namespace profile_detail {
// File "a.ini" and section "Main" give "a.ini:Main". Null names become empty text, so the result
// is at least ":".
CString privateSection(LPCSTR lpszSection, LPCSTR szFile)
{
    CString section(szFile ? szFile : "");
    section += ":";
    section += lpszSection ? lpszSection : "";
    return section;
}
} // namespace profile_detail

// Copies the record out only when the stored block has exactly the size asked for. A record whose
// layout has since changed size is refused, and lpStruct keeps its contents.
BOOL GetPrivateProfileStructA(LPCSTR lpszSection, LPCSTR lpszKey, void* lpStruct, UINT uSizeStruct,
                              LPCSTR szFile)
{
    if (!lpStruct)
        return FALSE;
    CMacPreferences prefs(QString::fromUtf8(kProfileOrganisationName),
                          QString::fromUtf8(kProfileApplicationName), 0);
    BYTE* data = nullptr;
    UINT size = 0;
    const CString section = profile_detail::privateSection(lpszSection, szFile);
    if (!prefs.GetBinary(section, lpszKey, &data, &size))
        return FALSE;
    BOOL result = FALSE;
    if (size == uSizeStruct) {
        if (size)
            std::memcpy(lpStruct, data, size);
        result = TRUE;
    }
    // The buffer from GetBinary belongs to this function, also when the sizes differ; it is null
    // for an empty block, which delete[] accepts.
    delete[] data;
    return result;
}

// The bytes are stored as they lie in memory, padding included, so the layout of the record is
// part of the stored data.
BOOL WritePrivateProfileStructA(LPCSTR lpszSection, LPCSTR lpszKey, const void* lpStruct,
                                UINT uSizeStruct, LPCSTR szFile)
{
    if (!lpStruct)
        return FALSE;
    CMacPreferences prefs(QString::fromUtf8(kProfileOrganisationName),
                          QString::fromUtf8(kProfileApplicationName), 0);
    const CString section = profile_detail::privateSection(lpszSection, szFile);
    return prefs.SetBinary(section, lpszKey, static_cast<const BYTE*>(lpStruct), uSizeStruct);
}

// ---------------------------------------------------------------------------
// Registry

LONG RegOpenKeyExA(HKEY, LPCSTR, DWORD, REGSAM, PHKEY)
{
    // There is no registry here: every key is missing, quietly (the VST
    // defaults look for two keys at every start).
    return static_cast<LONG>(ERROR_OPEN_FAILED);
}

// Like the other failing registry functions, this leaves its output parameters unwritten; callers
// must look at the result before using them.
LONG RegCreateKeyExA(HKEY, LPCSTR, DWORD, LPSTR, DWORD, REGSAM, void*, PHKEY, LPDWORD)
{
    return static_cast<LONG>(ERROR_OPEN_FAILED);
}

LONG RegSetValueExA(HKEY, LPCSTR, DWORD, DWORD, const BYTE*, DWORD)
{
    return static_cast<LONG>(ERROR_OPEN_FAILED);
}

LONG RegQueryValueExA(HKEY, LPCSTR, LPDWORD, LPDWORD, LPBYTE, LPDWORD)
{
    // Nothing is read, so nothing may be reported as found.
    return static_cast<LONG>(ERROR_FILE_NOT_FOUND);
}

// Fails at the first index, so a loop that enumerates until an error ends at once.
LONG RegEnumKeyExA(HKEY, DWORD, LPSTR, LPDWORD, LPDWORD, LPSTR, LPDWORD, QDateTime*)
{
    return static_cast<LONG>(ERROR_OPEN_FAILED);
}

LONG RegDeleteKeyA(HKEY, LPCSTR)
{
    return static_cast<LONG>(ERROR_OPEN_FAILED);
}

// Takes ownership: the key must come from new and may be closed only once.
LONG RegCloseKey(HKEY hKey)
{
    if (!hKey)
        return static_cast<LONG>(ERROR_INVALID_HANDLE);
    delete hKey;
    return static_cast<LONG>(ERROR_SUCCESS);
}

} // namespace bv
