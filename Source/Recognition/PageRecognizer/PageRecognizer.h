// The working context of one recognition worker, reused page after page.
// Its page part holds resolution and units, the page's working tables, the
// run-length page and the page's text engine; staff detection (FindStaves
// and the stave building, refinement and system steps) runs on it. Its
// locator part holds what the symbol passes share: the 64 stave slots with
// their stems, the locator managers, the pedal and dynamic symbols and the
// working-page eraser. It is reset at the end of every page.
#pragma once

#include "Recognition/Recognizers/Marks/Arpeggios.h"
#include "Recognition/Recognizers/Marks/DigitCandidates.h"
#include "Recognition/Managers/LocManagers.h"
#include "Recognition/PageRecognizer/LocStave.h"
#include "Recognition/Recognizers/Lines/OctaveLines.h"
#include "Recognition/PageRecognizer/PageEraser.h"
#include "Recognition/PageStructure/RleImage.h"
#include "Recognition/PageStructure/StaveList.h"
#include "Recognition/Passes/StemCandidates.h"
#include "Recognition/PageRecognizer/TextAreas.h"
#include "Recognition/ocr/TextOcr.h"

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace noveral {
class Noveral;
class Image;
}

namespace bv {

class CTextOcr;
class CRecogThread;
class CComponentFinder;
class IScoreProgress;
class CRecogPageResult;
class CPageRecognizer;
class CLocLineSymbols;
struct ColumnRunWork;
struct ClefWork;
struct ZoneRecord;
struct RecogPageRequest;
class CImage;
int FindMeasureColumnRuns(CPageRecognizer& rec, const StaveRecord& stave, ColumnRunWork& work, const ZoneRecord& zones);
// The symbol-data lists that feed the nets; the symbol driver's.
struct NetSymbolLists;

constexpr int kStaveSlots = 64;
constexpr int kDynamicSymbols = 13;
enum DynamicSlot : int
{
    kDynPPPP, kDynPPP, kDynPP, kDynP, kDynMP, kDynFP, kDynMF, kDynF, kDynFF, kDynFFF, kDynFFFF, kDynSF, kDynSFZ
};

// One barline-table entry: five 16-bit values.
struct BarlineEntry
{
    std::int16_t v[5];
};
constexpr int kBarlineEntriesPerStave = 150;

// A stave candidate: 15 slots of forty 16-bit words; slot 0 the header,
// slots 1..14 lines from the top down.
constexpr int kCandidateSlots = 15;
constexpr int kCandidateSlotWords = 40;
constexpr int kCandidateRoom = 37;
struct StaveCandidate
{
    std::int16_t slot[kCandidateSlots][kCandidateSlotWords];
};
// The projection buffer of the end searches, in counts.
constexpr int kProjectionCounts = 1250;
// Barline detection's fixed work buffers, in counts, and its candidates.
constexpr int kBarlineTestCounts = 2000;
constexpr int kMaxBarlineCandidates = 99;

class CPageRecognizer : public IOcrPageRecognizer
{
public:
    explicit CPageRecognizer(CRecogThread* pOwner = nullptr);
    ~CPageRecognizer() override;
    CPageRecognizer(const CPageRecognizer&) = delete;
    CPageRecognizer& operator=(const CPageRecognizer&) = delete;

    // --- locator part ---
    // Builds the managers, symbols and page objects in member order; on a
    // failure the ones built are destroyed again and the failure goes on.
    void CreateLocators(CRleImage* pRunPage, StaveList*** ppStaveLink, CPageRecognizer* pRecognizer);
    // The end-of-page reset: every manager and symbol emptied, the page
    // objects reset, the staves released, the snapshot deleted.
    void ResetPage();
    void ReleaseStaves();

