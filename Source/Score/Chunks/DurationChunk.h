// CDurationChunk: the base of the elements with a rhythmic value (stems,
// rests, tablature stems). It sits in one voice slot of a vertical event.
#pragma once

#include "Score/Chunks/Chunk.h"
#include "Score/Model/ScoreObject.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace bv {

class CMidiNoteGroup;

class CDynaSymbolChunk;
class CLongChunkData;
class CNoteBaseChunk;
class CVerticalEventChunk;

// Time units: a whole note lasts 0x2A000, a quarter 43,008.
constexpr std::int32_t kBreveDuration = 0x54000;
constexpr std::int32_t kWholeDuration = 0x2A000;
constexpr std::int32_t kQuarterDuration = 43008;

constexpr int kMaxDots = 6;
constexpr int kUndoChangeDots = 44085;

// Parameter indexes of GetParam / SetParam.
enum DurationParam : int {
    kParamDots = 0,
    kParamDisplayVoice = 1,
    kParamDurationKind = 2,
    kParamFermata = 3,
    kParamFermataTempo = 4,
};

// The ratio of a tuplet the element belongs to; the tuplet data implements
// it (and is a CLongChunkData).
class ITupletRatio
{
public:
    virtual ~ITupletRatio() = default;
    virtual int GetNormalCount() const = 0;
    virtual int GetActualCount() const = 0;
    // The tuplet's long element; null for a ratio that is none (the answer
    // of a dynamic_cast to CLongChunkData, without its cost).
    virtual CLongChunkData* GetLongElement() { return nullptr; }
};

// The long element of a tuplet ratio (null stays null).
inline CLongChunkData* LongElementOf(ITupletRatio* pTuplet)
{
    return pTuplet ? pTuplet->GetLongElement() : nullptr;
}

class CDurationChunk : public CChunk
{
public:
    CDurationChunk(std::uint32_t tag, std::uint32_t id, int nKind, int nDots);
    ~CDurationChunk() override;
    // False when a clean-up pass should delete the stem or rest.
    virtual bool IsValid() const { return true; }

    bool IsMarked() const override;
    void Read(EnfStreamReader& reader) override;
    // Stores the vertical event named by the first linked id; the event
    // itself decides whether it takes the element into a slot.
    void Link(CScoreObject* pObject) override;
    int GetVoice() const override { return m_nVoice; }
    // Moves the element to the voice slot (swapping with the chunk there)
    // and makes that voice its permanent one; the other members of its beam
    // and the stems tied to it on either side follow.
    void ChangeVoice(EditTransaction* pTransaction, int nVoice) override;
    void SizeLinkLists() override;
    void WriteBody(EnfStreamWriter& writer, bool bSelectionOnly) override;

    // Stores the voice; an unset display voice becomes voice + 1.
    virtual void SetVoice(int nVoice);
    int GetPermanentVoice() const { return m_nPermanentVoice; }
    void SetPermanentVoice(int nVoice) { m_nPermanentVoice = nVoice; }
    void ChangePermanentVoice(EditTransaction* pTransaction, int nVoice);
    void ClearPermanentVoice(EditTransaction* pTransaction);

