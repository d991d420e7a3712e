// Opening a score whose 30 pages come from one Group 4 TIFF of A4 pages at
// 350 dpi: the milliseconds and the pages decoded at open (headers only),
// for drawing one of its pages, and for showing one page in an image holder.
#include "PageImageServices.h"

#include "ImageEditor/DibImage.h"
#include "ImageEditor/ImageFiles.h"
#include "ImageEditor/ImageHolders.h"
#include "Score/Model/PageImages.h"
#include "GDI/Bitmap.h"

#include <QApplication>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

using namespace bv;

namespace {

// 210 / 25.4 * 350 = 2893.7 and 297 / 25.4 * 350 = 4092.5, both rounded up to whole pixels.
constexpr int kWidth = 2894;  // 210 mm at 350 dpi
constexpr int kHeight = 4093; // 297 mm at 350 dpi
constexpr int kPages = 30;

// Staff lines, moved down a little on each page.
DibImage* MusicPage(int nPage)
{
    // The height comes before the width in this call.
    DibImage* p = NewBilevelImage(kHeight, kWidth);
    std::memset(p->bits, 0, size_t(p->stride) * kHeight);
    // Twelve staves of five lines, 320 pixels from staff to staff and 25 from line to line. On the
    // last page (nPage 29) the lowest line starts at 300 + 58 + 3520 + 100 = 3978, still inside
    // the 4093 rows; more staves or pages need this checked again.
    for (int system = 0; system < 12; ++system)
        for (int line = 0; line < 5; ++line)
            FillImageRect(p, 200, 300 + nPage * 2 + system * 320 + line * 25, kWidth - 400, 3, 1);
    SetImageXDpi(p, 350);
    SetImageYDpi(p, 350);
    // The caller has to release the page with FreeDibImage.
    return p;
}

// Milliseconds from start until now.
double Since(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    // The directory and the TIFF in it are removed when this object goes out of scope, on the
    // early returns too.
    QTemporaryDir dir;
    const QByteArray path = (dir.path() + "/score.tif").toUtf8();
    std::vector<DibImage*> pages;
    for (int i = 0; i < kPages; ++i)
        pages.push_back(MusicPage(i));
    // The result is kept rather than tested at once, so that the pages are freed whether or not
    // the file was written.
    const bool bSaved = SaveImagePages(path.constData(), pages.data(), kPages, kImageFormatSaveG4) == 0;
    for (DibImage* p : pages)
        FreeDibImage(p);
    if (!bSaved) {
        std::fprintf(stderr, "cannot write %s\n", path.constData());
        return 1;
    }
    InstallPageImageServices();

    // The decode counter is a running total, so each step notes it beforehand and prints the
    // difference.
    long long nBefore = ImagePageDecodeCount();
    auto start = std::chrono::steady_clock::now();
    PageImageList list;
    // Pages count from 0 here, both as the place in the list and as the page in the file.
    // LoadImageFile further down counts from 1.
    for (int i = 0; i < kPages; ++i)
        if (!list.Set(i, CString(path.constData()), i, CString(), CString())) {
            std::fprintf(stderr, "page %d did not open\n", i + 1);
            return 1;
        }
    std::printf("open a %d-page TIFF score            %9.2f ms  %3lld page decodes\n", kPages, Since(start),
                ImagePageDecodeCount() - nBefore);

    nBefore = ImagePageDecodeCount();
    start = std::chrono::steady_clock::now();
    CString strMessage;
    // Entry 15 is the sixteenth page, hence the + 1 in the printed number. The two sizes keep the
    // A4 proportions: 75600 / 210 and 106920 / 297 are both 360 units per millimetre. A missing
    // picture does not end the run; its row is marked "(not drawn)".
    const std::unique_ptr<CBitmap> pPicture =
        list.GetEntry(kPages / 2)->Render(2, 75600, 106920, strMessage); // A4, about 200 % on screen
    std::printf("draw its page %2d                     %9.2f ms  %3lld page decodes%s\n", kPages / 2 + 1, Since(start),
                ImagePageDecodeCount() - nBefore, pPicture ? "" : "  (not drawn)");

    CGear gear;
    nBefore = ImagePageDecodeCount();
    start = std::chrono::steady_clock::now();
    // kPages itself is the last page, as this call counts from 1; a result other than 0 means
    // failure.
    if (gear.LoadImageFile(path.constData(), kPages, 0) != 0) {
        std::fprintf(stderr, "the last page did not load\n");
        return 1;
    }
    std::printf("show its last page in an image holder %9.2f ms  %3lld page decodes\n", Since(start),
                ImagePageDecodeCount() - nBefore);

    nBefore = ImagePageDecodeCount();
    start = std::chrono::steady_clock::now();
    int nCode = 0;
    // All pages are read in one call, as a measure for the three steps above. The shell is freed
    // only after the row is printed, so freeing it is not in the time.
    ImageShell* pShell = ReadImageFile(path.constData(), &nCode);
    std::printf("read the whole file (for comparison)  %9.2f ms  %3lld page decodes\n", Since(start),
                ImagePageDecodeCount() - nBefore);
    FreeImageShell(pShell);
    return 0;
}
