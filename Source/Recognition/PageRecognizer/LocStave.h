// The stave objects of the page recognizer and the stem record: a stave
// holds its 256 stems inline (rightmost first), its wide stroke
// candidates, its head candidates and its stave parameters; a stem holds
// everything the note and beam searches attach to it.
#pragma once

#include "AfxGeometry.h"
#include "Recognition/PageRecognizer/RecogGeometry.h"
#include "Recognition/PageRecognizer/StaveParams.h"
#include "WinApi/TextEncoding.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace bv {

class CPageRecognizer;
class CRecogPageResult;

// A beam line at one end of a stem (plain record).
struct BeamLine
{
    explicit BeamLine(CPageRecognizer* pRecognizer = nullptr);
    BeamLine(const LineSegment& segment, CPageRecognizer* pRecognizer);

    std::int32_t valid = 0;
    CPoint start;
    CPoint end;
    std::int32_t thickness = 0;
    std::int32_t beamCount = 0;
    double slope = 0.0;
    double offset = 0.0;
    CPageRecognizer* pRecognizer = nullptr;

    // Every field but the recognizer back to 0.
    void Clear();
    // The line's y at column x (start point and slope).
    int YAt(int x) const;
    // Moves both ends along the line; an end whose x stays keeps its y.
    void SetSpan(int nX0, int nX1);
    void UpdateSlope();
    // Start left of end, thickness positive (a lower-edge trace moves up).
    void Normalize();
    // Re-fits the beam count of a stack to the stave's mean beam thickness.
    void RecountBeams(const CStaveParams& params);
    // Length-weighted slope and offset with the other line; the summed
    // length when both have one, else the other's.
    int BlendSlope(const BeamLine& other);
};

// y at column x of the line through the point with that slope.
int LineYAt(int x, const CPoint& point, double dSlope);
// Vertical distance of p from the line through q with that slope.
int LineDistance(const CPoint& p, const CPoint& q, double dSlope);

// One note head of a stem.
struct StemNote
{
    explicit StemNote(CPageRecognizer* pRec = nullptr) : pRecognizer(pRec) {}
    StemNote(CPageRecognizer* pRec, const CRect& rHead, int nPosition, int nAccidental, int nStaveOffset);

    // Back to the reset state (the recognizer stays).
    void Reset();
    // found = 1, position and head set, everything else reset.
    void SetFound(int nPosition, const CRect& rHead);
    void ClearAccidental();
    void SetAccidental(int nCode, const CRect& rect, int nExtra);
    void SetDots(int nCount, const CRect& rect);
    // Takes code and rectangle when the source has a code.
    void CopyAccidental(const StemNote& source);

    std::int32_t fromSolidNet = 0;
    // Non-zero while the note stands; 0 marks it for removal.
    std::int32_t found = 0;
    CRect headRect{0, 0, 0, 0};
    // 1: the head lies left of the stem.
    std::int32_t headLeft = 0;
    std::int32_t solid = 0;
    double score = 0.0;
    // 128 the bottom line of a five-line stave, +1 per half space upwards.
    std::int32_t position = 0;
    CRect accidentalRect{0, 0, 0, 0};
    std::int32_t accidental = -1;
    std::int32_t accidentalExtra = 0;
    std::int32_t dotCount = 0;
    CRect dotsRect{0, 0, 0, 0};
    // 0 own stave, -1 the stave above, +1 the stave below.
    std::int32_t staveOffset = 0;
    std::uint8_t firstSearch = 0;
    std::uint8_t unshifted = 0;
    std::int32_t testMark = 0;
    CPageRecognizer* pRecognizer = nullptr;
};
using NoteRecord = StemNote;

// A candidate note-head window along a stem.
struct NoteTry
{
    CRect window{0, 0, 0, 0};
    // 0 left of the stem, 1 right of it.
    std::int32_t side = 0;
    std::int32_t position = 0;
};

// The beams met at one end of a stem.
struct StemBeamEnd
{
    std::int32_t countLeft = 0;
    std::int32_t countRight = 0;
    // The beam met first.
    std::int32_t y0 = 0;
    std::int32_t lastLeft = 0;
    std::int32_t lastRight = 0;
    // Beam thickness plus gap: positive at the top end, negative at the bottom.
    std::int32_t step = 0;
    double slope = 0.0;
};

constexpr int kStemNotes = 16;
// A search fills at most this many; the last slot is kept for a whole note.
constexpr int kStemSearchNotes = 15;
constexpr int kStemTraceEntries = 56;
constexpr int kStemTries = 56;
constexpr int kStemAttachments = 16;

struct StemTraceEntry
{
    CRect rect{0, 0, 0, 0};
    std::int64_t value = 0;
};

class CBeamChunkData;
class CLocMgrGraceNotes;
class CStemCandidateFinder;
class PageEraser;

