// The global key-signature recognisers: one class family that scans every
// stave from its left end for a run of two to seven accidentals at the
// staff positions a key signature of one clef uses, and writes one
// candidate per run. Sharps and naturals are found as pairs of vertical
// strokes by probe templates over column strips; flats from the stave's
// sign rectangles by geometric tests. Every accidental is confirmed by the
// musical-symbols net (120 sharp, 121 flat, 122 natural).
//
// Staff positions: half spaces down from the top line (0 the top line, 8
// the bottom line of five). Clef kinds: 0 treble, 1 bass, 2 tenor, 3 alto,
// 4 a C clef without key positions, 5 soprano.
#pragma once

#include "Recognition/PageRecognizer/RecogGeometry.h"
#include "Recognition/PageStructure/RleImage.h"
#include "Recognition/PageStructure/StaveList.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace bv {

class CPageRecognizer;
class CLocStave;

constexpr int kKeySigRects = 7;
constexpr int kKeySigGroupCandidates = 128;
constexpr int kNetLabelSharp = 120;
constexpr int kNetLabelFlat = 121;
constexpr int kNetLabelNatural = 122;

enum KeyAccidentalKind : std::int32_t
{
    kKeyAccSharps = 0,
    kKeyAccFlats = 1,
    kKeyAccNaturals = 2,
};

struct KeySignatureCandidate
{
    std::int32_t stave = 0;
    std::int32_t clefKind = 0;
    std::int32_t kind = 0;
    RectXYWH rects[kKeySigRects];
    std::int32_t count = 0;
    std::int32_t spare = 0;

    // The union of the first count rectangles.
    RectXYWH Bounds() const;
};

// Seven positions of the accidentals of a kind (sharps 0, flats 1) and
// clef kind; out is left alone for combinations without a table.
void GetAccidentalPositions(int nKind, int nClefKind, std::int32_t* pOut);

struct ProbeTemplate
{
    struct Probe
    {
        std::int32_t position = 0;
        std::int32_t threshold = 0; // per mille
        std::uint8_t atLeast = 0;
    };
    static constexpr int kMaxProbes = 20;

    Probe probes[kMaxProbes];
    std::int32_t count = 0;
    std::int32_t position = 0;

    // Nothing happens once 20 are stored.
    void Add(int nPosition, int nThreshold, bool bAtLeast);
};

// A stroke box pair of a two-stroke accidental.
struct StrokePair
{
    RectXYWH left;
    RectXYWH right;
};

// Whether ink * 1000 / area (ink >= 0, area > 0, the quotient truncated)
// is at least, or at most, the per mille threshold; without dividing.
inline bool InkPerMilleAtLeast(int nInk, int nArea, int nThreshold)
{
    return std::int64_t(nInk) * 1000 >= std::int64_t(nThreshold) * nArea;
}
inline bool InkPerMilleAtMost(int nInk, int nArea, int nThreshold)
{
    return std::int64_t(nInk) * 1000 < (std::int64_t(nThreshold) + 1) * nArea;
}

// The geometry of one stave as the recognisers read it: line spacing,
// ends, the line ys at a column and black counts of the run-length page.
class KeyStaveView
{
public:
    KeyStaveView(CPageRecognizer& rec, CLocStave& stave);

    bool Valid() const { return m_pRecord != nullptr; }
    int Spacing() const { return m_nSpacing; }
    int Left() const { return m_nLeft; }
    int Right() const { return m_nRight; }
    int Index() const;
    CLocStave& Stave() const { return m_stave; }
    CPageRecognizer& Rec() const { return m_rec; }

    // The stave's lines at column x.
    void LinesAt(int x, LinesAtX& lines) const;
    static int Y(const LinesAtX& lines, int p);
    // Black pixels of columns [x, x + w) in rows [top, bottom); 0 for an
    // empty or outside range.
    int Black(int x, int w, int nTop, int nBottom) const;
    // The same of column x alone.
    int ColumnBlack(int x, int nTop, int nBottom) const;

private:
    CPageRecognizer& m_rec;
    CLocStave& m_stave;
    const StaveRecord* m_pRecord = nullptr;
    // The probes of neighbouring columns ask for the same columns again
    // and again; the page does not change while a view lives.
    mutable ColumnCountCache m_columnCounts;
    // The lines of the columns Left() to Right(), each taken when first
    // asked for (not cleared before).
    mutable std::unique_ptr<LinesAtX[]> m_lines;
    mutable std::vector<std::uint8_t> m_known;
    int m_nSpacing = 0;
    int m_nLeft = 0;
    int m_nRight = 0;
};

