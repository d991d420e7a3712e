// Edits of a whole staff: the standard, percussion and tablature
// conversions, clef and key clean-ups, panning, ossia tidying and the
// queries the whole-part operations need.
#include "Score/Model/Staff.h"

#include "MIDI/MidiEventInsertion.h"
#include "MIDI/MidiInstrument.h"
#include "MIDI/MidiPart.h"
#include "MIDI/MidiTrack.h"
#include "MIDI/MidiTrackEvent.h"
#include "Score/Chunks/BeamChunk.h"
#include "Score/Chunks/DurationChunk.h"
#include "Score/Chunks/DynaSymbolChunk.h"
#include "Score/Chunks/DurationOperations.h"
#include "Score/Chunks/FrameChunks.h"
#include "Score/Chunks/FrameOperations.h"
#include "Score/Chunks/LongChunk.h"
#include "Score/Chunks/StemChunk.h"
#include "Score/Chunks/TempoChunks.h"
#include "Score/Chunks/VerticalEventChunk.h"
#include "Score/Model/EditTransaction.h"
#include "Score/Model/EnfStream.h"
#include "Score/Model/Measure.h"
#include "Score/Model/ScoreServices.h"
#include "Score/Model/SystemManager.h"

#include <algorithm>

namespace bv {

namespace staffwide {

// The undo text shared by the three conversions below, since each of them ends up inserting a new
// start clef.
constexpr int kUndoInsertClef = 44070;
// Controller 10 is pan in the MIDI standard.
constexpr int kPanController = 10;
// The template ConvertToTablature applies for six strings; the next constant serves every other
// string count.
constexpr int kTablatureTemplateSix = 9;
constexpr int kTablatureTemplateOther = 13;
// The same position as kStaffBottomLine, 32768, written in hex.
constexpr std::int32_t kStandardFirstLine = 0x8000;
// The string count is subtracted from this to centre the lines on kStaffMiddleLine. Lines are two
// positions apart, so six strings run from 32767 to 32777 and four from 32769 to 32775, both with
// their middle at 32772.
constexpr std::int32_t kTablatureFirstLineBase = 32773;

// Ties a progress sub-range to a scope, so that it is closed on every return path. A null progress
// is allowed and turns each call into nothing, which spares the callers the test.
class SubRange
{
public:
    SubRange(IScoreProgress* pProgress, int nParts) : m_pProgress(pProgress)
    {
        if (m_pProgress)
            m_pProgress->BeginSubRange(nParts);
    }
    ~SubRange()
    {
        if (m_pProgress)
            m_pProgress->EndSubRange();
    }
    void Step() const
    {
        if (m_pProgress)
            m_pProgress->Step(1);
    }
    // A copy would call EndSubRange a second time for one BeginSubRange.
    SubRange(const SubRange&) = delete;
    SubRange& operator=(const SubRange&) = delete;

private:
    IScoreProgress* m_pProgress;
};

// Takes the id from the transaction when there is one, else counts up the staff's own counter and
// uses the new value. The result is 0 when the staff has no counter.
std::uint32_t NewId(EditTransaction* pTransaction, const CStaff* pStaff)
{
    if (pTransaction)
        return pTransaction->NewObjectId();
    UINT* pCounter = pStaff->GetIdCounter();
    return pCounter ? ++*pCounter : 0;
}

// Collects the staff's measures without the null entries. Because nulls are dropped, an index into
// the result need not be the measure's number in the staff.
std::vector<CMeasure*> Measures(const CStaff* pStaff)
{
    std::vector<CMeasure*> measures;
    for (int i = 0; i < pStaff->GetMeasureCount(); ++i) {
        if (CMeasure* pMeasure = pStaff->GetMeasure(i))
            measures.push_back(pMeasure);
    }
    return measures;
}

void DeleteKeySignatures(EditTransaction* pTransaction, const CStaff* pStaff)
{
    for (CMeasure* pMeasure : Measures(pStaff)) {
        CKeySignatureChunk* pKey = pMeasure->GetKeySignatureChunk();
        // GetKeySignatureChunk can also return a key that began in an earlier measure, so a key is
        // deleted only at the measure where it starts.
        if (pKey && pKey->StartsIn(pMeasure))
            pKey->Delete(pTransaction);
    }
}

// Stems, tablature stems and rests (with their notes) go from every
// vertical event; one progress step per measure.
void DeleteVoiceChunks(EditTransaction* pTransaction, const CStaff* pStaff, IScoreProgress* pProgress,
                       bool bDropEmptyEvents)
{
    const std::vector<CMeasure*> measures = Measures(pStaff);
    SubRange range(pProgress, static_cast<int>(measures.size()));
    for (CMeasure* pMeasure : measures) {
        pMeasure->DeleteVoiceChunks(pTransaction);
        // This must follow the deletion of the voice chunks, since that is what leaves events
        // empty.
        if (bDropEmptyEvents)
            pMeasure->DeleteEmptyVerticalEvents(pTransaction);
        range.Step();
    }
}

// The clef in force at the start of the measure: its own clef at position
// 0, else the one carried into it.
CClefChunk* CurrentClef(const CMeasure* pMeasure)
{
    if (!pMeasure)
        return nullptr;
    CClefChunk* pClef = pMeasure->FindLeadingClef();
    return pClef ? pClef : pMeasure->GetClefChunk();
}

// Puts a clef at position 0 of the first measure and then gives it the wanted kind. Callers that
// replace clefs delete the old ones first, because a later deletion by tag would take this one
// too. Returns null when the staff has no measure or the insertion yields no clef.
CClefChunk* InsertStartClef(EditTransaction* pTransaction, CStaff* pStaff, int nKind)
{
    CMeasure* pFirst = pStaff->GetFirstMeasure();
    if (!pFirst)
        return nullptr;
    CClefChunk* pClef = InsertClef(pTransaction, pFirst, 0, NewId(pTransaction, pStaff));
    if (pClef)
        pClef->ChangeClef(pTransaction, nKind);
    return pClef;
}

// The voice chunks of the staff (stems and tablature stems only with
// bStemsOnly; selected ones only with bSelectedOnly), measure by measure in
// time order.
std::vector<CDurationChunk*> VoiceChunks(const CStaff* pStaff, bool bStemsOnly, bool bSelectedOnly)
{
    const std::uint32_t tagVert = EnfTag("vert");
    const std::uint32_t tagStem = EnfTag("stem");
    const std::uint32_t tagTabStem = EnfTag("tstm");
    std::vector<CDurationChunk*> chunks;
    for (CMeasure* pMeasure : Measures(pStaff)) {
        for (CMeasureChunk* pChunk : pMeasure->GetChunks()) {
            if (pChunk->GetTag() != tagVert)
                continue;
            // The tag test above is what justifies the unchecked cast.
            const auto* pEvent = static_cast<const CVerticalEventChunk*>(pChunk);
            for (int nSlot = 0; nSlot < kVoiceSlots; ++nSlot) {
                CDurationChunk* pVoice = pEvent->GetVoiceChunk(nSlot);
                // An unused voice slot holds null.
                if (!pVoice || (bSelectedOnly && !pVoice->IsSelected()))
                    continue;
                if (bStemsOnly && pVoice->GetTag() != tagStem && pVoice->GetTag() != tagTabStem)
                    continue;
                chunks.push_back(pVoice);
            }
        }
    }
    return chunks;
}

} // namespace staffwide

// --- queries ------------------------------------------------------------------------------------

CMeasure* CStaff::GetFirstShownMeasure() const
{
    for (CMeasure* pMeasure : m_measures) {
        if (pMeasure && pMeasure->IsShown())
            return pMeasure;
    }
    return nullptr;
}

bool CStaff::AnyRowShown() const
{
    for (CMeasure* pMeasure : m_measures) {
        if (pMeasure && pMeasure->IsRowShown())
            return true;
    }
    return false;
}

bool CStaff::UsesVoice(int nVoice) const
{
    return std::any_of(m_measures.begin(), m_measures.end(),
                       [nVoice](const CMeasure* pMeasure) { return pMeasure && pMeasure->HasVoice(nVoice); });
}

// --- conversions --------------------------------------------------------------------------------

void CStaff::ConvertToStandard(EditTransaction* pTransaction, IScoreProgress* pProgress)
{
    // Two progress parts: the measures' lines and clefs, then the deletion of the voice chunks,
    // which opens its own sub-range inside this one.
    const staffwide::SubRange range(pProgress, 2);
    const ScopedEditGroup group(pTransaction, staffwide::kUndoInsertClef);
    CMeasure* pFirst = GetFirstMeasure();
    if (!pFirst)
        return;
    // Both values are read now because the loop below sets every measure to five lines, while the
    // choice of clef at the end depends on what the staff was before.
    const bool bWasTablature = IsTablature();
    const int nFirstLines = pFirst->GetParam(MEASUREPARAM_LINE_COUNT);
    const std::vector<CMeasure*> measures = staffwide::Measures(this);
    // Every measure is reset in a pass of its own before the first line parameter changes.
    for (CMeasure* pMeasure : measures)
        pMeasure->ResetVoiceChunks();
    for (CMeasure* pMeasure : measures) {
        const int nLines = pMeasure->GetParam(MEASUREPARAM_LINE_COUNT);
        // The line distance is rescaled so that the staff keeps its height: six lines at a space
        // of 100 span 500, so five lines get 5 * 100 / 4 = 125. Staves of one or two lines keep
        // their space. The product is formed in 64 bits to avoid overflow.
        if (nLines > 2) {
            const std::int64_t nSpace = pMeasure->GetParam(MEASUREPARAM_STAFF_SPACE);
            pMeasure->ChangeParam(pTransaction, MEASUREPARAM_STAFF_SPACE,
                                  static_cast<std::int32_t>((nLines - 1) * nSpace / 4));
        }
        pMeasure->ChangeParam(pTransaction, MEASUREPARAM_LINE_COUNT, 5);
        pMeasure->ChangeParam(pTransaction, MEASUREPARAM_FIRST_LINE, staffwide::kStandardFirstLine);
    }
    // The old clefs go before the new start clef is inserted, as this pass would otherwise remove
    // the new one as well.
    for (CMeasure* pMeasure : measures)
        pMeasure->DeleteChunksByTag(pTransaction, EnfTag("clef"), false);
    // Only a former tablature of fewer than six lines gets a bass clef; every other staff gets a
    // treble clef.
    staffwide::InsertStartClef(pTransaction, this, bWasTablature && nFirstLines < 6 ? kClefBass : kClefTreble);
    range.Step();
    staffwide::DeleteVoiceChunks(pTransaction, this, pProgress, false);
}

// Leaves a staff alone that is already percussion or has no measures. Otherwise clefs and key
// signatures are replaced by a single percussion clef at the start; a staff that was not a
// tablature keeps its notes and line count.
void CStaff::ConvertToPercussion(EditTransaction* pTransaction, IScoreProgress* pProgress)
{
    if (IsPercussion() || !GetFirstMeasure())
        return;
    const ScopedEditGroup group(pTransaction, staffwide::kUndoInsertClef);
    // A tablature first becomes a five-line staff, which also deletes its voice chunks. It runs
    // without progress, so that the caller sees just the one step at the end.
    if (IsTablature())
        ConvertToStandard(pTransaction, nullptr);
    for (CMeasure* pMeasure : staffwide::Measures(this))
        pMeasure->DeleteChunksByTag(pTransaction, EnfTag("clef"), false);
    staffwide::DeleteKeySignatures(pTransaction, this);
    staffwide::InsertStartClef(pTransaction, this, kClefPercussion);
    if (pProgress)
        pProgress->Step(1);
}

// Turns the staff into a tablature of nStrings lines: lines respaced, clefs and keys replaced by a
// tablature clef, voice chunks deleted, names, instruments and template set. pTuning may be null,
// which leaves the new clef's tuning as it is; otherwise it must hold nStrings pitches.
void CStaff::ConvertToTablature(EditTransaction* pTransaction, int nStrings, const int* pTuning, bool bFromTablature,
                                IScoreProgress* pProgress)
{
    // A tablature needs two strings to space its lines.
    if (nStrings < 2 || !GetFirstMeasure())
        return;
    const staffwide::SubRange range(pProgress, 2);
    const ScopedEditGroup group(pTransaction, staffwide::kUndoInsertClef);
    // A percussion staff always takes the way through the standard form. A staff that is already a
    // tablature does so only with bFromTablature; without it the existing lines are respaced
    // directly.
    if (IsPercussion() || (bFromTablature && IsTablature()))
        ConvertToStandard(pTransaction, nullptr);
    const std::vector<CMeasure*> measures = staffwide::Measures(this);
    for (CMeasure* pMeasure : measures)
        pMeasure->ResetVoiceChunks();
    for (CMeasure* pMeasure : measures) {
        const std::int64_t nLines = pMeasure->GetParam(MEASUREPARAM_LINE_COUNT);
        const std::int64_t nSpace = pMeasure->GetParam(MEASUREPARAM_STAFF_SPACE);
        // Keeps the staff's height with the new number of lines: five lines at a space of 100 span
        // 400, so six strings get 400 / 5 = 80. The check for two strings at the top keeps the
        // divisor from being 0.
        pMeasure->ChangeParam(pTransaction, MEASUREPARAM_STAFF_SPACE,
                              static_cast<std::int32_t>((nLines - 1) * nSpace / (nStrings - 1)));
        pMeasure->ChangeParam(pTransaction, MEASUREPARAM_LINE_COUNT, nStrings);
        pMeasure->ChangeParam(pTransaction, MEASUREPARAM_FIRST_LINE, staffwide::kTablatureFirstLineBase - nStrings);
    }
    for (CMeasure* pMeasure : measures)
        pMeasure->DeleteChunksByTag(pTransaction, EnfTag("clef"), false);
    staffwide::DeleteKeySignatures(pTransaction, this);
    CClefChunk* pClef = staffwide::InsertStartClef(pTransaction, this, kClefTablature);
    if (pClef && pTuning) {
        // The clef's string numbers run against the order of pTuning: with six strings, pTuning[0]
        // goes to string 5 and pTuning[5] to string 0.
        for (int j = 0; j < nStrings; ++j)
            pClef->ChangeTabStringPitch(pTransaction, nStrings - 1 - j, pTuning[j]);
    }
    range.Step();
    // Unlike the conversion to standard, this also removes the vertical events left empty.
    staffwide::DeleteVoiceChunks(pTransaction, this, pProgress, true);
    SetNames(pTransaction, CString(), CString());
    // Every voice of the staff gets the same instrument, so no voice keeps the one it had before.
    for (int nVoice = 0; nVoice < kStaffVoiceCount; ++nVoice)
        ChangeVoiceInstrument(pTransaction, nVoice, kMidiStaffProgram);
    ApplyTemplate(pTransaction,
                  nStrings == 6 ? staffwide::kTablatureTemplateSix : staffwide::kTablatureTemplateOther);
    // The name event is updated only after SetNames has cleared the names, and the layout calls
    // follow once all edits are made.
    UpdateNameEvent(pTransaction);
    Refresh();
    RelinkLongChunks();
    UpdateLayout();
}

// --- clefs and keys -----------------------------------------------------------------------------

void CStaff::ResetClefs(EditTransaction* pTransaction, bool bAll)
{
    CMeasure* pFirst = GetFirstMeasure();
    if (!pFirst)
        return;
    const CMeasure* pShown = GetFirstShownMeasure();
    const CClefChunk* pCurrent = staffwide::CurrentClef(pShown);
    // The kind is copied before the deletion, because pCurrent may be one of the clefs that go.
    const int nKind = pCurrent ? pCurrent->GetKind() : kClefTreble;
    for (CMeasure* pMeasure : staffwide::Measures(this))
        pMeasure->DeleteChunksByTag(pTransaction, EnfTag("clef"), bAll);
    staffwide::InsertStartClef(pTransaction, this, nKind);
}

// Leaves a single key signature at the start of the staff, with the key in force at the first
// shown measure.
void CStaff::ResetKeySignatures(EditTransaction* pTransaction)
{
    CMeasure* pFirst = GetFirstMeasure();
    if (!pFirst)
        return;
    const CMeasure* pShown = GetFirstShownMeasure();
    const CKeySignatureChunk* pShownKey = pShown ? pShown->GetKeySignatureChunk() : nullptr;
    // Without a key in force the staff gets C major.
    const int nCount = pShownKey ? pShownKey->GetCount() : 0;
    // Count and family are copied out here because pShownKey may be deleted by the next call.
    const int nFamily = pShownKey ? pShownKey->GetFamily() : 0;
    staffwide::DeleteKeySignatures(pTransaction, this);
    CKeySignatureChunk* pKey = InsertKeySignature(pTransaction, staffwide::NewId(pTransaction, this), pFirst);
    if (pKey)
        pKey->ChangeKey(pTransaction, nCount, nFamily, true);
}

// Deletes each key signature that repeats the one kept before it. Keys of one family with counts
// 2, 2, 0, 2 lose only the second: the last one follows a different key and stays.
void CStaff::RemoveRepeatedKeySignatures(EditTransaction* pTransaction)
{
    CKeySignatureChunk* pKept = nullptr;
    for (CMeasure* pMeasure : staffwide::Measures(this)) {
        CKeySignatureChunk* pKey = pMeasure->GetKeySignatureChunk();
        // A key stays in force over the following measures, so the same object can turn up again;
        // it must not be compared with itself and deleted.
        if (!pKey || pKey == pKept)
            continue;
        if (pKept && pKey->GetCount() == pKept->GetCount() && pKey->GetFamily() == pKept->GetFamily()) {
            // Without undo the keys are relinked once, below, not after each.
            if (pTransaction && pTransaction->IsRecording())
                pKey->Delete(pTransaction);
            else
                delete pKey;
            continue;
        }
        pKept = pKey;
    }
    UpdateKeySignatures();
}

// --- panning ------------------------------------------------------------------------------------

void CStaff::SetPan(EditTransaction* pTransaction, int nPan)
{
    CMeasure* pFirst = GetFirstMeasure();
    if (!pFirst || !pTransaction)
        return;
    CMidiMeasure* pMidiMeasure = pFirst->GetMidiMeasure();
    if (!pMidiMeasure)
        return;
    for (int nVoice = 0; nVoice < kStaffVoiceCount; ++nVoice) {
        const ScopedEditGroup group(pTransaction, MIDIUNDO_CHANGE_CONTROLLER_VALUE);
        // Only the low seven bits are passed on, as a MIDI controller value has the range 0 to
        // 127.
        MidiInsertControlEvent(pTransaction, pMidiMeasure, GetInstrument(nVoice, GetDocument()), 0,
                               staffwide::kPanController, nPan & 0x7F);
    }
}

// --- measures shown and hidden ---------------------------------------------------------------

void CStaff::HideAllMeasures(EditTransaction* pTransaction)
{
    for (CMeasure* pMeasure : staffwide::Measures(this)) {
        // Measures already hidden are skipped, so no edit is made that changes nothing.
        if (pMeasure->IsShown())
            pMeasure->SetShown(pTransaction, false);
    }
}

void CStaff::ShowAllMeasures(EditTransaction* pTransaction)
{
    for (CMeasure* pMeasure : staffwide::Measures(this)) {
        if (!pMeasure->IsShown())
            pMeasure->SetShown(pTransaction, true);
    }
}

// Shows the measures nFirst to nLast, both included, cut to those the staff has: with eight
// measures, 6 to 20 means 6 and 7.
void CStaff::ShowMeasureRange(EditTransaction* pTransaction, int nFirst, int nLast, bool bAddRest)
{
    const int nEnd = std::min(nLast, GetMeasureCount() - 1);
    for (int i = std::max(nFirst, 0); i <= nEnd; ++i) {
        CMeasure* pMeasure = GetMeasure(i);
        // Measures already shown are passed over entirely, so bAddRest puts a rest only into those
        // that appear through this call.
        if (!pMeasure || pMeasure->IsShown())
            continue;
        pMeasure->SetShown(pTransaction, true);
        if (bAddRest)
            pMeasure->InsertMeasureRest(pTransaction);
    }
}

// Acts only while the first measure is hidden. The search then ends at the first shown measure,
// whose own clef and key are still taken into account.
void CStaff::MoveClefAndKeyToFirstMeasure(EditTransaction* pTransaction)
{
    CMeasure* pFirst = GetFirstMeasure();
    if (!pFirst || pFirst->IsShown())
        return;
    TakeLeadingClefAndKey(pTransaction, true);
}

// The counterpart for a shown first measure: when it lacks a clef or a key, the missing one is
// fetched from the first later measure that has it, however far away.
void CStaff::RestoreLeadingClefAndKey(EditTransaction* pTransaction)
{
    CMeasure* pFirst = GetFirstMeasure();
    if (!pFirst || !pFirst->IsShown())
        return;
    if (staffwide::CurrentClef(pFirst) && pFirst->GetKeySignatureChunk())
        return;
    TakeLeadingClefAndKey(pTransaction, false);
}

// Gives the first measure the clef and key it lacks, taken from later measures. The two searches
// are independent, and each is skipped when the first measure already has its element. With
// bHiddenOnly a search goes no further than the first shown measure.
void CStaff::TakeLeadingClefAndKey(EditTransaction* pTransaction, bool bHiddenOnly)
{
    CMeasure* pFirst = GetFirstMeasure();
    if (!pFirst)
        return;
    const ScopedEditGroup group(pTransaction, 0);
    const int nCount = GetMeasureCount();
    if (!staffwide::CurrentClef(pFirst)) {
        for (int i = 1; i < nCount; ++i) {
            CMeasure* pMeasure = GetMeasure(i);
            if (!pMeasure)
                continue;
            if (CClefChunk* pClef = staffwide::CurrentClef(pMeasure)) {
                const auto& chunks = pMeasure->GetChunks();
                // CurrentClef may return a clef that was only carried into the measure, so it must
                // be found among the measure's own chunks. A clef later than position 0 stays too,
                // because it does not apply from the start of its measure.
                if (pClef->GetPosition() == 0 && std::find(chunks.begin(), chunks.end(), pClef) != chunks.end())
                    pClef->MoveToMeasure(pTransaction, pFirst, 0);
                // The first clef met ends the search, whether it was moved or not.
                break;
            }
            // Tested after the search of the measure, so the first shown measure itself is still
            // examined.
            if (bHiddenOnly && pMeasure->IsShown())
                break;
        }
    }
    // A key is not moved as the clef is: a new one is inserted in the first measure, given the old
    // one's values, and the old one is deleted.
    if (!pFirst->GetKeySignatureChunk()) {
        for (int i = 1; i < nCount; ++i) {
            CMeasure* pMeasure = GetMeasure(i);
            if (!pMeasure)
                continue;
            CKeySignatureChunk* pKey = pMeasure->GetKeySignatureChunk();
            if (pKey && pKey->StartsIn(pMeasure)) {
                // The values are read into locals before the insertion and the deletion, so they
                // do not depend on the old key afterwards.
                const int nKeyCount = pKey->GetCount();
                const int nFamily = pKey->GetFamily();
                const bool bCourtesy = pKey->GetCourtesy();
                if (CKeySignatureChunk* pNew =
                        InsertKeySignature(pTransaction, staffwide::NewId(pTransaction, this), pFirst))
                    pNew->ChangeKey(pTransaction, nKeyCount, nFamily, bCourtesy);
                pKey->Delete(pTransaction);
                // With bHiddenOnly the walk goes on, so keys in further hidden measures are
                // handled as well.
                if (!bHiddenOnly)
                    break;
            }
            if (bHiddenOnly && pMeasure->IsShown())
                break;
        }
    }
    // Clefs and keys have changed measures, so what each measure has in force is brought up to
    // date once, after both searches.
    UpdateClefs();
    UpdateKeySignatures();
}

// --- per-measure forms --------------------------------------------------------------------------

bool CStaff::DeleteRubatos(EditTransaction* pTransaction)
{
    bool bAny = false;
    // The call stands before bAny in the expression; the other way round, the first success would
    // stop the deletion in all later measures.
    for (CMeasure* pMeasure : staffwide::Measures(this))
        bAny = pMeasure->DeleteRubatoMarks(pTransaction) || bAny;
    return bAny;
}

bool CStaff::HasSelectedChunk(std::uint32_t tag) const
{
    for (CMeasure* pMeasure : m_measures) {
        if (pMeasure && pMeasure->HasSelectedContent(tag))
            return true;
    }
    return false;
}

// Sets the line distance for nFirst to nLast, both included; numbers outside the staff are cut off
// and null measures are skipped.
void CStaff::SetStaffSpace(EditTransaction* pTransaction, std::int32_t nSpace, int nFirst, int nLast)
{
    const int nEnd = std::min(nLast, GetMeasureCount() - 1);
    for (int i = std::max(nFirst, 0); i <= nEnd; ++i) {
        if (CMeasure* pMeasure = GetMeasure(i))
            pMeasure->ChangeParam(pTransaction, MEASUREPARAM_STAFF_SPACE, nSpace);
    }
}

void CStaff::SetStaffLines(EditTransaction* pTransaction, int nFirst, int nLast, int nLines,
                           std::int32_t nLowestLine, std::int32_t nHiddenLines)
{
    // Kept inside the staff whatever the caller passes.
    const int nEnd = std::min(nLast, GetMeasureCount() - 1);
    for (int i = std::max(nFirst, 0); i <= nEnd; ++i) {
        CMeasure* pMeasure = GetMeasure(i);
        if (!pMeasure)
            continue;
        pMeasure->ChangeParam(pTransaction, MEASUREPARAM_LINE_COUNT, nLines);
        pMeasure->ChangeParam(pTransaction, MEASUREPARAM_FIRST_LINE, nLowestLine);
        pMeasure->ChangeParam(pTransaction, MEASUREPARAM_HIDDEN_LINES, nHiddenLines);
    }
}

// --- long elements ---------------------------------------------------------------------------------

void CStaff::SyncLongChunksToMidi()
{
    // The loop runs over a copy, so changes to m_longChunks during an update cannot upset the
    // iteration.
    for (CLongChunkData* pData : std::vector<CLongChunkData*>(m_longChunks))
        pData->UpdatePerformance();
}

void CStaff::RefreshLongChunks(EditTransaction* pTransaction)
{
    for (CLongChunkData* pData : std::vector<CLongChunkData*>(m_longChunks)) {
        // An earlier deletion may have taken this one with it.
        if (std::find(m_longChunks.begin(), m_longChunks.end(), pData) == m_longChunks.end())
            continue;
        // The pieces are rebuilt first, since completeness is judged on the result; an element
        // still incomplete is deleted.
        pData->RebuildPieces();
        if (!pData->IsComplete())
            pData->Delete(pTransaction, 0);
    }
    // The pending MIDI updates are flushed once for the whole part, after all elements are done. A
    // staff without a track or part skips this.
    CMidiTrack* pTrack = GetMidiTrack();
    if (CMidiPart* pMidiPart = pTrack ? pTrack->GetPart() : nullptr)
        pMidiPart->FlushPendingUpdates(true);
}

void CStaff::UnmarkLongChunks()
{
    for (CLongChunkData* pData : m_longChunks)
        pData->Unmark();
}

// --- stems -------------------------------------------------------------------------------------------

bool CStaff::UnbeamSelectedStems(EditTransaction* pTransaction)
{
    bool bOneBeam = true;
    bool bFirst = true;
    CLongChunkData* pPreviousBeam = nullptr;
    for (CDurationChunk* pStem : staffwide::VoiceChunks(this, true, true)) {
        CLongChunkData* pBeam = pStem->GetBeam();
        // The first stem has no predecessor to compare with, which is why bFirst is needed beside
        // the pointer.
        if (!pBeam || (!bFirst && pBeam != pPreviousBeam))
            bOneBeam = false;
        bFirst = false;
        pPreviousBeam = pBeam;
        if (pBeam)
            pBeam->DetachMember(pTransaction, pStem);
    }
    return bOneBeam;
}

void CStaff::BeamSelectedStems(EditTransaction* pTransaction, int nVoice, bool bGrace)
{
    CBeamChunkData* pBeam = CBeamChunkData::Create(pTransaction, this);
    if (!pBeam)
        return;
    for (CDurationChunk* pStem : staffwide::VoiceChunks(this, true, true)) {
        // A stem joins only if its duration kind is above 4, it belongs to the voice, and it is a
        // grace note exactly when bGrace is set, so grace and ordinary stems never share the new
        // beam.
        if (pStem->GetDurationKind() > 4 && pStem->GetVoice() == nVoice && (pStem->GetGraceKind() != 0) == bGrace)
            pBeam->AddMember(pTransaction, pStem);
    }
    // The ends are worked out once, after the last member has been added.
    pBeam->UpdateBeamEnds(pTransaction);
}

void CStaff::RemoveSingleStemBeams(EditTransaction* pTransaction)
{
    // Looks at every stem of the staff, selected or not.
    for (CDurationChunk* pStem : staffwide::VoiceChunks(this, true, false)) {
        CLongChunkData* pBeam = pStem->GetBeam();
        if (!pBeam || pBeam->GetMembers().size() > 1)
            continue;
        // A beam keeps its lone stem while it still holds the rise of an
        // earlier layout over several stems (a new beam's is 0).
        const auto* pBeamData = dynamic_cast<const CBeamChunkData*>(pBeam);
        if (pBeamData && pBeamData->GetEndRise() != 0)
            continue;
        pBeam->DetachMember(pTransaction, pStem);
    }
}

bool CStaff::FlipSelectedStems(EditTransaction* pTransaction)
{
    bool bAny = false;
    for (CDurationChunk* pChunk : staffwide::VoiceChunks(this, true, true)) {
        // The list also holds tablature stems; a chunk that is not a CStemChunk is passed over and
        // does not count as flipped.
        if (auto* pStem = dynamic_cast<CStemChunk*>(pChunk)) {
            pStem->FlipStem(pTransaction, false);
            bAny = true;
        }
    }
    // One relayout, started from the first measure, follows all the flips, and none happens when
    // nothing was flipped.
    if (bAny) {
        if (CMeasure* pFirst = GetMeasure(0))
            pFirst->Relayout(pTransaction, false, false);
    }
    return bAny;
}

void CStaff::RepairLongChunks(EditTransaction* pTransaction)
{
    for (CLongChunkData* pData : std::vector<CLongChunkData*>(m_longChunks)) {
        // A repair may delete the element or move it to another staff.
        if (std::find(m_longChunks.begin(), m_longChunks.end(), pData) != m_longChunks.end())
            pData->FollowStaff(pTransaction);
    }
}

// Sets the permanent voice of every selected voice chunk, rests included, to -1.
void CStaff::ForEachSelectedChunk(EditTransaction* pTransaction)
{
    for (CDurationChunk* pChunk : staffwide::VoiceChunks(this, false, true)) {
        // While the transaction records, the change goes through an operation so that it can be
        // undone; otherwise it is set directly.
        if (pTransaction && pTransaction->IsRecording())
            pTransaction->Perform(new COpDurationChunkPermanentVoice(pChunk, -1));
        else
            pChunk->SetPermanentVoice(-1);
    }
}

// --- ossia staves -------------------------------------------------------------------------------

bool CStaff::TidyOssiaStaff(EditTransaction* pTransaction)
{
    if (!IsOssia())
        return true;
    const std::uint32_t tagOssiaStart = EnfTag("oss~");
    const std::uint32_t tagClef = EnfTag("clef");
    bool bAnyOssia = false;
    for (CMeasure* pMeasure : staffwide::Measures(this)) {
        if (pMeasure->HasChunkWithTag(tagOssiaStart)) {
            bAnyOssia = true;
            if (!pMeasure->IsShown())
                pMeasure->SetShown(pTransaction, true);
        } else if (pMeasure->IsShown()) {
            // Clefs survive the emptying. Measures that are already hidden never get here and keep
            // their content.
            pMeasure->DeleteChunksExcept(pTransaction, {tagClef});
            pMeasure->SetShown(pTransaction, false);
        }
    }
    return bAnyOssia;
}

} // namespace bv