    virtual void UnmarkAll() = 0;
    virtual bool IsStem() const = 0;
    CVerticalEventChunk* GetVerticalEvent() const { return m_pEvent; }
    std::int32_t GetEventPosition() const;
    virtual std::int32_t GetLeft() const { return m_recog.rect.left; }
    virtual std::int32_t GetRight() const { return m_recog.rect.right; }
    virtual std::int32_t GetTop() const { return m_recog.rect.top; }
    virtual std::int32_t GetBottom() const { return m_recog.rect.bottom; }
    // Room left and right of the event's x, in quarters of a head width.
    virtual std::int32_t GetLeftSpace() const = 0;
    virtual std::int32_t GetRightSpace() const = 0;
    virtual void Relayout() {}
    // The element's hit rectangles beside its event's rectangle (widened to
    // hold them); nSymbolSize is the staff's symbol size.
    virtual void BuildVoiceHitRects(HitRectPool& pool, int nEventRect, int nSymbolSize, int x, PoolIndexList& list) = 0;
    virtual int GetParam(int nIndex) const;
    virtual void SetParam(int nIndex, int nValue, int nExtra);
    virtual std::int32_t GetTopExtent(bool bOwnLength) const = 0;
    virtual std::int32_t GetBottomExtent(bool bOwnLength) const = 0;
    virtual std::int32_t GetTopPosition() const = 0;
    virtual std::int32_t GetBottomPosition() const = 0;
    // A stem answers its event's grace kind.
    virtual int GetGraceKind() const { return 0; }
    virtual bool IsTremolo() const { return false; }
    virtual CDurationChunk* GetTremoloPartner() const { return nullptr; }
    virtual bool IsStemDown() const { return false; }
    // Note heads join and leave the element; only chords take them.
    virtual bool AddNote(CNoteBaseChunk* /*pNote*/) { return false; }
    virtual void RemoveNote(CNoteBaseChunk* /*pNote*/) {}
    // The MIDI keys of the notes, in note order.
    virtual void CollectNotePitches(std::vector<int>& /*pitches*/) const {}
    // The ledger lines of the notes on one staff (-1 above, 0 own, 1 below).
    virtual void DrawLedgerLines(ScoreDrawContext& /*context*/, int /*nStaffOffset*/) {}
    // Sorts the notes and arranges the heads after loading or a change.
    virtual void UpdateNoteRange() {}
    // Every note derives its MIDI key again.
    virtual void RefreshPitches() {}
    // The dynamic mark in force at the event: the last one at or before the
    // event in its measure, else the measure's dynamic at its start.
    CDynaSymbolChunk* GetDynamic() const;
    // Queues the MIDI measure of the element's measure for re-rendering.
    void QueueMidiUpdate() const;
    // Undoable visibility change of the element.
    void ChangeDurationVisibility(EditTransaction* pTransaction, bool bHidden);

    // Time units; without bNotated the played length, shortened by the
    // event's grace lead-in and the element's time shift. A grace note
    // answers the share of its value it plays.
    std::int32_t GetDuration(bool bNotated) const;
    // The value as written: kind, dots, tuplets and tremolo, a grace note's
    // too.
    std::int64_t GetWrittenDuration() const;
    void SetDots(EditTransaction* pTransaction, int nCount, bool bRelative);
    void ChangeDisplayVoice(EditTransaction* pTransaction, int nValue);
    void ChangeDurationKind(EditTransaction* pTransaction, int nKind);
    void ChangeFlagParameter(EditTransaction* pTransaction, int nValue);
    void ChangeParameter(EditTransaction* pTransaction, int nIndex, int nValue);
    void SetDotCount(int nCount);
    void SetDurationKind(int nKind);
    // Stores the fermata byte. Zero detaches and deletes the fermata
    // performer; otherwise one is made (when the measure has a MIDI measure
    // and the MIDI performance groups registered their factory) and played.
    void SetFermata(int nValue);
    // Binds another fermata performer (the old one is unbound, not deleted).
    void SetMidiFermata(CMidiNoteGroup* pFermata) { m_pMidiFermata = pFermata; }
    CMidiNoteGroup* GetMidiFermata() const { return m_pMidiFermata; }
    // Unbinds the old velocity modifier and binds the new one.
    void SetVelocityModifier(CMidiNoteGroup* pModifier) { m_pVelocityModifier = pModifier; }
    CMidiNoteGroup* GetVelocityModifier() const { return m_pVelocityModifier; }
    // Stems only: with setting 1825 on, a velocity modifier is made when
    // there is none and played; with it off the modifier goes.
    void UpdateVelocityModifier();
    void RemoveVelocityModifier();

    // The MIDI performance groups of the element's articulations, kept in
    // render order (precedence class, then kind); the element owns them.
    // Adding a listed group changes nothing.
    void AddArticulationGroup(CMidiNoteGroup* pGroup);
    // The first occurrence leaves the list; the caller keeps the group.
    void RemoveArticulationGroup(CMidiNoteGroup* pGroup);
    // Every group is unlinked and deleted.
    void RemoveAllArticulationGroups();
    const std::vector<CMidiNoteGroup*>& GetArticulationGroups() const { return m_articulationGroups; }
    // Every articulation group and the fermata performer render again.
    virtual void UpdatePerformers();

    // Beam membership, answered over GetBeam.
    bool IsBeamed() const { return GetBeam() != nullptr; }
    bool IsFirstInBeam() const;
    // Names the beam (null for none): false when it already does; otherwise
    // stores it, lets a new beam list the element and answers true. An
    // element that keeps no beam link answers false.
    virtual bool AttachToLongData(CLongChunkData* /*pBeam*/) { return false; }

