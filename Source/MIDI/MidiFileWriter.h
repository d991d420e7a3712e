// MidiFileWriter: writes a sequence as a Standard MIDI File of format 0 (all
// tracks merged into one chunk) or 1 (one chunk per track), with the played
// or the notated performance. Each part is walked in its play order, so
// repeats are written out; every event writes its own bytes. The file is
// built in memory and written only when complete.
#pragma once

#include "MIDI/MidiByteBuffer.h"

#include "AfxString.h"

#include <unordered_map>
#include <vector>

namespace bv {

class CMidi;
class CMidiNote;
class CMidiSystem;
class CMidiTrack;
class CMidiTrackEvent;
class IMidiIterator;
class MidiIteratorPosition;

struct MidiWriterTrackRecord
{
    int nChunkOffset = 0;
    int nLastTime = 0;
    int nChunkLength = 0;
};

class MidiFileWriter
{
public:
    explicit MidiFileWriter(CMidi& midi);
    MidiFileWriter(const MidiFileWriter&) = delete;
    MidiFileWriter& operator=(const MidiFileWriter&) = delete;

    // nMode 0 played, 1 notated. False when the content could not be built
    // or the file not written; an existing file then stays as it was.
    bool Write(int nMode, const CString& strPath);
    // Builds the file in memory only (Write without the file).
    bool Build(int nMode);
    MidiByteVector GetBytes() const { return m_buffer.ToVector(); }

private:
    // The notes sounding at a point of the play order, in the order they
    // started: adding or ending one costs the same however many sound.
    class PendingNotes
    {
    public:
        void Add(CMidiNote* pNote);
        void Remove(const CMidiNote* pNote);
        const std::vector<CMidiNote*>& InOrder();
        void Clear();

    private:
        // Ended notes leave a null until the list is packed.
        std::vector<CMidiNote*> m_notes;
        std::unordered_map<const CMidiNote*, size_t> m_places;
        size_t m_nEnded = 0;
    };

    bool WriteAll();
    bool WriteHeader();
    bool WriteTracks(int nIndex, CMidiTrack* pTrack);
    bool WriteMergedTrack();
    bool WriteEvent(int nIndex, CMidiTrackEvent* pEvent, int nTime);
    bool PatchTrackLengths();
    // The tracks in chunk order: the first part's conductor track, then
    // every track that is not a conductor track.
    std::vector<CMidiTrack*> CollectTracks() const;
    bool BeginChunk(int nIndex);
    bool FlushPending(int nIndex, PendingNotes& pending, int nTime);
    // One iterator position: false on a write failure. A track's own
    // end-of-track event is reported through pEndOfTrack instead of being
    // written when that pointer is given.
    bool WritePosition(int nIndex, IMidiIterator& it, CMidiSystem* pCameFrom, PendingNotes& pending,
                       bool* pSawEnd, int* pEndTime);

    MidiByteBuffer m_buffer;
    CMidi& m_midi;
    int m_nMode = 0;
    int m_nTotal = 0;
    std::vector<MidiWriterTrackRecord> m_records;
};

} // namespace bv
