// Score files: the score header, writing a whole score in record order,
// reading one back through the object factory (with the checks that keep a
// damaged file from building a broken grid), opening a file behind a
// progress, new scores from templates and the MusicXML entry.
#include "Score/Model/Score.h"

#include "MIDI/Midi.h"
#include "MIDI/MidiChannelEvents.h"
#include "MIDI/MidiInstrument.h"
#include "MIDI/MidiMeasure.h"
#include "MIDI/MidiPart.h"
#include "MIDI/MidiTempoEvents.h"
#include "MIDI/MidiTrack.h"
#include "Score/Chunks/DurationChunk.h"
#include "Score/Chunks/LongChunk.h"
#include "Score/Model/EditTransaction.h"
#include "Score/Model/EnfObjectFactory.h"
#include "Score/Model/EnfStream.h"
#include "Score/Model/Measure.h"
#include "Score/Model/Part.h"
#include "Score/Model/Properties.h"
#include "Score/Model/ScoreModelDocument.h"
#include "Score/Model/ScoreServices.h"
#include "Score/Model/ScoreTables.h"
#include "Score/Model/Staff.h"
#include "Score/Model/System.h"
#include "Score/Model/SystemManager.h"

#include "AfxGlobals.h"
#include "Document/Document.h"
#include "Wnd.h"
#include "WinApi/WindowFunctions.h"

#include <algorithm>
#include <cstdint>
#include <set>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace bv {

