// Long elements: the shared data record that a staff owns (CLongChunkData,
// data tags ending in '-'), the measure pieces that show its share of every
// measure it crosses (CLongChunk, tags ending in '~', rebuilt from the data
// and never stored) and the anchors that fix where a position-bound long
// element begins and ends (CLongChunkEnd, tags ending in '[' and ']').
// The element kinds derive from these and supply their piece class and
// their extent; the rebuilding of the pieces and the layout sums are
// written once here.
#pragma once

#include "AfxString.h"
#include "Score/Chunks/Chunk.h"

#include <vector>

namespace bv {

class CBeamChunkData;
class CSlurChunkData;
class CTieChunkData;
class CTupletChunkData;
class CLongChunk;
class CLongChunkEnd;
class CPasteAssociationsMap;
class CScore;
class StaffRowLayout;

// The tag of an object of the same family with another last character
// ('~' piece, '-' data, '[' begin anchor, ']' end anchor).
std::uint32_t LongChunkFamilyTag(std::uint32_t tag, char last);

class CLongChunkData : public CScoreObject
{
public:
    CLongChunkData(std::uint32_t tag, std::uint32_t id);
    // Clears the data link of both anchors and discards the pieces.
    ~CLongChunkData() override;

    void Read(EnfStreamReader& reader) override;
    CLongChunkData* AsLongChunkData() override { return this; }
    // A staff named in row 0 is recorded (the staff adds the data itself);
    // objects with the begin or end tag named in row 1 become the anchors.
    void Link(CScoreObject* pObject) override;
    // Stores the flag and passes it to both anchors.
    void SetChanged(bool bValue) override;
    // Changed when selected or when an anchor or its measure changed; both
    // anchors are then marked too.
    bool UpdateChanged() override;

    // --- the element interface, in slot order ---
    virtual bool IsHidden() const;
    virtual void SetHidden(bool bHidden);
    // Makes and discards the pieces from the extent (RebuildPieceList).
    virtual void RebuildPieces() = 0;
    // Recomputes the pieces' stretches and sums and the geometry.
    virtual void Layout() = 0;
    virtual bool IsComplete() const = 0;
    // Binds an anchor by its tag as begin or end anchor.
    virtual void AttachEnd(CLongChunkEnd* pAnchor) = 0;
    // A begin anchor, end anchor or piece that is going away.
    virtual void ForgetChunk(CChunk* pChunk);
    // The creation value passed with COpLongChunkCreate.
    virtual int GetKind() const;
    virtual bool GetDrawOption() const;
    virtual bool Delete(EditTransaction* pTransaction, int nFlag) = 0;
    virtual void CollectPieces(std::vector<CMeasureChunk*>& segments) = 0;
    // Null when there is none.
    virtual CLongChunk* GetFirstPiece() const;
    virtual CLongChunk* GetLastPiece() const;
    virtual void SizeLinkLists();
    virtual void WriteChunk(EnfStreamWriter& writer, bool bSelectionOnly);
    virtual void WriteBody(EnfStreamWriter& writer, bool bSelectionOnly);
    // Called after an anchor was moved.
    virtual void AdjustEnds(EditTransaction* pTransaction);
    // Drawn as a line between anchors, independent of notes.
    virtual bool SpansMeasures() const;
    virtual int GetBasePitch() const;
    virtual void SetBasePitch(int nPitch);
    // COpLongChunkBasePitchEx, or the setter without recording.
    virtual void ChangeBasePitch(EditTransaction* pTransaction, int nPitch);
    // Numbered properties; the base knows property 0 only.
    virtual int GetProperty(int nIndex) const;
    virtual void SetProperty(int nIndex, int nValue);
    virtual bool HasProperty() const;
    virtual int GetProperty0() const;
    virtual void SetProperty0(int nValue);
    virtual void ChangeProperty(EditTransaction* pTransaction, int nValue);
    // -1: the element has no voice.
    virtual int GetVoice() const;
    virtual void SetVoice(int nVoice);
    // How far the element reaches beyond its first piece's start and its
    // last piece's end, in the row's line spacing.
    virtual std::int32_t GetStartHandleOffset(std::int32_t nLineSpacing) const;
    virtual std::int32_t GetEndHandleOffset(std::int32_t nLineSpacing) const;
    virtual void ChangeVoice(EditTransaction* pTransaction, int nVoice);
    // SetChanged(true) when the element has no voice or one of the voices.
    virtual void MarkChangedForVoices(const int* pVoices, int nCount);
    // Makes the element's copy on a staff the clipboard pastes into, its
    // anchors moved by nShift (1/32768 of a bar); the base makes none.
    virtual void PasteInto(CStaff* pStaff, EditTransaction* pTransaction, CPasteAssociationsMap& associations,
                           std::int32_t nShift);
    // Records the settings of another element of the same kind onto this one.
    virtual void CopyFrom(EditTransaction* pTransaction, const CLongChunkData* pOther);
    virtual void CollectMembers();
    virtual void UpdatePerformance();
    // Moves the element to the staff its anchors stand on.
    virtual void FollowStaff(EditTransaction* pTransaction);
    virtual void MarkMembers(bool bMark);
    virtual void GetText(CString& strText) const;
    virtual CString GetUncommonName() const;
    virtual void SetUncommonName(const CString& strName);
    virtual void ChangeUncommonName(EditTransaction* pTransaction, const CString& strName);
    // False makes the staff's clean-up delete the element.
    virtual bool IsValid() const;

