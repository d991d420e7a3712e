// What the score model needs from its neighbours before they exist: the
// two-way link between a score object and its MIDI counterpart, and the
// type order of the notation elements.
#pragma once

#include <cstdint>

namespace bv {

class CBrevisto4Doc;
class CMidiSyncObject;

// Score side of the score/MIDI link. The link is kept on both sides and is
// cleared from either side when one of them is destroyed.
class CScoreSyncObject
{
public:
    CScoreSyncObject() = default;
    CScoreSyncObject(const CScoreSyncObject&) = delete;
    CScoreSyncObject& operator=(const CScoreSyncObject&) = delete;
    virtual ~CScoreSyncObject();

    // Clears both links; answers the former counterpart.
    virtual CMidiSyncObject* DetachSync();

    // Links both ways, detaching previous counterparts of either side first.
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

    // Clears both links; answers the former counterpart.
    CScoreSyncObject* DetachScorePartner();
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

} // namespace bv
