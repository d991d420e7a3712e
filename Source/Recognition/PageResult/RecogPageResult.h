// The score builder of a recognised page: it turns the page's staves into
// bars and measures of a private score part, keeps cursors onto the page's
// staves, and adds every recognised item as a notation element.
#pragma once

#include "AfxTypes.h"
#include "Recognition/ocr/TextOcr.h"
#include "Score/Model/PageFormat.h"

#include <climits>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace bv {

class CArpeggioChunk;
class CBarlineChunk;
class CBeamChunkData;
class CClefChunk;
class CAccelerandoChunkData;
class CAll8ChunkData;
class CCrescendoChunkData;
class CDynaSymbolChunk;
class CHairpinChunkData;
class CLongChunkData;
class CTrillChunkData;
class CJumpChunk;
class CKeySignatureChunk;
class CLongPedalChunkData;
class CMeasure;
class CMeasureChunk;
class CNoteChunk;
class COssiaChunkData;
class CPedalChunk;
class CRestChunk;
class CSlurChunkData;
class CTempoSymbolChunk;
class CTieChunkData;
class CTimeSignatureChunk;
class CTupletChunkData;
class CPart;
class CScore;
class CStemChunk;
class CSystem;
class CVerticalEventChunk;
class EditTransaction;
struct RecognisedCurve;
struct StaveList;
struct StaveRecord;

// Page pixels as 1/360 mm: pixels x 9144 / dpi, truncating.
std::int32_t PixelsToPageUnits(std::int32_t nPixels, int nDpi);

struct PageRect16
{
    std::int16_t left = 0;
    std::int16_t top = 0;
    std::int16_t right = 0;
    std::int16_t bottom = 0;
};

struct PageSystem;

struct PageStave
{
    PageRect16 rect;
    std::int32_t number = 0;
    std::uint8_t ossia = 0;
    std::int32_t lineCount = 0;
    std::int32_t lineSpacing = 0;
    PageSystem* system = nullptr;

    // 0x800400 at the stave's centre, 512 per line space, larger upwards.
    std::int32_t StaffPositionValue(int y) const;
};

struct PageSystem
{
    PageRect16 rect;
    std::vector<std::unique_ptr<PageStave>> staves;

    PageStave* AddStave(const PageStave& stave);
    PageStave* InsertStave(int nIndex, const PageStave& stave);
};

class PageSystemList
{
public:
    PageSystem* AddSystem();
    int StaveCount() const;
    // The n-th stave of the page over all systems; null past the end.
    PageStave* StaveByNumber(int n) const;
    void Clear() { m_systems.clear(); }
    // Page index of the stave whose centre is nearest to y (0 without systems).
    int NearestStave(int y) const;
    // Page index of the first non-ossia stave whose bottom is below y, else
    // of the last stave.
    int StaveAtY(int y) const;
    int SystemCount() const { return static_cast<int>(m_systems.size()); }
    PageSystem* GetSystem(int n) const;

private:
    std::vector<std::unique_ptr<PageSystem>> m_systems;
};

// An arc found on the page (a tie or a slur), in page pixels.
struct RecognisedArc
{
    CPoint start;
    CPoint end;
    CRect rect;   // bounding rectangle
    CRect curve;  // rectangle of the curve
    bool bendsDown = false;
};

// Item codes AddTieOrSlur reports.
constexpr int kItemTie = 16414;
constexpr int kItemSlur = 16436;

constexpr int kCursorSlots = 4;
constexpr int kCursorNext = 0x7FFF;
// Application setting: staves of a system counted from the top.
constexpr UINT kSettingStaffLinking = 524;
// Application setting: tuplets other than triplets are not recognised.
constexpr UINT kSettingTripletsOnly = 533;

class CRecogPageResult : public IOcrPageResult
{
public:
    CRecogPageResult(CScore* pScore, void* pJobContext);
    ~CRecogPageResult() override;
    CRecogPageResult(const CRecogPageResult&) = delete;
    CRecogPageResult& operator=(const CRecogPageResult&) = delete;

    // --- parts, pages and systems ---
    void StartPart();
    void EndPart() { m_pPart = nullptr; }
    void StartPage(const CString& strImagePath, int nPageInFile, const PageFormat& format, int nDpi);
    void AddSystems(const StaveList& staves);
    int AddSystem(const StaveList& staves, int nFirst);
    void MarkUsedStaves(CSystem* pBar, int n);
    void SetVerticalSpacing();
    void FinishPage();
    // The barline at x (pixels from the cursor system's left edge); splits
    // the bar unless x lies near one of its ends. Null without a bar.
    CBarlineChunk* SplitBarAt(int nSlot, int x, int nEndTolerance);
    // Ossia staves for the records carrying the ossia marker.
    void AddOssias(const StaveList& staves);

