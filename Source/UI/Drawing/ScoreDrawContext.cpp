/*
 * Keeps the layout of a score as pages and staff rows, converts between score units, staff
 * positions and device pixels, and manages colours, drawing tools and clipping. The layout is
 * built in order: ResetGeometry, then RegisterPage followed by RegisterStaff for its rows from top
 * to bottom. Attach binds a device before any output. SetCurrentObject picks the page and staff,
 * and MoveToStaffX the x origin, which the conversions then use implicitly. Pens, brushes, text
 * colours and raster modes live on stacks, so a push needs its pop before Detach.
 */
#include "UI/Drawing/ScoreDrawContext.h"

#include "UI/Drawing/DrawArithmetic.h"

#include "GDI/DC.h"
#include "Score/Model/Properties.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace bv {

namespace {

// Ties a colour role to the option that stores it. A row's index in kColourSettings is the role
// number, so rows must keep their places although the option numbers do not run in order.
struct ColourRoleSetting
{
    UINT setting;
    // A COLORREF holds red in its lowest byte, so 0x0000CC is a red and 0xCC0000 a blue.
    COLORREF factory;
};

// Role -> application setting and factory colour.
constexpr ColourRoleSetting kColourSettings[kColourRoleCount] = {
    {1554, 0x000000}, {1555, 0x0000CC}, {1556, 0x00CC00}, {1557, 0xCC0000}, {1558, 0x999999},
    {1559, 0x999999}, {1560, 0x9999FF}, {1562, 0x99FF99}, {1563, 0xFF9999}, {1564, 0x0BADBF},
    {1565, 0x6DA4F4}, {1567, 0x0AD500}, {1566, 0xFFFFFF}, {1561, 0xC0FFFF}, {1553, 0xCCFFFF},
    {1568, 0xF9EDD7}, {1569, 0x86C888}, {1570, 0xA44142},
};
constexpr COLORREF kDefaultColourFactory = 0x000000;

// An application option's colour, or the factory value when the option set
// does not hold it.
COLORREF ReadColourOption(IPropertiesOwner* pApp, UINT id, COLORREF factory)
{
    if (pApp == nullptr || pApp->GetOptionSet() == nullptr || pApp->GetOptionSet()->Find(id) == nullptr)
        return factory;
    return pApp->GetOptionDword(id);
}

// Staff delta named by a staff position's flags.
int PositionStaffDelta(int position)
{
    // The own-staff bit 0x80000 lies inside the mask but matches neither test, so it gives 0, just
    // as a position without flags does.
    const int flags = position & 0x2F0000;
    if (flags == 0x10000)
        return 1;
    if (flags == 0x200000)
        return -1;
    return 0;
}

// Staff delta named by a fine position's flags.
int FineStaffDelta(int finePosition)
{
    // The same flags eight bits higher, because a fine position is a staff position times 256 plus
    // a fraction.
    const int flags = finePosition & 0x2F000000;
    if (flags == 0x1000000)
        return 1;
    if (flags == 0x20000000)
        return -1;
    return 0;
}

} // namespace

UINT ScoreColourSetting(int role)
{
    return role >= 0 && role < kColourRoleCount ? kColourSettings[role].setting : 0;
}

COLORREF ScoreColourDefault(int role)
{
    return role >= 0 && role < kColourRoleCount ? kColourSettings[role].factory : 0;
}

bool StaffGeometry::IsShownAt(int x) const
{
    // Without the ranged flag the list is not consulted. With it, both ends of a range count as
    // inside, and an empty list means the staff is shown nowhere.
    if (!ranged)
        return true;
    for (const StaffRange& r : ranges)
        if (x >= r.left && x <= r.right)
            return true;
    return false;
}

// ---------------------------------------------------------------------------
// Construction and binding

ScoreDrawContext::ScoreDrawContext(const TextStyleArray* textStyles) : m_pTextStyles(textStyles)
{
    InitFonts();
    // The factory colours serve until the first Attach reads the application's options.
    for (int i = 0; i < kColourRoleCount; ++i)
        m_colours[i] = kColourSettings[i].factory;
    m_defaultColour = kDefaultColourFactory;
}

ScoreDrawContext::~ScoreDrawContext()
{
    // The stacks go without touching a device context: the pens and brushes
    // they made are freed with their entries.
    m_penStack.clear();
    m_brushStack.clear();
    m_textColourStack.clear();
    m_rasterOpStack.clear();
    for (CFont& font : m_fonts)
        font.DeleteObject();
}

