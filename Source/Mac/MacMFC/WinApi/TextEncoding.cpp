#include "WinApi/TextEncoding.h"

#include "AfxCollections.h"
#include "IO/File.h"
#include "WinApi/FileFunctions.h"
#include "WinApi/SystemFunctions.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QFontDatabase>
#include <QStandardPaths>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iconv.h>
#include <mutex>
#include <set>
#include <sstream>

namespace bv {

namespace encoding_impl {

// Runs one converter over the input into a buffer of outRoom bytes.
// Returns false when the converter cannot be opened; 'complete' tells
// whether the whole input was converted.
bool RunIconv(const char* toCode, const char* fromCode, const char* in, std::size_t inBytes,
              std::size_t outRoom, std::string& out, bool& complete)
{
    complete = false;
    out.clear();
    iconv_t cd = iconv_open(toCode, fromCode);
    if (cd == reinterpret_cast<iconv_t>(-1))
        return false;
    out.resize(outRoom);
    char* inPtr = const_cast<char*>(in);
    std::size_t inLeft = inBytes;
    char* outPtr = out.data();
    std::size_t outLeft = outRoom;
    const std::size_t rc = inBytes ? iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) : 0;
    complete = rc != static_cast<std::size_t>(-1) && inLeft == 0;
    out.resize(outRoom - outLeft);
    iconv_close(cd);
    return true;
}

template <class CharT>
std::basic_string<CharT> FromBytes(const std::string& bytes)
{
    std::basic_string<CharT> result(bytes.size() / sizeof(CharT), CharT());
    if (!result.empty())
        std::memcpy(result.data(), bytes.data(), result.size() * sizeof(CharT));
    return result;
}

std::mutex g_ownerMutex;
MainWindowWidgetProvider g_ownerProvider;

const double kPaperInches[4][2] = {{8.5, 11.0}, {8.284, 11.716}, {8.5, 14.0}, {8.5, 11.0}};

CString JoinName(const QString& folder, const CString& relativeName)
{
    CString result(folder);
    if (!relativeName.IsEmpty()) {
        result += "/";
        result += relativeName;
    }
    return result;
}

void ListFiles(const CString& folder, CStringArray& files, BOOL bRecurse, std::set<QString>& visited)
{
    const QString canonical = QFileInfo(folder.ToQString()).canonicalFilePath();
    if (!canonical.isEmpty() && !visited.insert(canonical).second)
        return; // already listed: a link leads back into the tree
    CFileFind finder;
    // "*" rather than "*.*": the name matcher takes "*.*" literally and
    // would skip names without a dot, folders included.
    CString pattern = folder + "/" + "*";
    BOOL bMore = finder.FindFile(pattern);
    while (bMore) {
        bMore = finder.FindNextFile();
        if (finder.IsDotEntry())
            continue;
        if (finder.IsFolder()) {
            if (bRecurse == 1)
                ListFiles(finder.GetFilePath(), files, bRecurse, visited);
        } else {
            files.Add(finder.GetFilePath());
        }
    }
    finder.CloseSearch();
}

} // namespace encoding_impl

// --- encodings -----------------------------------------------------------------

std::string Utf32ToUtf8(const std::u32string& text)
{
    std::string out;
    bool complete = false;
    if (!encoding_impl::RunIconv("UTF-8", "UTF-32LE", reinterpret_cast<const char*>(text.data()),
                                 text.size() * sizeof(char32_t), text.size() * 4, out, complete)
        || !complete)
        return std::string();
    return out;
}

std::u32string Utf8ToUtf32(const std::string& text)
{
    std::string out;
    bool complete = false;
    if (!encoding_impl::RunIconv("UTF-32LE", "UTF-8", text.data(), text.size(),
                                 text.size() * sizeof(char32_t), out, complete)
        || !complete)
        return std::u32string();
    return encoding_impl::FromBytes<char32_t>(out);
}

std::wstring Utf8ToWide(const std::string& text)
{
    std::string out;
    bool complete = false;
    if (!encoding_impl::RunIconv("WCHAR_T", "UTF-8", text.data(), text.size(), text.size() * sizeof(wchar_t),
                                 out, complete))
        return std::wstring();
    return encoding_impl::FromBytes<wchar_t>(out);
}

BOOL ConvertUtf8ToWide(const char* bytes, std::size_t count, std::wstring& out)
{
    std::string converted;
    bool complete = false;
    if (!bytes && count)
        return FALSE;
    if (!encoding_impl::RunIconv("WCHAR_T", "UTF-8", bytes, count, count * sizeof(wchar_t), converted, complete)
        || !complete)
        return FALSE;
    out = encoding_impl::FromBytes<wchar_t>(converted);
    return TRUE;
}