    // Consecutive filled slots from slot 0.
    int StaveCount() const;
    // Created on first use. CLocExc_BadNumStave outside 0..63.
    CLocStave& GetStave(int i);
    CLocStave* StavePtr(int i) const;
    CLocStem& StemAt(int i, int j) const;
    CLocStave* StaveOfParams(const CStaveParams* pParams) const;
    // The stave vertically nearest to the rectangle; equal distances go on
    // to the lower stave. Null without staves.
    CLocStave* NearestStave(const CRect& rect, int* pIndex = nullptr) const;
    int StavesCrossingRect(const RectXYWH& rect, int* pIndices) const;
    // The middle of the gap below stave i at column x; page height - 1 for
    // the last stave.
    int GapBelowStave(int i, int x) const;
    std::pair<int, int> StaveFactors(int i) const;
    void SetStaveFactors(int i, int a, int b);

    // A copy of the stem after stem j of stave i, with the beams' stem
    // references following.
    void InsertStem(int i, int j, const CLocStem& stem);
    void RemoveStem(int i, int j);

    bool IsRectInPage(int x, int y, int nWidth, int nHeight) const;
    void ClipRectToPage(int& x, int& y, int& nWidth, int& nHeight) const;
    void ClipCRectToPage(CRect& rect) const;

    // --- occupancy queries ---
    // These write the found item's rectangle into r.
    bool HitsClef(CRect& r) const;
    bool HitsTimeSignature(CRect& r) const;
    bool HitsGuitarItem(CRect& r) const;
    bool HitsBeamBox(CRect& r, int nMinWidth) const;
    bool OverlapsDynamicOrPedal(CRect& r) const;
    // These answer only.
    bool HitsLongPedal(const CRect& r) const;
    bool HitsStemOrRest(const CRect& r) const;
    // Whether r and a note head of a stem overlap by at least half of the
    // smaller one, or r lies at least half on the heads of one stem.
    bool MeetsNoteHead(const CRect& r) const;
    // The same for the heads of one stem record.
    static bool MeetsHeadOf(const CLocStem& stem, const CRect& r);
    // Whether r's middle column lies inside a clef, key signature or time
    // signature found on the page, r's rows meeting it.
    bool InsideLeadingSymbol(const CRect& r) const;
    // Whether half of a, or half of b, lies on the other.
    static bool HalfOfEitherOn(const CRect& a, const CRect& b);
    // Whether r begins at stave nStave's start, before the end of a key or
    // time signature that opens the line on a stave of its system: where
    // only the clef and those signatures stand.
    bool InOpeningSignatures(const CRect& r, int nStave) const;
    bool RectJoinsBeam(const CRect& r, int nMinLength) const;
    bool OverlapsTextLine(const RectXYWH& r) const;

    // The text engine's questions.
    bool OverlapsDynamicOrPedal(const CRect& rect) const override;
    bool OverlapsOctaveLine(const CRect& rect) const override;
    bool OverlapsFingering(const CRect& rect) const override;
    bool OverlapsTrill(const CRect& rect) const override;

    // The column runs of the measure of the zone record.
    int FindMeasureColumnRuns(const StaveRecord& stave, ColumnRunWork& work, const ZoneRecord& zones)
    {
        return bv::FindMeasureColumnRuns(*this, stave, work, zones);
    }

    // A text dump of the locator part (stave slots, stems, stave
    // parameters, manager items) for comparisons.
    std::string LocatorDump() const;

    // Sets resolution, units and page geometry for a page of that size.
    void SetPage(int nWidth, int nHeight, int nDpi, int nPolarity = 1);
    // Frees the page's buffers and the run-length page.
    void FreePageBuffers();

    // --- page driver ---
    // Recognises the page of the request into the page result of the
    // owning worker: 1 when it was recognised, 0 when it failed or its
    // staves are skewed (the request then carries the skew).
    int RecognizePage(RecogPageRequest& request, IScoreProgress* pProgress);

    int PageWidth() const { return m_pPageInfo->width; }
    int PageHeight() const { return m_pPageInfo->height; }
    StaveList* Staves() const { return m_pStaveList; }
    const LongRunTable* LongRuns() const { return m_pLongRuns; }

    CRecogThread* m_pOwner = nullptr;

