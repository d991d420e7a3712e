// Symbol recognition of one page: set-up of the nets and the text engine,
// the leading symbols at the stave starts, the measure columns, the stave
// parameters and stems, the global passes in their fixed order with 15
// progress steps, the emission of every manager and the page's reset.
#include "Recognition/RecogThread/PageDriver.h"

#include "Logging.h"
#include "ImageEditor/ImageHolders.h"
#include "Mac/MacMFC/SettingsServices.h"
#include "Recognition/PageStructure/Barlines.h"
#include "Recognition/Recognizers/Leftovers/CandidateDispatcher.h"
#include "Recognition/Recognizers/ClefsKeysTimes/ClefRecognition.h"
#include "Recognition/PageRecognizer/ColumnRuns.h"
#include "Recognition/PageRecognizer/ComponentFinder.h"
#include "Recognition/Recognizers/ClefsKeysTimes/KeySignaturePass.h"
#include "Recognition/Recognizers/ClefsKeysTimes/KeySignatures.h"
#include "Recognition/PageRecognizer/LocExc.h"
#include "Recognition/Managers/LocManagers.h"
#include "Recognition/Managers/LocMgr.h"
#include "Recognition/Passes/MeasureWork.h"
#include "Recognition/Recognizers/Rests/MultiRests.h"
#include "Recognition/Neural/NetImage.h"
#include "Recognition/Neural/Noveral.h"
#include "Recognition/Recognizers/Leftovers/NeuralSymbolPass.h"
#include "Recognition/Recognizers/Leftovers/NeuralTextPasses.h"
#include "Recognition/PageRecognizer/PageRecognizer.h"
#include "Recognition/PageResult/RecogPageResult.h"
#include "Recognition/RecogThread/RecogEngine.h"
#include "Recognition/Passes/SignPasses.h"
#include "Recognition/PageRecognizer/StaveParams.h"
#include "Recognition/Passes/SystemStart.h"
#include "Recognition/ocr/BVOcr.h"
#include "Recognition/Recognizers/ClefsKeysTimes/TimeSignaturePass.h"
#include "Recognition/Recognizers/ClefsKeysTimes/TimeSignatures.h"
#include "Score/Model/ScoreServices.h"
#include "WinApi/SystemFunctions.h"
#include "WinApi/WindowFunctions.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace bv {

