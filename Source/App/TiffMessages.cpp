/*
 * Formats libtiff's errors and warnings alike and writes them to the program's log.
 */
#include "TiffMessages.h"

#include "Logging.h"

#include <tiffio.h>

#include <cstdarg>
#include <cstdio>
#include <string>

namespace bv {

namespace {

void LogTiffMessage(const char* module, const char* format, va_list args)
{
    char text[kMaxTiffMessage + 1];
    const int n = format ? std::vsnprintf(text, sizeof(text), format, args) : 0;
    std::string line = "libtiff: ";
    if (module && *module)
        line.append(module).append(": ");
    // A longer message is cut, not dropped: for 3000 bytes n is 3000 and text holds the first
    // 1024.
    if (n > 0)
        line.append(text);
    BV_LOG(WARNING) << line;
}

} // namespace

void RouteTiffMessagesToLog()
{
    TIFFSetErrorHandler(&LogTiffMessage);
    TIFFSetWarningHandler(&LogTiffMessage);
}

} // namespace bv
