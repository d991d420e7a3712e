// The page result: parts, pages, one bar per recognised system, the
// measures of every staff, vertical spaces, page margins and bar splits.
#include "Recognition/PageResult/RecogPageResult.h"

#include "Mac/MacMFC/SettingsServices.h"
#include "Recognition/PageStructure/StaveList.h"
#include "Score/Chunks/FrameChunks.h"
#include "Score/Model/EditTransaction.h"
#include "Score/Model/Measure.h"
#include "Score/Model/Part.h"
#include "Score/Model/Score.h"
#include "Score/Model/Staff.h"
#include "Score/Model/System.h"
#include "Score/Model/SystemManager.h"

#include <algorithm>

namespace bv {

namespace {

// Page rectangles hold 16-bit sides. A value outside that range stops at the limit, 40000 at
// 32767, where a plain cast would wrap to a negative number.
std::int16_t Clip16(std::int32_t v)
{
    return static_cast<std::int16_t>(std::clamp<std::int32_t>(v, INT16_MIN, INT16_MAX));
}

// The setting that decides which staves a smaller system uses. AddSystem and MarkUsedStaves must
// both follow it, or new staves would be added at one end and shown at the other.
bool StaffLinkingFromTop()
{
    return GetAppSettingBool(kSettingStaffLinking) != FALSE;
}

// First and last line y of a sample; both the sample's first word when it
// has no line.
void SampleLineSpan(const std::int32_t* pSample, std::int32_t& nTop, std::int32_t& nBottom)
{
    // The lines' y values start at word 2 of a sample, so five lines run from word 2 to word 6.
    const int nLines = SampleLineCount(pSample);
    nTop = pSample[2];
    nBottom = nLines > 0 ? pSample[2 + nLines - 1] : pSample[2];
}

} // namespace

// Converts pixels to page units, 9144 to the inch: 100 pixels at 300 dpi are 3048 units. A
// resolution of zero or less counts as 300. The product is formed in 64 bits, because it passes
// the 32-bit range from about 235000 pixels on.
std::int32_t PixelsToPageUnits(std::int32_t nPixels, int nDpi)
{
    if (nDpi <= 0)
        nDpi = 300;
    return static_cast<std::int32_t>(static_cast<std::int64_t>(nPixels) * 9144 / nDpi);
}

// --- page systems ---------------------------------------------------------------------------------

PageStave* PageSystem::AddStave(const PageStave& stave)
{
    return InsertStave(static_cast<int>(staves.size()), stave);
}

// Stores a copy of the stave, links it to this system and widens the system's rectangle to cover
// it. The returned pointer stays valid while other staves are inserted, since the list holds
// owning pointers and only those move.
PageStave* PageSystem::InsertStave(int nIndex, const PageStave& stave)
{
    const bool bFirst = staves.empty();
    auto pStave = std::make_unique<PageStave>(stave);
    pStave->system = this;
    // The first stave sets the rectangle outright; joining it with the initial one could draw in
    // an area without staves.
    if (bFirst) {
        rect = stave.rect;
    } else {
        rect.left = std::min(rect.left, stave.rect.left);
        rect.top = std::min(rect.top, stave.rect.top);
        rect.right = std::max(rect.right, stave.rect.right);
        rect.bottom = std::max(rect.bottom, stave.rect.bottom);
    }
    // An index past either end is pulled back to it, so a too large index appends.
    const int i = std::clamp(nIndex, 0, static_cast<int>(staves.size()));
    return staves.insert(staves.begin() + i, std::move(pStave))->get();
}

PageSystem* PageSystemList::AddSystem()
{
    m_systems.push_back(std::make_unique<PageSystem>());
    return m_systems.back().get();
}

// Gives null for an index outside the list.
PageSystem* PageSystemList::GetSystem(int n) const
{
    return n >= 0 && n < SystemCount() ? m_systems[static_cast<std::size_t>(n)].get() : nullptr;
}

int PageSystemList::StaveCount() const
{
    int n = 0;
    for (const auto& pSystem : m_systems)
        n += static_cast<int>(pSystem->staves.size());
    return n;
}

// Looks a stave up by its place on the page, counted through all systems, and not by its number
// field. With systems of two and three staves, n = 3 becomes 3 - 2 = 1, the second stave of the
// second system.
PageStave* PageSystemList::StaveByNumber(int n) const
{
    if (n < 0)
        return nullptr;
    for (const auto& pSystem : m_systems) {
        const int nCount = static_cast<int>(pSystem->staves.size());
        if (n < nCount)
            return pSystem->staves[static_cast<std::size_t>(n)].get();
        n -= nCount;
    }
    return nullptr;
}

// Index on the page of the stave whose centre is nearest to y, ossias included. Each system offers
// its best stave and the best of these wins; on equal distance the earlier one stays. Without any
// stave the result is 0, so the caller has to know that the page has staves.
int PageSystemList::NearestStave(int y) const
{
    int nBest = 0;
    long long nBestDistance = -1;
    int nBase = 0;
    for (const auto& pSystem : m_systems) {
        int nSystemBest = -1;
        long long nSystemDistance = 0;
        for (int i = 0; i < static_cast<int>(pSystem->staves.size()); ++i) {
            const PageRect16& r = pSystem->staves[static_cast<std::size_t>(i)]->rect;
            const long long d = std::llabs((static_cast<long long>(r.top) + r.bottom) / 2 - y);
            if (nSystemBest < 0 || d < nSystemDistance) {
                nSystemBest = i;
                nSystemDistance = d;
            }
        }
        // A negative best distance means that nothing has been found yet. Systems without staves
        // offer no candidate.
        if (nSystemBest >= 0 && (nBestDistance < 0 || nSystemDistance < nBestDistance)) {
            nBest = nBase + nSystemBest;
            nBestDistance = nSystemDistance;
        }
        nBase += static_cast<int>(pSystem->staves.size());
    }
    return nBest;
}

// Index of the first stave that ends below y. Ossias are never the match but do count in the
// index, so it agrees with StaveByNumber. Below the last stave the last entry's index is returned,
// and 0 for a page without staves.
int PageSystemList::StaveAtY(int y) const
{
    int n = 0;
    for (const auto& pSystem : m_systems) {
        for (const auto& pStave : pSystem->staves) {
            if (!pStave->ossia && pStave->rect.bottom > y)
                return n;
            ++n;
        }
    }
    return n > 0 ? n - 1 : 0;
}

// Turns a y into a height on the stave: 0x800400 is the middle, 512 units are one line space, and
// higher on the page means larger. For five lines over 80 pixels the scale is 2048 / 80 = 25.6, so
// a point 20 pixels above the centre gives 0x800400 + 512 = 0x800600.
std::int32_t PageStave::StaffPositionValue(int y) const
{
    const std::int32_t c = (static_cast<std::int32_t>(rect.top) + rect.bottom) / 2;
    const std::int32_t d = c - y;
    const std::int32_t nHeight = rect.bottom - rect.top;
    // A single line or a flat rectangle gives no scale, so the recorded line spacing stands in for
    // it. If that is zero too, every y gives the middle.
    if (lineCount < 2 || nHeight == 0)
        return 0x800400 + (lineSpacing != 0 ? d * 512 / lineSpacing : 0);
    const double dScale = static_cast<double>(lineCount * 512 - 512) / nHeight;
    return 0x800400 + static_cast<std::int32_t>(dScale * d);
}

// --- life cycle -----------------------------------------------------------------------------------

CRecogPageResult::CRecogPageResult(CScore* pScore, void* pJobContext)
    : m_pScore(pScore), m_pJobContext(pJobContext), m_pIdCounter(pScore->GetIdCounter())
{
    // No document: the transaction marks nothing modified and records
    // nothing that other workers or views share.
    m_pTransaction = std::make_unique<EditTransaction>(nullptr, nullptr, m_pIdCounter);
    m_pTransaction->SetScore(pScore);
    // A score without a counter of its own uses the transaction's, so NewId and the transaction
    // draw from the same numbers.
    if (!m_pIdCounter)
        m_pIdCounter = m_pTransaction->GetIdCounter();
    // Stays open until the destructor, so whatever the adders insert belongs to one transaction.
    m_pTransaction->Begin(0);
}

CRecogPageResult::~CRecogPageResult()
{
    // The transaction is ended before it is released.
    m_pTransaction->End();
    m_pTransaction.reset();
    m_pSystems.reset();
    m_systemBars.clear();
}

void CRecogPageResult::StartPart()
{
    auto* pPart = new CPart(NewId());
    pPart->InitDefault(m_pScore);
    m_pScore->AddPart(pPart);
    m_pPart = pPart;
    // StartPage counts up before it uses the number, so the part's first page becomes 0. StartPage
    // must therefore follow before anything is added. m_nPageIndex is not reset and runs on across
    // parts.
    m_nPageNumber = -1;
}

void CRecogPageResult::StartPage(const CString& strImagePath, int nPageInFile, const PageFormat& format, int nDpi)
{
    m_systemBars.clear();
    ++m_nPageIndex;
    ++m_nPageNumber;
    // Replaces the page's geometry, and with it all PageStave pointers taken from the page before
    // become invalid.
    m_pSystems = std::make_unique<PageSystemList>();
    if (m_pPart && !strImagePath.IsEmpty())
        m_pPart->SetPageImage(m_nPageNumber, strImagePath, nPageInFile, CString());
    m_pageFormat = format;
    m_nDpi = nDpi > 0 ? nDpi : 300;
}

// Creates a measure and attaches it to the bar and the staff with that index. It uses m_pPart
// untested, so callers have to make sure that there is a part.
CMeasure* CRecogPageResult::NewMeasure(CSystem* pBar, int nStaff)
{
    auto* pMeasure = new CMeasure(NewId());
    pMeasure->Attach(pBar, m_pPart->GetManager()->GetStaff(nStaff));
    return pMeasure;
}

void CRecogPageResult::AddSystems(const StaveList& staves)
{
    if (!m_pPart || !m_pSystems)
        return;
    const int nCount = std::clamp(staves.count, 0, kMaxStaves);
    // AddSystem returns the first record after its system, always further on than nFirst, so the
    // loop comes to an end.
    for (int nFirst = 0; nFirst < nCount;)
        nFirst = AddSystem(staves, nFirst);
    // Comes after all systems, since each gap is measured to the stave above, which may belong to
    // the previous system.
    SetVerticalSpacing();
}

// Builds the bar, the page geometry and the staff data of the one system that starts at record
// nFirst, and returns the index of the next system's first record. If nothing can be built it
// returns the record count, which ends the loop in AddSystems.
int CRecogPageResult::AddSystem(const StaveList& staves, int nFirst)
{
    const int nCount = std::clamp(staves.count, 0, kMaxStaves);
    if (!m_pPart || !m_pSystems || nFirst < 0 || nFirst >= nCount)
        return nCount;
    CSystemManager* pManager = m_pPart->GetManager();

    // 1. The records of the system and its width.
    int n = 1;
    // Bit 4 in a record's system word ties the next record to it. With the bit set in records 0
    // and 1 but not in 2, n becomes 3.
    while (nFirst + n < nCount && (staves.records[nFirst + n - 1].w[kSwSystem] & 4))
        ++n;
    const StaveRecord* pWidthRecord = &staves.records[nFirst];
    for (int i = nFirst; i < nFirst + n; ++i) {
        // The last record of the system that carries bit 4 gives the width; in a system of three
        // with the bit in the first two, that is the second. A lone stave gives its own.
        if (n > 1 && (staves.records[i].w[kSwSystem] & 4))
            pWidthRecord = &staves.records[i];
    }
    const std::int32_t w = ToUnits(pWidthRecord->LastSample()[0] - pWidthRecord->FirstSample()[0]);

    // 2. Staves the part lacks, each with hidden measures without space.
    const bool bFromTop = StaffLinkingFromTop();
    while (pManager->CountRegularStaves() < n) {
        // New staves go to the end that is not linked, the bottom when linking from the top and
        // index 0 otherwise. The staves that are already there keep their partners in earlier
        // systems.
        CStaff* pStaff = pManager->CreateStaff(NewId(), OSSIA_NONE, bFromTop ? INT_MAX : 0);
        const int nStaff = pStaff->GetIndex();
        for (CSystem* pBar : pManager->GetSystems()) {
            CMeasure* pMeasure = NewMeasure(pBar, nStaff);
            pMeasure->SetParam(MEASUREPARAM_SPACE_ABOVE, 0);
            pMeasure->SetParam(MEASUREPARAM_SPACE_BELOW, 0);
        }
    }

    // 3. The bar.
    CSystem* pBar = nullptr;
    if (nFirst == 0 && pManager->GetSystemCount() == 1) {
        pBar = pManager->GetSystem(0);
    } else {
        // The ids are drawn in separate statements because the order in which call arguments are
        // evaluated is not fixed. The barline gets the first one.
        const std::uint32_t nBarlineId = NewId();
        const std::uint32_t nBarId = NewId();
        pBar = pManager->InsertSystem(nBarId, nBarlineId, INT_MAX, false);
        if (!pBar)
            return nFirst + n;
        // The bar gets a measure for every staff of the part, also for those this system lacks;
        // MarkUsedStaves then hides the surplus ones.
        for (int i = 0; i < pManager->GetStaffCount(); ++i)
            NewMeasure(pBar, i);
    }

    // 4.
    m_systemBars.push_back(pBar);
    // Has to come before step 8, which moves on to the next record only after a shown measure.
    MarkUsedStaves(pBar, n);
    pBar->SetWidth(w);

    // 5. The page's geometry of the system.
    PageSystem* pSystem = m_pSystems->AddSystem();
    std::int32_t nLeft = INT_MAX;
    for (int i = nFirst; i < nFirst + n; ++i) {
        const StaveRecord& record = staves.records[i];
        const std::int32_t* pFirstSample = record.FirstSample();
        const int L = SampleLineCount(pFirstSample);
        const std::int32_t s = record.w[kSwSpacing];
        std::int32_t nTop = 0;
        std::int32_t nBottom = 0;
        SampleLineSpan(pFirstSample, nTop, nBottom);
        // Staves with few lines are widened to about the height of five, so that positions around
        // them can be found. One line with spacing 20 grows by 40 each way to a height of 80. The
        // change is for the page geometry only; step 8 reads the sample again.
        if (L < 4) {
            nTop -= (5 - L) * s / 2;
            nBottom += (5 - L) * s / 2;
        }
        PageStave stave;
        stave.rect = {Clip16(pFirstSample[0]), Clip16(nTop), Clip16(record.LastSample()[0]), Clip16(nBottom)};
        stave.number = i;
        stave.lineCount = L;
        stave.lineSpacing = s;
        pSystem->AddStave(stave);
        nLeft = std::min(nLeft, static_cast<std::int32_t>(stave.rect.left));
    }

    // 6. Statistics.
    ++m_statistics.systemsAdded;
    // pagesFinished goes up only in FinishPage, so the page being built is one more.
    const int nPage = m_statistics.pagesFinished + 1;
    // A new maximum restarts the count and notes its page, while an equal system only raises the
    // count, so the page stays the first one with that many staves. The minimum below works the
    // same way.
    if (n > m_statistics.maxStaves) {
        m_statistics.maxStaves = n;
        m_statistics.maxStavesCount = 1;
        m_statistics.maxStavesPage = nPage;
    } else if (n == m_statistics.maxStaves) {
        ++m_statistics.maxStavesCount;
    }
    if (n < m_statistics.minStaves) {
        m_statistics.minStaves = n;
        m_statistics.minStavesCount = 1;
        m_statistics.minStavesPage = nPage;
    } else if (n == m_statistics.minStaves) {
        ++m_statistics.minStavesCount;
    }

    // 7. Margins of the bar.
    const std::int32_t d = ToUnits(nLeft);
    pBar->SetParam(SYSPARAM_LEFT_INDENT, d);
    // What is left of the page width after indent and bar. FinishPage later splits both indents
    // into a page margin and a rest for each bar.
    pBar->SetParam(SYSPARAM_RIGHT_INDENT, m_pageFormat.width - d - w - 1);

    // 8. Staff data; hidden measures take the record the next visible one takes.
    int nRecord = nFirst;
    for (int i = 0; i < pBar->GetMeasureCount(); ++i) {
        CMeasure* pMeasure = pBar->GetMeasure(i);
        CStaff* pStaff = pManager->GetStaff(i);
        if (!pMeasure || !pStaff || pStaff->IsOssia())
            continue;
        // Once all records are used up, measures further down repeat the system's last record, so
        // the index never reaches the next system.
        const StaveRecord& record = staves.records[std::min(nRecord, nFirst + n - 1)];
        std::uint32_t nFlags = pStaff->GetGroupingFlags();
        // Bit 4 of the closing word clears staff flag 4, bit 8 clears flag 2, and both together
        // clear both. With neither, both flags are set. Flags 0x7 with a closing value of 8 become
        // 0x5.
        switch (record.w[kSwClosing] & 12) {
        case 4:
            nFlags &= ~4u;
            break;
        case 8:
            nFlags &= ~2u;
            break;
        case 12:
            nFlags &= ~6u;
            break;
        default:
            nFlags |= 6u;
            break;
        }
        // Either link bit marks the staff as part of the group. Bit 4 alone also marks the first
        // staff and bit 8 alone the last; a staff with both is an inner one. Bits are only added
        // here, so groups found in earlier systems remain.
        const auto linkFlags = [&nFlags](std::int32_t nLinks, std::uint32_t nAny, std::uint32_t nFirstBit,
                                         std::uint32_t nLastBit) {
            if (nLinks & 12)
                nFlags |= nAny;
            if ((nLinks & 12) == 4)
                nFlags |= nFirstBit;
            if ((nLinks & 12) == 8)
                nFlags |= nLastBit;
        };
        linkFlags(record.w[kSwBracket], STAFFGROUP_BRACKET, STAFFGROUP_BRACKET_FIRST, STAFFGROUP_BRACKET_LAST);
        linkFlags(record.w[kSwBrace], STAFFGROUP_BRACE, STAFFGROUP_BRACE_FIRST, STAFFGROUP_BRACE_LAST);
        pStaff->ApplyBracketing(nFlags);

        const std::int32_t* pFirstSample = record.FirstSample();
        std::int32_t nTop = 0;
        std::int32_t nBottom = 0;
        SampleLineSpan(pFirstSample, nTop, nBottom);
        // Keeps the lines' true extent and not the widened one of step 5.
        pMeasure->SetRecogRect(RecogRect(CRect(pFirstSample[0], nTop, record.LastSample()[0], nBottom), m_nPageNumber));
        const std::int32_t h = nBottom - nTop;
        const int L = SampleLineCount(pFirstSample);
        std::int32_t nSpace = 0;
        // Five lines over 80 pixels have four gaps of 20. A single line has no gap to measure and
        // takes the record's spacing. Without lines top and bottom coincide, so h is 0.
        if (L >= 2)
            nSpace = ToUnits(h / (L - 1));
        else if (L == 1)
            nSpace = ToUnits(record.w[kSwSpacing]);
        else
            nSpace = ToUnits(h);
        pMeasure->SetParam(MEASUREPARAM_STAFF_SPACE, nSpace);
        int nLines = L;
        // A record without lines takes over the line count of the measure before it, and five if
        // there is none.
        if (nLines == 0) {
            const CMeasure* pPrevious = pMeasure->GetPreviousMeasure();
            nLines = pPrevious ? pPrevious->GetParam(MEASUREPARAM_LINE_COUNT) : 5;
        }
        pMeasure->SetStaffLines(nLines);
        if (pMeasure->IsShown())
            ++nRecord;
    }
    return nFirst + n;
}

// Decides which measures of a bar are shown: n regular staves, counted from the top or the bottom
// as the linking setting says. With four regular staves and n = 2, these are the first two or the
// last two. Ossias are hidden and not counted; AddOssia shows them again where they are needed.
void CRecogPageResult::MarkUsedStaves(CSystem* pBar, int n)
{
    if (!pBar || !m_pPart)
        return;
    CSystemManager* pManager = m_pPart->GetManager();
    std::vector<CMeasure*> regular;
    for (int i = 0; i < pBar->GetMeasureCount(); ++i) {
        CMeasure* pMeasure = pBar->GetMeasure(i);
        CStaff* pStaff = pManager->GetStaff(i);
        if (!pMeasure)
            continue;
        if (pStaff && pStaff->IsOssia())
            pMeasure->ApplyHidden(true);
        else
            regular.push_back(pMeasure);
    }
    const int nCount = static_cast<int>(regular.size());
    const bool bFromTop = StaffLinkingFromTop();
    for (int i = 0; i < nCount; ++i) {
        const bool bShown = bFromTop ? i < n : i >= nCount - n;
        regular[static_cast<std::size_t>(i)]->ApplyHidden(!bShown);
    }
}

// Shares the space between neighbouring staves of the page equally between the upper measure's
// space below and the lower one's space above. It can be run again after staves were inserted, as
// AddOssias does. Slot 3 of the cursor is used and reset, so a caller's position in that slot is
// lost.
void CRecogPageResult::SetVerticalSpacing()
{
    if (!m_pSystems)
        return;
    ResetCursor(3);
    const PageStave* pPreviousStave = nullptr;
    CMeasure* pPreviousMeasure = nullptr;
    const CSystem* pPreviousBar = nullptr;
    CMeasure* pLastMeasure = nullptr;
    const PageStave* pLastStave = nullptr;
    while (StepSystem(3, kCursorNext)) {
        while (StepMeasure(3, kCursorNext)) {
            const PageStave* pStave = CurrentMeasure(3);
            // Pairs the geometry with the score by index: entry i of the system belongs to the
            // i-th visible measure of its first bar. Both lists must therefore keep the same
            // order.
            CMeasure* pMeasure = VisibleMeasure(FirstBarOfSlot(3), m_cursorMeasure[3]);
            if (!pStave || !pMeasure)
                continue;
            CSystem* pBar = pMeasure->GetSystem();
            // The first stave has no neighbour above, so its distance is taken from the top of the
            // page and goes to it undivided.
            std::int32_t nGap = pPreviousStave ? ToUnits(pStave->rect.top - pPreviousStave->rect.bottom)
                                               : ToUnits(pStave->rect.top);
            // Overlapping staves put the negative gap on the bar, and the measures get 0.
            if (nGap < 0) {
                pBar->SetParam(SYSPARAM_SPACE_ABOVE, nGap);
                nGap = 0;
            } else if (pBar != pPreviousBar) {
                // Clears a value left by an earlier run, but only at the bar's first stave, so a
                // negative gap set by one stave is not wiped out by the next one.
                pBar->SetParam(SYSPARAM_SPACE_ABOVE, 0);
            }
            if (pPreviousStave) {
                // Each side gets half and an odd unit is dropped: a gap of 301 gives 150 to both.
                nGap /= 2;
                if (pPreviousMeasure)
                    pPreviousMeasure->SetParam(MEASUREPARAM_SPACE_BELOW, nGap);
            }
            pMeasure->SetParam(MEASUREPARAM_SPACE_ABOVE, nGap);
            pPreviousStave = pStave;
            pPreviousMeasure = pMeasure;
            pPreviousBar = pBar;
            pLastMeasure = pMeasure;
            pLastStave = pStave;
        }
    }
    // The page's last stave has none below it and takes the space down to the bottom edge.
    if (pLastMeasure && pLastStave)
        pLastMeasure->SetParam(MEASUREPARAM_SPACE_BELOW, m_pageFormat.height - ToUnits(pLastStave->rect.bottom));
    ResetCursor(3);
}

// Turns the space that the page's bars have in common into page margins, hands the page format to
// the part and counts the page. It must come after all adders of the page, since the geometry they
// look staves up in is dropped first.
void CRecogPageResult::FinishPage()
{
    m_pSystems.reset();
    if (!m_systemBars.empty()) {
        // The smallest indent on each side becomes the page margin and each bar keeps only what
        // exceeds it. Left indents of 1000 and 1400 give a margin of 1000 and leave 0 and 400.
        std::int32_t nLeft = INT_MAX;
        std::int32_t nRight = INT_MAX;
        for (const CSystem* pBar : m_systemBars) {
            nLeft = std::min(nLeft, pBar->GetParam(SYSPARAM_LEFT_INDENT));
            nRight = std::min(nRight, pBar->GetParam(SYSPARAM_RIGHT_INDENT));
        }
        m_pageFormat.leftMargin = nLeft;
        m_pageFormat.rightMargin = nRight;
        for (CSystem* pBar : m_systemBars) {
            pBar->SetParam(SYSPARAM_LEFT_INDENT, pBar->GetParam(SYSPARAM_LEFT_INDENT) - nLeft);
            pBar->SetParam(SYSPARAM_NAMES_OFFSET, 2286 - nLeft);
            pBar->SetParam(SYSPARAM_RIGHT_INDENT, pBar->GetParam(SYSPARAM_RIGHT_INDENT) - nRight);
        }
        if (CMeasure* pFirst = m_systemBars.front()->GetFirstShownMeasure()) {
            // The top margin takes at most 6858 units of the space above the first stave and the
            // rest stays with the measure: 9000 splits into 6858 and 2142.
            const std::int32_t m = std::min(pFirst->GetParam(MEASUREPARAM_SPACE_ABOVE), 6858);
            m_pageFormat.topMargin = m;
            pFirst->SetParam(MEASUREPARAM_SPACE_ABOVE, pFirst->GetParam(MEASUREPARAM_SPACE_ABOVE) - m);
        }
        if (CMeasure* pLast = m_systemBars.back()->GetLastShownMeasure()) {
            const std::int32_t s4 = 4 * pLast->GetParam(MEASUREPARAM_STAFF_SPACE);
            const std::int32_t nBelow = pLast->GetParam(MEASUREPARAM_SPACE_BELOW);
            // Up to four staff spaces stay below the last stave before the margin gets anything,
            // and the margin stops at 6858. With s4 = 1200, a space of 5000 gives a margin of 3800
            // and leaves 1200, while 9000 gives 6858 and leaves 2142.
            const std::int32_t b = std::max(std::min(nBelow, s4 + 6858) - s4, 0);
            m_pageFormat.bottomMargin = b;
            pLast->SetParam(MEASUREPARAM_SPACE_BELOW, nBelow - b);
        }
    }
    if (m_pPart && m_pPart->GetPageFormatList())
        m_pPart->GetPageFormatList()->AddRecognizedPage(m_pageFormat);
    // Counted after the page is complete; the statistics in AddSystem rely on this.
    ++m_statistics.pagesFinished;
}

// Returns the barline at page position x, splitting the bar there if needed. Close to an end of
// the bar the barline already there is returned, so the caller cannot tell from the result whether
// a new one was made. Null means that no bar or stave was found or that the insertion failed.
CBarlineChunk* CRecogPageResult::SplitBarAt(int nSlot, int x, int nEndTolerance)
{
    std::int32_t o = 0;
    CSystem* pBar = BarAt(nSlot, ToUnits(x), o);
    const PageSystem* pSystem = CurrentSystem(nSlot);
    if (!pBar || !pSystem || pSystem->staves.empty())
        return nullptr;
    const PageRect16& first = pSystem->staves.front()->rect;
    // Half the height of the system's first stave is the shortest piece that a split may leave on
    // either side.
    const std::int32_t H = ToUnits((first.bottom - first.top) / 2);
    const std::int32_t nWidth = pBar->GetNominalWidth();
    if (o < H)
        return pBar->GetBeginBarline();
    // With width 10000 and H = 600, an offset of 9500 returns the end barline. In the system's
    // last bar nEndTolerance can widen this zone; a negative value turns that extra test off.
    if (nWidth - o < H ||
        (nEndTolerance >= 0 && IsLastBarOfSystem(pBar) && nWidth - o < ToUnits(nEndTolerance)))
        return pBar->GetEndBarline();

    CSystemManager* pManager = m_pPart->GetManager();
    const std::uint32_t nBarlineId = NewId();
    const std::uint32_t nBarId = NewId();
    // The new bar is inserted after the old one and takes the right part, so the old bar keeps its
    // contents, its index and its begin barline.
    CSystem* pNew = pManager->InsertSystem(nBarId, nBarlineId, pBar->GetIndex() + 1, true);
    if (!pNew)
        return nullptr;
    for (int i = 0; i < pManager->GetStaffCount(); ++i) {
        CMeasure* pMeasure = NewMeasure(pNew, i);
        const CMeasure* pOld = pBar->GetMeasure(i);
        if (!pOld)
            continue;
        for (int nKind : {MEASUREPARAM_SPACE_ABOVE, MEASUREPARAM_SPACE_BELOW, MEASUREPARAM_STAFF_SPACE})
            pMeasure->SetParam(nKind, pOld->GetParam(nKind));
        pMeasure->SetStaffLines(pOld->GetParam(MEASUREPARAM_LINE_COUNT));
        RecogRect left = pOld->GetRecogRect();
        RecogRect right = left;
        // Divides the recognised rectangle in the same ratio as the bar: o = 2500 of 10000 in a
        // rectangle from 100 to 900 splits at 300. The product is formed in 64 bits, and the lower
        // limit of 1 prevents a division by zero.
        const std::int32_t xSplit = left.rect.left + static_cast<std::int32_t>(
            static_cast<std::int64_t>(o) * (left.rect.right - left.rect.left) / std::max(nWidth, 1));
        left.rect.right = xSplit;
        right.rect.left = xSplit;
        // The old measure is only read up to here, but its rectangle has to end at the split, or
        // the two would overlap.
        const_cast<CMeasure*>(pOld)->SetRecogRect(left);
        pMeasure->SetRecogRect(right);
    }
    // The two widths add up to the old one, so the system keeps its length.
    pNew->SetWidth(nWidth - o);
    pBar->SetWidth(o);
    // The loop does not copy which measures are hidden, so this is set from the system's stave
    // count.
    MarkUsedStaves(pNew, CurrentStaveCount(nSlot));
    return pNew->GetBeginBarline();
}

} // namespace bv
