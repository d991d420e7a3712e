#include "Recognition/RecogThread/PageDriver.h"

#include "ImageEditor/DibImage.h"
#include "Recognition/PageStructure/Barlines.h"
#include "Recognition/Managers/LocMgr.h"
#include "Recognition/Managers/LocManagers.h"
#include "Recognition/PageRecognizer/PageRecognizer.h"
#include "Recognition/PageResult/RecogPageResult.h"
#include "Recognition/RecogThread/RecogEngine.h"
#include "Score/Model/ScoreServices.h"
#include "Mac/MacMFC/SettingsServices.h"
#include "WinApi/SystemFunctions.h"

#include <algorithm>
#include <cstdlib>

namespace bv {

namespace pagedriver_detail {

constexpr int kDefaultDpi = 300;
constexpr int kLargestDpi = 32767;

CRect entryRect(const BarlineEntry& entry)
{
    return CRect(entry.v[0], entry.v[1], entry.v[2], entry.v[3]);
}

// The used entries of a block (header value 0 is the index after the last).
int usedEntries(const BarlineEntry* pBlock)
{
    return std::clamp<int>(pBlock[0].v[0], 1, kBarlineEntriesPerStave);
}

} // namespace pagedriver_detail

int PageDpiFromHeader(const BITMAPINFOHEADER* pHeader)
{
    using namespace pagedriver_detail;
    if (!pHeader)
        return kDefaultDpi;
    const long long nMean = (static_cast<long long>(pHeader->biXPelsPerMeter) + pHeader->biYPelsPerMeter) >> 1;
    if (nMean <= 0 || nMean > INT32_MAX)
        return kDefaultDpi;
    const int nDpi = PelsPerMeterToDpi(static_cast<int>(nMean));
    return nDpi < 1 || nDpi > kLargestDpi ? kDefaultDpi : nDpi;
}

void AddBarlineItems(CPageRecognizer& rec)
{
    using namespace pagedriver_detail;
    const StaveList* pStaves = rec.Staves();
    if (!pStaves || !rec.m_pBarlines || !rec.m_pSpaceBarlines || !rec.m_pBarlineItems)
        return;
    const int nNear = 2 * rec.m_nSmallUnit;
    const int nStaves = std::clamp(pStaves->count, 0, kMaxStaves);
    for (int i = 0; i < nStaves; ++i) {
        const BarlineEntry* pA = BarlineBlock(rec.m_pBarlines, i);
        const BarlineEntry* pB = BarlineBlock(rec.m_pSpaceBarlines, i);
        const int nA = usedEntries(pA);
        // B[k] goes with A[k]: only entries both blocks hold.
        const int nB = std::min(usedEntries(pB), nA);
        for (int j = 1; j < nA; ++j) {
            rec.m_pBarlineItems->AddBarline(i, entryRect(pA[j]), 1, 1);
            for (int k = 1; k < nB; ++k) {
                if (pA[k].v[0] - pA[j].v[0] > nNear)
                    break;
                if (std::abs(pA[k].v[0] - pA[j].v[0]) <= nNear)
                    rec.m_pBarlineItems->AddBarline(i, entryRect(pB[k]), 1, 1);
            }
        }
    }
}

void AbandonPage(CPageRecognizer& rec)
{
    rec.ResetPage();
    delete rec.m_pOcr;
    rec.m_pOcr = nullptr;
    rec.FreePageBuffers();
}

int CPageRecognizer::RecognizePage(RecogPageRequest& request, IScoreProgress* pProgress)
{
    // 1. The page's images; what a previous page left of the run-length page goes.
    if (m_pOwner) {
        m_pOwner->m_pBilevel = request.ocrImages.bilevel;
        m_pOwner->m_pGray = request.ocrImages.gray;
        m_pOwner->m_pPix = request.ocrImages.pix;
    }
    // The passes' own text engines (octave texts, rest counts) read these.
    m_pageImages = request.ocrImages;
    m_runPage.FreeBuffers();
    const BITMAPINFOHEADER* pHeader = request.ocrImages.bilevel;
    if (!pHeader || pHeader->biBitCount != 1 || pHeader->biSize < sizeof(BITMAPINFOHEADER))
        return 0;
    const int nWidth = pHeader->biWidth;
    const int nHeight = pHeader->biHeight < 0 ? -pHeader->biHeight : pHeader->biHeight;
    // The page tables keep 16-bit coordinates.
    if (nWidth < 1 || nHeight < 1 || nWidth > INT16_MAX || nHeight > INT16_MAX)
        return 0;

    // 2. Resolution, units and page information.
    const int nDpi = PageDpiFromHeader(pHeader);
    SetPage(nWidth, nHeight, nDpi, 1);

    // 3. The page's size in 1/360 mm.
    PageFormat format;
    format.width = PixelsToPageUnits(nWidth, nDpi);
    format.height = PixelsToPageUnits(nHeight, nDpi);

    CRecogPageResult* pResult = m_pOwner ? m_pOwner->m_pPageResult : nullptr;
    bool bStarted = false;
    int nResult = 0;
    // 4. Staves and systems over the bits after the header and its palette.
    const auto* pBits = reinterpret_cast<const std::uint8_t*>(pHeader) + pHeader->biSize + 2 * sizeof(RGBQUAD);
    const int nFound = FindStaves(*this, pBits);
    int nSkew = nFound && Staves() ? Staves()->skew : 0;
    if (nSkew != 0 && request.nFirstAttempt && Staves()->count < 2)
        nSkew = CheckLoneStaveSkew(nSkew, m_runPage);
    if (nSkew != 0 && request.nFirstAttempt)
        nSkew = RefineStaveSkew(nSkew, m_runPage);
    // Thin lines on a turned page make no long runs, and staff detection
    // finds no stave (or one) to measure the skew by; lines whose runs break
    // at every step of a row give some staves, drifting, but too few to agree
    // on a direction: the rows' runs tell it.
    if (nSkew == 0 && request.nFirstAttempt &&
        (!nFound || !Staves() || Staves()->count < 2 || AnyStaveDrifts(*Staves())))
        nSkew = EstimateRowSkew(m_runPage);
    if (nSkew != 0 && request.nFirstAttempt) {
        // 5. Reported back: the worker turns the page and runs it again.
        request.nReportedSkew = nSkew;
    } else if (nFound && Staves() && pResult) {
        // 6. The page in the page result, its barlines and systems.
        pResult->StartPage(request.strFileName, request.nPageNumber, format, nDpi);
        bStarted = true;
        if (GetBarlines(*this)) {
            pResult->AddSystems(*Staves());
            // 7. Barline alignment.
            AlignSystemBarlines(*this, *pResult);
            // 8. Barline items.
            AddBarlineItems(*this);
            // 9. Ossias.
            if (GetAppSettingBool(kSettingRecogniseOssias) && Staves())
                OssiaPass(*Staves(), m_pBarlines, pResult);
            // 10. Symbols.
            nResult = RecognizeSigns(*this, request, pProgress) != 0 ? 1 : 0;
        }
    }
    // 11.
    if (bStarted)
        pResult->FinishPage();
    ResetPage();
    delete m_pOcr;
    m_pOcr = nullptr;
    FreePageBuffers();
    return nResult;
}

} // namespace bv
