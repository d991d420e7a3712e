/*
 * Keeps score objects and MIDI objects paired, ranks four-character chunk tags, and hands out the
 * current score-to-MIDI conversion. Both partner setters take the same path: leave the old
 * partner, free the new one from its present holder, then write both links. The tag ranking is one
 * table built on first use and shared by Lookup and GetEntryCount. The conversion is a global
 * pointer with a do-nothing object behind it, so callers need no null test.
 */
#include "Score/Model/ModelServices.h"

#include "Score/Model/EnfStream.h"

#include <map>

namespace bv {

CScoreSyncObject::~CScoreSyncObject()
{
    // Works on the fields directly, since a virtual Detach called from a destructor would not
    // reach a derived override. The back-link test leaves the partner's link alone if it names
    // another object.
    if (m_pMidiPartner && m_pMidiPartner->m_pScorePartner == this)
        m_pMidiPartner->m_pScorePartner = nullptr;
    m_pMidiPartner = nullptr;
}

CMidiSyncObject* CScoreSyncObject::Detach()
{
    CMidiSyncObject* former = m_pMidiPartner;
    if (former)
        former->m_pScorePartner = nullptr;
    m_pMidiPartner = nullptr;
    return former;
}

void CScoreSyncObject::SetMidiPartner(CMidiSyncObject* partner)
{
    if (partner == m_pMidiPartner)
        return;
    // Held in a local because the base Detach nulls m_pMidiPartner through the back link, while
    // the old partner is still needed below.
    if (CMidiSyncObject* old = m_pMidiPartner) {
        // The partner's Detach may be overridden to clear only its own link.
        old->Detach();
        if (old->m_pScorePartner == this)
            old->m_pScorePartner = nullptr;
        m_pMidiPartner = nullptr;
    }
    if (partner) {
        CScoreSyncObject* other = partner->m_pScorePartner;
        // Takes the partner away from its present holder. If B is linked to P and
        // A.SetMidiPartner(P) runs, B ends with null while A and P point at each other; B's own
        // Detach is not called.
        if (other && other != this) {
            if (other->m_pMidiPartner == partner)
                other->m_pMidiPartner = nullptr;
            partner->m_pScorePartner = nullptr;
        }
        partner->m_pScorePartner = this;
    }
    m_pMidiPartner = partner;
}

CMidiSyncObject::~CMidiSyncObject()
{
    if (m_pScorePartner && m_pScorePartner->m_pMidiPartner == this)
        m_pScorePartner->m_pMidiPartner = nullptr;
    m_pScorePartner = nullptr;
}

CScoreSyncObject* CMidiSyncObject::Detach()
{
    CScoreSyncObject* former = m_pScorePartner;
    if (former)
        former->m_pMidiPartner = nullptr;
    m_pScorePartner = nullptr;
    return former;
}

// Mirror of SetMidiPartner with the roles swapped, so a change to the order of steps in one
// belongs in the other too.
void CMidiSyncObject::SetScorePartner(CScoreSyncObject* partner)
{
    if (partner == m_pScorePartner)
        return;
    if (CScoreSyncObject* old = m_pScorePartner) {
        // The partner's Detach may be overridden to clear only its own link.
        old->Detach();
        if (old->m_pMidiPartner == this)
            old->m_pMidiPartner = nullptr;
        m_pScorePartner = nullptr;
    }
    if (partner) {
        CMidiSyncObject* other = partner->m_pMidiPartner;
        if (other && other != this) {
            if (other->m_pScorePartner == partner)
                other->m_pScorePartner = nullptr;
            partner->m_pMidiPartner = nullptr;
        }
        partner->m_pMidiPartner = this;
    }
    m_pScorePartner = partner;
}

namespace modelservices {

const std::map<std::uint32_t, int>& TypeOrderMap()
{
    // A function-local static is built once, on the first call, even when several threads arrive
    // together.
    static const std::map<std::uint32_t, int> map = [] {
        struct Entry { const char* tag; int ordinal; };
        // Ordinals do not identify a tag: stem and tstm both rank 7, note and tnot both rank 9.
        static const Entry entries[] = {
            {"scor", 0}, {"part", 1}, {"staf", 2}, {"syst", 3}, {"brln", 4}, {"meas", 5}, {"vert", 6},
            {"stem", 7}, {"tstm", 7}, {"rest", 8}, {"note", 9}, {"tnot", 9}, {"clef", 10},
            {"bea~", 11}, {"bea-", 12},
            {"temp", 13}, {"dyns", 14}, {"pedl", 15}, {"brth", 16}, {"fing", 17},
            {"slu~", 18}, {"slu-", 19}, {"slu[", 20}, {"slu]", 21},
            {"tie~", 22}, {"tie-", 23}, {"gli~", 24}, {"gli-", 25},
            {"dyn~", 26}, {"dyn-", 27}, {"dyn[", 28}, {"dyn]", 29},
            {"cre~", 30}, {"cre-", 31}, {"cre[", 32}, {"cre]", 33},
            {"acc~", 34}, {"acc-", 35}, {"acc[", 36}, {"acc]", 37},
            {"al8~", 42}, {"al8-", 43}, {"al8[", 44}, {"al8]", 45},
            {"tri~", 46}, {"tri-", 47}, {"tri[", 48}, {"tri]", 49},
            {"tup~", 50}, {"tup-", 51}, {"tup[", 52}, {"tup]", 53},
            {"ped~", 54}, {"ped-", 55}, {"ped^", 56},
            {"oss~", 57}, {"oss-", 58}, {"oss[", 59}, {"oss]", 60},
            {"guch", 61}, {"tmsg", 62}, {"kysg", 63}, {"repe", 64}, {"arpg", 65}, {"text", 66},
            {"chpr", 67}, {"kepr", 68}, {"ctrl", 69}, {"bend", 70}, {"meta", 71}, {"sysx", 72},
            {"expr", 73},
            {"tre-", 74}, {"tre~", 75}, {"pchg", 76}, {"pdv~", 77}, {"lpv~", 78},
        };
        std::map<std::uint32_t, int> built;
        for (const Entry& e : entries) {
            // Packs the four characters with the first in the top byte, so scor becomes
            // 0x73636F72. Going through unsigned char avoids sign extension where char is signed.
            const auto* t = reinterpret_cast<const unsigned char*>(e.tag);
            built[(std::uint32_t(t[0]) << 24) | (std::uint32_t(t[1]) << 16) | (std::uint32_t(t[2]) << 8) | t[3]] =
                e.ordinal;
        }
        return built;
    }();
    return map;
}

} // namespace modelservices

int ChunkTypeOrder::Lookup(std::uint32_t tag)
{
    const auto& map = modelservices::TypeOrderMap();
    const auto it = map.find(tag);
    return it == map.end() ? GetEntryCount() : it->second;
}

int ChunkTypeOrder::GetEntryCount()
{
    return static_cast<int>(modelservices::TypeOrderMap().size());
}

namespace modelservices {

// Overrides just the two pure virtual calls; SyncTrack and SyncMeasure already have empty bodies
// in the interface.
class NeutralMidiConversion : public IScoreToMidiConversion
{
public:
    void CreateMidiPartner(CScoreObject*, CMidiMeasure*, CMidiSyncObject*) override {}
    void DetachControlEvents(CScoreObject*, bool) override {}
};

NeutralMidiConversion g_neutralConversion;
IScoreToMidiConversion* g_pConversion = nullptr;

} // namespace modelservices

IScoreToMidiConversion* SetScoreToMidiConversion(IScoreToMidiConversion* pConversion)
{
    // The replaced object is returned, not deleted, so its ownership stays outside this function.
    IScoreToMidiConversion* pOld = modelservices::g_pConversion;
    modelservices::g_pConversion = pConversion;
    return pOld;
}

IScoreToMidiConversion& GetScoreToMidiConversion()
{
    if (modelservices::g_pConversion)
        return *modelservices::g_pConversion;
    return modelservices::g_neutralConversion;
}

} // namespace bv
