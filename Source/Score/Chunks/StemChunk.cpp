#include "Score/Chunks/StemChunk.h"

#include "Score/Chunks/ArpeggioChunk.h"
#include "Score/Chunks/BeamChunk.h"
#include "Score/Chunks/FrameChunks.h"
#include "Score/Chunks/LongChunk.h"
#include "Score/Chunks/NoteChunk.h"
#include "Score/Chunks/TabStemChunk.h"
#include "Score/Model/ChunkHitRect.h"
#include "Score/Model/EnfStream.h"
#include "Score/Model/Measure.h"
#include "Score/Model/ModelServices.h"
#include "Score/Model/Properties.h"
#include "MIDI/MidiMeasure.h"
#include "UI/Drawing/ScoreDrawContext.h"

#include <algorithm>
#include <climits>

namespace bv {

namespace stemchunk {

constexpr std::uint32_t kTagStem = EnfTag("stem");
constexpr std::uint32_t kTagNote = EnfTag("note");
constexpr std::uint32_t kTagBeam = EnfTag("bea-");
constexpr std::uint32_t kTagTremolo = EnfTag("tre-");
constexpr std::uint32_t kTagVert = EnfTag("vert");
// Linked-id rows of the stem record.
constexpr int kLongIdRow = 1;
constexpr int kNoteIdRow = 2;
// Format versions of the optional fields.
constexpr int kSforzandoVersion = 513;
constexpr int kOrnamentAccidentalVersion = 517;
constexpr int kHalfBeamSideVersion = 519;

constexpr std::int32_t kNoMaximum = 0;
constexpr std::int32_t kNoMinimum = 0x7FFFFFFF;

// Helpers of this file only: internal, so the compiler may inline them.
namespace {

// Index of a staff code in the side extremes: 0 above, 1 own, 2 below.
int StaffIndex(std::int32_t nCode)
{
    if (nCode == kStaffCodeAbove)
        return 0;
    if (nCode == kStaffCodeBelow)
        return 2;
    return 1;
}

int StaffAnswer(std::int32_t nPosition, std::int32_t nStaff)
{
    const std::int32_t nBits = nPosition & kStaffCodeMask;
    return (nBits >> 8) | (nBits == nStaff ? 1 : 0);
}

std::uint64_t PackAnchor(int x, int nHeadWidth)
{
    return (static_cast<std::uint64_t>(static_cast<std::uint32_t>(nHeadWidth)) << 32) | static_cast<std::uint32_t>(x);
}

int AnchorOf(const ChunkHitRect& rect)
{
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(rect.extra & 0xFFFFFFFFu));
}

int HeadWidthOf(const ChunkHitRect& rect)
{
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(rect.extra >> 32));
}

int ClampInt(std::int64_t v)
{
    return static_cast<int>(std::clamp<std::int64_t>(v, INT32_MIN, INT32_MAX));
}

int SettingPercent(UINT nId, int nDefault)
{
    IPropertiesOwner* pApp = GetGlobalApp();
    const int nValue = pApp ? pApp->GetSettingInt(nId) : -1;
    return nValue < 0 ? nDefault : nValue;
}

void FlushMidiMeasure(const CDurationChunk& chunk)
{
    if (CMeasure* pMeasure = chunk.GetMeasure()) {
        if (CMidiMeasure* pMidiMeasure = pMeasure->GetMidiMeasure())
            pMidiMeasure->FlushPendingUpdates(false);
    }
}

} // namespace

// The duration chunks of the voice slot before and after the event in its
// measure.
void FindNeighboursInVoice(const CStemChunk& stem, CDurationChunk*& pPrevious, CDurationChunk*& pNext)
{
    pPrevious = pNext = nullptr;
    const CMeasure* pMeasure = stem.GetMeasure();
    const CVerticalEventChunk* pOwn = stem.GetVerticalEvent();
    if (!pMeasure || !pOwn)
        return;
    bool bPassed = false;
    for (CMeasureChunk* pChunk : pMeasure->GetChunks()) {
        if (pChunk == pOwn) {
            bPassed = true;
            continue;
        }
        if (pChunk->GetTag() != kTagVert)
            continue;
        auto* pEvent = static_cast<CVerticalEventChunk*>(pChunk);
        CDurationChunk* pVoice = pEvent->GetVoiceChunk(stem.GetVoice());
        if (!pVoice)
            continue;
        if (!bPassed) {
            pPrevious = pVoice;
        } else {
            pNext = pVoice;
            return;
        }
    }
}

} // namespace stemchunk

// --- StemMarks ------------------------------------------------------------------------------------

void StemMarks::Read(EnfStreamReader& reader)
{
    const bool bSforzando = reader.GetVersion() >= stemchunk::kSforzandoVersion;
    const bool bOrnaments = reader.GetVersion() >= stemchunk::kOrnamentAccidentalVersion;
    const auto fill = [this, bSforzando, bOrnaments](auto next) {
        bytes.fill(0);
        for (int i = 0; i <= 8; ++i)
            bytes[static_cast<std::size_t>(i)] = next();
        if (bSforzando)
            bytes[9] = next();
        bytes[12] = next();
        bytes[10] = next();
        bytes[11] = next();
        if (bOrnaments) {
            bytes[13] = next();
            bytes[14] = next();
        }
    };
    const int nStored = 12 + (bSforzando ? 1 : 0) + (bOrnaments ? 2 : 0);
    if (!reader.HasError() && reader.GetRemaining() >= nStored) {
        // The whole block is there: taken without a check per byte.
        const std::uint8_t* b = reader.GetData() + reader.GetPosition();
        fill([&b] { return static_cast<std::int8_t>(*b++); });
        reader.Skip(nStored);
        return;
    }
    fill([&reader] { return reader.ReadI8(); });
}

void StemMarks::Write(EnfStreamWriter& writer) const
{
    for (int i = 0; i <= 9; ++i)
        writer.WriteI8(bytes[static_cast<std::size_t>(i)]);
    writer.WriteI8(bytes[12]);
    writer.WriteI8(bytes[10]);
    writer.WriteI8(bytes[11]);
    writer.WriteI8(bytes[13]);
    writer.WriteI8(bytes[14]);
}

