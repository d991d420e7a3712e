/*
 * Gathers recognised notes into provisional stem records per stave and later turns those records
 * into stems of the staves. AddNotes, AddWholeNotes and AddFound end in AddGroup, which merges a
 * group into a record at nearly the same x or starts a new one; m_stems owns the records. Commit
 * comes after the groups are in: it swaps the page snapshot, passes each record through
 * FinishStem, merges touching stems and swaps back. Ledger lines are counted while notes are
 * added, whereas accidentals, marks and dots are sought only at commit.
 */
#include "StemLists.h"

#include "Recognition/PageRecognizer/LocExc.h"
#include "Recognition/PageRecognizer/PageRecognizer.h"
#include "Recognition/PageRecognizer/RoundBlobs.h"
#include "Recognition/PageRecognizer/StaveParams.h"
#include "Recognition/Recognizers/Notes/WholeNoteClassifier.h"

#include <algorithm>
#include <cstdlib>

namespace bv {

namespace {

// An empty box also stands for "not set yet" in m_secondRect and in the running union of dot
// boxes.
bool IsEmptyStemBox(const CRect& r)
{
    return r.right <= r.left || r.bottom <= r.top;
}

} // namespace

bool StemNoteGroup::Add(const CRect& head, int nPosition)
{
    if (count >= kMaxNotes)
        return false;
    heads[count] = head;
    positions[count] = nPosition;
    ++count;
    return true;
}

int LedgerSearchLimit(int nPosition)
{
    if (nPosition >= 128 && nPosition <= 136)
        return 0;
    // Two position steps make one ledger line, and two more are allowed as slack, up to 20.
    // Position 140 gives b = 4 and a limit of 4; position 127 gives b = 1 and a limit of 2; from b
    // = 36 on the limit is 20.
    const int b = nPosition > 136 ? nPosition - 136 : 128 - nPosition;
    return b / 2 >= 19 ? 20 : b / 2 + 2;
}

StemLists::StemLists(void* pDispatcher, CPageRecognizer* pRecognizer)
    : m_pDispatcher(pDispatcher), m_pRecognizer(pRecognizer)
{
    // A null recognizer counts as no staves, so m_stems stays empty and both AddGroup and Commit
    // return false.
    m_nStaves = pRecognizer ? pRecognizer->StaveCount() : 0;
    if (m_nStaves > 0)
        m_stems.resize(std::size_t(m_nStaves));
}

StemLists::~StemLists() = default;

bool StemLists::AddNotes(int k, const StemNoteGroup& group)
{
    return AddGroup(k, group, false);
}

bool StemLists::AddWholeNotes(int k, const StemNoteGroup& group)
{
    return AddGroup(k, group, true);
}

bool WholeNoteStemLists::AddFound(int k, const CWholeNoteClassifier& classifier)
{
    StemNoteGroup group;
    // Add's result is ignored, so notes found after the group's twentieth are dropped. With
    // nothing found the group stays empty and AddGroup answers false.
    for (int i = 0; i < classifier.FoundCount(); ++i)
        group.Add(classifier.FoundAt(i).rect, classifier.FoundAt(i).code);
    return AddWholeNotes(k, group);
}

namespace {

void AddStemNote(CLocStem& stem, int nPosition, const CRect& head, bool bWhole)
{
    if (!bWhole) {
        stem.AddNote(nPosition, head);
        return;
    }
    stem.AddWholeNote(nPosition, head);
}

} // namespace

bool StemLists::AddGroup(int k, const StemNoteGroup& group, bool bWhole)
{
    if (group.count <= 0 || m_stems.empty() || k < 0 || k >= m_nStaves)
        return false;
    // count is a public field that callers can set without Add, so it is held to the array size
    // here.
    const int n = std::min(group.count, int(StemNoteGroup::kMaxNotes));
    const CRect& first = group.heads[0];
    const int w = first.Width();
    const int x = (first.left + first.right) / 2;
    auto& stems = m_stems[std::size_t(k)];
    for (auto& pStem : stems) {
        CLocStem& stem = *pStem;
        const int c = (stem.m_searchRect.left + stem.m_searchRect.right) / 2;
        // The first head alone places the whole group: a record takes it when the centres lie less
        // than two head widths apart. With a head 20 wide at x 100, a record centred at 139
        // matches and one at 140 does not. The first match in the list wins, even if a later
        // record is nearer.
        if (std::abs(c - x) >= 2 * w)
            continue;
        for (int i = 0; i < n; ++i) {
            // A position already in the record keeps its earlier note and box; the newcomer is
            // skipped. The call still returns true when each note was skipped this way.
            if (stem.HasNoteAt(group.positions[i]))
                continue;
            AddStemNote(stem, group.positions[i], group.heads[i], bWhole);
            // The count only grows while groups are merged, so a note near the stave can't lower
            // what a farther one set.
            stem.m_nLedgerCount =
                std::max<int>(stem.m_nLedgerCount, LedgerCount(group.positions[i], group.heads[i], k));
            if (IsEmptyStemBox(stem.m_secondRect))
                stem.m_secondRect = group.heads[i];
        }
        return true;
    }
    auto pStem = std::make_unique<CLocStem>(m_pRecognizer, 1);
    int highest = group.positions[0];
    for (int i = 0; i < n; ++i) {
        AddStemNote(*pStem, group.positions[i], group.heads[i], bWhole);
        highest = std::max(highest, group.positions[i]);
        pStem->m_nLedgerCount = LedgerCount(highest, group.heads[i], k);
        pStem->m_secondRect = group.heads[i];
    }
    stems.push_back(std::move(pStem));
    return true;
}

int StemLists::LedgerCount(int p, const CRect& head, int k) const
{
    const int limit = LedgerSearchLimit(p);
    if (limit == 0 || !m_pRecognizer)
        return 0;
    const StaveList* pList = m_pRecognizer->Staves();
    if (!pList || k < 0 || k >= pList->count || k >= kMaxStaves)
        return 0;
    const StaveRecord& stave = pList->records[k];
    LinesAtX lines{};
    // Slot 0 carries the x at which the stave lines are sampled, here the middle of the head, so
    // that a sloping stave is measured where the note stands.
    lines.w[0] = (head.left + head.right) / 2;
    GetStaveLinesAt(lines, stave);
    const int nLines = SampleLineCount(lines.w);
    if (nLines == 0)
        return 0;
    const double s = stave.w[kSwSpacing];
    CRect r = head;
    r.left -= r.Width() / 10;
    r.right += r.Width() / 10;
    // The search area runs from just inside the head to half a spacing short of the nearest stave
    // line, which keeps that line out of the count. With spacing 20, the top line at y 200 and a
    // head top at 150, it spans 156 to 190. A head close to the stave leaves an empty box and the
    // count is 0.
    if (p > 136) {
        r.bottom = int(StaveLineY(lines.w, 0) - 0.5 * s);
        r.top += int(0.3 * s);
    } else {
        r.top = int(StaveLineY(lines.w, nLines - 1) + 0.5 * s);
        r.bottom -= int(0.3 * s);
    }
    m_pRecognizer->ClipCRectToPage(r);
    if (IsEmptyStemBox(r))
        return 0;
    // The array has 24 entries because limit can reach 20.
    int ys[24] = {};
    int nCount = 0, nFirst = 0;
    CRect ledgerRect(0, 0, 0, 0);
    return FindLinePositions(*m_pRecognizer, r, lines, ys, limit, nCount, nFirst, ledgerRect, 0, 0);
}

void StemLists::SwapAndRebuild()
{
    // The eraser's runs are rebuilt after the swap, since they would otherwise still describe the
    // page as it was before it.
    m_pRecognizer->SwapSnapshot();
    if (m_pRecognizer->m_pEraser && m_pRecognizer->m_pEraser->IsBound())
        m_pRecognizer->m_pEraser->RebuildRuns();
}

bool StemLists::Commit()
{
    if (m_stems.empty() || !m_pRecognizer)
        return false;
    // The swap comes before Restore is built, so its destructor makes the matching second swap on
    // each way out. Finishing and merging therefore both work on the swapped page.
    SwapAndRebuild();
    // The working page comes back also when a full stave stops the commit.
    struct Restore
    {
        StemLists* p;
        ~Restore() { p->SwapAndRebuild(); }
    } restore{this};
    for (int k = 0; k < m_nStaves; ++k) {
        for (auto& pStem : m_stems[std::size_t(k)]) {
            try {
                FinishStem(k, *pStem);
            } catch (const CLocExc&) {
                // This stem only.
            }
        }
    }
    // Merging waits until the records of all staves have been handled, so it sees the inserted
    // stems together.
    for (int k = 0; k < m_nStaves; ++k)
        m_pRecognizer->MergeTouchingStems(k);
    return true;
}

// Thins out pairs of heads one position apart whose left edges nearly agree, as one head can be
// found both on a line and in the space beside it. Heads set clearly side by side, as in a real
// second, are kept.
void StemLists::RemoveSeconds(CLocStem& stem)
{
    stem.OrderNotes();
    for (bool again = true; again;) {
        again = false;
        for (int i = 0; i + 1 < kStemNotes && stem.m_pOrdered[i] && stem.m_pOrdered[i + 1]; ++i) {
            const StemNote& a = *stem.m_pOrdered[i];
            const StemNote& b = *stem.m_pOrdered[i + 1];
            if (std::abs(a.position - b.position) != 1 ||
                std::abs(a.headRect.left - b.headRect.left) >= a.headRect.Width() / 4)
                continue;
            // Position 128 is a line, so even positions are lines, and the note on the line goes.
            // Positions 130 and 131 with left edges 100 and 103 and a head width of 20 differ by
            // 3, under the limit of 5, so 130 is removed.
            const StemNote* pLine = (a.position & 1) == 0 ? &a : &b;
            stem.RemoveNote(int(pLine - stem.m_notes), true);
            again = true;
            // Removing a note changes the array behind a, b and m_pOrdered, so the scan leaves the
            // loop and starts again from the first pair.
            break;
        }
    }
}

void StemLists::FindDots(CLocStem& stem, CStaveParams& params)
{
    const double s = params.m_pStave ? params.m_pStave->w[kSwSpacing] : 0;
    if (s <= 0)
        return;
    const CRect& sr = stem.m_searchRect;
    // With spacing 20 and a right edge at 100 the first window spans x 106 to 124. After a dot the
    // next one starts at that dot's right edge and is 24 wide, so at most three dots are followed
    // rightwards and the first gap ends the search.
    int left = int(sr.right + 0.3 * s), right = int(sr.right + 1.2 * s);
    const int top = int(sr.top - 0.3 * s), bottom = sr.bottom;
    const int nMin = int(0.2 * s), nMax = int(0.7 * s);
    const int side = params.m_nHeight > 0 ? params.m_nHeight : int(4 * s);
    int dots = 0;
    CRect dotsRect(0, 0, 0, 0);
    while (dots < 3) {
        CRect window(left, top, right, bottom);
        m_pRecognizer->ClipCRectToPage(window);
        if (IsEmptyStemBox(window))
            break;
        ShortRect probe{std::int16_t(window.left), std::int16_t(window.top), std::int16_t(window.right),
                        std::int16_t(window.bottom)};
        ShortRect blob{};
        if (!RoundBlobFind(*m_pRecognizer, probe, nullptr, nullptr, nMin, nMax, 0, blob))
            break;
        const RectXYWH dot(blob.left, blob.top, blob.right - blob.left, blob.bottom - blob.top);
        if (!m_pRecognizer->IsDotAt(dot, side))
            break;
        ++dots;
        const CRect d = dot.ToCRect();
        // The first dot replaces the empty box; a union with it would stretch the result to the
        // page origin.
        dotsRect = IsEmptyStemBox(dotsRect) ? d : CRect(std::min(dotsRect.left, d.left), std::min(dotsRect.top, d.top),
                                                 std::max(dotsRect.right, d.right),
                                                 std::max(dotsRect.bottom, d.bottom));
        left = blob.right;
        right = int(blob.right + 1.2 * s);
    }
    stem.m_nDotCount = dots;
    stem.m_nDotsRight = dots > 0 ? 1 : 0;
    // The dots belong to the stem as a whole, but their count and common box are stored on its
    // first note.
    if (dots > 0 && stem.m_nNotes > 0)
        stem.m_notes[0].SetDots(dots, dotsRect);
}

void StemLists::FinishStem(int k, CLocStem& stem)
{
    CStaveParams& params = m_pRecognizer->GetStave(k).Params();
    RemoveSeconds(stem);
    // Notes touching a time signature or a clef are pieces of it (a digit's
    // loop, a clef's bowl beside the key's first flat).
    CRect search = stem.m_searchRect;
    // Returning here leaves the record out of the stave altogether, so none of its notes reach the
    // page.
    if (m_pRecognizer->HitsTimeSignature(search) || m_pRecognizer->HitsClef(search))
        return;
    // Notes in order, measured with the accidentals before them, with their
    // marks (the tenuto bits among them).
    stem.OrderNotes();
    stem.UpdateNoteRects();
    stem.FindAccidentals(params, 0);
    // This needs the accidental boxes that FindAccidentals has just stored in the notes.
    DropRestsOnAccidentals(stem);
    stem.UpdateDirection();
    stem.FindMarks(params);
    FindDots(stem, params);
    stem.DropTenutosOn(stem.m_secondRect, params);
    stem.UpdateBounds(true);
    // Insertion is last because the stave receives the stem in its present state; later changes to
    // the record would not be part of this step.
    InsertIntoStave(k, stem);
}

void StemLists::DropRestsOnAccidentals(const CLocStem& stem)
{
    if (!m_pRecognizer->m_pRests)
        return;
    for (int h = 0; h < stem.m_nNotes && h < kStemNotes; ++h) {
        const StemNote& note = stem.m_notes[h];
        if (note.accidental <= 0)
            continue;
        const CRect& a = note.accidentalRect;
        m_pRecognizer->m_pRests->DeleteItemsWhere(
            [&a](const CRect& r) { return CPageRecognizer::HalfOfEitherOn(r, a); });
    }
}

void StemLists::InsertIntoStave(int k, const CLocStem& stem)
{
    CLocStave& stave = m_pRecognizer->GetStave(k);
    int p = 0;
    // Stems run from right to left by left edge, and an equal edge goes behind those present. With
    // edges 300, 200 and 100, a new stem at 200 gets index 2.
    while (p < stave.StemCount() && stave.GetStem(p).m_stemRect.left >= stem.m_stemRect.left)
        ++p;
    try {
        stave.InsertStemAt(p, stem);
        if (m_pRecognizer->m_pBeams)
            m_pRecognizer->m_pBeams->ShiftStemIndexes(k, p, false);
    } catch (const CLocExc&) {
        // The insert is dropped.
    }
}

} // namespace bv
