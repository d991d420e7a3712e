/*
 * Answers where a stave's lines and edges lie at a column, which band of the page belongs to it
 * and which pixels are black. SetCurrentStave copies one stave's parameters into the locator, and
 * S, T, LineCount and TopY read that copy, so it has to run before them. Another stave is asked
 * for by index through ParamsOf and RecordOf. The table of search hooks is shared by the whole
 * process and guarded by one mutex.
 */
#include "Recognition/LineSymbols.h"

#include "Recognition/LocStave.h"
#include "Recognition/PageRecognizer.h"
#include "Recognition/RleImage.h"
#include "Recognition/StaveList.h"
#include "Mac/MacMFC/SettingsServices.h"

#include <algorithm>
#include <cstdlib>
#include <mutex>

namespace bv {

namespace linesymbols_detail {

std::mutex& HookMutex()
{
    static std::mutex m;
    return m;
}

LineSymbolHooks& HookTable()
{
    static LineSymbolHooks table;
    return table;
}

} // namespace linesymbols_detail

LineSymbolHooks SetLineSymbolHooks(const LineSymbolHooks& hooks)
{
    std::lock_guard<std::mutex> lock(linesymbols_detail::HookMutex());
    // The swap happens under the lock, so the caller gets back exactly the table it replaced and a
    // reader sees the old table or the new one, not a mixture.
    return std::exchange(linesymbols_detail::HookTable(), hooks);
}

LineSymbolHooks GetLineSymbolHooks()
{
    std::lock_guard<std::mutex> lock(linesymbols_detail::HookMutex());
    return linesymbols_detail::HookTable();
}

CLocLineSymbols::CLocLineSymbols(CRleImage* pPage, CPageRecognizer* pRecognizer)
    : m_pPage(pPage), m_pRecognizer(pRecognizer)
{
}

CLocLineSymbols::~CLocLineSymbols()
{
    Reset();
}

void CLocLineSymbols::Reset()
{
    // AddArc hands over ownership and the array holds plain pointers, so each arc is deleted
    // before the array is emptied.
    for (int i = 0; i < m_arcs.GetSize(); ++i)
        delete m_arcs[i];
    m_arcs.SetSize(0);
    m_tuplets.SetSize(0);
    m_endings.SetSize(0);
}

// --- stave measures ---

const StaveRecord* CLocLineSymbols::RecordOf(int a) const
{
    if (!m_pStaves || a < 0 || a >= m_nStaves || a >= kMaxStaves)
        return nullptr;
    return &m_pStaves->records[a];
}

const CStaveParams& CLocLineSymbols::ParamsOf(int a) const
{
    return m_pRecognizer->GetStave(a).Params();
}

void CLocLineSymbols::SetCurrentStave(int a)
{
    m_nCurrent = a;
    m_params = ParamsOf(a);
    m_pLineRecord = RecordOf(a);
    // When the recognizer's slot carries no record, the list's record stands in; if neither
    // exists, S, T and TopY answer 0.
    if (!m_params.m_pStave)
        m_params.m_pStave = m_pLineRecord;
}

int CLocLineSymbols::S() const
{
    return m_params.m_pStave ? m_params.m_pStave->w[kSwSpacing] : 0;
}

int CLocLineSymbols::T() const
{
    return m_params.m_pStave ? m_params.m_pStave->w[kSwColumnBlack] : 0;
}

int CLocLineSymbols::LineCount() const
{
    if (!m_params.m_pStave)
        return 1;
    return std::max(1, SampleLineCount(m_params.m_pStave->FirstSample()));
}

namespace {

int StaveTopYAt(const StaveRecord* pRecord, double dSlope, int x)
{
    if (!pRecord)
        return 0;
    // The slope shifts the top line's y from its value at the left edge: with left 100, slope 0.01
    // and first y 400, column 650 gives 5.5, cut to 5, so 405.
    return int(double(x - pRecord->w[kSwLeft]) * dSlope) + pRecord->FirstSample()[2];
}

} // namespace

int CLocLineSymbols::TopY(int x) const
{
    return StaveTopYAt(m_params.m_pStave, m_params.m_dSlope, x);
}

int CLocLineSymbols::TopYOf(int a, int x) const
{
    if (a == m_nCurrent)
        return TopY(x);
    const CStaveParams& params = ParamsOf(a);
    return StaveTopYAt(params.m_pStave ? params.m_pStave : RecordOf(a), params.m_dSlope, x);
}

int CLocLineSymbols::BottomYOf(int a, int x) const
{
    if (a == m_nCurrent)
        return BottomY(x);
    return TopYOf(a, x) + ParamsOf(a).m_nHeight;
}

int CLocLineSymbols::StaffLinesAt(int x, int* pYs) const
{
    const StaveRecord* pRecord = m_pLineRecord ? m_pLineRecord : m_params.m_pStave;
    if (!pRecord)
        return 0;
    LinesAtX lines{};
    lines.w[0] = x;
    GetStaveLinesAt(lines, *pRecord);
    const int n = SampleLineCount(lines.w);
    for (int k = 0; k < n; ++k)
        pYs[k] = lines.w[2 + k];
    return n;
}

int CLocLineSymbols::OwningStave(int a, int d, int x, int y) const
{
    int result = a;
    if (a > 0 && d > 0 && y < TopYOf(a, x)) {
        const int e = TopYOf(a, x) - y;
        // The item moves only when its distance to the other stave is under about four times its
        // distance to stave a. With 30 rows to a's top, 100 rows from the upper stave give 25 < 30
        // and move it; 120 give 30 < 30 and it stays.
        if ((y - BottomYOf(a - 1, x)) / 4 < e)
            result = a - 1;
    } else if (a < m_nStaves - 1 && d < 0 && y > BottomYOf(a, x)) {
        const int f = y - BottomYOf(a, x);
        if ((TopYOf(a + 1, x) - y) / 4 < f)
            result = a + 1;
    }
    return std::clamp(result, 0, std::max(0, m_nStaves - 1));
}

namespace {

// A stave set apart from its neighbours: an ossia stave.
bool IsSeparatedStave(const StaveRecord* pRecord)
{
    return pRecord && pRecord->w[kSwOssia] != 0;
}

} // namespace

// Between ordinary neighbours the band ends halfway across the gap: a bottom at 500 and a top at
// 700 give 600. At the first or last stave, and beside an ossia, it reaches two stave heights out,
// kept within the page. The lower stave's ossia flag decides for both sides of a gap.
CRect CLocLineSymbols::StaveBand(int a) const
{
    const StaveRecord* pRecord = RecordOf(a);
    if (!pRecord)
        return CRect(0, 0, 0, 0);
    const int left = pRecord->w[kSwLeft];
    const int right = pRecord->w[kSwRight];
    const int top = TopYOf(a, left);
    const int h = a == m_nCurrent ? H() : ParamsOf(a).m_nHeight;
    int bandTop;
    if (a == 0 || IsSeparatedStave(pRecord))
        bandTop = std::max(0, top - 2 * h);
    else
        bandTop = (TopYOf(a - 1, left) + ParamsOf(a - 1).m_nHeight + top) / 2;
    int bandBottom;
    if (a == m_nStaves - 1 || IsSeparatedStave(RecordOf(a + 1)))
        bandBottom = std::min(top + 3 * h, PageHeight());
    else
        bandBottom = (TopYOf(a + 1, left) + top + h) / 2;
    return CRect(left, bandTop, right, bandBottom);
}

bool CLocLineSymbols::TupletsOn() const
{
    return GetAppSettingBool(kSettingTupletRecognition) != FALSE;
}

int CLocLineSymbols::PageWidth() const
{
    return m_pPage ? m_pPage->Width() : 0;
}

int CLocLineSymbols::PageHeight() const
{
    return m_pPage ? m_pPage->Height() : 0;
}

bool CLocLineSymbols::IsBlack(int x, int y) const
{
    int top = 0, bottom = 0;
    return ColumnRunAt(x, y, top, bottom);
}

bool CLocLineSymbols::ColumnRunAt(int x, int y, int& nTop, int& nBottom) const
{
    if (!m_pPage || x < 0 || y < 0 || x >= PageWidth() || y >= PageHeight())
        return false;
    std::int16_t s = std::int16_t(y), e = 0;
    if (m_pPage->ColumnRunAt(x, &s, &e) != 0)
        return false;
    nTop = s;
    // The page's run end is exclusive while nBottom is inclusive. The outputs are written only on
    // success.
    nBottom = e - 1;
    return true;
}

} // namespace bv