namespace scorefile {

// Header fields by the file version that introduced them.
constexpr std::uint16_t kFirstTooNewVersion = 587;
// ReadHeader asks for a field only if the file's version has reached the number given here.
// kNoDrumSetsVersion works the other way round: drum sets are read from files below it.
constexpr std::uint16_t kCurrentPartVersion = 513;
constexpr std::uint16_t kScoreFlagVersion = 516;
constexpr std::uint16_t kDrumTrackMixVersion = 525;
constexpr std::uint16_t kPortVolumesVersion = 528;
constexpr std::uint16_t kNoDrumSetsVersion = 576;
constexpr std::uint16_t kOptionalBlockVersion = 581;

// Must equal the number of outer Step calls on the successful way through ReadEnf.
constexpr int kReadSteps = 8;
constexpr UINT kStringLoadingFile = 262;
constexpr int kUndoRemoveUselessClefs = 44094;
// Compared with the template index of the choices: this one builds the score from a system
// template instead of opening a file.
constexpr int kTemplateWithoutFile = 13;
// Pan and volume written when the drum track has no such control change; 64 is the centre of the
// MIDI pan range 0 to 127.
constexpr int kDefaultDrumPan = 64;
constexpr int kDefaultDrumVolume = 100;
// Standard MIDI controller numbers: 7 is channel volume, 10 is pan.
constexpr int kControllerVolume = 7;
constexpr int kControllerPan = 10;

// Progress calls on a job that may run without one.
struct Steps
{
    // Not owned, and null when nobody is watching; each call then does nothing.
    IScoreProgress* pProgress;
    void Begin(int n) const
    {
        if (pProgress)
            pProgress->BeginSubRange(n);
    }
    void Step() const
    {
        if (pProgress)
            pProgress->Step(1);
    }
    void End() const
    {
        if (pProgress)
            pProgress->EndSubRange();
    }
};

void ShowError(UINT nStringId)
{
    CString strText;
    strText.LoadString(nStringId);
    // With a main window the box gets it as its owner; without one the application-wide box is
    // used.
    if (CWnd* pMain = AfxGetMainWnd())
        pMain->MessageBox(strText, nullptr, MB_ICONERROR);
    else
        AfxMessageBox(strText, MB_ICONERROR);
}

// The value of the first control change of the controller on the track.
int FirstControlValue(const CMidiTrack* pTrack, int nController, int nDefault)
{
    if (!pTrack)
        return nDefault;
    // Measures are gone through in order and the events of each in list order, so the first match
    // wins and later changes of the same controller have no effect.
    for (int m = 0; m < pTrack->GetMeasureCount(); ++m) {
        const CMidiMeasure* pMeasure = pTrack->GetMeasure(m);
        if (!pMeasure)
            continue;
        for (const CMidiTrackEvent* pEvent : pMeasure->GetEvents()) {
            const auto* pControl = dynamic_cast<const CMidiControlEvent*>(pEvent);
            if (pControl && pControl->GetController() == nController)
                return pControl->GetControlValue();
        }
    }
    return nDefault;
}

using IdRow = CScoreObject::IdRow;

const IdRow& Row(const CScoreObject* pObject, int nRow)
{
    // A row that the record lacks reads as this shared empty one, so callers can take sizes and
    // loop without testing first. The object must outlive the returned reference.
    static const IdRow empty;
    const auto& rows = pObject->GetLinkedIdRows();
    return nRow >= 0 && static_cast<std::size_t>(nRow) < rows.size() ? rows[static_cast<std::size_t>(nRow)] : empty;
}

// A missing value reads as 0. CheckGridIds refuses objects with id 0, so a missing link cannot
// match a real object.
std::uint32_t RowValue(const CScoreObject* pObject, int nRow, std::size_t nIndex = 0)
{
    const IdRow& row = Row(pObject, nRow);
    return nIndex < row.size() ? row[nIndex] : 0;
}

// The ids of a read file must make one sound grid before anything links:
// linking follows the ids blindly, and a grid object that two owners claim,
// or a barline that replaces another, would be deleted twice or too early.
// Every object has its own non-zero id; every staff, bar and measure belongs
// to exactly one cell of one placed part and names that cell back; the
// barlines chain the bars; a long element belongs to at most the staff it
// names. On success byId holds every object under its id, ready for
// linking.
bool CheckGridIds(const EnfObjectList& objects, const std::vector<CPart*>& parts, EnfIdMap& byId)
{
    // The rows compared below are: part 0 staves, 1 bars; staff 0 its part, 1 measures by bar, 2
    // long elements; bar 0 measures by staff, 1 its part, 2 begin and end barline; measure 0 its
    // bar, 1 its staff; barline 0 the bar before and the bar after.
    const std::uint32_t tagStaff = EnfTag("staf");
    const std::uint32_t tagBar = EnfTag("syst");
    const std::uint32_t tagMeasure = EnfTag("meas");
    const std::uint32_t tagBarline = EnfTag("brln");

    byId.clear();
    byId.reserve(static_cast<std::size_t>(objects.GetCount()));
    for (CScoreObject* pObject : objects) {
        // The emplace fails on an id already present, so duplicates end the check here.
        if (pObject->GetId() == 0 || !byId.emplace(pObject->GetId(), pObject).second)
            return false;
    }
    // An id counts as found only if its object also has the expected kind; a staff id in a bar's
    // place is as bad as an unknown one.
    auto find = [&byId](std::uint32_t nId, std::uint32_t tag) -> CScoreObject* {
        const auto it = byId.find(nId);
        return it != byId.end() && it->second->GetTag() == tag ? it->second : nullptr;
    };

    // Staves and bars are claimed once each; a measure then cannot be
    // claimed twice, since it must name the one bar and staff of its cell:
    // counting its claims is enough.
    std::unordered_set<const CScoreObject*> inGrid;
    std::size_t nMeasuresClaimed = 0;
    std::unordered_set<std::uint32_t> listedLongData;
    for (CPart* pPart : parts) {
        const IdRow& staffIds = Row(pPart, 0);
        const IdRow& barIds = Row(pPart, 1);
        // A part needs at least one staff and one bar.
        if (staffIds.empty() || barIds.empty())
            return false;
        std::vector<const CScoreObject*> staves;
        for (const std::uint32_t nId : staffIds) {
            const CScoreObject* pStaff = find(nId, tagStaff);
            // The insert fails when the staff was claimed before, by this part or another. The
            // size test also makes the access by bar number further down stay within the row.
            if (!pStaff || !inGrid.insert(pStaff).second || RowValue(pStaff, 0) != pPart->GetId()
                || Row(pStaff, 1).size() != barIds.size())
                return false;
            for (const std::uint32_t nDataId : Row(pStaff, 2)) {
                const auto it = byId.find(nDataId);
                // Ids that are unknown or name another kind of object do not matter to the grid
                // and are passed over.
                if (it == byId.end() || !IsLongChunkDataTag(it->second->GetTag()))
                    continue;
                const std::uint32_t nNamed = RowValue(it->second, 0);
                // A long element may stand in one staff's list only. If it names a staff, it must
                // be this one; a 0 names none and passes.
                if (!listedLongData.insert(nDataId).second || (nNamed != 0 && nNamed != pStaff->GetId()))
                    return false;
            }
            staves.push_back(pStaff);
        }
        std::uint32_t nPreviousEnd = 0;
        for (std::size_t b = 0; b < barIds.size(); ++b) {
            const CScoreObject* pBar = find(barIds[b], tagBar);
            // The bar needs one measure id for each staff, which keeps the index s below within
            // its row.
            if (!pBar || !inGrid.insert(pBar).second || RowValue(pBar, 1) != pPart->GetId()
                || Row(pBar, 0).size() != staves.size())
                return false;
            const std::uint32_t nBegin = RowValue(pBar, 2, 0);
            const std::uint32_t nEnd = RowValue(pBar, 2, 1);
            // Neighbouring bars share a barline. If bar 0 has 50 and 51, bar 1 must begin with 51;
            // a bar whose two barlines are the same is refused.
            if (!find(nBegin, tagBarline) || !find(nEnd, tagBarline) || nBegin == nEnd
                || (b > 0 && nBegin != nPreviousEnd))
                return false;
            nPreviousEnd = nEnd;
            for (std::size_t s = 0; s < staves.size(); ++s) {
                const std::uint32_t nMeasureId = Row(pBar, 0)[s];
                const CScoreObject* pMeasure = find(nMeasureId, tagMeasure);
                // The measure id must be the same seen from the staff and from the bar, and the
                // measure must name both of them back.
                if (!pMeasure || Row(staves[s], 1)[b] != nMeasureId || RowValue(pMeasure, 0) != pBar->GetId()
                    || RowValue(pMeasure, 1) != staves[s]->GetId())
                    return false;
                ++nMeasuresClaimed;
            }
        }
    }
    // Compares the measures in the file with the cells filled: two staves with three bars claim
    // six, so a seventh measure belongs to no cell and the file is refused. Staves and bars that
    // no part claimed are caught in the same pass.
    std::size_t nMeasures = 0;
    for (CScoreObject* pObject : objects) {
        const std::uint32_t tag = pObject->GetTag();
        if (tag == tagMeasure)
            ++nMeasures;
        else if ((tag == tagStaff || tag == tagBar) && !inGrid.count(pObject))
            return false;
    }
    if (nMeasures != nMeasuresClaimed)
        return false;
    // A barline attaches itself to the bars its record names: they must name
    // it on the same side.
    for (CScoreObject* pObject : objects) {
        if (pObject->GetTag() != tagBarline)
            continue;
        // The bar before must end with this barline and the bar after must begin with it. An id
        // that finds no bar, such as 0 at the edge of a part, is not tested.
        if (const CScoreObject* pBefore = find(RowValue(pObject, 0, 0), tagBar);
            pBefore && RowValue(pBefore, 2, 1) != pObject->GetId())
            return false;
        if (const CScoreObject* pAfter = find(RowValue(pObject, 0, 1), tagBar);
            pAfter && RowValue(pAfter, 2, 0) != pObject->GetId())
            return false;
    }
    return true;
}

// After linking: every slot filled and every long element linked both ways
// with its anchors. A one-sided anchor link is cut so that deleting either
// side cannot reach the other; the answer is false then.
bool CheckLinkedGrid(const EnfObjectList& objects, const std::vector<CPart*>& parts)
{
    // Bad links between long elements are noted here while the search goes on, so that all of them
    // get cut. A hole in the grid returns false at once.
    bool bSound = true;
    for (CScoreObject* pObject : objects) {
        if (CLongChunkEnd* pEnd = pObject->AsLongChunkEnd()) {
            CLongChunkData* pData = pEnd->GetData();
            // Pedal steps are members of their line, not its anchors.
            const bool bMember = pData
                && std::find(pData->GetMembers().begin(), pData->GetMembers().end(), pEnd)
                    != pData->GetMembers().end();
            // The end names a line that knows it neither as an anchor nor as a member, so the end
            // gives up its link.
            if (pData && pData->GetBeginAnchor() != pEnd && pData->GetEndAnchor() != pEnd && !bMember) {
                pEnd->SetData(nullptr);
                bSound = false;
            }
        }
    }
    for (CScoreObject* pObject : objects) {
        if (CLongChunkData* pData = pObject->AsLongChunkData()) {
            for (CLongChunkEnd* pAnchor : {pData->GetBeginAnchor(), pData->GetEndAnchor()}) {
                // The opposite direction: the line names an anchor that belongs to another line or
                // to none, so the line forgets it.
                if (pAnchor && pAnchor->GetData() != pData) {
                    pData->ForgetChunk(pAnchor);
                    bSound = false;
                }
            }
            // Member steps (pedal lines) name their line.
            for (CChunk* pMember : std::vector<CChunk*>(pData->GetMembers())) {
                // The loop walks a copy of the member list, because ForgetChunk may change the
                // original.
                CLongChunkEnd* pStep = pMember ? pMember->AsLongChunkEnd() : nullptr;
                if (pStep && pStep->GetData() != pData) {
                    pData->ForgetChunk(pStep);
                    bSound = false;
                }
            }
        }
    }
    for (CPart* pPart : parts) {
        CSystemManager* pManager = pPart->GetManager();
        if (!pManager)
            return false;
        // An empty staff slot ends the check, since the measures are compared with the staves by
        // number below.
        for (CStaff* pStaff : pManager->GetStaves()) {
            if (!pStaff)
                return false;
            for (CLongChunkData* pData : pStaff->GetLongChunks()) {
                if (pData->GetStaff() != pStaff)
                    bSound = false;
            }
        }
        for (CSystem* pBar : pManager->GetSystems()) {
            if (!pBar || !pBar->GetBeginBarline() || !pBar->GetEndBarline())
                return false;
            for (int s = 0; s < pBar->GetMeasureCount(); ++s) {
                CMeasure* pMeasure = pBar->GetMeasure(s);
                // Measure s of a bar must stand on staff s of the same manager, and its chunks
                // must name it back.
                if (!pMeasure || pMeasure->GetSystem() != pBar || pMeasure->GetStaff() != pManager->GetStaff(s))
                    return false;
                for (const CMeasureChunk* pChunk : pMeasure->GetChunks()) {
                    if (pChunk->GetMeasure() != pMeasure)
                        return false;
                }
            }
        }
    }
    return bSound;
}

// A set of addresses in one flat table (open addressing): what the parts
// own is asked once per object read.
class AddressSet
{
public:
    // The size is the first power of two that is at least twice the count, and no less than 16:
    // 100 addresses need 200, so 256 slots with mask 255. At least half the slots stay empty as
    // long as no more than nCount addresses go in, and that is what ends the probing loops.
    explicit AddressSet(std::size_t nCount)
    {
        std::size_t nSize = 16;
        while (nSize < 2 * nCount)
            nSize *= 2;
        m_slots.assign(nSize, nullptr);
        m_mask = nSize - 1;
    }
    void Insert(const void* pAddress)
    {
        // Null marks a free slot, so it cannot be stored itself.
        if (!pAddress)
            return;
        std::size_t i = Slot(pAddress);
        // Stops at a free slot or at the address itself, so a second insert of one address changes
        // nothing.
        while (m_slots[i] && m_slots[i] != pAddress)
            i = (i + 1) & m_mask;
        m_slots[i] = pAddress;
    }
    bool Contains(const void* pAddress) const
    {
        // Probing takes the same path as Insert and ends at the first free slot. This holds
        // because nothing is ever removed from the table.
        for (std::size_t i = Slot(pAddress); m_slots[i]; i = (i + 1) & m_mask) {
            if (m_slots[i] == pAddress)
                return true;
        }
        return false;
    }

private:
    std::size_t Slot(const void* pAddress) const
    {
        const auto n = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(pAddress));
        // Heap addresses are usually aligned, so the low four bits tell little apart and are
        // dropped. The multiplication spreads the rest, and the upper half of the product, cut by
        // the mask, gives the slot.
        return static_cast<std::size_t>(((n >> 4) * 0x9E3779B97F4A7C15ull) >> 32) & m_mask;
    }
    std::vector<const void*> m_slots;
    std::size_t m_mask = 0;
};

