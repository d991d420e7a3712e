/*
 * Finds dashed octave lines around the staves and keeps them for the page result and for overlap
 * questions. FindAll takes the staves in turn: SetStave loads the geometry the later steps share,
 * and ScanBand searches the strip above and the strip below. There ink becomes a bit mask, then
 * dashes, then chains, and a chain whose start reads as 8 or g becomes a line. Validate comes
 * last, since the strip between two staves can be searched from both. Lines pile up until Clear,
 * so a fresh search needs that call first.
 */
#include "OctaveLines.h"

#include "Recognition/PageRecognizer/LocExc.h"
#include "Recognition/PageRecognizer/PageRecognizer.h"
#include "Recognition/PageResult/RecogPageResult.h"
#include "Recognition/PageRecognizer/StaveParams.h"
#include "Score/Model/ScoreServices.h"

#include <algorithm>
#include <cstdlib>

namespace bv {

OctaveLineList::OctaveLineList(CRleImage* pRunPage, CPageRecognizer* pRecognizer)
    : m_pRecognizer(pRecognizer), m_pRunPage(pRunPage)
{
}

OctaveLineList::~OctaveLineList()
{
    for (std::int16_t*& p : m_pBuffers) {
        delete[] p;
        p = nullptr;
    }
}

void OctaveLineList::Clear()
{
    m_dashes.clear();
    m_chains.clear();
    m_lines.clear();
}

// The buffer only grows. A fresh one is zeroed and drops the old values, while a reused one keeps
// what the last user left; a pointer handed out earlier dies when the same buffer grows.
std::int16_t* OctaveLineList::WorkBuffer(int i, int n)
{
    if (i < 0 || i > 1)
        return nullptr;
    if (m_nCapacity[i] < n || !m_pBuffers[i]) {
        const int nSize = std::max(n, 1);
        // Allocated before the old buffer is freed, so a failed allocation leaves the members
        // valid.
        std::int16_t* p = new std::int16_t[std::size_t(nSize)]();
        delete[] m_pBuffers[i];
        m_pBuffers[i] = p;
        m_nCapacity[i] = nSize;
    }
    return m_pBuffers[i];
}

// Extrapolates the top line from the first sample along the stave's slope: 500 columns to the
// right at slope 0.01 add 5 rows. On false the outputs are untouched.
bool OctaveLineList::TopLineAt(int k, int x, int& y, int& nHeight) const
{
    if (!m_pStaves || k < 0 || k >= m_nStaves)
        return false;
    const StaveRecord& record = m_pStaves->records[k];
    CStaveParams local;
    const CStaveParams* pParams = nullptr;
    CLocStave* pStave = k < kStaveSlots ? m_pRecognizer->StavePtr(k) : nullptr;
    // The recogniser's own parameters are used only when they were set up from this very record;
    // otherwise a local set is built, and a record that Init throws on answers false.
    if (pStave && pStave->m_params.m_nInitialised && pStave->m_params.m_pStave == &record) {
        pParams = &pStave->m_params;
    } else {
        try {
            local.Init(&record, m_pPage, 0, 0, 0);
        } catch (const CLocExc&) {
            return false;
        }
        pParams = &local;
    }
    if (record.SampleCount() < 1)
        return false;
    y = int((x - record.w[kSwLeft]) * pParams->m_dSlope) + record.FirstSample()[2];
    nHeight = pParams->m_nHeight;
    return true;
}

// Loads the record, height and slope that the search steps read. On false the members still
// describe the stave chosen before, so the caller must skip the steps.
bool OctaveLineList::SetStave(int k)
{
    if (!m_pStaves || k < 0 || k >= m_nStaves)
        return false;
    const StaveRecord& record = m_pStaves->records[k];
    if (record.SampleCount() < 2 || SampleLineCount(record.FirstSample()) < 1)
        return false;
    CStaveParams local;
    try {
        local.Init(&record, m_pPage, 0, 0, 0);
    } catch (const CLocExc&) {
        return false;
    }
    CLocStave* pStave = k < kStaveSlots ? m_pRecognizer->StavePtr(k) : nullptr;
    // Both choices are lvalues of one type, so this binds without a copy; the height and slope are
    // copied out below before local goes away.
    const CStaveParams& params =
        pStave && pStave->m_params.m_nInitialised && pStave->m_params.m_pStave == &record ? pStave->m_params : local;
    m_pStave = &record;
    m_nHeight = params.m_nHeight;
    m_dSlope = params.m_dSlope;
    m_nCurrent = k;
    return true;
}

// The list pointer is kept, and Validate reads it again through TopLineAt, so the list must stay
// alive as long as those calls are made.
void OctaveLineList::FindAll(const StaveList* pStaves, IScoreProgress* pProgress)
{
    m_pStaves = pStaves;
    m_nStaves = pStaves ? std::clamp(pStaves->count, 0, kMaxStaves) : 0;
    m_pPage = m_pRecognizer->m_pPageInfo;
    if (pProgress)
        pProgress->BeginSubRange(std::max(m_nStaves, 1));
    const int nPageHeight = m_pRecognizer->PageHeight();
    for (int k = 0; k < m_nStaves; ++k) {
        if (SetStave(k)) {
            const StaveRecord& record = *m_pStave;
            const int left = record.w[kSwLeft], right = record.w[kSwRight];
            const int H = m_nHeight;
            auto topAt = [&](int x) { return int((x - left) * m_dSlope) + record.FirstSample()[2]; };
            const int middle = (left + right) / 2;

            CRect upper(left, 0, right, topAt(middle));
            // A first stave, or one whose split value is set, has no neighbour above to bound the
            // strip, so two stave heights are taken instead.
            const bool bFirst = k == 0 || (record.w[kSwSplit] != 0);
            int yAbove = 0, hAbove = 0;
            if (bFirst || !TopLineAt(k - 1, left, yAbove, hAbove))
                upper.top = std::max(0, topAt(left) - 2 * H);
            else
                upper.top = yAbove + hAbove;
            if (upper.Height() > 0)
                ScanBand(upper);

            CRect lower(left, topAt(middle) + H, right, 0);
            const bool bLast = k == m_nStaves - 1 || pStaves->records[k + 1].w[kSwSplit] != 0;
            int yBelow = 0, hBelow = 0;
            // Measured from the top line, so three heights reach two below the stave: with the top
            // at 400 and a height of 80 the strip runs from about 480 to 640.
            if (bLast || !TopLineAt(k + 1, left, yBelow, hBelow))
                lower.bottom = std::min(nPageHeight, topAt(left) + 3 * H);
            else
                lower.bottom = yBelow;
            if (lower.Height() > 0)
                ScanBand(lower);
        }
        if (pProgress) {
            pProgress->Step(1);
            // A cancelled search still closes its progress range and validates, so the lines kept
            // so far obey the same rules as after a full run.
            if (pProgress->IsCancelled()) {
                pProgress->EndSubRange();
                Validate();
                return;
            }
        }
    }
    if (pProgress)
        pProgress->EndSubRange();
    Validate();
}

// Copies the strip's ink into a mask with one bit per pixel, so that a collected dash can be
// erased without touching the page. It expects m_dashes and m_chains to be empty and leaves them
// so.
void OctaveLineList::ScanBand(const CRect& bandIn)
{
    CRect band = bandIn;
    m_pRunPage->ClipRectInt(band);
    if (!m_pStave || band.Width() <= 0 || band.Height() <= 0)
        return;
    const int w = band.Width(), h = band.Height();
    const int nRowBytes = (w + 7) / 8;
    std::vector<std::uint8_t> mask(std::size_t(nRowBytes) * std::size_t(h), 0);
    for (int y = 0; y < h; ++y) {
        std::uint8_t* row = mask.data() + std::size_t(y) * nRowBytes;
        std::int16_t x = std::int16_t(band.left);
        while (x < band.right) {
            std::int16_t pos = x, end = 0;
            const int colour = m_pRunPage->RowRunAt(&pos, &end, band.top + y);
            // A run that does not advance would loop for ever.
            if (end <= x)
                break;
            if (colour == 0) {
                // The run may begin left of the strip or end right of it, so both ends are cut to
                // the strip.
                const int from = std::max<int>(pos, band.left) - band.left;
                const int to = std::min<int>(end, band.right) - band.left;
                // Bit c of byte c / 8 is column c: the whole bytes of the run
                // at once.
                int c = from;
                for (; c < to && (c & 7) != 0; ++c)
                    row[c >> 3] |= std::uint8_t(1u << (c & 7));
                for (; c + 8 <= to; c += 8)
                    row[c >> 3] = 0xFF;
                for (; c < to; ++c)
                    row[c >> 3] |= std::uint8_t(1u << (c & 7));
            }
            x = end;
        }
    }
    for (int y = 0; y < h; ++y) {
        const std::uint8_t* row = mask.data() + std::size_t(y) * nRowBytes;
        for (int x = 0; x < w; ++x) {
            // Paper, a byte at a time (a dash taken clears its bits).
            if ((x & 7) == 0 && row[x >> 3] == 0) {
                // Together with the loop's own increment this moves to the next byte. The padding
                // bits of the last byte are never set, so they cannot seed a dash.
                x += 7;
                continue;
            }
            if (row[x >> 3] & (1u << (x & 7)))
                CollectDash(mask, nRowBytes, band, x, y);
        }
    }
    // ChainDashes compares a dash only with the last one of each chain, so dashes must arrive from
    // left to right.
    std::stable_sort(m_dashes.begin(), m_dashes.end(),
                     [](const CRect& a, const CRect& b) { return a.left < b.left; });
    ChainDashes();
    ReadTexts();
    m_chains.clear();
    m_dashes.clear();
}

// Fills one connected piece of ink, clearing its bits so that the scan does not meet it again, and
// keeps its bounds only when it is low enough for a dash.
void OctaveLineList::CollectDash(std::vector<std::uint8_t>& mask, int nRowBytes, const CRect& band, int x0, int y0)
{
    const int w = band.Width(), h = band.Height();
    auto set = [&](int x, int y) {
        return (mask[std::size_t(y) * nRowBytes + (x >> 3)] >> (x & 7)) & 1u;
    };
    // The dash is the ink 8-connected to (x0, y0), taken a row's run at a
    // time: a run's neighbours lie in the rows above and below it, one
    // column wider on each side. Its bounds do not depend on the order.
    std::vector<std::pair<int, int>>& open = m_open;
    open.clear();
    open.emplace_back(x0, y0);
    int minX = x0, maxX = x0, minY = y0, maxY = y0;
    while (!open.empty()) {
        // A copy, because the entry is popped on the next line.
        const auto [x, y] = open.back();
        open.pop_back();
        // Two runs can seed the same neighbour, which may have been cleared since it was pushed.
        if (!set(x, y))
            continue;
        int left = x, right = x;
        while (left > 0 && set(left - 1, y))
            --left;
        while (right + 1 < w && set(right + 1, y))
            ++right;
        std::uint8_t* row = mask.data() + std::size_t(y) * nRowBytes;
        for (int c = left; c <= right; ++c)
            row[c >> 3] &= std::uint8_t(~(1u << (c & 7)));
        minX = std::min(minX, left);
        maxX = std::max(maxX, right);
        minY = std::min(minY, y);
        maxY = std::max(maxY, y);
        for (const int ny : {y - 1, y + 1}) {
            if (ny < 0 || ny >= h)
                continue;
            // One seed per run of ink the row holds beside this run.
            bool bInRun = false;
            // One column wider on each side, so that diagonal contact counts.
            for (int nx = std::max(left - 1, 0); nx <= std::min(right + 1, w - 1); ++nx) {
                const bool bSet = set(nx, ny) != 0;
                if (bSet && !bInRun)
                    open.emplace_back(nx, ny);
                bInRun = bSet;
            }
        }
    }
    const int s = m_pStave->w[kSwSpacing];
    // With a spacing of 20 a dash may be at most 10 rows high. Pieces on the strip's first row or
    // its last two rows are dropped, as the edge may have cut them off something taller.
    if (maxY - minY + 1 < s / 2 + 1 && minY > 0 && maxY < h - 2)
        m_dashes.emplace_back(band.left + minX, band.top + minY, band.left + maxX + 1, band.top + maxY + 1);
}

// Appends each dash to the first chain whose last dash resembles it, else starts a new chain.
// Without a stave the spacing is 0, the gap test fails and nothing joins.
void OctaveLineList::ChainDashes()
{
    const int s = m_pStave ? m_pStave->w[kSwSpacing] : 0;
    for (const CRect& r : m_dashes) {
        const int w = r.Width(), h = r.Height();
        // Specks go: a 2 by 2 piece is dropped, a 2 by 3 piece is kept.
        if (w <= 1 || h <= 1 || w * h <= 4)
            continue;
        bool bJoined = false;
        for (std::vector<CRect>& chain : m_chains) {
            const CRect& d = chain.back();
            const int dw = d.Width(), dh = d.Height();
            const int gap = r.left - d.right;
            // Each side plus 2 must stay under twice the other's side plus 2, so a dash 10 wide
            // accepts followers 5 to 21 wide. The gap must be positive and below both two spacings
            // and three times the new dash's width.
            if (h + 2 < 2 * dh + 4 && w + 2 < 2 * dw + 4 && dh + 2 < 2 * h + 4 && dw + 2 < 2 * w + 4 &&
                std::abs(d.top - r.top) < dh && gap > 0 && gap < 2 * s && gap < 3 * w) {
                chain.push_back(r);
                bJoined = true;
                break;
            }
        }
        if (!bJoined)
            m_chains.push_back({r});
    }
    // A lone dash has no follower to show a dashed line.
    m_chains.erase(std::remove_if(m_chains.begin(), m_chains.end(),
                                  [](const std::vector<CRect>& c) { return c.size() < 2; }),
                   m_chains.end());
}

// Reads the text around the first dash of each chain, with the window reaching twice as far left
// as to the other sides because the text stands before the dashes. At most one line comes from a
// chain, from the first result that starts with 8 or g.
void OctaveLineList::ReadTexts()
{
    if (!m_pStave)
        return;
    const int t = m_pStave->w[kSwColumnBlack];
    const int s = m_pStave->w[kSwSpacing];
    for (const std::vector<CRect>& chain : m_chains) {
        const CRect& first = chain.front();
        CRect window(first.left - 6 * t, first.top - 3 * t, first.right + 3 * t, first.bottom + 3 * t);
        m_pRecognizer->ClipCRectToPage(window);
        if (window.IsRectEmpty())
            continue;
        std::unique_ptr<CTextOcr> pOcr = CreateTextOcr(m_pRecognizer->m_pNets, nullptr);
        if (!pOcr)
            continue;
        pOcr->RecognizeRegion(m_pRecognizer->m_pageImages, window);
        for (const CharacterResult& result : pOcr->GetSymbolResults()) {
            const CString& text = result.Recognized;
            if (text.IsEmpty() || (text[0] != '8' && text[0] != 'g'))
                continue;
            OctaveLine line;
            line.rect = result.rect;
            line.rect.right = chain.back().right - s;
            line.dashes = chain;
            line.stave = m_nCurrent;
            // Comes after the dashes are copied in, since HookDirection reads them from the line.
            line.hook = HookDirection(line);
            m_lines.push_back(std::move(line));
            break;
        }
    }
}

// Measures the ink in a window one spacing wide around the last dash's right edge, two spacings
// deep below and above, and answers the side where it is tall enough.
int OctaveLineList::HookDirection(const OctaveLine& line)
{
    if (line.dashes.empty() || !m_pStave)
        return 0;
    const int s = m_pStave->w[kSwSpacing];
    const CRect& last = line.dashes.back();
    // The hook may be part of the last dash and stretch its bounds, so with three or more dashes
    // the one before it gives the level.
    const CRect& ref = line.dashes.size() < 3 ? last : line.dashes[line.dashes.size() - 2];
    const int x0 = last.right - s / 2, x1 = last.right + s / 2;
    auto largest = [&](int buffer, int top, int bottom, int& nHeight) {
        CRect window(x0, top, x1, bottom);
        m_pRecognizer->ClipCRectToPage(window);
        nHeight = window.Height();
        if (window.IsRectEmpty())
            return 0;
        const ShortRect r{std::int16_t(window.left), std::int16_t(window.top), std::int16_t(window.right),
                          std::int16_t(window.bottom)};
        std::int16_t lo = 0, hi = 0, mean = 0;
        std::int16_t* pCounts = WorkBuffer(buffer, window.Width());
        m_pRunPage->ColumnProfile(r, &lo, &hi, &mean, pCounts, m_pRunPage->m_pColumnRuns, nullptr);
        return int(hi);
    };
    int nBelow = 0, nAbove = 0;
    const int b = largest(0, ref.bottom, ref.bottom + 2 * s, nBelow);
    const int a = largest(1, ref.top - 2 * s, ref.top, nAbove);
    // More than a third of the window's clipped height is needed: 14 rows out of 40. When both
    // sides pass, the larger wins and a tie goes to below.
    const bool bBelow = b > nBelow / 3;
    const bool bAbove = a > nAbove / 3;
    if (bBelow && bAbove)
        return b >= a ? 1 : -1;
    if (bBelow)
        return 1;
    if (bAbove)
        return -1;
    return 0;
}

// Rejects lines by setting their stave to -1 and erases them afterwards, so that indices and
// references stay valid during the pair loop.
void OctaveLineList::Validate()
{
    for (OctaveLine& line : m_lines) {
        int top = 0, height = 0;
        if (line.stave < 0 || !TopLineAt(line.stave, line.rect.left, top, height)) {
            line.stave = -1;
            continue;
        }
        // An upward hook needs the line wholly under its stave, a downward one wholly above it. A
        // line without a hook has no side to test and stays.
        if (line.hook == -1 && line.rect.top < top + height)
            line.stave = -1;
        else if (line.hook == 1 && line.rect.bottom > top)
            line.stave = -1;
    }
    auto removeRejected = [this]() {
        m_lines.erase(std::remove_if(m_lines.begin(), m_lines.end(), [](const OctaveLine& l) { return l.stave < 0; }),
                      m_lines.end());
    };
    removeRejected();
    auto distance = [this](const OctaveLine& line) {
        int top = 0, height = 0;
        TopLineAt(line.stave, line.rect.left, top, height);
        const int middle = (top + top + height) / 2;
        return std::abs(middle - (line.rect.top + line.rect.bottom) / 2);
    };
    for (std::size_t i = 0; i < m_lines.size(); ++i) {
        for (std::size_t j = i + 1; j < m_lines.size(); ++j) {
            OctaveLine& a = m_lines[i];
            OctaveLine& b = m_lines[j];
            if (a.stave < 0 || b.stave < 0 || a.stave == b.stave)
                continue;
            CRect common;
            if (!common.IntersectRect(&a.rect, &b.rect))
                continue;
            // The line nearer to its stave's middle wins: at distances 100 and 60 the first goes.
            // A tie also drops the first.
            if (distance(a) >= distance(b))
                a.stave = -1;
            else
                b.stave = -1;
        }
    }
    removeRejected();
}

void OctaveLineList::Emit(CRecogPageResult& result, int nSlot) const
{
    for (const OctaveLine& line : m_lines) {
        // A line for which no measure can be sought is left out of the result but stays in
        // m_lines.
        if (!result.SeekMeasure(nSlot, line.stave))
            continue;
        result.AddOctaveLine(nSlot, line.rect);
    }
}

// Tests the line's whole rectangle, from the text to its right end, so the gaps between dashes
// count as covered.
bool OctaveLineList::Overlaps(const CRect& r) const
{
    for (const OctaveLine& line : m_lines) {
        CRect common;
        if (common.IntersectRect(&r, &line.rect))
            return true;
    }
    return false;
}

} // namespace bv