void ScoreDrawContext::Attach(CDC* pDC, bool monochrome, bool printing)
{
    m_pDC = pDC;
    m_pPainter = pDC != nullptr ? pDC->GetSafeHdc() : nullptr;
    m_bMonochrome = monochrome;
    m_bPrinting = printing;
    // Read again at each binding, so a changed colour option takes effect the next time a device
    // is attached.
    LoadColours();
    // Taken from the scale in force now: 5 gives a width of 3, and very small scales stay at 1.
    m_stemWidth = std::max(1, TruncToInt(m_scale * 60.0 / 100.0));
    // The fonts are made anew for this device.
    DropFonts();
    m_pFontDC = nullptr;
    m_pFontBeforeCache = nullptr;
}

void ScoreDrawContext::Detach()
{
    // The device context can outlive the cached fonts, so if one of them is still selected the
    // font from before goes back in. The address test tells these fonts from one selected by other
    // code since, which is left alone.
    if (m_pDC != nullptr && m_pDC == m_pFontDC) {
        const CFont* pCurrent = m_pDC->GetCurrentFont();
        const bool ours = pCurrent >= m_fonts.data() && pCurrent < m_fonts.data() + kFontRoleCount;
        if (ours)
            m_pDC->SelectFont(m_pFontBeforeCache);
        m_pFontDC = nullptr;
        m_pFontBeforeCache = nullptr;
    }
    m_pPainter = nullptr;
    m_pDC = nullptr;
}

// Colouring counts as on unless a stored setting says otherwise: no application, no setting set
// and no entry all give true.
bool ScoreDrawContext::ColouredVoicesFromSettings()
{
    IPropertiesOwner* pApp = GetGlobalApp();
    if (pApp == nullptr || pApp->GetSettingSet() == nullptr ||
        pApp->GetSettingSet()->Find(kSettingScoreColouring) == nullptr)
        return true;
    return pApp->GetSettingDword(kSettingScoreColouring) != 0;
}

void ScoreDrawContext::LoadColours()
{
    IPropertiesOwner* pApp = GetGlobalApp();
    m_defaultColour = ReadColourOption(pApp, kSettingDefaultColour, kDefaultColourFactory);
    for (int i = 0; i < kColourRoleCount; ++i)
        m_colours[i] = ReadColourOption(pApp, kColourSettings[i].setting, kColourSettings[i].factory);
}

// ---------------------------------------------------------------------------
// Geometry

void ScoreDrawContext::ResetGeometry(int arrangementMode)
{
    m_pages.clear();
    m_objectMap.clear();
    m_pageMap.clear();
    m_xOrigin = 0;
    m_yCursor = 0;
    // Mode 4 starts pages at 0; the other modes leave a border of 3600 score units at the left and
    // top.
    m_nextPageX = arrangementMode == 4 ? 0 : 3600;
    m_nextPageY = arrangementMode == 4 ? 0 : 3600;
    m_extentHeight = 0;
    m_extentWidth = 0;
    m_rowHeight = 0;
    m_rowCount = 0;
    m_arrangementMode = arrangementMode;
}

// Stores the page at the place worked out by the previous call and sets the cursor below margin,
// title and composer. The page rectangle stays in unscaled score units and is scaled when asked
// for. No staff is current until RegisterStaff adds one.
void ScoreDrawContext::RegisterPage(LayoutKey pageLayout, int width, int height, int leftMargin,
                                    int topMargin, int rightMargin, int bottomMargin, int titleHeight,
                                    int composerHeight, bool startsRow)
{
    m_xOrigin = m_nextPageX + leftMargin;
    m_yCursor = m_nextPageY + topMargin + titleHeight + composerHeight;

    PageGeometry page;
    page.left = m_nextPageX;
    page.top = m_nextPageY;
    page.right = m_nextPageX + width;
    page.bottom = m_nextPageY + height;
    page.topMargin = topMargin;
    page.leftMargin = leftMargin;
    page.rightMargin = rightMargin;
    page.bottomMargin = bottomMargin;
    m_pages.push_back(std::move(page));
    const int index = static_cast<int>(m_pages.size()) - 1;
    m_pageMap[pageLayout] = index;
    m_currentPage = index;
    m_currentStaff = -1;

    // Comes last because it moves m_nextPageX and m_nextPageY, which the lines above still need
    // for this page.
    PlacePage(width, height, startsRow);
}

