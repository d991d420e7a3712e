// A chain of arpeggios for the arpeggio tests.
#pragma once

#include "Score/Chunks/ArpeggioChunk.h"
#include "Score/Chunks/RestChunk.h"
#include "Score/Chunks/VerticalEventChunk.h"
#include "Score/Model/ScoreTestSupport.h"

#include <vector>

namespace chunktest {

// One event at 8,000 with a rest and an arpeggio in each staff of the first
// bar of a new part of nStaves staves; the arpeggios chained top to bottom,
// the last one with an arrow.
inline std::vector<bv::CArpeggioChunk*> MakeArpeggioChain(scoretest::TestScoreDocument& doc, int nStaves)
{
    bv::CPart* pPart = scoretest::MakePart(doc, nStaves, 1);
    std::vector<bv::CArpeggioChunk*> chain;
    for (int s = 0; s < nStaves; ++s) {
        bv::CMeasure* pMeasure = pPart->GetManager()->GetSystem(0)->GetMeasure(s);
        bv::CVerticalEventChunk* pEvent = bv::InsertVerticalEvent(nullptr, pMeasure, 8000);
        bv::InsertRest(nullptr, pEvent, 0, 4);
        bv::CArpeggioChunk* pArpeggio = bv::InsertArpeggio(nullptr, pEvent, s == nStaves - 1 ? 1 : 0);
        pArpeggio->SetPitchRange(0x8008 - s, 0x8000 + s);
        if (!chain.empty())
            chain.back()->ConnectTo(pArpeggio, true);
        chain.push_back(pArpeggio);
    }
    return chain;
}

} // namespace chunktest
