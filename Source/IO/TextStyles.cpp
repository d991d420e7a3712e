/*
 * Keeps lists of text styles and moves them between memory, the ENF score header and the user's
 * library file. The two stored forms differ: ENF holds a count and strings of varying length, the
 * library a fixed header followed by 356-byte records up to the end of the file. Reader and writer
 * of each form must change together, since neither form labels its fields. Scores refer to styles
 * by index, so merging fills an index map and reading an old score puts in the entry it lacks. The
 * library is a style list that starts empty, loads in its constructor and saves in its destructor.
 */
#include "IO/TextStyles.h"

#include "IO/TextLines.h"
#include "IO/File.h"
#include "IO/MirrorWrite.h"
#include "Score/Model/EnfStream.h"
#include "WinApi/TextEncoding.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

namespace bv {

namespace {

constexpr const char kFaceTimes[] = "Times New Roman";
constexpr std::uint8_t kLibraryHeader[8] = {'S', 'T', 'S', 'L', 0, 0, 0, 1};
constexpr UINT kLibraryReadFlags = CFile::modeRead | CFile::shareDenyWrite | CFile::typeBinary;
constexpr UINT kLibraryWriteFlags = CFile::modeCreate | CFile::modeWrite | CFile::shareExclusive | CFile::typeBinary;

template <std::size_t N>
std::string_view FieldText(const char (&field)[N])
{
    // strnlen stops at the end of the array, so a field filled to its last byte without a
    // terminator is still read within bounds.
    return std::string_view(field, strnlen(field, N));
}

// Ends the text at an embedded zero, cuts it to N - 1 bytes on a character boundary and clears the
// whole field first. The last byte is therefore a terminator, and no remains of a longer earlier
// text get into the encoded records.
template <std::size_t N>
void StoreField(char (&field)[N], std::string_view text)
{
    std::string value(text.substr(0, std::min(text.size(), text.find('\0'))));
    textlines::CutUtf8(value, N - 1);
    std::memset(field, 0, N);
    std::memcpy(field, value.data(), value.size());
}

// The second line of a two-line resource text ("Show or hide the title\n Title").
CString SecondLine(UINT nStringId)
{
    CString text;
    text.LoadString(nStringId);
    const int nBreak = text.Find('\n');
    return nBreak < 0 ? text : text.Mid(nBreak + 1);
}

CString DefaultStyleName(int nIndex)
{
    CString name;
    switch (nIndex) {
    case 0: name.LoadString(24580); break;
    case 1: name.LoadString(24581); break;
    case 2: return SecondLine(33209);
    case 3: return SecondLine(33208);
    case 4: return SecondLine(33210);
    case 5: return CString(QCoreApplication::translate("QObject", " Rehearsal Marks"));
    default: break;
    }
    return name;
}

struct DefaultRow
{
    LONG height;
    LONG weight;
    BYTE italic;
    BYTE charSet;
    COLORREF colour;
    DWORD frame;
};

// The position in the table is the style index, and the last row is kRehearsalMarkStyle. Negative
// heights follow the LOGFONT convention of character height instead of cell height, and 0xFF0000
// is blue, because a COLORREF has red in its lowest byte.
const DefaultRow s_defaults[kDefaultTextStyleCount] = {
    {-16, 0, 0, 1, 0, 0},   {-13, 0, 0, 1, 0xFF0000, 0}, {-32, 700, 1, 1, 0, 0},
    {-18, 700, 1, 1, 0, 0}, {-12, 700, 1, 1, 0, 0},      {-16, 700, 0, 0, 0, 1},
};

// The index is not checked here; the callers keep it within 0 to 5. Fields not assigned below keep
// their values, which is why DefaultStyle starts from a zeroed style.
void ApplyDefault(tagETextStyle& style, int nIndex)
{
    const DefaultRow& row = s_defaults[nIndex];
    SetTextStyleName(style, DefaultStyleName(nIndex));
    style.font.lfHeight = row.height;
    style.font.lfWeight = row.weight;
    style.font.lfItalic = row.italic;
    style.font.lfCharSet = row.charSet;
    StoreField(style.font.lfFaceName, kFaceTimes);
    style.colour = row.colour;
    style.frame = row.frame;
}

// Writing by shifts makes the file independent of the machine's byte order: 0x12345678 is stored
// as 78 56 34 12.
void PutLe32(std::uint8_t* p, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

std::uint32_t GetLe32(const std::uint8_t* p)
{
    return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16)
        | (std::uint32_t(p[3]) << 24);
}

// Smallest ENF form of one style: two empty strings, five 32-bit values,
// eight bytes, colour and frame.
int MinimumStyleBytes(int nVersion)
{
    // An empty string takes 2 bytes, or 3 from the encoding-byte version on, so the smallest style
    // has 40 or 42 bytes. ReadEnf divides by this; a new field in the ENF form has to be added
    // here too.
    const int nString = (nVersion >= kEnfEncodingByteVersion ? 1 : 0) + 2;
    return 2 * nString + 5 * 4 + 8 + 4 + 4;
}

} // namespace

bool IsEqualTextStyle(const tagETextStyle& a, const tagETextStyle& b)
{
    // The text fields are compared up to their terminators, so differing bytes behind a terminator
    // do not make two styles unequal.
    return a.colour == b.colour && a.frame == b.frame && a.font.lfHeight == b.font.lfHeight
        && a.font.lfWidth == b.font.lfWidth && a.font.lfItalic == b.font.lfItalic
        && a.font.lfUnderline == b.font.lfUnderline && FieldText(a.name) == FieldText(b.name)
        && FieldText(a.font.lfFaceName) == FieldText(b.font.lfFaceName);
}

CString TextStyleName(const tagETextStyle& style)
{
    return CString(std::string(FieldText(style.name)));
}

void SetTextStyleName(tagETextStyle& style, const CString& name)
{
    StoreField(style.name, std::string_view(name.GetString(), static_cast<std::size_t>(name.GetLength())));
}

// The buffer must hold kTextStyleRecordSize bytes. The offsets below are the file format and
// DecodeTextStyle repeats them: name at 0, five integers from 64, eight single bytes from 84, face
// name at 92, colour at 348, frame at 352. Bytes not covered by a field are written as zero.
void EncodeTextStyle(const tagETextStyle& style, std::uint8_t* bytes)
{
    std::memset(bytes, 0, kTextStyleRecordSize);
    std::memcpy(bytes, style.name, sizeof(style.name));
    const LOGFONT& f = style.font;
    PutLe32(bytes + 64, static_cast<std::uint32_t>(f.lfHeight));
    PutLe32(bytes + 68, static_cast<std::uint32_t>(f.lfWidth));
    PutLe32(bytes + 72, static_cast<std::uint32_t>(f.lfEscapement));
    PutLe32(bytes + 76, static_cast<std::uint32_t>(f.lfOrientation));
    PutLe32(bytes + 80, static_cast<std::uint32_t>(f.lfWeight));
    const BYTE small[8] = {f.lfItalic,        f.lfUnderline,     f.lfStrikeOut, f.lfCharSet,
                           f.lfOutPrecision, f.lfClipPrecision, f.lfQuality,   f.lfPitchAndFamily};
    std::memcpy(bytes + 84, small, sizeof(small));
    std::memcpy(bytes + 92, f.lfFaceName, sizeof(f.lfFaceName));
    PutLe32(bytes + 348, style.colour);
    PutLe32(bytes + 352, style.frame);
}

void DecodeTextStyle(const std::uint8_t* bytes, tagETextStyle& style)
{
    style = tagETextStyle();
    std::memcpy(style.name, bytes, sizeof(style.name));
    // A record from a file may fill the field completely, so the terminator is forced here and for
    // the face name below.
    style.name[sizeof(style.name) - 1] = 0;
    LOGFONT& f = style.font;
    f.lfHeight = static_cast<LONG>(GetLe32(bytes + 64));
    f.lfWidth = static_cast<LONG>(GetLe32(bytes + 68));
    f.lfEscapement = static_cast<LONG>(GetLe32(bytes + 72));
    f.lfOrientation = static_cast<LONG>(GetLe32(bytes + 76));
    f.lfWeight = static_cast<LONG>(GetLe32(bytes + 80));
    f.lfItalic = bytes[84];
    f.lfUnderline = bytes[85];
    f.lfStrikeOut = bytes[86];
    f.lfCharSet = bytes[87];
    f.lfOutPrecision = bytes[88];
    f.lfClipPrecision = bytes[89];
    f.lfQuality = bytes[90];
    f.lfPitchAndFamily = bytes[91];
    std::memcpy(f.lfFaceName, bytes + 92, sizeof(f.lfFaceName));
    f.lfFaceName[sizeof(f.lfFaceName) - 1] = 0;
    style.colour = GetLe32(bytes + 348);
    style.frame = GetLe32(bytes + 352);
}

// --- CETextStyleMgr ----------------------------------------------------------

CETextStyleMgr::CETextStyleMgr()
{
    SetSize(kDefaultTextStyleCount);
    SetDefaults();
}

void CETextStyleMgr::SetDefaults()
{
    if (GetSize() < kDefaultTextStyleCount)
        SetSize(kDefaultTextStyleCount);
    for (int i = 0; i < kDefaultTextStyleCount; ++i)
        ApplyDefault(ElementAt(i), i);
}

tagETextStyle CETextStyleMgr::DefaultStyle(int nIndex)
{
    tagETextStyle style{};
    if (nIndex >= 0 && nIndex < kDefaultTextStyleCount)
        ApplyDefault(style, nIndex);
    return style;
}

const tagETextStyle& CETextStyleMgr::GetStyle(int nIndex) const
{
    // Static, so that the reference returned for an empty list stays valid after the call.
    static const tagETextStyle s_empty{};
    if (GetSize() == 0)
        return s_empty;
    return nIndex >= 0 && nIndex < GetSize() ? GetAt(nIndex) : GetAt(0);
}

void CETextStyleMgr::SetAt(int nIndex, const tagETextStyle& style)
{
    if (nIndex >= 0 && nIndex < GetSize())
        TextStyleArray::SetAt(nIndex, style);
}

int CETextStyleMgr::FindEqual(const tagETextStyle& style) const
{
    for (int i = 0; i < GetSize(); ++i)
        if (IsEqualTextStyle(GetAt(i), style))
            return i;
    return -1;
}

int CETextStyleMgr::FindByName(const char* pszName) const
{
    // A null name is looked up as the empty name and so finds the first unnamed style.
    const std::string_view wanted = pszName ? std::string_view(pszName) : std::string_view();
    for (int i = 0; i < GetSize(); ++i)
        if (FieldText(GetAt(i).name) == wanted)
            return i;
    return -1;
}

int CETextStyleMgr::FindOrAdd(const CETextStyleMgr& other, int nIndex)
{
    // A copy: Add may move the entries of this list, and other may be this list.
    const tagETextStyle style = other.GetStyle(nIndex);
    const int nFound = FindEqual(style);
    return nFound >= 0 ? nFound : Add(style);
}

void CETextStyleMgr::MergeFrom(const CETextStyleMgr& other, std::map<std::int32_t, std::int32_t>& indexMap)
{
    const int nCount = other.GetSize();
    // Equal entries of the other list end up on one index: the first is appended if it is new
    // here, and the later ones then find that copy. Values already in the map for these keys are
    // overwritten.
    for (int i = 0; i < nCount; ++i)
        indexMap[i] = FindOrAdd(other, i);
}

int CETextStyleMgr::AddRecognitionStyle(int nSize, bool bItalic)
{
    // Taken by value because Add may move the list. Weight, face name and colour come from entry
    // 0; a size of 12 gives the name "Recognition 12" and height -12, the height
    // FindRecognitionStyle looks for.
    tagETextStyle style = GetStyle(0);
    CString name;
    name.Format("Recognition %i", nSize);
    SetTextStyleName(style, name);
    style.font.lfHeight = -nSize;
    style.font.lfItalic = bItalic ? 1 : 0;
    return Add(style);
}

int CETextStyleMgr::FindRecognitionStyle(int nSize, bool bItalic) const
{
    // Starts behind the defaults, so a default style that happens to have the wanted height is not
    // returned.
    for (int i = kDefaultTextStyleCount; i < GetSize(); ++i) {
        const tagETextStyle& style = GetAt(i);
        if (style.font.lfHeight == -nSize && (style.font.lfItalic != 0) == bItalic)
            return i;
    }
    return -1;
}

bool CETextStyleMgr::ReadEnf(EnfStreamReader& reader)
{
    const std::uint32_t nCount = reader.ReadU32();
    if (reader.HasError())
        return false;
    // The count is checked against the data left before the list is resized, so a damaged count
    // cannot request a huge allocation. With 400 bytes left and a minimum of 40, at most 10 styles
    // are accepted.
    const std::uint32_t nFits =
        static_cast<std::uint32_t>(std::max(0, reader.GetRemaining())) / MinimumStyleBytes(reader.GetVersion());
    if (nCount > nFits) {
        reader.SetError();
        return false;
    }
    // From here on the former list is replaced. If an entry then fails to read, false is returned
    // with the list partly filled, so the caller must not go on using it.
    SetSize(static_cast<int>(nCount));
    for (int i = 0; i < GetSize() && !reader.HasError(); ++i)
        ReadStyleEnf(reader, i);
    if (reader.HasError())
        return false;

    // Older scores have no rehearsal-mark entry. A list of more than five gets it inserted, which
    // moves the stored entries from 5 on up by one: eight entries become nine and old index 5
    // becomes 6. A shorter list is grown to six and the entry written at its end.
    if (reader.GetVersion() < kEnfRehearsalStyleVersion) {
        const tagETextStyle rehearsal = DefaultStyle(kRehearsalMarkStyle);
        if (GetSize() > kRehearsalMarkStyle) {
            InsertAt(kRehearsalMarkStyle, rehearsal);
        } else {
            SetSize(kDefaultTextStyleCount);
            ElementAt(kRehearsalMarkStyle) = rehearsal;
        }
    }
    return true;
}

void CETextStyleMgr::ReadStyleEnf(EnfStreamReader& reader, int nIndex)
{
    if (nIndex < 0 || nIndex >= GetSize())
        return;
    // The style is filled locally and stored in one assignment. The order of the reads has to
    // match WriteStyleEnf exactly; an index outside the list returns above without taking anything
    // from the stream.
    tagETextStyle style{};
    reader.ReadFixedString(style.name, sizeof(style.name));
    LOGFONT& f = style.font;
    f.lfHeight = reader.ReadI32();
    f.lfWidth = reader.ReadI32();
    f.lfEscapement = reader.ReadI32();
    f.lfOrientation = reader.ReadI32();
    f.lfWeight = reader.ReadI32();
    f.lfItalic = reader.ReadU8();
    f.lfUnderline = reader.ReadU8();
    f.lfStrikeOut = reader.ReadU8();
    f.lfCharSet = reader.ReadU8();
    f.lfOutPrecision = reader.ReadU8();
    f.lfClipPrecision = reader.ReadU8();
    f.lfQuality = reader.ReadU8();
    f.lfPitchAndFamily = reader.ReadU8();
    reader.ReadFixedString(f.lfFaceName, sizeof(f.lfFaceName));
    style.colour = reader.ReadU32();
    style.frame = reader.ReadU32();
    ElementAt(nIndex) = style;
}

void CETextStyleMgr::WriteEnf(EnfStreamWriter& writer) const
{
    writer.WriteU32(static_cast<std::uint32_t>(GetSize()));
    for (int i = 0; i < GetSize(); ++i)
        WriteStyleEnf(writer, i);
}

void CETextStyleMgr::WriteStyleEnf(EnfStreamWriter& writer, int nIndex) const
{
    if (nIndex < 0 || nIndex >= GetSize())
        return;
    const tagETextStyle& style = GetAt(nIndex);
    const LOGFONT& f = style.font;
    writer.WriteStdString(std::string(FieldText(style.name)));
    writer.WriteI32(f.lfHeight);
    writer.WriteI32(f.lfWidth);
    writer.WriteI32(f.lfEscapement);
    writer.WriteI32(f.lfOrientation);
    writer.WriteI32(f.lfWeight);
    // These eight single bytes stand in the same order as in the 356-byte record.
    for (BYTE b : {f.lfItalic, f.lfUnderline, f.lfStrikeOut, f.lfCharSet, f.lfOutPrecision, f.lfClipPrecision,
                   f.lfQuality, f.lfPitchAndFamily})
        writer.WriteU8(b);
    writer.WriteStdString(std::string(FieldText(f.lfFaceName)));
    writer.WriteU32(style.colour);
    writer.WriteU32(style.frame);
}

// --- CETextStyleLib ----------------------------------------------------------

CETextStyleLib::CETextStyleLib() : CETextStyleMgr(EmptyList{})
{
    // The EmptyList constructor leaves out the six defaults, so the library holds just what Load
    // appends, and without a file it stays empty.
    Load();
}

CETextStyleLib::~CETextStyleLib()
{
    Save();
}

CString CETextStyleLib::GetLibraryPath()
{
    return GetAppDataPath(CString(kTextStyleLibraryFileName));
}

CString CETextStyleLib::GetProgramFolderPath()
{
    // applicationDirPath needs an application object; the empty path returned without one makes
    // Load give up its second place to look.
    if (!QCoreApplication::instance())
        return CString();
    const QString folder = QCoreApplication::applicationDirPath();
    if (folder.isEmpty())
        return CString();
    return CString(folder + QLatin1Char('/') + QLatin1String(kTextStyleLibraryFileName));
}

bool CETextStyleLib::Load()
{
    CFile file;
    if (!file.Open(GetLibraryPath(), kLibraryReadFlags)) {
        const CString second = GetProgramFolderPath();
        if (second.IsEmpty() || !file.Open(second, kLibraryReadFlags))
            return false;
    }
    std::uint8_t header[8] = {};
    // The header is read and compared in two halves, and the second is read only when the first
    // matched. A file shorter than eight bytes fails on the read count.
    if (file.Read(header, 4) != 4 || std::memcmp(header, kLibraryHeader, 4) != 0
        || file.Read(header + 4, 4) != 4 || std::memcmp(header + 4, kLibraryHeader + 4, 4) != 0) {
        file.Close();
        return false;
    }
    std::uint8_t record[kTextStyleRecordSize];
    bool bWhole = true;
    for (;;) {
        const UINT nRead = file.Read(record, kTextStyleRecordSize);
        if (nRead < static_cast<UINT>(kTextStyleRecordSize)) {
            // A read of zero bytes is the regular end; anything between is a cut-off record. A
            // file of 820 bytes, 8 + 2 × 356 + 100, yields two styles and false.
            bWhole = nRead == 0;
            break;
        }
        tagETextStyle style;
        DecodeTextStyle(record, style);
        Add(style);
    }
    file.Close();
    return bWhole;
}

bool CETextStyleLib::Save() const
{
    const CString path = GetLibraryPath();
    const QString folder = QFileInfo(path.ToQString()).absolutePath();
    // The folder has to exist before the file is opened in it, as on a first run it may not.
    if (!folder.isEmpty())
        QDir().mkpath(folder);
    CMirrorFile file;
    if (!file.Open(path, kLibraryWriteFlags))
        return false;
    // On a failure the temporary file goes; the old library stays as it was.
    return WriteAndCloseMirror(file, [this](CFile& out) {
        // No count is stored: Load takes records until the file ends, so five styles make 8 + 5 ×
        // 356 = 1788 bytes.
        out.Write(kLibraryHeader, sizeof(kLibraryHeader));
        std::uint8_t record[kTextStyleRecordSize];
        for (int i = 0; i < GetSize(); ++i) {
            EncodeTextStyle(GetAt(i), record);
            out.Write(record, kTextStyleRecordSize);
        }
    });
}

} // namespace bv
