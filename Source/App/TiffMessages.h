// libtiff reports the problems of the files it reads through process-wide
// handlers that print to the terminal unless replaced. The program's
// handlers write them to its log instead, as warnings: whoever called
// libtiff reports its own failure to the user.
#pragma once

#include <cstddef>

namespace bv {

// Installs the handlers for errors and warnings.
void RouteTiffMessagesToLog();

// A log line reads "libtiff: <module>: <message>" (no module part when
// libtiff names none), with at most this many bytes of message.
constexpr size_t kMaxTiffMessage = 1024;

} // namespace bv