    // --- further virtuals of this model ---
    virtual void SetEndAnchor(CLongChunkEnd* pAnchor);
    // Recomputes the element after a change of its voice.
    virtual void Refresh();
    // Member chunks of the member-bound kinds (COpLongChunkAssociate and
    // COpLongChunkDeassociate); false for the kinds without members.
    virtual bool AttachChunk(CChunk* pChunk);
    virtual bool DetachChunk(CChunk* pChunk);

    // --- what the kinds supply to the shared piece rebuild and layout ---
    // A new piece of the kind with the counter's id, null for none.
    virtual CLongChunk* CreatePiece(std::uint32_t nId);
    // The first and last measure: those of the anchors, else of the first
    // and last member. False without them.
    virtual bool GetExtentMeasures(CMeasure*& pFirst, CMeasure*& pLast) const;
    // The x in its bar where the element starts and ends: the anchor's, else
    // the first or last member's.
    virtual bool GetStartX(std::int32_t& x) const;
    virtual bool GetEndX(std::int32_t& x) const;
    // How a member stands in its measure (measure chunks by default; the
    // kinds with stems or notes answer for theirs).
    virtual CMeasure* GetMemberMeasure(const CChunk* pMember) const;
    virtual std::int32_t GetMemberX(const CChunk* pMember) const;

    // --- non-virtual operations ---
    // True at once when the staff is already the data's; otherwise the data
    // joins the staff's list.
    bool SetStaff(CStaff* pStaff);
    // Appends the pieces and then the data to the list when given, leaves
    // the staff's list and deletes the data.
    void Unlink(ReleasedList* pReleased);
    // The staff's MIDI track processes its pending updates.
    void RefreshStaffTrack();
    // Undo group "Change chunk visibility" with COpHideLongChunk.
    void ChangeVisibility(EditTransaction* pTransaction, bool bHidden);
    void ChangePropertyAt(EditTransaction* pTransaction, int nIndex, int nValue);
    // COpLongChunkAssociate / COpLongChunkDeassociate when recording, else
    // AttachChunk / DetachChunk at once.
    bool AddMember(EditTransaction* pTransaction, CChunk* pChunk);
    bool DetachMember(EditTransaction* pTransaction, CChunk* pChunk);
    bool HasUncommonName() const;
    void SetBeginAnchor(CLongChunkEnd* pAnchor);

    // Linked-id rows filled by the importer of old files.
    void SetLinkStaffId(std::uint32_t nId);
    void SetLinkAnchorIds(std::uint32_t nBegin, std::uint32_t nEnd);
    void AddLinkMemberId(std::uint32_t nId);
    int CountLinkMembers() const;

    CStaff* GetStaff() const { return m_pStaff; }
    CLongChunkEnd* GetBeginAnchor() const { return m_pBegin; }
    CLongChunkEnd* GetEndAnchor() const { return m_pEnd; }
    const std::vector<CLongChunk*>& GetPieces() const { return m_pieces; }
    // The summed length of the pieces (1 when below 2).
    std::int32_t GetLength() const { return m_nLength; }
    // A dying piece leaves the list.
    void RemovePiece(const CLongChunk* pPiece);

    // Relayout switch of a handle drag: false suspends the rebuild of the
    // pieces (a rebuild asked for meanwhile is remembered), true resumes it
    // and runs the remembered rebuild and layout. The pieces may be
    // discarded by that rebuild, the piece that resumed it among them.
    void SetRelayout(bool bRelayout);
    bool IsRelayoutSuspended() const { return !m_bRelayout; }
    bool IsRelayoutPending() const { return m_bRelayoutPending; }
    // The pieces rebuilt and laid out, or the rebuild remembered while
    // suspended.
    void Relayout();