// Grows the total extent and chooses the place of the next page. Mode 0 goes on to the right, 1
// and 3 go down, 2 puts two pages in a row, 4 lays them all at 0, 0. In mode 2 with pages of 21000
// x 29700 and a gap of 300, the first lies at (3600, 3600), the second at (24900, 3600) and the
// third at (3600, 33600).
void ScoreDrawContext::PlacePage(int width, int height, bool startsRow)
{
    m_extentHeight = std::max(m_extentHeight, m_nextPageY + height);
    m_extentWidth = std::max(m_extentWidth, m_nextPageX + width);
    m_rowHeight = std::max(m_rowHeight, height);
    ++m_rowCount;
    const int gap = 3 * m_pageShadow;
    switch (m_arrangementMode) {
    case 0:
        m_nextPageX += gap + width;
        break;
    case 1:
    case 3:
        m_nextPageY += gap + m_rowHeight;
        m_rowHeight = 0;
        break;
    case 2:
        // startsRow closes the row after this page, even when the page is the first in it.
        if (startsRow || m_rowCount >= 2) {
            m_nextPageX = 3600;
            m_nextPageY += gap + m_rowHeight;
            m_rowHeight = 0;
            m_rowCount = 0;
        } else {
            m_nextPageX += gap + width;
        }
        break;
    case 4:
        m_nextPageX = 0;
        m_nextPageY = 0;
        m_rowHeight = 0;
        m_rowCount = 0;
        break;
    default:
        break;
    }
}

// Adds a row below the previous ones of the current page, so the calls must come from top to
// bottom. Without a registered page nothing is stored.
void ScoreDrawContext::RegisterStaff(int staffNumber, LayoutKey staffRowLayout, int xOffset, int spaceAbove,
                                     int lineSpacing, int spaceBelow, int rowsInLine, bool joinsAbove,
                                     bool mayPassThrough, bool isFirstRow, bool isLastRow, bool ranged,
                                     const StaffRangeList& ranges, int topPosition, int bottomPosition)
{
    if (m_currentPage < 0 || m_currentPage >= static_cast<int>(m_pages.size()))
        return;
    PageGeometry& page = m_pages[m_currentPage];
    const int index = static_cast<int>(page.staves.size());
    m_objectMap[staffRowLayout] = {m_currentPage, index};

    // The cursor stays in score units and is scaled separately for each row, so rounding errors do
    // not add up down the page.
    m_yCursor += spaceAbove;
    StaffGeometry staff;
    staff.horizontalStart = xOffset + m_xOrigin;
    // Vertical values are stored in device units at the present scale, unlike horizontalStart and
    // the page rectangle. After a change of scale the rows have to be registered again.
    staff.topLineY = Scaled(m_yCursor);
    staff.lineSpacing = Scaled(lineSpacing);
    // The smallest spacing is 2, so that half a space is still one whole pixel. The exact spacing
    // below is not limited this way.
    if (staff.lineSpacing < 3)
        staff.lineSpacing = 2;
    staff.lineSpacingExact = lineSpacing * m_scale / 100.0;
    staff.rowsInLine = rowsInLine;
    staff.spaceAbove = Scaled(spaceAbove);
    staff.spaceBelow = Scaled(spaceBelow);
    staff.staffNumber = staffNumber;
    staff.ranged = ranged;
    staff.ranges = ranges;
    // The staff flags are cut off, leaving plain position numbers that can be subtracted from one
    // another.
    staff.topPosition = topPosition & 0xFFFF;
    staff.bottomPosition = bottomPosition & 0xFFFF;
    staff.flags = (isFirstRow ? kStaffFirstInLine : 0) | (isLastRow ? kStaffLastInLine : 0) |
                  (joinsAbove ? kStaffJoinsAbove : 0) | (mayPassThrough ? kStaffMayPassThrough : 0);
    page.staves.push_back(std::move(staff));
    m_currentStaff = index;

    // Positions step by half a space: 0x8008 down to 0x8000 at a spacing of 500 adds 500 * 8 / 2 =
    // 2000, the height of four spaces.
    m_yCursor += spaceBelow + lineSpacing * ((topPosition & 0xFFFF) - (bottomPosition & 0xFFFF)) / 2;
}

// Averages the staff spacings after leaving out all rows at the smallest and largest value.
// Spacings of 6, 8, 10 and 14 give (8 + 10) / 2 = 9; with just 8 and 10 nothing remains and the
// smallest, 8, is used. A score without staves gives INT_MAX.
void ScoreDrawContext::ComputeTextSpacing()
{
    int smallest = INT_MAX;
    int largest = INT_MIN;
    bool any = false;
    for (const PageGeometry& page : m_pages) {
        for (const StaffGeometry& staff : page.staves) {
            smallest = std::min(smallest, staff.lineSpacing);
            largest = std::max(largest, staff.lineSpacing);
            any = true;
        }
    }
    if (!any) {
        m_textSpacing = INT_MAX;
        return;
    }
    long long sum = 0;
    long long count = 0;
    for (const PageGeometry& page : m_pages) {
        for (const StaffGeometry& staff : page.staves) {
            if (staff.lineSpacing != smallest && staff.lineSpacing != largest) {
                sum += staff.lineSpacing;
                ++count;
            }
        }
    }
    m_textSpacing = count > 0 ? static_cast<int>(sum / count) : smallest;
}