bool StemMarks::AnyAbove() const
{
    for (int i = 0; i <= 6; ++i) {
        if (bytes[static_cast<std::size_t>(i)] < 0)
            return true;
    }
    return bytes[8] < 0 || bytes[9] != 0;
}

bool StemMarks::AnyBelow() const
{
    for (int i = 0; i <= 6; ++i) {
        if (bytes[static_cast<std::size_t>(i)] > 0)
            return true;
    }
    return false;
}

StemMarks InitStemArticulations()
{
    StemMarks marks;
    marks.bytes[10] = static_cast<std::int8_t>(stemchunk::SettingPercent(kSettingStaccatoLength, 50) & 0xFF);
    marks.bytes[11] = static_cast<std::int8_t>(stemchunk::SettingPercent(kSettingTenutoLength, 30) & 0xFF);
    marks.bytes[12] = static_cast<std::int8_t>(stemchunk::SettingPercent(kSettingAccentStrength, 15) & 0xFF);
    return marks;
}

// --- CStemChunk -----------------------------------------------------------------------------------

CStemChunk::CStemChunk(std::uint32_t id, int nKind, int nDots)
    : CDurationChunk(stemchunk::kTagStem, id, nKind, nDots), m_marks(InitStemArticulations()),
      m_nStemLength(nKind >= 3 ? kDefaultStemLength : 0)
{
    m_leftLowest.fill(stemchunk::kNoMinimum);
    m_rightLowest.fill(stemchunk::kNoMinimum);
}

CStemChunk::~CStemChunk()
{
    if (CLongChunkData* pBeam = m_pBeam) {
        m_pBeam = nullptr;
        m_pBeamPiece = nullptr;
        // The beam and its pieces drop the stem; nothing is rebuilt while
        // the stem goes.
        if (auto* pRealBeam = dynamic_cast<CBeamChunkData*>(pBeam))
            pRealBeam->ForgetStem(this, false);
        else
            pBeam->RemoveMember(this);
    }
    if (CLongChunkData* pTremolo = m_pTremolo) {
        m_pTremolo = nullptr;
        pTremolo->RemoveMember(this);
    }
    for (std::vector<CLongChunkData*>* pList : {&m_slurs, &m_dynamics, &m_ottavas, &m_trills}) {
        std::vector<CLongChunkData*> list;
        list.swap(*pList);
        for (CLongChunkData* pData : list)
            pData->RemoveMember(this);
    }
    std::vector<CNoteChunk*> notes;
    notes.swap(m_notes);
    for (CNoteChunk* pNote : notes) {
        pNote->SetStem(nullptr);
        delete pNote;
    }
}

void CStemChunk::Select()
{
    CDurationChunk::Select();
    for (CNoteChunk* pNote : m_notes)
        pNote->Select();
}

void CStemChunk::Deselect()
{
    CDurationChunk::Deselect();
    for (CNoteChunk* pNote : m_notes)
        pNote->Deselect();
}

void CStemChunk::SetChanged(bool value)
{
    CDurationChunk::SetChanged(value);
    for (CNoteChunk* pNote : m_notes)
        pNote->SetChanged(value);
}

void CStemChunk::UnmarkAll()
{
    Unmark();
    for (CNoteChunk* pNote : m_notes)
        pNote->Unmark();
}

void CStemChunk::SizeLinkLists()
{
    CDurationChunk::SizeLinkLists();
    m_linkedIds[stemchunk::kLongIdRow].clear();
    m_linkedIds[stemchunk::kNoteIdRow].clear();
}

void CStemChunk::Read(EnfStreamReader& reader)
{
    CDurationChunk::Read(reader);
    m_marks.Read(reader);
    m_nStemLength = reader.ReadI32();
    if (reader.GetVersion() >= stemchunk::kHalfBeamSideVersion)
        m_nHalfBeamSide = reader.ReadU8();
    reader.ReadIdList(LinkedIdRow(stemchunk::kNoteIdRow));
    reader.ReadIdList(LinkedIdRow(stemchunk::kLongIdRow));
}

void CStemChunk::WriteBody(EnfStreamWriter& writer, bool bSelectionOnly)
{
    CDurationChunk::WriteBody(writer, bSelectionOnly);
    m_marks.Write(writer);
    writer.WriteI32(m_nStemLength);
    writer.WriteU8(static_cast<std::uint8_t>(m_nHalfBeamSide));
    std::vector<std::uint32_t> ids;
    ids.reserve(m_notes.size());
    for (const CNoteChunk* pNote : m_notes)
        ids.push_back(pNote->GetId());
    writer.WriteIdList(ids);
    ids.clear();
    if (m_pBeam)
        ids.push_back(m_pBeam->GetId());
    if (m_pTremolo)
        ids.push_back(m_pTremolo->GetId());
    writer.WriteIdList(ids);
}

void CStemChunk::WriteDependents(EnfStreamWriter& writer, bool bSelectionOnly)
{
    for (CNoteChunk* pNote : m_notes)
        pNote->WriteChunk(writer, bSelectionOnly);
}

void CStemChunk::Link(CScoreObject* pObject)
{
    if (!pObject)
        return;
    const std::uint32_t tag = pObject->GetTag();
    if (tag == stemchunk::kTagNote) {
        auto* pNote = ChunkCast<CNoteChunk>(pObject->AsChunk());
        if (!pNote || !HasLinkedId(stemchunk::kNoteIdRow, pNote->GetId()))
            return;
        // One owner per note: the one its own record names, and one entry.
        const auto& noteRows = pNote->GetLinkedIdRows();
        if (noteRows.empty() || noteRows[0].empty() || noteRows[0][0] != GetId() || IndexOfNote(pNote) >= 0)
            return;
        if (pNote->GetChordStem() && pNote->GetChordStem() != this)
            return;
        pNote->SetStem(this);
        InsertSorted(pNote);
        return;
    }
    // The beam and the tremolo bind their stems themselves, so that both
    // sides agree.
    if (tag == stemchunk::kTagBeam || tag == stemchunk::kTagTremolo)
        return;
    CDurationChunk::Link(pObject);
}

