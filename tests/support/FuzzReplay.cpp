// Runs a libFuzzer entry without libFuzzer: every file given (folders are
// read file by file) goes to LLVMFuzzerTestOneInput as it is and in a fixed
// set of mutations of it, the same on every run. A crash or a sanitizer
// report ends the process and fails the test; the harness's own checks
// abort as they do under the fuzzer.
//
//   <target>_replay [--mutations N] PATH...
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) __attribute__((weak));

namespace {

using Bytes = std::vector<std::uint8_t>;

bool ReadAll(const std::filesystem::path& path, Bytes& bytes)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

// Values that readers meet at their limits.
constexpr std::uint32_t kEdgeValues[] = {0,          1,          0x7F,       0x80,       0xFF,      0x100,
                                         0x7FFF,     0x8000,     0xFFFF,     0x10000,    0x7FFFFFFF, 0x80000000,
                                         0xFFFFFFFF, 0xFFFFFFFE, 0x00FFFFFF, 0x01000000};

// One mutation of the seed, made from the generator: bit flips, edge
// values written over bytes or words (either byte order), bytes inserted,
// ranges cut out, copied over or repeated, the end cut off, and a splice
// with another seed.
Bytes Mutate(const Bytes& seed, const Bytes& other, std::mt19937& random)
{
    Bytes out = seed;
    auto pick = [&random](std::size_t n) { return n == 0 ? std::size_t(0) : std::size_t(random() % n); };
    const int nSteps = 1 + static_cast<int>(random() % 4);
    for (int step = 0; step < nSteps; ++step) {
        switch (random() % 9) {
        case 0:
            if (!out.empty())
                out[pick(out.size())] ^= std::uint8_t(1u << (random() % 8));
            break;
        case 1:
            if (!out.empty())
                out[pick(out.size())] = std::uint8_t(kEdgeValues[pick(std::size(kEdgeValues))]);
            break;
        case 2:
            if (out.size() >= 4) {
                const std::uint32_t v = kEdgeValues[pick(std::size(kEdgeValues))];
                const std::size_t at = pick(out.size() - 3);
                const bool bBig = random() % 2;
                for (int b = 0; b < 4; ++b)
                    out[at + std::size_t(b)] = std::uint8_t(v >> (8 * (bBig ? 3 - b : b)));
            }
            break;
        case 3: {
            const std::size_t at = pick(out.size() + 1);
            const std::size_t n = 1 + pick(16);
            out.insert(out.begin() + static_cast<long>(at), n, std::uint8_t(random()));
            break;
        }
        case 4:
            if (!out.empty()) {
                const std::size_t at = pick(out.size());
                const std::size_t n = 1 + pick(std::min<std::size_t>(out.size() - at, 64));
                out.erase(out.begin() + static_cast<long>(at), out.begin() + static_cast<long>(at + n));
            }
            break;
        case 5:
            if (out.size() >= 2) {
                const std::size_t from = pick(out.size());
                const std::size_t to = pick(out.size());
                const std::size_t n = 1 + pick(std::min(out.size() - std::max(from, to), std::size_t(32)));
                std::memmove(out.data() + to, out.data() + from, n);
            }
            break;
        case 6:
            if (!out.empty() && out.size() < (1u << 19)) {
                const std::size_t at = pick(out.size());
                const std::size_t n = 1 + pick(std::min<std::size_t>(out.size() - at, 256));
                const Bytes chunk(out.begin() + static_cast<long>(at), out.begin() + static_cast<long>(at + n));
                const int nTimes = 1 + static_cast<int>(random() % 8);
                for (int i = 0; i < nTimes; ++i)
                    out.insert(out.begin() + static_cast<long>(at), chunk.begin(), chunk.end());
            }
            break;
        case 7:
            out.resize(pick(out.size() + 1));
            break;
        default:
            if (!other.empty()) {
                const std::size_t at = pick(out.size() + 1);
                const std::size_t from = pick(other.size());
                out.resize(at);
                out.insert(out.end(), other.begin() + static_cast<long>(from), other.end());
            }
            break;
        }
    }
    return out;
}

void Run(const Bytes& bytes)
{
    // A copy of its own, so that a read past the end is caught.
    std::vector<std::uint8_t> copy(bytes);
    LLVMFuzzerTestOneInput(copy.empty() ? nullptr : copy.data(), copy.size());
}

} // namespace

int main(int argc, char** argv)
{
    if (LLVMFuzzerInitialize)
        LLVMFuzzerInitialize(&argc, &argv);
    int nMutations = 200;
    std::vector<std::filesystem::path> files;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--mutations" && i + 1 < argc) {
            nMutations = std::atoi(argv[++i]);
            continue;
        }
        std::error_code error;
        if (std::filesystem::is_directory(arg, error)) {
            for (const auto& entry : std::filesystem::directory_iterator(arg)) {
                if (entry.is_regular_file())
                    files.push_back(entry.path());
            }
        } else {
            files.emplace_back(arg);
        }
    }
    std::sort(files.begin(), files.end());
    if (files.empty()) {
        std::fprintf(stderr, "usage: %s [--mutations N] SEED...: no seed given\n", argv[0]);
        return 2;
    }
    std::vector<Bytes> seeds(files.size());
    for (std::size_t i = 0; i < files.size(); ++i) {
        if (!ReadAll(files[i], seeds[i])) {
            std::fprintf(stderr, "%s: cannot be read\n", files[i].c_str());
            return 2;
        }
    }
    Run({});
    long long nRuns = 1;
    for (std::size_t i = 0; i < seeds.size(); ++i) {
        Run(seeds[i]);
        ++nRuns;
        std::mt19937 random(static_cast<std::uint32_t>(1000003u * (i + 1)));
        const Bytes& other = seeds[(i + 1) % seeds.size()];
        for (int m = 0; m < nMutations; ++m) {
            Run(Mutate(seeds[i], other, random));
            ++nRuns;
        }
    }
    std::printf("%lld inputs from %zu seeds\n", nRuns, seeds.size());
    return 0;
}
