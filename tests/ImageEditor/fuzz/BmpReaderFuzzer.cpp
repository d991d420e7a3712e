// Feeds arbitrary bytes to the BMP parser, then makes the page bilevel as the
// bilevel reader does.
#include "ImageEditor/DibImage.h"
#include "ImageEditor/ImageFiles.h"
#include "support/FuzzInitialize.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    int nCode = 0;
    bv::ImageShell* pShell = bv::ReadBmpBytes(data, size, &nCode);
    if (bv::DibImage* pPage = bv::GetShellPage(pShell, 0)) {
        bv::DibImage* pImage = pPage;
        bv::ConvertImageType(&pImage, bv::kAutomaticGrayLevel);
    }
    bv::FreeImageShell(pShell);
    return 0;
}
