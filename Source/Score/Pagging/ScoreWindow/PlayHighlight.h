// The hint object of update hint 1: a note starts or stops sounding. The
// playback posts it to the document's views on the GUI thread; the playback
// adds what else it needs to carry about the played entry.
#pragma once

#include "AfxObject.h"

namespace bv {

class CNoteBaseChunk;

class CPlayHighlight : public CObject
{
public:
    CPlayHighlight(CNoteBaseChunk* pChunk, bool bOn) : m_pChunk(pChunk), m_bOn(bOn) {}
    ~CPlayHighlight() override = default;

    // The score note of the played note's first piece; null when none.
    CNoteBaseChunk* GetChunk() const { return m_pChunk; }
    // True when the note starts sounding.
    bool IsOn() const { return m_bOn; }

private:
    CNoteBaseChunk* m_pChunk = nullptr;
    bool m_bOn = false;
};

} // namespace bv
