// View hints that the MIDI model sends to the document's MIDI views.
#pragma once

#include "AfxObject.h"

namespace bv {

class CMidiPart;
class CMidiTrack;

enum MidiViewHint : int {
    MIDIHINT_TRACK_REMOVING = 4,
    MIDIHINT_TRACK_REMOVED = 5,
    MIDIHINT_TRACK_INSERTED = 6,
    MIDIHINT_PART_REMOVING = 7,
    MIDIHINT_PART_REMOVED = 8,
    MIDIHINT_PART_INSERTED = 9,
    MIDIHINT_SELECTION = 10,
    MIDIHINT_TRACK_INSTRUMENTS = 19,
};

class CMidiPartInsertHint : public CObject
{
public:
    explicit CMidiPartInsertHint(CMidiPart* pPart) : m_pPart(pPart) {}
    CMidiPart* m_pPart;
};

class CMidiPartRemoveHint : public CObject
{
public:
    CMidiPartRemoveHint(CMidiPart* pPart, int nId) : m_pPart(pPart), m_nId(nId) {}
    CMidiPart* m_pPart;
    int m_nId;
};

class CMidiTrackInsertHint : public CObject
{
public:
    explicit CMidiTrackInsertHint(CMidiTrack* pTrack) : m_pTrack(pTrack) {}
    CMidiTrack* m_pTrack;
};

class CMidiTrackRemoveHint : public CObject
{
public:
    CMidiTrackRemoveHint(CMidiTrack* pTrack, int nId) : m_pTrack(pTrack), m_nId(nId) {}
    CMidiTrack* m_pTrack;
    int m_nId;
};

} // namespace bv