// Takes the objects of the set out of the list in one pass, keeping the
// order of the rest (the list holds each object once).
void RemoveObjects(EnfObjectList& objects, const AddressSet& gone)
{
    // The objects are compared by address and not read, so the set may hold ones already
    // destroyed.
    std::vector<CScoreObject*> kept;
    kept.reserve(static_cast<std::size_t>(objects.GetCount()));
    for (CScoreObject* pObject : objects) {
        if (!gone.Contains(pObject))
            kept.push_back(pObject);
    }
    // Empties the list without deleting the objects; the kept ones go straight back in.
    objects.RemoveAll();
    for (CScoreObject* pObject : kept)
        objects.Add(pObject);
}

// What the parts own once linked. A measure does not gather itself, so the
// measures are added from the bars.
AddressSet OwnedObjects(const std::vector<CPart*>& parts)
{
    // Gathered only to learn the addresses; the parts go on owning the objects.
    EnfObjectList gathered;
    for (CPart* pPart : parts)
        pPart->Gather(gathered);
    std::vector<const CScoreObject*> measures;
    for (CPart* pPart : parts) {
        if (CSystemManager* pManager = pPart->GetManager()) {
            for (CSystem* pBar : pManager->GetSystems()) {
                for (int s = 0; pBar && s < pBar->GetMeasureCount(); ++s)
                    measures.push_back(pBar->GetMeasure(s));
            }
        }
    }
    // Sized for both sources together. An address that occurs in both takes one slot, which only
    // leaves the table emptier.
    AddressSet owned(static_cast<std::size_t>(gathered.GetCount()) + measures.size());
    for (const CScoreObject* pObject : gathered)
        owned.Insert(pObject);
    for (const CScoreObject* pMeasure : measures)
        owned.Insert(pMeasure);
    return owned;
}