void CStemChunk::AfterLoad()
{
    // A beam that does not list the stem would never clear the link.
    if (auto* pBeam = BeamDataOf(m_pBeam)) {
        const auto& members = pBeam->GetMembers();
        if (std::find(members.begin(), members.end(), this) == members.end())
            m_pBeam = nullptr;
    }
    UpdateNoteRange();
}

bool CStemChunk::AttachToLongData(CLongChunkData* pBeam)
{
    if (pBeam == m_pBeam)
        return false;
    CLongChunkData* pOld = m_pBeam;
    m_pBeam = pBeam;
    if (pOld) {
        // The beam named before keeps no member that names another.
        m_pBeamPiece = nullptr;
        if (auto* pOldBeam = dynamic_cast<CBeamChunkData*>(pOld))
            pOldBeam->ForgetStem(this, pBeam != nullptr);
        else
            pOld->RemoveMember(this);
    }
    if (auto* pNewBeam = dynamic_cast<CBeamChunkData*>(pBeam))
        pNewBeam->AddStem(this);
    ArrangeNoteHeads();
    return true;
}

void CStemChunk::Gather(EnfObjectList& list)
{
    for (CNoteChunk* pNote : m_notes)
        pNote->Gather(list);
    CDurationChunk::Gather(list);
}

CChunk* CStemChunk::FindChildById(std::uint32_t nId)
{
    for (CNoteChunk* pNote : m_notes) {
        if (pNote->GetId() == nId)
            return pNote;
    }
    return nullptr;
}

// --- notes ----------------------------------------------------------------------------------------

void CStemChunk::InsertSorted(CNoteChunk* pNote)
{
    const auto it = std::upper_bound(m_notes.begin(), m_notes.end(), pNote->GetPosition(),
                                     [](std::uint32_t nPosition, const CNoteChunk* p) {
                                         return nPosition < p->GetPosition();
                                     });
    m_notes.insert(it, pNote);
    m_nTopPosition = static_cast<std::int32_t>(m_notes.back()->GetPosition());
    m_nBottomPosition = static_cast<std::int32_t>(m_notes.front()->GetPosition());
}

void CStemChunk::SortNotes()
{
    const auto byPosition = [](const CNoteChunk* a, const CNoteChunk* b) {
        return a->GetPosition() < b->GetPosition();
    };
    // A chord read in order (a single note always) takes no sort and no
    // buffer of the stable sort.
    if (!std::is_sorted(m_notes.begin(), m_notes.end(), byPosition))
        std::stable_sort(m_notes.begin(), m_notes.end(), byPosition);
    if (!m_notes.empty()) {
        m_nTopPosition = static_cast<std::int32_t>(m_notes.back()->GetPosition());
        m_nBottomPosition = static_cast<std::int32_t>(m_notes.front()->GetPosition());
    }
}

void CStemChunk::DropNote(const CNoteChunk* pNote)
{
    m_notes.erase(std::remove(m_notes.begin(), m_notes.end(), pNote), m_notes.end());
}

void CStemChunk::AfterNoteChange()
{
    ArrangeNoteHeads();
    // The beam re-lays itself out and the event's arpeggio spreads the
    // chord's notes again.
    if (m_pBeam)
        m_pBeam->Layout();
    if (m_pEvent)
        m_pEvent->RefreshArpeggio();
    UpdatePerformers();
    QueueMidiUpdate();
}

void CStemChunk::UpdatePerformers()
{
    CDurationChunk::UpdatePerformers();
    if (m_pTremolo)
        m_pTremolo->UpdatePerformance();
}

bool CStemChunk::AddNote(CNoteBaseChunk* pNoteBase)
{
    auto* pNote = dynamic_cast<CNoteChunk*>(pNoteBase);
    if (!pNote || pNote->GetTag() != stemchunk::kTagNote)
        return false;
    if (pNote->MoveToStem(this))
        return true;
    if (IndexOfNote(pNote) >= 0)
        return true;
    InsertSorted(pNote);
    AfterNoteChange();
    return true;
}

void CStemChunk::RemoveNote(CNoteBaseChunk* pNoteBase)
{
    auto* pNote = dynamic_cast<CNoteChunk*>(pNoteBase);
    if (!pNote || pNote->GetTag() != stemchunk::kTagNote)
        return;
    DropNote(pNote);
    SortNotes();
    AfterNoteChange();
    stemchunk::FlushMidiMeasure(*this);
}

CNoteChunk* CStemChunk::CreateNote(std::uint32_t nId)
{
    auto* pNote = new CNoteChunk(nId, 0, 0);
    pNote->MoveToStem(this);
    CMeasure* pMeasure = GetMeasure();
    if (CMidiMeasure* pMidiMeasure = pMeasure ? pMeasure->GetMidiMeasure() : nullptr) {
        GetScoreToMidiConversion().CreateMidiPartner(pNote, pMidiMeasure, nullptr);
        UpdatePerformers();
        QueueMidiUpdate();
        pMidiMeasure->FlushPendingUpdates(false);
    }
    return pNote;
}

void CStemChunk::RefreshNoteLayout()
{
    SortNotes();
    ArrangeNoteHeads();
    Relayout();
    // A head that moved may have entered or left the arpeggio's range.
    if (m_pEvent)
        m_pEvent->RefreshArpeggio();
}

void CStemChunk::UpdateNoteRange()
{
    SortNotes();
    ArrangeNoteHeads();
}