    // --- cursors ---
    void ResetCursor(int nSlot);
    void ResetMeasureCursor(int nSlot);
    void CopyCursor(int nFrom, int nTo);
    int StepSystem(int nSlot, int nValue);
    int StepMeasure(int nSlot, int nValue);
    bool SeekMeasure(int nSlot, int n);
    bool SeekMeasureNearY(int nSlot, int y) override;
    bool SeekMeasureAtY(int nSlot, int y);
    bool SeekMeasureBelowY(int nSlot, int y) override { return SeekMeasureAtY(nSlot, y); }
    // A stack of the cursors of all four slots.
    void PushCursor() override;
    void PopCursor() override;
    int SystemCount() const;
    int CurrentStaveCount(int nSlot) const;
    PageSystem* CurrentSystem(int nSlot) const;
    PageStave* CurrentMeasure(int nSlot) const;
    int GetMeasureCursor(int nSlot) const;
    int GetSystemCursor(int nSlot) const;

    // --- placement ---
    // x in 1/360 mm from the left edge of the slot's system.
    CSystem* BarAt(int nSlot, std::int32_t x, std::int32_t& nOffset) const;
    // x in 1/360 mm from the page's left edge.
    CMeasure* MeasureAt(int nSlot, std::int32_t x, std::int32_t& nOffset) const;
    bool IsLastBarOfSystem(const CSystem* pBar) const;
    void CollectVerticalEvents(int nSlot, std::vector<CVerticalEventChunk*>& events) const;
    // The n-th visible measure of the bar, from the top; null when none.
    static CMeasure* VisibleMeasure(const CSystem* pBar, int n);
    // The slot's stave's measure in the bar.
    CMeasure* SlotMeasureIn(int nSlot, const CSystem* pBar) const;
    // (o - L) x 32768 / (W - L), truncated.
    static std::int32_t MeasurePosition(const CMeasure* pMeasure, std::int32_t nOffset);
    std::int32_t ToUnits(std::int32_t nPixels) const { return PixelsToPageUnits(nPixels, m_nDpi); }

    // --- symbol adders (rectangles in page pixels) ---
    void AddClef(int nSlot, const CRect& rect, int nKind);
    void AddKeySignature(int nSlot, const CRect& rect, int nAccidental, int nCount);
    CTimeSignatureChunk* AddTimeSignature(int nSlot, const CRect& rect, int nFirst, int nSecond);
    CDynaSymbolChunk* AddDynamic(int nSlot, const CRect& rect, int nKind) override;
    CPedalChunk* AddPedal(int nSlot, const CRect& rect, int nPress);
    CTempoSymbolChunk* AddTempo(int nSlot, const CRect& rect, int nKind) override;
    CJumpChunk* AddJump(int nSlot, const CRect& rect, int nKind) override;
    void AddEnding(int nSlot, const CRect& rect, bool bHasStart, bool bHasEnd, int nNumber);
    void AddMeasureRepeat(int nSlot, const CRect& rect, bool bOnlyIfEmpty);
    void AddMultiMeasureRest(int nSlot, const CRect& rect, int nBars);
    // x in page pixels; nDots augmentation dots. Null when the rest lies
    // too far off the stave.
    CRestChunk* AddRest(int nSlot, int x, int nKind, int nDots, const CRect& rect);
    // The new stem (nDots augmentation dots) becomes the current stem; with
    // a beam it joins it.
    CStemChunk* AddStem(int nSlot, int x, int nKind, int nDots, bool bUp, CBeamChunkData* pBeam);
    // A note head on the current stem; staff offset < 0 above, > 0 below.
    CNoteChunk* AddNote(int nPosition, int nAccidental, int nStaffOffset, const CRect& rect);
    void SetStemLength(int nSlot, CStemChunk* pStem, bool bUp, const CRect& rect);
    // A grace event with a short stem and one note; returns the stem.
    CStemChunk* AddGraceNote(int nSlot, int x, int nPosition);
    CArpeggioChunk* AddArpeggio(int nSlot, CVerticalEventChunk* pEvent, const CRect& rect, CArpeggioChunk* pPrevious);
    // Texts are not kept on the page: 0.
    int AddText(int, const CRect&, const CString&, int, bool) override { return 0; }

    // --- line adders ---
    CAccelerandoChunkData* AddAccelerando(int nSlot, const CRect& rect, int nKind) override;
    CAll8ChunkData* AddOctaveLine(int nSlot, const CRect& rect) override;
    CCrescendoChunkData* AddCrescendo(int nSlot, const CRect& rect, int nKind) override;
    // Moves the rectangle's left edge left by a sixteenth of the stave height.
    CHairpinChunkData* AddHairpin(int nSlot, CRect& rect, bool bOpening);
    CTrillChunkData* AddTrill(int nSlot, const CRect& rect) override;
    // Page y of the beam's two ends; stems join through AddStem.
    CBeamChunkData* AddBeam(int nSlot, int nStartY, int nEndY);
    // Steps: page x of every pedal change.
    CLongPedalChunkData* AddLongPedal(int nSlot, const CRect& rect, const std::vector<int>& steps);
    CSlurChunkData* AddSlur(int nSlot, const RecognisedArc& arc);
    // Competitors: the other arcs, for notes two arcs share.
    bool AddTie(int nSlot, const RecognisedArc& arc, const std::vector<RecognisedCurve>& competitors);
    // A tie, else (when allowed) a slur; nCode gets the item code.
    bool AddTieOrSlur(int nSlot, const RecognisedArc& arc, bool bSlurAllowed, int& nCode,
                      const std::vector<RecognisedCurve>& competitors);
    // A rectangle whose bottom lies above its top is a tuplet under the notes.
    CTupletChunkData* AddTuplet(int nSlot, const CRect& rect, int nNumber);
    // An ossia staff above the slot's stave for the record.
    COssiaChunkData* AddOssia(const StaveRecord& record, int nNumber, int nSlot);