// Deletes the objects that no part owns, while the parts still live; an
// object owned by another unowned one (a barline's jump symbols) goes with
// its owner. They leave the list.
void DeleteUnowned(EnfObjectList& objects, const std::vector<CPart*>& parts)
{
    // Worked out before anything is deleted, while the links that Gather follows are whole.
    const AddressSet owned = OwnedObjects(parts);
    std::vector<CScoreObject*> unowned;
    for (CScoreObject* pObject : objects) {
        if (!owned.Contains(pObject))
            unowned.push_back(pObject);
    }
    if (unowned.empty())
        return;
    // Holds what other unowned objects own. If a barline and its jump symbol are both unowned, the
    // symbol is entered here and only the barline is deleted below.
    std::unordered_set<const CScoreObject*> dependents;
    for (CScoreObject* pObject : unowned) {
        EnfObjectList gathered;
        pObject->Gather(gathered);
        for (CScoreObject* pPart : gathered) {
            // An object may gather itself, which does not make it a dependent.
            if (pPart != pObject)
                dependents.insert(pPart);
        }
    }
    AddressSet gone(unowned.size());
    for (CScoreObject* pObject : unowned)
        gone.Insert(pObject);
    // They leave the list before the first delete, so it never holds a pointer to a deleted
    // object.
    RemoveObjects(objects, gone);
    // Deleting one may delete another that it held.
    CScoreObjectWatch watch;
    for (CScoreObject* pObject : unowned) {
        // The watch is asked before the delete, since an earlier pass of this loop may already
        // have taken this object along.
        if (!dependents.count(pObject) && !watch.WasDestroyed(pObject))
            delete pObject;
    }
}

// Stems of an imported old file compute their note range once their notes
// are linked.
void UpdateImportedStems(EnfObjectList& objects)
{
    for (CScoreObject* pObject : objects) {
        if (pObject->GetTag() == EnfTag("stem")) {
            if (auto* pStem = dynamic_cast<CDurationChunk*>(pObject))
                pStem->UpdateNoteRange();
        }
    }
}

// Takes the objects that an earlier step deleted out of the list.
void DropDestroyed(EnfObjectList& objects, CScoreObjectWatch& watch)
{
    // The usual case: nothing was deleted, so the list need not be walked.
    if (watch.IsEmpty())
        return;
    std::vector<CScoreObject*> destroyed;
    for (CScoreObject* pObject : objects) {
        if (watch.WasDestroyed(pObject))
            destroyed.push_back(pObject);
    }
    if (!destroyed.empty()) {
        AddressSet gone(destroyed.size());
        for (CScoreObject* pObject : destroyed)
            gone.Insert(pObject);
        RemoveObjects(objects, gone);
    }
    // The next step starts with an empty watch. An old entry would otherwise condemn a new object
    // that happens to get the same address.
    watch.Clear();
}

} // namespace scorefile

// --- header -----------------------------------------------------------------------------------

