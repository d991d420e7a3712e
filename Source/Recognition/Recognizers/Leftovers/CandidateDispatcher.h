// The candidate dispatcher: the black shapes of the page that earlier
// passes left are cut into component boxes (by column steps, row bands,
// dense columns and row boxes, touching boxes merged) and each box is
// offered in a fixed order to the recognisers of stemless symbols: rests,
// whole notes, wavy vertical lines (arpeggio pieces), dynamic and pedal
// marks, measure repeats; pairs of boxes are tried together, the whole-note
// search runs over the boxes left, and later passes try rests with the net
// and trills with the trill test and drop boxes lying in text areas. A flag
// word chooses the regions and the recognisers.
#pragma once

#include "AfxGeometry.h"
#include "Recognition/Recognizers/Marks/SimileDetector.h"
#include "WinApi/TextEncoding.h"
#include "Recognition/PageStructure/StaveList.h"

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace noveral {
class Image;
}

namespace bv {

class CPageRecognizer;
class CRleImage;
class CRestRecognizer;
class CWholeNoteClassifier;
class CDynamicRecognizer;
class IScoreProgress;
struct RlePageInfo;
// The stem-group pass's per-stave lists of whole-note stems.
class WholeNoteStemLists;

enum DispatchFlag : std::uint32_t
{
    kDispatchStaveBands = 0x1,
    kDispatchOutsideStaves = 0x2,
    kDispatchRests = 0x4,
    kDispatchWholeNotes = 0x8,
    kDispatchVerticalSegments = 0x10,
    kDispatchDynamics = 0x40,
    kDispatchSimile = 0x80,
    kDispatchPairs = 0x4000,
};
// The page dispatch: regions outside the staves, dynamic marks, pairs.
constexpr std::uint32_t kPageDispatchFlags = 0xC042;
// The stem-group dispatch clears these: the page dispatch looked for the
// dynamic marks already, and outside the staves only.
constexpr std::uint32_t kStemGroupClearedFlags = 0x20 | kDispatchDynamics;
// Recognition option: text recognition.
constexpr unsigned kSettingRecognizeText = 515;

// The stave whose middle line (at its first and last sample) is nearest to
// the rectangle's centre; 0 without staves.
int NearestStaveOf(const StaveList& staves, const CRect& r);

// A component box, right and bottom exclusive, and whether a recogniser
// has taken it.
struct CandidateBox
{
    std::int16_t left = 0;
    std::int16_t top = 0;
    std::int16_t right = 0;
    std::int16_t bottom = 0;
    bool taken = false;

    CRect Rect() const { return CRect(left, top, right, bottom); }
};

// Boxes by cells of a grid over their top left corners, each cell's in the
// boxes' order. A box b whose union with box a fits in a square of side s
// has its corner in [a.right - s, a.left + s] x [a.bottom - s, a.top + s]
// (when b is not inverted), so in a cell of side s that such a corner
// meets. Inverted boxes are near every box.
class CandidateBoxCorners
{
public:
    CandidateBoxCorners(const std::vector<CandidateBox>& boxes, int nSide);

    // In ascending order, every box after box j whose union with box a can
    // fit in a square of the grid's side, and some that cannot.
    void After(int j, const CandidateBox& a, std::vector<int>& out) const;

private:
    std::int64_t Cell(int v) const;
    static std::int64_t Key(std::int64_t cx, std::int64_t cy) { return (cy << 32) + cx; }

    int m_nSide;
    std::vector<std::pair<std::int64_t, int>> m_cells;
    std::vector<int> m_inverted;
};

class CLocCandidateDispatcher
{
public:
    static constexpr int kFirstBoxRoom = 1000;
    static constexpr int kBoxGrowth = 200;

    // Flags start as all ones.
    CLocCandidateDispatcher(CRleImage* pRle, const noveral::Image* pImages, const RlePageInfo& page,
                            StaveList* pStaves, CPageRecognizer* pRec, WholeNoteStemLists* pLists);
    ~CLocCandidateDispatcher();
    CLocCandidateDispatcher(const CLocCandidateDispatcher&) = delete;
    CLocCandidateDispatcher& operator=(const CLocCandidateDispatcher&) = delete;