class KeySignatureRecognizer
{
public:
    explicit KeySignatureRecognizer(CPageRecognizer& rec) : m_rec(rec) {}
    virtual ~KeySignatureRecognizer() = default;
    KeySignatureRecognizer(const KeySignatureRecognizer&) = delete;
    KeySignatureRecognizer& operator=(const KeySignatureRecognizer&) = delete;

    // Every stave in order; the candidate count (at most 128 are written).
    virtual int RecognizeAllStaves(KeySignatureCandidate* pCandidates);
    // Writes from index first on; the index after the last written.
    virtual int RecognizeStave(CLocStave& stave, KeySignatureCandidate* pCandidates, int nFirst);
    virtual void ResetCandidate(KeySignatureCandidate&) {}
    virtual bool FindFirstAccidentals(KeyStaveView&, int, KeySignatureCandidate&) { return false; }
    virtual void FindFurtherAccidentals(KeyStaveView&, KeySignatureCandidate&) {}

    CPageRecognizer& Recognizer() const { return m_rec; }

protected:
    // The musical-symbols net's best label for the rectangle; 0 without a
    // net or outside the page.
    int ClassifyLabel(const RectXYWH& rect) const;

    CPageRecognizer& m_rec;
};

class SharpSignatureRecognizer : public KeySignatureRecognizer
{
public:
    using KeySignatureRecognizer::KeySignatureRecognizer;

    int RecognizeStave(CLocStave& stave, KeySignatureCandidate* pCandidates, int nFirst) override;
    virtual void BuildProbeTemplates(ProbeTemplate*) {}
    virtual void GetStaffPositions(std::int32_t*) {}
    virtual bool CheckFirstPair(KeyStaveView&, const StrokePair&, const StrokePair&) { return false; }

    // The x where the template fits first in [start, start + width), -1.
    static int FindStrokeColumn(const KeyStaveView& view, int nStart, int nWidth, const ProbeTemplate& t);
    static bool MeasureStrokeBoxes(const KeyStaveView& view, int x, int p, StrokePair& pair);
    static bool CheckStrokeBalance(const KeyStaveView& view, const RectXYWH& leftBox, const RectXYWH& rightBox);
    static bool CheckInkAtPosition(const KeyStaveView& view, const StrokePair& pair, int p, int nLimit, int nMargin);
    // The sharp's rectangle, empty unless the net says sharp.
    RectXYWH ClassifySharp(const KeyStaveView& view, const StrokePair& pair, int p) const;
    void FindFurtherSharps(const KeyStaveView& view, const StrokePair& first, const StrokePair& second,
                           KeySignatureCandidate& candidate, const ProbeTemplate* pTemplates,
                           const std::int32_t* pPositions) const;
};

// The centre column of the stroke near x at position p.
int RefineStrokeColumn(const KeyStaveView& view, int x, int p);

class TrebleSharpSignatureRecognizer : public SharpSignatureRecognizer
{
public:
    using SharpSignatureRecognizer::SharpSignatureRecognizer;
    void ResetCandidate(KeySignatureCandidate& c) override;
    void BuildProbeTemplates(ProbeTemplate* pTemplates) override;
    void GetStaffPositions(std::int32_t* pPositions) override;
    bool CheckFirstPair(KeyStaveView& view, const StrokePair& first, const StrokePair& second) override;
};

class BassSharpSignatureRecognizer : public SharpSignatureRecognizer
{
public:
    using SharpSignatureRecognizer::SharpSignatureRecognizer;
    void ResetCandidate(KeySignatureCandidate& c) override;
    void BuildProbeTemplates(ProbeTemplate* pTemplates) override;
    void GetStaffPositions(std::int32_t* pPositions) override;
    bool CheckFirstPair(KeyStaveView& view, const StrokePair& first, const StrokePair& second) override;
};

// One test of a flat table: covers (c) or holds (h) at a position, with
// the expected answer.
struct FlatTest
{
    std::int8_t position = 0;
    std::int8_t holds = 0;
    std::int8_t expected = 0;
};

struct FlatTable
{
    FlatTest always[10];
    std::int32_t alwaysCount = 0;
    FlatTest apart[11];
    std::int32_t apartCount = 0;
};

class FlatSignatureRecognizer : public KeySignatureRecognizer
{
public:
    FlatSignatureRecognizer(CPageRecognizer& rec, int nClefKind);