void CScore::WriteHeader(EnfStreamWriter& writer)
{
    // ReadHeader takes the fields in this same order and they carry no names, so a change here
    // needs the matching change there, tied to a file version.
    writer.WriteString(m_strTitle, kEnfEncodingUtf8);
    writer.WriteString(m_strSubtitle, kEnfEncodingUtf8);
    writer.WriteU16(static_cast<std::uint16_t>(m_defaultTempo.beatUnit));
    writer.WriteU8(static_cast<std::uint8_t>(m_defaultTempo.dotted));
    writer.WriteU16(static_cast<std::uint16_t>(m_defaultTempo.bpm));
    // The score's own table is written directly. A table of another class is converted first, and
    // with none at all a default one is written, so the block is present in each case.
    if (const InstrumentTemplateTable* pTable = GetTemplateTable())
        pTable->WriteEnf(writer);
    else if (m_pTemplates)
        ScoreTemplateTable::FromInterface(*m_pTemplates)->Table().WriteEnf(writer);
    else
        ScoreTemplateTable::FromInterface(ScoreTemplateTable())->Table().WriteEnf(writer);
    if (const CETextStyleMgr* pStyles = GetTextStyleMgr())
        pStyles->WriteEnf(writer);
    else
        CETextStyleMgr().WriteEnf(writer);
    // A document without properties writes a count of 0 instead. The byte after it stands where
    // ReadHeader skips the optional block. WriteEnf refuses a score without a document, so a whole
    // file has both.
    if (m_pDocument) {
        if (IPropertiesOwner* pProperties = GetDocumentProperties())
            pProperties->WriteProperties(writer);
        else
            writer.WriteU32(0);
        writer.WriteU8(0);
    }
    m_drumTrackStyles.WriteEnf(writer);
    // 0 stands for no current part.
    writer.WriteU32(m_pCurrentPart ? m_pCurrentPart->GetId() : 0);
    CMidi* pMidi = GetMidi();
    for (int nPort = 0; nPort < kScorePortCount; ++nPort) {
        // The volumes come from the MIDI object and not from m_portLeft and m_portRight; without
        // one the unset value is written.
        writer.WriteU16(static_cast<std::uint16_t>(pMidi ? pMidi->GetPortLeftVolume(nPort) : kUnsetPortVolume));
        writer.WriteU16(static_cast<std::uint16_t>(pMidi ? pMidi->GetPortRightVolume(nPort) : kUnsetPortVolume));
    }
    const CMidiPart* pMidiPart = m_pCurrentPart ? m_pCurrentPart->GetMidiPart() : nullptr;
    const CMidiTrack* pDrumTrack = pMidiPart ? pMidiPart->GetDrumTrack() : nullptr;
    // Pan goes before volume, as ReadHeader expects. Both come from the current part's drum track,
    // or are the defaults if there is none.
    writer.WriteU32(static_cast<std::uint32_t>(
        scorefile::FirstControlValue(pDrumTrack, scorefile::kControllerPan, scorefile::kDefaultDrumPan)));
    writer.WriteU32(static_cast<std::uint32_t>(
        scorefile::FirstControlValue(pDrumTrack, scorefile::kControllerVolume, scorefile::kDefaultDrumVolume)));
    writer.WriteU8(m_bScoreFlag ? 1 : 0);
}

void CScore::ReadHeader(EnfStreamReader& reader)
{
    const std::uint16_t nVersion = reader.GetVersion();
    reader.ReadString(m_strTitle);
    reader.ReadString(m_strSubtitle);
    m_defaultTempo.beatUnit = reader.ReadU16();
    m_defaultTempo.dotted = reader.ReadU8();
    m_defaultTempo.bpm = reader.ReadU16();
    // Read into a new table first; the score's old one is replaced only afterwards.
    auto pTemplates = std::make_unique<ScoreTemplateTable>();
    pTemplates->Table().ReadEnf(reader);
    m_pTemplates = std::move(pTemplates);
    auto pStyles = std::make_unique<ScoreTextStyleList>();
    if (!pStyles->Styles().ReadEnf(reader))
        reader.SetError();
    m_pTextStyles = std::move(pStyles);
    // A stream that cannot be followed to its end leaves the reader
    // misplaced: the file counts as damaged.
    if (IPropertiesOwner* pProperties = GetDocumentProperties()) {
        if (!pProperties->ReadProperties(reader))
            reader.SetError();
    } else {
        // Without a document to take them, the properties are read into a throwaway owner, because
        // the reader has to get past their bytes to reach the next field.
        IPropertiesOwner scratch;
        scratch.CreateOptionSet(false);
        if (!scratch.ReadProperties(reader))
            reader.SetError();
    }
    if (nVersion >= scorefile::kOptionalBlockVersion)
        reader.SkipOptionalHeaderBlock();
    m_drumTrackStyles.ReadEnf(reader);
    // The parts are not read yet, so only the id is kept; ReadEnf looks for the part with this id
    // later.
    m_nCurrentPartId = nVersion >= scorefile::kCurrentPartVersion ? reader.ReadU32() : 0;
    if (nVersion < scorefile::kNoDrumSetsVersion)
        reader.GetDrumSets().Read(reader);
    if (nVersion >= scorefile::kPortVolumesVersion) {
        for (int nPort = 0; nPort < kScorePortCount; ++nPort) {
            m_portLeft[nPort] = reader.ReadU16();
            m_portRight[nPort] = reader.ReadU16();
        }
    }
    // The mix belongs to the document's percussion instrument and not to the score.
    if (nVersion >= scorefile::kDrumTrackMixVersion) {
        MidiInstrumentList* pList = GetDocumentInstrumentList(m_pDocument);
        CMidiInstrument* pPercussion = pList ? pList->GetPercussionInstrument() : nullptr;
        if (pPercussion) {
            const auto nPan = static_cast<int>(reader.ReadU32());
            const auto nVolume = static_cast<int>(reader.ReadU32());
            // Both values are read before either is set, so a file cut short here does not change
            // the instrument.
            if (!reader.HasError()) {
                pPercussion->SetPan(nPan);
                pPercussion->SetVolume(nVolume);
            }
        } else {
            // Pan and volume, four bytes each.
            reader.Skip(8);
        }
    }
    // The flag keeps its present value for files too old to hold it.
    if (nVersion >= scorefile::kScoreFlagVersion)
        m_bScoreFlag = reader.ReadU8() != 0;
}

