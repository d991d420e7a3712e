// The stave objects of the page recognizer and the stem record: a stave
// holds its 256 stems inline (rightmost first), its wide stroke
// candidates, its head candidates and its stave parameters; a stem holds
// everything the note and beam searches attach to it.
#pragma once

#include "AfxGeometry.h"
#include "Recognition/RecogGeometry.h"
#include "Recognition/StaveParams.h"
#include "WinApi/TextEncoding.h"

#include <cstdint>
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
};

// One note head of a stem.
struct NoteRecord
{
    std::int32_t word0 = 0;
    std::int32_t value1 = 0;
    std::int32_t found = 0;
    CRect head{0, 0, 0, 0};
    // Non-zero: the head lies left of the stem.
    std::int32_t side = 0;
    std::int32_t filled = 0;
    double score = 0.0;
    // 128 the bottom line of a five-line stave, +1 per half space upwards.
    std::int32_t position = 0;
    CRect accidentalBox{0, 0, 0, 0};
    std::int32_t accidental = -1;
    std::int32_t accidentalValue = 0;
    std::int32_t dots = 0;
    CRect dotBox{0, 0, 0, 0};
    std::int32_t value2 = 0;
    std::uint8_t netCheck = 0;
    std::int32_t hollowLike = 0;
    CPageRecognizer* pRecognizer = nullptr;
};

constexpr int kStemNotes = 16;
constexpr int kStemTraceEntries = 56;
constexpr int kStemAttachments = 16;

struct StemTraceEntry
{
    CRect rect{0, 0, 0, 0};
    std::int64_t value = 0;
};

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
    // Throws CLocExc_BadNumNote outside 0..15.
    NoteRecord& GetNote(int i);

    std::int32_t m_nKind = 0;
    // Set when the record was copied into a stave.
    std::int32_t m_nTaken = 0;
    CRect m_stemRect{0, 0, 0, 0};
    CRect m_searchRect{0, 0, 0, 0};
    std::int32_t m_nValue = 0;
    CPageRecognizer* m_pRecognizer = nullptr;
    CRect m_workRects[4];
    // Upper end, lower end.
    BeamLine m_beams[2];
    StemTraceEntry m_trace[2][kStemTraceEntries];
    std::int32_t m_nTraceCount[2] = {0, 0};
    NoteRecord m_notes[kStemNotes];
    NoteRecord* m_pOrdered[kStemNotes] = {};
    std::int32_t m_nNotes = 0;
    CRect m_noteSearchRect{0, 0, 0, 0};
    CRect m_secondRect{0, 0, 0, 0};
    std::int32_t m_pair[2] = {1, 0};
    std::int32_t m_nCounter = 0;
    std::int32_t m_nMarks = 0;
    CRect m_markRect{0, 0, 0, 0};
    CRect m_attachments[kStemAttachments];
    // Bit k: slot k holds a symbol found beside the stem.
    std::int32_t m_nAttachFlags = 0;
    std::int32_t m_nSide = 1;
    std::int32_t m_nSideMark = 0;
    CRect m_sideMarkRect{0, 0, 0, 0};
    // Set once the stem was written into the page result.
    std::int32_t m_nEmitted = 0;
    std::uint8_t m_bFlag = 0;

private:
    void CopyFrom(const CLocStem& other);
};

constexpr int kStaveStems = 256;
constexpr int kStaveStrokes = 256;

// Seams of the stem code: writing one stem into the page result and the
// stem hit test. The stem code registers them; unset, stems are not
// written and hit nothing.
using StemEmitFn = void (*)(CLocStem& stem, CRecogPageResult& result, int nSlot, CStaveParams& params);
using StemHitFn = bool (*)(const CLocStem& stem, const CRect& rect);
void SetStemEmitter(StemEmitFn fn);
StemEmitFn GetStemEmitter();
void SetStemHitTest(StemHitFn fn);
StemHitFn GetStemHitTest();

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

    bool CrossesRect(const RectXYWH& r) const;
    bool IsRectWithinLines(const CRect& r, int nMargin) const;
    // (top line y, bottom line y) at column x.
    CPoint LineSpanAt(int x) const;
    int GapToLines(const RectXYWH& r) const;
    // The page result's system holding this stave, -1 beyond all systems.
    int SystemIndex(const CRecogPageResult& result) const;
    bool AnyStemHits(const CRect& r) const;
    void SortedStemList();
    NoteRecord* FindNoteNear(int x, int y);

    // The stave's record in the page's stave list; null without one.
    const StaveRecord* Record() const;

    CLocStem m_stems[kStaveStems];
    std::int32_t m_nStems = 0;
    RectXYWH m_strokes[kStaveStrokes];
    std::int32_t m_nStrokes = 0;
    std::vector<RectXYWH> m_headCandidates;
    std::vector<CLocStem*> m_sortedStems;
    CStaveParams m_params;
    CPageRecognizer* m_pRecognizer = nullptr;
    std::int32_t m_nIndex = 0;

private:
    void LinesAt(int x, LinesAtX& lines) const;
};

// The staff-position code of a point on a stave: 136 minus the staff
// position nearest to y at column x.
int PositionCodeAt(const StaveRecord& stave, int x, int y);

} // namespace bv
