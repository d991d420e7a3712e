// Group operations of a vertical event over the notes of its voices: note
// lists, velocities, and the edits applied to its selected chords.
#include "Score/Chunks/VerticalEventChunk.h"

#include "Score/Chunks/DynaSymbolChunk.h"
#include "Score/Chunks/NoteChunk.h"
#include "Score/Chunks/RestChunk.h"
#include "Score/Chunks/StemChunk.h"
#include "Score/Chunks/TabNoteChunk.h"
#include "Score/Chunks/TabStemChunk.h"

#include <algorithm>
#include <climits>

namespace bv {

namespace vegroups {

// The accessor is a plain function pointer, so callers pass a lambda without captures to pick
// which velocity is averaged. The division drops the fraction: 60, 61 and 61 sum to 182, and 182 /
// 3 gives 60.
int MeanOf(const std::vector<CNoteBaseChunk*>& notes, int (*value)(const CNoteBaseChunk&))
{
    if (notes.empty())
        return 0;
    // The sum is 64 bits wide so that large velocities cannot overflow it. The count is cast to a
    // signed type because dividing by the unsigned size could turn a negative sum into a huge
    // positive one.
    std::int64_t nSum = 0;
    for (const CNoteBaseChunk* pNote : notes)
        nSum += value(*pNote);
    return static_cast<int>(nSum / static_cast<std::int64_t>(notes.size()));
}

} // namespace vegroups

// Gathers into a local list first, so only this event's notes are sorted. Whatever the caller's
// list already holds stays in front, in its old order.
void CVerticalEventChunk::CollectNotes(std::vector<CNoteBaseChunk*>& list) const
{
    std::vector<CNoteBaseChunk*> notes;
    for (CDurationChunk* pVoice : m_voices) {
        if (const auto* pStem = dynamic_cast<const CStemChunk*>(pVoice))
            notes.insert(notes.end(), pStem->GetNotes().begin(), pStem->GetNotes().end());
        else if (const auto* pTab = dynamic_cast<const CTabulatureStemChunk*>(pVoice))
            notes.insert(notes.end(), pTab->GetNotes().begin(), pTab->GetNotes().end());
    }
    // The stable sort keeps notes of equal pitch in slot order, and within one stem in the stem's
    // own order, so the result is the same on each call.
    std::stable_sort(notes.begin(), notes.end(), [](const CNoteBaseChunk* a, const CNoteBaseChunk* b) {
        return a->GetPitch(false) < b->GetPitch(false);
    });
    list.insert(list.end(), notes.begin(), notes.end());
}

int CVerticalEventChunk::CountNotes() const
{
    std::vector<CNoteBaseChunk*> notes;
    CollectNotes(notes);
    return static_cast<int>(notes.size());
}

int CVerticalEventChunk::GetAverageVelocity() const
{
    std::vector<CNoteBaseChunk*> notes;
    CollectNotes(notes);
    return vegroups::MeanOf(notes, [](const CNoteBaseChunk& note) { return note.GetStoredVelocity(); });
}

int CVerticalEventChunk::GetAveragePlayedVelocity() const
{
    std::vector<CNoteBaseChunk*> notes;
    CollectNotes(notes);
    return vegroups::MeanOf(notes, [](const CNoteBaseChunk& note) { return note.GetVelocity(); });
}

CNoteChunk* CVerticalEventChunk::FindNearestNote(const RecognisedCurve& curve, int nSide,
                                                 std::int64_t& nDistance) const
{
    CNoteChunk* pBest = nullptr;
    // INT_MAX is only the answer for "no note". The first note found is taken through the null
    // test on pBest, whatever its distance.
    nDistance = INT_MAX;
    for (CDurationChunk* pVoice : m_voices) {
        const auto* pStem = dynamic_cast<const CStemChunk*>(pVoice);
        if (!pStem)
            continue;
        std::int64_t d = 0;
        CNoteChunk* pNote = pStem->FindNoteNear(curve, nSide, d);
        // The strict comparison lets the lower slot win a tie: with distance 25 in slots 0 and 2,
        // the note of slot 0 stays.
        if (pNote && (!pBest || d < nDistance)) {
            pBest = pNote;
            nDistance = d;
        }
    }
    return pBest;
}

// Appends stem by stem in slot order, with no sort by pitch across the voices as CollectNotes
// does.
void CVerticalEventChunk::CollectTabNotes(std::vector<CTabulatureNoteChunk*>& list) const
{
    for (CDurationChunk* pVoice : m_voices) {
        if (const auto* pTab = dynamic_cast<const CTabulatureStemChunk*>(pVoice))
            pTab->AppendNotes(list);
    }
}

int CVerticalEventChunk::GetLowestFret() const
{
    // INT_MAX leaves the first minimum unaffected, but callers must test for it before using the
    // result as a fret.
    int nLowest = INT_MAX;
    for (CDurationChunk* pVoice : m_voices) {
        if (const auto* pTab = dynamic_cast<const CTabulatureStemChunk*>(pVoice))
            nLowest = std::min(nLowest, pTab->GetLowestFret());
    }
    return nLowest;
}

void CVerticalEventChunk::MoveSelectedVoices(EditTransaction* pTransaction, int nSteps, int nStaffDelta)
{
    // The loop walks a copy of the slots, so an edit that rearranges m_voices cannot make it skip
    // a voice or visit one twice. Only the pointers are copied; the chunks themselves must outlive
    // the loop.
    const auto voices = m_voices;
    for (CDurationChunk* pVoice : voices) {
        if (!pVoice || !pVoice->IsSelected())
            continue;
        if (auto* pStem = dynamic_cast<CStemChunk*>(pVoice))
            pStem->MoveVertically(pTransaction, nSteps, nStaffDelta);
        else if (auto* pRest = dynamic_cast<CRestChunk*>(pVoice))
            pRest->MoveVertically(pTransaction, nSteps);
    }
}

void CVerticalEventChunk::SetNoteVelocities(EditTransaction* pTransaction, int nVelocity)
{
    std::vector<CNoteBaseChunk*> notes;
    CollectNotes(notes);
    for (CNoteBaseChunk* pNote : notes)
        pNote->SetVelocity(pTransaction, nVelocity);
}

// Each note is scaled by its own stem's dynamic, so one call can store different values. For a
// wished 80, a volume of 64 stores 80 * 100 / 64 = 125, while a note without a dynamic stores 80.
void CVerticalEventChunk::SetPlayedVelocities(EditTransaction* pTransaction, int nVelocity)
{
    std::vector<CNoteBaseChunk*> notes;
    CollectNotes(notes);
    for (CNoteBaseChunk* pNote : notes) {
        const CDurationChunk* pStem = pNote->GetStem();
        const CDynaSymbolChunk* pDynamic = pStem ? pStem->GetDynamic() : nullptr;
        // 64 bits, because the product with 100 would overflow an int for velocities above about
        // 21 million.
        std::int64_t nValue = nVelocity;
        // The lower bound of 1 prevents a division by zero when the volume is 0.
        if (pDynamic)
            nValue = nValue * 100 / std::max(pDynamic->GetVolume(), 1);
        pNote->SetVelocity(pTransaction, static_cast<int>(std::clamp<std::int64_t>(nValue, INT_MIN, INT_MAX)));
    }
}

void CVerticalEventChunk::ToggleSelectedHalfBeamSide(EditTransaction* pTransaction)
{
    const auto voices = m_voices;
    for (CDurationChunk* pVoice : voices) {
        // The cast gives null for an empty slot as well as for a rest, so one test covers both.
        auto* pStem = dynamic_cast<CStemChunk*>(pVoice);
        if (pStem && pStem->IsSelected())
            pStem->ToggleHalfBeamSide(pTransaction);
    }
}

void CVerticalEventChunk::ChangeSelectedArticulation(EditTransaction* pTransaction, int nKind, bool bAbove)
{
    const auto voices = m_voices;
    for (CDurationChunk* pVoice : voices) {
        auto* pStem = dynamic_cast<CStemChunk*>(pVoice);
        if (pStem && pStem->IsSelected())
            pStem->SetArticulation(pTransaction, nKind, bAbove);
    }
}

void CVerticalEventChunk::ResetSelectedArticulations(EditTransaction* pTransaction)
{
    const auto voices = m_voices;
    for (CDurationChunk* pVoice : voices) {
        auto* pStem = dynamic_cast<CStemChunk*>(pVoice);
        if (!pStem || !pStem->IsSelected())
            continue;
        pStem->ChangeArticulations(pTransaction, InitStemArticulations());
        pStem->DeleteMultipleTie(pTransaction);
    }
}

void CVerticalEventChunk::ChangeMatchingNotes(EditTransaction* pTransaction, const CNoteChunk* pNote, int nShape)
{
    // ChangeHeadShape also accepts a null note, which ChangeSelectedNotes uses to mean every note
    // of the stem. Without this return, a missing note would reshape heads in all chord stems,
    // since selection is not checked here.
    if (!pNote)
        return;
    const auto voices = m_voices;
    for (CDurationChunk* pVoice : voices) {
        if (auto* pStem = dynamic_cast<CStemChunk*>(pVoice))
            pStem->ChangeHeadShape(pTransaction, pNote, nShape);
    }
}

void CVerticalEventChunk::ChangeSelectedNotes(EditTransaction* pTransaction, int nShape)
{
    const auto voices = m_voices;
    for (CDurationChunk* pVoice : voices) {
        auto* pStem = dynamic_cast<CStemChunk*>(pVoice);
        if (pStem && pStem->IsSelected())
            pStem->ChangeHeadShape(pTransaction, nullptr, nShape);
    }
}

} // namespace bv
