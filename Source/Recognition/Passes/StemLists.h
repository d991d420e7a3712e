// Provisional stems of a page: notes recognised from components (heads
// classified by the nets, whole notes) collected per stave in stem records
// of kind 1, notes at nearly one x sharing a record; at the end they are
// cleaned up, completed, given their dots and inserted into the staves.
#pragma once

#include "AfxGeometry.h"
#include "Recognition/PageRecognizer/LocStave.h"

#include <memory>
#include <vector>

namespace bv {

class CPageRecognizer;
class CWholeNoteClassifier;

// Up to 20 notes handed over together: head boxes and position codes (128
// the bottom line of a five-line stave, +1 per half space upwards).
struct StemNoteGroup
{
    static constexpr int kMaxNotes = 20;
    int count = 0;
    CRect heads[kMaxNotes];
    int positions[kMaxNotes] = {};

    // False when full.
    bool Add(const CRect& head, int nPosition);
};

// The most ledger lines looked for between the stave and a note at that
// position (0 inside a five-line stave).
int LedgerSearchLimit(int nPosition);

class StemLists
{
public:
    StemLists(void* pDispatcher, CPageRecognizer* pRecognizer);
    ~StemLists();
    StemLists(const StemLists&) = delete;
    StemLists& operator=(const StemLists&) = delete;

    // Adds the group to stave k's provisional stems; false for an empty
    // group or a page without staves.
    bool AddNotes(int k, const StemNoteGroup& group);
    // The ledger lines between stave k and a note at position p with head r.
    int LedgerCount(int p, const CRect& r, int k) const;
    // Finishes every provisional stem and inserts it into its stave; false
    // when the page has no staves. CLocExc_BadNumStem (a full stave) goes
    // on to the caller.
    bool Commit();
    // A copy of the stem into stave k in order of decreasing left edge.
    void InsertIntoStave(int k, const CLocStem& stem);

    int StaveCount() const { return m_nStaves; }
    const std::vector<std::unique_ptr<CLocStem>>& Stems(int k) const { return m_stems[std::size_t(k)]; }

    // Adds the group's notes as stemless whole notes (CLocStem::AddWholeNote)
    // to stave k's provisional stems, grouped by x as AddNotes does.
    bool AddWholeNotes(int k, const StemNoteGroup& group);

    void* m_pDispatcher = nullptr;
    int m_nStaves = 0;
    std::vector<std::vector<std::unique_ptr<CLocStem>>> m_stems;
    CPageRecognizer* m_pRecognizer = nullptr;

private:
    bool AddGroup(int k, const StemNoteGroup& group, bool bWhole);
    void FinishStem(int k, CLocStem& stem);
    // A rest the rests net made of an accidental the stem's notes took is
    // no rest.
    void DropRestsOnAccidentals(const CLocStem& stem);
    void RemoveSeconds(CLocStem& stem);
    void FindDots(CLocStem& stem, CStaveParams& params);
    void SwapAndRebuild();
};

// The lists as the candidate dispatcher knows them: the whole-note
// classifier's found notes of a stave come in through AddFound.
class WholeNoteStemLists : public StemLists
{
public:
    using StemLists::StemLists;
    // The classifier's found notes (rectangles and position codes) as one
    // group of whole notes of stave k; false when it found none.
    bool AddFound(int k, const CWholeNoteClassifier& classifier);
};

} // namespace bv