// The union of two rectangles; an empty one adds nothing.
CRect UniteRects(const CRect& a, const CRect& b);

// A stem candidate.
class CLocStem
{
public:
    explicit CLocStem(CPageRecognizer* pRecognizer = nullptr, int nKind = 0);
    // Copies every field; the ordered note pointers follow to this record's
    // own notes.
    CLocStem(const CLocStem& other);
    CLocStem& operator=(const CLocStem& other);

    // Back to the empty record (the recognizer stays).
    void Clear();
    // The stem's reset: notes, beams, marks, flag and rectangles emptied;
    // the extra candidates stay.
    void Reset();
    void SetRecognizer(CPageRecognizer* pRecognizer);
    // Throws CLocExc_BadNumNote outside 0..15.
    StemNote& GetNote(int i);
    // Throws CLocExc_BadNumNote outside the notes in use.
    void RemoveNote(int i, bool bUpdateOrder);
    // Removes the hollow notes (bKeepSolid) or the solid ones.
    void RemoveNotesOfKind(bool bKeepSolid);
    // Head counts per side and the notes in staff order.
    void OrderNotes();
    void UpdateNoteRects();
    void UpdateBounds(bool bRecomputeNotes);
    void UpdateDirection();
    bool HasNoteAt(int nPosition) const;
    void AddWholeNote(int nPosition, const CRect& rHead);
    // Fills the next free note with the position and head box; the stem and
    // search rectangles become the head box or grow by it.
    // CLocExc_NoEmptyNote when all 16 are used.
    void AddNote(int nPosition, const CRect& rHead);
    // The beam-stroke record of an end (0 top, 1 bottom).
    BeamLine& EndStroke(int nEnd);
    // Throws CLocExc_NotRecognizedBeam when that end has none.
    BeamLine& EndStrokeOrThrow(int nEnd);
    // An end stroke spanning several beams re-fits its beam count to the
    // stave's mean beam thickness.
    void AdjustEndStroke(int nEnd, CStaveParams& params);

    // --- beam ends ---
    // Records the first beam at an end and moves the stem end to it; 1 when
    // taken.
    int TestEndStrokeAt(int y, int nLeft, int nRight, int c, double dSlope, int nEnd);
    // Counts further beams beyond y0 at an end (the beam manager's count).
    void RefitEndStroke(int nEnd, CStaveParams& params);
    // Counts further beams inwards along the stem at an end that has one
    // beam on a side (the note search's count).
    void FindSecondaryBeams(int nEnd, CStaveParams& params);
    // 1 when that side (0 left, 1 right) has beams: the stem edge and the
    // span from y0 to the side's last beam.
    int EndStrokeSpan(int nEnd, int nSide, int* pX, int* pTop, int* pBottom) const;
    // 1 when k is below the side's count: the span of beam k.
    int BeamSlot(int nEnd, int nSide, int* pX, int* pTop, int* pBottom, int k) const;
    // The band the beams of an end cover on the stem (sides 0 left, 1
    // right, 2 both); empty without beams.
    RectXYWH BeamBand(int nEnd, int nSides) const;
    void ClearEndStroke(int nEnd);
    // Writes the stem and its notes into the page result.
    void EmitWithBeam(CRecogPageResult& result, int nSlot, int nStaveOffset, int nEnd, CBeamChunkData* pBeam);

