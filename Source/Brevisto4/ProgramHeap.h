// The heap of the program and its timing programs: jemalloc with the
// settings of ProgramHeap.cpp. Targets take it with
// bv_use_program_heap(<target>).
#pragma once

#include <string>

namespace bv {

// The huge-page mode the heap runs with ("always", "never", "default"), or
// an empty string when the program runs on the C library's heap (sanitizer
// builds).
std::string ProgramHeapHugePageMode();

} // namespace bv