    // Labels and classifies, with two progress steps; nothing on a page
    // without staves.
    void Run(IScoreProgress* pProgress);
    void LabelComponents();
    void ClassifyAll(IScoreProgress* pProgress);
    // (left, top, right - left + 1, bottom - top + 1) of every box.
    void ExportRects(std::vector<RectXYWH>& list) const;
    // The stave whose middle line is nearest; 0 without staves.
    int NearestStave(const CRect& r) const;

    // Cutting, region by region (right and bottom exclusive, on the page).
    void CutColumns(const CRect& region, int nLimit);
    void CutRows(const CRect& r);
    void CutDenseColumns(const CRect& r);
    void CutBoxes(const CRect& r);
    // Merges the box with touching boxes (cascading) and appends the
    // result; true when a merge happened.
    bool MergeTouching(CandidateBox b);
    static bool Touches(const CandidateBox& a, const CandidateBox& b);

    bool ClassifyComponent(CRect& r);
    bool PairPass(int nSpacing, IScoreProgress* pProgress);
    bool CanPair(int j, int k, int nLimit) const;
    void Compact();
    void RemoveBox(int i);
    int BoxCount() const { return int(m_boxes.size()); }
    const CandidateBox& Box(int i) const { return m_boxes[std::size_t(i)]; }
    void AddBox(const CandidateBox& b) { m_boxes.push_back(b); }

    CRleImage* m_pRle = nullptr;
    const noveral::Image* m_pImages = nullptr;
    std::vector<std::int16_t> m_columns;
    std::vector<std::int16_t> m_rowsA;
    std::vector<std::int16_t> m_columnsB;
    std::vector<std::int16_t> m_rowsB;
    std::int32_t m_nPageWidth = 0;
    std::int32_t m_nPageHeight = 0;
    std::uint32_t m_nFlags = 0xFFFFFFFFu;
    std::vector<CandidateBox> m_boxes;
    StaveList* m_pStaves = nullptr;
    CRect m_pageRect;
    std::unique_ptr<CRestRecognizer> m_pRest;
    std::unique_ptr<CWholeNoteClassifier> m_pWhole;
    std::unique_ptr<CDynamicRecognizer> m_pDynamic;
    CPageRecognizer* m_pRec = nullptr;
    SimileDetector m_simile;
    WholeNoteStemLists* m_pLists = nullptr;

private:
    // A buffer of at least n counts, reallocated to exactly n when n
    // reaches its size.
    static std::int16_t* Need(std::vector<std::int16_t>& buffer, int n);
    int StaveCount() const;
    bool RestAbsorb(CRect& r, int nStave, int nValue);
    bool MeasureRepeat(CRect& r, int nStave);
    void RemoveShapeCandidates();
    void NetPasses();
    // Step 7's candidates: the whole-note search over the boxes, its notes
    // fed into the whole-note lists and its rectangles handed back; false
    // when it found none.
    bool CollectShapeCandidates(std::vector<RectXYWH>& candidates);
    // Whether r lies on a head of the whole notes this run found so far.
    bool MeetsPendingHead(const CRect& r) const;
    // A wavy vertical line piece (r tightened) goes to the page's arpeggio
    // pieces; true when r is one.
    bool TakeVerticalSegment(CRect& r, int nStave, int nLimit);
    // Whether the rectangle lies in a word of text of the stave.
    bool InTextArea(const CRect& r, int nStave) const;
    // Each box left is offered to the recognizer's digit list; a digit it
    // takes leaves the boxes.
    void OfferDigits();
};

// The first dispatch of a page (flags 0xC042, no whole-note lists).
void RunPageCandidateDispatch(CPageRecognizer& rec, const RlePageInfo& page, StaveList* pStaves,
                              IScoreProgress* pProgress);

} // namespace bv