void ScoreDrawContext::SetCurrentObject(LayoutKey layoutObject)
{
    m_currentObject = layoutObject;
    auto it = m_objectMap.find(layoutObject);
    // An unknown key is entered as page 0, staff 0, and keeps that place until it is registered; a
    // lookup therefore changes the map.
    if (it == m_objectMap.end())
        it = m_objectMap.emplace(layoutObject, std::make_pair(0, 0)).first;
    m_currentPage = it->second.first;
    m_currentStaff = it->second.second;
}

// The pointer leads into m_pages, so it must not be kept across ResetGeometry or further
// registrations.
const PageGeometry* ScoreDrawContext::GetPageGeometry(int page) const
{
    if (page < 0 || page >= static_cast<int>(m_pages.size()))
        return nullptr;
    return &m_pages[page];
}

const PageGeometry* ScoreDrawContext::CurrentPage() const
{
    return GetPageGeometry(m_currentPage);
}

const StaffGeometry* ScoreDrawContext::GetCurrentStaffGeometry() const
{
    const PageGeometry* page = CurrentPage();
    if (page == nullptr || page->staves.empty())
        return nullptr;
    const int n = static_cast<int>(page->staves.size());
    // Right after RegisterPage the index is -1; the clamp makes that the first staff.
    return &page->staves[std::clamp(m_currentStaff, 0, n - 1)];
}

// Finds the staff delta rows away on the current page. Where there is none, the edge staff stands
// in and adjustment moves the result outward: one above row 0 gives row 0 with -spaceAbove, one
// below the last row gives that row with +spaceBelow.
const StaffGeometry* ScoreDrawContext::StaffByDelta(int delta, int& adjustment) const
{
    adjustment = 0;
    const PageGeometry* page = CurrentPage();
    if (page == nullptr || page->staves.empty())
        return nullptr;
    const int n = static_cast<int>(page->staves.size());
    int staff = m_currentStaff + delta;
    if (staff < 0) {
        staff = 0;
        adjustment = -page->staves[0].spaceAbove;
    } else if (staff >= n) {
        staff = n - 1;
        adjustment = page->staves[n - 1].spaceBelow;
    }
    return &page->staves[staff];
}

int ScoreDrawContext::CurrentSpacing() const
{
    const StaffGeometry* staff = GetCurrentStaffGeometry();
    return staff != nullptr ? staff->lineSpacing : 2;
}

// Makes the row current as a side effect, as GetStaffOrigin does. Positions 0x8008 and 0x8000 with
// a spacing of 10 give 4 * 10 = 40 device units.
int ScoreDrawContext::GetStaffHeightOf(LayoutKey staffRowLayout)
{
    SetCurrentObject(staffRowLayout);
    const StaffGeometry* staff = GetCurrentStaffGeometry();
    if (staff == nullptr)
        return 0;
    return (staff->topPosition - staff->bottomPosition) / 2 * staff->lineSpacing;
}

CPoint ScoreDrawContext::GetStaffOrigin(LayoutKey staffRowLayout)
{
    SetCurrentObject(staffRowLayout);
    const CRect page = GetPageRect(m_currentPage);
    const StaffGeometry* staff = GetCurrentStaffGeometry();
    if (staff == nullptr)
        return CPoint(page.left + 10, page.top);
    // The y is the upper edge of the row's space above, not its top line; the x counts from the
    // page and ignores the staff's own start.
    return CPoint(page.left + 10, staff->topLineY - staff->spaceAbove);
}

// Takes the point in score units, not pixels. Right and bottom edges are excluded, and where pages
// overlap, as in mode 4, the one registered first is found.
int ScoreDrawContext::FindPage(CPoint point) const
{
    for (int i = 0; i < static_cast<int>(m_pages.size()); ++i) {
        const PageGeometry& page = m_pages[i];
        if (point.x >= page.left && point.x < page.right && point.y >= page.top && point.y < page.bottom)
            return i;
    }
    return -1;
}

// In score units; GetPageOriginScaled gives the same corner in device units.
CPoint ScoreDrawContext::GetPageOrigin(int page) const
{
    const PageGeometry* geometry = GetPageGeometry(page);
    return geometry != nullptr ? CPoint(geometry->left, geometry->top) : CPoint(0, 0);
}

CPoint ScoreDrawContext::GetPageOriginScaled(int page) const
{
    const PageGeometry* geometry = GetPageGeometry(page);
    return geometry != nullptr ? CPoint(Scaled(geometry->left), Scaled(geometry->top)) : CPoint(0, 0);
}

