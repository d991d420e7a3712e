// The positioned elements that set the playback tempo from their position
// on: the metronome mark ("temk"), the rubato ("temr", a change of the tempo
// in force in per mille) and the tempo word ("temp", "Allegro" ...). All
// three answer ITempoChange, through which the MIDI side reads them.
#pragma once

#include "MIDI/MidiEventLinks.h"
#include "Score/Chunks/Chunk.h"
#include "Score/Model/LayoutSeams.h"

namespace bv {

constexpr std::int32_t kTempoDefaultPitch = 0x8800C00;

constexpr int kUndoInsertTempoMark = 44096;
constexpr int kUndoRemoveTempoMark = 44097;
constexpr int kUndoTempoMarkProperties = 44116;
constexpr int kUndoTempoRubatoProperties = 64753;

constexpr int kToolTempoMark = 16528;
constexpr int kToolATempo = 16562;
constexpr int kToolFirstTempoWord = 16518;
constexpr int kToolLastTempoWord = 16525;

// The limit of a rubato value either way, in per mille.
constexpr int kRubatoLimit = 150;

// Rubato value for a dragged vertical value (0x7FF900-0x800F00 onto
// -150..+150, the input clamped first); RubatoPositionFromPercent is the
// way back.
int RubatoPercentFromPosition(int nPosition);

// The tempo in force where no element sets one, in quarter notes per
// minute.
constexpr int kFallbackQuarterTempo = 120;

class CTempoMarkChunk : public CMeasureSimplePosChunk, public ITempoChange, public ITempoLaneMark
{
public:
    explicit CTempoMarkChunk(std::uint32_t id);
    ~CTempoMarkChunk() override;

    void Read(EnfStreamReader& reader) override;
    // Not drawn while not shown.
    void Draw(ScoreDrawContext& context, ChunkHitRect& rect, int nState, int nMode) override;
    // Undo group "Remove tempo mark": undo gives back the values, the
    // visibility and the vertical position. Always true.
    bool Delete(EditTransaction* pTransaction) override;
    bool CanApplyTool(const ChunkHitRect* pRect, std::uint32_t nEditFlags, int nToolId, bool bForce) override;
    int GetKindTool(const ChunkHitRect* pRect) override;
    void WriteBody(EnfStreamWriter& writer, bool bSelectionOnly) override;
    // None while the mark is not shown.
    void BuildHitRect(HitRectPool& pool, int x, int nSpacing, PoolIndexList& list, int nFlags) override;

    // --- ITempoChange ---
    int GetTempo() const override;
    // Converts back to the mark's unit and dots, which stay.
    void ChangeTempo(EditTransaction* pTransaction, int nQuarterTempo) override;
    std::int32_t GetEventPosition() const override { return CMeasureChunk::GetEventPosition(); }
    void MoveToTime(EditTransaction* pTransaction, CMidiSystem* pSystem, int nScoreTime) override;
    void DeleteChunk(EditTransaction* pTransaction) override { Delete(pTransaction); }

    // --- ITempoLaneMark ---
    int GetBeatsPerMinute() const override { return GetTempo(); }
    bool IsTempoShown() const override { return m_bShown; }

    // Undo group "Tempo mark properties" with COpTempoMarkData (the shown
    // flag unchanged); the setter without a recording transaction.
    void ChangeData(EditTransaction* pTransaction, int nBeatUnit, int nDots, int nTempo);
    // Stores all four and refreshes the MIDI tempo event.
    void SetData(int nBeatUnit, int nDots, int nTempo, bool bShown);
    void GetData(int& nBeatUnit, int& nDots, int& nTempo) const;
    bool IsShown() const { return m_bShown; }

private:
    std::int32_t m_nBeatUnit = 4;
    std::int32_t m_nDots = 0;
    std::int32_t m_nTempo = 120;
    bool m_bShown = true;
};

class CTempoRubatoChunk : public CMeasureSimplePosChunk, public ITempoChange, public IRubatoMark
{
public:
    explicit CTempoRubatoChunk(std::uint32_t id);
    ~CTempoRubatoChunk() override;

    void Read(EnfStreamReader& reader) override;
    void Draw(ScoreDrawContext& context, ChunkHitRect& rect, int nState, int nMode) override;
    // The positioned-symbol deletion; undo also gives the value back.
    bool Delete(EditTransaction* pTransaction) override;
    int GetKindTool(const ChunkHitRect* pRect) override;
    void WriteBody(EnfStreamWriter& writer, bool bSelectionOnly) override;
    void BuildHitRect(HitRectPool& pool, int x, int nSpacing, PoolIndexList& list, int nFlags) override;

