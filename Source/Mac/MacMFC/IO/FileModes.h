// Modes of files made for the user.
#pragma once

namespace bv {

// The mode a file made for the user gets: 0666 less the process's umask.
// Temporary files are created private (0600); one that becomes the user's
// file takes this mode before it is renamed into place.
unsigned NewFileMode();
// False when the mode of the file could not be changed.
bool ApplyNewFileMode(const char* lpszPath);

} // namespace bv