    std::int32_t m_nKind = 0;
    // Set when the record was copied into a stave.
    std::int32_t m_nTaken = 0;
    // 1 once a note search succeeded (or the stem is a whole note's or a split's).
    std::int32_t m_nValid = 0;
    // Non-zero: the stem continues into a neighbouring stave.
    std::int32_t m_nStaveLink = 0;
    CRect m_stemRect{0, 0, 0, 0};
    // 0: heads at the bottom end (stem up); 1: heads at the top end.
    std::int32_t m_nDirection = 0;
    // The stem taken from a stroke; UpdateBounds makes it stem, notes,
    // dots, flag and the first mark together.
    CRect m_searchRect{0, 0, 0, 0};
    std::int32_t m_nValue = 0;
    CPageRecognizer* m_pRecognizer = nullptr;
    CRect m_workRects[4];
    // Top end, bottom end.
    StemBeamEnd m_beamEnds[2];
    // The beam strokes found at the top and at the bottom end.
    BeamLine m_beams[2];
    StemTraceEntry m_trace[2][kStemTraceEntries];
    std::int32_t m_nTraceCount[2] = {0, 0};
    NoteTry m_tries[kStemTries];
    std::int32_t m_nTries = 0;
    NoteTry m_extraCandidates[kStemTries];
    std::int32_t m_nExtraCandidates = 0;
    StemNote m_notes[kStemNotes];
    // The notes in staff order; null past the last.
    StemNote* m_pOrdered[kStemNotes] = {};
    std::int32_t m_nNotes = 0;
    CRect m_headsRect{0, 0, 0, 0};
    CRect m_notesRect{0, 0, 0, 0};
    std::int32_t m_nHasSolid = 1;
    std::int32_t m_nWhole = 0;
    std::int32_t m_nLeftHeads = 0;
    std::int32_t m_nRightHeads = 0;
    std::int32_t m_nLedgerCount = 0;
    CRect m_ledgerRect{0, 0, 0, 0};
    std::int32_t m_nDotCount = 0;
    std::int32_t m_nDotsRight = 0;
    CRect m_noteSearchRect{0, 0, 0, 0};
    CRect m_secondRect{0, 0, 0, 0};
    std::int32_t m_pair[2] = {1, 0};
    std::int32_t m_nCounter = 0;
    // The articulation marks: rectangle k for bit k of the mark bits.
    CRect m_attachments[kStemAttachments];
    std::int32_t m_nAttachFlags = 0;
    std::int32_t m_nSide = 1;
    std::int32_t m_nSideMark = 0;
    CRect m_sideMarkRect{0, 0, 0, 0};
    // 1 after a reset and when a flag was found.
    std::int32_t m_nFlagMark = 1;
    std::int32_t m_nFlagCount = 0;
    CRect m_flagRect{0, 0, 0, 0};
    // Set once the stem was written into the page result.
    std::int32_t m_nEmitted = 0;
    // The research mode: 1 during a later note search of the page.
    std::uint8_t m_bFlag = 0;

    // --- note search (NoteSearch.cpp, StemAttachments.cpp) ---
    // First wave: secondary beams, tries, extra candidates.
    void PrepareNoteSearch(CStaveParams& params);
    // The first search (research mode 0) and a later one (1); 1 when the
    // stem keeps notes. CLocExc_BadRect for an empty stem rectangle.
    int SearchNotes(CStaveParams& params);
    int SearchNotesAgain(CStaveParams& params);
    // The tries along the stem unless it has some; their number.
    int MakeNoteTries(CStaveParams& params);
    // The NoteheadsNet pass over the tries.
    void TestNoteTries(CStaveParams& params);
    // The SolidNoteheadsNet pass over the extra candidates.
    void TestExtraCandidates(CStaveParams& params);
    // The note passes, chord clean-up and ordering; the note count.
    int FindNoteHeads(CStaveParams& params);
    void CleanChord(CStaveParams& params);
    // Accidentals (the number found), augmentation dots and their summary.
    int FindAccidentals(CStaveParams& params, int nExtra);
    void FindDots(CStaveParams& params);
    void FindLooseDots(CStaveParams& params);
    void UpdateDotSummary();
    // 1 when dots under the rectangle were removed or trimmed.
    int DropDotsIn(const CRect& rect);
    // The articulation marks; 1 when some mark was found.
    int FindMarks(CStaveParams& params);
    // 1 when a tenuto lying on the rectangle (ledger lines) was dropped.
    int DropTenutosOn(const CRect& rect, const CStaveParams& params);
    bool FermataCovers(const CRect& rect) const;

    // --- end strokes, grace notes and page clean-up (GraceNotes.cpp, StemCleanup.cpp) ---
    // The beam strokes leaving the two ends; may move the stem's top or
    // bottom across a short break. With bCompare the thick-blob candidates
    // are weighed against them.
    void FindEndStrokes(CStaveParams& params, int bCompare);
    // The thick-blob candidates at the stem's two ends: not built yet.
    void FindThickBlobs(CPageRecognizer& rec, CStaveParams& params, BeamLine& top, BeamLine& bottom);
    // A grace note left of the stem stored in the manager (its item owns
    // the stem record built for it); 1 when stored.
    int FindGraceNote(CLocMgrGraceNotes& manager, CStaveParams& params);
    // Mode 0 the stem, flag, heads and accidentals; mode 1 only the
    // accidentals with an extra.
    void EraseFromPage(PageEraser& eraser, int nMode, CStaveParams& params);
    // The parts of the stem and its heads above and below the stave lines,
    // copied from the source page into the target (packed 1-bit pages of
    // the same size).
    void CopyOutsideParts(BITMAPINFOHEADER* pTarget, const BITMAPINFOHEADER* pSource, CStaveParams& params);

