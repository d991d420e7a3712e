// Trill lines: the trill sign with an optional accidental for the upper note
// and a wavy line between two anchors ("tri[", "tri]"). The data record
// ("tri-") collects the stems of its voice in between and owns the MIDI
// group that plays their notes as trills; the pieces ("tri~") draw the sign
// and the line.
#pragma once

#include "Score/Chunks/VoiceLineChunk.h"

#include <functional>

namespace bv {

class CMidiNoteGroup;
class CTrillChunkData;

// Makes the MIDI group of a new trill (id -1): it receives the notes of the
// covered stems and rewrites them into the trill when it renders. The MIDI
// performance groups register it; without it a trill has no group.
using MidiTrillFactory = std::function<CMidiNoteGroup*(CTrillChunkData* pData)>;
// Answers the factory it replaces; an empty factory removes it.
MidiTrillFactory SetMidiTrillFactory(MidiTrillFactory factory);

constexpr int kToolTrill = 16440;
constexpr int kToolTrillNatural = 16416;
constexpr int kToolTrillFlat = 16418;
constexpr int kToolTrillSharp = 16420;
constexpr int kUndoInsertTrill = 44076;
constexpr int kUndoDeleteTrill = 44077;
constexpr int kUndoChangeTrillAccidental = 44078;
constexpr int kUndoTrillProperties = 44107;
// Application setting of a new trill's speed (notes per quarter).
constexpr UINT kSettingTrillSpeed = 1030;
constexpr int kDefaultTrillSpeed = 8;
// The speed is the value's low six bits.
constexpr int kTrillSpeedMask = 0x3F;
constexpr int kTrillBasePitch = 0x8801000;

class CTrillChunkData : public CVoiceLineChunkData
{
public:
    // Voice 0, the speed of the setting, no accidental; the MIDI group from
    // the registered factory.
    explicit CTrillChunkData(std::uint32_t id);
    // The covered stems forget the trill; the MIDI group is deleted.
    ~CTrillChunkData() override;

    // Voice from 529 (older: 0), accidental from 520 (older: 0), height
    // from 529 (older: the default).
    void Read(EnfStreamReader& reader) override;
    void WriteBody(EnfStreamWriter& writer, bool bSelectionOnly) override;
    // Whether an accidental is written.
    bool GetDrawOption() const override;
    // "Delete trill": accidental, voice, visibility, height and value come
    // back with undo.
    bool Delete(EditTransaction* pTransaction, int nFlag) override;
    // The other trill's voice and speed.
    void CopyFrom(EditTransaction* pTransaction, const CLongChunkData* pOther) override;
    // The MIDI group takes the notes of every member again.
    void UpdatePerformance() override;
    CLongChunk* CreatePiece(std::uint32_t nId) override;

    // The speed (low six bits of the value).
    int GetValue() const { return m_nValue & kTrillSpeedMask; }
    int GetRawValue() const { return m_nValue; }
    // Stores the whole value; the MIDI group renders its measures again.
    void SetValue(int nValue);
    int GetAccidental() const { return m_nAccidental; }
    void SetAccidental(int nAccidental) { m_nAccidental = static_cast<std::uint8_t>(nAccidental); }
    // "Change trill accidental" / "Trill properties" with their atoms.
    void ChangeAccidental(EditTransaction* pTransaction, int nAccidental);
    void ChangeValue(EditTransaction* pTransaction, int nValue);

    // The stem joins (leaves) the members; its notes join (leave) the MIDI
    // group, which plays the stem's measure again. A stem that leaves also
    // drops its link to the trill.
    void AddMemberStem(CStemChunk* pStem);
    void RemoveMemberStem(CStemChunk* pStem);

    // The begin anchor moves onto the nearest event of its measure (one
    // position before it) when that lies within the measure's position
    // tolerance; with both anchors in that measure the end anchor goes one
    // position after the event. Run by the staff's tidy pass.
    void SnapToEvent();
    // The tidy pass's name for SnapToEvent.
    void Recompute() { SnapToEvent(); }

    CMidiNoteGroup* GetMidiTrill() const { return m_pMidiTrill; }

protected:
    void AddStem(CStemChunk* pStem) override;
    void RemoveStem(CStemChunk* pStem) override;
    void RecordResets(EditTransaction* pTransaction) override;
    void RecordBeforeRemoval(EditTransaction* pTransaction) override;

private:
    std::int32_t m_nValue = kDefaultTrillSpeed;
    std::uint8_t m_nAccidental = 0;
    CMidiNoteGroup* m_pMidiTrill = nullptr;
};

class CTrillChunk : public CVoiceLineChunk
{
public:
    CTrillChunk(CTrillChunkData* pData, std::uint32_t nPieceId);

    // The sign on the first piece, the wavy line on every piece.
    void Draw(ScoreDrawContext& context, ChunkHitRect& rect, int nState, int nMode) override;
    bool CanApplyTool(const ChunkHitRect* pRect, std::uint32_t nEditFlags, int nToolId, bool bForce) override;
    int GetKindTool(const ChunkHitRect* pRect) override;
    void ChangeAccidental(EditTransaction* pTransaction, int nAccidental);
};

// A new trill on the begin measure's staff with its two anchors; recorded
// with a recording transaction. Null when it could not be made.
CTrillChunkData* InsertTrill(EditTransaction* pTransaction, CMeasure* pBeginMeasure, std::int32_t nBeginPosition,
                             CMeasure* pEndMeasure, std::int32_t nEndPosition);

} // namespace bv