namespace signsdriver_detail {

// Timed loads this once for each part, so a timer that is set while a page is in work takes effect
// from the next part on.
std::atomic<SignsPassTimer> s_timer{nullptr};

// Runs the part, reporting its time to the registered timer.
template <class Fn>
void Timed(const char* name, Fn&& fn)
{
    // The pointer is copied first so that the one tested is the one called, even if
    // SetSignsPassTimer swaps in null while fn runs. A part that throws reports no time.
    const SignsPassTimer timer = s_timer.load();
    if (!timer) {
        fn();
        return;
    }
    const auto start = std::chrono::steady_clock::now();
    fn();
    timer(name, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
}

// Has to equal the number of Step() calls on the full path through Run, because BeginSubRange
// divides the progress range by it.
constexpr int kSignSteps = 15;
constexpr UINT kStrSignsNoMemory = 24657;
constexpr UINT kStrChordsNoMemory = 24656;
constexpr UINT kStrCaptionError = 24642;
// Hides the constant of the same name in RecogEngine.h within this namespace; both are 515 and
// have to stay equal.
constexpr UINT kSettingRecogniseText = 515;
constexpr int kWorkBlocks = 10;

void showNoMemory(UINT nText)
{
    CString text, caption;
    text.LoadString(nText);
    caption.LoadString(kStrCaptionError);
    MessageBoxA(nullptr, text, caption, MB_ICONSTOP | MB_OK);
}

// Coordinates are cut to 16 bits, so sentinels such as 100000 have to be filtered out before they
// get here.
ShortRect shortRect(int l, int t, int r, int b)
{
    return ShortRect{std::int16_t(l), std::int16_t(t), std::int16_t(r), std::int16_t(b)};
}

int topLine(const StaveRecord& r)
{
    return r.FirstSample()[2];
}
// Line heights start at element 2 of the sample: with five lines the bottom one is p[6]. Without
// lines this gives the same value as topLine, so the stave height comes out as 0.
int bottomLine(const StaveRecord& r)
{
    const std::int32_t* p = r.FirstSample();
    const int n = SampleLineCount(p);
    return n > 0 ? p[2 + n - 1] : p[2];
}

// The working state of one page, used for a single Run. The steps talk to each other through the
// measure columns in area, the work blocks, the barline blocks of rec and the managers of rec, so
// their order cannot be changed freely.
class SignsRun
{
public:
    SignsRun(CPageRecognizer& rec, RecogPageRequest& request, IScoreProgress* pProgress, CRecogPageResult* pResult)
        : rec(rec), request(request), progress(pProgress), result(pResult)
    {
    }
    ~SignsRun()
    {
        FreeBlocks();
        if (erased)
            PageEraser::FreeCopy(erased);
    }

    int Run();

private:
    bool Step();
    bool Cancelled() const { return progress && progress->IsCancelled(); }
    bool Allocate();
    void FreeBlocks();
    std::int16_t* Block(int k) const { return static_cast<std::int16_t*>(GlobalBlock(blocks[k])); }
    // There is no range check here: callers keep k below nColumns, and area has to be allocated
    // first.
    MeasureColumn& Column(int k) const { return reinterpret_cast<MeasureColumn*>(GlobalBlock(area))[k]; }
    // The block index differs from the stave index d, so it is looked up. Null means the stave has
    // no block, and callers have to test for it.
    BarlineEntry* BlockOf(int d) const
    {
        const int i = BarlineBlockOf(*list, d);
        return i < 0 || i >= kMaxStaves ? nullptr : BarlineBlock(rec.m_pBarlines, i);
    }
    // The argument is ignored: the neighbours come from the list's own previous and next fields.
    // The list therefore has to be set to the stave with SetCurrentStave before Zones is called.
    const StaveRecord* Above(int) const { return list->previous >= 0 ? &list->records[list->previous] : nullptr; }
    const StaveRecord* Below(int) const { return list->next >= 0 ? &list->records[list->next] : nullptr; }
    bool Zones(int d, int m, BarlineEntry* pBlock, int nEnd, ZoneRecord& zones);

    void SetUpNets();
    void StaveStarts();
    void MeasureColumns();
    void LaterColumns();
    void SystemStarts();
    void StaveParameters();
    void GlobalPasses1();
    void GlobalPasses2();

    CPageRecognizer& rec;
    RecogPageRequest& request;
    IScoreProgress* progress;
    CRecogPageResult* result;
    StaveList* list = nullptr;
    int nStaves = 0;
    // Stave indices grouped by system, top to bottom. No group is empty, which SystemStarts relies
    // on when it takes front().
    std::vector<std::vector<int>> systems;
    std::unique_ptr<noveral::Noveral> nets;
    // Shared with the nets when the gray page holds the same bytes. The finder is built on this
    // image, so the image is declared before it and destroyed after it.
    std::shared_ptr<noveral::Image> finderImage;
    std::unique_ptr<CComponentFinder> finder;
    std::unique_ptr<DigitCandidateList> digits;
    std::unique_ptr<CImage> page;
    std::unique_ptr<ColumnRunWork> columnWork;
    // Copy of the page made by ErasePass and read by the neural symbol pass; owned here and freed
    // in the destructor.
    BITMAPINFOHEADER* erased = nullptr;
    HGLOBAL area = nullptr;
    HGLOBAL blocks[kWorkBlocks] = {};
    // Handed to every stave with its stems.
    std::unique_ptr<PageWorkBuffers> workBuffers;
    int nColumns = 0;
    int nB = 0;
    bool bSubRange = false;
    // First measure index, 1 or 2, that StaveParameters scans for each stave; staves without a
    // barline block keep 2.
    std::vector<int> firstMeasure;
    // Left edge of the leftmost measure zone of each stave; 100000 stands for a stave where none
    // was found.
    std::vector<std::int32_t> firstStarts;
    std::vector<std::int16_t> systemStartValue;
};

bool SignsRun::Step()
{
    if (progress)
        progress->Step(1);
    return true;
}

// Sizes the measure columns by the longest system and gets all work memory. On failure it frees
// what it got, tells the user and returns false, which ends the run with 0.
bool SignsRun::Allocate()
{
    // B: the largest end index of the first stave of a system.
    nB = 0;
    for (const std::vector<int>& sys : systems) {
        for (int d : sys) {
            // Entry 0 holds the end index in v[0]. One stave speaks for its system, namely the
            // first that has a block. With end indices 9 and 12 in two systems, nB is 12 and
            // nColumns 15.
            if (const BarlineEntry* p = BlockOf(d)) {
                nB = std::max<int>(nB, p[0].v[0]);
                break;
            }
        }
    }
    nB = std::clamp(nB, 0, kBarlineEntriesPerStave);
    nColumns = nB + 3;
    area = GlobalAlloc(GHND, MeasureWorkBytes(nB));
    if (!area || !GlobalBlock(area)) {
        if (area)
            area = GlobalFree(area);
        showNoMemory(kStrSignsNoMemory);
        return false;
    }
    std::memset(GlobalBlock(area), 0, MeasureWorkBytes(nB));
    // Blocks 4 and 5 grow with the page, 8 bytes for each pixel of the longer side: a page of 2480
    // x 3508 gets 28064 bytes for each.
    const SIZE_T side = SIZE_T(8) * SIZE_T(std::max(rec.PageWidth(), rec.PageHeight()));
    const SIZE_T sizes[kWorkBlocks] = {2008, 2008, 2008, 2008, side, side, 2008, 2008, 204800, 206848};
    for (int k = 0; k < kWorkBlocks; ++k) {
        blocks[k] = GlobalAlloc(GHND, sizes[k]);
        if (!blocks[k] || !GlobalBlock(blocks[k])) {
            // Also right when only some blocks exist: the handles not reached yet are still null
            // and are skipped.
            FreeBlocks();
            showNoMemory(kStrChordsNoMemory);
            return false;
        }
    }
    Block(6)[0] = Block(6)[1] = 4;
    Block(7)[0] = Block(7)[1] = 4;
    workBuffers = std::make_unique<PageWorkBuffers>(rec.PageWidth(), rec.PageHeight());
    // Each stave has a slot of 1024 16-bit words, or 2048 bytes. Block 8 has 204800 bytes, which
    // is exactly 100 slots, hence the bound of 100; block 9 has room for 101.
    for (int i = 0; i < nStaves && i < 100; ++i)
        Block(8)[1024 * i] = 4;
    for (int i = 0; i <= nStaves && i < 100; ++i)
        Block(9)[1024 * i] = 4;
    return true;
}

// GlobalFree returns null on success, so each freed handle is cleared and a second call, such as
// the destructor's after a failed Allocate, does nothing.
void SignsRun::FreeBlocks()
{
    for (HGLOBAL& h : blocks)
        if (h)
            h = GlobalFree(h);
    if (area)
        area = GlobalFree(area);
}

void SignsRun::SetUpNets()
{
    nets = std::make_unique<noveral::Noveral>();
    digits = std::make_unique<DigitCandidateList>(&rec);
    bool bFinderDark = false;
    if (const BITMAPINFOHEADER* pBi = request.ocrImages.bilevel) {
        // The page's component finder over the bilevel page as bytes (0
        // ink, 255 paper).
        const auto* pBits = reinterpret_cast<const std::uint8_t*>(pBi) + pBi->biSize + 8; // two palette entries
        // The height of a bitmap may be negative when its rows run from the top down, so its
        // absolute value is used.
        noveral::Image image = MakeBilevelImageArray(pBits, pBi->biWidth, std::abs(pBi->biHeight));
        if (image.Width() > 0) {
            // Remembered because the finder's image is left as it is. A mostly dark page must not
            // be shared with the nets; they get an inverted copy of their own below.
            bFinderDark = BilevelImageArrayMostlyDark(pBits, pBi->biWidth, std::abs(pBi->biHeight));
            finderImage = std::make_shared<noveral::Image>(std::move(image));
            finder = std::make_unique<CComponentFinder>(*finderImage);
            rec.m_pComponentFinder = finder.get();
        }
    }
    if (const DibImage* pGray = request.ocrImages.gray) {
        // The gray copy of a bilevel page holds the finder's bytes: the nets
        // read the finder's image then, unless they need it inverted.
        if (finderImage && noveral::ImageHoldsPage(*finderImage, pGray) && !bFinderDark)
            nets->AddImage(finderImage);
        else if (std::shared_ptr<noveral::Image> gray = noveral::CopyImageToNetImage(pGray)) {
            if (noveral::ImageIsMostlyDark(*gray))
                noveral::InvertImageBytes(*gray);
            nets->AddImage(gray);
        }
    }
    nets->LoadNets();
    // Borrowed: nets belongs to this run, and PageEnd in RecognizeSigns clears the pointer
    // afterwards.
    rec.m_pNets = nets.get();
    if (request.ocrImages.bilevel)
        page = std::make_unique<CImage>(request.ocrImages.bilevel);
}

// Computes the zones of measure m as if the stave ended at entry nEnd. The end index in entry 0 is
// replaced for the call and put back, because MeasureZones is handed the block and not the limit.
// False tells the callers to stop going through the stave's measures.
bool SignsRun::Zones(int d, int m, BarlineEntry* pBlock, int nEnd, ZoneRecord& zones)
{
    const std::int16_t saved = pBlock[0].v[0];
    pBlock[0].v[0] = std::int16_t(nEnd);
    const int n = MeasureZones(rec, m, list->records[d], Above(d), Below(d), zones, pBlock);
    pBlock[0].v[0] = saved;
    return n != 0;
}

// Fills column 0 with the clef, key and leading boxes of each stave. MeasureColumns copies these
// from column to column, so it has to run after this.
void SignsRun::StaveStarts()
{
    MeasureColumn& col = Column(0);
    ClefWork clefWork;
    std::vector<std::int16_t> buffer(kShapeCounts);
    KeyWorkRecord keyWork;
    keyWork.buffer = buffer.data();
    for (int d = 0; d < nStaves; ++d) {
        SelectCurrentStave(rec, d);
        SetCurrentStave(*list, d);
        const StaveRecord& stave = list->records[d];
        LeadingSymbols& lead = col.lead[d];
        ShortRect clefRect{0, 0, 0, 0};
        const std::uint16_t nClef = rec.RecognizeClef(clefRect, clefWork, stave, d);
        col.clef[d] = std::int16_t(nClef);
        if (nClef) {
            lead.r[0] = clefRect;
            rec.m_pClefs->AddItem(d, CRect(clefRect.left, clefRect.top, clefRect.right, clefRect.bottom), nClef);
        } else {
            // Without a clef the box has no width and stands at the stave's left edge over its
            // full height, so the key reader and the later width tests still have a valid
            // position.
            const int x = stave.w[kSwLeft];
            lead.r[0] = shortRect(x, topLine(stave), x, bottomLine(stave));
        }
        // The key reader is handed a box that begins as the clef's, not as zeros.
        lead.r[1] = lead.r[0];
        // The key word carries the number in its low byte and the kind in a flag: low byte 3 with
        // kKeyWordFlats set is added as kind 1, number 3.
        const int nKey = ReadKeySignature(rec, nClef ? 1 : 0, nClef, &lead.r[1], stave, keyWork);
        col.key[d] = std::int16_t(nKey);
        if (nKey)
            rec.m_pKeySigns->AddKeySignature(d, (nKey & kKeyWordFlats) ? 1 : 0, nKey & 0xFF, &lead.r[1]);
    }
    if (result)
        StaveStartStep(rec, *result, 0, col);
}

// Ends the leading area of every system, finds the column runs of each stave's measures, then
// walks the barlines from left to right and looks for clef and key changes at each.
void SignsRun::MeasureColumns()
{
    MeasureColumn& col0 = Column(0);
    // The leading area of each system ends at its widest leading symbols.
    for (const std::vector<int>& sys : systems) {
        int nEnd = 0;
        for (int d : sys) {
            const LeadingSymbols& lead = col0.lead[d];
            // The low byte of the key picks the box that ends the signature, clamped to the boxes
            // used here. If box 8 is set it wins; otherwise key 3 takes the right edge of box 3
            // and key 0 that of the clef.
            const int k = std::clamp(col0.key[d] & 0xFF, 0, 8);
            int e = lead.r[8].right > 0 ? lead.r[8].right : (k > 0 ? lead.r[k].right : lead.r[0].right);
            nEnd = std::max(nEnd, e);
        }
        // All staves of the system get the same end, so their first measures start level: leading
        // symbols ending at 140 and 162 give 162 for both.
        for (int d : sys)
            if (BarlineEntry* p = BlockOf(d))
                p[1].v[2] = std::int16_t(nEnd);
    }
    for (int k = 0; k < 4; ++k)
        std::memset(Block(k), 0, 2008);
    Block(6)[0] = Block(6)[1] = 4;
    firstMeasure.assign(std::size_t(nStaves), 2);
    // A starting value for the zone loop below, which replaces it with firstMeasure once the
    // stave's runs are found.
    for (int d = 0; d < nStaves; ++d)
        if (BarlineEntry* p = BlockOf(d))
            p[0].v[3] = std::int16_t(p[0].v[2] + 1);

    ClefWork clefWork;
    std::vector<std::int16_t> buffer(kShapeCounts);
    for (int d = 0; d < nStaves; ++d) {
        BarlineEntry* pBlock = BlockOf(d);
        if (!pBlock)
            continue; // ossia staves carry no barline block
        SelectCurrentStave(rec, d);
        SetCurrentStave(*list, d);
        const StaveRecord& stave = list->records[d];
        const int H = bottomLine(stave) - topLine(stave);
        const int s = std::max(1, int(stave.w[kSwSpacing]));
        const int nLeft = stave.w[kSwLeft], nRight = stave.w[kSwRight];
        for (int k = 0; k < 4; ++k)
            std::memset(Block(k), 0, 2008);
        const LeadingSymbols& lead0 = col0.lead[d];
        const int T = std::max({int(lead0.r[0].right), int(lead0.r[7].right), int(lead0.r[8].right)});
        const int nEndIndex = std::clamp<int>(pBlock[0].v[0], 0, kBarlineEntriesPerStave - 1);
        const int h3 = std::clamp<int>(pBlock[0].v[3], 1, kBarlineEntriesPerStave - 1);
        // A first measure that begins less than an eighth of the stave height from the left edge
        // would include the clef and key, so it is moved behind them. With H 80 and the left edge
        // at 100, a start at 105 is moved to T and one at 112 stays.
        if (pBlock[h3].v[2] - nLeft < H / 8)
            pBlock[h3].v[2] = std::int16_t(T);
        columnWork->Reset();
        for (int m = h3; m <= nEndIndex; ++m) {
            ZoneRecord zones;
            if (!Zones(d, m, pBlock, nEndIndex, zones))
                break;
            // Only the first two stave heights of a measure are searched: with H 80 and a zone
            // starting at 300, nothing right of 460 is looked at.
            const int nLimit = zones.stave.left + 2 * H;
            for (ShortRect* b : {&zones.upper, &zones.stave, &zones.lower})
                b->right = std::int16_t(std::min<int>(b->right, nLimit));
            rec.FindMeasureColumnRuns(stave, *columnWork, zones);
        }
        // If entry 1 lies more than one stave spacing right of the stave's edge, scanning starts
        // at measure 1. With spacing 20 and the edge at 100, a value of 130 gives 1 and 115 gives
        // 2.
        firstMeasure[std::size_t(d)] = pBlock[1].v[0] - nLeft > s ? 1 : 2;
        pBlock[0].v[3] = std::int16_t(firstMeasure[std::size_t(d)]);

        KeyWorkRecord keyWork;
        keyWork.segments = columnWork->exclusions;
        keyWork.segmentCapacity = kSortedListElements;
        keyWork.buffer = buffer.data();
        const int nLast = std::min(nEndIndex, nColumns - 1);
        // Each column starts as a copy of the one before, so the columns have to be worked through
        // in rising order.
        for (int O = 1; O <= nLast; ++O) {
            MeasureColumn& prev = Column(O - 1);
            MeasureColumn& col = Column(O);
            col.clef[d] = prev.clef[d];
            col.time[d] = prev.time[d];
            col.lead[d] = prev.lead[d];
            int nKey = 0;
            // The previous column's key cannot simply be copied, because 0 there means that no
            // signature was found at that barline. The last non-zero key counts, and a negative
            // one sets it back to none: 3, 0, 0 gives 3, while 3, 0, -1 gives 0.
            for (int e = 0; e < O; ++e)
                if (Column(e).key[d] != 0)
                    nKey = Column(e).key[d] < 0 ? 0 : Column(e).key[d];
            col.key[d] = std::int16_t(nKey);
            int U = col.lead[d].r[8].right;
            // Below -1 the position is taken by its size, so -240 is used as 240; -1 itself stays.
            if (U < -1)
                U = -U;
            int a;
            if (O < nEndIndex) {
                a = pBlock[O].v[2];
            } else {
                // Behind the last barline a search is made only if the stave runs on for more than
                // a quarter of its height. With H 80, a rest of 15 ends the loop and one of 50 is
                // searched up to the right edge.
                if (nRight - pBlock[O].v[2] <= H / 4)
                    break;
                a = nRight;
            }
            if (ClefSearchWanted(U, a, H) && SampleLineCount(stave.FirstSample()) == 5)
                rec.SearchMeasureClefs(U, a, clefWork, columnWork->exclusions, d);
            col.lead[d].r[0] = shortRect(a, topLine(stave), a + rec.m_nSmallUnit, bottomLine(stave));
            // A barline left of the end of the leading symbols cannot carry a change, so key and
            // time are cleared. Column 1 otherwise keeps the values it inherited; from column 2 on
            // they survive only if KeyChangeStep succeeds.
            if (a < U) {
                col.key[d] = 0;
                col.time[d] = 0;
            } else if (O > 1) {
                if (!KeyChangeStep(rec, d, a, col, stave, keyWork)) {
                    col.time[d] = 0;
                    col.key[d] = 0;
                }
            }
        }
    }
}

// Moves measure starts behind the symbols found at their barlines, so that the zones computed
// later in StaveParameters leave them out.
void SignsRun::LaterColumns()
{
    for (int m = 1; m <= nB - 1 && m < nColumns; ++m) {
        MeasureColumn& col = Column(m);
        if (result)
            StaveStartStep(rec, *result, 0, col);
        for (int d = 0; d < nStaves; ++d) {
            BarlineEntry* pBlock = BlockOf(d);
            const int J = col.lead[d].r[8].right;
            if (!pBlock || J <= 0)
                continue;
            // Entry 0 holds in v[2] the offset from column to entry: column 3 with offset 1
            // changes entry 4. The maximum lets a start move right, from 500 to 560 say, but not
            // back.
            const int e = m + pBlock[0].v[2];
            if (e > 0 && e < kBarlineEntriesPerStave)
                pBlock[e].v[2] = std::int16_t(std::max<int>(pBlock[e].v[2], J));
        }
    }
}

void SignsRun::SystemStarts()
{
    Block(7)[0] = Block(7)[1] = 4;
    Block(6)[0] = Block(6)[1] = 104;
    systemStartValue.assign(std::size_t(nStaves), 0);
    for (const std::vector<int>& sys : systems) {
        const int d = sys.front();
        // The top stave stands for its whole system. Block 6 goes from the first analysis to the
        // second, which is skipped when the first finds nothing.
        if (AnalyseSystemStart(rec, *list, d, BlockOf(d), list->records[d].w[kSwLeft] + rec.m_nSmallUnit, Block(6)))
            AnalyseStartColumns(rec, *list, d, int(sys.size()), Block(6), Block(7));
        for (int e : sys)
            systemStartValue[std::size_t(e)] = Block(6)[0];
    }
}

// Collects the strokes, multi-measure rests and large glyphs of each stave, then derives its
// parameters and takes its stems. It works on the measure starts as LaterColumns left them.
void SignsRun::StaveParameters()
{
    firstStarts.assign(std::size_t(nStaves), 100000);
    std::int16_t* pCounts = Block(4);
    for (int d = 0; d < nStaves; ++d) {
        BarlineEntry* pBlock = BlockOf(d);
        if (!pBlock)
            continue;
        SelectCurrentStave(rec, d);
        SetCurrentStave(*list, d);
        const StaveRecord& stave = list->records[d];
        const std::uint16_t f = StaveHeadFactors(stave);
        SetClosingEntry(pBlock, stave, rec.m_nSmallUnit);
        // Read after SetClosingEntry has had the block; keep this order. The clamp keeps the entry
        // index inside the stave's block.
        const int nWork = std::min<int>(pBlock[0].v[4], kBarlineEntriesPerStave - 1);
        const int s = std::max(1, int(stave.w[kSwSpacing]));
        int dMin = 100000;
        std::vector<ZoneRecord> regions;
        for (int m = firstMeasure[std::size_t(d)]; m <= nWork; ++m) {
            ZoneRecord zones;
            if (!Zones(d, m, pBlock, nWork, zones))
                break;
            rec.ScanVerticalStrokes(d, zones);
            dMin = std::min<int>(dMin, zones.stave.left);
            regions.push_back(zones);
        }
        firstStarts[std::size_t(d)] = dMin;
        const int nLeft = stave.w[kSwLeft];
        // The strip before the first measure is scanned on its own, since no zone covers it. With
        // the edge at 100 and the first zone at 300, the stave lines are taken at x = 202 and the
        // strip reaches two spacings beyond them. The second test leaves out staves without a
        // zone.
        if (nLeft + 5 < dMin && dMin < 100000) {
            const int mid = (nLeft + 5 + dMin) / 2;
            LinesAtX lines{};
            lines.w[0] = mid;
            GetStaveLinesAt(lines, stave);
            const int n = SampleLineCount(lines.w);
            const int top = lines.w[2] - 2 * s, bottom = (n > 0 ? lines.w[2 + n - 1] : lines.w[2]) + 2 * s;
            ZoneRecord lead;
            lead.stave = shortRect(nLeft + 5, top, dMin, bottom);
            lead.upper = lead.stave;
            lead.lower = shortRect(nLeft + 5, bottom, dMin, bottom);
            rec.ScanVerticalStrokes(d, lead);
        }
        if (rec.m_pMultiRests) {
            MultiRestReader reader(&rec.m_runPage, &stave, &rec, nets.get());
            for (const ZoneRecord& z : regions) {
                const CRect measure(z.stave.left, z.stave.top, z.stave.right, z.stave.bottom);
                if (reader.ReadMeasure(measure))
                    rec.m_pMultiRests->AddItem(d, reader.SignRect(), reader.Count());
            }
        }
        // Block 0 is left out of this clearing.
        for (int k = 1; k < 4; ++k)
            std::memset(Block(k), 0, 2008);
        // One value serves all measures of the stave and starts again at 0 for the next stave.
        int nRunningX = 0;
        for (const ZoneRecord& z : regions)
            rec.ScanLargeGlyphs(stave, z.stave.left, z.stave.top, z.stave.bottom, nRunningX, d, page.get());
        const int nMedian = MedianStaffLineMeasure(rec, stave, pCounts);
        // A stave whose parameters cannot be set does not end the page: its stems are still taken
        // and the next stave follows. Other exceptions leave the run.
        try {
            rec.InitStaveParams(d, stave, rec.m_pPageInfo, HeadFactorLo(f), HeadFactorHi(f), nMedian);
        } catch (const CLocExc&) {
        }
        rec.TakeStaveStems(d, workBuffers->Table());
    }
}

// Key and time signatures are recognised first so that stems lying in them can be dropped before
// the remaining stems are refined and searched for note heads.
void SignsRun::GlobalPasses1()
{
    rec.MeasureStemWidths();
    rec.ShareCrossStaffStems();
    RecognizeKeySignatures(rec);
    if (result)
        RecognizeTimeSignatures(rec, *result);
    if (rec.m_pTimeSigns)
        rec.m_pTimeSigns->RemoveStemsInTimeSignatures(rec);
    rec.DropStemsBeforeContent(firstStarts.data(), int(firstStarts.size()));
    RemoveStemsInKeySignatures(rec);
    rec.RefineAllStems();
    rec.ScanAllHeadCandidates();
    rec.DropBeamCoveredCandidates();
    rec.m_pBeams->Sort();
}

void SignsRun::GlobalPasses2()
{
    rec.TestThinStems();
    rec.FindAllStemNotes();
    rec.BeamPass();
    RemoveKeySignaturesOnStems(rec);
    if (result)
        rec.m_pBarlineItems->SetPageResult(result);
    rec.m_pBarlineItems->SetBarlineTable(rec.m_pBarlines);
    rec.m_pBarlineItems->Sort();
    rec.GraceNotePass();
}

// Returns 1 when all steps were done, and 0 for a page without staves, result or barline table,
// for missing memory or text engine, and on cancel.
int SignsRun::Run()
{
    list = rec.Staves();
    nStaves = list ? std::clamp(list->count, 0, kMaxStaves) : 0;
    // 1. Nets, images and the page-local objects.
    Timed("set-up", [&] { SetUpNets(); });
    // 2.
    if (nStaves == 0 || !result || !rec.m_pBarlines)
        return 0;
    // Systems in page order: a stave that does not continue the one above
    // starts one.
    for (int d = 0; d < nStaves; ++d) {
        // Bit 8 marks a stave that continues its system: bits 0, 8, 0, 8 give the systems {0, 1}
        // and {2, 3}. The first test opens a group even if the top stave has the bit set.
        if (systems.empty() || !(list->records[d].w[kSwSystem] & 8))
            systems.emplace_back();
        systems.back().push_back(d);
    }
    // 3.
    if (progress) {
        progress->BeginSubRange(kSignSteps);
        bSubRange = true;
    }
    // Ends the progress sub-range on every way out from here on, exceptions included, so that the
    // dialog's range stays balanced.
    struct Close
    {
        SignsRun& run;
        ~Close()
        {
            if (run.bSubRange && run.progress)
                run.progress->EndSubRange();
        }
    } close{*this};
    // 4. The text engine.
    delete rec.m_pOcr;
    // The recognizer owns the engine through a plain pointer from here on; ReleaseOcr deletes it.
    rec.m_pOcr = CreateTextOcr(nets.get(), result).release();
    if (!rec.m_pOcr)
        return 0;
    if (GetAppSettingBool(kSettingRecogniseText)) {
        Timed("page text", [&] {
            StaveListView view(&list);
            rec.m_pOcr->RecognizePage(request, view, progress);
        });
        // The words read are the page's text areas from here on.
        rec.m_textAreas.Build(rec.m_pOcr, list);
    } else {
        // Unread, the words are found by their shapes.
        Timed("page text lines", [&] {
            StaveListView view(&list);
            rec.m_textAreas.BuildUnread(FindTextLineBoxes(request.ocrImages, view), list);
        });
    }
    Step(); // 1
    // 5, 6.
    if (!Allocate())
        return 0;
    Step(); // 2
    columnWork = std::make_unique<ColumnRunWork>();

    int nResult = 0;
    // The steps sit in a lambda so that a cancel can leave them with a plain return while nResult
    // stays 0. Cancelling is noticed between passes, and after step 15 it is no longer asked for.
    [&] {
        Timed("stave starts", [&] { StaveStarts(); });
        Step(); // 3
        if (Cancelled())
            return;
        Timed("measure columns", [&] { MeasureColumns(); });
        Step(); // 4
        if (Cancelled())
            return;
        Timed("later columns", [&] { LaterColumns(); });
        Step(); // 5
        if (Cancelled())
            return;
        Timed("system starts", [&] { SystemStarts(); });
        Step(); // 6
        if (Cancelled())
            return;
        Timed("page candidates", [&] {
            RunPageCandidateDispatch(rec, rec.m_pageInfo, rec.m_pStaveList, progress);
        });
        Step(); // 7
        if (Cancelled())
            return;
        Timed("stave parameters and stems", [&] { StaveParameters(); });
        Timed("stem passes", [&] { GlobalPasses1(); });
        Step(); // 8
        if (Cancelled())
            return;
        Timed("stem notes and beams", [&] { GlobalPasses2(); });
        Step(); // 9
        if (Cancelled())
            return;
        // No pass belongs to this step; it keeps the count at kSignSteps.
        Step(); // 10
        if (Cancelled())
            return;
        Timed("octave lines", [&] { rec.FindOctaveLines(list, progress); });
        Step(); // 11
        if (Cancelled())
            return;
        Timed("erase", [&] { rec.ErasePass(request, *list, &erased); });
        Step(); // 12
        if (Cancelled())
            return;
        Timed("candidates and attachments", [&] { rec.DispatchCandidates(request, *list, progress); });
        Step(); // 13
        if (Cancelled())
            return;
        Timed("line symbols and fingerings", [&] {
            rec.m_pBarlineItems->RefineBarlines();
            rec.LineSymbolPass(request);
            rec.DropRestsOnTupletNumbers();
            rec.FingeringsFromText();
            rec.SortOutBeamFingerings();
        });
        Step(); // 14
        if (Cancelled())
            return;
        Timed("words, neural passes, emission", [&] {
            rec.DropDynamicsInWords();
            NeuralTextAreaPass(rec, *digits, rec.m_pRunPage ? *rec.m_pRunPage : rec.m_runPage);
            NeuralSymbolPassOfPage(rec, erased, rec.m_pOcr);
            NeuralMarksPass(rec);
            // Comes last so that the managers are emitted after all passes that drop items; a run
            // cancelled earlier does not get here.
            EmitRecognizedItems(rec, *result, 0);
        });
        Step(); // 15
        nResult = 1;
    }();
    return nResult;
}

} // namespace signsdriver_detail

// Returns the timer set before, so that a caller can put it back; null turns timing off.
SignsPassTimer SetSignsPassTimer(SignsPassTimer timer)
{
    return signsdriver_detail::s_timer.exchange(timer);
}

// Hands nResult through so that a caller can release the engine and return in one statement.
// Calling it without an engine is harmless.
int CPageRecognizer::ReleaseOcr(int nResult)
{
    delete m_pOcr;
    m_pOcr = nullptr;
    return nResult;
}

// Takes the page result from the worker that owns the recognizer. Without an owner the result is
// null, and Run then returns 0 right after its set-up.
int RecognizeSigns(CPageRecognizer& rec, RecogPageRequest& request, IScoreProgress* pProgress)
{
    return RecognizeSigns(rec, request, pProgress, rec.m_pOwner ? rec.m_pOwner->m_pPageResult : nullptr);
}

int RecognizeSigns(CPageRecognizer& rec, RecogPageRequest& request, IScoreProgress* pProgress,
                   CRecogPageResult* pResult)
{
    // Every exit, an exception's too: nothing of this page reaches the next
    // one and no pointer to the page's nets is left behind.
    struct PageEnd
    {
        CPageRecognizer& rec;
        ~PageEnd()
        {
            rec.m_pNets = nullptr;
            rec.m_pComponentFinder = nullptr;
            rec.ReleaseOcr(0);
            // The word reader holds the page's nets too.
            rec.m_pWordOcr.reset();
        }
    } end{rec};
    // Locals are destroyed in reverse order: ResetPage runs first, while the run's nets, images
    // and blocks still exist, then the run goes, and end clears the borrowed pointers last. Keep
    // the three declarations in this order.
    signsdriver_detail::SignsRun run(rec, request, pProgress, pResult);
    struct Reset
    {
        CPageRecognizer& rec;
        ~Reset() { rec.ResetPage(); }
    } reset{rec};
    return run.Run();
}

} // namespace bv
