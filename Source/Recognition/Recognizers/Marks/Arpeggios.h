// Arpeggio signs of a page: the wavy pieces the candidate dispatch accepts
// are chained into arpeggios, each noting the staves it reaches, and at the
// page's end attached to the chord right of them in every such stave.
#pragma once

#include "AfxGeometry.h"

#include <cstdint>

namespace bv {

class CArpeggioChunk;
class CPageRecognizer;
class CRecogPageResult;

class ArpeggioCollector
{
public:
    static constexpr int kMaxArpeggios = 100;

    explicit ArpeggioCollector(CPageRecognizer* pRecognizer);

    // Empties the collection (the end-of-page reset).
    void Reset();
    // Adds a piece found near stave k: it continues an arpeggio above or
    // below it, or starts a new one. False only when a new one would be
    // the 101st (the piece is lost).
    bool AddPiece(const CRect& piece, int k);
    // The first and last stave of arpeggio i, for a piece near stave k.
    void SetStaves(int k, int i);
    // Attaches every arpeggio to the chord right of it in each stave it
    // reaches, then empties the collection; false without systems or when
    // a cursor step fails.
    bool Emit(CRecogPageResult& result, int nSlot);

    int Count() const { return m_nCount; }
    CRect Arpeggio(int i) const;
    // Left, top, right, bottom of each arpeggio, Count() of them.
    const std::int16_t* Rects() const { return &m_arpeggios[0][0]; }
    int FirstStave(int i) const { return m_firstStave[i]; }
    int LastStave(int i) const { return m_lastStave[i]; }
    double HorizontalTolerance() const { return m_dHorizontal; }
    // Kept for the dispatcher; cleared with the count.
    std::int16_t m_nSecondCount = 0;

private:
    std::int16_t m_nCount = 0;
    double m_dHorizontal = 0;
    double m_dVertical = 0;
    std::int16_t m_arpeggios[kMaxArpeggios][4] = {};
    std::uint8_t m_used[kMaxArpeggios] = {};
    CArpeggioChunk* m_chunks[kMaxArpeggios] = {};
    std::int16_t m_firstStave[kMaxArpeggios] = {};
    std::int16_t m_lastStave[kMaxArpeggios] = {};
    CPageRecognizer* m_pRecognizer;
};

} // namespace bv
