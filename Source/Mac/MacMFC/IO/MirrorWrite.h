// Writing a whole file through an opened CMirrorFile.
#pragma once

#include "IO/File.h"

#include <functional>

namespace bv {

// Runs the writes on the opened file and closes it: true when all of it
// reached the disk. On a failure the mirror is dropped, so the file it was
// to replace stays as it was, and the result is false.
bool WriteAndCloseMirror(CMirrorFile& file, const std::function<void(CFile&)>& write);

} // namespace bv
