// Long elements: the shared data record that a staff owns (CLongChunkData,
// data tags ending in '-') and the anchors that fix where a position-bound
// long element begins and ends (CLongChunkEnd, tags ending in '[' and ']').
// The element kinds and the per-measure segments they draw come with their
// own classes.
#pragma once

#include "Score/Chunks/Chunk.h"

#include <vector>

namespace bv {

class CLongChunkEnd;
class CPasteAssociationsMap;

class CLongChunkData : public CScoreObject
{
public:
    CLongChunkData(std::uint32_t tag, std::uint32_t id);
    // Clears the data link of both anchors.
    ~CLongChunkData() override;

    void Read(EnfStreamReader& reader) override;
    // A staff named in row 0 is recorded (the staff adds the data itself);
    // objects with the begin or end tag named in row 1 become the anchors.
    void Link(CScoreObject* pObject) override;
    void SetChanged(bool bValue) override;
    bool UpdateChanged() override;

    virtual bool IsHidden() const;
    virtual void SetHidden(bool bHidden);
    // Makes and discards the per-measure segments from the extent.
    virtual void RebuildPieces() = 0;
    virtual void Layout() = 0;
    virtual bool IsComplete() const = 0;
    // Binds an anchor by its tag as begin or end anchor.
    virtual void AttachEnd(CLongChunkEnd* pAnchor) = 0;
    // A begin anchor, end anchor or segment that is going away; the base
    // forgets its anchors.
    virtual void ForgetChunk(CChunk* pChunk);
    // The creation value.
    virtual int GetKind() const;
    virtual bool Delete(EditTransaction* pTransaction, int nFlag) = 0;
    virtual void CollectPieces(std::vector<CMeasureChunk*>& segments) = 0;
    virtual void SizeLinkLists();
    virtual void WriteChunk(EnfStreamWriter& writer, bool bSelectionOnly);
    virtual void WriteBody(EnfStreamWriter& writer, bool bSelectionOnly);
    virtual void SetEndAnchor(CLongChunkEnd* pAnchor);
    virtual int GetBasePitch() const;
    virtual void SetBasePitch(int nPitch);
    // Numbered properties; the base knows property 0 only.
    virtual int GetProperty(int nIndex) const;
    virtual void SetProperty(int nIndex, int nValue);
    virtual int GetProperty0() const;
    virtual void SetProperty0(int nValue);
    virtual int GetVoice() const;
    virtual void SetVoice(int nVoice);
    // Recomputes the element after a change.
    virtual void Refresh();
    virtual CString GetUncommonName() const;
    virtual void SetUncommonName(const CString& strName);
    virtual bool IsValid() const;
    // Makes the element's copy on a staff the clipboard pastes into, its
    // anchors moved by nShift (1/32768 of a bar); the kinds make their own,
    // the base none.
    virtual void PasteInto(CStaff* /*pStaff*/, EditTransaction* /*pTransaction*/,
                           CPasteAssociationsMap& /*associations*/, std::int32_t /*nShift*/)
    {
    }

    // True at once when the staff is already the data's; otherwise the data
    // joins the staff's list.
    bool SetStaff(CStaff* pStaff);
    // Leaves the staff's list, appends itself to the list when given, and
    // deletes itself.
    void Unlink(ReleasedList* pReleased);
    void SetBeginAnchor(CLongChunkEnd* pAnchor);

    CStaff* GetStaff() const { return m_pStaff; }
    CLongChunkEnd* GetBeginAnchor() const { return m_pBegin; }
    CLongChunkEnd* GetEndAnchor() const { return m_pEnd; }

    // Member chunks of the member-bound kinds.
    void InsertMember(CChunk* pChunk);
    void RemoveMember(CChunk* pChunk);
    CChunk* GetFirstMember() const;
    CChunk* GetLastMember() const;
    CChunk* GetNextMember(const CChunk* pChunk) const;
    const std::vector<CChunk*>& GetMembers() const { return m_members; }

protected:
    CLongChunkEnd* m_pBegin = nullptr;
    CLongChunkEnd* m_pEnd = nullptr;
    CStaff* m_pStaff = nullptr;
    std::uint8_t m_bHidden = 0;
    std::vector<CChunk*> m_members;

private:
    friend class CStaff;
    // The staff sets and clears the link when it takes or drops the data.
    void StoreStaff(CStaff* pStaff) { m_pStaff = pStaff; }
};

class CLongChunkEnd : public CMeasureChunk
{
public:
    CLongChunkEnd(std::uint32_t id, std::uint32_t tag);
    // Tells the data to forget this anchor first.
    ~CLongChunkEnd() override;

    void Read(EnfStreamReader& reader) override;
    void Link(CScoreObject* pObject) override;
    void SetChanged(bool bValue) override;
    bool Delete(EditTransaction* pTransaction) override;
    int GetVoice() const override;
    void SizeLinkLists() override;
    bool IsLongEnd() const override;
    void WriteBody(EnfStreamWriter& writer, bool bSelectionOnly) override;

    CLongChunkData* GetData() const { return m_pData; }
    void SetData(CLongChunkData* pData) { m_pData = pData; }
    bool IsBeginAnchor() const;
    bool IsEndAnchor() const;

private:
    CLongChunkData* m_pData = nullptr;
};

// The member chunks of a long element in order, from its first member along
// the next-member links.
void CollectLongChunkMembers(const CLongChunkData* pData, std::vector<CChunk*>& members);

// Whether a tag is one of the thirteen long-element data tags.
bool IsLongChunkDataTag(std::uint32_t tag);

} // namespace bv
