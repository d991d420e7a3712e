// The page-building pass of a part: bars into lines by width, lines into
// pages by height, or the whole part as one continuous line.
#include "Score/Model/SystemManager.h"

#include "Score/Chunks/FrameChunks.h"
#include "Score/Model/ChunkHitRect.h"
#include "Score/Model/PageFormat.h"
#include "Score/Model/PageLayout.h"
#include "Score/Model/Part.h"
#include "Score/Model/Score.h"
#include "Score/Model/Staff.h"
#include "Score/Model/System.h"
#include "Score/Model/SystemLayout.h"

#include <algorithm>
#include <limits>

namespace bv {

namespace {

std::int32_t PassClampInt32(std::int64_t n)
{
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(n, std::numeric_limits<std::int32_t>::min(),
                                                              std::numeric_limits<std::int32_t>::max()));
}

// A null bar and a bar without a begin barline both read as 0, which LayoutPages takes as neither
// forcing nor forbidding a line break.
int PassBreakSetting(const CSystem* pBar)
{
    const CBarlineChunk* pBarline = pBar ? pBar->GetBeginBarline() : nullptr;
    return pBarline ? pBarline->GetParameter(2) : 0;
}

// The first operand is widened so that the subtractions run in 64 bits. Margins wider than the
// page give a negative width; a line still gets at least one bar, because a bar is added before
// the width is tested.
std::int64_t PassUsableWidth(const PageFormat& format)
{
    return std::int64_t(format.width) - format.leftMargin - format.rightMargin;
}

} // namespace

void CSystemManager::LayoutPages(std::vector<PageLayout*>& pages, PageFormatList& formats, bool bContinuous)
{
    const std::size_t nHeld = pages.size();
    for (PageLayout* pPage : pages)
        delete pPage;
    pages.clear();
    pages.reserve(nHeld + 1);

    CScore* pScore = m_pPart ? m_pPart->GetScore() : nullptr;
    ScoreLayoutPools* pPools = pScore ? &pScore->GetLayoutPools() : nullptr;
    StaffSnapshotPool* pSnapshots = pPools ? &pPools->snapshots : nullptr;
    const int nBars = GetSystemCount();

    std::int64_t nTotal = 0;
    for (const CSystem* pBar : m_bars)
        nTotal += pBar->GetNominalWidth();
    if (nBars > 0)
        nTotal += std::int64_t(m_bars.front()->GetParam(SYSPARAM_RIGHT_INDENT)) +
                  m_bars.front()->GetParam(SYSPARAM_LEFT_INDENT);

    formats.Rewind();
    PageFormat format = formats.NextPageFormat();
    std::int64_t nUsable = 0;
    if (bContinuous) {
        // The page is made as wide as all bars plus its margins; the clamp keeps a sum above
        // 2147483647 from wrapping to a negative width.
        format.width = PassClampInt32(nTotal + format.leftMargin + format.rightMargin);
        nUsable = nTotal;
    } else {
        nUsable = PassUsableWidth(format);
    }
    auto* pPage = new PageLayout(format, 0, m_pPart, pPools);
    pages.push_back(pPage);
    if (m_pPart && m_pPart->GetParam(PARTPARAM_HEADING0) != 0)
        pPage->SetHeadingSpace(kHeadingSpace);
    if (m_pPart && m_pPart->GetParam(PARTPARAM_HEADING1) != 0)
        pPage->SetSubheadingSpace(kSubheadingSpace);

    std::vector<SystemLayout*> lines;
    SystemLayout* pOpen = nullptr;
    int nNextPage = 1;
    for (int n = 1; n <= nBars; ++n) {
        if (!pOpen) {
            pOpen = new SystemLayout(pSnapshots);
            lines.push_back(pOpen);
        }
        pOpen->AddSystem(m_bars[static_cast<std::size_t>(n - 1)]);
        const std::int64_t nUsed = pOpen->GetUsedWidth();
        // Asked again after a page change, so nUsable is captured by reference. With 1000 usable,
        // 900 used and a next bar of 150, 1050 exceeds 1000 and the line closes. A next bar set to
        // 2 stays on the line regardless; 1 forces the break, except that the continuous layout
        // heeds it only with bBreakAlways.
        auto closes = [&](bool bBreakAlways) {
            if (n == nBars)
                return true;
            const CSystem* pNext = m_bars[static_cast<std::size_t>(n)];
            const int nBreak = PassBreakSetting(pNext);
            if (nBreak != 2 && nUsed + pNext->GetUnbreakableWidth() > nUsable)
                return true;
            return nBreak == 1 && (bBreakAlways || !bContinuous);
        };
        if (!closes(false))
            continue;
        if (pPage->AddLine(pOpen)) {
            pOpen = nullptr;
            continue;
        }
        // The page refused the line, so the line moves to a new page, whose format may be wider.
        // If it no longer has to close there, it stays open and takes the next bar.
        format = formats.NextPageFormat();
        pPage = new PageLayout(format, nNextPage++, m_pPart, pPools);
        pages.push_back(pPage);
        nUsable = PassUsableWidth(format);
        if (closes(true)) {
            pPage->AddLine(pOpen);
            pOpen = nullptr;
        }
    }
    if (pOpen) {
        // Every line closes at the last bar; nothing is left open.
        lines.erase(std::remove(lines.begin(), lines.end(), pOpen), lines.end());
        delete pOpen;
    }

    if (bContinuous)
        pages.back()->FitHeightToContent();
    // Every staff is refreshed before the first one relinks its long chunks, and the bar offsets
    // are computed after both.
    for (CStaff* pStaff : m_staves)
        pStaff->Refresh();
    for (CStaff* pStaff : m_staves)
        pStaff->RelinkLongChunks();
    for (SystemLayout* pLine : lines)
        pLine->ComputeBarOffsets();
    if (m_pPart)
        m_pPart->AdvanceLayoutCounter();
    if (pScore)
        pScore->CollectPages();
}

} // namespace bv
