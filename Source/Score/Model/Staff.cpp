/*
 * Implements a staff: a row of measure slots, one per bar, a list of the long elements that cross
 * measures, and one MIDI instrument per voice. Loading runs in three steps: Read takes in settings
 * and ids, ResolveIds and Link turn the ids into pointers, and AfterLoad fills gaps, rebuilds the
 * long elements and carries keys, clefs and dynamics along the staff. Where an edit has an undo
 * operation, it goes through that operation while the transaction records and is applied directly
 * otherwise. A slot can be null, so walks over the measures test each one.
 */
#include "Score/Model/Staff.h"

#include "MIDI/MidiInstrument.h"
#include "MIDI/MidiPart.h"
#include "MIDI/MidiTrack.h"
#include "Score/Chunks/ChunkOperations.h"
#include "Score/Chunks/FrameChunks.h"
#include "Score/Chunks/LongChunk.h"
#include "Score/Chunks/MidiChunks.h"
#include "Score/Chunks/SlurChunk.h"
#include "Score/Chunks/TieChunk.h"
#include "Score/Chunks/TupletChunk.h"
#include "Score/Model/EditTransaction.h"
#include "Score/Model/EnfObjectFactory.h"
#include "Score/Model/EnfStream.h"
#include "Score/Model/Measure.h"
#include "Score/Model/Part.h"
#include "Score/Model/Score.h"
#include "Score/Model/ScoreModelDocument.h"
#include "Score/Model/StructureOperations.h"
#include "Score/Model/System.h"
#include "Score/Model/SystemManager.h"

#include <algorithm>
#include <optional>
#include <unordered_set>