void CStemChunk::ArrangeNoteHeads()
{
    m_bDisplacedHeads = 0;
    m_leftHighest.fill(stemchunk::kNoMaximum);
    m_rightHighest.fill(stemchunk::kNoMaximum);
    m_leftLowest.fill(stemchunk::kNoMinimum);
    m_rightLowest.fill(stemchunk::kNoMinimum);
    const bool bDown = IsStemDown();
    const std::size_t n = m_notes.size();
    const CNoteChunk* pPrevious = nullptr;
    bool bPreviousDisplaced = false;
    for (std::size_t k = 0; k < n; ++k) {
        CNoteChunk* pNote = m_notes[bDown ? n - 1 - k : k];
        bool bDisplaced = false;
        if (pPrevious && !bPreviousDisplaced) {
            const std::int64_t d = static_cast<std::int64_t>(pNote->GetPosition()) - pPrevious->GetPosition();
            bDisplaced = d == 1 || d == -1;
        }
        // Normal side: left of an up stem, right of a down stem.
        const bool bLeft = bDown ? bDisplaced : !bDisplaced;
        pNote->SetLeftOfStem(bLeft);
        if (bDisplaced)
            m_bDisplacedHeads = 1;
        const int s = stemchunk::StaffIndex(pNote->GetStaffCode());
        const std::int32_t p = pNote->GetBarePosition();
        auto& highest = bLeft ? m_leftHighest : m_rightHighest;
        auto& lowest = bLeft ? m_leftLowest : m_rightLowest;
        highest[static_cast<std::size_t>(s)] = std::max(highest[static_cast<std::size_t>(s)], p);
        lowest[static_cast<std::size_t>(s)] = std::min(lowest[static_cast<std::size_t>(s)], p);
        pPrevious = pNote;
        bPreviousDisplaced = bDisplaced;
    }
    if (m_pEvent)
        m_pEvent->RelayoutVoices();
}

bool CStemChunk::HasHeadLeftOfStem() const
{
    return std::any_of(m_leftHighest.begin(), m_leftHighest.end(), [](std::int32_t v) { return v != 0; });
}

bool CStemChunk::HasHeadRightOfStem() const
{
    return std::any_of(m_rightHighest.begin(), m_rightHighest.end(), [](std::int32_t v) { return v != 0; });
}

CNoteChunk* CStemChunk::GetFirstNote() const
{
    return m_notes.empty() ? nullptr : m_notes.front();
}

CNoteChunk* CStemChunk::GetLastNote() const
{
    return m_notes.empty() ? nullptr : m_notes.back();
}

CNoteChunk* CStemChunk::GetNextNote(const CNoteChunk* pNote) const
{
    if (!pNote)
        return GetFirstNote();
    const int i = IndexOfNote(pNote);
    return i >= 0 ? GetNoteAt(i + 1) : nullptr;
}

CNoteChunk* CStemChunk::GetNoteAt(int nIndex) const
{
    return nIndex >= 0 && static_cast<std::size_t>(nIndex) < m_notes.size() ? m_notes[static_cast<std::size_t>(nIndex)]
                                                                            : nullptr;
}

int CStemChunk::IndexOfNote(const CNoteChunk* pNote) const
{
    const auto it = std::find(m_notes.begin(), m_notes.end(), pNote);
    return it == m_notes.end() ? -1 : static_cast<int>(it - m_notes.begin());
}

CNoteChunk* CStemChunk::FindNoteByPosition(std::uint32_t nPosition) const
{
    for (CNoteChunk* pNote : m_notes) {
        if (pNote->GetPosition() == nPosition)
            return pNote;
    }
    return nullptr;
}

CNoteChunk* CStemChunk::FindNoteByMidiPitch(int nPitch) const
{
    for (CNoteChunk* pNote : m_notes) {
        if (pNote->GetPitch(false) == nPitch)
            return pNote;
    }
    return nullptr;
}

CNoteChunk* CStemChunk::FindNoteNear(const RecognisedCurve& curve, int nSide, std::int64_t& nDistance) const
{
    CNoteChunk* pBest = nullptr;
    nDistance = 0x7FFFFFFF;
    for (CNoteChunk* pNote : m_notes) {
        std::int64_t d = 0;
        if (pNote->HitTest(curve, nSide, d) && (!pBest || d < nDistance)) {
            pBest = pNote;
            nDistance = d;
        }
    }
    return pBest;
}

void CStemChunk::CollectNotePitches(std::vector<int>& pitches) const
{
    for (CNoteChunk* pNote : m_notes)
        pitches.push_back(pNote->GetCachedMidiPitch());
}

void CStemChunk::CollectNotesWithPitch(NotePitchList& list) const
{
    for (CNoteChunk* pNote : m_notes)
        list.emplace_back(pNote, pNote->GetPitch(false));
}

void CStemChunk::RefreshPitches()
{
    for (CNoteChunk* pNote : m_notes)
        pNote->RefreshMidiPitch();
}

void CStemChunk::AccumulateNoteWidths(std::int64_t& nSum, int& nCount) const
{
    for (const CNoteChunk* pNote : m_notes) {
        if (pNote->GetRecogRect().page == -1)
            continue;
        nSum += pNote->GetRecogRect().rect.Width();
        ++nCount;
    }
}

RecogRect CStemChunk::GetRect() const
{
    RecogRect rect = m_recog;
    for (const CNoteChunk* pNote : m_notes)
        rect.Merge(pNote->GetRecogRect());
    return rect;
}

std::int32_t CStemChunk::GetLeft() const
{
    std::int32_t n = 0x7FFFFFFF;
    for (const CNoteChunk* pNote : m_notes) {
        if (pNote->GetRecogRect().page != -1)
            n = std::min(n, static_cast<std::int32_t>(pNote->GetRecogRect().rect.left));
    }
    return n;
}

std::int32_t CStemChunk::GetRight() const
{
    std::int32_t n = 0;
    for (const CNoteChunk* pNote : m_notes) {
        if (pNote->GetRecogRect().page != -1)
            n = std::max(n, static_cast<std::int32_t>(pNote->GetRecogRect().rect.right));
    }
    return n;
}

std::int32_t CStemChunk::GetTop() const
{
    std::int32_t n = 0x7FFFFFFF;
    for (const CNoteChunk* pNote : m_notes) {
        if (pNote->GetRecogRect().page != -1)
            n = std::min(n, static_cast<std::int32_t>(pNote->GetRecogRect().rect.top));
    }
    return n;
}

std::int32_t CStemChunk::GetBottom() const
{
    std::int32_t n = 0;
    for (const CNoteChunk* pNote : m_notes) {
        if (pNote->GetRecogRect().page != -1)
            n = std::max(n, static_cast<std::int32_t>(pNote->GetRecogRect().rect.bottom));
    }
    return n;
}