CPoint ScoreDrawContext::GetPageOriginChecked(int page) const
{
    return GetPageOriginScaled(page);
}

int ScoreDrawContext::FindPageIndex(LayoutKey pageLayout) const
{
    const auto it = m_pageMap.find(pageLayout);
    return it == m_pageMap.end() ? -1 : it->second;
}

CRect ScoreDrawContext::GetPageRect(int page) const
{
    const PageGeometry* geometry = GetPageGeometry(page);
    if (geometry == nullptr)
        return CRect(0, 0, 0, 0);
    return CRect(Scaled(geometry->left), Scaled(geometry->top), Scaled(geometry->right), Scaled(geometry->bottom));
}

CRect ScoreDrawContext::GetPageShadowRect(int page) const
{
    const PageGeometry* geometry = GetPageGeometry(page);
    if (geometry == nullptr)
        return CRect(0, 0, 0, 0);
    // The extra 1 matches the shadow strips of DrawPage, which are one unit wider than the scaled
    // shadow.
    const int shadow = Scaled(m_pageShadow);
    return CRect(Scaled(geometry->left), Scaled(geometry->top), shadow + Scaled(geometry->right) + 1,
                 shadow + Scaled(geometry->bottom) + 1);
}

// Must follow SetCurrentObject, which changes the page and staff but leaves the x origin where it
// was.
void ScoreDrawContext::MoveToStaffX()
{
    if (const StaffGeometry* staff = GetCurrentStaffGeometry())
        m_xOrigin = staff->horizontalStart;
}

void ScoreDrawContext::PushXOrigin()
{
    m_xOriginStack.push_back(m_xOrigin);
}

void ScoreDrawContext::PopXOrigin()
{
    // A pop without a matching push leaves the origin unchanged.
    if (m_xOriginStack.empty())
        return;
    m_xOrigin = m_xOriginStack.back();
    m_xOriginStack.pop_back();
}

void ScoreDrawContext::SetStaffRanges(const StaffRangeList& ranges)
{
    if (m_currentPage < 0 || m_currentPage >= static_cast<int>(m_pages.size()))
        return;
    PageGeometry& page = m_pages[m_currentPage];
    if (m_currentStaff < 0 || m_currentStaff >= static_cast<int>(page.staves.size()))
        return;
    StaffGeometry& staff = page.staves[m_currentStaff];
    // The ranged flag stays as registered, so on a staff without it the new list has no effect on
    // IsShownAt.
    if (&staff.ranges != &ranges)
        staff.ranges = ranges;
}

// ---------------------------------------------------------------------------
// Conversions

int ScoreDrawContext::DeviceX(int x) const
{
    // The origin is added before scaling, so the sum is rounded once and not in two parts.
    return TruncToInt((static_cast<double>(x) + m_xOrigin) * m_scale / 100.0);
}

int ScoreDrawContext::Scaled(int value) const
{
    return TruncToInt(static_cast<double>(value) * m_scale / 100.0);
}

namespace {

// The top of the current page in device pixels: what the conversions answer
// on a page without staff rows.
int PageTopY(const ScoreDrawContext& context)
{
    return context.GetPageRect(context.GetCurrentPage()).top;
}

} // namespace

int ScoreDrawContext::PositionToY(int position) const
{
    int adjustment = 0;
    const StaffGeometry* staff = StaffByDelta(PositionStaffDelta(position), adjustment);
    if (staff == nullptr)
        return PageTopY(*this);
    // Position numbers rise upward while y grows downward. With top position 0x8008, spacing 10
    // and the top line at 100, position 0x8004 gives 4 * 10 / 2 + 100 = 120. Multiplying before
    // halving keeps odd spacings accurate: three steps of 7 give 10, not 9.
    return (staff->topPosition - (position & 0xFFFF)) * staff->lineSpacing / 2 + staff->topLineY + adjustment;
}

int ScoreDrawContext::FinePositionToY(int finePosition) const
{
    int adjustment = 0;
    const StaffGeometry* staff = StaffByDelta(FineStaffDelta(finePosition), adjustment);
    if (staff == nullptr)
        return PageTopY(*this);
    // The low byte raises the point towards the next position, with 255 as the full half space. At
    // a spacing of 10 a byte of 0x80 gives 5 * 128 / 255 = 2 pixels.
    return adjustment + PositionToY(finePosition >> 8) - (staff->lineSpacing / 2) * (finePosition & 0xFF) / 255;
}

