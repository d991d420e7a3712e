// Text encodings (through iconv), path and folder helpers, plain-text
// clipboard access, length units, paper sizes and the XYWH rectangle.
#pragma once

#include "AfxGeometry.h"
#include "AfxString.h"
#include "AfxTypes.h"

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace bv {

class CStringArray;

// --- encodings: one converter per call --------------------------------------

// Empty when the converter cannot be opened or the input is invalid.
std::string Utf32ToUtf8(const std::u32string& text);
std::u32string Utf8ToUtf32(const std::string& text);
// Wide characters for file names; on invalid input, the converted beginning.
std::wstring Utf8ToWide(const std::string& text);
BOOL ConvertUtf8ToWide(const char* bytes, std::size_t count, std::wstring& out);
BOOL ConvertWideToUtf8(const wchar_t* units, std::size_t count, std::string& out);

// --- paths and folders --------------------------------------------------------

// Creates every missing folder along the path; failures are ignored.
void CreateDirectoryPath(const CString& path);
// From the last '.' to the end, dot included; empty for "." and "..".
CString GetFileExtension(const CString& name);
// Up to the last '/' (with it when bKeepSlash); empty without '/'.
CString GetFolderPath(const CString& path, BOOL bKeepSlash = FALSE);
CString GetFileName(const CString& path);
// The file name without anything from its first '.' on.
CString GetFileTitleFromPath(const CString& path);
CString GetProgramFilePath(const CString& relativeName);
CString GetApplicationDirPath(const CString& relativeName = CString());
CString GetResourcesDirPath();
CString GetAppDataPath(const CString& relativeName = CString());
// 1 pictures, 2 music, 3 home, anything else documents; empty when unknown.
CString GetStandardFolder(int kind);
CString GetStandardFolderPath(const CString& relativeName, int kind);
// A new name in the temporary folder ending in "." and the extension; empty
// on failure.
CString MakeTempFilePath(const CString& extension);
// Appends the path of every file under the folder; descends into subfolders
// when bRecurse is exactly 1.
void ListFilesRecursive(const CString& folder, CStringArray& files, BOOL bRecurse);

// --- text helpers -------------------------------------------------------------

std::string JoinStrings(const std::vector<std::string>& parts, char separator);
std::vector<std::string> SplitString(const std::string& text, char separator);

// Font family names of the Latin writing system, in ascending byte order.
class FontFamilyList
{
public:
    void Load();
    const std::vector<CString>& Families() const { return m_families; }

private:
    std::vector<CString> m_families;
};

// --- clipboard (plain text) ------------------------------------------------------

CString GetClipboardText();
BOOL SetClipboardText(const CString& text);

// The main window's widget, owner of the clipboard; registered by the window
// layer. Without a provider the clipboard is opened without owner.
using MainWindowWidgetProvider = std::function<HWND()>;
void SetMainWindowWidgetProvider(MainWindowWidgetProvider provider);

// --- units and paper ------------------------------------------------------------

enum LengthUnit
{
    LengthUnitPixels = 0,
    LengthUnitInches = 1,
    LengthUnitMetres = 2
};

// Density is pixels per inch (or per metre, for metres); unknown pairs give 0.
double ConvertLengthUnit(double value, int fromUnit, int toUnit, int density);
// Paper kinds 0 to 3; other kinds give 0.
double GetPaperWidthInches(int kind);
double GetPaperHeightInches(int kind);

// --- rectangles -------------------------------------------------------------------

struct RectXYWH
{
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;

    RectXYWH() = default;
    RectXYWH(int l, int t, int w, int h) : left(l), top(t), width(w), height(h) {}
    explicit RectXYWH(const CRect& rect) { FromCRect(rect); }

    bool IsEmpty() const { return width == 0 || height == 0; }
    CRect ToCRect() const { return CRect(left, top, left + width, top + height); }
    void SetCRect(CRect& rect) const { rect = ToCRect(); }
    void FromCRect(const CRect& rect)
    {
        left = rect.left;
        top = rect.top;
        width = rect.Width();
        height = rect.Height();
    }
};

struct ShortRect
{
    std::int16_t left;
    std::int16_t top;
    std::int16_t right;
    std::int16_t bottom;
};

// (left, top, left + width, top + height) from the low 16 bits of the fields.
ShortRect ShortRectFromXYWH(const RectXYWH& rect);
void CopyPoint(POINT* pDest, const POINT* pSrc);

} // namespace bv