std::int32_t CStemChunk::GetLeftSpace() const
{
    std::int32_t n = 0;
    for (const CNoteChunk* pNote : m_notes) {
        if (pNote->GetAccidental() == 0)
            continue;
        int nAbove = 0;
        int nBelow = 0;
        int nWidth = 0;
        pNote->GetAccidentalMetrics(nAbove, nBelow, nWidth);
        n = std::max(n, nWidth - pNote->GetAccidentalOffset());
    }
    return n;
}

std::int32_t CStemChunk::GetRightSpace() const
{
    const bool bRight = HasHeadRightOfStem() || (m_nKind >= 5 && !m_pBeam);
    const bool bLeft = HasHeadLeftOfStem();
    if (bRight)
        return m_nHorizontalShift + (bLeft ? 8 : 4);
    return m_nHorizontalShift + (bLeft ? 4 : 0);
}

// --- geometry -------------------------------------------------------------------------------------

std::int32_t CStemChunk::GetStemLength() const
{
    return m_nKind <= 2 ? 0 : m_nStemLength;
}

void CStemChunk::ApplyHeight(std::int32_t nLength)
{
    m_nStemLength = nLength;
    ArrangeNoteHeads();
}

std::int32_t CStemChunk::GetEffectiveStemLength() const
{
    if (m_nKind <= 2)
        return 0;
    if (m_pBeam && m_nBeamedLength != kLengthUnset)
        return m_nBeamedLength;
    return m_nStemLength;
}

bool CStemChunk::IsStemDown() const
{
    return m_nKind <= 2 || GetEffectiveStemLength() <= 0;
}

std::int32_t CStemChunk::GetStemEnd() const
{
    const std::int64_t nBase = IsStemDown() ? m_nBottomPosition : m_nTopPosition;
    return stemchunk::ClampInt(GetStemLength() + nBase * 256);
}

void CStemChunk::SetStemEnd(std::int32_t nPosition)
{
    const std::int64_t nBase = IsStemDown() ? m_nBottomPosition : m_nTopPosition;
    m_nBeamedLength = stemchunk::ClampInt(nPosition - nBase * 256);
    ArrangeNoteHeads();
    if (const CBeamChunkData* pBeam = BeamDataOf(m_pBeam)) {
        if (pBeam->IsFirstStemDown() == IsStemDown())
            return;
    } else {
        const auto* pFirst = m_pBeam ? ChunkCast<const CDurationChunk>(m_pBeam->GetFirstMember()) : nullptr;
        if (!pFirst || pFirst->IsStemDown() == IsStemDown())
            return;
    }
    // The stem reaches the far side of the beam.
    // Widened: a damaged file may hold extreme kinds and lengths.
    std::int64_t g = m_nKind < 5 ? -188 : std::int64_t(m_nKind) * 375 - 1688;
    if (GetGraceKind() != 0)
        g /= 2;
    m_nBeamedLength = stemchunk::ClampInt(std::int64_t(m_nBeamedLength) + (IsStemDown() ? -g : g));
}

std::int32_t CStemChunk::GetTopExtent(bool bOwnLength) const
{
    const std::int64_t nTop = static_cast<std::int64_t>(m_nTopPosition) * 256;
    if (bOwnLength)
        return stemchunk::ClampInt(nTop + std::max(0, GetStemLength()));
    if (IsStemDown() || m_nKind <= 2)
        return stemchunk::ClampInt(nTop);
    return stemchunk::ClampInt(nTop + GetEffectiveStemLength());
}

std::int32_t CStemChunk::GetBottomExtent(bool bOwnLength) const
{
    const std::int64_t nBottom = static_cast<std::int64_t>(m_nBottomPosition) * 256;
    if (bOwnLength)
        return stemchunk::ClampInt(nBottom + std::min(0, GetStemLength()));
    if (!IsStemDown() || m_nKind <= 2)
        return stemchunk::ClampInt(nBottom);
    return stemchunk::ClampInt(nBottom + GetEffectiveStemLength());
}

std::int32_t CStemChunk::GetFlagLimit() const
{
    if (m_nKind < 5)
        return 0;
    if (IsStemDown())
        return GetBottomExtent(false);
    return stemchunk::ClampInt(static_cast<std::int64_t>(GetTopExtent(false)) - ((m_nKind - 5) / 2) * 256 - 1536);
}

std::int32_t CStemChunk::DrawnHeadWidth(int nHeadWidth) const
{
    const std::int64_t w = nHeadWidth;
    return static_cast<std::int32_t>(GetGraceKind() != 0 ? w * 9 / 16 : w * 9 / 8);
}

std::int32_t CStemChunk::GetX(int nHeadWidth) const
{
    if (nHeadWidth < 0) {
        const CMeasure* pMeasure = GetMeasure();
        nHeadWidth = pMeasure ? pMeasure->GetParam(MEASUREPARAM_STAFF_SPACE) : 0;
    }
    std::int64_t x = m_pEvent ? m_pEvent->GetAbsoluteX() : 0;
    const std::int64_t h = DrawnHeadWidth(nHeadWidth);
    if (HasHeadLeftOfStem())
        x += h;
    return stemchunk::ClampInt(x + h * m_nHorizontalShift / 4);
}

int CStemChunk::IsOnStaffAbove() const
{
    return stemchunk::StaffAnswer(m_nBottomPosition, kStaffCodeAbove);
}

int CStemChunk::IsOnStaffBelow() const
{
    return stemchunk::StaffAnswer(m_nTopPosition, kStaffCodeBelow);
}

int CStemChunk::IsOnOwnStaff() const
{
    const std::int32_t nTopBits = m_nTopPosition & kStaffCodeMask;
    if (nTopBits != kStaffCodeOwn)
        return nTopBits >> 8;
    return stemchunk::StaffAnswer(m_nBottomPosition, kStaffCodeOwn);
}

int CStemChunk::GetGraceKind() const
{
    return m_pEvent ? m_pEvent->GetGraceKind() : 0;
}

