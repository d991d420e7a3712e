// Timings of the symbol recognisers on drawn kit pages; not run by the tests.
// Each recogniser adds its own section file (a .cpp in this folder) with
// BV_SYMBOL_BENCH_SECTION; the program runs the sections in name order, or
// the ones named on the command line.
#pragma once

#include <chrono>
#include <string>
#include <vector>

namespace symbolbench {

struct Section
{
    const char* name;
    // Prints its own table; a non-zero answer fails the program.
    int (*run)();
};

std::vector<Section>& Sections();

struct Registrar
{
    Registrar(const char* name, int (*run)()) { Sections().push_back({name, run}); }
};

// Milliseconds since start.
inline double MsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

} // namespace symbolbench

#define BV_SYMBOL_BENCH_CONCAT2(a, b) a##b
#define BV_SYMBOL_BENCH_CONCAT(a, b) BV_SYMBOL_BENCH_CONCAT2(a, b)
#define BV_SYMBOL_BENCH_SECTION(name, function)                                                                     \
    static const symbolbench::Registrar BV_SYMBOL_BENCH_CONCAT(symbolBenchSection, __LINE__)(name, function)
