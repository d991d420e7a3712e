// Hairpins and textual crescendo lines: long elements between a begin and an
// end anchor that make the notes they cover louder or softer. Both share one
// data model: a kind (1 crescendo, anything else decrescendo), a voice, a
// height, a begin and an end level in per mille of the first covered note's
// velocity, and the stems they cover. The hairpin ("dyn-") adds the half
// height of its open end, the textual line ("cre-") a free text drawn
// instead of the word.
#pragma once

#include "Score/Chunks/LongChunk.h"
#include "Score/Chunks/LongChunkOperations.h"
#include "Score/Model/LayoutSeams.h"

#include <functional>
#include <vector>

namespace bv {

class CMidiNoteGroup;
class CStemChunk;
class CDynamicCommonChunk;
class CDynamicCommonChunkData;

constexpr int kDynamicKindCrescendo = 1;
constexpr int kDynamicKindDecrescendo = 2;

constexpr int kUndoInsertCrescendo = 44062;
constexpr int kUndoDeleteCrescendo = 44063;
constexpr int kUndoInsertDecrescendo = 44064;
constexpr int kUndoDeleteDecrescendo = 44065;
constexpr int kUndoDynamicsProperties = 44104;

constexpr int kToolHairpinCrescendo = 16504;
constexpr int kToolHairpinDecrescendo = 16505;
constexpr int kToolCrescendoLine = 16506;
constexpr int kToolDecrescendoLine = 16507;

// Options of the default levels, in per cent, and their defaults.
constexpr UINT kOptionDecrescendoEnd = 1023;
constexpr UINT kOptionDecrescendoStart = 1024;
constexpr UINT kOptionCrescendoStart = 1028;
constexpr UINT kOptionCrescendoEnd = 1029;

// The velocity the levels scale when no covered note has one.
constexpr int kDynamicBaseVelocity = 85;

// Makes the MIDI crescendo of a dynamic element; the MIDI performance groups
// register it. Without one an element has no MIDI partner.
using MidiCrescendoFactory = std::function<CMidiNoteGroup*(CDynamicCommonChunkData* pData)>;
// Answers the factory it replaces; an empty factory removes it.
MidiCrescendoFactory SetMidiCrescendoFactory(MidiCrescendoFactory factory);

class CDynamicCommonChunkData : public CLongChunkData
{
public:
    // The four tags of one family: piece, data, begin and end anchor.
    class ChunkTypes
    {
    public:
        virtual ~ChunkTypes() = default;
        virtual std::uint32_t GetPieceTag() const = 0;
        virtual std::uint32_t GetDataTag() const = 0;
        virtual std::uint32_t GetBeginTag() const = 0;
        virtual std::uint32_t GetEndTag() const = 0;
    };

    // The MIDI crescendo is made and linked here.
    CDynamicCommonChunkData(const ChunkTypes& types, std::uint32_t id, int nKind, int nBasePitch);
    // Lets go of the member stems, then unlinks and deletes the MIDI
    // crescendo.
    ~CDynamicCommonChunkData() override;

    // Voice from 524, then kind and height.
    void Read(EnfStreamReader& reader) override;
    // The anchors by the family's tags; the staff through the base.
    void Link(CScoreObject* pObject) override;
    void RebuildPieces() override;
    // The layout sums; no total length is kept.
    void Layout() override;
    bool IsComplete() const override;
    void AttachEnd(CLongChunkEnd* pAnchor) override;
    // An anchor: both sides let go.
    void ForgetChunk(CChunk* pChunk) override;
    int GetKind() const override { return m_nKind; }
    void CollectPieces(std::vector<CMeasureChunk*>& segments) override;
    void WriteBody(EnfStreamWriter& writer, bool bSelectionOnly) override;
    bool SpansMeasures() const override;
    int GetBasePitch() const override { return m_nBasePitch; }
    void SetBasePitch(int nPitch) override { m_nBasePitch = nPitch; }
    int GetVoice() const override { return m_nVoice; }
    void SetVoice(int nVoice) override { m_nVoice = static_cast<std::int8_t>(nVoice); }
    // Line spacing x 9 / 8.
    std::int32_t GetEndHandleOffset(std::int32_t nLineSpacing) const override;
    void PasteInto(CStaff* pStaff, EditTransaction* pTransaction, CPasteAssociationsMap& associations,
                   std::int32_t nShift) override;
    // The stems of the voice (every voice for -1) of the vertical events
    // between the anchors.
    void CollectMembers() override;
    // The MIDI crescendo takes the notes of all member stems again.
    void UpdatePerformance() override;
    void MarkMembers(bool bMark) override;
    // After a voice change: the members again.
    void Refresh() override;
    CLongChunk* CreatePiece(std::uint32_t nId) override;