CDurationChunk* CStemChunk::GetTremoloPartner() const
{
    if (!m_pTremolo)
        return nullptr;
    for (CChunk* pMember : m_pTremolo->GetMembers()) {
        if (pMember != this)
            return ChunkCast<CDurationChunk>(pMember);
    }
    return nullptr;
}

bool CStemChunk::IsFirstInTremolo() const
{
    return m_pTremolo && m_pTremolo->GetFirstMember() == this;
}

void CStemChunk::Relayout()
{
    // The beam re-sorts its members and hands its stems to its pieces.
    if (m_pBeam)
        m_pBeam->AfterLoad();
    if (CBeamChunkData* pBeam = BeamDataOf(m_pBeam))
        pBeam->RedistributeStems();
    if (m_pEvent)
        m_pEvent->RefreshCrossStaff();
}

int CStemChunk::GetParam(int nIndex) const
{
    switch (nIndex) {
    case kParamHalfBeamSide:
        return m_nHalfBeamSide;
    case kParamStaccatoLength:
        return static_cast<std::uint8_t>(m_marks.bytes[10]);
    case kParamTenutoLength:
        return static_cast<std::uint8_t>(m_marks.bytes[11]);
    case kParamAccentStrength:
        return static_cast<std::uint8_t>(m_marks.bytes[12]);
    default:
        return CDurationChunk::GetParam(nIndex);
    }
}

void CStemChunk::SetParam(int nIndex, int nValue, int nExtra)
{
    switch (nIndex) {
    case kParamHalfBeamSide:
        m_nHalfBeamSide = nValue;
        break;
    case kParamStaccatoLength:
    case kParamTenutoLength:
    case kParamAccentStrength:
        m_marks.bytes[static_cast<std::size_t>(nIndex + 4)] = static_cast<std::int8_t>(nValue & 0xFF);
        break;
    default:
        CDurationChunk::SetParam(nIndex, nValue, nExtra);
        break;
    }
    QueueMidiUpdate();
    stemchunk::FlushMidiMeasure(*this);
}

// --- ties and long elements -----------------------------------------------------------------------

CStemChunk* CStemChunk::GetTiedStem(int nSide) const
{
    const int nLink = nSide == 0 ? kTieIncoming : kTieOutgoing;
    CStemChunk* pFound = nullptr;
    for (const CNoteChunk* pNote : m_notes) {
        if (!pNote->GetTie(nLink))
            continue;
        const CNoteBaseChunk* pPartner = nSide == 0 ? pNote->GetTiedPrevious() : pNote->GetTiedNext();
        const auto* pTied = pPartner ? dynamic_cast<const CNoteChunk*>(pPartner) : nullptr;
        CStemChunk* pStem = pTied ? pTied->GetChordStem() : nullptr;
        if (!pStem || (pFound && pFound != pStem))
            return nullptr;
        pFound = pStem;
    }
    return pFound;
}

bool CStemChunk::HasOutgoingTie() const
{
    return std::any_of(m_notes.begin(), m_notes.end(),
                       [](const CNoteChunk* pNote) { return pNote->GetTie(kTieOutgoing) != nullptr; });
}

int CStemChunk::GetOttavaShift() const
{
    int n = 0;
    for (const CLongChunkData* pOttava : m_ottavas)
        n += pOttava->GetKind() == 5 ? 1 : -1;
    return n;
}

namespace stemchunk {

void AddCovering(std::vector<CLongChunkData*>& list, CLongChunkData* pData, CStemChunk* pStem)
{
    if (!pData)
        return;
    list.push_back(pData);
    pData->InsertMember(pStem);
}

void RemoveCovering(std::vector<CLongChunkData*>& list, CLongChunkData* pData, CStemChunk* pStem)
{
    if (!pData)
        return;
    list.erase(std::remove(list.begin(), list.end(), pData), list.end());
    pData->RemoveMember(pStem);
}

} // namespace stemchunk

void CStemChunk::AddSlur(CLongChunkData* pData)
{
    stemchunk::AddCovering(m_slurs, pData, this);
}

void CStemChunk::AddDynamic(CLongChunkData* pData)
{
    stemchunk::AddCovering(m_dynamics, pData, this);
}

void CStemChunk::AddOttava(CLongChunkData* pData)
{
    stemchunk::AddCovering(m_ottavas, pData, this);
}

void CStemChunk::AddTrill(CLongChunkData* pData)
{
    stemchunk::AddCovering(m_trills, pData, this);
}

void CStemChunk::RemoveSlur(CLongChunkData* pData)
{
    stemchunk::RemoveCovering(m_slurs, pData, this);
}

void CStemChunk::RemoveDynamic(CLongChunkData* pData)
{
    stemchunk::RemoveCovering(m_dynamics, pData, this);
}

void CStemChunk::RemoveOttava(CLongChunkData* pData)
{
    stemchunk::RemoveCovering(m_ottavas, pData, this);
}

void CStemChunk::RemoveTrill(CLongChunkData* pData)
{
    stemchunk::RemoveCovering(m_trills, pData, this);
}

// --- accidentals ----------------------------------------------------------------------------------

void CStemChunk::UpdateNoteSteps(std::int32_t nStaffCode)
{
    for (CNoteChunk* pNote : m_notes) {
        if (pNote->GetStaffCode() == nStaffCode)
            pNote->UpdateStep();
    }
}

void CStemChunk::ApplyAccidentals(AccidentalState& state, std::int32_t nStaffCode)
{
    if (!m_pEvent || m_pEvent->GetClef()->GetKind() == kClefPercussion)
        return;
    CClefChunk* pClef = nullptr;
    for (const CNoteChunk* pNote : m_notes) {
        const int nCode = pNote->GetAccidental();
        if (pNote->GetStaffCode() != nStaffCode || nCode == 0 || (nCode & kAccidentalParentheses))
            continue;
        if (!pClef)
            pClef = m_pEvent->GetClefForStaff(nStaffCode);
        if (pClef->GetKind() == kClefTablature)
            return;
        std::int32_t nAlteration = 0;
        if (AccidentalCodeAlteration(nCode, nAlteration))
            state.Set(pClef->PositionToStep(pNote->GetBarePosition()), nAlteration);
    }
}