    // Locator part.
    CPageRecognizer* m_pRecognizer = nullptr;
    noveral::Noveral* m_pNets = nullptr;
    NetSymbolLists* m_pNetGlue = nullptr;
    CRleImage* m_pRunPage = nullptr;
    StaveList*** m_ppStaveLink = nullptr;
    std::int32_t m_nStaveCount = 0;
    std::unique_ptr<CLocStave> m_staves[kStaveSlots];
    std::uint8_t m_bThinStems = 0;
    std::unique_ptr<CLocMgrTrash> m_pTrash;
    std::unique_ptr<CLocMgrGuitar> m_pGuitar;
    std::unique_ptr<CLocMgrGuitarChord> m_pGuitarChord;
    std::unique_ptr<CLocMgrText> m_pText;
    std::unique_ptr<CLocMgrBeam> m_pBeams;
    std::unique_ptr<CLocMgrClef> m_pClefs;
    std::unique_ptr<CLocMgrKeySign> m_pKeySigns;
    std::unique_ptr<CLocMgrTimeSign> m_pTimeSigns;
    std::unique_ptr<CLocMgrRest> m_pRests;
    std::unique_ptr<CLocMgrBarline> m_pBarlineItems;
    std::unique_ptr<CLocMgrJumps> m_pJumps;
    std::unique_ptr<CLocMgrMultiMeasureRests> m_pMultiRests;
    std::unique_ptr<CLocMgrGraceNotes> m_pGraceNotes;
    std::unique_ptr<CLocMgrOssia> m_pOssia;
    std::unique_ptr<CLocMgrMeasureRepeat> m_pMeasureRepeats;
    std::unique_ptr<CLocMgrTrill> m_pTrills;
    std::unique_ptr<CLocMgrFingering> m_pFingerings;
    std::unique_ptr<CLocMgrLongPedal> m_pLongPedals;
    std::unique_ptr<CPedalPed> m_pPedalPed;
    std::unique_ptr<CPedalStar> m_pPedalStar;
    // pppp, ppp, pp, p, mp, fp, mf, f, ff, fff, ffff, sf, sfz.
    std::unique_ptr<CDynamicSymbol> m_dynamics[kDynamicSymbols];
    std::unique_ptr<PageEraser> m_pEraser;
    BITMAPINFOHEADER* m_pSnapshot = nullptr;
    std::pair<std::int32_t, std::int32_t> m_staveFactors[kStaveSlots];

    // The managers in member order, the symbols after them.
    CLocMgr* Manager(int k) const;
    static constexpr int kManagers = 18;

private:
    void DestroyLocators();

public:

    // Page part.
    std::int16_t m_nDpi = 0;
    std::int16_t m_nSmallUnit = 0;
    std::int16_t m_nLargeUnit = 0;
    HGLOBAL m_hLongRuns = nullptr;
    LongRunTable* m_pLongRuns = nullptr;
    HGLOBAL m_hBarlines = nullptr;
    BarlineEntry* m_pBarlines = nullptr;
    BarlineEntry* m_pBarlinesAt = nullptr;
    HGLOBAL m_hSpaceBarlines = nullptr;
    BarlineEntry* m_pSpaceBarlines = nullptr;
    RlePageInfo m_pageInfo;
    const RlePageInfo* m_pPageInfo;
    HGLOBAL m_hStaveList = nullptr;
    StaveList* m_pStaveList = nullptr;
    HGLOBAL m_hCandidates = nullptr;
    StaveCandidate* m_pCandidates = nullptr;
    HGLOBAL m_hScratch = nullptr;
    std::int16_t* m_pScratch = nullptr;
    std::uint16_t m_nScratchBytes = 0;
    CRleImage m_runPage;
    StaveList** m_ppStaveList;
    CTextOcr* m_pOcr = nullptr;
    // The words the engine read on the page; built by the symbol driver
    // once the engine has read the page.
    TextAreaSet m_textAreas;

    // Barline detection's work storage: the stave band's column counts
    // (allocated per page), the test and height-count buffers, and the
    // candidates (first column, end) of the stave at hand.
    HGLOBAL m_hColumnCounts = nullptr;
    std::int16_t* m_pColumnCounts = nullptr;
    std::int16_t m_barlineTest[kBarlineTestCounts] = {};
    std::int16_t m_heightCounts[kBarlineTestCounts] = {};
    std::int16_t m_barCandidates[2 * kMaxBarlineCandidates] = {};
    int m_nBarCandidates = 0;