double ScoreDrawContext::FinePositionToYExact(int finePosition) const
{
    const int position = finePosition >> 8;
    int positionAdjustment = 0;
    const StaffGeometry* staff = StaffByDelta(PositionStaffDelta(position), positionAdjustment);
    int fineAdjustment = 0;
    const StaffGeometry* fineStaff = StaffByDelta(FineStaffDelta(finePosition), fineAdjustment);
    if (staff == nullptr || fineStaff == nullptr)
        return PageTopY(*this);
    // Uses the unrounded spacing, so distant positions do not gather a rounding error per step;
    // the top line and the half space behind the fraction remain whole numbers.
    return (staff->topPosition - (position & 0xFFFF)) * staff->lineSpacingExact * 0.5 + staff->topLineY +
           positionAdjustment - std::trunc(fineStaff->lineSpacingExact * 0.5) * (finePosition & 0xFF) / 255.0 +
           fineAdjustment;
}

int ScoreDrawContext::NearestPosition(int y, int page, int staff) const
{
    const PageGeometry* geometry = GetPageGeometry(page);
    if (geometry == nullptr || staff < 0 || staff >= static_cast<int>(geometry->staves.size()))
        return 0x8008; // no staff: the top line
    const StaffGeometry& s = geometry->staves[staff];
    // Half a space is one position; the lower limit rules out a division by zero.
    const double d = std::max(s.lineSpacing * 0.5, 1.0);
    const int steps = TruncToInt((y - s.topLineY) / d + 0.5);
    // Truncation goes towards zero, so a y above the top line needs one more step. With d 5 and
    // the top line at 100, y 92 gives -1.1, cut to -1, and the result is 0x8008 + 1 + 1 = 0x800A.
    return (s.topPosition + (y < s.topLineY ? 1 : 0) - steps) & 0xFFFF;
}

// Returns a position with a flag for the staff it counts from: 0x80000 the current one, 0x200000
// the one above, 0x10000 the one below. A neighbour qualifies if it is in the same line and its
// staff number follows on directly. The staff above is tried first.
int ScoreDrawContext::YToStaffPosition(int y, bool allowNeighbours, int hint) const
{
    const PageGeometry* page = CurrentPage();
    if (page == nullptr || page->staves.empty())
        return 0x8008 | 0x80000;
    const int n = static_cast<int>(page->staves.size());
    const int current = std::clamp(m_currentStaff, 0, n - 1);
    const StaffGeometry& staff = page->staves[current];
    const int d = NearestPosition(y, m_currentPage, current);
    if (!allowNeighbours)
        return d | 0x80000;
    if (current > 0 && (staff.flags & kStaffFirstInLine) == 0 &&
        page->staves[current - 1].staffNumber == staff.staffNumber - 1) {
        const int g = NearestPosition(y, m_currentPage, current - 1);
        // The staff above wins once y is higher than its bottom line. If the hint says the object
        // was there already, it is enough for y to lie above the current staff's top line, so a
        // drag through the gap does not jump back.
        if ((hint == 0x200000 && d > 0x8008) || g > 0x8000)
            return g | 0x200000;
    }
    if (current < n - 1 && (staff.flags & kStaffLastInLine) == 0 &&
        page->staves[current + 1].staffNumber == staff.staffNumber + 1) {
        const int g = NearestPosition(y, m_currentPage, current + 1);
        // The mirror case: above the top line of the staff below, or under the current bottom line
        // when the hint names that staff.
        if ((hint == 0x10000 && d < 0x8000) || g < 0x8008)
            return g | 0x10000;
    }
    return d | 0x80000;
}

int ScoreDrawContext::YToPosition(int y, bool allowNeighbours, int hint) const
{
    // The hint is a fine position flag, so it is shifted down to the staff position form first.
    const int d = YToStaffPosition(y, allowNeighbours, hint >> 8);
    const int e = PositionToY(d);
    const int below = PositionToY(d - 1) - e;
    // The distance to the next lower position serves as the unit. With e 120, y 118 and below 5,
    // the fraction is 2 * 256 / 5 = 102. A y under e gives a negative fraction, which borrows from
    // d in the sum.
    const int fraction = below != 0 ? ((e - y) * 256) / below : 0;
    return d * 256 + fraction;
}

int ScoreDrawContext::YToLinePosition(int y) const
{
    const StaffGeometry* staff = GetCurrentStaffGeometry();
    if (staff == nullptr)
        return 0x8008 + 0x80000;
    const double d = std::max(static_cast<double>(staff->lineSpacing), 1.0);
    const int spaces = TruncToInt((y - staff->topLineY) / d + 0.5);
    return ((staff->topPosition + (y < staff->topLineY ? 1 : 0) - 2 * spaces) & 0xFFFF) + 0x80000;
}