    // A new piece of the family with the id.
    virtual CDynamicCommonChunk* CreateStartChunk(std::uint32_t nId) = 0;
    virtual void GetMemberStems(std::vector<CStemChunk*>& stems) const;
    virtual int GetBeginVelocity() const = 0;
    virtual int GetEndVelocity() const = 0;

    // The stem joins and its notes join the MIDI crescendo; the MIDI
    // measure of its measure is queued.
    void AddMemberStem(CStemChunk* pStem);
    // The stem leaves with its notes; its MIDI measure is queued.
    void RemoveMemberStem(CStemChunk* pStem);
    // Undo group "Dynamics properties" with COpDynamicsBeginEndPermill; the
    // setters at once without recording.
    void ChangeBeginEndPermill(EditTransaction* pTransaction, int nBegin, int nEnd);

    const ChunkTypes& GetTypes() const { return *m_pTypes; }
    CMidiNoteGroup* GetMidiCrescendo() const { return m_pMidiCrescendo; }
    bool IsCrescendo() const { return m_nKind == kDynamicKindCrescendo; }

protected:
    // The undo group of deleting the element.
    int DeleteGroupId() const;
    // Each anchor, then the data: recorded or at once.
    bool DeleteAnchorsAndData(EditTransaction* pTransaction);

    const ChunkTypes* m_pTypes;
    std::int32_t m_nKind;
    std::int8_t m_nVoice = -1;
    std::int32_t m_nBasePitch;
    CMidiNoteGroup* m_pMidiCrescendo = nullptr;

private:
    void DetachAllMembers();
};

class CRelativeDynamicChunkData : public CDynamicCommonChunkData
{
public:
    // Kind 1 takes the crescendo levels of the options, any other kind but
    // 0 the decrescendo levels; kind 0 (a record about to be read) 1000.
    CRelativeDynamicChunkData(const ChunkTypes& types, std::uint32_t id, int nKind, int nBasePitch);
    ~CRelativeDynamicChunkData() override;

    // Levels as 16-bit per mille from 586, before as velocities (x 1000 / 85).
    void Read(EnfStreamReader& reader) override;
    void WriteBody(EnfStreamWriter& writer, bool bSelectionOnly) override;
    // (level x base + 500) / 1000 within 0-127; the base is the first member
    // note's velocity, 85 without one.
    int GetBeginVelocity() const override;
    int GetEndVelocity() const override;

    int GetBeginPermill() const { return m_nBeginPermill; }
    int GetEndPermill() const { return m_nEndPermill; }
    // Store the level, queue the MIDI crescendo's measures and let the
    // staff's track play its pending updates.
    void SetBeginPermill(int nLevel);
    void SetEndPermill(int nLevel);

    // The velocity the levels scale.
    int GetBaseVelocity() const;

private:
    void LevelsChanged();
    std::int32_t m_nBeginPermill = 1000;
    std::int32_t m_nEndPermill = 1000;
};

class CCrescendoChunkData : public CRelativeDynamicChunkData
{
public:
    static constexpr int kDefaultBasePitch = 0x8801000;

    CCrescendoChunkData(std::uint32_t id, int nKind);
    ~CCrescendoChunkData() override;

