// The whole-note search over the page: inside the components the candidate
// dispatcher hands over (merged, clipped to the staves) and along the
// ledger lines above and below each stave where no note head stands. A
// place is taken where a ring test on the run-length page passes and the
// whole-note net of a line or of a space answers 97; the notes found are
// grouped into chords and added to the provisional stem lists.
#pragma once

#include "AfxGeometry.h"
#include "WinApi/TextEncoding.h"

#include <vector>

namespace bv {

class CPageRecognizer;
class StemLists;

// A whole note: its ring window, its position code (136 - p for the staff
// position p counted in half spaces from the top line) and its stave.
struct WholeNoteHit
{
    RectXYWH rect;
    int position = 0;
    int stave = 0;
};

// The ring windows of one place are kept in a table of this many entries;
// a wider place is searched over its first entries only.
constexpr int kWholeNoteWindows = 10000;

// Drops the hits lying in a word of the page's text: the letters of a
// tempo word over the stave pass the ledger and ring tests.
void DropWholeNotesInWords(const CPageRecognizer& rec, std::vector<WholeNoteHit>& results);

class WholeNotePass
{
public:
    WholeNotePass(CPageRecognizer* pRecognizer, void* pDispatcher);

    void AddCandidate(const RectXYWH& rect) { m_candidates.push_back(rect); }
    void Run(std::vector<WholeNoteHit>& results);

    void SearchCandidates(std::vector<WholeNoteHit>& results);
    void MergeCandidates(const std::vector<RectXYWH>& candidates, std::vector<RectXYWH>& merged) const;
    void ClipToStaves(const std::vector<RectXYWH>& merged, std::vector<RectXYWH>& clipped) const;
    // A barline strictly inside the x range of a and b together, meeting
    // their rows (the barline manager's items, then the page's table).
    bool BarlineBetween(const RectXYWH& a, const RectXYWH& b) const;

    void SearchLedgerLines(std::vector<WholeNoteHit>& results);
    void SearchLedgerGroup(const std::vector<RectXYWH>& group, int nStave, std::vector<WholeNoteHit>& results);
    void SearchLedgerLevel(std::vector<RectXYWH>& stretches, int nStave, int nPosition,
                           std::vector<WholeNoteHit>& results);

    CPageRecognizer* m_pRecognizer = nullptr;
    void* m_pDispatcher = nullptr;
    std::vector<RectXYWH> m_candidates;
};

void TestWholeNoteAt(CPageRecognizer& rec, const RectXYWH& rect, std::vector<WholeNoteHit>& results);
// The levels of a ledger group (nearest the stave first): each segment,
// the row halfway to the next, and a row beyond the last.
void BuildLedgerLevels(const CPageRecognizer& rec, const std::vector<RectXYWH>& group, int nStave,
                       std::vector<RectXYWH>& levels);
void TestWholeNoteAtLevel(CPageRecognizer& rec, const RectXYWH& stretch, int nStave, int nPosition,
                          std::vector<WholeNoteHit>& results);
// Slide the ring window over a place at staff position p of stave k.
void FindWholeNoteOnLine(CPageRecognizer& rec, const RectXYWH& place, int nStave, int nPosition,
                         std::vector<WholeNoteHit>& results);
void FindWholeNoteOnSpace(CPageRecognizer& rec, const RectXYWH& place, int nStave, int nPosition,
                          std::vector<WholeNoteHit>& results);
bool IsRingOnLine(const CPageRecognizer& rec, const RectXYWH& window);
// Found with the score (the mean per mille of the side bands).
bool RateRingOnSpace(const CPageRecognizer& rec, const RectXYWH& window, int& nScore);

// Erases the stem and its heads from the working page where they lie above
// the stave's top line or below its bottom line.
class CLocStem;
class CStaveParams;
class PageEraser;
void EraseStemOutsideStave(const CLocStem& stem, PageEraser& eraser, const CStaveParams& params);

// Groups the results into chords (one stave, one x within the first's
// width, different positions) and adds them to the stem lists; the results
// are used up.
void FeedWholeNotes(std::vector<WholeNoteHit>& results, StemLists& lists);

} // namespace bv