int ScoreDrawContext::LyricLineY(int finePosition, int lines, int eighths)
{
    const int h = TextLineHeight();
    // Whole lines move the text down and eighths of a line move it up: with a line height of 16,
    // one line and 4 eighths put it 8 lower.
    return TruncToInt(FinePositionToYExact(finePosition) - (eighths * h / 8) + static_cast<double>(lines) * h);
}

// ---------------------------------------------------------------------------
// Colours and drawing objects

COLORREF ScoreDrawContext::GetColourRole(int role) const
{
    return role >= 0 && role < kColourRoleCount ? m_colours[role] : m_defaultColour;
}

// Settles a colour in stages: black overrides everything, printing removes the screen states, the
// first matching flag picks the base colour, and unless one of the full-strength flags is set the
// result is paled towards the page background.
COLORREF ScoreDrawContext::GetStateColor(int voice, int flags, COLORREF colour) const
{
    if (flags & kDrawBlack)
        return 0;
    // On paper: black without "Print colors" (the paper keeps its own
    // colour); selection and highlights belong to the screen.
    if (m_pDC != nullptr && m_pDC->IsPrinting()) {
        if (m_bMonochrome && !(flags & kDrawBackground))
            return 0;
        flags &= ~(kDrawSelected | kDrawHighlighted | kDrawHighlightedEvent);
    }
    // Voices beyond the four coloured ones take the colours of no voice.
    const bool voiceColour = m_bColouredVoices && voice >= 0 && voice <= 3;
    // The order of the tests is the precedence: a selected object that is also highlighted takes
    // the highlight colour, and a hidden one that is selected takes the selection colour.
    COLORREF c;
    if (flags & kDrawBackground)
        c = m_colours[kColourPageBackground];
    else if (flags & kDrawHighlightedEvent)
        c = m_colours[kColourHighlightedEvent];
    else if (flags & kDrawHighlighted)
        c = m_colours[kColourHighlighted];
    else if (flags & kDrawSelected)
        c = m_colours[kColourSelected];
    else if (flags & kDrawSlurColour)
        c = m_colours[kColourSlurs];
    else if (flags & kDrawHidden)
        c = voiceColour ? m_colours[kColourHiddenVoice1 + voice] : m_colours[kColourHidden];
    else if (!(flags & kDrawExplicitColour))
        c = voiceColour ? m_colours[kColourVoice1 + voice] : m_defaultColour;
    else
        c = colour;
    // The highlighted-event, slur, hidden and voice colours are not exempt; they need
    // kDrawFullColour to come out at full strength.
    if (flags & (kDrawBackground | kDrawFullColour | kDrawHighlighted | kDrawSelected))
        return c;
    // Two thirds toward the page background, byte by byte.
    const COLORREF background = m_colours[kColourPageBackground];
    COLORREF blended = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        // A black byte over a white background gives (0 + 2 * 255) / 3 = 170.
        const unsigned a = (c >> shift) & 0xFF;
        const unsigned b = (background >> shift) & 0xFF;
        blended |= static_cast<COLORREF>((a + 2 * b) / 3) << shift;
    }
    return blended;
}

void ScoreDrawContext::PushObjectColors(int flags, int voice, COLORREF colour)
{
    if (m_pDC == nullptr)
        return;
    PushColors(GetStateColor(voice, flags, colour));
}

void ScoreDrawContext::PushColors(COLORREF colour)
{
    if (m_pDC == nullptr)
        return;
    PushPen(colour, 0, PS_SOLID);
    PushBrush(colour);
    PushTextColor(colour);
}

// Undoes n calls of PushColors, which puts one entry on each of these three stacks.
void ScoreDrawContext::PopColors(int n)
{
    PopTextColors(n);
    PopBrushes(n);
    PopPens(n);
}

void ScoreDrawContext::PushPen(COLORREF colour, int width, int style)
{
    if (m_pDC == nullptr)
        return;
    auto pen = std::make_unique<CPen>(style, width, colour);
    // The stack entry keeps the pen that was selected before and owns the new one, which has to
    // live as long as the device uses it.
    CPen* previous = m_pDC->SelectPen(pen.get());
    m_penStack.push_back({previous, std::move(pen)});
}

void ScoreDrawContext::PushBrush(COLORREF colour)
{
    if (m_pDC == nullptr)
        return;
    auto brush = std::make_unique<CBrush>(colour);
    CBrush* previous = m_pDC->SelectBrush(brush.get());
    m_brushStack.push_back({previous, std::move(brush)});
}

void ScoreDrawContext::PushTextColor(COLORREF colour)
{
    if (m_pDC == nullptr)
        return;
    m_textColourStack.push_back(m_pDC->SetTextColor(colour));
}

void ScoreDrawContext::PushRasterOp(int mode)
{
    if (m_pDC == nullptr)
        return;
    m_rasterOpStack.push_back(m_pDC->SetROP2(mode));
}