    // Member chunks of the member-bound kinds; each chunk once.
    void InsertMember(CChunk* pChunk);
    void RemoveMember(CChunk* pChunk);
    CChunk* GetFirstMember() const;
    CChunk* GetLastMember() const;
    CChunk* GetNextMember(const CChunk* pChunk) const;
    const std::vector<CChunk*>& GetMembers() const { return m_members; }
    // The element as a beam, slur, tuplet or tie, else null: what
    // dynamic_cast answers.
    CBeamChunkData* CastToBeam() { return BeamSelf(); }
    const CBeamChunkData* CastToBeam() const { return const_cast<CLongChunkData*>(this)->BeamSelf(); }
    CSlurChunkData* CastToSlur() { return SlurSelf(); }
    CTupletChunkData* CastToTuplet() { return TupletSelf(); }
    CTieChunkData* CastToTie() { return TieSelf(); }

protected:
    // On reading: takes an anchor the record names, setting both links,
    // unless another element holds it.
    void LinkAnchor(CLongChunkEnd* pAnchor, bool bBegin);
    virtual CBeamChunkData* BeamSelf() { return nullptr; }
    virtual CSlurChunkData* SlurSelf() { return nullptr; }
    virtual CTupletChunkData* TupletSelf() { return nullptr; }
    virtual CTieChunkData* TieSelf() { return nullptr; }
    // The one rebuild of every kind: a piece in every measure from the first
    // to the last, reused where one stands, made with the next counter id
    // (CreatePiece) where none does; the others are discarded; then
    // CollectMembers and Layout. While relayout is suspended it only
    // remembers that a rebuild is due.
    void RebuildPieceList();
    // Every piece spans its bar; the first starts at GetStartX, the last
    // ends at GetEndX; then the span sums and, with bStoreLength, the length.
    void LayoutPieceSums(bool bStoreLength = true);
    // Span before and after of every piece; with bStoreLength the total
    // length (1 when below 2).
    void SumPieceSpans(bool bStoreLength);
    // Detaches and deletes every piece.
    void DiscardPieces();
    // Delete of the anchored kinds: a group with string id 0, the hidden
    // flag back to visible, COpLongChunkEndDel for each anchor, then
    // COpLongChunkDel; without recording the same at once.
    bool DeleteWithAnchors(EditTransaction* pTransaction);
    // PasteInto of the anchored kinds: the data with a new id on the target
    // staff, the anchors where their measures landed (shifted, carried into
    // the following measures), then CopyFrom.
    void PasteAnchored(CStaff* pStaff, EditTransaction* pTransaction, CPasteAssociationsMap& associations,
                       std::int32_t nShift);
    // FollowStaff of the member-bound kinds: to the members' one staff, or
    // deleted when they are spread over several.
    void FollowMemberStaff(EditTransaction* pTransaction);

    CLongChunkEnd* m_pBegin = nullptr;
    CLongChunkEnd* m_pEnd = nullptr;
    CStaff* m_pStaff = nullptr;
    std::uint8_t m_bHidden = 0;
    std::vector<CChunk*> m_members;
    std::vector<CLongChunk*> m_pieces;
    std::int32_t m_nLength = 1;

private:
    friend class CStaff;
    bool m_bRelayout = true;
    bool m_bRelayoutPending = false;
    // The staff sets and clears the link when it takes or drops the data.
    void StoreStaff(CStaff* pStaff) { m_pStaff = pStaff; }
};

// A measure piece: the element's share of one measure.
// The long element as a beam (null stays null).
inline CBeamChunkData* BeamDataOf(CLongChunkData* pData)
{
    return pData ? pData->CastToBeam() : nullptr;
}
inline const CBeamChunkData* BeamDataOf(const CLongChunkData* pData)
{
    return pData ? pData->CastToBeam() : nullptr;
}

class CLongChunk : public CMeasureChunk
{
public:
    // A new piece stands after the measure's other chunks.
    static constexpr std::int32_t kPiecePosition = 0x7FFF;
    // Handle codes: drag flags 1 begin anchor, 2 end anchor, 4 base pitch.
    static constexpr int kHandleBegin = 1;
    static constexpr int kHandleEnd = 2;
    static constexpr int kHandlePitch = 4;
    static constexpr int kHandleKind = 3;

    // The piece answers the element's id, so that it is addressed by it;
    // nPieceId (from the document counter) serves a piece without data.
    CLongChunk(std::uint32_t tag, CLongChunkData* pData, std::uint32_t nPieceId);
    // Leaves the data's piece list.
    ~CLongChunk() override;

