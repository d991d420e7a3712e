// MidiFileReader: reads a Standard MIDI File (formats 0, 1 and 2, bare or
// wrapped as RIFF "RMID") into a sequence: parts, tracks, systems, measures,
// events and instruments, built directly without undo. All track chunks are
// read side by side in time order. The input is treated as hostile: every
// read is bounded by the loaded bytes and the systems a track may need are
// bounded too.
#pragma once

#include "MIDI/MidiByteBuffer.h"

#include "AfxString.h"
#include "AfxTypes.h"

#include <cstdint>
#include <vector>

namespace bv {

class CMidi;
class CMidiControlEvent;
class CMidiInstrument;
class CMidiMeasure;
class CMidiNote;
class CMidiSystem;
class CMidiTrack;
class CMidiTrackEvent;

// Resource strings of the file reader.
enum MidiFileReaderString : UINT {
    IDS_MIDI_WRONG_TRACK_HEADER = 310,
    IDS_MIDI_WRONG_STATUS = 311,
    IDS_MIDI_UNEXPECTED_END = 312,
    IDS_MIDI_OPEN_ERROR = 313,
    IDS_MIDI_FILE_CAPTION = 314,
    IDS_MIDI_AT_POSITION = 315,
    IDS_MIDI_DELTA_TOO_BIG = 316,
    IDS_MIDI_FILE_MISSING = 24668,
    IDS_MIDI_NOT_MIDI_FILE = 24674,
};

// A track whose events need more systems in its part than this, or more
// measures (systems times tracks of the part) than the second bound, is
// dropped with 316.
constexpr int kMidiReaderMaxSystems = 100000;
constexpr int kMidiReaderMaxMeasures = 2000000;
// A note held across barlines is cut into a piece a measure. The pieces a
// file's notes may need beyond their first are bounded by its size: this
// many, and this many more a byte, at most kMidiReaderMaxMeasures; a track
// whose note would pass the bound is dropped with 316. (A few bytes could
// otherwise hold hundreds of notes over the longest track allowed, a
// piece each a measure.)
constexpr int kMidiReaderBasePieces = 100000;
constexpr int kMidiReaderPiecesPerByte = 8;

struct MidiReaderTrackState;

// A note whose note-on was read and whose note-off was not, with the state
// of the track chunk that read it (the note's track).
struct MidiReaderOpenNote
{
    CMidiNote* pNote;
    MidiReaderTrackState* pState;
};

// What the reader keeps per MIDI channel of the file.
struct MidiReaderChannel
{
    CMidiInstrument* pInstrument = nullptr;
    // Per key the open notes, the latest last.
    std::vector<MidiReaderOpenNote> openNotes[128];
    // Per coarse controller (0-31) the last event that can still take its
    // fine value.
    CMidiControlEvent* coarse[32] = {};
};

// What the reader keeps per track chunk.
struct MidiReaderTrackState
{
    CMidiTrack* pTrack = nullptr;
    CMidiSystem* pCachedSystem = nullptr;
    CMidiMeasure* pCachedMeasure = nullptr;
    // The cached system's span when it was cached, good while no time
    // signature has been read since (the reader's length epoch).
    int nCachedStart = 0;
    int nCachedEnd = 0;
    unsigned nCachedEpoch = 0;
    BYTE nRunningStatus = 0;
    BYTE nLastChannel = 0xFF;
    int nPosition = 0;
    int nChunkEnd = 0;
    bool bEnded = false;
    int nNextTime = 0;
    DWORD nChunkLength = 0;
};

class MidiFileReader
{
public:
    explicit MidiFileReader(const CString& strPath);
    // Reads bytes already in memory instead of a file.
    explicit MidiFileReader(const MidiByteVector& bytes);
    MidiFileReader(const MidiFileReader&) = delete;
    MidiFileReader& operator=(const MidiFileReader&) = delete;

    // Fills the sequence; on false the error text (possibly empty) and the
    // position tell what failed where, and the sequence has no parts.
    bool Read(CMidi& midi);

