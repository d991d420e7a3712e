/*
 * Stores page layouts as a tag string, a one-byte count and that many records. Reading and writing
 * must keep the same order and string encoding, since nothing else in the file describes its
 * structure.
 */
#include "LayoutDialogs/PageLayoutLibrary.h"

#include "Score/Model/EnfStream.h"
#include "WinApi/TextEncoding.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace bv {

namespace {

// Tag, count and 255 records with names of the longest storable length.
constexpr qint64 kLargestLibraryFile = 11 + qint64(kPageLayoutLibraryCapacity) * (46 + 65535);

} // namespace

CString GetPageLayoutsFilePath(bool bCreateFolder)
{
    const CString folder = GetAppDataPath("Pages");
    if (bCreateFolder)
        QDir().mkpath(folder.ToQString());
    return folder + "/pages.bvp";
}

std::vector<PageFormat> BuildDefaultPageLayouts()
{
    std::vector<PageFormat> layouts(kDefaultPageEntryCount);
    for (int i = 0; i < kDefaultPageEntryCount; ++i)
        layouts[static_cast<std::size_t>(i)].LoadDefault(i);
    return layouts;
}

std::vector<PageFormat> ReadPageLayouts(const CString& strPath)
{
    const QFileInfo info(strPath.ToQString());
    // The size is checked before anything is loaded. The limit works out as 11 + 255 * 65581 =
    // 16723166 bytes.
    if (!info.isFile() || info.size() > kLargestLibraryFile)
        return BuildDefaultPageLayouts();
    EnfStreamReader reader(strPath);
    if (!reader.LoadFile())
        return BuildDefaultPageLayouts();
    reader.SetVersion(kEnfCurrentVersion);
    CString tag;
    reader.ReadString(tag, kEnfEncodingUtf8);
    if (reader.HasError() || tag != kPageLayoutLibraryTag)
        return BuildDefaultPageLayouts();
    // One byte limits the loop to 255 records. A count of zero gives an empty list, not the
    // built-in layouts.
    const int nCount = reader.ReadU8();
    std::vector<PageFormat> layouts;
    for (int i = 0; i < nCount && !reader.HasError(); ++i) {
        PageFormat format;
        format.Read(reader, false);
        if (reader.HasError())
            break; // a record cut short is dropped
        layouts.push_back(format);
    }
    return layouts;
}

bool WritePageLayouts(const CString& strPath, const std::vector<PageFormat>& layouts)
{
    EnfStreamWriter writer(strPath);
    writer.WriteString(CString(kPageLayoutLibraryTag), kEnfEncodingUtf8);
    // Without the cap the one-byte count would wrap: 256 layouts would be announced as 0.
    const std::size_t nCount = std::min<std::size_t>(layouts.size(), kPageLayoutLibraryCapacity);
    writer.WriteU8(static_cast<std::uint8_t>(nCount));
    for (std::size_t i = 0; i < nCount; ++i)
        layouts[i].Write(writer);
    // An error while building the stream skips SaveToFile altogether.
    return !writer.HasError() && writer.SaveToFile();
}

} // namespace bv