BOOL ConvertWideToUtf8(const wchar_t* units, std::size_t count, std::string& out)
{
    std::string converted;
    bool complete = false;
    if (!units && count)
        return FALSE;
    // At most four UTF-8 bytes per wide unit.
    if (!encoding_impl::RunIconv("UTF-8", "WCHAR_T", reinterpret_cast<const char*>(units), count * sizeof(wchar_t),
                                 count * 4, converted, complete)
        || !complete)
        return FALSE;
    out = converted;
    return TRUE;
}

// --- paths and folders ------------------------------------------------------------

void CreateDirectoryPath(const CString& path)
{
    const int nLen = path.GetLength();
    for (int i = 0; i < nLen; ++i) {
        if (path[i] == '/' || path[i] == '\\')
            CreateDirectoryA(path.Left(i));
    }
    CreateDirectoryA(path);
}

CString GetFileExtension(const CString& name)
{
    if (name == "." || name == "..")
        return CString();
    const int nDot = name.ReverseFind('.');
    return nDot < 0 ? CString() : name.Mid(nDot);
}

CString GetFolderPath(const CString& path, BOOL bKeepSlash)
{
    const int nSlash = path.ReverseFind('/');
    if (nSlash < 0)
        return CString();
    return path.Left(bKeepSlash ? nSlash + 1 : nSlash);
}

CString GetFileName(const CString& path)
{
    const int nSlash = path.ReverseFind('/');
    return nSlash < 0 ? path : path.Mid(nSlash + 1);
}

CString GetFileTitleFromPath(const CString& path)
{
    // Cut the name, not the whole path, so dots in folder names do not count.
    CString name = GetFileName(path);
    const int nDot = name.Find('.');
    return nDot < 0 ? name : name.Left(nDot);
}

CString GetProgramFilePath(const CString& relativeName)
{
    char szModule[MAX_PATH + 1] = {};
    GetModuleFileNameA(nullptr, szModule, MAX_PATH);
    szModule[MAX_PATH] = '\0';
    CString module(szModule);
    const int nSlash = module.ReverseFind('/');
    return module.Left(nSlash + 1) + relativeName;
}

CString GetApplicationDirPath(const CString& relativeName)
{
    return encoding_impl::JoinName(QCoreApplication::applicationDirPath(), relativeName);
}

CString GetResourcesDirPath()
{
    return CString(QCoreApplication::applicationDirPath() + "/" + "resources");
}

CString GetAppDataPath(const CString& relativeName)
{
    return encoding_impl::JoinName(QStandardPaths::standardLocations(QStandardPaths::AppDataLocation).value(0),
                                   relativeName);
}

CString GetStandardFolder(int kind)
{
    QStandardPaths::StandardLocation location = QStandardPaths::DocumentsLocation;
    switch (kind) {
    case 1:
        location = QStandardPaths::PicturesLocation;
        break;
    case 2:
        location = QStandardPaths::MusicLocation;
        break;
    case 3:
        location = QStandardPaths::HomeLocation;
        break;
    default:
        break;
    }
    return CString(QStandardPaths::standardLocations(location).value(0));
}

CString GetStandardFolderPath(const CString& relativeName, int kind)
{
    return encoding_impl::JoinName(GetStandardFolder(kind).ToQString(), relativeName);
}

CString MakeTempFilePath(const CString& extension)
{
    // The extension becomes part of the name: it must not lead elsewhere.
    if (extension.FindOneOf("/\\") >= 0 || extension == "..")
        return CString();
    char szFolder[MAX_PATH + 1] = {};
    if (GetTempPathA(MAX_PATH, szFolder) == 0)
        return CString();
    szFolder[MAX_PATH] = '\0';
    CreateDirectoryA(szFolder);
    char szName[MAX_PATH + 1] = {};
    if (GetTempFileNameA(szFolder, extension, 0, szName, MAX_PATH) == 0)
        return CString();
    szName[MAX_PATH] = '\0';
    return CString(szName) + "." + extension;
}

void ListFilesRecursive(const CString& folder, CStringArray& files, BOOL bRecurse)
{
    std::set<QString> visited;
    encoding_impl::ListFiles(folder, files, bRecurse, visited);
}

// --- text helpers -------------------------------------------------------------------

std::string JoinStrings(const std::vector<std::string>& parts, char separator)
{
    std::string result;
    for (const std::string& part : parts) {
        if (!result.empty())
            result += separator;
        result += part;
    }
    return result;
}

