// Arpeggios: the wavy line before a chord. One arpeggio per staff; the
// arpeggios of one chord on several staves form a chain (upper and lower
// links) that is moved, selected and deleted as a whole.
#pragma once

#include "Score/Chunks/Chunk.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace bv {

class CArpeggioChunk;
class CMidiNoteGroup;
class CVerticalEventChunk;

// Makes the MIDI counterpart of a new arpeggio: the performance group (kind
// 11, id -1, the arpeggio as its score partner) that spreads the starts of
// the notes given to it. The MIDI performance groups register it; without it
// an arpeggio has no counterpart.
using MidiArpeggioFactory = std::function<CMidiNoteGroup*(CArpeggioChunk* pArpeggio)>;
// Answers the factory it replaces; an empty factory removes it.
MidiArpeggioFactory SetMidiArpeggioFactory(MidiArpeggioFactory factory);

constexpr int kToolArpeggio = 16556;
constexpr int kUndoDeleteArpeggio = 44119;
// Playback spread of a new arpeggio when the application has no setting.
constexpr int kDefaultArpeggioSpread = 32;

class CArpeggioChunk : public CChunk
{
public:
    // The spread from the application's setting; the MIDI counterpart from
    // the registered factory.
    CArpeggioChunk(std::uint32_t id, int nKind);
    // The event forgets the arpeggio; the neighbours forget it; the MIDI
    // counterpart is unlinked and deleted.
    ~CArpeggioChunk() override;

    void Select() override;
    void Deselect() override;
    void Read(EnfStreamReader& reader) override;
    // The event and the neighbours by id; a neighbour that is the arpeggio
    // itself or would close a loop is dropped.
    void Link(CScoreObject* pObject) override;
    void SizeLinkLists() override;
    void WriteBody(EnfStreamWriter& writer, bool bSelectionOnly) override;
    // Deletes the whole chain (undo group "Delete arpeggio").
    bool Delete(EditTransaction* pTransaction) override;
    bool CanApplyTool(const ChunkHitRect* pRect, std::uint32_t nEditFlags, int nToolId, bool bForce) override;
    int GetKindTool(const ChunkHitRect* pRect) override;
    // s is the staff's symbol size; x the column's x.
    void BuildHitRect(HitRectPool& pool, int x, int s, PoolIndexList& list, int nFlags) override;

    // Handles at the free ends of the chain: code 0 the top (no arpeggio
    // above), code 1 the bottom (none below).
    void BuildDisplayItems(DisplayItemPool& pool, PoolIndexList& list, const ChunkHitRect& rect) override;
    // Modes 0 and 1 drag the top and the bottom end.
    void DragTo(ChunkDragState& drag, int x, int y, EditTransaction* pTransaction) override;
    // The bottom arpeggio draws the whole chain; nMode != 0 hands the call
    // on to it.
    void Draw(ScoreDrawContext& context, ChunkHitRect& rect, int nState, int nMode) override;
    // Moves one end to the staff position y / 256 (nEnd 0 top, 1 bottom),
    // taking the other end along when it is passed.
    void DragEnd(EditTransaction* pTransaction, int nEnd, int y);
    void SetVerticalEvent(CVerticalEventChunk* pEvent);
    // The direct form of COpArpeggioDel; the MIDI counterpart forgets its
    // notes.
    void Detach(bool bDestroy);
    // pLower becomes the arpeggio below (null: none); with bBothSides the
    // back links follow. A link that would close a loop is refused.
    bool ConnectTo(CArpeggioChunk* pLower, bool bBothSides);
    void Connect(EditTransaction* pTransaction, CArpeggioChunk* pLower);
    void Disconnect(EditTransaction* pTransaction, CArpeggioChunk* pNeighbour);
    void SetPitchRange(std::int32_t nTop, std::int32_t nBottom);
    // The MIDI counterpart takes again the notes this arpeggio spreads (the
    // ordinary stems' notes within its range, open towards a neighbour in
    // the chain) and plays them anew.
    void RebuildMidiSpread();
    void ChangePitchRange(EditTransaction* pTransaction, std::int32_t nTop, std::int32_t nBottom);
    // Stores the spread in every arpeggio of the chain; the top one's MIDI
    // counterpart is queued for rendering.
    void SetStyle(int nSpread);
    void ChangeProperty(EditTransaction* pTransaction, int nSpread);
    bool ChainCanMoveTo(std::int32_t nPosition, bool bUp, bool bDown) const;
    void MoveChain(EditTransaction* pTransaction, std::int32_t nPosition, bool bUp, bool bDown);
    void PasteChain(CVerticalEventChunk* pTarget, EditTransaction* pTransaction, CPasteAssociationsMap& associations);
    // The chain from its top down (each member once).
    std::vector<CArpeggioChunk*> GetChain() const;

    int GetKind() const { return m_nKind; }
    CArpeggioChunk* GetUpper() const { return m_pUpper; }
    CArpeggioChunk* GetLower() const { return m_pLower; }
    CVerticalEventChunk* GetVerticalEvent() const { return m_pEvent; }
    std::int32_t GetTop() const { return m_nTop; }
    std::int32_t GetBottom() const { return m_nBottom; }
    int GetSpread() const { return m_nSpread; }
    CMidiNoteGroup* GetMidiArpeggio() const { return m_pMidiArpeggio; }
    // Used by the event while it links or goes away.
    void StoreEventLink(CVerticalEventChunk* pEvent) { m_pEvent = pEvent; }

private:
    // Whether pTarget is reached from pStart along the upper (bUp) or
    // lower links; the walk is bounded.
    static bool Reaches(const CArpeggioChunk* pStart, bool bUp, const CArpeggioChunk* pTarget);

    std::int32_t m_nKind;
    CArpeggioChunk* m_pUpper = nullptr;
    CArpeggioChunk* m_pLower = nullptr;
    CVerticalEventChunk* m_pEvent = nullptr;
    std::int32_t m_nTop = INT32_MAX;
    std::int32_t m_nBottom = 0;
    std::uint8_t m_nSpread = kDefaultArpeggioSpread;
    CMidiNoteGroup* m_pMidiArpeggio = nullptr;
};

// A new arpeggio for the event under a new id; the event's arpeggio.
CArpeggioChunk* InsertArpeggio(EditTransaction* pTransaction, CVerticalEventChunk* pEvent, int nKind);

} // namespace bv
