// CMidiSystem: one measure column of a MIDI part (one score bar, or a run
// of equal bars for a multi-measure rest): start tick, time signature,
// measure count, length rule and one measure slot per track.
#pragma once

#include "MIDI/MidiObject.h"

#include <cstdint>
#include <vector>

namespace bv {

// Divides the time line of a part into doubly linked nodes, each with its own start tick and one
// measure pointer per track slot. The four time signature values live here rather than in the
// measures or events, so all tracks of a system share them and CMidiTimeSignature only reads and
// writes them through its system. Methods that take an EditTransaction edit under that
// transaction, while plain setters such as SetTimeSignature take none. The links, start tick and
// index have getters but no public setters.
class CMidi;
class CMidiMeasure;
class CMidiMetaKeySignature;
class CMidiPart;
class CMidiTempo;
class CMidiTimeSignature;
class CMidiTrack;
class EditTransaction;
class IMidiScoreSystem;

// Carries the four signature values as one unit, for example into COpMidiTimeSignatureChg. The
// defaults match those of CMidiSystem and the fallback in CMidiTimeSignature::GetValues, so the
// three places must be changed together.
struct MidiTimeSignatureRecord
{
    std::int32_t numerator = 4;
    std::int32_t denominator = 4;
    std::int32_t clocksPerClick = 120;
    std::int32_t thirtySecondsPerQuarter = 8;

    // Compares all four fields, so two 4/4 records that differ only in clocksPerClick are not
    // equal.
    bool operator==(const MidiTimeSignatureRecord&) const = default;
};

class CMidiSystem : public CMidiObject
{
public:
    CMidiSystem(int nId, CMidiPart* pPart);
    ~CMidiSystem() override;

    // --- links and slots ---
    CMidiSystem* GetNext() const { return m_pNext; }
    CMidiSystem* GetPrevious() const { return m_pPrevious; }
    CMidiPart* GetPart() const { return m_pPart; }
    CMidi* GetMidi() const;
    // Null means a plain MIDI system. The tempo, time signature and key signature events test this
    // result to choose between a score edit and a MIDI operation.
    IMidiScoreSystem* GetScoreSystem() const;
    CMidiMeasure* GetMeasureForTrack(const CMidiTrack* pTrack) const;
    CMidiMeasure* GetMeasureAt(int nIndex) const;
    // Tempo and time signature events are attached to this measure whichever track's measure they
    // were given, so look for them here.
    CMidiMeasure* GetFirstMeasure() const;
    CMidiMeasure* FindMeasureById(int nId) const;
    CMidiMeasure* GetMeasureAfter(const CMidiMeasure* pMeasure) const;
    CMidiMeasure* GetMeasureBefore(const CMidiMeasure* pMeasure) const;
    void SetMeasureAt(int nIndex, CMidiMeasure* pMeasure);
    void InsertTrackSlot(int nIndex);
    void RemoveTrackSlot(int nIndex);
    int GetSlotCount() const { return static_cast<int>(m_slots.size()); }
    int GetIndex() const { return m_nIndex; }

    // --- lengths and times ---
    int GetDivision() const;
    int GetMeasureLength() const;
    int GetLength() const;
    int GetLengthFromTimeSignature(int nDivision) const;
    int GetStartTime() const { return m_nStart; }
    int GetEndTime() const;
    int GetTicksPerBeat() const;
    int OffsetToBeat(int nOffset, int& nTick) const;
    std::uint32_t ScoreTimeToTicks(std::uint32_t nValue) const;
    int TicksToScoreTime(int nTicks) const;
    void DurationToPosition(int nDuration, int& nMeasures, int& nBeats, int& nTicks) const;
    int PositionToDuration(int nMeasures, int nBeats, int nTicks) const;

    // --- time signature, measure count, length rule ---
    void SetTimeSignature(int nNumerator, int nDenominator, int nClocksPerClick, int nThirtySeconds);
    void SetTimeSignatureFrom(const MidiTimeSignatureRecord& record);
    MidiTimeSignatureRecord GetTimeSignatureRecord() const;
    int GetNumerator() const { return m_nNumerator; }
    int GetDenominator() const { return m_nDenominator; }
    int GetClocksPerClick() const { return m_nClocksPerClick; }
    int GetThirtySecondsPerQuarter() const { return m_nThirtySecondsPerQuarter; }
    CMidiTimeSignature* GetTimeSignatureEvent() const;
    CMidiTimeSignature* ChangeTimeSignature(EditTransaction* pTransaction, int nNumerator, int nDenominator);
    CMidiTimeSignature* SetTimeSignatureRecord(EditTransaction* pTransaction, const MidiTimeSignatureRecord& record);
    void SetMeasureCount(int nCount);
    int GetMeasureCount() const { return m_nMeasureCount; }
    void SetLengthFromTimeSignature(bool bFlag);
    bool IsLengthFromTimeSignature() const { return m_bLengthFromTimeSignature != 0; }
    void ReapplyGroups();
    void Retime();

    // --- multi-measure rests (score side) ---
    bool IsMultiRest() const;
    void MakeMultiRest(EditTransaction* pTransaction, int nCount);
    void ClearMultiRest(EditTransaction* pTransaction);

    // --- key signatures and tempo ---
    CMidiMetaKeySignature* GetKeySignature(int nTrackIndex) const;
    CMidiMetaKeySignature* GetFirstKeySignature() const;
    void SetKeySignature(EditTransaction* pTransaction, int nKey, int nMode);
    void SetTrackKeySignature(int nTrackIndex, int nKey, int nMode);
    void RemoveKeySignature(int nTrackIndex);
    void ChangeTempo(EditTransaction* pTransaction, int nMicrosecondsPerQuarter);

    // --- other ---
    bool GetMarkedTrackRange(int* pFirst, int* pLast) const;
    void MoveConductorEventsTo(CMidiSystem* pOther);

private:
    // Gives the part direct access to the links, start tick and index, which nothing public can
    // set.
    friend class CMidiPart;

    CMidiSystem* m_pNext = nullptr;
    CMidiSystem* m_pPrevious = nullptr;
    CMidiPart* m_pPart = nullptr;
    // Indexed by track slot; GetSlotCount is simply the size of this vector.
    std::vector<CMidiMeasure*> m_slots;
    // Stored rather than summed on request, so it has to be renewed when an earlier system changes
    // its length.
    std::int32_t m_nStart = 0;
    std::int32_t m_nNumerator = 4;
    std::int32_t m_nDenominator = 4;
    std::int32_t m_nClocksPerClick = 120;
    std::int32_t m_nThirtySecondsPerQuarter = 8;
    std::int32_t m_nMeasureCount = 1;
    // Kept as a byte; any nonzero value reads as true.
    std::uint8_t m_bLengthFromTimeSignature = 1;
    // Stays -1 until the system is given a position.
    std::int32_t m_nIndex = -1;
};

} // namespace bv
