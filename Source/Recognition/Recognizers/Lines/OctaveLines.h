// Octave lines: a short text starting with 8 (or a g, as text engines read
// it) followed by a dashed line above or below a stave, ending in a hook.
// The search chains short dashes in the bands above and below each stave,
// reads the text at the start of each chain and keeps the lines whose hook
// and side agree; the kept lines are emitted into the page result and
// answer the other recognisers' overlap questions until the page's reset.
#pragma once

#include "AfxGeometry.h"
#include "Recognition/PageStructure/RleImage.h"
#include "Recognition/PageStructure/StaveList.h"

#include <cstdint>
#include <utility>
#include <vector>

namespace bv {

class CPageRecognizer;
class CRecogPageResult;
class IScoreProgress;

struct OctaveLine
{
    // Left to right.
    std::vector<CRect> dashes;
    // Left, top and bottom of the text read; right at the last dash's right
    // edge less one line spacing.
    CRect rect{0, 0, 0, 0};
    // -1 marks a rejected line.
    std::int32_t stave = -1;
    // 1 the hook points down (a line above its stave), -1 up (below it), 0
    // no hook.
    std::int32_t hook = 0;
};

class OctaveLineList
{
public:
    OctaveLineList(CRleImage* pRunPage, CPageRecognizer* pRecognizer);
    ~OctaveLineList();
    OctaveLineList(const OctaveLineList&) = delete;
    OctaveLineList& operator=(const OctaveLineList&) = delete;

    // Empties the dashes, chains and lines.
    void Clear();
    // Searches the bands above and below every stave of the list; a
    // cancelled progress ends the search, keeping what was found.
    void FindAll(const StaveList* pStaves, IScoreProgress* pProgress);
    void Emit(CRecogPageResult& result, int nSlot) const;
    bool Overlaps(const CRect& r) const;
    // Buffer i (0 or 1) with room for at least n values.
    std::int16_t* WorkBuffer(int i, int n);

    const std::vector<OctaveLine>& Lines() const { return m_lines; }

    // The steps of the search, on the stave chosen by SetStave.
    bool SetStave(int k);
    void ScanBand(const CRect& band);
    void ChainDashes();
    void ReadTexts();
    int HookDirection(const OctaveLine& line);
    void Validate();

    const std::vector<CRect>& Dashes() const { return m_dashes; }
    const std::vector<std::vector<CRect>>& Chains() const { return m_chains; }
    std::vector<OctaveLine>& MutableLines() { return m_lines; }

private:
    void CollectDash(std::vector<std::uint8_t>& mask, int nRowBytes, const CRect& band, int x0, int y0);
    // The y of stave k's top line at column x; false without the stave.
    bool TopLineAt(int k, int x, int& y, int& nHeight) const;

    CPageRecognizer* m_pRecognizer = nullptr;
    CRleImage* m_pRunPage = nullptr;

    // The stave being searched.
    const StaveRecord* m_pStave = nullptr;
    const RlePageInfo* m_pPage = nullptr;
    std::int32_t m_nHeight = 0;
    double m_dSlope = 0.0;

    const StaveList* m_pStaves = nullptr;
    std::int32_t m_nStaves = 0;
    std::int32_t m_nCurrent = -1;

    std::vector<CRect> m_dashes;
    // The pixels of a dash still to be looked around.
    std::vector<std::pair<int, int>> m_open;
    std::vector<std::vector<CRect>> m_chains;
    std::vector<OctaveLine> m_lines;

    std::int16_t* m_pBuffers[2] = {nullptr, nullptr};
    std::int32_t m_nCapacity[2] = {0, 0};
};

} // namespace bv