// --- whole file -------------------------------------------------------------------------------

bool CScore::WriteEnf(EnfStreamWriter& writer)
{
    if (!m_pDocument)
        return false;
    writer.WriteFileHeader();
    // The score's record holds the ids of its parts and the header. The parts write their own
    // records after EndObject.
    writer.BeginObject(GetTag(), GetId());
    // The order of this list fixes the order of the parts when the file is read again.
    std::vector<std::uint32_t> partIds;
    partIds.reserve(m_parts.size());
    for (const CPart* pPart : m_parts)
        partIds.push_back(pPart->GetId());
    writer.WriteIdList(partIds);
    WriteHeader(writer);
    writer.EndObject();
    for (CPart* pPart : m_parts)
        pPart->WriteEnf(writer, false);
    // The writer keeps its error state, so one test at the end covers all the writes.
    return !writer.HasError();
}

// Reads the objects, checks their ids, hands the parts to the score, links, removes what nobody
// owns, and then renumbers, completes and lays out. Ownership changes in the middle: before it a
// failure deletes the object list, after it the parts.
bool CScore::ReadEnf(EnfStreamReader& reader, IScoreProgress* pProgress)
{
    const scorefile::Steps steps{pProgress};
    steps.Begin(scorefile::kReadSteps);
    EditTransaction transaction(m_pDocument, nullptr, GetIdCounter());
    EnfObjectList objects;
    std::vector<std::uint32_t> partIds;
    const bool bOldVersion = reader.GetVersion() < kEnfFirstVersion;

    // Until the parts own what they linked, every object read is the
    // list's to delete.
    auto failUnlinked = [&]() {
        objects.DeleteAll();
        steps.End();
        return false;
    };

    if (bOldVersion) {
        // An older file needs the import hook, which fills the same object list and part ids that
        // the normal way reads; without one the read fails.
        const LegacyEnfImportHook& importer = GetLegacyEnfImporter();
        if (!importer || !importer(reader, *this, objects, partIds))
            return failUnlinked();
    } else {
        // The head of the score record: the score keeps its own id.
        reader.ReadU32();
        // The kind, id and length at the record's head are read only to move past them.
        reader.ReadU16();
        reader.ReadU32();
        reader.ReadIdList(partIds);
        ReadHeader(reader);
        if (reader.HasError() || !EnfObjectFactory::ReadObjects(objects, reader))
            return failUnlinked();
    }
    steps.Step();

    // Each listed id takes its part once; ids without a part record drop out.
    std::unordered_map<std::uint32_t, CPart*> partsById;
    for (CScoreObject* pObject : objects) {
        // The tag is what makes the static cast below permissible.
        if (pObject->GetTag() == EnfTag("part"))
            partsById.emplace(pObject->GetId(), static_cast<CPart*>(pObject));
    }
    std::vector<CPart*> parts;
    // A part listed twice is placed once: ids 7, 9, 7 give the parts 7 and 9, in that order.
    std::set<std::uint32_t> placed;
    for (const std::uint32_t nId : partIds) {
        const auto it = partsById.find(nId);
        if (it != partsById.end() && placed.insert(nId).second)
            parts.push_back(it->second);
    }
    EnfIdMap ids;
    // Comes before the score's old parts are deleted, so a file refused here has not cost the
    // score its parts.
    if (!scorefile::CheckGridIds(objects, parts, ids))
        return failUnlinked();
    // The parts read replace any the score held.
    while (GetPartCount() > 0)
        DeletePartAt(GetPartCount() - 1);
    m_pCurrentPart = nullptr;
    m_parts = parts;
    for (CPart* pPart : m_parts) {
        // The parts are attached before the objects link, so the score can be reached through them
        // from then on.
        pPart->AttachToScore(this);
        if (m_nCurrentPartId != 0 && pPart->GetId() == m_nCurrentPartId)
            m_pCurrentPart = pPart;
    }
    steps.Step();

    // A step over the list may delete objects further on in it; those are
    // skipped and leave the list.
    CScoreObjectWatch watch;
    {
        // Linking may delete objects, so the loop walks a copy of the list and asks the watch
        // before it touches each entry.
        const std::vector<CScoreObject*> linking(objects.begin(), objects.end());
        for (CScoreObject* pObject : linking) {
            if (!watch.WasDestroyed(pObject))
                pObject->ResolveIds(ids);
        }
        scorefile::DropDestroyed(objects, watch);
    }
    // Must come before DeleteUnowned: it cuts one-sided links, so that deleting an unowned object
    // cannot reach into one that a part keeps.
    const bool bSound = scorefile::CheckLinkedGrid(objects, m_parts);
    scorefile::DeleteUnowned(objects, m_parts);
    // From here failUnlinked would delete objects twice, since the parts own what is left and the
    // unowned ones are gone. Deleting the parts is enough, and the score ends up with none.
    if (!bSound) {
        std::vector<CPart*> linked;
        // Moved out first, so the score does not list parts that are being deleted.
        linked.swap(m_parts);
        m_pCurrentPart = nullptr;
        for (CPart* pPart : linked)
            delete pPart;
        steps.End();
        return false;
    }
    if (bOldVersion)
        scorefile::UpdateImportedStems(objects);
    steps.Step();

    // The ids from the file have served their purpose once the links are made. New ones come from
    // the score's counter, which then moves on past them.
    std::uint32_t nCounter = *transaction.GetIdCounter();
    objects.Renumber(nCounter);
    *transaction.GetIdCounter() = nCounter;

    {
        // All objects get AfterLoad before DiscardIfIncomplete is asked of any, so an object is
        // judged only after the others have finished loading.
        const std::vector<CScoreObject*> loaded(objects.begin(), objects.end());
        for (CScoreObject* pObject : loaded) {
            if (!watch.WasDestroyed(pObject))
                pObject->AfterLoad();
        }
        scorefile::DropDestroyed(objects, watch);
    }
    {
        const std::vector<CScoreObject*> loaded(objects.begin(), objects.end());
        for (CScoreObject* pObject : loaded) {
            if (!watch.WasDestroyed(pObject))
                pObject->DiscardIfIncomplete(nullptr);
        }
        scorefile::DropDestroyed(objects, watch);
    }
    steps.Step();

    // Only imported old files have their redundant clefs removed. The inner progress range is
    // closed again, so the outer count is not disturbed.
    if (bOldVersion) {
        transaction.Begin(scorefile::kUndoRemoveUselessClefs);
        steps.Begin(GetPartCount());
        for (CPart* pPart : m_parts) {
            pPart->GetManager()->RemoveRedundantClefs(&transaction, nullptr);
            steps.Step();
        }
        steps.End();
        transaction.End();
    }

    // Two steps without work of their own; they bring the total to kReadSteps.
    steps.Step();
    steps.Step();
    // The staves are refreshed before the bars are laid out, in separate passes over all parts.
    for (CPart* pPart : m_parts)
        pPart->GetManager()->RefreshStaves();
    steps.Step();
    for (CPart* pPart : m_parts)
        pPart->GetManager()->UpdateAllSystems();
    steps.Step();
    RenumberParts();
    steps.End();
    return true;
}