    // The free text from 577.
    void Read(EnfStreamReader& reader) override;
    // "Delete crescendo" / "Delete decrescendo"; recording first gives back
    // voice, visibility, height, levels and text.
    bool Delete(EditTransaction* pTransaction, int nFlag) override;
    void WriteBody(EnfStreamWriter& writer, bool bSelectionOnly) override;
    // Height, voice, text and levels of another dynamic element.
    void CopyFrom(EditTransaction* pTransaction, const CLongChunkData* pOther) override;
    void SetUncommonName(const CString& strName) override;
    CString GetUncommonName() const override;
    CDynamicCommonChunk* CreateStartChunk(std::uint32_t nId) override;

private:
    CString m_strName;
};

class CHairpinChunkData : public CRelativeDynamicChunkData
{
public:
    static constexpr int kDefaultBasePitch = 0x8801300;
    static constexpr int kDefaultAperture = 512;
    // A dragged aperture is never smaller.
    static constexpr int kMinimumAperture = 128;

    CHairpinChunkData(std::uint32_t id, int nKind);
    ~CHairpinChunkData() override;

    void Read(EnfStreamReader& reader) override;
    // "Delete crescendo" / "Delete decrescendo"; recording first gives back
    // voice, visibility, levels, height and aperture.
    bool Delete(EditTransaction* pTransaction, int nFlag) override;
    void WriteBody(EnfStreamWriter& writer, bool bSelectionOnly) override;
    // Property 0 is the aperture.
    bool HasProperty() const override;
    int GetProperty0() const override { return m_nAperture; }
    void SetProperty0(int nValue) override { m_nAperture = nValue; }
    // Height, aperture, voice and levels of another dynamic element.
    void CopyFrom(EditTransaction* pTransaction, const CLongChunkData* pOther) override;
    CDynamicCommonChunk* CreateStartChunk(std::uint32_t nId) override;

    int GetAperture() const { return m_nAperture; }

private:
    std::int32_t m_nAperture = kDefaultAperture;
};

class CCrescendoTypes : public CDynamicCommonChunkData::ChunkTypes
{
public:
    static const CCrescendoTypes& Instance();
    std::uint32_t GetPieceTag() const override;
    std::uint32_t GetDataTag() const override;
    std::uint32_t GetBeginTag() const override;
    std::uint32_t GetEndTag() const override;

private:
    CCrescendoTypes() = default;
};

class CHairpinTypes : public CDynamicCommonChunkData::ChunkTypes
{
public:
    static const CHairpinTypes& Instance();
    std::uint32_t GetPieceTag() const override;
    std::uint32_t GetDataTag() const override;
    std::uint32_t GetBeginTag() const override;
    std::uint32_t GetEndTag() const override;

private:
    CHairpinTypes() = default;
};

// A piece of a dynamic element: the textual line's share of a measure.
class CDynamicCommonChunk : public CLongChunk, public IHairpinVelocity
{
public:
    CDynamicCommonChunk(std::uint32_t nId, CDynamicCommonChunkData* pData);
    ~CDynamicCommonChunk() override;

    // The word (or the free text) on the first piece; with shape handles or
    // hidden symbols shown, the dashed extension line on every piece.
    void Draw(ScoreDrawContext& context, ChunkHitRect& rect, int nState, int nMode) override;
    int GetVoice() const override;
    bool CanApplyTool(const ChunkHitRect* pRect, std::uint32_t nEditFlags, int nToolId, bool bForce) override;
    int GetKindTool(const ChunkHitRect* pRect) override;
    // The span (plus the end offset on the last piece), from a staff step
    // below the height to two above.
    void BuildHitRect(HitRectPool& pool, int x, int nSpacing, PoolIndexList& list, int nFlags) override;

    // The velocity lane: the element's velocities and covered events.
    int GetBeginLevel() const override;
    int GetEndLevel() const override;
    std::vector<CoveredEvent> GetCoveredEvents() const override;

