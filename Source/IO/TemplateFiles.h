// Reading and writing the user's template files: bounded reads, and writes
// that replace the old file only once the new one is complete.
#pragma once

#include "AfxString.h"

#include <cstdint>
#include <string>

namespace bv {

// Reads at most nMaxBytes of the file; false when it cannot be opened.
bool ReadFileBounded(const CString& path, std::int64_t nMaxBytes, std::string& bytes);
// Writes the bytes through a temporary file that replaces the old one only
// when complete; creates the folder when missing.
bool WriteFileSafely(const CString& path, const std::string& bytes);

} // namespace bv