// Without a device the stack stays as it is, so pushes have to be popped before Detach. A count
// larger than the stack stops at the empty stack.
void ScoreDrawContext::PopPens(int n)
{
    if (m_pDC == nullptr)
        return;
    for (; n > 0 && !m_penStack.empty(); --n) {
        // The earlier pen is selected first; pop_back then frees the pushed one, which must no
        // longer be in use by the device.
        m_pDC->SelectPen(m_penStack.back().previous);
        m_penStack.pop_back();
    }
}

void ScoreDrawContext::PopBrushes(int n)
{
    if (m_pDC == nullptr)
        return;
    for (; n > 0 && !m_brushStack.empty(); --n) {
        // As with the pens, the brush leaves the device before its entry is freed.
        m_pDC->SelectBrush(m_brushStack.back().previous);
        m_brushStack.pop_back();
    }
}

void ScoreDrawContext::PopTextColors(int n)
{
    if (m_pDC == nullptr)
        return;
    for (; n > 0 && !m_textColourStack.empty(); --n) {
        m_pDC->SetTextColor(m_textColourStack.back());
        m_textColourStack.pop_back();
    }
}

void ScoreDrawContext::PopRasterOps(int n)
{
    if (m_pDC == nullptr)
        return;
    for (; n > 0 && !m_rasterOpStack.empty(); --n) {
        m_pDC->SetROP2(m_rasterOpStack.back());
        m_rasterOpStack.pop_back();
    }
}

// ---------------------------------------------------------------------------
// Pages and clipping

void ScoreDrawContext::DrawPage(LayoutKey pageLayout, bool imagePage)
{
    if (m_pDC == nullptr)
        return;
    const auto it = m_pageMap.find(pageLayout);
    if (it == m_pageMap.end())
        return;
    // The page becomes current but the staff index does not change, so staff output still needs
    // SetCurrentObject.
    m_currentPage = it->second;
    const PageGeometry& page = m_pages[m_currentPage];
    const int left = Scaled(page.left);
    const int right = left + Scaled(page.right - page.left);
    const int top = Scaled(page.top);
    const int bottom = top + Scaled(page.bottom - page.top);

    PushPen(0, 0, PS_SOLID);
    PushBrush(imagePage ? m_colours[kColourImagePageBackground] : GetStateColor(-1, kDrawBackground, 0));
    m_pDC->Rectangle(left, top, right, bottom);
    PopBrushes(1);
    PopPens(1);

    PushColors(0x888888);
    // The shadow is two strips, one under the page and one to its right, both shifted by v so that
    // the upper right and lower left corners stay open.
    const int v = 1 + Scaled(m_pageShadow);
    m_pDC->Rectangle(left + v, bottom, right + v, bottom + v);
    m_pDC->Rectangle(right, top + v, right + v, bottom + v);
    PopColors(1);
}

void ScoreDrawContext::BeginPageDrawing(LayoutKey pageLayout, bool withBackground)
{
    const auto it = m_pageMap.find(pageLayout);
    if (it == m_pageMap.end())
        return;
    // The page becomes current even when no background is wanted.
    m_currentPage = it->second;
    if (withBackground)
        DrawPage(pageLayout, m_imagePages);
}

// Limits output to the union of the ranges, converted with the current x origin, so MoveToStaffX
// has to come first when they count from the staff's start. An empty list leaves an empty region,
// and nothing shows until ResetClip.
void ScoreDrawContext::ClipToStaffRanges(const StaffRangeList& ranges)
{
    if (m_pDC == nullptr)
        return;
    const StaffGeometry* staff = GetCurrentStaffGeometry();
    const int bottom = (staff != nullptr ? staff->BottomLineY() : PageTopY(*this)) + std::max(1, Scaled(91));
    // Clip regions are in device coordinates and ignore the viewport origin, so its x is added
    // here.
    const int vx = m_pDC->GetViewportOrg().x;
    CRgn region;
    // Starts empty, since CombineRgn needs an existing region to collect the parts in.
    region.CreateRectRgn(0, 0, 0, 0);
    for (const StaffRange& range : ranges) {
        CRgn part;
        part.CreateRectRgn(DeviceX(range.left) + vx, 0, DeviceX(range.right) + vx, bottom);
        region.CombineRgn(&region, &part, RGN_OR);
    }
    m_pDC->SelectClipRgn(&region);
}

void ScoreDrawContext::ResetClip()
{
    // A null region removes the clipping altogether; an earlier clip region is not brought back.
    if (m_pDC != nullptr)
        m_pDC->SelectClipRgn(nullptr);
}

} // namespace bv