    // --- state for the job and the tests ---
    CScore* GetScore() const { return m_pScore; }
    CPart* GetPart() const { return m_pPart; }
    PageSystemList* GetPageSystems() const { return m_pSystems.get(); }
    CStemChunk* GetCurrentStem() const { return m_pCurrentStem; }
    const std::vector<CSystem*>& GetSystemBars() const { return m_systemBars; }
    const PageFormat& GetPageFormat() const { return m_pageFormat; }
    int GetPageNumber() const { return m_nPageNumber; }
    int GetDpi() const { return m_nDpi; }
    std::uint32_t NewId() { return ++*m_pIdCounter; }

    struct Statistics
    {
        std::int32_t systemsAdded = 0;
        std::int32_t pagesFinished = 0;
        std::int32_t maxStaves = 0;
        std::int32_t maxStavesCount = 0;
        std::int32_t maxStavesPage = 0;
        std::int32_t minStaves = INT_MAX;
        std::int32_t minStavesCount = 0;
        std::int32_t minStavesPage = 0;
    };
    const Statistics& GetStatistics() const { return m_statistics; }
    bool IsNewPart() const { return m_bNewPart != 0; }
    void SetNewPart(bool bNewPart) { m_bNewPart = bNewPart ? 1 : 0; }

private:
    // Where an item at page x goes: bar, offset, the slot's measure and the
    // position in it.
    struct Placement
    {
        CSystem* bar = nullptr;
        CMeasure* measure = nullptr;
        std::int32_t offset = 0;
        std::int32_t position = 0;
    };
    // x in 1/360 mm of the page; false without bar or measure.
    bool Place(int nSlot, std::int32_t x, Placement& place) const;
    // The staff-position value of page y on the slot's stave, with 0x8000000.
    std::int32_t StaveValue(int nSlot, int y) const;
    CBarlineChunk* BarlineNear(const Placement& place) const;
    struct LineEnds
    {
        CMeasure* start = nullptr;
        std::int32_t startPosition = 0;
        CMeasure* end = nullptr;
        std::int32_t endPosition = 0;
    };
    // The measures and positions of the rectangle's left and right edges
    // (bPageX: through MeasureAt); false when either is missing.
    bool PlaceLine(int nSlot, const CRect& rect, bool bPageX, LineEnds& ends) const;
    void SetLineHeight(int nSlot, const CRect& rect, CLongChunkData* pData) const;
    int SystemIndexOfSlot(int nSlot) const;
    CSystem* FirstBarOfSlot(int nSlot) const;
    CSystem* NextSystemBar(int nSystem) const;
    bool IsFirstBarOfSystem(const CSystem* pBar) const;
    CMeasure* NewMeasure(CSystem* pBar, int nStaff);
    // The slot's stave value of page y without the staff flag.
    std::int32_t RawStaveValue(int nSlot, int y) const;
    CTieChunkData* MakeTie(CMeasure* pMeasure, CNoteChunk* pFirst, CNoteChunk* pSecond, bool bBelow);

    CScore* m_pScore = nullptr;
    CPart* m_pPart = nullptr;
    CStemChunk* m_pCurrentStem = nullptr;
    void* m_pJobContext = nullptr;
    UINT* m_pIdCounter = nullptr;
    std::unique_ptr<EditTransaction> m_pTransaction;
    std::int32_t m_nPageIndex = -1;
    PageFormat m_pageFormat;
    std::int32_t m_nDpi = 300;
    std::int32_t m_nPageNumber = -1;
    std::vector<CSystem*> m_systemBars;
    std::unique_ptr<PageSystemList> m_pSystems;
    std::int32_t m_cursorSystem[kCursorSlots] = {-1, -1, -1, -1};
    std::int32_t m_cursorMeasure[kCursorSlots] = {-1, -1, -1, -1};
    std::uint8_t m_bNewPart = 1;
    Statistics m_statistics;
    struct CursorState
    {
        std::int32_t system[kCursorSlots];
        std::int32_t measure[kCursorSlots];
    };
    std::vector<CursorState> m_cursorStack;
};

// Parts, bars with widths and parameters, measures with their visibility,
// recognition rectangle, lines and chunks: a stable text of a page score.
std::string PageScoreText(const CScore& score);

} // namespace bv