bool CScore::OpenEnf(CDocument* pDoc, EnfStreamReader& reader)
{
    m_pDocument = pDoc;
    reader.ReadFileHeader();
    // A file of another kind is turned down without a message; the caller has only the result to
    // go by.
    if (!reader.HasEnfMagic())
        return false;
    const std::uint16_t nVersion = reader.GetVersion();
    // 586 is the highest version accepted. Versions below kEnfFirstVersion pass only if an
    // importer for them is registered.
    if (nVersion >= scorefile::kFirstTooNewVersion || (nVersion < kEnfFirstVersion && !GetLegacyEnfImporter())) {
        scorefile::ShowError(kEnfIncorrectVersionStringId);
        return false;
    }
    CString strFormat;
    strFormat.LoadString(scorefile::kStringLoadingFile);
    const CString& strPath = reader.GetPath();
    CString strText;
    // Shows the file name alone: for "scores/a.enf" the slash is at 6 and Mid(7) gives "a.enf".
    // Without a slash ReverseFind gives -1, and Mid(0) keeps the whole text.
    strText.Format(strFormat, strPath.Mid(strPath.ReverseFind('/') + 1).GetString());
    const bool bRead =
        RunScoreProgressJob(strText, [this, &reader](IScoreProgress* pProgress) { return ReadEnf(reader, pProgress); });
    if (!bRead) {
        scorefile::ShowError(kEnfFileCorruptedStringId);
        return false;
    }
    // Measuring for a view makes sense only once the document has one.
    if (pDoc && pDoc->GetFirstViewPosition())
        MeasureAndRelayoutForView();
    return true;
}

bool CScore::ImportMusicXml(CDocument* pDoc, const CString& strPath)
{
    m_pDocument = pDoc;
    const MusicXmlImportHook& importer = GetMusicXmlImporter();
    // Without a registered importer this fails quietly, before any progress is shown.
    if (!importer)
        return false;
    CString strFormat;
    strFormat.LoadString(scorefile::kStringLoadingFile);
    CString strText;
    strText.Format(strFormat, strPath.GetString());
    const bool bImported = RunScoreProgressJob(strText, [this, pDoc, &importer, &strPath](IScoreProgress* pProgress) {
        // The transaction lives only as long as the import job and takes its ids from this score.
        EditTransaction transaction(pDoc, nullptr, GetIdCounter());
        return importer(pDoc, *this, transaction, strPath, pProgress);
    });
    if (bImported) {
        // The second pass starts from the page layout that the first one left.
        for (int nPass = 0; nPass < 2; ++nPass)
            Repaginate(nullptr);
    }
    return bImported;
}

