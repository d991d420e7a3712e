/*
 * Gives the dynamic and pedal marks their code, six-number prototype and limit through Set in the
 * constructors, and writes the items each one has collected to the page result. Both EmitAll
 * versions sort first, seek a measure once per run of equal keys, and add the items of that run
 * only if the seek succeeded. The code set in the constructor decides the kind that is written.
 */
#include "Symbols.h"

#include "Recognition/RecogPageResult.h"

namespace bv {

int CSymbol::MatchComponent(const CRect&, int, const CDynamicRecognizer&)
{
    return -1;
}

// Keeps at most six values. A shorter list leaves the remaining places as they were, which in a
// constructor means zero.
void CSymbol::Set(int nCode, std::initializer_list<int> prototype, int nLimit)
{
    m_nCode = nCode;
    int k = 0;
    for (int v : prototype) {
        if (k < 6)
            m_prototype[k++] = v;
    }
    m_nLimit = nLimit;
}

// Codes 16509 to 16514 map in order to 4 to 9, while 16558 lies outside that row. A 0 makes
// EmitAll add nothing.
int CDynamicSymbol::ChunkType() const
{
    switch (m_nCode) {
    case 16509:
        return 4;
    case 16510:
        return 5;
    case 16511:
        return 6;
    case 16512:
        return 7;
    case 16513:
        return 8;
    case 16514:
        return 9;
    case 16558:
        return 15;
    default:
        return 0;
    }
}

void CDynamicSymbol::EmitAll(CRecogPageResult& result, int nSlot)
{
    // The loop compares each key only with the one before it, so equal keys must stand together
    // first.
    CLocMgr::SelectionSort();
    const int nType = ChunkType();
    bool bPlaced = false;
    for (int i = 0; i < GetCount(); ++i) {
        // Keys 3, 3, 5 give two seeks; the second item reuses the first one's answer.
        if (i == 0 || m_items[i]->key != m_items[i - 1]->key)
            bPlaced = result.SeekMeasure(nSlot, m_items[i]->key);
        if (bPlaced && nType != 0)
            result.AddDynamic(nSlot, m_items[i]->rect, nType);
    }
}

CDynamicPPPP::CDynamicPPPP(CPageRecognizer* p) : CDynamicSymbol(p)
{
}
CDynamicPPP::CDynamicPPP(CPageRecognizer* p) : CDynamicSymbol(p)
{
}
CDynamicPP::CDynamicPP(CPageRecognizer* p) : CDynamicSymbol(p)
{
    Set(16509, {290, 163, 21, 8, 0, 1}, 60);
}
CDynamicP::CDynamicP(CPageRecognizer* p) : CDynamicSymbol(p)
{
    Set(16510, {265, 136, 66, 21, 0, 7}, 60);
}
CDynamicMP::CDynamicMP(CPageRecognizer* p) : CDynamicSymbol(p)
{
    Set(16511, {287, 178, 59, 12, 0, 1}, 50);
}
CDynamicFP::CDynamicFP(CPageRecognizer* p) : CDynamicSymbol(p)
{
    Set(16558, {257, 85, 64, 27, 1, 7}, 55);
}
CDynamicMF::CDynamicMF(CPageRecognizer* p) : CDynamicSymbol(p)
{
    Set(16512, {253, 137, 88, 28, 1, 6}, 62);
}
CDynamicF::CDynamicF(CPageRecognizer* p) : CDynamicSymbol(p)
{
    Set(16513, {297, 259, 23, 24, 0, 12}, 50);
}
// The second prototype of ff belongs to its matcher.
CDynamicFF::CDynamicFF(CPageRecognizer* p) : CDynamicSymbol(p)
{
    Set(16514, {265, 156, 11, 12, 0, 4}, 25);
}
CDynamicFFF::CDynamicFFF(CPageRecognizer* p) : CDynamicSymbol(p)
{
}
CDynamicFFFF::CDynamicFFFF(CPageRecognizer* p) : CDynamicSymbol(p)
{
}
CDynamicSF::CDynamicSF(CPageRecognizer* p) : CDynamicSymbol(p)
{
    Set(16516, {262, 170, 59, 17, 0, 6}, 60);
}
CDynamicSFZ::CDynamicSFZ(CPageRecognizer* p) : CDynamicSymbol(p)
{
    Set(16517, {285, 158, 34, 11, 0, 2}, 20);
}

CPedalPed::CPedalPed(CPageRecognizer* p) : CPedalSymbol(p)
{
    Set(16532, {278, 167, 25, 13, 0, 5}, 45);
}

CPedalStar::CPedalStar(CPageRecognizer* p) : CPedalSymbol(p)
{
    Set(16533, {227, 8, 5, 2, 0, 0}, 35);
}

void CPedalSymbol::EmitAll(CRecogPageResult& result, int nSlot)
{
    CLocMgr::SelectionSort();
    bool bPlaced = false;
    for (int i = 0; i < GetCount(); ++i) {
        if (i == 0 || m_items[i]->key != m_items[i - 1]->key)
            bPlaced = result.SeekMeasure(nSlot, m_items[i]->key);
        // The flag tells the two pedal signs apart: true for 16532, false for the star.
        if (bPlaced)
            result.AddPedal(nSlot, m_items[i]->rect, m_nCode == 16532);
    }
}

} // namespace bv
