// The "meas" record of a measure: reading, writing in the two write modes,
// linking after a read, and pasting a clipboard measure into a target.
#include "Score/Model/Measure.h"

#include "Score/Chunks/FrameChunks.h"
#include "Score/Chunks/FrameOperations.h"
#include "Score/Model/EditTransaction.h"
#include "Score/Model/EnfObjectFactory.h"
#include "Score/Model/EnfStream.h"
#include "Score/Model/PasteAssociations.h"
#include "Score/Model/Staff.h"
#include "Score/Model/System.h"

#include <algorithm>
#include <array>

namespace bv {

namespace measurerecords {

// Stream versions from which Read expects the extra fields. They must stay in step with the record
// layout, because a field read too early or too late shifts everything behind it.
constexpr std::uint16_t kLayoutValue3Version = 518;
constexpr std::uint16_t kLineShapeVersion = 576;
constexpr std::uint16_t kHiddenLinesVersion = 580;

// Rows of m_linkedIds. ROW_BAR holds the id of the system. The order differs from the record,
// where the key signature id comes before the chunk ids.
enum LinkRow : int { ROW_BAR = 0, ROW_STAFF = 1, ROW_CHUNKS = 2, ROW_KEY = 3 };

// What Link looks up while ResolveIds runs: the ids of the chunk row and
// of the chunks listed, sorted.
struct LinkIndex {
    std::vector<std::uint32_t> rowIds;
    std::vector<std::uint32_t> listedIds;
};

// The chunk tags a measure takes into its list when its record names them.
bool IsListedChunkTag(std::uint32_t tag)
{
    // Sorted once: asked for every object a measure row names.
    static const auto tags = [] {
        // The array size must match the number of tags. With too few, the rest would be filled
        // with zeros and tag 0 would count as listed. The tag "vis~" is absent, in keeping with
        // WriteEnf, which does not store visiting events.
        std::array<std::uint32_t, 36> sorted = {
            EnfTag("acc["), EnfTag("acc]"), EnfTag("al8["), EnfTag("al8]"), EnfTag("bend"), EnfTag("brth"),
            EnfTag("chpr"), EnfTag("clef"), EnfTag("cre["), EnfTag("cre]"), EnfTag("ctrl"), EnfTag("dyn["),
            EnfTag("dyn]"), EnfTag("dyns"), EnfTag("expr"), EnfTag("fing"), EnfTag("guch"), EnfTag("kepr"),
            EnfTag("meta"), EnfTag("oss["), EnfTag("oss]"), EnfTag("pchg"), EnfTag("pedl"), EnfTag("ped^"),
            EnfTag("slu["), EnfTag("slu]"), EnfTag("sysx"), EnfTag("temk"), EnfTag("temp"), EnfTag("temr"),
            EnfTag("text"), EnfTag("tri["), EnfTag("tri]"), EnfTag("tup["), EnfTag("tup]"), EnfTag("vert")};
        std::sort(sorted.begin(), sorted.end());
        return sorted;
    }();
    return std::binary_search(tags.begin(), tags.end(), tag);
}

std::uint32_t RowValue(const std::vector<CScoreObject::IdRow>& rows, int nRow)
{
    const auto nIndex = static_cast<std::size_t>(nRow);
    return rows.size() > nIndex && !rows[nIndex].empty() ? rows[nIndex][0] : 0;
}

// Ids come from the transaction when there is one. Otherwise the measure's counter is raised first
// and then used, so 41 yields 42. Without a counter the result is 0.
std::uint32_t NewObjectId(EditTransaction* pTransaction, CMeasure* pMeasure)
{
    if (pTransaction)
        return pTransaction->NewObjectId();
    UINT* pCounter = pMeasure->GetIdCounter();
    return pCounter ? ++*pCounter : 0;
}

// A copy of the key signature's values in the target: its own key signature
// when one starts there, else a new one.
void PasteKeySignature(CKeySignatureChunk* pSource, CMeasure* pTarget, EditTransaction* pTransaction,
                       CPasteAssociationsMap& associations)
{
    CKeySignatureChunk* pKey = pTarget->GetKeySignatureChunk();
    // The key signature in force may have begun in an earlier measure. Changing that one would
    // alter the measures before the target, so the target gets its own.
    if (!pKey || !pKey->StartsIn(pTarget))
        pKey = InsertKeySignature(pTransaction, NewObjectId(pTransaction, pTarget), pTarget);
    if (!pKey)
        return;
    pKey->ChangeKey(pTransaction, pSource->GetCount(), pSource->GetFamily(), pSource->GetCourtesy());
    // Registered under the source's id, so that whatever refers to the pasted key signature can be
    // led to the target's.
    associations.Register(pSource->GetId(), pKey);
}

// The search starts with the given measure itself and runs forward to the end of the staff; null
// means no clef was found.
CClefChunk* FirstClefFrom(CMeasure* pMeasure)
{
    for (CMeasure* p = pMeasure; p; p = p->GetNextMeasure()) {
        if (auto* pClef = static_cast<CClefChunk*>(p->FindChunkByTag(EnfTag("clef"))))
            return pClef;
    }
    return nullptr;
}

} // namespace measurerecords

// Ensures four rows, and one slot in each of the rows that hold a single id, so that callers may
// write to [0] directly. The chunk row may stay empty. Values already there are kept, so repeated
// calls change nothing.
void CMeasure::PrepareLinkRows()
{
    if (m_linkedIds.size() < 4)
        m_linkedIds.resize(4);
    for (int nRow : {measurerecords::ROW_BAR, measurerecords::ROW_STAFF, measurerecords::ROW_KEY}) {
        IdRow& row = m_linkedIds[static_cast<std::size_t>(nRow)];
        if (row.empty())
            row.push_back(0);
    }
}

// No check for duplicates is made here; RemoveLinkedChunkId takes out every occurrence of the id.
void CMeasure::AddLinkedChunkId(std::uint32_t nId)
{
    PrepareLinkRows();
    m_linkedIds[measurerecords::ROW_CHUNKS].push_back(nId);
}

void CMeasure::RemoveLinkedChunkId(std::uint32_t nId)
{
    PrepareLinkRows();
    IdRow& ids = m_linkedIds[measurerecords::ROW_CHUNKS];
    ids.erase(std::remove(ids.begin(), ids.end(), nId), ids.end());
}

void CMeasure::SetLinkedKeySignatureId(std::uint32_t nId)
{
    PrepareLinkRows();
    m_linkedIds[measurerecords::ROW_KEY][0] = nId;
}

// Key signature first, system second: the two share a type, so the compiler does not notice a
// swap.
void CMeasure::SetLinkedIds(std::uint32_t nKeySignatureId, std::uint32_t nBarId)
{
    PrepareLinkRows();
    m_linkedIds[measurerecords::ROW_KEY][0] = nKeySignatureId;
    m_linkedIds[measurerecords::ROW_BAR][0] = nBarId;
}

// The fields must be read in exactly the order WriteEnf writes them. Only ids are stored here for
// linked objects; Link turns them into pointers later.
void CMeasure::Read(EnfStreamReader& reader)
{
    PrepareLinkRows();
    m_linkedIds[measurerecords::ROW_BAR][0] = reader.ReadU32();
    m_linkedIds[measurerecords::ROW_STAFF][0] = reader.ReadU32();
    m_linkedIds[measurerecords::ROW_KEY][0] = reader.ReadU32();
    m_nSpaceAbove = reader.ReadI32();
    m_nSpaceBelow = reader.ReadI32();
    m_nStaffSpace = reader.ReadU16();
    const std::uint16_t nVersion = reader.GetVersion();
    // Older records lack this field and the ones below, and the members then keep the values they
    // had before the read.
    if (nVersion >= measurerecords::kLayoutValue3Version)
        m_nLayoutValue3 = reader.ReadI32();
    if (nVersion >= measurerecords::kLineShapeVersion) {
        m_nFirstLinePosition = reader.ReadI32();
        m_nLineCount = reader.ReadI32();
    }
    if (nVersion >= measurerecords::kHiddenLinesVersion)
        m_nHiddenLines = reader.ReadU32();
    m_recogRect.Read(reader);
    m_bShown = reader.ReadU8() != 0;
    m_bRepeatLast = reader.ReadU8() != 0;
    reader.ReadIdList(m_linkedIds[measurerecords::ROW_CHUNKS]);
}

// Writes the measure's own record first and the records of its chunks after it. One list, gathered
// beforehand, supplies both the ids in the record and the chunks that follow, so the two agree.
// Copy mode narrows that list to the clef at the start and the changed chunks.
void CMeasure::WriteEnf(EnfStreamWriter& writer, bool bCopyMode)
{
    // A key signature can serve several measures. Only the one it starts in names and writes it;
    // the others store 0.
    const bool bOwnKey = m_pKeySignature && m_pKeySignature->StartsIn(this);
    std::vector<CMeasureChunk*> written;
    // Visiting events are rebuilt by the notes that need them and the pieces
    // of long elements by their data: neither is stored.
    if (!bCopyMode) {
        for (CMeasureChunk* pChunk : m_chunks) {
            if (pChunk->GetTag() != EnfTag("vis~") && !pChunk->IsLongPiece())
                written.push_back(pChunk);
        }
    } else {
        // m_pClefAtStart may belong to an earlier measure and is then not written. If it stands
        // here it goes first, changed or not, so the copy knows its clef.
        CClefChunk* pStartClef = m_pClefAtStart && m_pClefAtStart->GetMeasure() == this ? m_pClefAtStart : nullptr;
        if (pStartClef)
            written.push_back(pStartClef);
        for (CMeasureChunk* pChunk : m_chunks) {
            // The starting clef is excluded by pointer, since it has been added already and would
            // otherwise be written twice.
            if (pChunk != m_pClefAtStart && pChunk->IsChanged() && pChunk->GetTag() != EnfTag("meta")
                && pChunk->GetTag() != EnfTag("vis~") && !pChunk->IsLongPiece())
                written.push_back(pChunk);
        }
    }

    writer.BeginObject(GetTag(), GetId());
    writer.WriteU32(m_pSystem ? m_pSystem->GetId() : 0);
    writer.WriteU32(m_pStaff ? m_pStaff->GetId() : 0);
    writer.WriteU32(bOwnKey ? m_pKeySignature->GetId() : 0);
    writer.WriteI32(m_nSpaceAbove);
    writer.WriteI32(m_nSpaceBelow);
    // Stored in 16 bits, matching the ReadU16 in Read.
    writer.WriteU16(static_cast<std::uint16_t>(m_nStaffSpace));
    writer.WriteI32(m_nLayoutValue3);
    writer.WriteI32(m_nFirstLinePosition);
    writer.WriteI32(m_nLineCount);
    writer.WriteU32(m_nHiddenLines);
    m_recogRect.Write(writer);
    writer.WriteU8(m_bShown ? 1 : 0);
    writer.WriteU8(m_bRepeatLast ? 1 : 0);
    std::vector<std::uint32_t> ids;
    ids.reserve(written.size());
    for (const CMeasureChunk* pChunk : written)
        ids.push_back(pChunk->GetId());
    writer.WriteIdList(ids);
    writer.EndObject();

    for (CMeasureChunk* pChunk : written)
        pChunk->WriteChunk(writer, bCopyMode);
    // The key signature has its own field in the record instead of a place among the chunk ids, so
    // it is written separately.
    if (bOwnKey && (!bCopyMode || m_pKeySignature->IsChanged()))
        m_pKeySignature->WriteChunk(writer, bCopyMode);
}

// Called with one object at a time. The tag decides which row is consulted, and the object is
// taken only if its id stands in that row; anything else is ignored.
void CMeasure::Link(CScoreObject* pObject)
{
    if (!pObject)
        return;
    PrepareLinkRows();
    const std::uint32_t tag = pObject->GetTag();
    const std::uint32_t id = pObject->GetId();
    if (tag == EnfTag("syst")) {
        if (id == m_linkedIds[measurerecords::ROW_BAR][0])
            m_pSystem = static_cast<CSystem*>(pObject);
    } else if (tag == EnfTag("staf")) {
        if (id == m_linkedIds[measurerecords::ROW_STAFF][0])
            m_pStaff = static_cast<CStaff*>(pObject);
    } else if (tag == EnfTag("kysg")) {
        if (id == m_linkedIds[measurerecords::ROW_KEY][0]) {
            // Without a MIDI measure yet, joining the list touches nothing else.
            static_cast<CKeySignatureChunk*>(pObject)->AddMeasure(this);
        }
    } else if (measurerecords::IsListedChunkTag(tag)) {
        const IdRow& ids = m_linkedIds[measurerecords::ROW_CHUNKS];
        // Set only while ResolveIds runs with a long row. Otherwise it is null and the row and the
        // chunk list are searched one by one, with the same aim.
        measurerecords::LinkIndex* pIndex = m_pLinkIndex;
        const bool bNamed = pIndex ? std::binary_search(pIndex->rowIds.begin(), pIndex->rowIds.end(), id)
                                   : std::find(ids.begin(), ids.end(), id) != ids.end();
        // An id that also stands in the key signature row is not taken into the chunk list.
        if (!bNamed || id == m_linkedIds[measurerecords::ROW_KEY][0])
            return;
        auto* pChunk = static_cast<CMeasureChunk*>(pObject);
        // A listed chunk has its id among the listed ids.
        const bool bListed = pIndex ? (m_pKeySignature && m_pKeySignature->GetId() == id)
                                          || std::binary_search(pIndex->listedIds.begin(), pIndex->listedIds.end(), id)
                                    : std::find(m_chunks.begin(), m_chunks.end(), pChunk) != m_chunks.end()
                                          || FindChunkById(id) != nullptr;
        // Linking the same object again must not list it twice.
        if (bListed)
            return;
        // Only a chunk that names this measure joins; one that names another
        // measure stays out of this list.
        const bool bNamesThis = pChunk->GetMeasure() == this
            || (pChunk->GetMeasure() == nullptr && pChunk->GetFirstLinkedId() == GetId());
        if (bNamesThis) {
            m_chunks.push_back(pChunk);
            // Inserted at its sorted place, because the next call searches these ids with a binary
            // search.
            if (pIndex)
                pIndex->listedIds.insert(std::lower_bound(pIndex->listedIds.begin(), pIndex->listedIds.end(), id), id);
        }
    }
}

void CMeasure::ResolveIds(const EnfIdMap& map)
{
    // Link edits neither the rows nor the list but for its own additions,
    // and no id changes meanwhile. Short rows are searched as they are.
    constexpr std::size_t kIndexedRow = 16;
    constexpr auto nRow = static_cast<std::size_t>(measurerecords::ROW_CHUNKS);
    // Up to 16 ids are resolved without an index; from 17 on the sorted copies are built. The size
    // test comes first, as the row may not exist yet.
    if (m_linkedIds.size() <= nRow || m_linkedIds[nRow].size() <= kIndexedRow) {
        CScoreObject::ResolveIds(map);
        return;
    }
    measurerecords::LinkIndex index;
    // The index gets a sorted copy, so the row itself keeps its order.
    index.rowIds = m_linkedIds[nRow];
    std::sort(index.rowIds.begin(), index.rowIds.end());
    index.listedIds.reserve(m_chunks.size() + index.rowIds.size());
    for (const CMeasureChunk* pChunk : m_chunks)
        index.listedIds.push_back(pChunk->GetId());
    std::sort(index.listedIds.begin(), index.listedIds.end());
    // Clears the pointer when the function is left, by an exception too. The index is a local
    // variable, and Link would otherwise use it after its end. Being declared later, this object
    // is destroyed before the index.
    struct Reset {
        CMeasure* pMeasure;
        ~Reset() { pMeasure->m_pLinkIndex = nullptr; }
    } reset{this};
    m_pLinkIndex = &index;
    CScoreObject::ResolveIds(map);
}

// Pastes this clipboard measure into the target, shifted by the offset. The chunks go first, then,
// if the options call for it, key signature, clef and layout values; the relayout and the
// registering of the measure close the work.
void CMeasure::PasteInto(CMeasure* pTarget, EditTransaction* pTransaction, CPasteAssociationsMap& associations,
                         const PasteOptions* pOptions, std::int32_t nOffset)
{
    // Whole bars of offset move on along the target's staff.
    while (pTarget && nOffset > 32767) {
        pTarget = pTarget->GetNextMeasure();
        nOffset -= kMeasureFullPosition;
    }
    // The offset may lead past the last measure of the staff, and then nothing is pasted.
    if (!pTarget)
        return;
    CStaff* pTargetStaff = pTarget->GetStaff();
    if (m_pStaff && pTargetStaff)
        associations.AddIfAbsent(m_pStaff->GetId(), pTargetStaff);

    pTarget->SetShown(pTransaction, m_bShown);
    // The repeat mark speaks for a whole measure, so it is carried over only when the content
    // lands without a shift.
    if (nOffset == 0)
        pTarget->MakeRepeatLast(pTransaction, m_bRepeatLast);

    // A chunk's paste may change the list (never this clipboard measure's).
    const std::vector<CMeasureChunk*> chunks = m_chunks;
    for (CMeasureChunk* pChunk : chunks)
        pChunk->PasteInto(pTarget, pTransaction, associations, pOptions, nOffset);

    // Missing options count as pasting everything. Otherwise new bars and time signatures must
    // both be asked for.
    const bool bCarry = !pOptions || pOptions->Has(PasteOptions::PASTE_EVERYTHING)
        || (pOptions->Has(PasteOptions::INSERT_NEW_BARS) && pOptions->Has(PasteOptions::PASTE_TIME_SIGNATURES));
    if (bCarry) {
        // Key signature.
        if (m_pKeySignature && m_pKeySignature->StartsIn(this)) {
            measurerecords::PasteKeySignature(m_pKeySignature, pTarget, pTransaction, associations);
        } else {
            bool bKeyBefore = false;
            // The search includes the target itself and runs back to the start of the staff.
            for (CMeasure* p = pTarget; p && !bKeyBefore; p = p->GetPreviousMeasure())
                bKeyBefore = p->GetKeySignatureChunk() != nullptr;
            // With no key signature at or before the target, the values of the first later one are
            // copied into it, so the target does not stand without a key.
            if (!bKeyBefore) {
                for (CMeasure* p = pTarget->GetNextMeasure(); p; p = p->GetNextMeasure()) {
                    CKeySignatureChunk* pLater = p->GetKeySignatureChunk();
                    if (!pLater)
                        continue;
                    measurerecords::PasteKeySignature(pLater, pTarget, pTransaction, associations);
                    break;
                }
            }
        }
        // Clef: the first measure of a staff starts with one.
        if (pTargetStaff && pTargetStaff->GetFirstMeasure() == pTarget && !pTarget->HasChunkWithTag(EnfTag("clef"))) {
            // The clef found stands in a later measure, since the target has none. Its kind goes
            // to a new clef at position 0 of the target and the later clef is deleted.
            if (CClefChunk* pFound = measurerecords::FirstClefFrom(pTarget)) {
                const int nKind = pFound->GetKind();
                const std::uint32_t nId = measurerecords::NewObjectId(pTransaction, pTarget);
                if (CClefChunk* pClef = ::bv::InsertClef(pTransaction, pTarget, 0, nId))
                    pClef->ChangeClef(pTransaction, nKind);
                pFound->Delete(pTransaction);
            }
        }
        // Layout.
        pTarget->SetLayoutValues(pTransaction, m_nSpaceAbove, m_nSpaceBelow, m_nStaffSpace);
        pTarget->ChangeParam(pTransaction, MEASUREPARAM_VALUE3, m_nLayoutValue3);
    }

    // Follows the changes above, so that the layout is worked out once from the finished content.
    pTarget->Relayout(pTransaction, false, 0);

    associations.RegisterMeasure(GetId(), 0, pTarget);
    // A shifted measure spreads over two. With an offset of 1000, what stood in its last 1000
    // positions falls into the next measure, which is therefore registered from
    // kMeasureFullPosition - 1000 on.
    if (nOffset >= 1) {
        if (CMeasure* pNext = pTarget->GetNextMeasure())
            associations.RegisterMeasure(GetId(), kMeasureFullPosition - nOffset, pNext);
    }
}

} // namespace bv