    // --- augmentation dots ---
    // The first dot found in the rectangle (rows probed from its middle
    // outwards), avoiding the given rectangles; an all-zero rectangle when
    // none.
    RectXYWH FindDotInRect(RectXYWH& out, const RectXYWH& rect, const RectXYWH* pAvoid, int nAvoid,
                           const CStaveParams& params);
    // The dot grown from the black run nFirst..nLast of a row, or an empty
    // rectangle.
    RectXYWH TestDotBlob(RectXYWH& out, int nFirst, int nLast, int nRow, const RectXYWH& clip,
                         const RectXYWH* pAvoid, int nAvoid, const CStaveParams& params);
    // Whether the dot net labels the square of side nSide centred on the
    // rectangle a dot; false when the square leaves the page or no net
    // answers.
    bool IsDotAt(const RectXYWH& rect, int nSide);

    // --- clefs ---
    // The clef kind at the stave's left end (0 none) and its rectangle.
    std::uint16_t RecognizeClef(ShortRect& outRect, ClefWork& work, const StaveRecord& stave, int staveIndex);
    // Clef changes in the measure's free columns from..to of a five-line
    // stave, added to the clef manager and the sorted list; 0.
    int SearchMeasureClefs(int from, int to, ClefWork& work, std::int16_t* pSortedList, int staveIndex);
    // --- key and time signatures ---
    // The two numbers of a stacked time signature in rect (16-bit, right and
    // bottom exclusive) of the current stave: 1 when both were read and
    // accepted, else 0 (both numbers then 0).
    int ReadTimeSignatureDigits(const ShortRect& rect, int* pNumerator, int* pDenominator,
                                std::int16_t* pBuffer) const;
    // Key changes with cancelling naturals found on the page: the stave and
    // the naturals' box. Emptied by ResetPage.
    struct KeyChangeNaturals
    {
        std::int32_t stave;
        CRect rect;
    };
    std::vector<KeyChangeNaturals> m_keyChangeNaturals;
    // --- digit candidates and octave lines ---
    // Built and destroyed with the locators, emptied by the page's reset.
    std::unique_ptr<DigitCandidateList> m_pDigits;
    std::unique_ptr<OctaveLineList> m_pOctaveLines;
    // The page images the passes' own text engines read (the octave-line
    // texts, the counts of multi-measure rests): the request's, set by the
    // page driver for the page, cleared by the reset; empty images read
    // nothing.
    OcrPageImages m_pageImages;
    // The octave-line pass.
    void FindOctaveLines(const StaveList* pStaves, IScoreProgress* pProgress);
    // Articulation marks beside a note: the down-bow bracket in rect
    // (right and bottom exclusive); non-zero with its rectangle when found.
    int FindBracketShape(const ShortRect& rect, int n, std::int16_t* pBuffer4, std::int16_t* pBuffer5,
                         ShortRect& out) const;
    // --- vertical-stroke finders ---
    // The narrow finder (stem candidates) and the wide one (thick strokes),
    // built with the locators, emptied by the page's reset.
    std::unique_ptr<CStemCandidateFinder> m_pNarrowStrokes;
    std::unique_ptr<CStemCandidateFinder> m_pWideStrokes;
    // Both finders over the zones of one measure of stave i.
    void ScanMeasureStrokes(int i, const StaveRecord* pAbove, const StaveRecord& stave, const StaveRecord* pBelow,
                            ColumnRunWork& work, const ZoneRecord& zones);
    // The same with the finders' profile buffers (a column count per page
    // column) and the wide finder's width limit.
    void ScanMeasureStrokes(int i, const StaveRecord* pAbove, const StaveRecord& stave, const StaveRecord* pBelow,
                            std::int16_t* pProfile, std::int16_t* pProfile2, const ZoneRecord& zones, int nWideWidth);
    // At the stave's end: both lists cleaned and handed to stave i.
    void HandStrokesToStave(int i);
    // --- arpeggios ---
    // Built with the locators; reset with the page, emitted with the items.
    std::unique_ptr<ArpeggioCollector> m_pArpeggios;
    // --- stem flags ---
    // A block of short runs right of the stem at its free end (the top when
    // bFlagsAtTop), up to three spacings tall; false when none.
    bool FindFlagBlock(const CRect& stemRect, int bFlagsAtTop, CRect& flagRect, const CStaveParams& params) const;
    // --- candidate dispatch ---
    // Exchanges the working page with the copy kept before recognised
    // symbols were erased (m_pSnapshot) and rebuilds the run-length page;
    // false, with nothing changed, when there is no such copy. Calling it
    // again swaps back.
    bool SwapWorkingImage();
    // The components the page's stem-group dispatcher handed over (its
    // ExportRects), for the neural pass over leftover symbols; emptied by
    // ResetPage.
    std::vector<RectXYWH> m_dispatchRects;
    // --- component finder ---
    // The page-wide finder over the page's 8-bit image, set by the symbol
    // driver for the page (it owns finder and image); null outside it.
    CComponentFinder* m_pComponentFinder = nullptr;
    // --- leftover symbols: stave and text lookups ---
    // The stave whose line-span middle (top line + half the stave height,
    // at the rectangle's centre column) is nearest to the rectangle's
    // centre row, staves in page order until the distance grows; null
    // without staves.
    CLocStave* StaveForRect(const CRect& rect, int* pIndex = nullptr) const;
    // Whether recognised text covers the rectangle: false without a text
    // engine or when 60 % of its height lies in its stave's line band; else
    // some text symbol shares 40 % of the rectangle's or its own area.
    bool IsCoveredByText(const CRect& rect) const;
    // Erases every item of the trash, guitar, text, beam, clef, key- and
    // time-signature, barline, rest and trill managers and of the pedal and
    // dynamic symbols from the working page, and writes the page as an
    // 8-bit image (ink 0, paper 255, top row first) into out.
    void EraseRecognizedItems(PageEraser& eraser, noveral::Image& out);
    // --- stave, stem, beam, erase and late passes; the ossia pass ---
    // Per stave: the two stroke finders over a measure region; the large
    // glyphs of a segment (x, y0, y1) with the running x; the stave
    // parameters with the head factors and the line measure; the stems,
    // the stave parameters taking the page's work buffers (a table of
    // kStaveWorkBuffers) with them.
    void ScanVerticalStrokes(int nStave, const ZoneRecord& region);
    void ScanLargeGlyphs(const StaveRecord& record, int x, int y0, int y1, int& nRunningX, int nStave,
                         const CImage* pImage);
    void ReadLargeGlyph(const ShortRect& segment, const StaveRecord& record, int& nRunningX, int nStave,
                        const CImage* pImage);
    void InitStaveParams(int nStave, const StaveRecord& record, const RlePageInfo* pPage, int a, int b, int m);
    void TakeStaveStems(int nStave, std::int16_t** ppWorkBuffers);
    // Stroke candidates no stem covers that the stem-middle net takes for
    // stems; the head candidates' merge with the search for separate heads.
    void AddStemMiddles(CLocStave& stave);
    void MergeHeadCandidates(CLocStave& stave);
    // Once per page, in the driver's order.
    void MeasureStemWidths();
    void ShareCrossStaffStems();
    void DropStemsBeforeContent(const std::int32_t* pStartX, int nCount);
    void RefineAllStems();
    void ScanAllHeadCandidates();
    void DropBeamCoveredCandidates();
    void TestThinStems();
    void FindAllStemNotes();
    // The grace-note search beside every stem, or beside the whole notes
    // only (those the dispatcher found after the pass).
    void GraceNotePass(bool bWholeNotes = false);
    // A grace note left of stem j of the stave, taking the notes under it.
    bool TakeGraceNoteBeside(CLocStave& stave, int j);
    void BeamPass();
    void DropNotelessStems();
    int DecideSharedStem(int i, int j, int i2, int k);
    void SplitStems();
    void SideVote();
    void ResolveOverlappingStems();
    // Heads of a stem lying inside the band of that stem's own beams.
    void DropHeadsInOwnBeams();
    void DropFalseStems();
    void ArbitrateStavePairs();
    // After the candidate dispatcher: rests and side marks to their stems,
    // key signatures against stems, the attachments settled and shared down.
    void DispatchCandidates(RecogPageRequest& request, const StaveList& staves, IScoreProgress* pProgress);
    void AttachRestsToStems();
    void MoveSideAttachments();
    void DropKeySignatureStems();
    void CheckAttachments();
    void ResolveAttachmentPair(int nStave, int j, int nBit, int nSlot);
    bool ShareAttachmentsDown(const CRect& r, int nBit, int nSlot, int nStave, const CLocStem& stem);
    void LineSymbolPass(RecogPageRequest& request);
    void SwapSnapshot();
    void ErasePass(RecogPageRequest& request, const StaveList& staves, BITMAPINFOHEADER** ppKept);
    void EraseStems(PageEraser& eraser, int nFlag);
    int FinishStemNotes();
    // The steps of the stem, candidate and fingering passes: the strokes
    // the two finders kept for a stave (x, y, width, height), after each
    // finder's clean-up; a solid head in the window by the head test in its
    // net mode; the provisional stem lists and the stem-group dispatcher
    // over the page, the components nobody took kept for the neural pass;
    // the line symbol claiming the rectangle (0 none, 2 a beam tuplet's
    // number, 1 any other).
    void TakeFinderStrokes(int nStave, std::vector<RectXYWH>& thin, std::vector<RectXYWH>& wide);
    bool HeadAt(CLocStave& stave, const CRect& window, ColumnCountCache* pColumnCounts = nullptr);
    void DispatchPageCandidates(IScoreProgress* pProgress);
    int LineSymbolKindAt(const CRect& rect);
    // The stem-middle net's label for the window (191 a stem); the taking
    // of one stem's data into the stem kept of a pair; a stem's note
    // clean-up with its check (the count of changes).
    int StemMiddleLabel(const RectXYWH& window);
    void MergeStemData(CLocStem& into, const CLocStem& from);
    int FinishStemNotes(CLocStave& stave, CLocStem& stem);
    void MergeTouchingStems();
    void MergeTouchingStems(int nStave);
    void FingeringsFromText();
    // Fingerings at two or more notes of one beam are offered to the line
    // symbols as that beam's tuplet number; those the line symbols then
    // claim go.
    void SortOutBeamFingerings();
    // A rest that the line symbols read as a tuplet's number (an italic 3
    // over a beam, taken by the rests net before the tuplets were known)
    // goes.
    void DropRestsOnTupletNumbers();
    void DropDynamicsInWords();
    // The ossia search in a measure region (left, top, right, bottom) of
    // stave nPosition: 1 when an ossia stave was added (inserted before that
    // stave when bInsert, else appended); nRunningX becomes its right edge.
    int AddOssiaStave(CRect region, StaveList& staves, int nPosition, int& nRunningX, bool bInsert);
    int OssiaPass(StaveList& staves, BarlineEntry* pBarlines, CRecogPageResult* pResult);
    // Deletes the page's text engine; answers the result.
    int ReleaseOcr(int nResult);