bool CStemChunk::MatchesOppositeStem(const CStemChunk& other) const
{
    if (&other == this || other.IsStemDown() == IsStemDown() || m_notes.empty() || other.m_notes.empty())
        return false;
    const std::uint32_t nStart = std::max(m_notes.front()->GetPosition(), other.m_notes.front()->GetPosition());
    std::size_t i = 0;
    std::size_t j = 0;
    while (i < m_notes.size() && m_notes[i]->GetPosition() < nStart)
        ++i;
    while (j < other.m_notes.size() && other.m_notes[j]->GetPosition() < nStart)
        ++j;
    if (i == m_notes.size() || j == other.m_notes.size())
        return false;
    for (; i < m_notes.size() && j < other.m_notes.size(); ++i, ++j) {
        if (m_notes[i]->GetPosition() != other.m_notes[j]->GetPosition() || !m_notes[i]->SameAs(*other.m_notes[j]))
            return false;
    }
    return true;
}

// --- hit rectangles and drawing -------------------------------------------------------------------

void CStemChunk::BuildVoiceHitRects(HitRectPool& pool, int nEventRect, int nSymbolSize, int x, PoolIndexList& list)
{
    const std::int64_t h = DrawnHeadWidth(nSymbolSize);
    const std::int64_t e = static_cast<std::int64_t>(x) + GetX(nSymbolSize);
    const bool bFlags = m_nKind >= 5 && !m_pBeam;
    const int nRight = stemchunk::ClampInt(HasHeadRightOfStem() || bFlags ? e + h : e);
    const int nLeft = stemchunk::ClampInt(HasHeadLeftOfStem() ? e - h : e);
    const int nTop = GetTopExtent(false);
    const int nBottom = GetBottomExtent(false);
    const int nAnchor = stemchunk::ClampInt(e);
    const int nChord = pool.Allocate();
    pool[nChord].Set(this, nLeft, nTop, nRight, nBottom, 0);
    pool[nChord].extra = stemchunk::PackAnchor(nAnchor, nSymbolSize);
    for (CNoteChunk* pNote : m_notes)
        pNote->BuildHitRect(pool, nSymbolSize, nAnchor, list);
    if (nEventRect >= 0) {
        ChunkHitRect& event = pool[nEventRect];
        const ChunkHitRect& chord = pool[nChord];
        event.left = std::min(event.left, chord.left);
        event.top = std::min(event.top, chord.top);
        event.right = std::max(event.right, chord.right);
        event.bottom = std::max(event.bottom, chord.bottom);
    }
    list.push_back(nChord);
    if (m_nFermata < 0 || m_marks.AnyAbove()) {
        const int nAbove = pool.Allocate();
        pool[nAbove].Set(this, nLeft, stemchunk::ClampInt(static_cast<std::int64_t>(nTop) + 512), nRight,
                         stemchunk::ClampInt(static_cast<std::int64_t>(nTop) + 1536), kHitMarksAbove);
        pool[nAbove].extra = stemchunk::PackAnchor(nAnchor, nSymbolSize);
        list.push_back(nAbove);
    }
    if (m_nFermata > 0 || m_marks.AnyBelow()) {
        const int nBelow = pool.Allocate();
        pool[nBelow].Set(this, nLeft, stemchunk::ClampInt(static_cast<std::int64_t>(nBottom) - 1280), nRight,
                         stemchunk::ClampInt(static_cast<std::int64_t>(nBottom) - 256), kHitMarksBelow);
        pool[nBelow].extra = stemchunk::PackAnchor(nAnchor, nSymbolSize);
        list.push_back(nBelow);
    }
}

void CStemChunk::BuildDisplayItems(DisplayItemPool& pool, PoolIndexList& list, const ChunkHitRect& rect)
{
    if (m_pBeam || m_nKind < 3 || (rect.value & (kHitMarksAbove | kHitMarksBelow)))
        return;
    const int nIndex = pool.Allocate();
    DisplayItem& item = pool[nIndex];
    item.ownerIndex = rect.index;
    item.Assign(stemchunk::AnchorOf(rect), GetStemEnd(), 1, this, 5 | 2);
    list.push_back(nIndex);
}

std::vector<int> CStemChunk::GetDotPositions() const
{
    std::vector<int> positions;
    for (const CNoteChunk* pNote : m_notes) {
        int p = static_cast<int>(pNote->GetPosition());
        if (p % 2 == 0)
            ++p;
        if (positions.empty() || positions.back() != p)
            positions.push_back(p);
    }
    return positions;
}

std::int32_t CStemChunk::GetDotColumnX(std::int32_t nAnchor, int nHeadWidth) const
{
    std::int64_t x = static_cast<std::int64_t>(nAnchor) + static_cast<std::int64_t>(nHeadWidth) * 3 / 4;
    if (HasHeadRightOfStem())
        x += nHeadWidth;
    return stemchunk::ClampInt(x);
}

LedgerExtremes CStemChunk::GetLedgerExtremes(int nStaffOffset) const
{
    const std::size_t s = static_cast<std::size_t>(Clamp(nStaffOffset + 1));
    LedgerExtremes extremes;
    extremes.lowestLeft = m_leftLowest[s];
    extremes.highestLeft = m_leftHighest[s];
    extremes.lowestRight = m_rightLowest[s];
    extremes.highestRight = m_rightHighest[s];
    return extremes;
}

int CStemChunk::GetLedgerType() const
{
    if (GetGraceKind() != 0)
        return 1;
    return m_nKind <= 2 ? 2 : 0;
}

bool CStemChunk::NeedsCrossStaffLine() const
{
    if (m_pBeam || m_notes.empty())
        return false;
    return (IsOnStaffAbove() & 0xFF) != 0 || (IsOnStaffBelow() & 0xFF) != 0;
}

