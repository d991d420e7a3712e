// The user's page-layout library: named page layouts kept in
// "Pages/pages.bvp" of the application data folder, or the 24 built-in
// layouts when there is no usable file.
#pragma once

#include "AfxString.h"
#include "Score/Model/PageFormat.h"

#include <vector>

namespace bv {

// The file holds the count in one byte.
inline constexpr int kPageLayoutLibraryCapacity = 255;
inline constexpr const char* kPageLayoutLibraryTag = "VER 008";

// "<application data>/Pages/pages.bvp"; the folder is created (with its
// parents) when asked. The page setup reads and writes it, a factory reset
// deletes it.
CString GetPageLayoutsFilePath(bool bCreateFolder);

// The built-in layouts, names from the string table.
std::vector<PageFormat> BuildDefaultPageLayouts();

// The layouts of the file: the built-in ones when it is missing, too large
// or of another version. A file cut short keeps the whole records before
// the cut.
std::vector<PageFormat> ReadPageLayouts(const CString& strPath);
// Replaces the file once the new one is complete; at most the capacity is
// written. False when it could not be written (the old file stays).
bool WritePageLayouts(const CString& strPath, const std::vector<PageFormat>& layouts);

} // namespace bv
