// The start of every fuzz entry, included by its one source: the
// framework's not-implemented report is silenced, as it would otherwise
// write a line for every input.
#pragma once

#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    setenv("BV_NOT_IMPLEMENTED", "ignore", 1);
    return 0;
}