namespace bv {

namespace staffimpl {

// From this version on the record holds one entry per voice; an older file leaves the voice
// instruments as they are.
constexpr std::uint16_t kVoiceEntriesVersion = 521;
// From this version on a voice entry also holds volume, pan, mute and solo.
constexpr std::uint16_t kVolumePanVersion = 527;
// From this version on a presence byte tells which of volume and pan follow. This is the form
// WriteEnf writes.
constexpr std::uint16_t kPresenceByteVersion = 530;
constexpr int kPortCount = 32;

const std::uint32_t kTagMeta = EnfTag("meta");

// A null table or an index outside it answers false, on which the getters fall back to an empty
// name or to 0.
bool IsTemplateIndex(const IInstrumentTemplateTable* pTable, int nIndex)
{
    return pTable && nIndex >= 0 && nIndex < pTable->GetEntryCount();
}

// What Link looks up in the rows, found once: the first slot of each
// measure id, the long element ids and the long elements listed.
struct LinkIndex {
    // (id, slot), sorted: the first of an id is its first slot.
    std::vector<std::pair<std::uint32_t, std::size_t>> measureSlots;
    // Sorted.
    std::vector<std::uint32_t> longIds;
    // Holds what m_longChunks holds while ids are resolved, so Link can tell a repeat without
    // searching the list.
    std::unordered_set<const CLongChunkData*> listed;
};

} // namespace staffimpl

CStaff::CStaff(std::uint32_t id) : CScoreObject(EnfTag("staf"), id) {}

// Cuts the links that point back at this staff, so that no long element, measure or instrument
// keeps a pointer to it. Measures are not deleted here, while an instrument that belongs to no
// list is.
CStaff::~CStaff()
{
    // The list is read afresh from its front in each round, because Unlink shortens it. The erase
    // below makes sure that each round removes an entry, without which the loop could run forever.
    while (!m_longChunks.empty()) {
        CLongChunkData* pData = m_longChunks.front();
        pData->Unlink(nullptr);
        // Unlink takes the data out of the list; a foreign entry is dropped.
        if (!m_longChunks.empty() && m_longChunks.front() == pData)
            m_longChunks.erase(m_longChunks.begin());
    }
    for (CMeasure* pMeasure : m_measures) {
        // A measure may by now belong to another staff, whose pointer must stay.
        if (pMeasure && pMeasure->GetStaff() == this)
            pMeasure->SetStaff(nullptr);
    }
    for (int nVoice = 0; nVoice < kStaffVoiceCount; ++nVoice) {
        CMidiInstrument* pInstrument = m_voiceInstruments[nVoice];
        // Emptied before SetStaff is called, so that nothing reached from there can find the
        // instrument in this slot again.
        m_voiceInstruments[nVoice] = nullptr;
        if (!pInstrument)
            continue;
        if (pInstrument->GetStaff() == static_cast<IMidiScoreStaff*>(this))
            pInstrument->SetStaff(nullptr, -1);
        // An instrument in a list is left to that list. Asked after SetStaff, just before the
        // delete, so the answer is the current one.
        if (!pInstrument->GetList())
            delete pInstrument;
    }
}

// --- records ----------------------------------------------------------------------------

void CStaff::EnsureLinkRows()
{
    // Row 0 holds the part id, row 1 the measure ids and row 2 the ids of the long elements. Row 0
    // gets an entry of 0 until the id is known, so that m_linkedIds[0][0] can be used without a
    // check.
    if (m_linkedIds.size() < 3)
        m_linkedIds.resize(3);
    if (m_linkedIds[0].empty())
        m_linkedIds[0].push_back(0);
}

// Reads the fields in the order in which WriteEnf writes them. A value must be read even where it
// is not used, or the fields after it would be taken from the wrong place. Measures and long
// elements come as ids only and get their pointers in Link.
void CStaff::Read(EnfStreamReader& reader)
{
    EnsureLinkRows();
    m_linkedIds[0][0] = reader.ReadU32();
    m_nIndex = reader.ReadI32();
    reader.ReadString(m_strName);
    reader.ReadString(m_strShortName);
    m_nGroupingFlags = reader.ReadU32();
    m_nTemplateIndex = reader.ReadI32();
    m_nOssiaKind = reader.ReadU8();
    const std::uint16_t nVersion = reader.GetVersion();
    if (nVersion >= staffimpl::kVoiceEntriesVersion) {
        // The staff may have no manager yet, and without one GetDocument answers null, so the
        // reader's document is passed on to GetInstrument.
        CDocument* pDoc = GetFrameworkDocumentOf(reader.GetDocument());
        for (int nVoice = 0; nVoice < kStaffVoiceCount && !reader.HasError(); ++nVoice) {
            std::uint32_t nPort = reader.ReadU32();
            // A port outside the 32 output ports is taken as port 0.
            if (nPort >= static_cast<std::uint32_t>(staffimpl::kPortCount))
                nPort = 0;
            const int nChannel = reader.ReadU8();
            const bool bFixed = reader.ReadU8() != 0;
            const std::int32_t nTransposition = reader.ReadI32();
            const int nProgram = reader.ReadU8();
            // -1 marks a value that the file does not hold; the instrument then keeps what it has.
            int nVolume = -1;
            int nPan = -1;
            bool bMute = false;
            bool bSolo = false;
            if (nVersion >= staffimpl::kVolumePanVersion) {
                // Versions 527 to 529 hold both bytes unconditionally. Later ones hold what the
                // presence bits name: a presence of 2 is followed by the pan alone, and the volume
                // stays -1.
                if (nVersion < staffimpl::kPresenceByteVersion) {
                    nVolume = reader.ReadU8();
                    nPan = reader.ReadU8();
                } else {
                    const int nPresence = reader.ReadU8();
                    if (nPresence & 1)
                        nVolume = reader.ReadU8();
                    if (nPresence & 2)
                        nPan = reader.ReadU8();
                }
                bMute = reader.ReadU8() != 0;
                bSolo = reader.ReadU8() != 0;
            }
            // Asked for only after the whole entry is read, so that skipping a voice without an
            // instrument leaves the reader at the start of the next entry.
            CMidiInstrument* pInstrument = GetInstrument(nVoice, pDoc);
            if (!pInstrument)
                continue;
            pInstrument->SetPort(static_cast<int>(nPort));
            pInstrument->SetChannel(nChannel);
            pInstrument->SetFixedChannel(bFixed);
            // kMidiStaffTransposition stands for a voice that follows its staff. It is not passed
            // on, so the instrument gets no transposition of its own; the program below is treated
            // the same way.
            if (nTransposition != kMidiStaffTransposition)
                pInstrument->SetTransposition(nTransposition);
            if (nProgram != kMidiStaffProgram)
                pInstrument->SetProgram(nProgram);
            if (nVolume >= 0)
                pInstrument->SetVolume(nVolume);
            if (nPan >= 0)
                pInstrument->SetPan(nPan);
            if (nVersion >= staffimpl::kVolumePanVersion) {
                pInstrument->SetMute(bMute);
                pInstrument->SetSolo(bSolo);
            }
        }
    }
    // An older record has no full drum-set table, so the one the reader holds is taken.
    if (nVersion >= DrumSetTable::kFullTableVersion)
        m_drumSets.Read(reader);
    else
        m_drumSets = reader.GetDrumSets();
    reader.ReadIdList(m_linkedIds[1]);
    // One empty slot per id, in the same order: the measure whose id stands at place n of the row
    // belongs in slot n, where Link puts it.
    m_measures.assign(m_linkedIds[1].size(), nullptr);
    reader.ReadIdList(m_linkedIds[2]);
}

// Writes the staff's record and, after its end, the long elements that the record lists. With
// bChangedOnly the list names just the changed ones, whereas the measure ids are written in full.
// The measures themselves are not written here.
void CStaff::WriteEnf(EnfStreamWriter& writer, bool bChangedOnly)
{
    CPart* pPart = GetPart();
    writer.BeginObject(GetTag(), GetId());
    writer.WriteU32(pPart ? pPart->GetId() : 0);
    // With a manager the live position counts; m_nIndex is what was read or set before there was
    // one.
    writer.WriteI32(m_pManager ? GetIndex() : m_nIndex);
    writer.WriteString(m_strName, kEnfEncodingUtf8);
    writer.WriteString(m_strShortName, kEnfEncodingUtf8);
    writer.WriteU32(m_nGroupingFlags);
    writer.WriteI32(m_nTemplateIndex);
    writer.WriteU8(static_cast<std::uint8_t>(m_nOssiaKind));
    // A voice without an instrument is written with the values of a fresh one, because Read
    // expects an entry for each voice.
    const CMidiInstrument defaults;
    for (int nVoice = 0; nVoice < kStaffVoiceCount; ++nVoice) {
        const CMidiInstrument* pInstrument = m_voiceInstruments[nVoice] ? m_voiceInstruments[nVoice] : &defaults;
        writer.WriteU32(static_cast<std::uint32_t>(pInstrument->GetPort()));
        writer.WriteU8(static_cast<std::uint8_t>(pInstrument->GetChannel()));
        writer.WriteU8(pInstrument->IsFixedChannel() ? 1 : 0);
        // The marker for following the staff is written in place of the value in use, so that the
        // voice still follows after loading.
        writer.WriteI32(pInstrument->HasOwnTransposition() ? pInstrument->GetOwnTransposition()
                                                            : kMidiStaffTransposition);
        writer.WriteU8(static_cast<std::uint8_t>(pInstrument->HasOwnProgram() ? pInstrument->GetOwnProgram()
                                                                              : kMidiStaffProgram));
        // A volume that is set and a pan that is not give 1, and one byte follows. Read tests the
        // same two bits.
        const int nPresence = (pInstrument->IsVolumeSet() ? 1 : 0) | (pInstrument->IsPanSet() ? 2 : 0);
        writer.WriteU8(static_cast<std::uint8_t>(nPresence));
        if (nPresence & 1)
            writer.WriteU8(static_cast<std::uint8_t>(pInstrument->GetVolume()));
        if (nPresence & 2)
            writer.WriteU8(static_cast<std::uint8_t>(pInstrument->GetPan()));
        writer.WriteU8(pInstrument->IsMuted() ? 1 : 0);
        writer.WriteU8(pInstrument->IsSolo() ? 1 : 0);
    }
    m_drumSets.Write(writer);
    std::vector<std::uint32_t> measureIds;
    // An empty slot is written as id 0, which keeps the later ids at the places of their bars.
    for (const CMeasure* pMeasure : m_measures)
        measureIds.push_back(pMeasure ? pMeasure->GetId() : 0);
    writer.WriteIdList(measureIds);
    // Both the id list and the chunks after the record come from this one selection, so the two
    // cannot disagree.
    std::vector<CLongChunkData*> written;
    for (CLongChunkData* pData : m_longChunks) {
        if (!bChangedOnly || pData->IsChanged())
            written.push_back(pData);
    }
    std::vector<std::uint32_t> longIds;
    for (const CLongChunkData* pData : written)
        longIds.push_back(pData->GetId());
    writer.WriteIdList(longIds);
    writer.EndObject();
    for (CLongChunkData* pData : written)
        pData->WriteChunk(writer, bChangedOnly);
}

// Takes in an object if the matching id row names it and ignores it otherwise. While ResolveIds
// runs, the lookups go through its sorted index; without the index the rows are searched one by
// one. Both ways must find the same slot and the same repeats.
void CStaff::Link(CScoreObject* pObject)
{
    if (!pObject)
        return;
    EnsureLinkRows();
    const std::uint32_t tag = pObject->GetTag();
    const std::uint32_t id = pObject->GetId();
    staffimpl::LinkIndex* pIndex = m_pLinkIndex;
    if (tag == EnfTag("part")) {
        if (m_linkedIds[0][0] == id)
            m_pManager = static_cast<CPart*>(pObject)->GetManager();
    } else if (tag == EnfTag("meas")) {
        const IdRow& ids = m_linkedIds[1];
        std::size_t nSlot = ids.size();
        if (pIndex) {
            const auto& firstSlots = pIndex->measureSlots;
            // Slot 0 is the smallest that can stand beside an id, so lower_bound lands on the id's
            // first slot. The row 7, 5, 7 sorts to (5,1), (7,0), (7,2), and looking up 7 gives
            // slot 0, as std::find does.
            const auto it = std::lower_bound(firstSlots.begin(), firstSlots.end(), std::make_pair(id, std::size_t{0}));
            if (it != firstSlots.end() && it->first == id)
                nSlot = it->second;
        } else {
            nSlot = static_cast<std::size_t>(std::find(ids.begin(), ids.end(), id) - ids.begin());
        }
        if (nSlot < ids.size()) {
            // The slots may be fewer than the ids, so they are extended with null up to the one
            // needed.
            if (nSlot >= m_measures.size())
                m_measures.resize(nSlot + 1, nullptr);
            auto* pMeasure = static_cast<CMeasure*>(pObject);
            m_measures[nSlot] = pMeasure;
            pMeasure->SetStaff(this);
        }
    } else if (IsLongChunkDataTag(tag)) {
        const IdRow& ids = m_linkedIds[2];
        if (pIndex ? std::binary_search(pIndex->longIds.begin(), pIndex->longIds.end(), id)
                   : std::find(ids.begin(), ids.end(), id) != ids.end()) {
            auto* pData = static_cast<CLongChunkData*>(pObject);
            // The insert reports false when the element was there already. It also records a new
            // one, which keeps the set in step with the push_back below.
            const bool bListed = pIndex ? !pIndex->listed.insert(pData).second
                                        : std::find(m_longChunks.begin(), m_longChunks.end(), pData) != m_longChunks.end();
            if (!bListed)
                m_longChunks.push_back(pData);
            // Only an element without a staff is given this one; a staff it already names is kept.
            if (!pData->GetStaff())
                pData->StoreStaff(this);
        }
    }
}

// Lets the base class resolve the ids while a lookup index stands ready for Link, which saves a
// search through the rows for each object. The index lives in this call only, and m_pLinkIndex is
// null again afterwards.
void CStaff::ResolveIds(const EnfIdMap& map)
{
    // Link edits neither the rows nor (but for its own additions) the list.
    staffimpl::LinkIndex index;
    if (m_linkedIds.size() > 1) {
        const IdRow& measures = m_linkedIds[1];
        index.measureSlots.reserve(measures.size());
        // The slot is stored beside the id because sorting loses the order of the row.
        for (std::size_t i = 0; i < measures.size(); ++i)
            index.measureSlots.emplace_back(measures[i], i);
        std::sort(index.measureSlots.begin(), index.measureSlots.end());
    }
    if (m_linkedIds.size() > 2) {
        index.longIds = m_linkedIds[2];
        std::sort(index.longIds.begin(), index.longIds.end());
        index.listed.reserve(m_longChunks.size() + index.longIds.size());
    }
    index.listed.insert(m_longChunks.begin(), m_longChunks.end());
    // Clears the pointer on an exception too; otherwise a later Link would read an index that no
    // longer exists. Declared after the index, it is destroyed before it.
    struct Reset {
        CStaff* pStaff;
        ~Reset() { pStaff->m_pLinkIndex = nullptr; }
    } reset{this};
    m_pLinkIndex = &index;
    CScoreObject::ResolveIds(map);
}

// Finishes the staff once its objects are linked. Gaps are closed first because the later passes
// walk the measures, then the pieces of the long elements are rebuilt and laid out. The name event
// comes last and is edited without a transaction, so loading leaves no undo step for it.
void CStaff::AfterLoad()
{
    FillMissingMeasures();
    Refresh();
    RelinkLongChunks();
    CDocument* pDoc = GetDocument();
    if (MidiInstrumentList* pList = GetDocumentInstrumentList(pDoc)) {
        // GetInstrument creates the instruments that are still missing. On a percussion staff it
        // answers the list's percussion instrument for each voice.
        for (int nVoice = 0; nVoice < kStaffVoiceCount; ++nVoice) {
            if (CMidiInstrument* pInstrument = GetInstrument(nVoice, pDoc))
                pList->Add(pInstrument);
        }
    }
    // The pedal marks re-lay themselves out when their classes land.
    UpdateKeySignaturesAndClefs();
    UpdateDynamics();
    UpdateNameEvent(nullptr);
}

// Puts the long elements into the list ahead of what the base class adds.
void CStaff::Gather(EnfObjectList& list)
{
    for (CLongChunkData* pData : m_longChunks)
        pData->Gather(list);
    CScoreObject::Gather(list);
}

void CStaff::SetChanged(bool bValue)
{
    CScoreObject::SetChanged(bValue);
    for (CMeasure* pMeasure : m_measures) {
        if (pMeasure)
            pMeasure->SetChanged(bValue);
    }
    for (CLongChunkData* pData : m_longChunks)
        pData->SetChanged(bValue);
}

// Works the flag out from the measures and long elements alone and overwrites the staff's own. The
// loops do not stop at the first hit: each long element has to bring its own flag up to date.
bool CStaff::UpdateChanged()
{
    bool bChanged = false;
    for (const CMeasure* pMeasure : m_measures) {
        if (pMeasure && pMeasure->IsChanged())
            bChanged = true;
    }
    for (CLongChunkData* pData : m_longChunks) {
        if (pData->UpdateChanged())
            bChanged = true;
    }
    m_bChanged = bChanged ? 1 : 0;
    return bChanged;
}

// --- life cycle -----------------------------------------------------------------------

void CStaff::InitForManager(CSystemManager* pManager, int nIndex, int nBarCount)
{
    // Set first, because CreateVoiceInstrument finds the document, and with it the instrument
    // list, through the manager.
    m_pManager = pManager;
    m_nIndex = nIndex;
    // Makes empty slots only, and none for a negative count; the measures are created elsewhere.
    m_measures.assign(static_cast<std::size_t>(std::max(nBarCount, 0)), nullptr);
    for (int nVoice = 0; nVoice < kStaffVoiceCount; ++nVoice) {
        // An instrument the staff already has is kept.
        if (m_voiceInstruments[nVoice])
            continue;
        CMidiInstrument* pInstrument = CreateVoiceInstrument(nullptr);
        m_voiceInstruments[nVoice] = pInstrument;
        pInstrument->SetStaff(this, nVoice);
    }
}

// --- measures ----------------------------------------------------------------------------

CMeasure* CStaff::GetMeasure(int nIndex) const
{
    // Answers null both outside the row and for an empty slot, so callers can step past either end
    // without a test of their own.
    return nIndex >= 0 && nIndex < GetMeasureCount() ? m_measures[static_cast<std::size_t>(nIndex)] : nullptr;
}

// Sets the same values as SetMeasureLayout but walks a copy of the slots, so a change to the row
// during the calls does not break the loop.
void CStaff::SetSpacingAll(EditTransaction* pTransaction, std::int32_t nAbove, std::int32_t nBelow,
                           std::int32_t nSpace)
{
    for (CMeasure* pMeasure : std::vector<CMeasure*>(m_measures)) {
        if (pMeasure)
            pMeasure->SetLayoutValues(pTransaction, nAbove, nBelow, nSpace);
    }
}

// Tries the index of the measure's bar first and trusts it only if that slot really holds the
// measure. When bars and slots are out of step, the row is searched. Null or a measure that is not
// in the row gives -1.
int CStaff::IndexOfMeasure(const CMeasure* pMeasure) const
{
    if (!pMeasure)
        return -1;
    if (const CSystem* pBar = pMeasure->GetSystem()) {
        const int nIndex = pBar->GetIndex();
        if (GetMeasure(nIndex) == pMeasure)
            return nIndex;
    }
    const auto it = std::find(m_measures.begin(), m_measures.end(), pMeasure);
    return it == m_measures.end() ? -1 : static_cast<int>(it - m_measures.begin());
}

// Null asks for the first measure, so a walk can start from nothing. An empty slot answers null
// like the end of the staff, so a walk with this method ends at a gap.
CMeasure* CStaff::GetNextMeasure(const CMeasure* pMeasure) const
{
    if (!pMeasure)
        return GetMeasure(0);
    const int nIndex = IndexOfMeasure(pMeasure);
    return nIndex < 0 ? nullptr : GetMeasure(nIndex + 1);
}

CMeasure* CStaff::GetPreviousMeasure(const CMeasure* pMeasure) const
{
    if (!pMeasure)
        return GetMeasure(0);
    const int nIndex = IndexOfMeasure(pMeasure);
    // Covers both the first measure, at 0, and one that is not in the row, at -1.
    return nIndex <= 0 ? nullptr : GetMeasure(nIndex - 1);
}

// Moves the later measures up by one slot. An index outside the row appends: with 4 slots, 4, 9
// and -1 all put the measure at the end. A null measure inserts an empty slot.
void CStaff::InsertMeasure(int nIndex, CMeasure* pMeasure)
{
    const auto nAt = nIndex < 0 || nIndex > GetMeasureCount() ? m_measures.size() : static_cast<std::size_t>(nIndex);
    m_measures.insert(m_measures.begin() + static_cast<std::ptrdiff_t>(nAt), pMeasure);
    if (pMeasure)
        pMeasure->SetStaff(this);
}

// Replaces the slot without moving the others. The measure it held before is neither deleted nor
// told, so the caller has to take it out first or still hold it.
void CStaff::SetMeasureSlot(int nIndex, CMeasure* pMeasure)
{
    if (nIndex < 0 || nIndex >= GetMeasureCount())
        return;
    m_measures[static_cast<std::size_t>(nIndex)] = pMeasure;
    if (pMeasure)
        pMeasure->SetStaff(this);
}

// Hands the measure to the caller without deleting it or changing the staff it names. With
// bKeepSlot the slot stays, empty, and the bars keep their places.
CMeasure* CStaff::TakeMeasure(int nIndex, bool bKeepSlot)
{
    CMeasure* pMeasure = GetMeasure(nIndex);
    if (nIndex >= 0 && nIndex < GetMeasureCount())
        m_measures[static_cast<std::size_t>(nIndex)] = nullptr;
    // Removes each empty slot of the row, not just the one emptied here: from A, null, C, taking
    // slot 0 leaves C alone, now in slot 0.
    if (!bKeepSlot)
        m_measures.erase(std::remove(m_measures.begin(), m_measures.end(), nullptr), m_measures.end());
    return pMeasure;
}

void CStaff::ResizeMeasureSlots()
{
    if (!m_pManager)
        return;
    const int nBars = m_pManager->GetSystemCount();
    // Makes one slot per bar. Slots beyond the last bar are dropped and their measures are not
    // deleted.
    m_measures.resize(static_cast<std::size_t>(nBars), nullptr);
    for (int i = 0; i < nBars; ++i) {
        if (m_measures[static_cast<std::size_t>(i)])
            continue;
        auto* pMeasure = new CMeasure(m_pManager->NewId());
        // Nothing here stores the new measure in its slot; that is left to Attach, which gets both
        // the bar and the staff.
        pMeasure->Attach(m_pManager->GetSystem(i), this);
    }
}

// Closes one gap at a time and then starts again from slot 0, because closing it can change the
// row: TakeMeasure shortens it, and Attach is given the staff. The loop ends with a walk that
// finds no gap.
void CStaff::FillMissingMeasures()
{
    bool bRestart = true;
    while (bRestart) {
        bRestart = false;
        for (int i = 0; i < GetMeasureCount(); ++i) {
            if (m_measures[static_cast<std::size_t>(i)])
                continue;
            CSystem* pBar = m_pManager ? m_pManager->GetSystem(i) : nullptr;
            if (!pBar) {
                // No bar stands behind this slot, so it goes. With 3 bars and 5 slots of which 3
                // and 4 are empty, the call at slot 3 removes both.
                TakeMeasure(i, false);
            } else if (CMeasure* pMeasure = pBar->GetMeasure(GetIndex())) {
                // The bar already has a measure at this staff's index, so that one is adopted
                // instead of creating a second.
                m_measures[static_cast<std::size_t>(i)] = pMeasure;
                pMeasure->SetStaff(this);
            } else {
                auto* pNew = new CMeasure(m_pManager->NewId());
                pNew->Attach(pBar, this);
            }
            // The slot is still empty although a measure was made for it. Starting again would
            // find the same gap without end, so the walk gives up.
            if (i < GetMeasureCount() && !m_measures[static_cast<std::size_t>(i)])
                return;
            bRestart = true;
            break;
        }
    }
}

void CStaff::CreateMissingMeasures(EditTransaction* pTransaction, UINT* pIdCounter)
{
    if (m_pManager)
        m_pManager->CreateMissingMeasures(GetIndex(), pTransaction, pIdCounter);
}

// Searches the rest of the chunk's own measure and then the following ones from their start. Null
// starts at the first measure; a chunk that is in no measure finds nothing. The walk ends at an
// empty slot as well as at the end of the staff.
CMeasureChunk* CStaff::FindNextChunk(const CMeasureChunk* pChunk, std::uint32_t tag) const
{
    CMeasure* pMeasure = pChunk ? pChunk->GetMeasure() : GetMeasure(0);
    if (!pMeasure)
        return nullptr;
    if (CMeasureChunk* pFound = pMeasure->FindChunkAfter(pChunk, tag))
        return pFound;
    for (pMeasure = GetNextMeasure(pMeasure); pMeasure; pMeasure = GetNextMeasure(pMeasure)) {
        if (CMeasureChunk* pFound = pMeasure->FindChunkAfter(nullptr, tag))
            return pFound;
    }
    return nullptr;
}

// The mirror of FindNextChunk: null starts at the last measure, and the earlier measures are
// searched from their end.
CMeasureChunk* CStaff::FindPreviousChunk(const CMeasureChunk* pChunk, std::uint32_t tag) const
{
    CMeasure* pMeasure = pChunk ? pChunk->GetMeasure() : GetMeasure(GetMeasureCount() - 1);
    if (!pMeasure)
        return nullptr;
    if (CMeasureChunk* pFound = pMeasure->FindChunkBefore(pChunk, tag))
        return pFound;
    for (pMeasure = GetPreviousMeasure(pMeasure); pMeasure; pMeasure = GetPreviousMeasure(pMeasure)) {
        if (CMeasureChunk* pFound = pMeasure->FindChunkBefore(nullptr, tag))
            return pFound;
    }
    return nullptr;
}

void CStaff::SetMeasureLayout(EditTransaction* pTransaction, std::int32_t nAbove, std::int32_t nBelow,
                              std::int32_t nStaffSpace)
{
    for (CMeasure* pMeasure : m_measures) {
        if (pMeasure)
            pMeasure->SetLayoutValues(pTransaction, nAbove, nBelow, nStaffSpace);
    }
}

// --- part, manager, neighbours ----------------------------------------------------------

CPart* CStaff::GetPart() const
{
    // Part, score, document and id counter are all reached through the manager, and each step
    // answers null when the one before it is missing.
    return m_pManager ? m_pManager->GetPart() : nullptr;
}

CScore* CStaff::GetPartScore() const
{
    CPart* pPart = GetPart();
    return pPart ? pPart->GetScore() : nullptr;
}

CDocument* CStaff::GetDocument() const
{
    CScore* pScore = GetPartScore();
    return pScore ? pScore->GetDocument() : nullptr;
}

// Asked of the manager at each call, so the index stays right when staves are inserted or removed.
// The stored m_nIndex serves only a staff without a manager.
int CStaff::GetIndex() const
{
    return m_pManager ? m_pManager->IndexOfStaff(this) : m_nIndex;
}

// Answers -1 for an ossia and kNoGridIndex without a manager. Callers have to test for both, as
// CreateMidiTrack does.
int CStaff::GetRegularIndex() const
{
    if (IsOssia())
        return -1;
    return m_pManager ? m_pManager->GetRegularStaffIndex(this) : kNoGridIndex;
}

CStaff* CStaff::GetNextStaff() const
{
    if (!m_pManager)
        return nullptr;
    const int nIndex = GetIndex();
    // kNoGridIndex is a marker and not a position, so no neighbour may be counted from it.
    return nIndex == kNoGridIndex ? nullptr : m_pManager->GetStaff(nIndex + 1);
}

CStaff* CStaff::GetPreviousStaff() const
{
    if (!m_pManager)
        return nullptr;
    const int nIndex = GetIndex();
    return nIndex == kNoGridIndex ? nullptr : m_pManager->GetStaff(nIndex - 1);
}

UINT* CStaff::GetIdCounter() const
{
    CScore* pScore = GetPartScore();
    return pScore ? pScore->GetIdCounter() : nullptr;
}

CMidiTrack* CStaff::GetMidiTrack() const
{
    // Null without a partner, and also when the partner is not a track.
    return dynamic_cast<CMidiTrack*>(GetMidiPartner());
}

// Only the clef of the first measure decides what kind of staff this is; a clef later in the staff
// does not change it. Without a first measure or a clef the answer is false.
bool CStaff::HasFirstClefKind(int nKind) const
{
    const CMeasure* pFirst = GetMeasure(0);
    const CClefChunk* pClef = pFirst ? pFirst->GetClefChunk() : nullptr;
    return pClef && pClef->GetKind() == nKind;
}

bool CStaff::IsPercussion()
{
    return HasFirstClefKind(kClefPercussion);
}

bool CStaff::IsTablature() const
{
    return HasFirstClefKind(kClefTablature);
}

// --- long elements -------------------------------------------------------------------------

bool CStaff::AddLongChunkData(CLongChunkData* pData)
{
    if (!pData)
        return false;
    // An element that names another staff, or none, is moved by its own SetStaff. Only one that
    // already names this staff is entered directly.
    if (pData->GetStaff() != this)
        return pData->SetStaff(this);
    // Keeps each element in the list once.
    if (std::find(m_longChunks.begin(), m_longChunks.end(), pData) == m_longChunks.end())
        m_longChunks.push_back(pData);
    return true;
}

// Only takes the element off the list; it is not deleted and still names this staff.
void CStaff::RemoveLongChunkData(CLongChunkData* pData)
{
    m_longChunks.erase(std::remove(m_longChunks.begin(), m_longChunks.end(), pData), m_longChunks.end());
}

CLongChunkData* CStaff::FindLongChunkData(std::uint32_t nId) const
{
    for (CLongChunkData* pData : m_longChunks) {
        if (pData->GetId() == nId)
            return pData;
    }
    return nullptr;
}

// Moves the measures and long elements of the other staff to the end of this one. Empty slots move
// along, so the bars keep their distances. The other staff stays, with nothing in it.
void CStaff::AppendStaff(CStaff* pOther)
{
    if (!pOther || pOther == this)
        return;
    for (CMeasure* pMeasure : pOther->m_measures) {
        m_measures.push_back(pMeasure);
        if (pMeasure)
            pMeasure->SetStaff(this);
    }
    pOther->m_measures.clear();
    // A copy is walked, because SetStaff may take the element off the other staff's list while the
    // loop runs.
    const std::vector<CLongChunkData*> longChunks = pOther->m_longChunks;
    for (CLongChunkData* pData : longChunks)
        pData->SetStaff(this);
    pOther->m_longChunks.clear();
}

// Moves from this staff to pOther: first the long elements, then the chunks, measure by measure at
// the same index. A measure without a counterpart keeps its chunks, and the emptied measures stay
// in this staff.
void CStaff::TakeLongChunksAndContents(CStaff* pOther)
{
    if (!pOther || pOther == this)
        return;
    const std::vector<CLongChunkData*> longChunks = m_longChunks;
    for (CLongChunkData* pData : longChunks)
        pData->SetStaff(pOther);
    m_longChunks.clear();
    for (int i = 0; i < GetMeasureCount(); ++i) {
        CMeasure* pMeasure = GetMeasure(i);
        CMeasure* pTarget = pOther->GetMeasure(i);
        if (pMeasure && pTarget)
            pMeasure->HandChunksTo(pTarget);
    }
}

// Lays out each long element from a copy of the list, so that the list may change during the
// calls.
void CStaff::RelinkLongChunks()
{
    for (CLongChunkData* pData : std::vector<CLongChunkData*>(m_longChunks))
        pData->Layout();
}

void CStaff::LayoutLongChunks()
{
    for (CLongChunkData* pData : std::vector<CLongChunkData*>(m_longChunks))
        pData->Layout();
}

void CStaff::DeleteInvalidLongChunks(EditTransaction* pTransaction)
{
    // A deletion may take other elements with it: each one is looked for
    // again before it is asked.
    const std::vector<CLongChunkData*> candidates = m_longChunks;
    for (CLongChunkData* pData : candidates) {
        // The search compares pointers only, so it must come before IsValid: an element that went
        // with an earlier one may no longer be there to ask.
        if (std::find(m_longChunks.begin(), m_longChunks.end(), pData) == m_longChunks.end() || pData->IsValid())
            continue;
        pData->Delete(pTransaction, 0);
    }
}

// Deletes from the front until the list is empty, since one deletion may take further elements
// with it. The part is repaginated once at the end and not for each element.
void CStaff::DeleteLongChunks(EditTransaction* pTransaction)
{
    while (!m_longChunks.empty()) {
        CLongChunkData* pData = m_longChunks.front();
        pData->Delete(pTransaction, 0);
        // The deletion left the element in place. Unlinking takes it off the list; without this
        // the loop would meet the same element forever.
        if (!m_longChunks.empty() && m_longChunks.front() == pData)
            pData->Unlink(nullptr);
    }
    if (CPart* pPart = GetPart())
        pPart->Repaginate();
}

// --- ossia staves ------------------------------------------------------------------------------

int CStaff::CountOssiasBelow() const
{
    // Ossias stand directly next to their regular staff, so the count runs until the first staff
    // of another kind. For a regular staff followed by two ossias below and another regular staff
    // it is 2. An ossia has none of its own and answers 0.
    if (IsOssia() || !m_pManager)
        return 0;
    int nCount = 0;
    for (CStaff* pStaff = GetNextStaff(); pStaff && pStaff->GetOssiaKind() == OSSIA_BELOW;
         pStaff = pStaff->GetNextStaff())
        ++nCount;
    return nCount;
}

// Counts in the same way as CountOssiasBelow, but upwards and for the ossias above.
int CStaff::CountOssiasAbove() const
{
    if (IsOssia() || !m_pManager)
        return 0;
    int nCount = 0;
    for (CStaff* pStaff = GetPreviousStaff(); pStaff && pStaff->GetOssiaKind() == OSSIA_ABOVE;
         pStaff = pStaff->GetPreviousStaff())
        ++nCount;
    return nCount;
}

CStaff* CStaff::GetOssiaBelow(int n) const
{
    if (n < 0 || n >= CountOssiasBelow())
        return nullptr;
    // Here n runs downwards from the staff, so 0 is the nearest ossia.
    return m_pManager->GetStaff(GetIndex() + 1 + n);
}

CStaff* CStaff::GetOssiaAbove(int n) const
{
    const int nCount = CountOssiasAbove();
    if (n < 0 || n >= nCount)
        return nullptr;
    // Here n runs from the top, so 0 is the farthest ossia: for a staff at index 5 with two above
    // it, 0 gives index 3 and 1 gives index 4.
    return m_pManager->GetStaff(GetIndex() - nCount + n);
}

// Inserts a staff of the given kind at the index, gives it a measure for the bars, and spaces all
// of them like the first measure of the model, if there is one. Answers null when there is no part
// or the insertion failed.
CStaff* CStaff::CreateOssia(EditTransaction* pTransaction, int nIndex, int nKind, CStaff* pModel)
{
    CPart* pPart = GetPart();
    if (!pPart || !m_pManager)
        return nullptr;
    // The id is fixed before the insertion, because the new staff is looked up by it afterwards,
    // whichever of the two ways inserted it.
    const std::uint32_t nId = m_pManager->NewId();
    if (pTransaction && pTransaction->IsRecording())
        pTransaction->Perform(new COpStaffIns(pPart, nIndex, nId, nKind));
    else
        pPart->InsertStaff(nIndex, nId, nKind);
    CStaff* pNew = pPart->FindStaffById(nId);
    if (!pNew)
        return nullptr;
    m_pManager->CreateMissingMeasures(pNew->GetIndex(), pTransaction, m_pManager->GetIdCounter());
    if (CMeasure* pFirst = pModel ? pModel->GetMeasure(0) : nullptr) {
        pNew->SetMeasureLayout(pTransaction, pFirst->GetParam(MEASUREPARAM_SPACE_ABOVE),
                               pFirst->GetParam(MEASUREPARAM_SPACE_BELOW), pFirst->GetParam(MEASUREPARAM_STAFF_SPACE));
    }
    return pNew;
}

CStaff* CStaff::GetOrCreateOssiaBelow(EditTransaction* pTransaction, int n, CStaff* pModel)
{
    if (IsOssia())
        return nullptr;
    const int nCount = CountOssiasBelow();
    // Only the next free place can be created, so no gap arises. With two ossias, 0 and 1 answer
    // the existing ones, 2 creates a third and 3 answers null.
    if (n < 0 || n > nCount)
        return nullptr;
    if (n < nCount)
        return GetOssiaBelow(n);
    return CreateOssia(pTransaction, GetIndex() + nCount + 1, OSSIA_BELOW, pModel);
}

CStaff* CStaff::GetOrCreateOssiaAbove(EditTransaction* pTransaction, int n, CStaff* pModel)
{
    if (IsOssia())
        return nullptr;
    const int nCount = CountOssiasAbove();
    if (n < 0 || n > nCount)
        return nullptr;
    if (n < nCount)
        return GetOssiaAbove(n);
    // Inserting at the staff's own index pushes the staff down by one. The new ossia becomes the
    // nearest, which is place n when counting from the top.
    return CreateOssia(pTransaction, GetIndex(), OSSIA_ABOVE, pModel);
}

// --- grouping -------------------------------------------------------------------------------------

void CStaff::SetBracketing(EditTransaction* pTransaction, std::uint32_t nFlags)
{
    if (pTransaction && pTransaction->IsRecording())
        pTransaction->Perform(new COpStaffBracketing(this, nFlags));
    else
        ApplyBracketing(nFlags);
}

// Tells whether a brace runs from this staff to the other. The flags of this staff decide on which
// side it may go on, and each staff strictly between must have the brace and not end it on the
// way. The flags of the other staff are not asked.
bool CStaff::IsGroupedWith(const CStaff* pOther) const
{
    if (!pOther || (m_nGroupingFlags & 0x700) == 0 || !m_pManager)
        return false;
    const int nThis = GetIndex();
    const int nOther = pOther->GetIndex();
    // Two staves outside the manager can share the same marker as index, so the pointers are
    // compared as well.
    if (nOther == nThis)
        return pOther == this && (m_nGroupingFlags & STAFFGROUP_BRACE) != 0;
    if (nOther > nThis) {
        if (m_nGroupingFlags & STAFFGROUP_BRACE_LAST)
            return false;
        // From staff 1 to staff 3, staff 2 must have the brace and not be its last; between direct
        // neighbours there is nothing to test.
        for (int i = nThis + 1; i < nOther; ++i) {
            const std::uint32_t nFlags = m_pManager->GetStaff(i)->GetGroupingFlags();
            if ((nFlags & STAFFGROUP_BRACE_LAST) || !(nFlags & STAFFGROUP_BRACE))
                return false;
        }
        return true;
    }
    if (m_nGroupingFlags & STAFFGROUP_BRACE_FIRST)
        return false;
    if (nThis == 0)
        return true;
    // Upwards it is the first staff of a brace, not the last, that ends it.
    for (int i = nThis - 1; i > nOther; --i) {
        const std::uint32_t nFlags = m_pManager->GetStaff(i)->GetGroupingFlags();
        if ((nFlags & STAFFGROUP_BRACE_FIRST) || !(nFlags & STAFFGROUP_BRACE))
            return false;
    }
    return true;
}

// --- names, template and instruments -------------------------------------------------------------

IInstrumentTemplateTable* CStaff::GetInstrumentTable() const
{
    if (!m_pManager)
        return nullptr;
    CScore* pScore = GetPartScore();
    return pScore ? pScore->GetInstrumentTemplates() : nullptr;
}

CString CStaff::GetName()
{
    // An ossia shows a fixed text from the resources, whatever name it was given. Otherwise the
    // staff's own name comes first and then that of its template, so an empty m_strName means that
    // the staff follows the template.
    if (m_nOssiaKind == OSSIA_ABOVE || m_nOssiaKind == OSSIA_BELOW) {
        CString strName;
        strName.LoadString(m_nOssiaKind == OSSIA_ABOVE ? kStringOssiaTop : kStringOssiaBottom);
        return strName;
    }
    if (!m_strName.IsEmpty())
        return m_strName;
    IInstrumentTemplateTable* pTable = GetInstrumentTable();
    return staffimpl::IsTemplateIndex(pTable, m_nTemplateIndex) ? pTable->GetName(m_nTemplateIndex) : CString();
}

CString CStaff::GetShortName()
{
    // An ossia has no short name; for other staves the order is the same as in GetName.
    if (IsOssia())
        return CString();
    if (!m_strShortName.IsEmpty())
        return m_strShortName;
    IInstrumentTemplateTable* pTable = GetInstrumentTable();
    return staffimpl::IsTemplateIndex(pTable, m_nTemplateIndex) ? pTable->GetShortName(m_nTemplateIndex)
                                                                 : CString();
}

void CStaff::SetName(const CString& strName)
{
    m_strName = strName;
}

// Stores a name that equals the template's as empty. If the template is called Flute and Flute is
// passed, nothing is stored, and the name shown changes when another template is applied. Each of
// the two names is tested on its own.
void CStaff::SetNames(EditTransaction* pTransaction, const CString& strName, const CString& strShortName)
{
    CString strOwnName = strName;
    CString strOwnShort = strShortName;
    IInstrumentTemplateTable* pTable = GetInstrumentTable();
    if (staffimpl::IsTemplateIndex(pTable, m_nTemplateIndex)) {
        if (strOwnName == pTable->GetName(m_nTemplateIndex))
            strOwnName.Empty();
        if (strOwnShort == pTable->GetShortName(m_nTemplateIndex))
            strOwnShort.Empty();
    }
    if (pTransaction && pTransaction->IsRecording()) {
        pTransaction->Perform(new COpStaffNameAbbr(this, strOwnName, strOwnShort));
    } else {
        m_strName = strOwnName;
        m_strShortName = strOwnShort;
    }
    // Must follow the change, because the event takes its text from GetName.
    UpdateNameEvent(pTransaction);
}

void CStaff::ApplyTemplate(EditTransaction* pTransaction, int nIndex)
{
    if (pTransaction && pTransaction->IsRecording())
        pTransaction->Perform(new COpStaffTemplate(this, nIndex));
    else
        SetInstrumentTemplate(nIndex);
    // The name shown may come from the template, so the event has to follow it.
    UpdateNameEvent(pTransaction);
}

void CStaff::SetInstrumentTemplate(int nIndex)
{
    SetInstrumentTemplate(nIndex, GetInstrumentTable());
}

void CStaff::SetInstrumentTemplate(int nIndex, const IInstrumentTemplateTable* pTable)
{
    // An index outside the table is ignored, and the staff keeps the template it has.
    if (staffimpl::IsTemplateIndex(pTable, nIndex))
        m_nTemplateIndex = nIndex;
}

// Answers the instrument of the voice and creates it on first use. A percussion staff uses the
// single percussion instrument of the document's list for all voices. Null comes back for a voice
// out of range, and for a percussion staff whose document has no list. A null pDoc stands for the
// staff's own document.
CMidiInstrument* CStaff::GetInstrument(int nVoice, CDocument* pDoc)
{
    if (nVoice < 0 || nVoice >= kStaffVoiceCount)
        return nullptr;
    if (HasFirstClefKind(kClefPercussion)) {
        // The shared instrument is answered without being stored in a slot, so the destructor does
        // not meet it there.
        MidiInstrumentList* pList = GetDocumentInstrumentList(pDoc ? pDoc : GetDocument());
        return pList ? pList->GetPercussionInstrument() : nullptr;
    }
    if (!m_voiceInstruments[nVoice]) {
        CMidiInstrument* pInstrument = CreateVoiceInstrument(pDoc);
        m_voiceInstruments[nVoice] = pInstrument;
        pInstrument->SetStaff(this, nVoice);
    }
    return m_voiceInstruments[nVoice];
}

CMidiInstrument* CStaff::CreateVoiceInstrument(CDocument* pDoc)
{
    MidiInstrumentList* pList = GetDocumentInstrumentList(pDoc ? pDoc : GetDocument());
    // An instrument made without a list belongs to this staff, whose destructor deletes it as long
    // as no list has taken it.
    return pList ? pList->CreateInstrument() : new CMidiInstrument();
}

// Only looks: unlike GetInstrument it creates nothing and pays no regard to a percussion clef.
CMidiInstrument* CStaff::GetVoiceInstrument(int nVoice) const
{
    return nVoice >= 0 && nVoice < kStaffVoiceCount ? m_voiceInstruments[nVoice] : nullptr;
}

// The instrument that was in the slot is neither deleted nor told, so the caller must take care of
// it.
void CStaff::SetInstrument(CMidiInstrument* pInstrument, int nVoice)
{
    if (nVoice < 0 || nVoice >= kStaffVoiceCount || m_voiceInstruments[nVoice] == pInstrument)
        return;
    m_voiceInstruments[nVoice] = pInstrument;
    if (pInstrument)
        pInstrument->SetStaff(this, nVoice);
}

void CStaff::ChangeVoiceInstrument(EditTransaction* pTransaction, int nVoice, int nProgram)
{
    // Choosing the program the staff already has makes the voice follow the staff. With staff
    // program 40, choosing 40 stores the marker, and the voice changes with a later template;
    // choosing 41 stores 41.
    const int nValue = nProgram == GetProgram() ? kMidiStaffProgram : nProgram;
    if (pTransaction && pTransaction->IsRecording())
        pTransaction->Perform(new COpStaffVoiceInstr(this, nVoice, nValue));
    else
        SetVoiceProgram(nVoice, nValue);
}

void CStaff::SetVoiceProgram(int nVoice, int nProgram)
{
    if (CMidiInstrument* pInstrument = GetInstrument(nVoice, nullptr))
        pInstrument->SetProgram(nProgram);
}

int CStaff::GetVoiceProgram(int nVoice)
{
    CMidiInstrument* pInstrument = GetInstrument(nVoice, nullptr);
    // A voice without an instrument plays with the staff's program.
    return pInstrument ? pInstrument->GetProgram() : GetProgram();
}

bool CStaff::VoiceFollowsStaff(int nVoice)
{
    CMidiInstrument* pInstrument = GetInstrument(nVoice, nullptr);
    return !pInstrument || !pInstrument->HasOwnProgram();
}

int CStaff::GetProgram()
{
    IInstrumentTemplateTable* pTable = GetInstrumentTable();
    // Without a valid template the program is 0, as is the transposition below.
    return staffimpl::IsTemplateIndex(pTable, m_nTemplateIndex) ? pTable->GetProgram(m_nTemplateIndex) : 0;
}

int CStaff::GetTransposition()
{
    IInstrumentTemplateTable* pTable = GetInstrumentTable();
    return staffimpl::IsTemplateIndex(pTable, m_nTemplateIndex) ? pTable->GetTransposition(m_nTemplateIndex) : 0;
}

int CStaff::GetPartIndex()
{
    CPart* pPart = GetPart();
    return pPart ? pPart->GetIndex() : -1;
}

IMidiScore* CStaff::GetScore()
{
    return dynamic_cast<IMidiScore*>(GetPartScore());
}

// Keeps the track-name event in step with GetName: it is changed or created on a regular staff and
// removed on an ossia. Answers the event, or null when there is none. With a transaction the edits
// go through it, without one they are made directly, as AfterLoad does. Only the first such event
// of the staff is looked at.
CMetaEvChunk* CStaff::UpdateNameEvent(EditTransaction* pTransaction)
{
    CMetaEvChunk* pEvent = nullptr;
    for (CMeasure* pMeasure : m_measures) {
        if (!pMeasure)
            continue;
        for (CMeasureChunk* pChunk : pMeasure->GetChunks()) {
            if (pChunk->GetTag() == staffimpl::kTagMeta && pChunk->GetSubKind() == kMetaTrackName) {
                pEvent = static_cast<CMetaEvChunk*>(pChunk);
                // Leaves only the loop over the chunks; the test below ends the one over the
                // measures.
                break;
            }
        }
        if (pEvent)
            break;
    }
    if (IsOssia()) {
        if (pEvent) {
            if (pTransaction)
                pEvent->Delete(pTransaction);
            else
                pEvent->DetachMeasure(pEvent->GetMeasure(), true, nullptr);
        }
        return nullptr;
    }
    const CString strName = GetName();
    if (pEvent) {
        // An equal text is left alone, so that repeated calls make no edit.
        if (pEvent->GetText() != strName)
            pEvent->ChangeText(pTransaction, strName);
        return pEvent;
    }
    CMeasure* pFirst = GetMeasure(0);
    if (!pFirst)
        return nullptr;
    if (pTransaction)
        return InsertMetaEvent(pTransaction, pFirst, pTransaction->NewObjectId(), kMetaTrackName, 0, strName);
    // Without a transaction the id comes from the score's counter; a staff outside a score has
    // none and gets no event.
    UINT* pCounter = GetIdCounter();
    if (!pCounter)
        return nullptr;
    // The counter is raised before it is used: at 41 the event gets 42, and the counter stays at
    // 42.
    auto* pNew = new CMetaEvChunk(++*pCounter, kMetaTrackName);
    pNew->SetPosition(0);
    pNew->SetText(strName);
    pFirst->AddChunk(pNew);
    return pNew;
}

// Each Begin needs its End, so both ways of setting the table lead to the same last line. Without
// a transaction the table is just set.
void CStaff::ChangeDrumSet(EditTransaction* pTransaction, const DrumSetTable& sets)
{
    if (!pTransaction) {
        SetDrumSets(sets);
        return;
    }
    pTransaction->Begin(kUndoChangeDrumSet);
    if (pTransaction->IsRecording())
        pTransaction->Perform(new COpStaffDrumSet(this, sets));
    else
        SetDrumSets(sets);
    pTransaction->End();
}

// --- clefs, keys and dynamics in force --------------------------------------------------------------

void CStaff::UpdateKeySignatures()
{
    LinkKeySignatures();
    for (CMeasure* pMeasure : m_measures) {
        if (pMeasure)
            pMeasure->ApplyClefs();
    }
}

void CStaff::UpdateKeySignaturesAndClefs()
{
    // UpdateClefs runs the clef pass of every measure again. Where each
    // pass reads and writes its own measure only, the first pass is
    // overwritten before anything reads it (the events' clefs, accidental
    // states and note steps), so only the second runs; the clefs' lists of
    // events keep the same members.
    LinkKeySignatures();
    // With clef updates off, UpdateClefs returns at once and replaces nothing, so the first pass
    // has to run then as well.
    const bool bAlone = m_bClefUpdates && std::all_of(m_measures.begin(), m_measures.end(), [](const CMeasure* p) {
                            return !p || p->AppliesClefsAlone();
                        });
    if (!bAlone) {
        for (CMeasure* pMeasure : m_measures) {
            if (pMeasure)
                pMeasure->ApplyClefs();
        }
    }
    UpdateClefs();
}

void CStaff::LinkKeySignatures()
{
    // Walks the measures with the key in force. A key that starts in a measure is chained to the
    // one before it; any other measure is put under the running key. With A starting in measure 0
    // and B in measure 2, A gets measure 1, B gets measure 3, and the two point at each other.
    // Measures before the first key are left as they are.
    CKeySignatureChunk* pRunning = nullptr;
    for (CMeasure* pMeasure : m_measures) {
        if (!pMeasure)
            continue;
        CKeySignatureChunk* pKey = pMeasure->GetKeySignatureChunk();
        if (pKey && pKey->StartsIn(pMeasure)) {
            if (pRunning && pRunning != pKey)
                pRunning->SetNext(pKey);
            if (pRunning != pKey)
                pKey->SetPrevious(pRunning);
            pRunning = pKey;
        } else if (pRunning && pKey != pRunning) {
            // The measure still belongs to a key that is no longer in force here, and must leave
            // it before it joins the running one.
            if (pKey)
                pKey->RemoveMeasure(pMeasure, false, nullptr);
            pRunning->AddMeasure(pMeasure);
        }
    }
    // The last key may still point at one that followed it before the change.
    if (pRunning)
        pRunning->SetNext(nullptr);
}

void CStaff::UpdateClefs()
{
    // Off while SuspendClefUpdates removes clefs, so that the whole staff is not worked through
    // again for each of them.
    if (!m_bClefUpdates)
        return;
    // From the last measure: each leaves the end of its clef's lists.
    for (auto it = m_measures.rbegin(); it != m_measures.rend(); ++it) {
        if (CMeasure* pMeasure = *it) {
            pMeasure->SetClefChunk(nullptr);
            pMeasure->SetEndClefChunk(nullptr);
        }
    }
    CarryClefs();
}

void CStaff::CarryClefs()
{
    if (!m_bClefUpdates)
        return;
    // No clef is in force at the start. What a measure answers is handed to the next, and an empty
    // slot passes it on unchanged.
    CClefChunk* pClef = nullptr;
    for (CMeasure* pMeasure : m_measures) {
        if (pMeasure)
            pClef = pMeasure->UpdateClefs(pClef);
    }
}

void CStaff::UpdateDynamics()
{
    // The old links are all cleared before the second loop sets new ones, so that no measure
    // starts from a dynamic of the former state.
    for (CMeasure* pMeasure : m_measures) {
        if (!pMeasure)
            continue;
        pMeasure->SetDynamicChunk(nullptr);
        pMeasure->SetEndDynamicChunk(nullptr);
    }
    CDynaSymbolChunk* pDynamic = nullptr;
    for (CMeasure* pMeasure : m_measures) {
        if (pMeasure)
            pDynamic = pMeasure->UpdateDynamics(pDynamic);
    }
}

// Removes the redundant clefs of each measure with the updates switched off, then switches them on
// and brings the clefs up to date once for the whole staff.
void CStaff::SuspendClefUpdates(EditTransaction* pTransaction)
{
    m_bClefUpdates = false;
    for (CMeasure* pMeasure : std::vector<CMeasure*>(m_measures)) {
        if (pMeasure)
            pMeasure->RemoveRedundantClefs(pTransaction);
    }
    m_bClefUpdates = true;
    UpdateClefs();
}

namespace staffimpl {

// One switch for all staves. When it is off, Refresh rebuilds each element without holding back
// any timing.
bool g_bHoldRefreshTiming = true;

// The bars a long element's rebuild may re-time or change the times of:
// those of its extent, its pieces and its members.
void AddReach(const CLongChunkData& data, std::vector<const CSystem*>& bars)
{
    auto add = [&bars](const CMeasure* pMeasure) {
        const CSystem* pSystem = pMeasure ? pMeasure->GetSystem() : nullptr;
        // A bar may come more than once; a repeat in a row is left out.
        if (pSystem && (bars.empty() || bars.back() != pSystem))
            bars.push_back(pSystem);
    };
    CMeasure* pFirst = nullptr;
    CMeasure* pLast = nullptr;
    if (data.GetExtentMeasures(pFirst, pLast)) {
        // The walk of the rebuild: to the last measure or the staff's end.
        CStaff* pStaff = pFirst->GetStaff();
        // Limits the walk to the number of measures in the staff, so it ends even if it never
        // meets pLast. A first measure without a staff counts alone.
        int nLeft = pStaff ? pStaff->GetMeasureCount() : 1;
        for (CMeasure* pMeasure = pFirst; pMeasure && nLeft > 0; pMeasure = pMeasure->GetNextMeasure(), --nLeft) {
            add(pMeasure);
            if (pMeasure == pLast)
                break;
        }
    }
    for (const CLongChunk* pPiece : data.GetPieces())
        add(pPiece->GetMeasure());
    for (const CChunk* pMember : data.GetMembers())
        add(data.GetMemberMeasure(pMember));
}

} // namespace staffimpl

void CStaff::HoldTimingInRefresh(bool bHold)
{
    staffimpl::g_bHoldRefreshTiming = bHold;
}

void CStaff::Refresh()
{
    // Placing a piece re-times its bar. Beams and ties neither read the
    // times nor change what they are made of, so their bars are timed once
    // at the end, as are slurs on a staff without MIDI notes. Otherwise
    // slurs and tuplets read or change them after placing their
    // pieces: the bars are timed before, and what the pieces ask for then
    // gives the same times again, unless such an element before left the
    // bar's times behind what it changed: then, as any other element, it is
    // rebuilt unheld.
    const bool bMidi = GetMidiTrack() != nullptr;
    std::optional<CMeasure::TimingHold> hold;
    std::unordered_set<const CSystem*> behind;
    std::vector<const CSystem*> reach;
    for (CLongChunkData* pData : std::vector<CLongChunkData*>(m_longChunks)) {
        if (!staffimpl::g_bHoldRefreshTiming) {
            pData->RebuildPieces();
            continue;
        }
        // Set up at the first element, so a staff without long elements never pays for it. The
        // list takes in each measure of the bars and not just this staff's, since timing concerns
        // a whole bar.
        if (!hold) {
            std::vector<CMeasure*> bars;
            for (CMeasure* pMeasure : m_measures) {
                if (CSystem* pSystem = pMeasure ? pMeasure->GetSystem() : nullptr) {
                    for (int i = 0; i < pSystem->GetMeasureCount(); ++i)
                        bars.push_back(pSystem->GetMeasure(i));
                }
            }
            hold.emplace(std::move(bars));
        }
        // A slur reads the times only through the MIDI notes of its stems.
        const bool bSlur = pData->CastToSlur() != nullptr;
        // True for the elements that need right times while they are rebuilt: tuplets, and slurs
        // on a staff with a MIDI track.
        const bool bTimesAfter = (bSlur && bMidi) || pData->CastToTuplet();
        // Gives three cases. A beam is held and its bars wait until the end. A tuplet is held too,
        // but its bars are timed just before it. An element of no listed kind is rebuilt with the
        // hold suspended.
        bool bHeld = bTimesAfter || bSlur || pData->CastToBeam() || pData->CastToTie();
        if (bTimesAfter) {
            reach.clear();
            staffimpl::AddReach(*pData, reach);
            // If a tuplet in bar 3 was rebuilt and a slur over bars 3 and 4 comes next, bar 3 is
            // found in the set, and the slur is rebuilt unheld.
            for (const CSystem* pBar : reach) {
                if (behind.count(pBar) != 0) {
                    bHeld = false;
                    break;
                }
            }
        }
        if (!bHeld)
            hold->Suspend(true);
        else if (bTimesAfter)
            hold->RunDue();
        pData->RebuildPieces();
        if (!bHeld)
            hold->Suspend(false);
        else if (bTimesAfter)
            hold->DropDue();
        // The reach is taken again because the rebuild may have put pieces into other bars. It is
        // added to the bars found before, so both the old and the new ones count as behind.
        if (bTimesAfter) {
            staffimpl::AddReach(*pData, reach);
            behind.insert(reach.begin(), reach.end());
        }
    }
    // Ended here and not at the end of the scope, so that the bars still due are timed before the
    // track flushes its updates.
    hold.reset();
    if (CMidiTrack* pTrack = GetMidiTrack())
        pTrack->FlushPendingUpdates(true);
}

// --- deletion ---------------------------------------------------------------------------------------

void CStaff::Delete(EditTransaction* pTransaction)
{
    const bool bRecording = pTransaction && pTransaction->IsRecording();
    if (pTransaction)
        pTransaction->Begin(kUndoDeleteStaff);
    if (!IsOssia()) {
        // Nearest first; a staff that stays (its deletion failed) ends the walk.
        for (CStaff* pAbove = GetPreviousStaff(); pAbove && pAbove->GetOssiaKind() == OSSIA_ABOVE;) {
            pAbove->Delete(pTransaction);
            // Asked of this staff again, because the ossia may be gone. The old pointer is only
            // compared, not followed.
            CStaff* pNext = GetPreviousStaff();
            pAbove = pNext == pAbove ? nullptr : pNext;
        }
        for (CStaff* pBelow = GetNextStaff(); pBelow && pBelow->GetOssiaKind() == OSSIA_BELOW;) {
            pBelow->Delete(pTransaction);
            CStaff* pNext = GetNextStaff();
            pBelow = pNext == pBelow ? nullptr : pNext;
        }
    }
    // Long elements go before the measures they cross.
    while (!m_longChunks.empty()) {
        CLongChunkData* pData = m_longChunks.front();
        pData->Delete(pTransaction, 0);
        if (!m_longChunks.empty() && m_longChunks.front() == pData)
            pData->Unlink(nullptr);
    }
    // Fetched while the staff still has its manager; it is needed after the staff is gone.
    CPart* pPart = GetPart();
    if (pPart)
        pPart->Repaginate();
    // Runs backwards, so that a slot that disappears does not move the measures still to come.
    for (int i = GetMeasureCount() - 1; i >= 0; --i) {
        if (CMeasure* pMeasure = GetMeasure(i))
            pMeasure->Delete(pTransaction);
    }
    if (bRecording) {
        // Bracketing and drum sets are given their present values, so nothing changes here. This
        // puts both into the transaction ahead of the deletion.
        pTransaction->Perform(new COpStaffBracketing(this, m_nGroupingFlags));
        ChangeDrumSet(pTransaction, m_drumSets);
        // The staff is deleted here: nothing of it is touched afterwards.
        pTransaction->Perform(new COpStaffDel(this));
    } else {
        Detach(nullptr);
    }
    // The brackets can be joined up again only when the staff no longer stands between its
    // neighbours.
    if (pPart)
        pPart->RelinkBracketGroups(pTransaction);
    if (pTransaction)
        pTransaction->End();
}

// Empties the staff and its ossias but leaves the staves and their measures in place. The calls go
// one level deep, since an ossia skips this block.
void CStaff::Clear(EditTransaction* pTransaction)
{
    if (!IsOssia() && m_pManager) {
        const int nIndex = GetIndex();
        for (int i = nIndex - 1; i >= 0 && m_pManager->GetStaff(i)->GetOssiaKind() == OSSIA_ABOVE; --i)
            m_pManager->GetStaff(i)->Clear(pTransaction);
        for (int i = nIndex + 1; i < m_pManager->GetStaffCount() && m_pManager->GetStaff(i)->GetOssiaKind() == OSSIA_BELOW;
             ++i)
            m_pManager->GetStaff(i)->Clear(pTransaction);
    }
    DeleteLongChunks(pTransaction);
    for (CMeasure* pMeasure : std::vector<CMeasure*>(m_measures)) {
        if (pMeasure)
            pMeasure->ClearContent(pTransaction, true);
    }
}

// Takes the staff out of the score without a transaction. The measures give up their content
// before they are unlinked, then the long elements follow. With a list, the staff enters itself
// there as released.
void CStaff::Detach(ReleasedList* pReleased)
{
    for (CMeasure* pMeasure : std::vector<CMeasure*>(m_measures)) {
        if (!pMeasure)
            continue;
        pMeasure->DetachContent(pReleased, false);
        pMeasure->Unlink(pReleased);
    }
    while (!m_longChunks.empty()) {
        CLongChunkData* pData = m_longChunks.front();
        pData->Unlink(pReleased);
        if (!m_longChunks.empty() && m_longChunks.front() == pData)
            m_longChunks.erase(m_longChunks.begin());
    }
    if (pReleased)
        pReleased->push_back(this);
    // Stays the last step: nothing of the staff is used once the manager has let go of it.
    if (m_pManager)
        m_pManager->RemoveStaff(this);
}

// A single measure with content keeps the staff. A staff with only empty slots, or with none, is
// detached.
void CStaff::DetachIfEmpty(ReleasedList* pReleased)
{
    for (const CMeasure* pMeasure : m_measures) {
        if (pMeasure && !pMeasure->IsEmpty())
            return;
    }
    Detach(pReleased);
}

// --- MIDI ----------------------------------------------------------------------------------------------

CMidiTrack* CStaff::CreateMidiTrack(CMidiPart* pMidiPart)
{
    if (!pMidiPart)
        return nullptr;
    auto* pTrack = new CMidiTrack(static_cast<int>(GetId()), pMidiPart, false);
    const int nRegular = GetRegularIndex();
    // Regular staff n gets track n + 1, so the first one gets track 1 and index 0 is left free. An
    // ossia, or a staff without a regular index, is added at the end.
    const int nIndex = nRegular < 0 || nRegular == kNoGridIndex ? pMidiPart->GetTrackCount() : nRegular + 1;
    if (!pMidiPart->InsertTrack(nIndex, pTrack)) {
        // The part did not take the track, so it is still ours to delete.
        delete pTrack;
        return nullptr;
    }
    // The partner is set before the conversion, so GetMidiTrack already answers the new track
    // while it is filled.
    SetMidiPartner(pTrack);
    GetScoreToMidiConversion().SyncTrack(this, pTrack);
    return pTrack;
}

// --- old-file import --------------------------------------------------------------------------------------

void CStaff::SetPartId(std::uint32_t nId)
{
    // An import fills the id rows through these three methods instead of Read; Link then resolves
    // them in the same way.
    EnsureLinkRows();
    m_linkedIds[0][0] = nId;
}

void CStaff::AddMeasureId(std::uint32_t nId)
{
    EnsureLinkRows();
    m_linkedIds[1].push_back(nId);
    // Each id gets its empty slot at once, which keeps row and slots at equal places.
    m_measures.push_back(nullptr);
}

void CStaff::AddLongChunkId(std::uint32_t nId)
{
    EnsureLinkRows();
    // Needs no slot, because Link appends the long elements to their list as they are found.
    m_linkedIds[2].push_back(nId);
}

} // namespace bv