    // --- ITempoChange ---
    // The base tempo changed by the value: base + (base x value + 500) / 1000.
    int GetTempo() const override;
    // Nothing when the tempo is the current one or the base is below 1;
    // else undo group "Tempo rubato properties" with the value that comes
    // nearest, within -150..+150.
    void ChangeTempo(EditTransaction* pTransaction, int nQuarterTempo) override;
    std::int32_t GetEventPosition() const override { return CMeasureChunk::GetEventPosition(); }
    void MoveToTime(EditTransaction* pTransaction, CMidiSystem* pSystem, int nScoreTime) override;
    void DeleteChunk(EditTransaction* pTransaction) override { Delete(pTransaction); }

    // --- IRubatoMark ---
    int GetRubatoPercent() const override { return m_nValue; }

    // The tempo in force just before the rubato: the latest tempo word or
    // metronome mark strictly before it on any staff of its part, else the
    // score's default tempo; 120 without measure, bar or score.
    int RubatoBaseTempo() const;

    int GetValue() const { return m_nValue; }
    // Stores the value and refreshes the MIDI tempo event, whose tempo
    // follows it.
    void SetValue(int nValue);

private:
    std::int32_t m_nValue = 0;
};

class CTempoSymbolChunk : public CSimpleMeasureChunk, public ITempoChange, public ITempoLaneMark
{
public:
    static constexpr int kFirstKind = 1;
    static constexpr int kLastKind = 9;

    // The kind is clamped to 1-9; the tempo comes from the kind's setting
    // (the kind's standard tempo when the setting is not there).
    CTempoSymbolChunk(std::uint32_t id, int nKind);
    ~CTempoSymbolChunk() override;

    void Read(EnfStreamReader& reader) override;
    void Draw(ScoreDrawContext& context, ChunkHitRect& rect, int nState, int nMode) override;
    // Undo group "Delete symbol": undo gives back the vertical position, the
    // tempo, the text and the visibility.
    bool Delete(EditTransaction* pTransaction) override;
    bool CanApplyTool(const ChunkHitRect* pRect, std::uint32_t nEditFlags, int nToolId, bool bForce) override;
    int GetKindTool(const ChunkHitRect* pRect) override;
    void WriteBody(EnfStreamWriter& writer, bool bSelectionOnly) override;
    void SetUncommonName(const CString& strName) override;
    CString GetUncommonName() const override;
    // A copy with the vertical position, the text and the tempo.
    void PasteInto(CMeasure* pTarget, EditTransaction* pTransaction, CPasteAssociationsMap& associations,
                   const PasteOptions* pOptions, std::int32_t nOffset) override;
    // One cell per byte of the text, else the word's width.
    void UpdateWidth() override;

    // --- ITempoChange ---
    // The stored tempo, or the score's default tempo when it is 0.
    int GetTempo() const override;
    // COpChangeTempo (no group of its own); the setter without a recording
    // transaction.
    void ChangeTempo(EditTransaction* pTransaction, int nQuarterTempo) override;
    std::int32_t GetEventPosition() const override { return CMeasureChunk::GetEventPosition(); }
    void MoveToTime(EditTransaction* pTransaction, CMidiSystem* pSystem, int nScoreTime) override;
    void DeleteChunk(EditTransaction* pTransaction) override { Delete(pTransaction); }

    // --- ITempoLaneMark ---
    int GetBeatsPerMinute() const override { return GetTempo(); }

    // The stored tempo; 0 follows the score's default.
    int GetTempoValue() const { return m_nTempo; }
    // Stores the tempo and refreshes the MIDI tempo event.
    void SetTempo(int nTempo);
    bool HasUncommonName() const { return !m_strName.IsEmpty(); }

    // The standard tempo of a kind (the default of its setting).
    static int DefaultTempo(int nKind);

private:
    CString m_strName;
    std::int32_t m_nTempo = 0;
};

// New elements under the id given. With a recording transaction the
// insertion is recorded inside the caller's group; the element, or null.
// A metronome mark starts as quarter = 120, shown.
CTempoMarkChunk* InsertTempoMark(EditTransaction* pTransaction, CMeasure* pMeasure, std::int32_t nPosition,
                                 std::uint32_t nId);
// The value is truncated toward zero.
CTempoRubatoChunk* InsertTempoRubato(EditTransaction* pTransaction, CMeasure* pMeasure, std::int32_t nPosition,
                                     std::uint32_t nId, double dValue);
CTempoSymbolChunk* InsertTempoSymbol(EditTransaction* pTransaction, CMeasure* pMeasure, int nKind,
                                     std::int32_t nPosition, std::uint32_t nId);

} // namespace bv
