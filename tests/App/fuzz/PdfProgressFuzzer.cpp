// libFuzzer entry: any bytes as the PDF converter's output, in chunks (a
// byte 0x01 ends a chunk, as the converter's pipe may split its lines)
// read by the progress reader into a progress, which is then closed.
#include "PdfToTiff.h"
#include "Progress.h"
#include "support/FuzzInitialize.h"

#include <QString>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace bv;
    if (size > (1u << 20))
        return 0;
    CProgressInterface progress([](CProgressInterface*) { return true; }, true);
    PdfProgressReader reader;
    const char* pText = reinterpret_cast<const char*>(data);
    std::size_t nStart = 0;
    for (std::size_t i = 0; i <= size; ++i) {
        if (i == size || data[i] == 0x01) {
            reader.Read(QString::fromUtf8(pText + nStart, static_cast<qsizetype>(i - nStart)), &progress);
            nStart = i + 1;
        }
    }
    reader.Finish(&progress);
    return 0;
}
