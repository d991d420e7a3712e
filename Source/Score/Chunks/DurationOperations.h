// Undoable operations on the contents of a vertical event: inserting and
// deleting duration chunks, their parameters, voices and visibility, a
// rest's staff position, the event's grace kind and voice order.
#pragma once

#include "Score/Model/Operation.h"

#include <cstdint>

namespace bv {

// Forward declarations are enough because the chunks appear here only as pointers, which keeps
// their headers out of this one.
class CArpeggioChunk;
class CChunk;
class CDurationChunk;
class CRestChunk;
class CVerticalEventChunk;

// Base of the atoms addressed as vertical event (level 4) + chunk (level 5).
class CVoiceChunkOperation : public CScoreAtomOperation
{
public:
    using CScoreAtomOperation::CScoreAtomOperation;

protected:
    // Aims at a chunk inside an event, depth 2. SetEventTarget aims at the event alone, depth 1.
    void SetTarget(CVerticalEventChunk* pEvent, CChunk* pChunk);
    void SetEventTarget(CVerticalEventChunk* pEvent);
    // Recorded ids of an event's child (level 5), unresolved, with a depth.
    void SetChildIds(UINT nPartId, UINT nSystemId, UINT nStaffId, UINT nMeasureId, std::uint32_t nEventId,
                     std::uint32_t nChildId, int nDepth);
    // The three lookups resolve the path if needed and return null on failure or if the object is
    // of another type. The pointers belong to the score and should be fetched anew in each
    // Execute.
    CVerticalEventChunk* ResolvedEvent();
    CDurationChunk* ResolvedChunk();
    CArpeggioChunk* ResolvedArpeggio();
};

// Inserts a duration chunk with a given id into an event. Its path reaches only the event, as the
// chunk does not exist before Execute.
class COpStemIns : public CVoiceChunkOperation
{
public:
    COpStemIns(CVerticalEventChunk* pEvent, int nVoice, std::uint32_t tag, int nKind, std::uint32_t nId);
    // From recorded ids: the event's measure path, the event and the chunk.
    COpStemIns(UINT nPartId, UINT nSystemId, UINT nStaffId, UINT nMeasureId, std::uint32_t nEventId,
               std::uint32_t nId, int nVoice, std::uint32_t tag, int nKind);
    // The voice may differ from the one passed in once Execute has succeeded, because the slot
    // used is stored back.
    int GetVoice() const { return m_nVoice; }
    COperation* CreateInverse() override;
    bool Execute() override;

private:
    // Creates an empty operation for the inverse to fill in. It is private, so outside callers
    // have to name a target, and the friend declaration below lets the deletion use it.
    COpStemIns() = default;
    int m_nVoice = -1;
    int m_nKind = 0;
    std::uint32_t m_nTag = 0;
    friend class COpStemDel;
};

// Removes a duration chunk and remembers voice, tag and kind, the three values the inverse
// insertion needs along with the id.
class COpStemDel : public CVoiceChunkOperation
{
public:
    explicit COpStemDel(CDurationChunk* pChunk);
    // The caller supplies voice, tag and kind, because with ids alone there is no chunk to read
    // them from.
    COpStemDel(UINT nPartId, UINT nSystemId, UINT nStaffId, UINT nMeasureId, std::uint32_t nEventId,
               std::uint32_t nId, int nVoice, std::uint32_t tag, int nKind);
    int GetVoice() const { return m_nVoice; }
    COperation* CreateInverse() override;
    bool Execute() override;

private:
    COpStemDel() = default;
    int m_nVoice = -1;
    std::uint32_t m_nTag = 0;
    int m_nKind = 0;
    friend class COpStemIns;
};

// Sets one numbered parameter of a duration chunk. The old value is the one found at construction,
// not at Execute.
class COpStemParamChg : public CVoiceChunkOperation
{
public:
    COpStemParamChg(CDurationChunk* pChunk, unsigned int nIndex, int nValue);
    COperation* CreateInverse() override;
    bool Execute() override;

private:
    COpStemParamChg() = default;
    int m_nNew = 0;
    int m_nOld = 0;
    int m_nIndex = 0;
};

class COpRestBasePitch : public CVoiceChunkOperation
{
public:
    COpRestBasePitch(CRestChunk* pRest, std::int32_t nPosition);
    COperation* CreateInverse() override;
    bool Execute() override;
    // CanMerge decides whether a later move of the same rest continues this one, and Merge then
    // absorbs and deletes it. Repeated moves thus become one step from the first old position to
    // the last new one.
    bool CanMerge(COperation* pLater) override;
    bool Merge(COperation* pLater) override;

private:
    COpRestBasePitch() : CVoiceChunkOperation(OPMERGE_BASE_PITCH) {}
    std::int32_t m_nOld = 0;
    std::int32_t m_nNew = 0;
};

class COpHideDurationChunk : public CVoiceChunkOperation
{
public:
    COpHideDurationChunk(CDurationChunk* pChunk, bool bHidden);
    COperation* CreateInverse() override;
    bool Execute() override;

private:
    // The default constructor leaves both flags at 0 until CreateInverse sets them.
    COpHideDurationChunk() = default;
    std::uint8_t m_bOld = 0;
    std::uint8_t m_bNew = 0;
};

// Moves a chunk to another voice within its own event. Moving to another event is the work of
// COpDurationChunkChangeVe.
class COpDurationChunkVoice : public CVoiceChunkOperation
{
public:
    COpDurationChunkVoice(CDurationChunk* pChunk, int nVoice);
    COperation* CreateInverse() override;
    bool Execute() override;

private:
    COpDurationChunkVoice() = default;
    int m_nOld = -1;
    int m_nNew = -1;
};

// Moves a chunk into another vertical event; the destination is a second
// path (vertical event at level 4).
class COpDurationChunkChangeVe : public CVoiceChunkOperation
{
public:
    COpDurationChunkChangeVe(CDurationChunk* pChunk, CVerticalEventChunk* pDestination, int nVoice);
    COperation* CreateInverse() override;
    bool Execute() override;
    // Overridden because this class has a second path, whose pointers go stale along with those of
    // the first.
    void ResetResolved() override;

private:
    COpDurationChunkChangeVe() = default;
    // Used down to the event level only; the chunk's id stays in m_path.
    ScoreOpPath m_destination;
    // A value of -1 asks for any free voice in the destination, while other values name the voice
    // that must be free.
    int m_nNew = -1;
    int m_nOld = -1;
};

// Changes the permanent voice, a value the chunk keeps apart from its current voice, so the chunk
// is not moved.
class COpDurationChunkPermanentVoice : public CVoiceChunkOperation
{
public:
    COpDurationChunkPermanentVoice(CDurationChunk* pChunk, int nVoice);
    COperation* CreateInverse() override;
    bool Execute() override;

private:
    COpDurationChunkPermanentVoice() = default;
    int m_nOld = -1;
    int m_nNew = -1;
};

// Works on the event itself, so its path stops at level 4.
class COpVeGrace : public CVoiceChunkOperation
{
public:
    COpVeGrace(CVerticalEventChunk* pEvent, int nKind);
    COperation* CreateInverse() override;
    bool Execute() override;

private:
    COpVeGrace() = default;
    std::uint8_t m_nNew = 0;
    std::uint8_t m_nOld = 0;
};

class COpVeReorderVoices : public CVoiceChunkOperation
{
public:
    // Needs four entries, best a permutation of 0 to 3: with a repeated or out-of-range entry the
    // inverse cannot restore the former order.
    COpVeReorderVoices(CVerticalEventChunk* pEvent, const int order[4]);
    COperation* CreateInverse() override;
    bool Execute() override;

private:
    COpVeReorderVoices() = default;
    // Starts as the identity, which CreateInverse relies on for positions it does not write.
    int m_order[4] = {0, 1, 2, 3};
};

// --- arpeggios (vertical event + arpeggio at level 5) ---------------------------------------

class COpArpeggioIns : public CVoiceChunkOperation
{
public:
    COpArpeggioIns(CVerticalEventChunk* pEvent, std::uint32_t nId, int nKind);
    COpArpeggioIns(UINT nPartId, UINT nSystemId, UINT nStaffId, UINT nMeasureId, std::uint32_t nEventId,
                   std::uint32_t nId, int nKind);
    COperation* CreateInverse() override;
    bool Execute() override;

private:
    COpArpeggioIns() = default;
    int m_nKind = 0;
    friend class COpArpeggioDel;
};

// Counterpart of the insertion. Each class is a friend of the other, so that either can build the
// other through its private default constructor.
class COpArpeggioDel : public CVoiceChunkOperation
{
public:
    explicit COpArpeggioDel(CArpeggioChunk* pArpeggio);
    COpArpeggioDel(UINT nPartId, UINT nSystemId, UINT nStaffId, UINT nMeasureId, std::uint32_t nEventId,
                   std::uint32_t nId, int nKind);
    COperation* CreateInverse() override;
    bool Execute() override;

private:
    COpArpeggioDel() = default;
    int m_nKind = 0;
    friend class COpArpeggioIns;
};

// Sets both ends of an arpeggio's range together. To move one end only, pass the current value for
// the other.
class COpArpeggioChangePitches : public CVoiceChunkOperation
{
public:
    COpArpeggioChangePitches(CArpeggioChunk* pArpeggio, std::int32_t nTop, std::int32_t nBottom);
    COperation* CreateInverse() override;
    bool Execute() override;

private:
    COpArpeggioChangePitches() = default;
    std::int32_t m_nNewTop = 0;
    std::int32_t m_nOldTop = 0;
    std::int32_t m_nNewBottom = 0;
    std::int32_t m_nOldBottom = 0;
};

// Links arpeggio A (upper) to B (lower), or unlinks them.
class COpArpeggioConnect : public CVoiceChunkOperation
{
public:
    COpArpeggioConnect(CArpeggioChunk* pUpper, CArpeggioChunk* pLower, bool bConnect);
    COperation* CreateInverse() override;
    bool Execute() override;

private:
    COpArpeggioConnect() = default;
    // Path of the lower arpeggio, while m_path leads to the upper one. Part and system must agree
    // in both, or Execute refuses.
    ScoreOpPath m_other;
    // True links the pair and false unlinks it. The inverse holds the opposite value, so no old
    // state is stored.
    bool m_bConnect = false;
};

class COpArpeggioProperty : public CVoiceChunkOperation
{
public:
    COpArpeggioProperty(CArpeggioChunk* pArpeggio, int nSpread);
    COperation* CreateInverse() override;
    bool Execute() override;

private:
    COpArpeggioProperty() = default;
    int m_nNew = 0;
    int m_nOld = 0;
};

} // namespace bv
