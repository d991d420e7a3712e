// Note heads: one pitch of a chord. CNoteBaseChunk is shared with the
// tablature notes (velocity, cached MIDI key, recognition rectangle, the
// link to the holding duration element and the MIDI note); CNoteChunk adds
// the staff position, accidental, head shape and the tie and glissando
// links.
#pragma once

#include "AfxGeometry.h"
#include "MIDI/MidiEventLinks.h"
#include "Score/Chunks/Chunk.h"
#include "Score/Model/ScoreObject.h"

#include <cstdint>

namespace bv {

class CClefChunk;
class CDurationChunk;
class CLongChunkData;
class CMidiInstrument;
class CMidiNote;
class CNoteChunk;
class CStaff;
class CStemChunk;
class CTieChunkData;
class CVerticalEventChunk;
struct ChunkDragState;

// Parameters of a note head (GetParam / SetParam).
enum NoteParam : int {
    kNoteParamAccidental = 0,
    kNoteParamPositionWithTies = 1,
    kNoteParamPosition = 2,
    kNoteParamVelocity = 3,
    kNoteParamHeadShape = 4,
};

// Sides of GetTie.
enum NoteLinkSide : int {
    kTieIncoming = 0,
    kTieOutgoing = 1,
    kGlissandoIncoming = 2,
    kGlissandoOutgoing = 3,
};

constexpr int kDefaultNoteVelocity = 85;
// Document option: heads of two voices may be drawn as one.
constexpr UINT kOptionOverlapNotes = 8225;

// The two notes a tie or a glissando joins. The tie and glissando data
// classes implement it beside their long-element base; a note reaches its
// partners through it and tells it when the note goes away.
class INoteSpan
{
public:
    virtual ~INoteSpan() = default;
    virtual CNoteChunk* GetFirstNote() const = 0;
    virtual CNoteChunk* GetSecondNote() const = 0;
    // The note is being destroyed: the span drops it.
    virtual void DetachNote(CNoteChunk* pNote) = 0;
};

// A curve found on a scanned page: two end points (y grows downward) and
// its bend flag (1: the curve bends downward).
struct RecognisedCurve
{
    CPoint first;
    CPoint second;
    int bend = 0;
};

class CNoteBaseChunk : public CChunk, public IMidiNoteChunk
{
public:
    CNoteBaseChunk(std::uint32_t tag, std::uint32_t id);

    // The head's handle drags it through DragTo (note-head mode).
    void MoveByHandle(DisplayItem& item, int position, int finePosition, EditTransaction* pTransaction) override;

    bool IsMarked() const override;
    bool IsHidden() const override;
    int GetVoice() const override;

    // --- IMidiNoteChunk (what an edit of the MIDI note asks of its head) ---
    int GetVoice() override { return static_cast<const CNoteBaseChunk*>(this)->GetVoice(); }
    bool IsGraceNote() override { return IsGrace(); }
    // Spelled by the key signature (a tablature note takes the key as is).
    void ChangeMidiKey(EditTransaction* pTransaction, int nKey) override;
    void ChangeTiedVelocity(EditTransaction* pTransaction, int nVelocity) override;
    // To the stem of that voice at the same event (made when the slot is
    // free); a slot holding a rest or a stem of another length keeps the
    // note where it is.
    void ChangeNoteVoice(EditTransaction* pTransaction, int nVoice) override;

    virtual CDurationChunk* GetStem() const = 0;
    virtual void SetStem(CDurationChunk* pStem) = 0;
    // Leaves the stem and the MIDI measure and destroys the note.
    virtual void DeleteNow();
    virtual int GetParam(int nIndex) const;
    virtual void SetParam(int nIndex, int nValue);
    virtual int GetPitch(bool bIgnoreTie) const = 0;
    virtual CNoteBaseChunk* GetTiedNext() const { return nullptr; }
    virtual CNoteBaseChunk* GetTiedPrevious() const { return nullptr; }
    virtual CLongChunkData* GetTie(int /*nSide*/) const { return nullptr; }
    virtual bool IsGrace() const { return false; }
    // A tie from this note to the other one, made undoably; null when none
    // was made. TieToNote bends it below for a note on the middle line or
    // lower.
    virtual CTieChunkData* CreateTie(EditTransaction* /*pTransaction*/, CNoteBaseChunk* /*pOther*/,
                                     bool /*bHidden*/, bool /*bBelow*/)
    {
        return nullptr;
    }
    virtual CTieChunkData* TieToNote(EditTransaction* /*pTransaction*/, CNoteBaseChunk* /*pOther*/,
                                     bool /*bHidden*/)
    {
        return nullptr;
    }