bool CScore::CreateFromTemplate(CDocument* pDoc, const PageFormat& format, NewScoreChoices& choices,
                                SystemTemplate& systemTemplate, const PageFormatList& formats,
                                const ISystemTemplateLibrary& library)
{
    m_pDocument = pDoc;
    int nIndex = choices.templateIndex;
    // The last library entry, or an index past it, leaves the choice to the number of staves: two
    // staves take names[1], the piano template. Other counts than 1 to 4 keep the index as it is.
    if (nIndex >= library.GetEntryCount() - 1) {
        static const char* const names[] = {"IDR_ST_SYSTEM_SOLO_PART", "IDR_ST_SYSTEM_PIANO",
                                            "IDR_ST_SYSTEM_VOCAL_PIANO", "IDR_ST_SYSTEM_QUARTET"};
        const int nStaves = systemTemplate.staffCount;
        if (nStaves >= 1 && nStaves <= 4)
            nIndex = library.FindByName(CString(names[nStaves - 1]));
    }
    // Covers a negative index from the choices as well as a name that the library does not find.
    if (nIndex < 0)
        return false;
    // Tests the index the user chose, not nIndex, which may have been replaced above.
    const bool bWithFile = choices.templateIndex != scorefile::kTemplateWithoutFile;
    if (bWithFile) {
        EnfStreamReader reader(library.GetTemplatePath(nIndex));
        if (!reader.LoadFile() || !OpenEnf(pDoc, reader))
            return false;
    }
    // Replaces the instrument table that the template file brought with the built-in one, before
    // the staves update their name events.
    ResetInstrumentTemplates();
    for (CPart* pPart : m_parts) {
        for (CStaff* pStaff : pPart->GetManager()->GetStaves())
            pStaff->UpdateNameEvent(nullptr);
    }
    if (!bWithFile) {
        // The paper kind chooses the variant: A4 takes the second values.
        library.GetStaff(systemTemplate, choices.staves, scorefile::kTemplateWithoutFile,
                         format.paperKind == PAPER_A4 ? 1 : 0);
        EditTransaction transaction(pDoc, nullptr, GetIdCounter());
        transaction.Begin(0);
        // The part is built with the page formats at once, so this path does not need the
        // ApplyPageTemplates call below.
        InsertPartFromTemplate(0, &transaction, format, choices, systemTemplate, formats);
        transaction.End();
    }
    // Set after the template is open, because reading its header overwrites the title, subtitle
    // and tempo.
    m_strTitle = choices.title;
    m_strSubtitle = choices.subtitle;
    ApplyDefaultTempo(ScoreTempo{choices.tempoBeatUnit, choices.tempoDotted, choices.tempoBpm});
    RenumberParts();
    Repaginate(nullptr);
    if (bWithFile) {
        EditTransaction transaction(pDoc, nullptr, GetIdCounter());
        transaction.Begin(0);
        // A part from a file still has the template's page formats; the chosen ones are put in
        // place here, with the lines kept as they are.
        ApplyPageTemplates(&transaction, formats, true, nullptr);
        transaction.End();
        Repaginate(nullptr);
    }
    return true;
}

// --- tables and styles -----------------------------------------------------------------------

InstrumentTemplateTable* CScore::GetTemplateTable() const
{
    // Null both when there is no table and when it is of another class, which is why WriteHeader
    // has further ways to get one. The score keeps ownership.
    auto* pOwn = dynamic_cast<ScoreTemplateTable*>(m_pTemplates.get());
    return pOwn ? &pOwn->Table() : nullptr;
}

CETextStyleMgr* CScore::GetTextStyleMgr() const
{
    // Null for a missing or foreign list, as with the template table; callers must test it.
    auto* pOwn = dynamic_cast<ScoreTextStyleList*>(m_pTextStyles.get());
    return pOwn ? &pOwn->Styles() : nullptr;
}

bool CScore::ResetInstrumentTemplates()
{
    auto pTable = std::make_unique<ScoreTemplateTable>();
    const bool bParsed = pTable->Table().ResetToBuiltIn();
    // The new table is installed even if the built-in text did not parse; the result is the only
    // sign of that.
    m_pTemplates = std::move(pTable);
    return bParsed;
}

void CScore::CopyStylesFrom(const CScore& other)
{
    if (&other == this)
        return;
    // Clones, so the two scores share no list. A list that the other score lacks is dropped here
    // as well.
    m_pTemplates = other.m_pTemplates ? other.m_pTemplates->Clone() : nullptr;
    m_pTextStyles = other.m_pTextStyles ? other.m_pTextStyles->Clone() : nullptr;
}

void CScore::SetDrumTrackStyles(const DrumTrackStyleList* pList, CPart* pCurrentPart)
{
    if (pList)
        m_drumTrackStyles = *pList;
    else
        m_drumTrackStyles.Clear();
    m_pCurrentPart = pCurrentPart;
    if (CMidi* pMidi = GetMidi()) {
        // The styles are loaded only when there is a MIDI part to play them, since the test for it
        // comes first.
        CMidiPart* pMidiPart = pCurrentPart ? pCurrentPart->GetMidiPart() : nullptr;
        // Only a list with a style that has events gets a drum track.
        const bool bPlays = pMidiPart && m_drumTrackStyles.LoadStylesIfNeeded();
        pMidi->SetDrumTrackPart(bPlays ? pMidiPart : nullptr);
    }
}

void CScore::SetPortVolumes(int nPort, int nLeft, int nRight)
{
    // Ports outside 0 to kScorePortCount - 1 are ignored. The values are only stored;
    // ApplyPortVolumes passes them on.
    if (nPort < 0 || nPort >= kScorePortCount)
        return;
    m_portLeft[nPort] = nLeft;
    m_portRight[nPort] = nRight;
}

void CScore::ApplyPortVolumes(CMidi* pMidi)
{
    if (!pMidi)
        return;
    // Hands over what ReadHeader or SetPortVolumes stored. WriteHeader reads the volumes back from
    // the score's MIDI object, so stored values reach a file only after they have been applied
    // there.
    for (int nPort = 0; nPort < kScorePortCount; ++nPort) {
        pMidi->SetPortLeftVolume(nPort, m_portLeft[nPort]);
        pMidi->SetPortRightVolume(nPort, m_portRight[nPort]);
    }
}

} // namespace bv