void CStemChunk::DrawLedgerLines(ScoreDrawContext& context, int nStaffOffset)
{
    const ChunkHitRect* pFirst = GetFirstHitRect();
    if (!pFirst || m_notes.empty())
        return;
    const LedgerExtremes extremes = GetLedgerExtremes(nStaffOffset);
    if (extremes.highestLeft == 0 && extremes.highestRight == 0)
        return;
    CMeasure* pMeasure = GetMeasure();
    if (pMeasure && nStaffOffset != 0)
        pMeasure = nStaffOffset < 0 ? pMeasure->GetMeasureAbove(false) : pMeasure->GetMeasureBelow(false);
    const int nBottomLine = pMeasure ? pMeasure->GetParam(MEASUREPARAM_FIRST_LINE) : kStaffPositionBias;
    const int nLines = pMeasure ? pMeasure->GetParam(MEASUREPARAM_LINE_COUNT) : 5;
    context.DrawLedgerLines(stemchunk::AnchorOf(*pFirst), extremes.lowestLeft, extremes.highestLeft,
                            extremes.lowestRight, extremes.highestRight, GetLedgerType(), nBottomLine,
                            nBottomLine + 2 * (nLines - 1));
}

void CStemChunk::Draw(ScoreDrawContext& context, ChunkHitRect& rect, int nState, int nMode)
{
    const ChunkHitRect* pFirst = GetFirstHitRect();
    if ((rect.value & (kHitMarksAbove | kHitMarksBelow)) || !pFirst)
        return;
    if (IsSelected())
        nState |= kHitDrawSelected;
    if (IsHidden())
        nState |= kHitDrawHidden;
    context.PushObjectColors(nState, GetVoice(), 0);
    const int x = stemchunk::AnchorOf(*pFirst);
    const int nHeadWidth = stemchunk::HeadWidthOf(*pFirst);
    const int nLength = GetEffectiveStemLength();
    const int nKind = m_pBeam && m_pBeam->GetMembers().size() > 1 ? 4 : m_nKind;
    context.DrawStem(x, nKind, m_nBottomPosition, m_nTopPosition, nLength, GetGraceKind(),
                     m_marks.GetTremoloStrokes());
    // The marks stand half a drawn head width to the side of the heads.
    const int nHalf = static_cast<int>(static_cast<std::int64_t>(nHeadWidth) * 9 / 16);
    const int nMarksX = HasHeadLeftOfStem() ? x - nHalf : x + nHalf;
    const int nTop = m_nTopPosition + 3 + (nLength > 0 ? nLength / 256 : 0);
    const int nBottom = m_nBottomPosition - 3 + (nLength <= 0 ? nLength / 256 : 0);
    context.DrawArticulations(nMarksX, nTop, nBottom, reinterpret_cast<const signed char*>(m_marks.bytes.data()),
                              m_nFermata);
    if (nMode != 0) {
        for (CNoteChunk* pNote : m_notes) {
            ChunkHitRect none;
            pNote->Draw(context, none, nState, nMode);
        }
    }
    if (m_nDots > 0) {
        const std::vector<int> dots = GetDotPositions();
        context.DrawDots(GetDotColumnX(x, nHeadWidth), m_nDots, static_cast<int>(dots.size()), dots.data());
    }
    if (NeedsCrossStaffLine()) {
        CDurationChunk* pPrevious = nullptr;
        CDurationChunk* pNext = nullptr;
        stemchunk::FindNeighboursInVoice(*this, pPrevious, pNext);
        const CVerticalEventChunk* pEvent = GetVerticalEvent();
        IPropertiesOwner* pOptions = pEvent ? pEvent->GetDocumentProperties() : nullptr;
        const bool bDotted = pOptions && pOptions->GetOptionInt(kOptionCrossStaffLineStyle) == 1;
        const int nMiddle = GetMiddlePosition() * 256;
        for (CDurationChunk* pNeighbour : {pPrevious, pNext}) {
            auto* pStem = ChunkCast<CStemChunk>(pNeighbour);
            const ChunkHitRect* pTheirs = pStem ? pStem->GetFirstHitRect() : nullptr;
            if (!pTheirs || (pStem->IsOnOwnStaff() & 0xFF) == 0)
                continue;
            const int nTheirX = stemchunk::AnchorOf(*pTheirs);
            const int nTheirMiddle = pStem->GetMiddlePosition() * 256;
            if (pNeighbour == pPrevious)
                context.DrawCrossStaffLine(nTheirX, nTheirMiddle, x, nMiddle, bDotted, GetVoice(), nState);
            else
                context.DrawCrossStaffLine(x, nMiddle, nTheirX, nTheirMiddle, bDotted, GetVoice(), nState);
        }
    }
    context.PopColors(1);
}

void CStemChunk::PasteIntoEvent(CVerticalEventChunk* pEvent, int nVoice, EditTransaction* pTransaction,
                                CPasteAssociationsMap& associations)
{
    const CMeasure* pMeasure = pEvent ? pEvent->GetMeasure() : nullptr;
    if (pMeasure && pMeasure->IsTablatureStaff())
        PasteChordIntoTab(*this, pEvent, nVoice, pTransaction, associations);
    else
        PasteIntoStandardEvent(pEvent, nVoice, pTransaction, associations);
}

std::vector<CNoteChunk*> CollectArpeggioNotes(const CArpeggioChunk& arpeggio)
{
    std::vector<CNoteChunk*> notes;
    const CVerticalEventChunk* pEvent = arpeggio.GetVerticalEvent();
    if (!pEvent)
        return notes;
    const bool bOpenBelow = arpeggio.GetLower() != nullptr;
    const bool bOpenAbove = arpeggio.GetUpper() != nullptr;
    for (int v = 0; v < kVoiceSlots; ++v) {
        const CDurationChunk* pVoice = pEvent->GetVoiceChunk(v);
        const auto* pStem = pVoice && pVoice->GetTag() == stemchunk::kTagStem ? ChunkCast<const CStemChunk>(pVoice)
                                                                             : nullptr;
        if (!pStem)
            continue;
        for (CNoteChunk* pNote : pStem->GetNotes()) {
            const auto p = static_cast<std::int32_t>(pNote->GetPosition());
            if ((p >= arpeggio.GetBottom() || bOpenBelow) && (p <= arpeggio.GetTop() || bOpenAbove))
                notes.push_back(pNote);
        }
    }
    return notes;
}

} // namespace bv