    // The velocity played: scaled by the dynamic in force (volume / 85),
    // then by 5/4 for a grace note.
    int GetVelocity() const;
    int GetStoredVelocity() const { return m_nVelocity; }
    CMidiNote* GetMidiNote() const;
    // The cached key becomes the MIDI note's key, else GetPitch (false).
    int RefreshMidiPitch();
    int GetCachedMidiPitch() const { return m_nMidiPitch; }
    // False when the note already names the stem; otherwise the note names
    // it and the stem takes it into its list.
    bool MoveToStem(CDurationChunk* pStem);
    // Direct form of COpNoteHeadChgStem: the note leaves its stem and joins
    // the other one.
    void MoveToOtherStem(CDurationChunk* pDestination);
    // Direct form of COpNoteDel: clears the instrument's fixed-channel mark
    // (none for null), then the note leaves its stem and is deleted.
    void DeleteReleasingInstrument(CMidiInstrument* pInstrument);
    // Moves the note to another stem: recorded (COpNoteHeadChgStem) when
    // the transaction records, else done directly.
    void ChangeStem(EditTransaction* pTransaction, CDurationChunk* pStem);
    // Stores the note's own velocity (recorded as parameter 3 when the
    // transaction records), plays the MIDI note's pending updates and lets
    // the stem bring its velocity performer up to date.
    void SetVelocity(EditTransaction* pTransaction, int nVelocity);
    // Stores the velocity under which GetVelocity answers the given played
    // velocity as closely as integer steps allow (the dynamic's volume and
    // the grace factor undone); without a dynamic or grace it is stored as
    // given.
    void SetPlayedVelocity(EditTransaction* pTransaction, int nPlayed);
    int GetDurationKind() const;
    int GetDots() const;
    std::int32_t GetEventTime() const;
    const RecogRect& GetRecogRect() const { return m_recog; }
    void SetRecogRect(const RecogRect& rect) { m_recog = rect; }

protected:
    std::int32_t m_nVelocity = kDefaultNoteVelocity;
    std::int32_t m_nMidiPitch = 0;
    RecogRect m_recog;
};

class CNoteChunk : public CNoteBaseChunk
{
public:
    CNoteChunk(std::uint32_t id, std::uint32_t nPosition = 0, int nAccidental = 0);
    // Leaves its glissandi and ties.
    ~CNoteChunk() override;

    void Read(EnfStreamReader& reader) override;
    void Link(CScoreObject* pObject) override;
    // A note that no stem holds leaves after loading.
    bool DiscardIfIncomplete(EnfObjectList* list) override;
    // A tie read for either side that does not name the note back on that
    // side is not kept.
    void AfterLoad() override;
    void BuildDisplayItems(DisplayItemPool& pool, PoolIndexList& list, const ChunkHitRect& rect) override;
    void Draw(ScoreDrawContext& context, ChunkHitRect& rect, int nState, int nMode) override;
    void SizeLinkLists() override;
    bool IsAnySelected() const override { return false; }
    void WriteBody(EnfStreamWriter& writer, bool bSelectionOnly) override;

    CDurationChunk* GetStem() const override;
    void SetStem(CDurationChunk* pStem) override;
    int GetParam(int nIndex) const override;
    void SetParam(int nIndex, int nValue) override;
    int GetPitch(bool bIgnoreTie) const override;
    CNoteBaseChunk* GetTiedNext() const override;
    CNoteBaseChunk* GetTiedPrevious() const override;
    CLongChunkData* GetTie(int nSide) const override;
    bool IsGrace() const override;
    // Undo group "Insert tie" (defined with the ties).
    CTieChunkData* CreateTie(EditTransaction* pTransaction, CNoteBaseChunk* pOther, bool bHidden,
                             bool bBelow) override;
    CTieChunkData* TieToNote(EditTransaction* pTransaction, CNoteBaseChunk* pOther, bool bHidden) override;