    // --- stem checks, conflicts and splitting (StemChecks.cpp) ---
    // The last tests and trimming of the stem after its searches, with the
    // mark search; 1 when the stem must go.
    int FinalCheck(CStaveParams& params);
    // Removes heads on the wrong side of the stem and repeated or same-side
    // seconds; with marks (one per note slot) a head marked 0 is spared.
    // 1 when heads were removed.
    int DropWrongSideHeads(const int* pMarks = nullptr);
    // 0-2: how well the heads fit the stem's shape.
    int Plausibility(const CStaveParams& params, const CLocStem& other) const;
    // Shortens the stem to [nTop, nBottom) and drops the heads it no longer
    // covers; 1 when heads were removed.
    int TrimTo(int nTop, int nBottom);
    // Whether the stem carries two voices.
    bool NeedsSplit(const CStaveParams& params) const;
    // Moves the lower voice with the bottom end's beams to the new stem.
    // CLocExc_NoEmptyNote when the new stem is full.
    void Split(CLocStem& added);
    // The split of a stem with solid and hollow heads.
    void SplitByFill(CLocStem& added);

private:
    int RunNoteSearch(CStaveParams& params);
    void CopyFrom(const CLocStem& other);
};

constexpr int kStaveStems = 256;
constexpr int kStaveStrokes = 256;

// A stave's 256 stem records. A record is 7 kB and a stave holds a few
// dozen stems, so the records are made in blocks of 16 when first reached;
// a record not reached yet is an empty one of the stave's recognizer.
class StaveStemTable
{
public:
    explicit StaveStemTable(CPageRecognizer* pRecognizer) : m_pRecognizer(pRecognizer) {}
    StaveStemTable(const StaveStemTable&) = delete;
    StaveStemTable& operator=(const StaveStemTable&) = delete;

    CLocStem& operator[](int i) const
    {
        std::unique_ptr<Block>& pBlock = m_blocks[std::size_t(i / kBlockStems)];
        if (!pBlock)
            pBlock = MakeBlock();
        return (*pBlock)[std::size_t(i % kBlockStems)];
    }

private:
    static constexpr int kBlockStems = 16;
    using Block = std::array<CLocStem, kBlockStems>;
    std::unique_ptr<Block> MakeBlock() const;

    CPageRecognizer* m_pRecognizer = nullptr;
    mutable std::array<std::unique_ptr<Block>, kStaveStems / kBlockStems> m_blocks;
};

// Writes a stem without a beam into the page result: its EmitWithBeam.
void EmitStemAlone(CLocStem& stem, CRecogPageResult& result, int nSlot, CStaveParams& params);

class CLocStave
{
public:
    CLocStave(CPageRecognizer* pRecognizer, int nIndex);
    CLocStave(const CLocStave&) = delete;
    CLocStave& operator=(const CLocStave&) = delete;

    int StemCount() const { return m_nStems; }
    int Index() const { return m_nIndex; }
    CStaveParams& Params() { return m_params; }
    const CStaveParams& Params() const { return m_params; }

    // Any record 0..255; CLocExc_BadNumStem otherwise.
    CLocStem& GetStem(int i);
    // 0 <= p <= min(count, 255) and room left; CLocExc_BadNumStem otherwise.
    void InsertStemAt(int p, const CLocStem& stem);
    // Keeps the order of decreasing left edge; drops the stem when 255 or
    // more are held. Marks the copy and the source taken.
    void AddStemSorted(CLocStem& stem);
    void RemoveStemAt(int p);
    // The finders' strokes of the stave: the wide ones become thick strokes
    // (at most 256), the narrow ones stem candidates (CLocExc_NoEmptyStem
    // when the stems are full).
    void TakeStrokes(const CStemCandidateFinder& narrow, const CStemCandidateFinder& wide);

    bool CrossesRect(const RectXYWH& r) const;
    bool IsRectWithinLines(const CRect& r, int nMargin) const;
    // (top line y, bottom line y) at column x.
    CPoint LineSpanAt(int x) const;
    int GapToLines(const RectXYWH& r) const;
    // The page result's system holding this stave, -1 beyond all systems.
    int SystemIndex(const CRecogPageResult& result) const;
    bool AnyStemHits(const CRect& r) const;
    // The stem's bounds (stem, heads, accidentals, dots, flag) intersect r;
    // shared edges do not count.
    bool StemHits(const CLocStem& stem, const CRect& r) const;
    void SortedStemList();
    StemNote* FindNoteNear(int x, int y);

    // The stave's record in the page's stave list; null without one.
    const StaveRecord* Record() const;

    StaveStemTable m_stems;
    std::int32_t m_nStems = 0;
    RectXYWH m_strokes[kStaveStrokes];
    std::int32_t m_nStrokes = 0;
    std::vector<RectXYWH> m_headCandidates;
    std::vector<CLocStem*> m_sortedStems;
    CStaveParams m_params;
    CPageRecognizer* m_pRecognizer = nullptr;
    std::int32_t m_nIndex = 0;

    // --- note search ---
    // The head-and-stem rectangle of a solid note whose width is nearest
    // the stave's mean; empty without solid notes.
    RectXYWH TypicalNoteRect(CPageRecognizer* pRecognizer, CStaveParams& params) const;

private:
    void LinesAt(int x, LinesAtX& lines) const;
};


} // namespace bv