    void Read(EnfStreamReader& reader) override;
    bool IsHidden() const override;
    void SetHidden(bool bHidden) override;
    // mode = the handle code, row = the dragged row.
    void DragTo(ChunkDragState& drag, int x, int y, EditTransaction* pTransaction) override;
    // The begin handle on the first piece, the end handle on the last.
    void BuildDisplayItems(DisplayItemPool& pool, PoolIndexList& list, const ChunkHitRect& rect) override;
    // A handle moved by the view (x from the row's start).
    void MoveByHandle(DisplayItem& item, int position, int finePosition, EditTransaction* pTransaction) override;
    std::uint32_t GetDisplayKey() const override;
    // Passed to the data (CLongChunkData::SetRelayout); resuming may
    // discard this piece.
    void SetHandleRelayout(bool bRelayout) override;
    bool Delete(EditTransaction* pTransaction) override;
    void ChangeVoice(EditTransaction* pTransaction, int nVoice) override;
    void WriteChunk(EnfStreamWriter& writer, bool bSelectionOnly) override;
    void WriteDependents(EnfStreamWriter& writer, bool bSelectionOnly) override;
    bool IsLongPiece() const override;
    // The element's selection when the kind selects whole elements
    // (SelectWithElement), else the piece's own.
    bool IsSelected() const override;
    void Select() override;
    void Deselect() override;

    virtual CLongChunkData* GetData() const;
    virtual bool IsFirstPiece() const;
    virtual bool IsLastPiece() const;
    // The data's base pitch, 0 without data.
    virtual int GetBasePitch() const;
    // The data that gives the handle offsets.
    virtual CLongChunkData* GetLayoutData() const;

    std::int32_t StartHandleOffset(std::int32_t nLineSpacing) const;
    std::int32_t EndHandleOffset(std::int32_t nLineSpacing) const;
    std::int32_t SpanBefore(std::int32_t nLineSpacing) const;
    std::int32_t SpanAfter(std::int32_t nLineSpacing) const;
    CScore* GetScore() const;

    std::int32_t GetStartX() const { return m_nStartX; }
    std::int32_t GetEndX() const { return m_nEndX; }
    std::int32_t GetRawSpanBefore() const { return m_nSpanBefore; }
    std::int32_t GetRawSpanAfter() const { return m_nSpanAfter; }
    void SetStretch(std::int32_t nStartX, std::int32_t nEndX)
    {
        m_nStartX = nStartX;
        m_nEndX = nEndX;
    }
    void SetSpans(std::int32_t nBefore, std::int32_t nAfter)
    {
        m_nSpanBefore = nBefore;
        m_nSpanAfter = nAfter;
    }
    // The data lets go of the piece (it is being discarded).
    void ReleaseData() { m_pData = nullptr; }

protected:
    // Selecting any piece selects the whole element.
    void SelectWithElement() { m_bSelectsElement = true; }
    // Moves the anchor or the height that the handle code names.
    void DragHandleTo(int nCode, std::int32_t nOffset, StaffRowLayout* pRow, int x, int y,
                      EditTransaction* pTransaction);

    std::int32_t m_nStartX = 0;
    std::int32_t m_nEndX = 0;
    std::int32_t m_nSpanBefore = 0;
    std::int32_t m_nSpanAfter = 0;
    CLongChunkData* m_pData;
    bool m_bSelectsElement = false;
};

class CLongChunkEnd : public CMeasureChunk
{
public:
    CLongChunkEnd(std::uint32_t id, std::uint32_t tag);
    // Tells the data to forget this anchor first.
    ~CLongChunkEnd() override;

    void Read(EnfStreamReader& reader) override;
    CLongChunkEnd* AsLongChunkEnd() override { return this; }
    void Link(CScoreObject* pObject) override;
    void SetChanged(bool bValue) override;
    bool Delete(EditTransaction* pTransaction) override;
    int GetVoice() const override;
    void SizeLinkLists() override;
    bool IsLongEnd() const override;
    void WriteBody(EnfStreamWriter& writer, bool bSelectionOnly) override;
    // SetChanged(true) when the element's voice is one of the voices.
    virtual void MarkChangedForVoices(const int* pVoices, int nCount);

    CLongChunkData* GetData() const { return m_pData; }
    void SetData(CLongChunkData* pData) { m_pData = pData; }
    bool IsBeginAnchor() const;
    bool IsEndAnchor() const;
    // x from the row's start: the position in the anchor's bar, then
    // MoveToPosition, the data's rebuild and the MIDI measure's updates.
    // Nothing when the row does not hold the anchor's measure.
    void MoveTo(int x, StaffRowLayout* pRow, EditTransaction* pTransaction);
    // A position before the bar goes into the previous measure (not in the
    // row's first), one beyond it into the next (not in the row's last),
    // showing a hidden measure; the anchors keep their order in a shared
    // measure; then the data's AdjustEnds.
    void MoveToPosition(StaffRowLayout* pRow, std::int32_t nPosition, EditTransaction* pTransaction);

private:
    CLongChunkData* m_pData = nullptr;
};

// The member chunks of a long element in order, from its first member along
// the next-member links.
void CollectLongChunkMembers(const CLongChunkData* pData, std::vector<CChunk*>& members);

// Whether a tag is one of the thirteen long-element data tags.
bool IsLongChunkDataTag(std::uint32_t tag);

} // namespace bv
