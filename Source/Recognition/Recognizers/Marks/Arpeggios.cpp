/*
 * Chains stacked pieces into tall boxes and later ties each box to nearby chords. AddPiece goes
 * first for the page's pieces, growing boxes and keeping a running tolerance. SetStaves then notes
 * which staves a box reaches. Emit walks the page's systems and staves, compares chords with those
 * boxes and zeroes the counts. The arrays are parallel, so one index selects a sign's box, flag,
 * chunk and stave span.
 */
#include "Arpeggios.h"

#include "Recognition/PageRecognizer/PageRecognizer.h"
#include "Recognition/PageResult/RecogPageResult.h"
#include "Score/Chunks/VerticalEventChunk.h"

#include <cmath>
#include <cstdlib>
#include <vector>

namespace bv {

namespace arpeggios {

// Top and bottom line of a stave record at column x; false without lines.
bool StaveEdges(const StaveRecord& stave, int x, int& top, int& bottom)
{
    return StaveEdgesAt(stave, x, top, bottom);
}

} // namespace arpeggios

ArpeggioCollector::ArpeggioCollector(CPageRecognizer* pRecognizer) : m_pRecognizer(pRecognizer) {}

void ArpeggioCollector::Reset()
{
    m_nCount = 0;
    m_nSecondCount = 0;
}

CRect ArpeggioCollector::Arpeggio(int i) const
{
    const std::int16_t* a = m_arpeggios[i];
    return CRect(a[0], a[1], a[2], a[3]);
}

bool ArpeggioCollector::AddPiece(const CRect& piece, int k)
{
    const int n = m_nCount;
    const double width = 2.0 * (piece.right - piece.left);
    // The mean is weighted by the number of arpeggios held, not by pieces. A first piece 6 wide
    // gives 12; a second 10 wide gives (12 + 20) / 2 = 16. With n at 0 the old value drops out, so
    // a new page starts afresh.
    m_dHorizontal = (n * m_dHorizontal + width) / (n + 1);
    m_dVertical = (n * m_dVertical + width) / (n + 1);
    const double t = m_dHorizontal;
    for (int i = 0; i < n; ++i) {
        std::int16_t* a = m_arpeggios[i];
        const bool leftsClose = std::abs(a[0] - piece.left) < t;
        // The piece sits above the sign when its bottom meets the sign's top. Only the vertical
        // edge moves; left and right stay those of the first piece.
        if (std::abs(a[1] - piece.bottom) < t && leftsClose) {
            a[1] = std::int16_t(piece.top);
        } else if (std::abs(a[3] - piece.top) < t && leftsClose) {
            a[3] = std::int16_t(piece.bottom);
        } else {
            continue;
        }
        SetStaves(k, i);
        return true;
    }
    if (n >= kMaxArpeggios)
        return false;
    std::int16_t* a = m_arpeggios[n];
    a[0] = std::int16_t(piece.left);
    a[1] = std::int16_t(piece.top);
    a[2] = std::int16_t(piece.right);
    a[3] = std::int16_t(piece.bottom);
    m_used[n] = 0;
    // A reused slot must not hand the previous page's chunk to AddArpeggio.
    m_chunks[n] = nullptr;
    m_nCount = std::int16_t(n + 1);
    SetStaves(k, n);
    return true;
}

void ArpeggioCollector::SetStaves(int k, int i)
{
    const std::int16_t* a = m_arpeggios[i];
    m_firstStave[i] = std::int16_t(k);
    m_lastStave[i] = std::int16_t(k);
    const StaveList* pStaves = m_pRecognizer ? m_pRecognizer->Staves() : nullptr;
    if (!pStaves)
        return;
    const int count = std::min<int>(pStaves->count, kMaxStaves);
    int top = 0, bottom = 0;
    // The grown box reaches the stave above when its top is over that stave's bottom line. The
    // span extends at most one stave each way from k.
    if (k > 0 && k - 1 < count && arpeggios::StaveEdges(pStaves->records[k - 1], a[0], top, bottom) &&
        a[1] < bottom)
        m_firstStave[i] = std::int16_t(k - 1);
    if (k + 1 < count && arpeggios::StaveEdges(pStaves->records[k + 1], a[0], top, bottom) && top < a[3])
        m_lastStave[i] = std::int16_t(k + 1);
}

bool ArpeggioCollector::Emit(CRecogPageResult& result, int nSlot)
{
    if (result.SystemCount() <= 0)
        return false;
    // Counts staves across systems, so it runs on the same numbering as the stave spans.
    int g = 0;
    std::vector<CVerticalEventChunk*> chords;
    for (int s = 0; s < result.SystemCount(); ++s) {
        if (!result.StepSystem(nSlot, s))
            return false;
        const int staves = result.CurrentStaveCount(nSlot);
        for (int m = 0; m < staves; ++m) {
            if (!result.StepMeasure(nSlot, m))
                return false;
            chords.clear();
            result.CollectVerticalEvents(nSlot, chords);
            for (CVerticalEventChunk* pChord : chords) {
                const int left = pChord->GetLeftExtent(), right = pChord->GetRightExtent();
                const int top = pChord->GetMinTop(), bottom = pChord->GetMaxBottom();
                for (int i = 0; i < m_nCount; ++i) {
                    const std::int16_t* a = m_arpeggios[i];
                    if (m_used[i] || (m_firstStave[i] != g && m_lastStave[i] != g))
                        continue;
                    // With a tolerance of 12 the chord's left edge must lie less than 18 pixels
                    // from the sign's right edge, and the two must overlap vertically.
                    if (!(std::abs(left - a[2]) < 1.5 * m_dHorizontal && right > a[2] && a[3] >= top &&
                          bottom >= a[1]))
                        continue;
                    // The chunk from an earlier stave is passed back in, so the call for the next
                    // stave knows it.
                    m_chunks[i] = result.AddArpeggio(nSlot, pChord, Arpeggio(i), m_chunks[i]);
                    m_used[i] = 1;
                    break;
                }
            }
            // The flag holds within one stave only; clearing it lets the same sign take a chord in
            // another stave.
            std::fill(m_used, m_used + kMaxArpeggios, std::uint8_t(0));
            ++g;
        }
    }
    m_nCount = 0;
    m_nSecondCount = 0;
    return true;
}

} // namespace bv