    // --- beam manager queries (BeamManager.cpp) ---
    // Whether the rectangle meets the box between the two ends of some beam,
    // or touches the line of some beam; beams narrower than the width are
    // skipped (0: none).
    bool InBeamBand(const CRect& rect, int nMinWidth) const;
    bool TouchesBeam(const CRect& rect, int nMinWidth) const;
    // --- tuplet and ending numbers ---
    // The one-word text engine of the number readings: made on first use,
    // of the kind the settings name, with the context's nets, and dropped
    // with them at the page's end; its results are cleared before it is
    // handed out, so each reading is a fresh one. Null when no engine can be
    // made.
    CTextOcr* WordOcr();
    std::unique_ptr<CTextOcr> m_pWordOcr;
    // --- line symbols ---
    // Slurs, ties, hairpins, endings and tuplets: built with the locators,
    // emptied by the page's reset after the emission.
    std::unique_ptr<CLocLineSymbols> m_pLineSymbols;
};

// Staff detection of a page whose geometry and units the recognizer holds
// (page bits bottom-up): 1 when the staves were found (the list may be
// empty), 0 after a failure.
int FindStaves(CPageRecognizer& rec, const std::uint8_t* pBits);
int CollectLongRuns(CPageRecognizer& rec);
// The long-run stage up to the spacing estimate, into the given table: the
// number of runs left, or -1 when none was found or the table overflowed.
int GatherLongRuns(CPageRecognizer& rec, LongRunTable& table);
// Reads one band of rows into the table; rows consumed, or -1 when the
// table overflows. A band that produced a record leaves it as the table's
// last record (count word = its number).
int ReadLineBand(CPageRecognizer& rec, int nFirstRow, LongRunTable& table, int a, int b);
// Run length with gap merging at x of row y; the span's end in *pEnd.
int RunSpanAt(const CPageRecognizer& rec, int y, int x, int* pEnd);
// Both: nSide 2; left only 0; right only 1.
void ExtendLongRuns(CPageRecognizer& rec, LongRunTable& table, int nSide);
void DropShortLongRuns(LongRunTable& table, int nLimit);
void EstimateLineDistance(CPageRecognizer& rec, LongRunTable& table, int* pMerge);
void MergeLineRuns(LongRunTable& table, int nMerge);
void EstimateStaveSpacing(CPageRecognizer& rec, LongRunTable& table);

// Stave building and what follows it.
int BuildStaves(CPageRecognizer& rec, LongRunTable& table);
int BuildStaveCandidate(CPageRecognizer& rec, int nMode, int nRun, StaveCandidate& cand, LongRunTable& table);
void CollectEndClusters(CPageRecognizer& rec, StaveCandidate& cand, int nSide);
void TrimCandidateLines(CPageRecognizer& rec, StaveCandidate& cand, bool bPad);
void ExtendCandidateLines(CPageRecognizer& rec, StaveCandidate& cand, int nSide);
int ExtendLineEnd(CPageRecognizer& rec, std::int16_t* pLine, int nEnd, int* pX, int* pY);
int ReachStaveEnds(CPageRecognizer& rec, StaveCandidate& cand, bool bGapSearch, int nSide);
int AddStaveToList(CPageRecognizer& rec, StaveList& list, const StaveCandidate& cand);
int LineYAt(int x, const std::int16_t* pLine);

void RefineStaves(CPageRecognizer& rec, StaveList& list);
int GetSystems(CPageRecognizer& rec);
void PairStaves(CPageRecognizer& rec);
void CleanStaveSamples(StaveList& list);
int MeasureSkew(CPageRecognizer& rec);
// Whether a stave's drift (as MeasureSkew left it) is beyond 15 pixels.
bool AnyStaveDrifts(const StaveList& list);
// The skew of a page whose staves were not found, from the slope at which
// the rows' long runs line up best (within 5 degrees): pixels per pixel of
// drift as MeasureSkew gives it, 0 for a level page.
int EstimateRowSkew(const CRleImage& page);
// The skew that one stave gave (MeasureSkew's), read from its first and last
// samples, which thin or broken lines can put off the line: the rows' runs
// over the whole page decide where their angle lies more than a quarter
// degree (their search's coarse step) from it.
int CheckLoneStaveSkew(int nSkew, const CRleImage& page);
// The skew the staves gave, in whole pixels per pixel of drift from the ends
// of their top lines, can be a few pixels off (40 for a page turned by 1.5
// degrees, 38), which leaves the page turned back short by a tenth of a
// degree: the rows' runs, read to a twentieth of a degree, refine it where
// their angle lies within a quarter degree of it.
int RefineStaveSkew(int nSkew, const CRleImage& page);
int SplitSystems(CPageRecognizer& rec);
// Whether the dark line in the gap window (16-bit, right and bottom
// exclusive) joins staves: 1, else 0 or a negative value (a stem).
int CheckConnectingLine(CPageRecognizer& rec, const StaveRecord& stave, const ShortRect& window, int nLevel);

} // namespace bv