    CDynamicCommonChunkData* GetDynamicData() const;

protected:
    // The piece's left and right, and the element's start and end, in the
    // row's x (the right with the end offset on the last piece).
    struct Span
    {
        int elementStart = 0;
        int left = 0;
        int right = 0;
        int elementEnd = 0;
    };
    Span SpanAt(int nLeft, std::int32_t nSpacing) const;
};

class CCrescendoChunk : public CDynamicCommonChunk
{
public:
    CCrescendoChunk(std::uint32_t nId, CCrescendoChunkData* pData);
    ~CCrescendoChunk() override;
};

class CHarpinChunk : public CDynamicCommonChunk
{
public:
    // Handle codes: the drag flags 1 begin, 2 end, 4 height, 8 aperture,
    // 16 upper and 32 lower edge.
    static constexpr int kHandleAperture = 8;
    static constexpr int kHandleUpper = 16;
    static constexpr int kHandleLower = 32;

    CHarpinChunk(std::uint32_t nId, CHairpinChunkData* pData);
    ~CHarpinChunk() override;

    // The aperture (flag 8), then the height and the anchor as the base does.
    void DragTo(ChunkDragState& drag, int x, int y, EditTransaction* pTransaction) override;
    void MoveByHandle(DisplayItem& item, int position, int finePosition, EditTransaction* pTransaction) override;
    // The apex end carries the plain handle, the open end the two aperture
    // handles.
    void BuildDisplayItems(DisplayItemPool& pool, PoolIndexList& list, const ChunkHitRect& rect) override;
    // The whole wedge, clipped to the piece.
    void Draw(ScoreDrawContext& context, ChunkHitRect& rect, int nState, int nMode) override;
    int GetKindTool(const ChunkHitRect* pRect) override;
    // The span (plus the end offset on the last piece) between the edges.
    void BuildHitRect(HitRectPool& pool, int x, int nSpacing, PoolIndexList& list, int nFlags) override;

private:
    void DragAperture(int nCode, int y, EditTransaction* pTransaction);
};

// Executing sets the begin and end levels; undo gives back the ones the
// element had.
class COpDynamicsBeginEndPermill : public CLongChunkDataOperation
{
public:
    COpDynamicsBeginEndPermill(CDynamicCommonChunkData* pData, int nBegin, int nEnd);
    COperation* CreateInverse() override;
    // False when the element is gone.
    bool Execute() override;

private:
    COpDynamicsBeginEndPermill() = default;
    int m_nOldBegin = 0;
    int m_nOldEnd = 0;
    int m_nNewBegin = 0;
    int m_nNewEnd = 0;
};

// A new dynamic element of the family on the begin measure's staff with its
// two anchors (recorded with a recording transaction, inside the caller's
// group). Null when it could not be made.
CDynamicCommonChunkData* InsertDynamicElement(EditTransaction* pTransaction, CMeasure* pBeginMeasure,
                                              std::int32_t nBeginPosition, CMeasure* pEndMeasure,
                                              std::int32_t nEndPosition,
                                              const CDynamicCommonChunkData::ChunkTypes& types, int nKind);
CCrescendoChunkData* InsertCrescendo(EditTransaction* pTransaction, CMeasure* pBeginMeasure,
                                     std::int32_t nBeginPosition, CMeasure* pEndMeasure, std::int32_t nEndPosition,
                                     int nKind);
CHairpinChunkData* InsertHairpin(EditTransaction* pTransaction, CMeasure* pBeginMeasure, std::int32_t nBeginPosition,
                                 CMeasure* pEndMeasure, std::int32_t nEndPosition, int nKind);

// The hidden copy of a long dynamic on the other staff of a brace: the
// partner is the staff above, else the one below; both must be brace
// members. The copy spans the partner's measures of the anchors' bars at the
// same positions, takes the element's settings and is hidden with both
// anchors. Null when no copy was made.
CDynamicCommonChunkData* CopyLongDynamicToPartner(EditTransaction* pTransaction, CLongChunkEnd* pBeginAnchor);

} // namespace bv
