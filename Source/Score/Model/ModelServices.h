// What the score model needs from its neighbours before they exist: the
// two-way link between a score object and its MIDI counterpart, and the
// type order of the notation elements.
#pragma once

#include <cstdint>

namespace bv {

class CBrevisto4Doc;
class CMidiSyncObject;

// Score side of the score/MIDI link. The link is kept on both sides: setting
// a partner first unlinks both ends from any other object, so no third
// object is left pointing at either end; destroying either end clears the
// other's link when it points back.
class CScoreSyncObject
{
public:
    CScoreSyncObject() = default;
    CScoreSyncObject(const CScoreSyncObject&) = delete;
    CScoreSyncObject& operator=(const CScoreSyncObject&) = delete;
    virtual ~CScoreSyncObject();

    // Clears the partner's link and then the own one; answers the former
    // partner (null when there was none).
    virtual CMidiSyncObject* Detach();
    CMidiSyncObject* DetachSync() { return Detach(); }

    // Links both ways; null unlinks.
    void SetMidiPartner(CMidiSyncObject* partner);
    CMidiSyncObject* GetMidiPartner() const { return m_pMidiPartner; }

private:
    friend class CMidiSyncObject;
    CMidiSyncObject* m_pMidiPartner = nullptr;
};

// MIDI side of the link; the MIDI model's objects derive from it.
class CMidiSyncObject
{
public:
    CMidiSyncObject() = default;
    CMidiSyncObject(const CMidiSyncObject&) = delete;
    CMidiSyncObject& operator=(const CMidiSyncObject&) = delete;
    virtual ~CMidiSyncObject();

    // Clears the partner's link and then the own one; answers the former
    // partner (null when there was none).
    virtual CScoreSyncObject* Detach();

    // Links both ways; null unlinks.
    void SetScorePartner(CScoreSyncObject* partner);
    CScoreSyncObject* GetScorePartner() const { return m_pScorePartner; }

private:
    friend class CScoreSyncObject;
    CScoreSyncObject* m_pScorePartner = nullptr;
};

// Type tag to ordinal: the order in which read objects are linked. A tag the
// map does not hold answers the number of entries.
class ChunkTypeOrder
{
public:
    static int Lookup(std::uint32_t tag);
    static int GetEntryCount();
};

// Upward calls of the notation elements into the score-to-MIDI conversion:
// making the MIDI partner of an element that has none in a MIDI measure, and
// taking the controller events of a controller-producing element out of
// their MIDI measures. Elements call it only for a measure with a MIDI
// measure. The conversion registers itself; until then the calls do nothing.
class CMidiMeasure;
class CMidiTrack;
class CScoreObject;

class IScoreToMidiConversion
{
public:
    virtual ~IScoreToMidiConversion() = default;
    // existing: the MIDI event to reuse, or null.
    virtual void CreateMidiPartner(CScoreObject* pElement, CMidiMeasure* pMidiMeasure, CMidiSyncObject* pExisting) = 0;
    virtual void DetachControlEvents(CScoreObject* pElement, bool bDestroy) = 0;
    // A new track (of a staff) or measure takes its events from the score.
    virtual void SyncTrack(CScoreObject* /*pStaff*/, CMidiTrack* /*pTrack*/) {}
    virtual void SyncMeasure(CScoreObject* /*pMeasure*/, CMidiMeasure* /*pMidiMeasure*/) {}
};

// Installs the conversion (null restores the neutral one); answers the one it
// replaces, null when the neutral one was installed.
IScoreToMidiConversion* SetScoreToMidiConversion(IScoreToMidiConversion* pConversion);
// Never null.
IScoreToMidiConversion& GetScoreToMidiConversion();

} // namespace bv
