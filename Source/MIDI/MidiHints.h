// View hints that the MIDI model sends to the document's MIDI views.
#pragma once

#include "AfxObject.h"

namespace bv {

class CMidiPart;
class CMidiTrack;
class CMidiTrackEvent;
class IMidiNoteChunk;

enum MidiViewHint : int {
    MIDIHINT_PLAY_HIGHLIGHT = 1,
    MIDIHINT_PLAY_TIME = 2,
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

// View hint 1, sent by playback to every view of the document: a note
// starts (on) or stops sounding.
class CPlayHighlight : public CObject
{
public:
    CPlayHighlight(IMidiNoteChunk* pChunk, bool bOn) : m_pChunk(pChunk), m_bOn(bOn) {}

    // The score note linked to the played note's first piece; null when none.
    IMidiNoteChunk* GetChunk() const { return m_pChunk; }
    bool IsOn() const { return m_bOn; }

    // The played entry: its played time and message index, and the event
    // (for a note-off, its note).
    int time = 0;
    int index = 1;
    CMidiTrackEvent* event = nullptr;

private:
    IMidiNoteChunk* m_pChunk = nullptr;
    bool m_bOn = false;
};

} // namespace bv
