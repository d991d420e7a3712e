/*
 * Builds a sequence as Standard MIDI File bytes in m_buffer and saves them once the build has
 * succeeded. Sizes and counts are known late, so the file header and each chunk header start as
 * gaps that are filled in afterwards. An iterator walks the events in play order, WritePosition
 * decides what each position means, and WriteEvent writes the time difference and the event's
 * bytes. The record of a chunk carries its offset, last time and length between these steps. Notes
 * still sounding wait in PendingNotes, so that a jump in the play order or the end of a chunk can
 * end them.
 */
#include "MIDI/MidiFileWriter.h"

#include "MIDI/Midi.h"
#include "MIDI/MidiIterators.h"
#include "MIDI/MidiMetaEvents.h"
#include "MIDI/MidiNote.h"
#include "MIDI/MidiPart.h"
#include "MIDI/MidiSystem.h"
#include "MIDI/MidiTrack.h"

#include <algorithm>

namespace bv {

namespace {

constexpr DWORD kWriterMThd = MidiChunkId("MThd");
constexpr DWORD kWriterMTrk = MidiChunkId("MTrk");
// Four bytes of id, four of length and three 16-bit values: 4 + 4 + 6 = 14.
constexpr int kHeaderSize = 14;
constexpr int kChunkReserve = 1024;

// The event without its delta time, which must be written just before it.
const BYTE kEndOfTrack[] = {0xFF, 0x2F, 0x00};

// Puts the events back in played order however the write ends.
class NotatedOrderScope
{
public:
    NotatedOrderScope(CMidi& midi, bool bNotated) : m_midi(midi), m_bNotated(bNotated)
    {
        // Played order needs no switch, because it is the order the destructor returns to.
        if (m_bNotated)
            m_midi.SetEventOrder(MIDI_MODE_NOTATED);
    }
    ~NotatedOrderScope()
    {
        if (m_bNotated)
            m_midi.SetEventOrder(MIDI_MODE_PLAYED);
    }
    NotatedOrderScope(const NotatedOrderScope&) = delete;
    NotatedOrderScope& operator=(const NotatedOrderScope&) = delete;

private:
    CMidi& m_midi;
    bool m_bNotated;
};

} // namespace

MidiFileWriter::MidiFileWriter(CMidi& midi) : m_midi(midi) {}

bool MidiFileWriter::Write(int nMode, const CString& strPath)
{
    // A failed build returns before the path is set, so nothing reaches the disk.
    if (!Build(nMode))
        return false;
    m_buffer.SetPath(strPath);
    return m_buffer.WriteToFile(true);
}

bool MidiFileWriter::Build(int nMode)
{
    // Any value other than notated counts as played.
    m_nMode = nMode == MIDI_MODE_NOTATED ? MIDI_MODE_NOTATED : MIDI_MODE_PLAYED;
    m_nTotal = 0;
    m_records.clear();
    // Emptied with the records and the total, so that one writer can build more than once.
    m_buffer.SetSize(0);
    // The header comes last because its track count is the number of records that WriteAll made.
    return WriteAll() && WriteHeader();
}

std::vector<CMidiTrack*> MidiFileWriter::CollectTracks() const
{
    std::vector<CMidiTrack*> tracks;
    CMidiTrack* pFirst = m_midi.GetFirstTrack();
    if (!pFirst)
        return tracks;
    tracks.push_back(pFirst);
    // The first track is taken whatever its kind; conductor tracks after it are skipped.
    for (CMidiTrack* pTrack = m_midi.GetNextTrack(pFirst); pTrack; pTrack = m_midi.GetNextTrack(pTrack)) {
        if (!pTrack->IsConductor())
            tracks.push_back(pTrack);
    }
    return tracks;
}

bool MidiFileWriter::WriteAll()
{
    m_buffer.SetPosition(0);
    if (!m_buffer.Reserve(kChunkReserve))
        return false;
    m_buffer.SetPosition(kHeaderSize);
    bool bDone = true;
    {
        // The inner block ends the scope, and so restores the played order, before the buffer is
        // trimmed.
        NotatedOrderScope order(m_midi, m_nMode == MIDI_MODE_NOTATED);
        if (m_midi.GetFileFormat() != 0) {
            const std::vector<CMidiTrack*> tracks = CollectTracks();
            for (size_t i = 0; i < tracks.size() && bDone; ++i)
                bDone = WriteTracks(static_cast<int>(i), tracks[i]);
            // Lengths are patched after all chunks are written, and not at all once one has
            // failed.
            bDone = bDone && PatchTrackLengths();
        } else {
            bDone = WriteMergedTrack();
        }
    }
    // Cuts off what was reserved but not used. One chunk with 24 bytes of content gives a total of
    // 32 and a file of 14 + 32 = 46 bytes.
    return bDone && m_buffer.SetSize(kHeaderSize + m_nTotal);
}

bool MidiFileWriter::WriteHeader()
{
    m_buffer.SetPosition(0);
    // The 6 is the length of what follows in this chunk: format, track count and division, two
    // bytes each.
    return m_buffer.WriteU32(kWriterMThd) && m_buffer.WriteU32(6) &&
           m_buffer.WriteU16(static_cast<WORD>(m_midi.GetFileFormat())) &&
           m_buffer.WriteU16(static_cast<WORD>(m_records.size())) &&
           m_buffer.WriteU16(static_cast<WORD>(m_midi.GetDivision()));
}

bool MidiFileWriter::BeginChunk(int nIndex)
{
    if (static_cast<int>(m_records.size()) <= nIndex)
        m_records.resize(static_cast<size_t>(nIndex) + 1);
    // Starts at the current position with last time 0, so the first event's delta counts from the
    // start of the sequence.
    m_records[static_cast<size_t>(nIndex)] = MidiWriterTrackRecord{m_buffer.GetPosition(), 0, 0};
    if (!m_buffer.Reserve(kChunkReserve))
        return false;
    // Leaves eight bytes for the chunk id and length, which are written when the length is known.
    m_buffer.SetPosition(m_buffer.GetPosition() + 8);
    return true;
}

void MidiFileWriter::PendingNotes::Add(CMidiNote* pNote)
{
    // A note already in the list keeps its first place, since emplace then inserts nothing. The
    // stored index is the size before the push.
    if (m_places.emplace(pNote, m_notes.size()).second)
        m_notes.push_back(pNote);
}

void MidiFileWriter::PendingNotes::Remove(const CMidiNote* pNote)
{
    const auto found = m_places.find(pNote);
    if (found == m_places.end())
        return;
    // A null keeps the places of the later notes valid, where erasing would shift them.
    m_notes[found->second] = nullptr;
    m_places.erase(found);
    // Packed when ended notes make half the list.
    if (++m_nEnded * 2 > m_notes.size())
        InOrder();
}

const std::vector<CMidiNote*>& MidiFileWriter::PendingNotes::InOrder()
{
    if (m_nEnded > 0) {
        m_notes.erase(std::remove(m_notes.begin(), m_notes.end(), nullptr), m_notes.end());
        // Packing moved the notes forward, so their stored places are renewed.
        for (size_t i = 0; i < m_notes.size(); ++i)
            m_places[m_notes[i]] = i;
        m_nEnded = 0;
    }
    return m_notes;
}

void MidiFileWriter::PendingNotes::Clear()
{
    m_notes.clear();
    m_places.clear();
    m_nEnded = 0;
}

bool MidiFileWriter::FlushPending(int nIndex, PendingNotes& pending, int nTime)
{
    // The first end event takes the time since the last event as its delta. The others follow with
    // 0, because WriteEvent has moved the last time to nTime.
    for (CMidiNote* pNote : pending.InOrder()) {
        if (!WriteEvent(nIndex, pNote->GetEndEvent(), nTime))
            return false;
    }
    pending.Clear();
    return true;
}

bool MidiFileWriter::WritePosition(int nIndex, IMidiIterator& it, CMidiSystem* pCameFrom, PendingNotes& pending,
                                   bool* pSawEnd, int* pEndTime)
{
    const MidiIteratorPosition& position = it.GetPosition();
    const int nTime = it.GetNextTime(m_nMode);
    CMidiTrackEvent* pEvent = position.GetEvent();
    // The play order jumps: held notes end here.
    if (!pEvent)
        return FlushPending(nIndex, pending, nTime);
    if (!pEvent->IsIncluded(m_nMode))
        return true;
    if (auto* pNote = dynamic_cast<CMidiNote*>(pEvent)) {
        // A piece reached from the piece before it continues a sounding note and is skipped. After
        // a jump into the middle of a chain it is written like a start.
        if (CMidiNote* pPrevious = pNote->GetPreviousPiece()) {
            // The note-on of the chain's first piece stands for the whole note.
            if (pPrevious->GetMeasure() == pNote->GetMeasure() ||
                (pPrevious->GetSystem() && pPrevious->GetSystem() == pCameFrom))
                return true;
        }
        // Keyed by the first piece, so that the end event of a later piece finds the same entry.
        pending.Add(pNote->GetFirstPiece());
    } else if (auto* pEnd = dynamic_cast<CMidiDurationEndEvent*>(pEvent)) {
        if (auto* pOwner = dynamic_cast<CMidiNote*>(pEnd->GetOwner())) {
            pending.Remove(pOwner->GetFirstPiece());
        }
    } else if (pSawEnd && dynamic_cast<CMidiMetaEOT*>(pEvent)) {
        *pSawEnd = true;
        *pEndTime = nTime;
        // Left to the caller, which must first end the notes still held.
        return true;
    }
    return WriteEvent(nIndex, pEvent, nTime);
}

bool MidiFileWriter::WriteTracks(int nIndex, CMidiTrack* pTrack)
{
    if (!pTrack || !BeginChunk(nIndex))
        return false;
    PendingNotes pending;
    CMidiPart* pPart = pTrack->GetPart();
    CMidiTrackIterator it(true, pTrack, pPart ? pPart->BuildPlayOrder() : nullptr, true);
    bool bSawEnd = false;
    int nEndTime = 0;
    while (it.Next()) {
        if (!WritePosition(nIndex, it, it.GetAdjacentSystem(), pending, &bSawEnd, &nEndTime))
            return false;
    }
    MidiWriterTrackRecord& record = m_records[static_cast<size_t>(nIndex)];
    // Every chunk ends with one end-of-track event, never before its last
    // event; a track without one gets it at its last event.
    if (!FlushPending(nIndex, pending, record.nLastTime) ||
        !m_buffer.WriteVarLen(std::max(0, nEndTime - record.nLastTime)) ||
        !m_buffer.WriteBytes(sizeof(kEndOfTrack), kEndOfTrack))
        return false;
    // Adds the bytes WriteEvent did not count: the last delta and the end-of-track event. For a
    // chunk at 14 with 20 bytes of events and a one-byte delta, 46 - (14 + 8 + 20) = 4, so the
    // length becomes 24.
    record.nChunkLength += m_buffer.GetPosition() - (record.nChunkOffset + 8 + record.nChunkLength);
    m_nTotal += record.nChunkLength + 8;
    return true;
}

bool MidiFileWriter::WriteMergedTrack()
{
    const std::vector<CMidiTrack*> tracks = CollectTracks();
    if (!BeginChunk(0))
        return false;
    // One list per part, because a jump in one part must not end the notes of another. At least
    // one is made, so the clamp below has a valid range.
    std::vector<PendingNotes> pending(static_cast<size_t>(std::max(1, m_midi.GetPartCount())));
    CMidiFlatIterator it(true, tracks, true);
    it.Seek(true, m_nMode, -1);
    bool bSawEnd = false;
    int nEndTime = 0;
    while (it.Next()) {
        const int nPart = std::clamp(it.GetPosition().GetPartIndex(), 0, static_cast<int>(pending.size()) - 1);
        int nTrackEnd = 0;
        bool bTrackEnd = false;
        if (!WritePosition(0, it, it.GetAdjacentSystem(), pending[static_cast<size_t>(nPart)], &bTrackEnd,
                           &nTrackEnd))
            return false;
        // A later end-of-track event replaces an earlier one, so the merged chunk ends at the last
        // one met.
        if (bTrackEnd) {
            bSawEnd = true;
            nEndTime = nTrackEnd;
        }
    }
    MidiWriterTrackRecord& record = m_records[0];
    for (PendingNotes& notes : pending) {
        if (!FlushPending(0, notes, record.nLastTime))
            return false;
    }
    const int nDelta = bSawEnd ? std::max(0, nEndTime - record.nLastTime) : 0;
    if (!m_buffer.WriteVarLen(nDelta) || !m_buffer.WriteBytes(sizeof(kEndOfTrack), kEndOfTrack))
        return false;
    record.nChunkLength = m_buffer.GetPosition() - (record.nChunkOffset + 8);
    m_nTotal += record.nChunkLength + 8;
    const int nEnd = m_buffer.GetPosition();
    // Goes back to fill the gap left by BeginChunk, then returns to the end of the data.
    m_buffer.SetPosition(record.nChunkOffset);
    const bool bPatched = m_buffer.WriteU32(kWriterMTrk) && m_buffer.WriteU32(static_cast<DWORD>(record.nChunkLength));
    m_buffer.SetPosition(nEnd);
    return bPatched;
}

bool MidiFileWriter::WriteEvent(int nIndex, CMidiTrackEvent* pEvent, int nTime)
{
    if (nIndex < 0 || nIndex >= static_cast<int>(m_records.size()) || !pEvent)
        return false;
    // Nothing is recorded for an excluded event, so the next delta still spans the time around it.
    if (!pEvent->IsIncluded(m_nMode))
        return true;
    MidiWriterTrackRecord& record = m_records[static_cast<size_t>(nIndex)];
    const int nStart = m_buffer.GetPosition();
    // The delta counts from the last written event: 600 after 480 gives 120. It is never negative.
    if (!m_buffer.WriteVarLen(std::max(0, nTime - record.nLastTime)) || !pEvent->WriteSmf(m_buffer, m_nMode))
        return false;
    record.nLastTime = nTime;
    record.nChunkLength += m_buffer.GetPosition() - nStart;
    return true;
}

bool MidiFileWriter::PatchTrackLengths()
{
    const int nEnd = m_buffer.GetPosition();
    for (const MidiWriterTrackRecord& record : m_records) {
        m_buffer.SetPosition(record.nChunkOffset);
        if (!m_buffer.WriteU32(kWriterMTrk) || !m_buffer.WriteU32(static_cast<DWORD>(record.nChunkLength)))
            return false;
    }
    m_buffer.SetPosition(nEnd);
    return true;
}

} // namespace bv