    CStemChunk* GetChordStem() const { return m_pStem; }
    CVerticalEventChunk* GetVerticalEvent() const;
    // The clef in force on the staff the note is written on.
    CClefChunk* GetClef() const;
    // The MIDI key of a position and accidental code under the clef in
    // force for the position's staff code.
    int PositionToPitch(std::uint32_t nPosition, int nAccidental) const;
    // The step of the position under the clef in force, stored and answered.
    int UpdateStep();
    // How far the accidental reaches above and below (positions) and its
    // width (quarters of a drawn head width).
    void GetAccidentalMetrics(int& nAbove, int& nBelow, int& nWidth) const;
    static void AccidentalMetrics(int nCode, int& nAbove, int& nBelow, int& nWidth);
    // The stem's horizontal shift, + 4 for a head right of a stem that has
    // heads left of it.
    std::int32_t GetHeadShift() const;
    // Whether two heads of different voices may be drawn as one.
    bool SameAs(const CNoteChunk& other) const;
    // The head rectangle (and the accidental's) at the stem's x.
    void BuildHitRect(HitRectPool& pool, int nHeadWidth, int x, PoolIndexList& list);
    // Whether a recognised curve ends at the head (side 0 its second point,
    // 1 its first); the squared distance goes to nDistance.
    bool HitTest(const RecognisedCurve& curve, int nSide, std::int64_t& nDistance) const;
    CStaff* GetStaffOfNote() const;
    // The tie id of one side in the linked ids (old-file conversion).
    void SetTieLinkId(bool bIncoming, std::uint32_t nId);
    // Stores the position here and along the whole tie chain.
    void SetPositionWithTies(std::uint32_t nPosition);
    // Set and cleared by the tie and glissando data.
    void SetTie(int nSide, CLongChunkData* pData);
    // The right edge of the accidental (x of the event + offset).
    std::int32_t GetAccidentalX(int nHeadWidth) const;

    std::uint32_t GetPosition() const { return m_nPosition; }
    std::int32_t GetStaffCode() const;
    // The position without staff bits.
    std::int32_t GetBarePosition() const;
    // Stores the position; the stem re-sorts and re-arranges.
    void SetPosition(std::uint32_t nPosition);
    int GetAccidental() const { return m_nAccidental; }
    void SetAccidental(int nCode);
    bool IsLeftOfStem() const { return m_bLeftOfStem != 0; }
    void SetLeftOfStem(bool bLeft) { m_bLeftOfStem = bLeft ? 1 : 0; }
    std::int32_t GetAccidentalOffset() const { return m_nAccidentalOffset; }
    void SetAccidentalOffset(std::int32_t nOffset) { m_nAccidentalOffset = nOffset; }
    std::int32_t GetStep() const { return m_nStep; }
    std::int32_t GetAlteration() const { return m_nAlteration; }
    int GetHeadShape() const { return static_cast<int>(m_nHeadShape); }
    void SetHeadShape(int nShape) { m_nHeadShape = static_cast<std::uint32_t>(nShape); }
    void SetStoredVelocity(int nVelocity) { m_nVelocity = nVelocity; }