    void ResetCandidate(KeySignatureCandidate& c) override;
    bool FindFirstAccidentals(KeyStaveView& view, int nStart, KeySignatureCandidate& candidate) override;
    void FindFurtherAccidentals(KeyStaveView& view, KeySignatureCandidate& candidate) override;

    // The leftmost sign rectangle in (start, start + width) passing the
    // table; false when none. pIndex gets its index in the stave's list.
    bool FindFlatCandidate(const KeyStaveView& view, int nStart, int nWidth, const FlatTable& table,
                           const RectXYWH* pPrevious, const RectXYWH* pAbove, RectXYWH& out, int* pIndex) const;
    // The flat's box at position p from sign rectangle nSign, empty when
    // the net confirms none.
    RectXYWH ClassifyFlat(const KeyStaveView& view, int p, int nSign, bool bCheckBelow) const;

    const FlatTable& Table(int k) const { return m_tables[k]; }
    int ClefKind() const { return m_nClefKind; }

protected:
    void BuildFlatTables();

    std::int32_t m_nClefKind = 0;
    std::int32_t m_positions[kKeySigRects] = {-1, -1, -1, -1, -1, -1, -1};
    FlatTable m_tables[kKeySigRects];
};

class TrebleFlatSignatureRecognizer : public FlatSignatureRecognizer
{
public:
    explicit TrebleFlatSignatureRecognizer(CPageRecognizer& rec);
    int RecognizeStave(CLocStave& stave, KeySignatureCandidate* pCandidates, int nFirst) override;

private:
    FlatTable m_trebleTables[kKeySigRects];
};

// Sign-rectangle tests at staff position p.
bool SignCovers(const KeyStaveView& view, const RectXYWH& r, int p);
bool SignHolds(const KeyStaveView& view, const RectXYWH& r, int p);
bool PassesFlatTests(const KeyStaveView& view, const RectXYWH& r, const FlatTest* pTests, int n);
// Ink just above the line of even position p right of the mark r.
bool CheckFlatOnLine(const KeyStaveView& view, int p, const RectXYWH& box, const RectXYWH& r);

// Stroke-pair helpers of the C-clef sharps and the naturals.
ProbeTemplate BuildCClefSharpTemplate(int p);
ProbeTemplate BuildNaturalTemplate(int p, int nLeftStroke, bool bRestrict);
// Both boxes empty when no left stroke; the right one empty when no right
// stroke stands in its window.
StrokePair FindStrokePair(const KeyStaveView& view, int nStart, int nWidth, const ProbeTemplate& leftTemplate,
                          const ProbeTemplate& rightTemplate);
bool CheckStrokesCentred(const KeyStaveView& view, const StrokePair* pPairs, const std::int32_t* pPositions);
bool CheckNaturalStrokes(const KeyStaveView& view, const StrokePair* pPairs, int p1, int p2);

class CClefSharpSignatureRecognizer : public SharpSignatureRecognizer
{
public:
    using SharpSignatureRecognizer::SharpSignatureRecognizer;
    ~CClefSharpSignatureRecognizer() override = default;

    int RecognizeStave(CLocStave& stave, KeySignatureCandidate* pCandidates, int nFirst) override;
    bool FindFirstAccidentals(KeyStaveView& view, int nStart, KeySignatureCandidate& candidate) override;
    void FindFurtherAccidentals(KeyStaveView& view, KeySignatureCandidate& candidate) override;
    bool CheckFirstPair(KeyStaveView& view, const StrokePair& first, const StrokePair& second) override;

    // The clef kind whose position list is scanned.
    void SetClefKind(int nClefKind);

private:
    std::int32_t m_positions[kKeySigRects] = {-1, -1, -1, -1, -1, -1, -1};
};

class NaturalSignatureRecognizer : public KeySignatureRecognizer
{
public:
    using KeySignatureRecognizer::KeySignatureRecognizer;

    int RecognizeStave(CLocStave& stave, KeySignatureCandidate* pCandidates, int nFirst) override;
    // The last column of pair 2's left box, -1 when none.
    int FindFirstNaturals(KeyStaveView& view, int nStart, KeySignatureCandidate& candidate, int p1, int p2) const;
    void FindFurtherNaturals(KeyStaveView& view, int x, const std::int32_t* pSequence,
                             KeySignatureCandidate& candidate) const;
    RectXYWH ClassifyNatural(const KeyStaveView& view, const StrokePair& pair, int p) const;
    // Over candidates [first, end); the new end.
    static int RemoveOverlappingNaturals(KeySignatureCandidate* pCandidates, int nFirst, int nEnd);

    static const std::int32_t kSequences[8][kKeySigRects];
};

} // namespace bv
