// libFuzzer entry: a 1-bit page of at most 1200 x 1200 pixels made from the
// bytes (PageBytes.h) goes through the recognition job as the program runs
// it: saved as a Group 4 file, queued, loaded and prepared by the job, the
// page driver and the symbol passes, the page result merged into a score.
#include "PageBytes.h"

#include "ImageEditor/DibImage.h"
#include "ImageEditor/ImageFiles.h"
#include "ImageEditor/ImageHolders.h"
#include "Recognition/Job/RecogList.h"
#include "Recognition/RecogThread/RecogEngine.h"
#include "ResourceStrings.h"
#include "Score/Model/Score.h"
#include "UI/Fonts/NotationFont.h"
#include "support/FuzzInitialize.h"

#include <QApplication>
#include <QDir>

#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

// Fontconfig, which the application's fonts start, keeps blocks it never
// frees; they are its own and no finding.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig.so\n";
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace bv;
    if (size < pagebytes::kHeaderBytes || size > (1u << 20))
        return 0;
    static int s_argc = 1;
    static char s_name[] = "fuzz_page_recognition";
    static char* s_argv[] = {s_name, nullptr};
    static QApplication* s_pApp = [] {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        auto* pApp = new QApplication(s_argc, s_argv);
        RegisterNotationFonts();
        res::RegisterResourceStringTable();
        // The passes as the program installs them at start-up.
        InstallRecognitionEngine();
        return pApp;
    }();
    (void)s_pApp;
    // The job reads a file: one per process, rewritten for every input.
    static const std::string s_path =
        QDir::temp().filePath(QStringLiteral("fuzz_page_%1.tif").arg(static_cast<qint64>(getpid()))).toStdString();

    const int nWidth = pagebytes::Side(data);
    const int nHeight = pagebytes::Side(data + 2);
    const int nDpi = pagebytes::Dpi(data[4]);
    DibImage* pPage = NewBilevelImage(nHeight, nWidth);
    if (!pPage)
        return 0;
    FillImageRect(pPage, 0, 0, nWidth, nHeight, 1);
    const std::size_t nRowBytes = static_cast<std::size_t>(nWidth + 7) / 8;
    const std::uint8_t* pBits = data + pagebytes::kHeaderBytes;
    const std::size_t nBits = size - pagebytes::kHeaderBytes;
    for (int y = 0; y < nHeight && static_cast<std::size_t>(y) * nRowBytes < nBits; ++y) {
        unsigned char* pRow = GetImageRow(pPage, y);
        const std::size_t nAt = static_cast<std::size_t>(y) * nRowBytes;
        const std::size_t nCount = std::min(nRowBytes, nBits - nAt);
        for (std::size_t i = 0; i < nCount; ++i)
            pRow[i] = static_cast<unsigned char>(~pBits[nAt + i]);
    }
    // Bits past the width stay paper.
    FillImageRect(pPage, nWidth, 0, 8, nHeight, 1);
    SetImageXDpi(pPage, nDpi);
    SetImageYDpi(pPage, nDpi);
    int nSaved = -1;
    {
        CGear gear;
        if (gear.SetImage(pPage) == 0)
            nSaved = gear.SaveImageFile(s_path.c_str(), kImageFormatSaveG4, 0);
    }
    FreeDibImage(pPage);
    if (nSaved != 0)
        return 0;
    CRecogList list;
    list.Append(s_path.c_str(), 1);
    CScore score;
    CRecogJobEngine job(&score, &list, 1);
    job.Run(nullptr);
    return 0;
}
