// Feeds arbitrary bytes as a TIFF file in memory to the page reader, as
// stored and as bilevel.
#include "ImageEditor/DibImage.h"
#include "ImageEditor/ImageFiles.h"
#include "support/FuzzInitialize.h"

#include <tiffio.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace {

struct Memory
{
    const std::uint8_t* data;
    toff_t size;
    toff_t at;
};

tmsize_t ReadProc(thandle_t h, void* buffer, tmsize_t n)
{
    auto* m = static_cast<Memory*>(h);
    const toff_t left = m->at < m->size ? m->size - m->at : 0;
    const toff_t count = std::min<toff_t>(left, toff_t(n));
    // An empty input comes as a null pointer, and a seek may leave the
    // position past the end: neither may reach the copy.
    if (count == 0)
        return 0;
    std::memcpy(buffer, m->data + m->at, count);
    m->at += count;
    return tmsize_t(count);
}

tmsize_t WriteProc(thandle_t, void*, tmsize_t)
{
    return 0;
}

toff_t SeekProc(thandle_t h, toff_t offset, int whence)
{
    auto* m = static_cast<Memory*>(h);
    const toff_t base = whence == SEEK_CUR ? m->at : whence == SEEK_END ? m->size : 0;
    m->at = base + offset;
    return m->at;
}

int CloseProc(thandle_t)
{
    return 0;
}

toff_t SizeProc(thandle_t h)
{
    return static_cast<Memory*>(h)->size;
}

void Quiet(const char*, const char*, va_list) {}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    TIFFSetErrorHandler(&Quiet);
    TIFFSetWarningHandler(&Quiet);
    for (int bilevel = 0; bilevel < 2; ++bilevel) {
        Memory memory{data, toff_t(size), 0};
        TIFF* pTiff = TIFFClientOpen("fuzz", "rm", &memory, &ReadProc, &WriteProc, &SeekProc, &CloseProc, &SizeProc,
                                     nullptr, nullptr);
        if (!pTiff)
            return 0;
        bv::TiffFile file{pTiff, 0, nullptr};
        bv::ImageShell* pShell = bilevel ? bv::ReadTiffPagesAsBilevel(&file, 0) : bv::ReadTiffPages(&file);
        bv::FreeImageShell(pShell);
        TIFFClose(pTiff);
    }
    return 0;
}
