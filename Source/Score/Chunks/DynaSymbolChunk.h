// Dynamic symbols (p, mf, sfz ...): positioned symbols that set the loudness
// in force; the measures and vertical events under them keep links to them.
#pragma once

#include "Score/Chunks/Chunk.h"

#include <vector>

namespace bv {

class CDynaSymbolChunk;

constexpr int kUndoDynamicSymbolProperties = 44109;

// A vertical event as its dynamic symbol sees it: the event holds the symbol
// in force at its position and lets go of it when the symbol goes.
class IDynamicInForce
{
public:
    virtual ~IDynamicInForce() = default;
    // Null clears the event's link.
    virtual void SetDynamic(CDynaSymbolChunk* pDynamic) = 0;
};

class CDynaSymbolChunk : public CSimpleMeasureChunk
{
public:
    static constexpr std::int32_t kDefaultPitch = 0x8800C00;
    static constexpr int kKindCount = 16;
    // Application option of kind 0's default volume; kind k uses 1031 + k.
    static constexpr UINT kFirstVolumeOption = 1031;

    // The kind is clamped to 0-15; the volume comes from the option of the
    // kind (the kind's standard volume when the option is not there).
    CDynaSymbolChunk(std::uint32_t id, int nKind);
    // Leaves both roles of every measure that names it and lets go of the
    // vertical events that hold it.
    ~CDynaSymbolChunk() override;

    void Read(EnfStreamReader& reader) override;
    void WriteBody(EnfStreamWriter& writer, bool bSelectionOnly) override;
    // The text when there is one, else the kind's letters (none for kinds 0
    // to 2).
    void Draw(ScoreDrawContext& context, ChunkHitRect& rect, int nState, int nMode) override;
    // Undo group "Delete symbol": undo gives back the vertical position, the
    // visibility, the volume and the text.
    bool Delete(EditTransaction* pTransaction) override;
    bool CanApplyTool(const ChunkHitRect* pRect, std::uint32_t nEditFlags, int nToolId, bool bForce) override;
    int GetKindTool(const ChunkHitRect* pRect) override;
    void SetUncommonName(const CString& strName) override;
    CString GetUncommonName() const override;
    // A copy with the vertical position, the text and the volume.
    void PasteInto(CMeasure* pTarget, EditTransaction* pTransaction, CPasteAssociationsMap& associations,
                   const PasteOptions* pOptions, std::int32_t nOffset) override;
    // One cell per byte of the text; without text the kind's width (kinds 0
    // to 2, 11 and 12 keep the width they have).
    void UpdateWidth() override;

    int GetVolume() const { return m_nVolume; }
    // Stores the volume and queues the MIDI measures of every measure in
    // both roles for rendering.
    void SetVolume(int nVolume);
    // Undo group "Dynamic symbol properties" with COpDynamicsSymbolVolume;
    // the setter without a recording transaction.
    void ChangeVolume(EditTransaction* pTransaction, int nVolume);

    // Role 0: measures whose dynamic at their start is this symbol; role 1:
    // at their end. Both lists stay in bar order.
    void AddMeasure(CMeasure* pMeasure, int nRole);
    void RemoveMeasure(CMeasure* pMeasure, int nRole);
    const std::vector<CMeasure*>& GetMeasures(int nRole) const { return nRole == 0 ? m_starting : m_ending; }

    // The vertical events whose dynamic in force is this symbol.
    void AddVerticalEvent(CChunk* pEvent);
    void RemoveVerticalEvent(CChunk* pEvent);
    const std::vector<CChunk*>& GetVerticalEvents() const { return m_events; }

    // The standard volume of a kind (the default of its option).
    static int DefaultVolume(int nKind);

private:
    void SortLists();

    std::int32_t m_nVolume = 0;
    CString m_strName;
    std::vector<CMeasure*> m_starting;
    std::vector<CMeasure*> m_ending;
    std::vector<CChunk*> m_events;
};

// A new dynamic symbol under a new id (COpSimpleMeasureChunkIns with a
// recording transaction, inside the caller's group); the symbol, or null.
CDynaSymbolChunk* InsertDynamicSymbol(EditTransaction* pTransaction, CMeasure* pMeasure, int nKind,
                                      std::int32_t nPosition);

} // namespace bv
