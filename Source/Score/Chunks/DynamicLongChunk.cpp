/*
 * Implements long dynamics, crescendo text lines and hairpins, which stretch between two anchors
 * on a staff. A data object holds the voice, base pitch and begin and end levels, while its pieces
 * draw the part that falls on each line. CollectMembers walks the staff from the begin to the end
 * anchor and links the stems it finds, whose notes are handed to an optional MIDI partner. Levels
 * are per mille of a base velocity and become velocities on request. Edits are recorded as
 * operations when the transaction records, and otherwise applied directly. Insertion creates the
 * data first and then the anchors that refer to it.
 */
#include "Score/Chunks/DynamicLongChunk.h"

#include "MIDI/MidiMeasure.h"
#include "MIDI/MidiNoteGroup.h"
#include "Score/Chunks/NoteChunk.h"
#include "Score/Chunks/StemChunk.h"
#include "Score/Chunks/VerticalEventChunk.h"
#include "Score/Model/ChunkHitRect.h"
#include "Score/Model/EditTransaction.h"
#include "Score/Model/EnfStream.h"
#include "Score/Model/Measure.h"
#include "Score/Model/Properties.h"
#include "Score/Model/Staff.h"
#include "Score/Model/StaffRowLayout.h"
#include "Score/Model/System.h"
#include "UI/Drawing/ScoreDrawContext.h"

#include <algorithm>
#include <cstdlib>