    const CString& GetErrorText() const { return m_buffer.GetErrorText(); }
    // Byte offset into the file where reading stopped.
    int GetPosition() const { return m_buffer.GetPosition(); }

private:
    struct ChunkSpan
    {
        int nBody = 0;
        DWORD nLength = 0;
    };

    bool Fail(UINT nStringId);
    bool ReadFile();
    bool Unwrap();
    bool ScanTrackChunks(int nCount);
    bool SetupTracks(int nFormat, int nCount);
    bool ReadTracks();
    // A channel event other than a note-on or note-off.
    bool ReadChannelEvent(int nTime, BYTE nStatus, MidiReaderTrackState& state);
    // A note-on (velocity 0 ends a note instead): the note is made and
    // placed directly.
    bool ReadNoteOn(int nTime, int nChannel, MidiReaderTrackState& state);
    bool ReadNoteOff(int nTime, int nChannel);
    void EndNote(int nTime, int nChannel, int nKey, int nOffVelocity);
    bool ReadSysExEvent(int nTime, BYTE nStatus, MidiReaderTrackState& state);
    bool ReadMetaEvent(int nTime, BYTE nType, MidiReaderTrackState& state);
    // False when the track's systems would pass the bounds (the event is
    // then not placed and the track is to be dropped).
    // For an event whose class attaches and takes its offsets in its own
    // way; bTimeSignature: the event is a time signature (a meta event of
    // that type).
    bool PlaceEvent(int nTime, MidiReaderTrackState& state, CMidiTrackEvent* pEvent, bool bTimeSignature);
    // PlaceEvent of an event whose class attaches and takes its offsets as
    // every track event does.
    bool PlacePlainEvent(int nTime, MidiReaderTrackState& state, CMidiTrackEvent* pEvent);
    // PlaceEvent of a note just made.
    bool PlaceNewNote(int nTime, MidiReaderTrackState& state, CMidiNote* pNote);
    // The offset of nTime in pMeasure; false (the event deleted, the track
    // to be dropped) when there is no measure.
    bool OffsetIn(CMidiMeasure* pMeasure, int nTime, CMidiTrackEvent* pEvent, int& nOffset);
    // Still inside the track's cached system: nothing to walk.
    CMidiMeasure* GetMeasureAt(int nTime, MidiReaderTrackState& state)
    {
        if (state.pCachedMeasure && state.nCachedEpoch == m_nLengthEpoch && nTime >= state.nCachedStart &&
            nTime < state.nCachedEnd)
            return state.pCachedMeasure;
        return WalkToMeasureAt(nTime, state);
    }
    CMidiMeasure* WalkToMeasureAt(int nTime, MidiReaderTrackState& state);
    // The channel's instrument, made on first use.
    CMidiInstrument* GetChannelInstrument(int nChannel)
    {
        if (nChannel >= 0 && nChannel <= 15 && m_channels[nChannel].pInstrument)
            return m_channels[nChannel].pInstrument;
        return MakeChannelInstrument(nChannel);
    }
    CMidiInstrument* MakeChannelInstrument(int nChannel);
    // nStart: the note's play time; state: its track's.
    bool SetNoteDuration(CMidiNote* pNote, MidiReaderTrackState& state, int nStart, int nDuration);
    bool ReadVarLen(DWORD& nValue);
    void EndOpenNotes(int nTime, MidiReaderTrackState& state);

    MidiByteBuffer m_buffer;
    bool m_bInMemory = false;
    CMidi* m_pMidi = nullptr;
    MidiReaderChannel m_channels[16];
    std::vector<MidiReaderTrackState> m_states;
    std::vector<CMidiTrack*> m_fileTracks;
    std::vector<ChunkSpan> m_chunks;
    // Set when a track needed more systems or pieces than the bounds allow.
    bool m_bDropTrack = false;
    // The pieces the notes still read may add beyond their first.
    std::int64_t m_nPiecesLeft = 0;
    // Counts the time signatures read: each may change the lengths and
    // starts of systems.
    unsigned m_nLengthEpoch = 1;
};

} // namespace bv