    // --- edits (NoteEdits.cpp) ---
    // COpNoteParam, or SetParam without recording.
    void ChangeParameter(EditTransaction* pTransaction, int nIndex, int nValue);
    void ChangeNoteParameter(EditTransaction* pTransaction, int nShape);
    // Group "Insert accidental": the code here, then every note along the
    // tie chain keeps its own code (and is laid out again).
    void SetAccidental(EditTransaction* pTransaction, int nCode);
    // Stores the code and lays the chord out again.
    void StoreAccidental(int nCode);
    // Parameter 1 (the tie chain follows) or, alone, 2; a beam whose first
    // or last member is the stem keeps its distance to the stem end.
    void ChangePosition(EditTransaction* pTransaction, std::uint32_t nPosition, bool bAlone);
    // Plays the MIDI note's key for half its notated duration.
    void PreviewSound();
    // The position and written accidental that sound the pitch in the
    // measure's clef and key; unchanged when it cannot be spelled there.
    void SetToMidiPitch(int nPitch, EditTransaction* pTransaction);
    // The pitch of this note and its tie chain; the other notes of the
    // measures the chain spans keep sounding as they did.
    void ChangePitch(int nPitch, EditTransaction* pTransaction);
    // Note-head drag (mode 6).
    void DragTo(ChunkDragState& drag, int x, int y, EditTransaction* pTransaction) override;
    bool Delete(EditTransaction* pTransaction) override;
    // Delete as clicked: the accidental area removes only the accidental.
    bool DeleteAt(EditTransaction* pTransaction, const ChunkHitRect* pRect);
    bool CanApplyTool(const ChunkHitRect* pRect, std::uint32_t nEditFlags, int nToolId, bool bForce) override;
    int GetKindTool(const ChunkHitRect* pRect) override;
    int GetBeamTool(const ChunkHitRect* pRect) override;
    int GetGraceTool(const ChunkHitRect* pRect) override;
    int GetDotTool(const ChunkHitRect* pRect) override;
    int GetHeadTool(const ChunkHitRect* pRect) override;
    // A copy in the stem; with bRespell (an object paste) the copy is
    // spelled anew from its step and alteration in the target's clef and
    // key. Null when the stem takes no note.
    CNoteChunk* PasteInto(CStemChunk* pStem, EditTransaction* pTransaction, CPasteAssociationsMap& associations,
                          bool bRespell);
    // The note a tie from this note would end at: the same position in the
    // nearest following chord of the own voice or voices 0-3, at most two
    // bars on; null when there is none or it already has an incoming tie.
    CNoteChunk* FindTieTarget() const;
    bool CanTieToNext() const;
    // The note a tie into this note would come from: the same position in
    // the previous event, voices 0-3 in order; null when there is none or
    // it already has an outgoing tie.
    CNoteChunk* FindTieSource() const;
    CLongChunkData* TieToNext(EditTransaction* pTransaction, bool bHidden);
    void CreateTieToNext(EditTransaction* pTransaction, bool bHidden, bool bBelow);
    // The outgoing tie's delete; nothing without one.
    void DeleteTie(EditTransaction* pTransaction);
    // The note of the same index (from the lowest) in the next chord of the
    // stem's voice on the staff; null when there is none.
    CNoteChunk* FindGlissandoTarget() const;
    // Group "Insert glissando": a glissando from this note to its target;
    // nothing without a target.
    void InsertGlissando(EditTransaction* pTransaction);
    // The outgoing glissando's delete; nothing without one.
    void DeleteGlissando(EditTransaction* pTransaction);

protected:
    CNoteChunk* NoteSelf() override { return this; }

private:
    // The tie partner of one side through the span, or null.
    CNoteChunk* TiePartner(int nSide) const;
    // Step and alteration refreshed for a selection write.
    void RefreshStepAndAlteration();
    // The alteration in force at the step after the event on the note's
    // staff; 0 for a negative step.
    std::int32_t StateAlteration(int nStep) const;

    CStemChunk* m_pStem = nullptr;
    std::uint32_t m_nPosition;
    std::uint8_t m_bLeftOfStem = 1;
    std::uint8_t m_nAccidental;
    std::int32_t m_nAccidentalOffset = 0;
    std::int32_t m_nStep = 0;
    std::int32_t m_nAlteration = 0;
    std::uint32_t m_nHeadShape = 0;
    CLongChunkData* m_links[4] = {nullptr, nullptr, nullptr, nullptr};
};

// Length of a ledger line for a head: type 1 grace, 2 breve and whole, 0
// any other.
int LedgerLineLength(int nHeadWidth, int nType);

} // namespace bv