namespace bv {

namespace dynamiclong {

// Voice slots are 0 to 3; a voice of -1 on an element stands for all of them.
constexpr int kVoiceSlots = 4;
// Edit-mode bit of the change-voice tool.
constexpr std::uint32_t kToolModeChangeVoice = 0x400;
// Versions that added the voice, the free text and the 16-bit levels.
constexpr int kVersionVoice = 524;
constexpr int kVersionName = 577;
constexpr int kVersionPermill = 586;

bool IsRecording(const EditTransaction* pTransaction)
{
    return pTransaction && pTransaction->IsRecording();
}

// Coordinates are added up in 64 bits and brought back here, so an extreme value stops at the int
// limit and does not wrap.
int ClampToInt(std::int64_t n)
{
    return static_cast<int>(std::clamp<std::int64_t>(n, INT32_MIN, INT32_MAX));
}

// A static inside the function is built on first use, so the factory can be set or read during
// static initialization of another source file.
MidiCrescendoFactory& Factory()
{
    static MidiCrescendoFactory factory;
    return factory;
}

// An application option in per cent as per mille; the default when the
// option is not there.
int OptionPermill(UINT nId, int nDefault)
{
    IPropertiesOwner* pApp = GetGlobalApp();
    const int nValue = pApp ? pApp->GetOptionInt(nId) : -1;
    // A negative value means the option is not there. The factor applies to the default too: 70
    // becomes 700. A stored 0 counts as a value.
    return (nValue >= 0 ? nValue : nDefault) * 10;
}

// Adding 500 before the division rounds to the nearest: level 700 of base 85 is 59.5 and gives 60.
// The result is kept in the MIDI range, so level 1300 of base 100 gives 127 and not 130.
int Velocity(int nLevel, int nBase)
{
    const std::int64_t n = (std::int64_t(nLevel) * nBase + 500) / 1000;
    return static_cast<int>(std::clamp<std::int64_t>(n, 0, 127));
}

// Goes from stem to event to measure to MIDI measure and returns null as soon as one link is
// missing.
CMidiMeasure* MidiMeasureOf(const CStemChunk* pStem)
{
    const CVerticalEventChunk* pEvent = pStem ? pStem->GetVerticalEvent() : nullptr;
    CMeasure* pMeasure = pEvent ? pEvent->GetMeasure() : nullptr;
    return pMeasure ? pMeasure->GetMidiMeasure() : nullptr;
}

} // namespace dynamiclong

// Returns the factory it replaces so that the caller can put it back later. The factory is
// consulted only while a data object is constructed: existing elements keep their partner, and
// with an empty factory new ones get none.
MidiCrescendoFactory SetMidiCrescendoFactory(MidiCrescendoFactory factory)
{
    MidiCrescendoFactory previous = std::move(dynamiclong::Factory());
    dynamiclong::Factory() = std::move(factory);
    return previous;
}

// --- type lists -----------------------------------------------------------------------------

const CCrescendoTypes& CCrescendoTypes::Instance()
{
    // Data objects keep a pointer to this list, so there is one instance that lives as long as the
    // program.
    static const CCrescendoTypes types;
    return types;
}

std::uint32_t CCrescendoTypes::GetPieceTag() const
{
    return EnfTag("cre~");
}

std::uint32_t CCrescendoTypes::GetDataTag() const
{
    return EnfTag("cre-");
}

std::uint32_t CCrescendoTypes::GetBeginTag() const
{
    return EnfTag("cre[");
}

std::uint32_t CCrescendoTypes::GetEndTag() const
{
    return EnfTag("cre]");
}

// The same four roles as the crescendo list under other tags. The shared base class tells begin
// and end anchors apart by these tags alone, so they must differ from each other.
const CHairpinTypes& CHairpinTypes::Instance()
{
    static const CHairpinTypes types;
    return types;
}

std::uint32_t CHairpinTypes::GetPieceTag() const
{
    return EnfTag("dyn~");
}

std::uint32_t CHairpinTypes::GetDataTag() const
{
    return EnfTag("dyn-");
}

std::uint32_t CHairpinTypes::GetBeginTag() const
{
    return EnfTag("dyn[");
}

std::uint32_t CHairpinTypes::GetEndTag() const
{
    return EnfTag("dyn]");
}

// --- CDynamicCommonChunkData ----------------------------------------------------------------

CDynamicCommonChunkData::CDynamicCommonChunkData(const ChunkTypes& types, std::uint32_t id, int nKind,
                                                 int nBasePitch)
    : CLongChunkData(types.GetDataTag(), id), m_pTypes(&types), m_nKind(nKind), m_nBasePitch(nBasePitch)
{
    // The factory gets this object before the derived constructors have run: it may keep the
    // pointer, but the levels are not set yet. A null result is accepted and leaves the element
    // without MIDI.
    if (dynamiclong::Factory()) {
        m_pMidiCrescendo = dynamiclong::Factory()(this);
        if (m_pMidiCrescendo)
            SetMidiPartner(m_pMidiCrescendo);
    }
}

CDynamicCommonChunkData::~CDynamicCommonChunkData()
{
    // Members go first, while the MIDI partner still exists, because RemoveMemberStem takes their
    // notes out of it.
    DetachAllMembers();
    if (CMidiNoteGroup* pGroup = m_pMidiCrescendo) {
        // The element owns its partner. Both pointers are cleared before the delete, so anything
        // that calls back during it finds no partner.
        m_pMidiCrescendo = nullptr;
        SetMidiPartner(nullptr);
        delete pGroup;
    }
}

void CDynamicCommonChunkData::DetachAllMembers()
{
    // Works on a copy because removing a member changes m_members during the loop.
    const std::vector<CChunk*> members = m_members;
    for (CChunk* pMember : members) {
        auto* pStem = dynamic_cast<CStemChunk*>(pMember);
        // Stems hold a link back and may have notes in the MIDI partner, so they need the full
        // removal; other members only leave the list.
        if (pStem)
            RemoveMemberStem(pStem);
        else
            RemoveMember(pMember);
    }
    m_members.clear();
}

void CDynamicCommonChunkData::Read(EnfStreamReader& reader)
{
    CLongChunkData::Read(reader);
    // Files before this version have no voice field, so the element keeps the voice it was
    // constructed with. The kind and base pitch follow in every version.
    if (reader.GetVersion() >= dynamiclong::kVersionVoice)
        m_nVoice = reader.ReadI8();
    m_nKind = reader.ReadI32();
    m_nBasePitch = reader.ReadI32();
}

void CDynamicCommonChunkData::WriteBody(EnfStreamWriter& writer, bool bSelectionOnly)
{
    CLongChunkData::WriteBody(writer, bSelectionOnly);
    // Written without a version test, so the stream always has the newer layout that includes the
    // voice. The order must match Read.
    writer.WriteI8(m_nVoice);
    writer.WriteI32(m_nKind);
    writer.WriteI32(m_nBasePitch);
}

void CDynamicCommonChunkData::Link(CScoreObject* pObject)
{
    if (!pObject)
        return;
    const auto& rows = GetLinkedIdRows();
    // The second row of stored ids holds the begin anchor's id first and the end anchor's second.
    // With shorter rows no anchor is linked here.
    if (rows.size() >= 2 && rows[1].size() >= 2) {
        // Both tag and id must match. The tag is also what justifies the static_cast to an anchor.
        if (pObject->GetTag() == m_pTypes->GetBeginTag() && rows[1][0] == pObject->GetId()) {
            LinkAnchor(static_cast<CLongChunkEnd*>(pObject), true);
            return;
        }
        if (pObject->GetTag() == m_pTypes->GetEndTag() && rows[1][1] == pObject->GetId()) {
            LinkAnchor(static_cast<CLongChunkEnd*>(pObject), false);
            return;
        }
    }
    // Of the remaining objects only the staff is of interest to the base class; others are
    // ignored.
    if (pObject->GetTag() == EnfTag("staf"))
        CLongChunkData::Link(pObject);
}

void CDynamicCommonChunkData::RebuildPieces()
{
    RebuildPieceList();
}

void CDynamicCommonChunkData::Layout()
{
    LayoutPieceSums(false);
}

bool CDynamicCommonChunkData::IsComplete() const
{
    return true;
}

// The anchor's tag decides which end it becomes. Null and anchors with a foreign tag, such as a
// hairpin's on a crescendo line, change nothing.
void CDynamicCommonChunkData::AttachEnd(CLongChunkEnd* pAnchor)
{
    if (!pAnchor)
        return;
    if (pAnchor->GetTag() == m_pTypes->GetBeginTag())
        SetBeginAnchor(pAnchor);
    else if (pAnchor->GetTag() == m_pTypes->GetEndTag())
        SetEndAnchor(pAnchor);
}

void CDynamicCommonChunkData::ForgetChunk(CChunk* pChunk)
{
    if (!pChunk)
        return;
    // For an anchor the link back to this element is cleared first, but only if it still points
    // here, since the anchor may belong to other data by now. The base class then drops its own
    // references.
    if (pChunk == m_pBegin || pChunk == m_pEnd) {
        auto* pAnchor = static_cast<CLongChunkEnd*>(pChunk);
        if (pAnchor->GetData() == this)
            pAnchor->SetData(nullptr);
    }
    CLongChunkData::ForgetChunk(pChunk);
}

void CDynamicCommonChunkData::CollectPieces(std::vector<CMeasureChunk*>& segments)
{
    // Appends to what the caller already has in the vector and does not clear it.
    segments.insert(segments.end(), m_pieces.begin(), m_pieces.end());
}

bool CDynamicCommonChunkData::SpansMeasures() const
{
    return true;
}

std::int32_t CDynamicCommonChunkData::GetEndHandleOffset(std::int32_t nLineSpacing) const
{
    // One and an eighth line spacings, multiplied before dividing to keep the fraction: a spacing
    // of 800 gives 900.
    return dynamiclong::ClampToInt(std::int64_t(nLineSpacing) * 9 / 8);
}

void CDynamicCommonChunkData::PasteInto(CStaff* pStaff, EditTransaction* pTransaction,
                                        CPasteAssociationsMap& associations, std::int32_t nShift)
{
    PasteAnchored(pStaff, pTransaction, associations, nShift);
}

CLongChunk* CDynamicCommonChunkData::CreatePiece(std::uint32_t nId)
{
    // The derived class picks the piece type, so shared code can create pieces without knowing
    // whether it is a text line or a hairpin.
    return CreateStartChunk(nId);
}

// Appends the members that are stems, in member order, and passes over the others. The vector is
// not cleared first.
void CDynamicCommonChunkData::GetMemberStems(std::vector<CStemChunk*>& stems) const
{
    for (CChunk* pMember : m_members) {
        if (auto* pStem = dynamic_cast<CStemChunk*>(pMember))
            stems.push_back(pStem);
    }
}

void CDynamicCommonChunkData::AddMemberStem(CStemChunk* pStem)
{
    if (!pStem)
        return;
    // The stem lists the element and the element the stem.
    pStem->AddDynamic(this);
    // Without a MIDI partner the link between stem and element is all there is to do.
    if (!m_pMidiCrescendo)
        return;
    for (CNoteChunk* pNote : pStem->GetNotes()) {
        // A note may have no MIDI counterpart; it is skipped here and picked up by a later
        // UpdatePerformance once it has one.
        if (CMidiNote* pMidiNote = pNote->GetMidiNote())
            m_pMidiCrescendo->AddNote(pMidiNote);
    }
    m_pMidiCrescendo->QueueAffectedMeasures(dynamiclong::MidiMeasureOf(pStem));
}

// The reverse of AddMemberStem: the link is cut on both sides, then the stem's notes leave the
// MIDI partner and the affected measures are queued, so they are rendered without the element.
void CDynamicCommonChunkData::RemoveMemberStem(CStemChunk* pStem)
{
    if (!pStem)
        return;
    pStem->RemoveDynamic(this);
    RemoveMember(pStem);
    if (!m_pMidiCrescendo)
        return;
    for (CNoteChunk* pNote : pStem->GetNotes()) {
        if (CMidiNote* pMidiNote = pNote->GetMidiNote())
            m_pMidiCrescendo->RemoveNote(pMidiNote);
    }
    m_pMidiCrescendo->QueueAffectedMeasures(dynamiclong::MidiMeasureOf(pStem));
}

void CDynamicCommonChunkData::CollectMembers()
{
    // Starts from nothing, so stems that are no longer between the anchors lose their link and
    // repeated calls do not pile up members. If an anchor or the staff is missing, or both anchors
    // are the same, the element stays without members.
    DetachAllMembers();
    if (!m_pBegin || !m_pEnd || m_pBegin == m_pEnd)
        return;
    CStaff* pStaff = m_pBegin->GetStaff();
    if (!pStaff)
        return;
    // A voice outside the slots covers nothing.
    const int nFirst = m_nVoice == -1 ? 0 : m_nVoice;
    const int nLast = m_nVoice == -1 ? dynamiclong::kVoiceSlots - 1 : m_nVoice;
    // Visits the chunks strictly between the anchors and ends at the end anchor, or at null when
    // the staff has no more chunks.
    for (CMeasureChunk* pChunk = pStaff->FindNextChunk(m_pBegin, 0); pChunk && pChunk != m_pEnd;
         pChunk = pStaff->FindNextChunk(pChunk, 0)) {
        if (pChunk->GetTag() != EnfTag("vert"))
            continue;
        auto* pEvent = dynamic_cast<CVerticalEventChunk*>(pChunk);
        if (!pEvent)
            continue;
        for (int nSlot = std::max(nFirst, 0); nSlot <= nLast && nSlot < dynamiclong::kVoiceSlots; ++nSlot) {
            CDurationChunk* pVoice = pEvent->GetVoiceChunk(nSlot);
            // Only stems are covered; a voice chunk with another tag is passed over. A failed cast
            // gives null, which AddMemberStem ignores.
            if (pVoice && pVoice->GetTag() == EnfTag("stem"))
                AddMemberStem(dynamic_cast<CStemChunk*>(pVoice));
        }
    }
}

// Refills the MIDI partner from the stems that are already members, for when their notes have
// changed. It does not look at the staff; when the anchors or the voice have changed,
// CollectMembers has to run.
void CDynamicCommonChunkData::UpdatePerformance()
{
    if (!m_pMidiCrescendo)
        return;
    // Emptied first so that notes which have left a stem do not stay in the partner.
    m_pMidiCrescendo->RemoveAllNotes();
    std::vector<CStemChunk*> stems;
    GetMemberStems(stems);
    for (CStemChunk* pStem : stems) {
        for (CNoteChunk* pNote : pStem->GetNotes()) {
            if (CMidiNote* pMidiNote = pNote->GetMidiNote())
                m_pMidiCrescendo->AddNote(pMidiNote);
        }
    }
    // Queued after the refill, when the partner holds its new set of notes.
    m_pMidiCrescendo->QueueMeasures();
}

void CDynamicCommonChunkData::MarkMembers(bool bMark)
{
    for (CChunk* pMember : m_members) {
        if (bMark)
            pMember->Mark();
        else
            pMember->Unmark();
    }
}

void CDynamicCommonChunkData::Refresh()
{
    CollectMembers();
}

void CDynamicCommonChunkData::ChangeBeginEndPermill(EditTransaction* pTransaction, int nBegin, int nEnd)
{
    // When recording, both levels go into one operation, so one undo step restores the pair.
    // Otherwise the setters are called directly, and data without relative levels is left alone.
    if (dynamiclong::IsRecording(pTransaction)) {
        pTransaction->Begin(kUndoDynamicsProperties);
        pTransaction->Perform(new COpDynamicsBeginEndPermill(this, nBegin, nEnd));
        pTransaction->End();
        return;
    }
    if (auto* pRelative = dynamic_cast<CRelativeDynamicChunkData*>(this)) {
        pRelative->SetBeginPermill(nBegin);
        pRelative->SetEndPermill(nEnd);
    }
}

int CDynamicCommonChunkData::DeleteGroupId() const
{
    return IsCrescendo() ? kUndoDeleteCrescendo : kUndoDeleteDecrescendo;
}

bool CDynamicCommonChunkData::DeleteAnchorsAndData(EditTransaction* pTransaction)
{
    if (!dynamiclong::IsRecording(pTransaction)) {
        // The braces copy both pointers before the loop starts, so the loop still reaches the end
        // anchor if detaching the first one changes the members. Anchors outside a measure are
        // passed over.
        for (CLongChunkEnd* pAnchor : {m_pBegin, m_pEnd}) {
            if (pAnchor && pAnchor->GetMeasure())
                pAnchor->DetachMeasure(pAnchor->GetMeasure(), true, nullptr);
        }
        // The element is destroyed here; callers may use only locals afterwards.
        return DestroyLongChunkData(this);
    }
    // The anchors are deleted before the data they refer to, so undo, running backwards, has the
    // data again before it restores them. The operations join the group that the caller has
    // opened.
    for (CLongChunkEnd* pAnchor : {m_pBegin, m_pEnd}) {
        if (pAnchor && pAnchor->GetMeasure())
            pTransaction->Perform(new COpLongChunkEndDel(pAnchor));
    }
    // The data is gone after this atom.
    return pTransaction->Perform(new COpLongChunkDel(this));
}

// --- CRelativeDynamicChunkData --------------------------------------------------------------

CRelativeDynamicChunkData::CRelativeDynamicChunkData(const ChunkTypes& types, std::uint32_t id, int nKind,
                                                     int nBasePitch)
    : CDynamicCommonChunkData(types, id, nKind, nBasePitch)
{
    // By default a crescendo runs from 700 to 1300 per mille and a decrescendo from 1300 to 700.
    // Kind 0 reads no options and keeps the initial values of the fields. Every kind other than 0
    // and crescendo is treated as a decrescendo.
    if (nKind == kDynamicKindCrescendo) {
        m_nBeginPermill = dynamiclong::OptionPermill(kOptionCrescendoStart, 70);
        m_nEndPermill = dynamiclong::OptionPermill(kOptionCrescendoEnd, 130);
    } else if (nKind != 0) {
        m_nBeginPermill = dynamiclong::OptionPermill(kOptionDecrescendoStart, 130);
        m_nEndPermill = dynamiclong::OptionPermill(kOptionDecrescendoEnd, 70);
    }
}

CRelativeDynamicChunkData::~CRelativeDynamicChunkData() = default;

void CRelativeDynamicChunkData::Read(EnfStreamReader& reader)
{
    CDynamicCommonChunkData::Read(reader);
    // Older bytes are scaled so that a velocity equal to kDynamicBaseVelocity becomes 1000 per
    // mille. Multiplying first keeps the precision; the division drops the remainder. Reading the
    // wrong width would shift all fields that follow.
    if (reader.GetVersion() >= dynamiclong::kVersionPermill) {
        m_nBeginPermill = reader.ReadU16();
        m_nEndPermill = reader.ReadU16();
    } else {
        // Older files kept velocities.
        m_nBeginPermill = reader.ReadU8() * 1000 / kDynamicBaseVelocity;
        m_nEndPermill = reader.ReadU8() * 1000 / kDynamicBaseVelocity;
    }
}

void CRelativeDynamicChunkData::WriteBody(EnfStreamWriter& writer, bool bSelectionOnly)
{
    CDynamicCommonChunkData::WriteBody(writer, bSelectionOnly);
    // The setters take any int, so levels are limited to the 16-bit field here: -5 is stored as 0
    // and not as 65531.
    writer.WriteU16(static_cast<std::uint16_t>(std::clamp(m_nBeginPermill, 0, 0xFFFF)));
    writer.WriteU16(static_cast<std::uint16_t>(std::clamp(m_nEndPermill, 0, 0xFFFF)));
}

// The reference is the stored velocity of the first note found in member order; stems without
// notes are passed over. An element that covers no notes uses the constant, so a velocity can
// always be computed.
int CRelativeDynamicChunkData::GetBaseVelocity() const
{
    for (CChunk* pMember : m_members) {
        const auto* pStem = dynamic_cast<const CStemChunk*>(pMember);
        const CNoteChunk* pNote = pStem ? pStem->GetFirstNote() : nullptr;
        if (pNote)
            return pNote->GetStoredVelocity();
    }
    return kDynamicBaseVelocity;
}

// Computed on each call and not cached, so it follows the covered notes: with a base of 80, level
// 700 gives 56 and an end level of 1300 gives 104.
int CRelativeDynamicChunkData::GetBeginVelocity() const
{
    return dynamiclong::Velocity(m_nBeginPermill, GetBaseVelocity());
}

int CRelativeDynamicChunkData::GetEndVelocity() const
{
    return dynamiclong::Velocity(m_nEndPermill, GetBaseVelocity());
}

// Stores the level as given, without a range check; limits are applied when a velocity is computed
// or the level is written.
void CRelativeDynamicChunkData::SetBeginPermill(int nLevel)
{
    m_nBeginPermill = nLevel;
    LevelsChanged();
}

void CRelativeDynamicChunkData::SetEndPermill(int nLevel)
{
    m_nEndPermill = nLevel;
    LevelsChanged();
}

void CRelativeDynamicChunkData::LevelsChanged()
{
    // Levels matter only for playback, so without a MIDI partner neither the measures nor the
    // staff track need a refresh.
    if (!m_pMidiCrescendo)
        return;
    m_pMidiCrescendo->QueueMeasures();
    RefreshStaffTrack();
}

// --- CCrescendoChunkData --------------------------------------------------------------------

CCrescendoChunkData::CCrescendoChunkData(std::uint32_t id, int nKind)
    : CRelativeDynamicChunkData(CCrescendoTypes::Instance(), id, nKind, kDefaultBasePitch)
{
}

CCrescendoChunkData::~CCrescendoChunkData() = default;

void CCrescendoChunkData::Read(EnfStreamReader& reader)
{
    CRelativeDynamicChunkData::Read(reader);
    // The text is older than the 16-bit levels: a file of version 580 has one-byte levels followed
    // by a text. It comes last, so the base fields must have been read completely.
    if (reader.GetVersion() >= dynamiclong::kVersionName)
        reader.ReadString(m_strName);
}

void CCrescendoChunkData::WriteBody(EnfStreamWriter& writer, bool bSelectionOnly)
{
    CRelativeDynamicChunkData::WriteBody(writer, bSelectionOnly);
    writer.WriteString(m_strName);
}

bool CCrescendoChunkData::Delete(EditTransaction* pTransaction, int)
{
    if (!dynamiclong::IsRecording(pTransaction))
        return DeleteAnchorsAndData(pTransaction);
    pTransaction->Begin(DeleteGroupId());
    // What undo gives back: the deleted element comes back with defaults.
    ChangeVoice(pTransaction, -1);
    // As undo runs backwards, these steps are undone after the element has been restored, and each
    // puts back the value that was current before it.
    ChangeVisibility(pTransaction, false);
    ChangeBasePitch(pTransaction, m_nBasePitch);
    ChangeUncommonName(pTransaction, CString());
    // Sets the levels to what they already are, so that the operation remembers them. It is
    // performed directly because ChangeBeginEndPermill would open another group.
    pTransaction->Perform(new COpDynamicsBeginEndPermill(this, GetBeginPermill(), GetEndPermill()));
    // The object no longer exists after a successful deletion, so only locals are used from here
    // on.
    const bool bDone = DeleteAnchorsAndData(pTransaction);
    pTransaction->End();
    return bDone;
}

void CCrescendoChunkData::CopyFrom(EditTransaction* pTransaction, const CLongChunkData* pOther)
{
    // Any relative dynamic will do as the source, so a text line can take over the settings of a
    // hairpin. Null or another type leaves this element unchanged. The kind is not copied.
    const auto* pSource = dynamic_cast<const CRelativeDynamicChunkData*>(pOther);
    if (!pSource)
        return;
    ChangeBasePitch(pTransaction, pSource->GetBasePitch());
    ChangeVoice(pTransaction, pSource->GetVoice());
    ChangeUncommonName(pTransaction, pSource->GetUncommonName());
    ChangeBeginEndPermill(pTransaction, pSource->GetBeginPermill(), pSource->GetEndPermill());
}

void CCrescendoChunkData::SetUncommonName(const CString& strName)
{
    m_strName = strName;
}

CString CCrescendoChunkData::GetUncommonName() const
{
    return m_strName;
}

CDynamicCommonChunk* CCrescendoChunkData::CreateStartChunk(std::uint32_t nId)
{
    return new CCrescendoChunk(nId, this);
}

// --- CHairpinChunkData ----------------------------------------------------------------------

CHairpinChunkData::CHairpinChunkData(std::uint32_t id, int nKind)
    : CRelativeDynamicChunkData(CHairpinTypes::Instance(), id, nKind, kDefaultBasePitch)
{
}

CHairpinChunkData::~CHairpinChunkData() = default;

void CHairpinChunkData::Read(EnfStreamReader& reader)
{
    CRelativeDynamicChunkData::Read(reader);
    // Read right after the levels and without a version test, unlike the text of a crescendo line.
    m_nAperture = reader.ReadI32();
}

void CHairpinChunkData::WriteBody(EnfStreamWriter& writer, bool bSelectionOnly)
{
    CRelativeDynamicChunkData::WriteBody(writer, bSelectionOnly);
    writer.WriteI32(m_nAperture);
}

bool CHairpinChunkData::Delete(EditTransaction* pTransaction, int)
{
    if (!dynamiclong::IsRecording(pTransaction))
        return DeleteAnchorsAndData(pTransaction);
    pTransaction->Begin(DeleteGroupId());
    // As for the text line, the values are recorded before the deletion so that undo can restore
    // them. Levels, base pitch and aperture are set to their present values for this purpose
    // alone.
    ChangeVoice(pTransaction, -1);
    ChangeVisibility(pTransaction, false);
    pTransaction->Perform(new COpDynamicsBeginEndPermill(this, GetBeginPermill(), GetEndPermill()));
    ChangeBasePitch(pTransaction, m_nBasePitch);
    // The aperture is the hairpin's one property, which is why it goes through ChangeProperty.
    ChangeProperty(pTransaction, m_nAperture);
    ChangeVisibility(pTransaction, false);
    const bool bDone = DeleteAnchorsAndData(pTransaction);
    pTransaction->End();
    return bDone;
}

bool CHairpinChunkData::HasProperty() const
{
    return true;
}

// Differs from the text line's copy in taking the aperture through the source's first property and
// leaving the text out.
void CHairpinChunkData::CopyFrom(EditTransaction* pTransaction, const CLongChunkData* pOther)
{
    const auto* pSource = dynamic_cast<const CRelativeDynamicChunkData*>(pOther);
    if (!pSource)
        return;
    ChangeBasePitch(pTransaction, pSource->GetBasePitch());
    ChangeProperty(pTransaction, pSource->GetProperty0());
    ChangeVoice(pTransaction, pSource->GetVoice());
    // The operation goes straight into the transaction without a group of its own, so the caller
    // must have one open.
    if (dynamiclong::IsRecording(pTransaction)) {
        pTransaction->Perform(
            new COpDynamicsBeginEndPermill(this, pSource->GetBeginPermill(), pSource->GetEndPermill()));
    } else {
        SetBeginPermill(pSource->GetBeginPermill());
        SetEndPermill(pSource->GetEndPermill());
    }
}

CDynamicCommonChunk* CHairpinChunkData::CreateStartChunk(std::uint32_t nId)
{
    return new CHarpinChunk(nId, this);
}

// --- CDynamicCommonChunk --------------------------------------------------------------------

CDynamicCommonChunk::CDynamicCommonChunk(std::uint32_t nId, CDynamicCommonChunkData* pData)
    : CLongChunk(pData ? pData->GetTypes().GetPieceTag() : EnfTag("cre~"), pData, nId)
{
    SelectWithElement();
}

CDynamicCommonChunk::~CDynamicCommonChunk() = default;

CDynamicCommonChunkData* CDynamicCommonChunk::GetDynamicData() const
{
    // The cast holds because the constructor accepts no other kind of data. The result can be
    // null, which callers have to test.
    return static_cast<CDynamicCommonChunkData*>(GetData());
}

int CDynamicCommonChunk::GetVoice() const
{
    const CLongChunkData* pData = GetData();
    return pData ? pData->GetVoice() : -1;
}

// Works out the piece's own extent and that of the whole element on the same axis. With left 100,
// start x 40, end x 340 and an end offset of 90, the right edge is 100 + 300 + 90 = 490. If 0 lies
// before the piece and 500 after it, the element runs from 100 to 990. Both extents go to the
// drawing calls, so a piece can show its share of an element split over several lines.
CDynamicCommonChunk::Span CDynamicCommonChunk::SpanAt(int nLeft, std::int32_t nSpacing) const
{
    Span span;
    span.left = nLeft;
    span.right = dynamiclong::ClampToInt(std::int64_t(nLeft) + m_nEndX - m_nStartX + EndHandleOffset(nSpacing));
    span.elementStart = dynamiclong::ClampToInt(std::int64_t(nLeft) - SpanBefore(nSpacing));
    span.elementEnd = dynamiclong::ClampToInt(std::int64_t(span.right) + SpanAfter(nSpacing));
    return span;
}

void CDynamicCommonChunk::Draw(ScoreDrawContext& context, ChunkHitRect& rect, int nState, int)
{
    CDynamicCommonChunkData* pData = GetDynamicData();
    if (!pData)
        return;
    if (IsSelected())
        nState |= kDrawSelected;
    // Paired with the PopColors(1) below; the test for missing data comes before it so that the
    // early return leaves nothing pushed.
    context.PushObjectColors(nState, pData->GetVoice(), 0);
    const Span span = SpanAt(rect.value, rect.row ? rect.row->GetSpacing() : 0);
    // Asks for the line when shape handles or hidden objects are shown, so the reach of the
    // element can be seen while editing.
    const bool bLine = (nState & (kDrawShapeHandles | kDrawHiddenShown)) != 0;
    const CString strName = pData->GetUncommonName();
    // The element's own text replaces the standard crescendo or decrescendo wording.
    if (!strName.IsEmpty())
        context.DrawDynamicText(span.elementStart, pData->GetBasePitch(), strName, nState, bLine, span.elementStart,
                                span.left, span.right, span.elementEnd);
    else
        context.DrawCrescendoText(span.elementStart, pData->GetBasePitch(), pData->IsCrescendo(), nState, bLine,
                                  span.elementStart, span.left, span.right, span.elementEnd);
    context.PopColors(1);
}

bool CDynamicCommonChunk::CanApplyTool(const ChunkHitRect*, std::uint32_t nEditFlags, int nToolId, bool bForce)
{
    if (bForce)
        return true;
    // In delete mode any tool in this id range fits, whatever the element's own kind, so the tool
    // ids have to stay consecutive.
    if ((nEditFlags & kToolModeDelete) && nToolId >= kToolHairpinCrescendo && nToolId <= kToolDecrescendoLine)
        return true;
    if (nEditFlags & (kToolModeSelect | dynamiclong::kToolModeChangeVoice | kToolModeProperties))
        return true;
    // In insert mode the piece responds only with no tool chosen and hidden objects shown.
    return (nEditFlags & kToolModeInsert) && (nEditFlags & kToolModeHiddenShown) && nToolId == 0;
}

int CDynamicCommonChunk::GetKindTool(const ChunkHitRect*)
{
    const CDynamicCommonChunkData* pData = GetDynamicData();
    // A piece without data falls into the decrescendo branch; the hairpin's version answers with
    // the crescendo tool in that case.
    return pData && pData->IsCrescendo() ? kToolCrescendoLine : kToolDecrescendoLine;
}

void CDynamicCommonChunk::BuildHitRect(HitRectPool& pool, int x, int nSpacing, PoolIndexList& list, int)
{
    // The given x is where the piece's coordinates begin, so the start offset is added before the
    // span is computed.
    const int nLeft = dynamiclong::ClampToInt(std::int64_t(x) + m_nStartX);
    const Span span = SpanAt(nLeft, nSpacing);
    const int nPitch = GetBasePitch();
    const int nIndex = pool.Allocate();
    pool[nIndex].Set(this, span.left, dynamiclong::ClampToInt(std::int64_t(nPitch) - 256), span.right,
                     dynamiclong::ClampToInt(std::int64_t(nPitch) + 512), nLeft);
    list.push_back(nIndex);
}

// A velocity from 0 to 127, not a per mille level; a piece without data answers 0.
int CDynamicCommonChunk::GetBeginLevel() const
{
    const CDynamicCommonChunkData* pData = GetDynamicData();
    return pData ? pData->GetBeginVelocity() : 0;
}

int CDynamicCommonChunk::GetEndLevel() const
{
    const CDynamicCommonChunkData* pData = GetDynamicData();
    return pData ? pData->GetEndVelocity() : 0;
}

std::vector<IHairpinVelocity::CoveredEvent> CDynamicCommonChunk::GetCoveredEvents() const
{
    std::vector<CoveredEvent> events;
    const CDynamicCommonChunkData* pData = GetDynamicData();
    if (!pData)
        return events;
    // Lists the events under the whole element, not just those under this piece, because the stems
    // come from the data.
    std::vector<CStemChunk*> stems;
    pData->GetMemberStems(stems);
    const CMeasure* pPrevious = nullptr;
    for (const CStemChunk* pStem : stems) {
        CVerticalEventChunk* pEvent = pStem->GetVerticalEvent();
        CMeasure* pMeasure = pEvent ? pEvent->GetMeasure() : nullptr;
        if (!pMeasure)
            continue;
        // Voices of one event count once.
        if (std::any_of(events.begin(), events.end(), [pEvent](const CoveredEvent& e) { return e.event == pEvent; }))
            continue;
        CoveredEvent covered;
        covered.event = pEvent;
        covered.x = pEvent->GetAbsoluteX();
        // Marks an event whose measure differs from that of the last listed event and adds that
        // measure's width, so x can be continued across the bar line. For events in measures A, A,
        // B only the third is marked, with the width of A. The first event is never marked.
        if (pPrevious && pPrevious != pMeasure) {
            covered.newMeasure = true;
            covered.previousMeasureWidth = pPrevious->GetSystemWidth();
        }
        pPrevious = pMeasure;
        events.push_back(covered);
    }
    return events;
}

// --- CCrescendoChunk ------------------------------------------------------------------------

CCrescendoChunk::CCrescendoChunk(std::uint32_t nId, CCrescendoChunkData* pData) : CDynamicCommonChunk(nId, pData) {}

CCrescendoChunk::~CCrescendoChunk() = default;

// --- CHarpinChunk ---------------------------------------------------------------------------

CHarpinChunk::CHarpinChunk(std::uint32_t nId, CHairpinChunkData* pData) : CDynamicCommonChunk(nId, pData) {}

CHarpinChunk::~CHarpinChunk() = default;

void CHarpinChunk::DragAperture(int nCode, int y, EditTransaction* pTransaction)
{
    CLongChunkData* pData = GetData();
    // Codes without the aperture bit, such as those of the pitch handle, are ignored, so callers
    // can pass every drag through here.
    if (!pData || !(nCode & kHandleAperture))
        return;
    // The hairpin is symmetric, so only the distance from the base pitch counts: with a pitch of
    // 1000, y 1600 and y 400 both give 600. Values under the minimum are raised to it, which keeps
    // the hairpin from closing completely.
    const std::int64_t nDistance = std::llabs(std::int64_t(y) - pData->GetBasePitch());
    const std::int64_t nAperture = std::max<std::int64_t>(nDistance, CHairpinChunkData::kMinimumAperture);
    pData->ChangeProperty(pTransaction, dynamiclong::ClampToInt(nAperture));
}

void CHarpinChunk::DragTo(ChunkDragState& drag, int x, int y, EditTransaction* pTransaction)
{
    // The aperture is handled first; the base class then does the general part of the drag for
    // every handle.
    DragAperture(drag.mode, y, pTransaction);
    CLongChunk::DragTo(drag, x, y, pTransaction);
}

void CHarpinChunk::MoveByHandle(DisplayItem& item, int position, int finePosition, EditTransaction* pTransaction)
{
    // The fine position is on the same scale as the base pitch, so it takes the place of y.
    DragAperture(item.code, finePosition, pTransaction);
    CLongChunk::MoveByHandle(item, position, finePosition, pTransaction);
}

void CHarpinChunk::BuildDisplayItems(DisplayItemPool& pool, PoolIndexList& list, const ChunkHitRect& rect)
{
    // The cast relies on the constructor, which takes hairpin data only.
    const CHairpinChunkData* pData = static_cast<const CHairpinChunkData*>(GetData());
    if (!pData)
        return;
    const std::int32_t nSpacing = rect.row ? rect.row->GetSpacing() : 0;
    const int nPitch = pData->GetBasePitch();
    const int nUpper = dynamiclong::ClampToInt(std::int64_t(nPitch) + pData->GetAperture());
    const int nLower = dynamiclong::ClampToInt(std::int64_t(nPitch) - pData->GetAperture());
    // Ties each handle to its hit rectangle by index and to this piece by pointer. The code given
    // here is what later reaches DragAperture, so the aperture bit decides whether a handle opens
    // the hairpin.
    auto handle = [&](int x, int y, int nCode, std::int32_t nOffset) {
        const int nIndex = pool.Allocate();
        DisplayItem& item = pool[nIndex];
        item.ownerIndex = rect.index;
        item.Assign(x, y, kHandleKind, this, nCode);
        item.extent = nOffset;
        item.flags |= kDisplayItemMovesDirectly;
        list.push_back(nIndex);
    };
    const int nBeginOpen = kHandleBegin | kHandleAperture;
    const int nEndOpen = kHandleEnd | kHandleAperture;
    // The closed tip gets one handle for the pitch, and the open side gets an upper and a lower
    // one for the aperture. A crescendo opens at the right, a decrescendo at the left. Only the
    // first and last pieces carry handles: an element in one piece has three, and a middle piece
    // has none.
    if (pData->IsCrescendo()) {
        if (IsFirstPiece())
            handle(rect.left, nPitch, kHandleBegin | kHandlePitch, pData->GetStartHandleOffset(nSpacing));
        if (IsLastPiece()) {
            const std::int32_t nOffset = pData->GetEndHandleOffset(nSpacing);
            handle(rect.right, nUpper, nEndOpen | kHandleUpper, nOffset);
            handle(rect.right, nLower, nEndOpen | kHandleLower, nOffset);
        }
    } else {
        if (IsFirstPiece()) {
            const std::int32_t nOffset = pData->GetStartHandleOffset(nSpacing);
            handle(rect.left, nUpper, nBeginOpen | kHandleUpper, nOffset);
            handle(rect.left, nLower, nBeginOpen | kHandleLower, nOffset);
        }
        if (IsLastPiece())
            handle(rect.right, nPitch, kHandleEnd | kHandlePitch, pData->GetEndHandleOffset(nSpacing));
    }
}

void CHarpinChunk::Draw(ScoreDrawContext& context, ChunkHitRect& rect, int nState, int)
{
    const CHairpinChunkData* pData = static_cast<const CHairpinChunkData*>(GetData());
    if (!pData)
        return;
    if (IsSelected())
        nState |= kDrawSelected;
    context.PushObjectColors(nState, pData->GetVoice(), 0);
    // Both the piece and the whole element are passed on, so that a hairpin broken over two lines
    // can go on opening where it left off.
    const Span span = SpanAt(rect.value, rect.row ? rect.row->GetSpacing() : 0);
    const int nPitch = pData->GetBasePitch();
    context.DrawHairpin(span.elementStart, span.left, span.right, span.elementEnd, pData->IsCrescendo(),
                        dynamiclong::ClampToInt(std::int64_t(nPitch) + pData->GetAperture()),
                        dynamiclong::ClampToInt(std::int64_t(nPitch) - pData->GetAperture()));
    context.PopColors(1);
}

int CHarpinChunk::GetKindTool(const ChunkHitRect*)
{
    const CLongChunkData* pData = GetData();
    // Compares the kind itself, so anything that is not a decrescendo, missing data included,
    // gives the crescendo tool.
    return pData && pData->GetKind() == kDynamicKindDecrescendo ? kToolHairpinDecrescendo : kToolHairpinCrescendo;
}

void CHarpinChunk::BuildHitRect(HitRectPool& pool, int x, int nSpacing, PoolIndexList& list, int)
{
    const CHairpinChunkData* pData = static_cast<const CHairpinChunkData*>(GetData());
    const int nLeft = dynamiclong::ClampToInt(std::int64_t(x) + m_nStartX);
    const Span span = SpanAt(nLeft, nSpacing);
    const int nPitch = GetBasePitch();
    // The area spans the full opening, one aperture on each side of the base pitch. Without data
    // it shrinks to the pitch itself.
    const int nAperture = pData ? pData->GetAperture() : 0;
    const int nIndex = pool.Allocate();
    pool[nIndex].Set(this, span.left, dynamiclong::ClampToInt(std::int64_t(nPitch) + nAperture), span.right,
                     dynamiclong::ClampToInt(std::int64_t(nPitch) - nAperture), nLeft);
    list.push_back(nIndex);
}

// --- COpDynamicsBeginEndPermill -------------------------------------------------------------

COpDynamicsBeginEndPermill::COpDynamicsBeginEndPermill(CDynamicCommonChunkData* pData, int nBegin, int nEnd)
    : m_nNewBegin(nBegin), m_nNewEnd(nEnd)
{
    // The old levels are taken at construction, so create the operation before changing them. Data
    // without relative levels leaves the old values at their initial state.
    if (const auto* pRelative = dynamic_cast<const CRelativeDynamicChunkData*>(pData)) {
        m_nOldBegin = pRelative->GetBeginPermill();
        m_nOldEnd = pRelative->GetEndPermill();
    }
    SetDataTarget(pData);
}

// Built from the stored values alone, without looking at the element. If 700/1300 was changed to
// 800/1200, the inverse has 800/1200 as old and 700/1300 as new, and its own inverse is the first
// change again.
COperation* COpDynamicsBeginEndPermill::CreateInverse()
{
    auto* pInverse = new COpDynamicsBeginEndPermill();
    CopyPathTo(pInverse);
    pInverse->m_nOldBegin = m_nNewBegin;
    pInverse->m_nOldEnd = m_nNewEnd;
    pInverse->m_nNewBegin = m_nOldBegin;
    pInverse->m_nNewEnd = m_nOldEnd;
    return pInverse;
}

bool COpDynamicsBeginEndPermill::Execute()
{
    auto* pData = dynamic_cast<CRelativeDynamicChunkData*>(ResolvedData());
    // The element is looked up anew on every run, since undo and redo may have deleted and
    // recreated it in between and an old pointer would dangle.
    m_path.m_bResolved = false;
    // Fails without changing anything when the element is not found or has no relative levels.
    if (!pData)
        return false;
    pData->SetBeginPermill(m_nNewBegin);
    pData->SetEndPermill(m_nNewEnd);
    return true;
}

// --- insertion ------------------------------------------------------------------------------

CDynamicCommonChunkData* InsertDynamicElement(EditTransaction* pTransaction, CMeasure* pBeginMeasure,
                                              std::int32_t nBeginPosition, CMeasure* pEndMeasure,
                                              std::int32_t nEndPosition,
                                              const CDynamicCommonChunkData::ChunkTypes& types, int nKind)
{
    // The staff comes from the begin measure; without it or an end measure nothing is created.
    CStaff* pStaff = pBeginMeasure ? pBeginMeasure->GetStaff() : nullptr;
    if (!pStaff || !pEndMeasure)
        return nullptr;
    // Ids come from the transaction, even one that is not recording, and otherwise from the
    // measure's counter, which is raised before use. 0 means that there is no counter.
    auto newId = [pTransaction, pBeginMeasure]() -> std::uint32_t {
        if (pTransaction)
            return pTransaction->NewObjectId();
        UINT* pCounter = pBeginMeasure->GetIdCounter();
        return pCounter ? ++*pCounter : 0;
    };
    const std::uint32_t nId = newId();
    // The data has to exist before its anchors. The create call reports only success, so the new
    // object is then fetched from the staff by its id.
    if (nId == 0 || !RecordLongChunkCreate(pTransaction, pStaff, types.GetDataTag(), nId, nKind))
        return nullptr;
    auto* pData = dynamic_cast<CDynamicCommonChunkData*>(pStaff->FindLongChunkData(nId));
    if (!pData)
        return nullptr;
    // Each anchor draws its own id after the data's, so an element uses three ids in all.
    RecordLongChunkEndCreate(pTransaction, pData, pBeginMeasure, types.GetBeginTag(), newId(), nBeginPosition);
    RecordLongChunkEndCreate(pTransaction, pData, pEndMeasure, types.GetEndTag(), newId(), nEndPosition);
    return pData;
}

CCrescendoChunkData* InsertCrescendo(EditTransaction* pTransaction, CMeasure* pBeginMeasure,
                                     std::int32_t nBeginPosition, CMeasure* pEndMeasure, std::int32_t nEndPosition,
                                     int nKind)
{
    // The type list determines the class that is created; the cast turns a failed insert into null
    // for the caller.
    return dynamic_cast<CCrescendoChunkData*>(InsertDynamicElement(pTransaction, pBeginMeasure, nBeginPosition,
                                                                   pEndMeasure, nEndPosition,
                                                                   CCrescendoTypes::Instance(), nKind));
}

CHairpinChunkData* InsertHairpin(EditTransaction* pTransaction, CMeasure* pBeginMeasure, std::int32_t nBeginPosition,
                                 CMeasure* pEndMeasure, std::int32_t nEndPosition, int nKind)
{
    return dynamic_cast<CHairpinChunkData*>(InsertDynamicElement(pTransaction, pBeginMeasure, nBeginPosition,
                                                                 pEndMeasure, nEndPosition,
                                                                 CHairpinTypes::Instance(), nKind));
}

// --- the grand staff's hidden copy ----------------------------------------------------------

CDynamicCommonChunkData* CopyLongDynamicToPartner(EditTransaction* pTransaction, CLongChunkEnd* pBeginAnchor)
{
    auto* pData = pBeginAnchor ? dynamic_cast<CDynamicCommonChunkData*>(pBeginAnchor->GetData()) : nullptr;
    CLongChunkEnd* pEndAnchor = pData ? pData->GetEndAnchor() : nullptr;
    // Only the begin anchor of an element with both ends is accepted, so calling this for each of
    // the two anchors makes one copy and not two.
    if (!pData || pData->GetBeginAnchor() != pBeginAnchor || !pEndAnchor)
        return nullptr;
    CStaff* pStaff = pBeginAnchor->GetStaff();
    if (!pStaff || !(pStaff->GetGroupingFlags() & STAFFGROUP_BRACE))
        return nullptr;
    // The previous staff is taken if there is one, otherwise the next, and it must belong to a
    // brace as well.
    CStaff* pPartner = pStaff->GetPreviousStaff();
    if (!pPartner)
        pPartner = pStaff->GetNextStaff();
    if (!pPartner || !(pPartner->GetGroupingFlags() & STAFFGROUP_BRACE))
        return nullptr;
    CMeasure* pBeginMeasure = pBeginAnchor->GetMeasure();
    CMeasure* pEndMeasure = pEndAnchor->GetMeasure();
    CSystem* pBeginBar = pBeginMeasure ? pBeginMeasure->GetSystem() : nullptr;
    CSystem* pEndBar = pEndMeasure ? pEndMeasure->GetSystem() : nullptr;
    // The partner measures are those of the same bars at the partner staff's index, so the anchors
    // can reuse the original positions unchanged.
    CMeasure* pTargetBegin = pBeginBar ? pBeginBar->GetMeasure(pPartner->GetIndex()) : nullptr;
    CMeasure* pTargetEnd = pEndBar ? pEndBar->GetMeasure(pPartner->GetIndex()) : nullptr;
    if (!pTargetBegin || !pTargetEnd)
        return nullptr;
    CDynamicCommonChunkData* pCopy =
        InsertDynamicElement(pTransaction, pTargetBegin, pBeginAnchor->GetPosition(), pTargetEnd,
                             pEndAnchor->GetPosition(), pData->GetTypes(), pData->GetKind());
    if (!pCopy)
        return nullptr;
    // Insertion sets just the kind and the positions; pitch, voice, levels and the text or
    // aperture come from here.
    pCopy->CopyFrom(pTransaction, pData);
    pCopy->ChangeVisibility(pTransaction, true);
    // The anchors have a visibility of their own, so each gets the same setting as the data.
    // Either may be null if it could not be created.
    for (CLongChunkEnd* pAnchor : {pCopy->GetBeginAnchor(), pCopy->GetEndAnchor()}) {
        if (pAnchor)
            pAnchor->ChangeVisibility(pTransaction, true);
    }
    return pCopy;
}

} // namespace bv