    void AddTuplet(ITupletRatio* pTuplet) { m_tuplets.push_back(pTuplet); }
    void RemoveTuplet(ITupletRatio* pTuplet);
    ITupletRatio* GetTuplet(int nIndex) const;
    // The tuplets whose last (first) member stands in this element's event
    // move their end (begin) anchor to the position of the event's measure:
    // unless bAnyMeasure, only an anchor already in that measure; an anchor
    // there at or after (at or before) the position stays with bExtendOnly
    // (begin anchors also for a tuplet of fewer than two members).
    virtual void MoveLongEnds(EditTransaction* pTransaction, std::int32_t nPosition, bool bAnyMeasure,
                              bool bExtendOnly);
    virtual void MoveLongStarts(EditTransaction* pTransaction, std::int32_t nPosition, bool bAnyMeasure,
                                bool bExtendOnly);

protected:
    CDurationChunk* DurationSelf() override { return this; }

    // The walk behind MoveLongStarts (bStarts) and MoveLongEnds over the
    // elements given; bFewStay: an element of fewer than two members also
    // keeps an anchor at or beyond the position.
    void MoveLongAnchors(EditTransaction* pTransaction, const std::vector<CLongChunkData*>& list,
                         std::int32_t nPosition, bool bAnyMeasure, bool bExtendOnly, bool bStarts, bool bFewStay);

public:
    // Asks the event to take the element into the slot of its voice (−1
    // any free slot); false and no event when the event refuses it. A stem
    // that was taken brings its velocity modifier up to date.
    bool SetVerticalEvent(CVerticalEventChunk* pEvent);
    // The element leaves its slot; with bDestroy it is deleted.
    void Detach(bool bDestroy);
    // COpDurationChunkChangeVe to the wished slot when it is free, else to
    // the event's first free slot.
    void ChangeVerticalEvent(EditTransaction* pTransaction, CVerticalEventChunk* pEvent, int nWishedSlot = -1);
    // Pastes a copy of this clipboard element into the event's slot and
    // registers it; nothing here.
    virtual void PasteIntoEvent(CVerticalEventChunk* pEvent, int nVoice, EditTransaction* pTransaction,
                                CPasteAssociationsMap& associations);
    CMeasure* GetMeasure() const;

    int GetDurationKind() const { return m_nKind; }
    int GetDots() const { return m_nDots; }
    int GetDisplayVoice() const { return m_nDisplayVoice; }
    int GetFermataValue() const { return m_nFermata; }
    int GetFermataTempo() const { return m_nFermataTempo; }
    std::int32_t GetHorizontalShift() const { return m_nHorizontalShift; }
    void SetHorizontalShift(std::int32_t nShift) { m_nHorizontalShift = nShift; }
    std::int32_t GetTimeShift() const { return m_nTimeShift; }
    void SetTimeShift(std::int32_t nShift) { m_nTimeShift = nShift; }
    const RecogRect& GetRecogRect() const { return m_recog; }
    void SetRecogRect(const RecogRect& rect) { m_recog = rect; }
    // The display voice byte alone (voice numbering by position).
    void StoreDisplayVoice(int nValue) { m_nDisplayVoice = static_cast<std::uint8_t>(nValue); }

    // Used by the vertical event when it takes or gives up the element.
    void StoreEventLink(CVerticalEventChunk* pEvent) { m_pEvent = pEvent; }

protected:
    CVerticalEventChunk* m_pEvent = nullptr;
    std::int32_t m_nKind;
    std::int32_t m_nHalfBeamSide = 1;
    std::int32_t m_nVoice = -1;
    std::int32_t m_nPermanentVoice = -1;
    std::int32_t m_nTimeShift = 0;
    std::int32_t m_nDots;
    std::int32_t m_nHorizontalShift = 0;
    std::uint8_t m_nDisplayVoice = 0;
    std::vector<ITupletRatio*> m_tuplets;
    std::int8_t m_nFermata = 0;
    std::int8_t m_nFermataTempo = 50;
    RecogRect m_recog;
    CMidiNoteGroup* m_pMidiFermata = nullptr;
    CMidiNoteGroup* m_pVelocityModifier = nullptr;
    std::vector<CMidiNoteGroup*> m_articulationGroups;
};

// Make the MIDI performance groups of a duration element: the fermata
// slowdown and the velocity-as-modulation modifier. The MIDI performance
// groups register them; without them no performer is made.
using MidiPerformerFactory = std::function<CMidiNoteGroup*(CDurationChunk* pChunk)>;
// Each answers the factory it replaces; an empty factory removes it.
MidiPerformerFactory SetMidiFermataFactory(MidiPerformerFactory factory);
MidiPerformerFactory SetMidiVelocityModifierFactory(MidiPerformerFactory factory);

} // namespace bv