std::vector<std::string> SplitString(const std::string& text, char separator)
{
    std::vector<std::string> pieces;
    std::istringstream stream(text);
    std::string piece;
    while (std::getline(stream, piece, separator))
        pieces.push_back(piece);
    return pieces;
}

void FontFamilyList::Load()
{
    m_families.clear();
    const QStringList families = QFontDatabase::families(QFontDatabase::Latin);
    for (const QString& family : families)
        m_families.emplace_back(family);
    std::sort(m_families.begin(), m_families.end(),
              [](const CString& a, const CString& b) { return std::strcmp(a, b) < 0; });
}

// --- clipboard ------------------------------------------------------------------------

void SetMainWindowWidgetProvider(MainWindowWidgetProvider provider)
{
    std::lock_guard<std::mutex> lock(encoding_impl::g_ownerMutex);
    encoding_impl::g_ownerProvider = std::move(provider);
}

CString GetClipboardText()
{
    if (!OpenClipboard(nullptr))
        return CString();
    HANDLE hData = GetClipboardData(CF_TEXT);
    if (!hData)
        return CString();
    CString text;
    const char* pBlock = static_cast<const char*>(GlobalBlock(hData));
    const ULONGLONG nSize = GlobalBlockSize(hData);
    if (pBlock && nSize > 0) {
        // The block ends with the text's zero; the string stops before it.
        const std::size_t nMax = static_cast<std::size_t>(std::min<ULONGLONG>(nSize, INT_MAX - 16));
        text = CString(pBlock, static_cast<int>(strnlen(pBlock, nMax)));
    }
    GlobalFree(hData);
    return text;
}

BOOL SetClipboardText(const CString& text)
{
    HWND hOwner = nullptr;
    {
        std::lock_guard<std::mutex> lock(encoding_impl::g_ownerMutex);
        if (encoding_impl::g_ownerProvider)
            hOwner = encoding_impl::g_ownerProvider();
    }
    if (!OpenClipboard(hOwner))
        return FALSE;
    EmptyClipboard();
    const SIZE_T nBytes = static_cast<SIZE_T>(text.GetLength()) + 1;
    HGLOBAL hMem = GlobalAlloc(GMEM_MOVEABLE, nBytes);
    if (!hMem)
        return FALSE;
    void* pBlock = GlobalBlock(hMem);
    if (!pBlock) {
        GlobalFree(hMem);
        return FALSE;
    }
    std::memcpy(pBlock, static_cast<const char*>(text), nBytes);
    const BOOL bSet = SetClipboardData(CF_TEXT, hMem) != nullptr ? TRUE : FALSE;
    GlobalFree(hMem);
    return bSet;
}

// --- units and paper ------------------------------------------------------------------

double ConvertLengthUnit(double value, int fromUnit, int toUnit, int density)
{
    if (fromUnit == toUnit)
        return value;
    if (fromUnit == LengthUnitPixels && (toUnit == LengthUnitInches || toUnit == LengthUnitMetres))
        return density != 0 ? value / density : 0.0;
    if ((fromUnit == LengthUnitInches || fromUnit == LengthUnitMetres) && toUnit == LengthUnitPixels)
        return value * density;
    if (fromUnit == LengthUnitInches && toUnit == LengthUnitMetres)
        return value * 0.0254;
    if (fromUnit == LengthUnitMetres && toUnit == LengthUnitInches)
        return value / 0.0254;
    return 0.0;
}

double GetPaperWidthInches(int kind)
{
    return (kind >= 0 && kind < 4) ? encoding_impl::kPaperInches[kind][0] : 0.0;
}

double GetPaperHeightInches(int kind)
{
    return (kind >= 0 && kind < 4) ? encoding_impl::kPaperInches[kind][1] : 0.0;
}

// --- rectangles ---------------------------------------------------------------------------

ShortRect ShortRectFromXYWH(const RectXYWH& rect)
{
    const auto left = static_cast<std::int16_t>(rect.left);
    const auto top = static_cast<std::int16_t>(rect.top);
    const auto width = static_cast<std::int16_t>(rect.width);
    const auto height = static_cast<std::int16_t>(rect.height);
    return ShortRect{left, top, static_cast<std::int16_t>(left + width), static_cast<std::int16_t>(top + height)};
}

void CopyPoint(POINT* pDest, const POINT* pSrc)
{
    pDest->x = pSrc->x;
    pDest->y = pSrc->y;
}

} // namespace bv
