/*
 * Computes the size and margins of each printed page and reads and writes them as binary records.
 * PageFormat holds one page's lengths and converts them from pixels, percentages and stored
 * records, with sums done in 64 bits where they could overflow. PageFormatList keeps four
 * templates, filled from DefaultPageTable by the application's options, and a list of recognised
 * formats. Its page type decides which of the two a page index is answered from. The
 * centre-on-page type alone derives a new format on each request, from a recognised one and the
 * default paper.
 */
#include "Score/Model/PageFormat.h"

#include "Score/Model/EnfStream.h"
#include "Score/Model/Properties.h"

#include <algorithm>
#include <limits>

namespace bv {

namespace {

// Ordinary margin. In the table below, kH replaces it at the top of header pages and kW on one
// side of left and right pages.
constexpr std::int32_t kM = 6858;   // 0.75 in
constexpr std::int32_t kW = 13716;  // 1.5 in
constexpr std::int32_t kH = 22860;  // 2.5 in

// Application option; a missing owner reads as 0.
int PageAppOption(UINT nId)
{
    IPropertiesOwner* pApp = GetGlobalApp();
    return pApp ? pApp->GetOptionInt(nId) : 0;
}

CString PageResourceString(UINT nId)
{
    CString s;
    s.LoadString(nId);
    return s;
}

// Saturates instead of wrapping: 2000000000 scaled by 200 percent is 4000000000 in 64 bits and
// comes back as 2147483647. Callers must widen before they multiply or add, or the overflow
// happens before this sees it.
std::int32_t PageClampInt32(std::int64_t nValue)
{
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(nValue, std::numeric_limits<std::int32_t>::min(),
                                                               std::numeric_limits<std::int32_t>::max()));
}

// Portrait size of a paper kind: A4, Legal, else Letter.
void PagePortraitSize(int nKind, std::int32_t& nWidth, std::int32_t& nHeight)
{
    if (nKind == PAPER_A4) {
        nWidth = kA4Width;
        nHeight = kA4Height;
    } else if (nKind == PAPER_LEGAL) {
        nWidth = kLetterWidth;
        nHeight = kLegalHeight;
    } else {
        nWidth = kLetterWidth;
        nHeight = kLetterHeight;
    }
}

} // namespace

// Columns follow DefaultPageEntry: width, height, top, bottom, left, right, kind, orientation,
// name selector. ResetTemplates computes indexes into this order, so rows cannot be moved or
// inserted without changing its formula. Landscape rows swap width and height but keep the margins
// of the portrait rows.
const std::array<DefaultPageEntry, kDefaultPageEntryCount> DefaultPageTable = {{
    // A4 portrait
    {kA4Width, kA4Height, kH, kM, kM, kM, PAPER_A4, ORIENTATION_PORTRAIT, 0},
    {kA4Width, kA4Height, kM, kM, kM, kM, PAPER_A4, ORIENTATION_PORTRAIT, 1},
    {kA4Width, kA4Height, kM, kM, kM, kW, PAPER_A4, ORIENTATION_PORTRAIT, 2},
    {kA4Width, kA4Height, kM, kM, kW, kM, PAPER_A4, ORIENTATION_PORTRAIT, 3},
    // Letter portrait
    {kLetterWidth, kLetterHeight, kH, kM, kM, kM, PAPER_LETTER, ORIENTATION_PORTRAIT, 0},
    {kLetterWidth, kLetterHeight, kM, kM, kM, kM, PAPER_LETTER, ORIENTATION_PORTRAIT, 1},
    {kLetterWidth, kLetterHeight, kM, kM, kM, kW, PAPER_LETTER, ORIENTATION_PORTRAIT, 2},
    {kLetterWidth, kLetterHeight, kM, kM, kW, kM, PAPER_LETTER, ORIENTATION_PORTRAIT, 3},
    // Legal portrait: the wide margins of the left and right pages lie on the other side
    {kLetterWidth, kLegalHeight, kH, kM, kM, kM, PAPER_LEGAL, ORIENTATION_PORTRAIT, 0},
    {kLetterWidth, kLegalHeight, kM, kM, kM, kM, PAPER_LEGAL, ORIENTATION_PORTRAIT, 1},
    {kLetterWidth, kLegalHeight, kM, kM, kW, kM, PAPER_LEGAL, ORIENTATION_PORTRAIT, 2},
    {kLetterWidth, kLegalHeight, kM, kM, kM, kW, PAPER_LEGAL, ORIENTATION_PORTRAIT, 3},
    // A4 landscape
    {kA4Height, kA4Width, kH, kM, kM, kM, PAPER_A4, ORIENTATION_LANDSCAPE, 0},
    {kA4Height, kA4Width, kM, kM, kM, kM, PAPER_A4, ORIENTATION_LANDSCAPE, 1},
    {kA4Height, kA4Width, kM, kM, kM, kW, PAPER_A4, ORIENTATION_LANDSCAPE, 2},
    {kA4Height, kA4Width, kM, kM, kW, kM, PAPER_A4, ORIENTATION_LANDSCAPE, 3},
    // Letter landscape
    {kLetterHeight, kLetterWidth, kH, kM, kM, kM, PAPER_LETTER, ORIENTATION_LANDSCAPE, 0},
    {kLetterHeight, kLetterWidth, kM, kM, kM, kM, PAPER_LETTER, ORIENTATION_LANDSCAPE, 1},
    {kLetterHeight, kLetterWidth, kM, kM, kM, kW, PAPER_LETTER, ORIENTATION_LANDSCAPE, 2},
    {kLetterHeight, kLetterWidth, kM, kM, kW, kM, PAPER_LETTER, ORIENTATION_LANDSCAPE, 3},
    // Legal landscape
    {kLegalHeight, kLetterWidth, kH, kM, kM, kM, PAPER_LEGAL, ORIENTATION_LANDSCAPE, 0},
    {kLegalHeight, kLetterWidth, kM, kM, kM, kM, PAPER_LEGAL, ORIENTATION_LANDSCAPE, 1},
    {kLegalHeight, kLetterWidth, kM, kM, kW, kM, PAPER_LEGAL, ORIENTATION_LANDSCAPE, 2},
    {kLegalHeight, kLetterWidth, kM, kM, kM, kW, PAPER_LEGAL, ORIENTATION_LANDSCAPE, 3},
}};

// Types 0-4 map onto consecutive string ids. Type 5 needs its own branch because the next id in
// that run, 46005, is already the portrait string. An unknown type gives an empty name.
CString PageTypeName(int nPageType)
{
    if (nPageType >= PAGETYPE_FROM_RECOGNITION && nPageType <= PAGETYPE_FACING_HEADER)
        return PageResourceString(kStringPageTypeFirst + static_cast<UINT>(nPageType));
    if (nPageType == PAGETYPE_CENTER_ON_PAGE)
        return PageResourceString(kStringCenterOnPage);
    return CString();
}

bool UsesMetricUnits()
{
    return PageAppOption(kOptionDisplayUnits) != 0;
}

// --- PageFormat ------------------------------------------------------------------------------------

bool PageFormat::operator==(const PageFormat& other) const
{
    return width == other.width && height == other.height && topMargin == other.topMargin &&
           bottomMargin == other.bottomMargin && leftMargin == other.leftMargin &&
           rightMargin == other.rightMargin && paperKind == other.paperKind &&
           topAdjustment == other.topAdjustment && bottomAdjustment == other.bottomAdjustment &&
           leftAdjustment == other.leftAdjustment && rightAdjustment == other.rightAdjustment &&
           orientation == other.orientation && name == other.name;
}

// The 4572 used for the margins is half an inch, the same as the member initialisers.
void PageFormat::ResetToDefault()
{
    orientation = ORIENTATION_UNSET;
    paperKind = PAPER_UNSET;
    width = kLetterWidth;
    height = kLetterHeight;
    topMargin = bottomMargin = leftMargin = rightMargin = 4572;
    pageSlot = PAGESLOT_NONE;
}

// Kind and orientation are stored even when the orientation is neither portrait nor landscape and
// the size therefore stays. A4 landscape gives 106920 x 75600; a custom kind gets the Letter size.
void PageFormat::SetPaper(int nKind, int nOrientation)
{
    paperKind = nKind;
    orientation = nOrientation;
    std::int32_t w = 0, h = 0;
    PagePortraitSize(nKind, w, h);
    if (nOrientation == ORIENTATION_PORTRAIT) {
        width = w;
        height = h;
    } else if (nOrientation == ORIENTATION_LANDSCAPE) {
        width = h;
        height = w;
    }
}

// Multiplying before dividing keeps the precision: 2550 pixels at 300 dpi give 2550 * 9144 / 300 =
// 77724, the Letter width. The product is taken in 64 bits because it would leave the 32-bit range
// above roughly 234,000 pixels.
void PageFormat::SetSizeFromPixels(int nPixelWidth, int nPixelHeight, int nDotsPerInch)
{
    if (nDotsPerInch <= 0)
        return;
    width = PageClampInt32(std::int64_t(nPixelWidth) * kUnitsPerInch / nDotsPerInch);
    height = PageClampInt32(std::int64_t(nPixelHeight) * kUnitsPerInch / nDotsPerInch);
}

// The printed area is height minus both margins, and what the new height leaves over is halved.
// From height 100584 with margins of 4572 the area is 91440, so a new height of 106920 gives
// margins of (106920 - 91440) / 2 = 7740. Unequal margins become equal, and they turn negative
// when the area is taller than the new page.
void PageFormat::SetHeightCentred(std::int32_t nHeight)
{
    const std::int64_t nMargin = (std::int64_t(nHeight) + topMargin + bottomMargin - height) / 2;
    topMargin = bottomMargin = PageClampInt32(nMargin);
    // Stored last, because the margin above is derived from the old height.
    height = nHeight;
}

// Same arithmetic across the page: width 77724 with margins of 4572 has a printed width of 68580,
// so 75600 gives margins of 3510.
void PageFormat::SetWidthCentred(std::int32_t nWidth)
{
    const std::int64_t nMargin = (std::int64_t(nWidth) + leftMargin + rightMargin - width) / 2;
    leftMargin = rightMargin = PageClampInt32(nMargin);
    width = nWidth;
}

// The adjustments are not cleared, so a second call on the same object adds them again.
// GetPageFormat calls this on a copy for that reason: the stored margins stay unadjusted.
void PageFormat::ApplyMarginAdjustments()
{
    topMargin = PageClampInt32(std::int64_t(topMargin) + topAdjustment);
    bottomMargin = PageClampInt32(std::int64_t(bottomMargin) + bottomAdjustment);
    leftMargin = PageClampInt32(std::int64_t(leftMargin) + leftAdjustment);
    rightMargin = PageClampInt32(std::int64_t(rightMargin) + rightAdjustment);
}

// Division truncates toward zero, so scaling down and up again need not restore a length: 4572 at
// 33 percent becomes 1508, not 1508.76. The kind turns custom even at 100 percent.
void PageFormat::Scale(int nPercent)
{
    for (std::int32_t* pValue : {&width, &height, &topMargin, &bottomMargin, &leftMargin, &rightMargin,
                                 &topAdjustment, &bottomAdjustment, &leftAdjustment, &rightAdjustment})
        *pValue = PageClampInt32(std::int64_t(*pValue) * nPercent / 100);
    paperKind = PAPER_CUSTOM;
}

// The adjustments and the page slot keep their values, since a table entry has neither.
void PageFormat::LoadDefault(int nEntry)
{
    if (nEntry < 0 || nEntry >= kDefaultPageEntryCount)
        return;
    const DefaultPageEntry& e = DefaultPageTable[static_cast<std::size_t>(nEntry)];
    width = e.width;
    height = e.height;
    topMargin = e.top;
    bottomMargin = e.bottom;
    leftMargin = e.left;
    rightMargin = e.right;
    paperKind = e.paperKind;
    orientation = e.orientation;
    name = PageResourceString(kStringDefaultHeaderPage + static_cast<UINT>(e.nameSelector));
}

// Builds the name followed by one bracket, such as "name (A4, Portrait)" with the orientation word
// taken from the resources. Custom paper shows its size in place of a paper name, in whole
// millimetres (75600 / 360 = 210) or in inches with one decimal.
CString PageFormat::GetDescription() const
{
    const bool bMetric = UsesMetricUnits();
    CString text = name;
    // True while a bracket opened by the switch still waits for the orientation and its closing
    // parenthesis.
    bool bOpen = true;
    switch (paperKind) {
    case PAPER_A4:
        text += " (A4";
        break;
    case PAPER_LETTER:
        text += " (Letter";
        break;
    case PAPER_LEGAL:
        text += " (Legal";
        break;
    case PAPER_CUSTOM: {
        CString size;
        if (bMetric)
            size.Format("%d x %d mm", width / kUnitsPerMillimetre, height / kUnitsPerMillimetre);
        else
            size.Format("%.1lf x %.1lf in.", double(width) / kUnitsPerInch, double(height) / kUnitsPerInch);
        text += " (";
        text += size;
        break;
    }
    default:
        // A kind without a paper name (recognised pages keep kind 4): the
        // orientation alone is bracketed.
        bOpen = false;
        break;
    }
    CString strOrientation;
    if (orientation == ORIENTATION_LANDSCAPE)
        strOrientation = PageResourceString(kStringLandscape);
    else if (orientation == ORIENTATION_PORTRAIT)
        strOrientation = PageResourceString(kStringPortrait);
    if (bOpen) {
        if (!strOrientation.IsEmpty())
            text += ", " + strOrientation;
        text += ")";
    } else if (!strOrientation.IsEmpty()) {
        text += " (" + strOrientation + ")";
    }
    return text;
}

// Leads with the size instead of the name and uses fixed English words, not resource strings.
// Letter portrait in inches reads "8.5 x 11.0 in. (Letter, Portrait)".
CString PageFormat::GetSizeDescription() const
{
    CString text;
    if (UsesMetricUnits())
        text.Format("%.1lf x %.1lf mm", width / 360.0, height / 360.0);
    else
        text.Format("%.1lf x %.1lf in.", width / 9144.0, height / 9144.0);
    CString suffix;
    switch (paperKind) {
    case PAPER_A4:
        suffix = " (A4, ";
        break;
    case PAPER_LETTER:
        suffix = " (Letter, ";
        break;
    case PAPER_LEGAL:
        suffix = " (Legal, ";
        break;
    default:
        suffix = " (";
        break;
    }
    if (orientation == ORIENTATION_LANDSCAPE)
        suffix += "Landscape";
    else if (orientation == ORIENTATION_PORTRAIT)
        suffix += "Portrait";
    suffix += ")";
    // With neither a known paper nor a known orientation the suffix is just an empty bracket,
    // which is dropped.
    if (suffix != " ()")
        text += suffix;
    return text;
}

// Mirrors the field order and version tests of Read and must change together with it, because
// PageFormatList::Read uses the result to reject impossible counts. A short-margin record with a
// two-byte empty string takes 8 + 8 + 2 + 2 + 1 = 21 bytes; a full one with the same string takes
// 45.
int PageFormat::MinimumRecordSize(int nVersion, bool bVersioned)
{
    const bool bShortMargins = bVersioned && nVersion < 518;
    int n = 8 + (bShortMargins ? 8 : 16) + 2;
    n += nVersion >= kEnfEncodingByteVersion ? 3 : 2; // an empty string
    n += 1;                                           // page slot
    if (bShortMargins)
        return n;
    // Top and bottom adjustments; the left and right ones follow only from version 578 on.
    n += 8;
    if (nVersion < 578)
        return n;
    return n + 8;
}

// Fields that the record's version lacks are not reset, so they keep what the object held before
// the call. Versioned records before 518 have 16-bit margins and end at the page slot; records
// before 578 end after the bottom adjustment.
void PageFormat::Read(EnfStreamReader& reader, bool bVersioned)
{
    const int nVersion = reader.GetVersion();
    const bool bShortMargins = bVersioned && nVersion < 518;
    width = reader.ReadI32();
    height = reader.ReadI32();
    for (std::int32_t* pMargin : {&topMargin, &bottomMargin, &leftMargin, &rightMargin})
        *pMargin = bShortMargins ? std::int32_t(reader.ReadU16()) : reader.ReadI32();
    paperKind = reader.ReadU8();
    orientation = reader.ReadU8();
    reader.ReadString(name, kEnfEncodingUtf8);
    pageSlot = reader.ReadU8();
    if (bShortMargins)
        return;
    topAdjustment = reader.ReadI32();
    bottomAdjustment = reader.ReadI32();
    if (nVersion < 578)
        return;
    leftAdjustment = reader.ReadI32();
    rightAdjustment = reader.ReadI32();
}

// All eleven words are taken before any is used, so the reader ends at the same position whether
// or not the lengths can be converted. Word 1 is the orientation, word 3 the resolution and words
// 5-10 the lengths; the others are dropped.
void PageFormat::ReadLegacy(EnfStreamReader& reader)
{
    std::uint16_t values[11];
    for (std::uint16_t& v : values)
        v = reader.ReadU16();
    orientation = values[1];
    const std::int32_t nResolution = values[3];
    // The orientation has already been taken over here; size and margins keep their earlier
    // values.
    if (nResolution == 0)
        return; // no resolution: the lengths cannot be converted
    std::int32_t* const lengths[] = {&width, &height, &topMargin, &bottomMargin, &leftMargin, &rightMargin};
    // The product fits 32 bits without widening: at most 65535 * 9144 = 599252040.
    for (int i = 0; i < 6; ++i)
        *lengths[i] = std::int32_t(values[5 + i]) * kUnitsPerInch / nResolution;
}

// Writes the full layout whatever the writer's version, with 32-bit margins and all four
// adjustments. Read consumes exactly these fields only when the stream's version is 578 or higher.
void PageFormat::Write(EnfStreamWriter& writer) const
{
    writer.WriteI32(width);
    writer.WriteI32(height);
    writer.WriteI32(topMargin);
    writer.WriteI32(bottomMargin);
    writer.WriteI32(leftMargin);
    writer.WriteI32(rightMargin);
    writer.WriteU8(static_cast<std::uint8_t>(paperKind));
    writer.WriteU8(static_cast<std::uint8_t>(orientation));
    writer.WriteString(name, kEnfEncodingUtf8);
    writer.WriteU8(static_cast<std::uint8_t>(pageSlot));
    writer.WriteI32(topAdjustment);
    writer.WriteI32(bottomAdjustment);
    writer.WriteI32(leftAdjustment);
    writer.WriteI32(rightAdjustment);
}

// --- PageFormatList ------------------------------------------------------------------------------------

PageFormatList::PageFormatList()
{
    ResetTemplates();
}

// The page type and both defaults are set before the options are checked, so they change even when
// the templates are kept. The option values are used directly as PaperKind and PageOrientation
// values.
void PageFormatList::ResetTemplates()
{
    m_nPageType = PAGETYPE_LOOSE_LEAF;
    m_nDefaultPaperKind = PageAppOption(kOptionDefaultPaper);
    m_nDefaultOrientation = PageAppOption(kOptionDefaultOrientation);
    int nGroup = -1;
    switch (m_nDefaultPaperKind) {
    case PAPER_A4:
        nGroup = 0;
        break;
    case PAPER_LETTER:
        nGroup = 1;
        break;
    case PAPER_LEGAL:
        nGroup = 2;
        break;
    default:
        break;
    }
    if (nGroup < 0 || (m_nDefaultOrientation != ORIENTATION_PORTRAIT && m_nDefaultOrientation != ORIENTATION_LANDSCAPE))
        return;
    // Four entries per paper and three papers per orientation: Letter landscape gives 4 * (1 + 3 *
    // 1) = 16, so its entries are 16-19.
    const int nFirst = 4 * (nGroup + 3 * m_nDefaultOrientation);
    // The table lists header before plain while the slots number plain 0 and header 1, so the
    // offsets are spelled out per slot.
    m_templates[PAGESLOT_PLAIN].LoadDefault(nFirst + 1);
    m_templates[PAGESLOT_HEADER].LoadDefault(nFirst + 0);
    m_templates[PAGESLOT_LEFT].LoadDefault(nFirst + 2);
    m_templates[PAGESLOT_RIGHT].LoadDefault(nFirst + 3);
}

// The number comes from the list's present length, so the first page is 1. Any name the caller
// gave is replaced.
void PageFormatList::AddRecognizedPage(PageFormat format)
{
    format.name.Format("Recognized page %i", GetRecognizedCount() + 1);
    m_recognized.push_back(std::move(format));
}

// Appended formats keep their names, so numbers in "Recognized page n" can repeat afterwards.
void PageFormatList::AppendAll(const PageFormatList& other)
{
    // Inserting a vector's own range into itself is undefined, because growth invalidates the
    // iterators, hence the copy.
    if (&other == this) {
        const std::vector<PageFormat> copy = other.m_recognized;
        m_recognized.insert(m_recognized.end(), copy.begin(), copy.end());
        return;
    }
    m_recognized.insert(m_recognized.end(), other.m_recognized.begin(), other.m_recognized.end());
}

PageFormat& PageFormatList::GetTemplate(int nSlot)
{
    return m_templates[static_cast<std::size_t>(std::clamp(nSlot, 0, kTemplateCount - 1))];
}

const PageFormat& PageFormatList::GetTemplate(int nSlot) const
{
    return m_templates[static_cast<std::size_t>(std::clamp(nSlot, 0, kTemplateCount - 1))];
}

// A slot out of range is ignored here, unlike in GetTemplate, so a bad index cannot overwrite a
// neighbouring template. The copied format's own page slot is replaced with the one it now
// occupies.
void PageFormatList::SetTemplate(int nSlot, const PageFormat& format)
{
    if (nSlot < 0 || nSlot >= kTemplateCount)
        return;
    m_templates[static_cast<std::size_t>(nSlot)] = format;
    m_templates[static_cast<std::size_t>(nSlot)].pageSlot = nSlot;
}

// The list must not be empty: nLast would be -1 and std::clamp requires its low bound not to
// exceed the high one. Pages past the end share the last format, so with three formats page 7 uses
// index 2.
const PageFormat& PageFormatList::RecognizedFor(int nPageIndex) const
{
    const int nLast = GetRecognizedCount() - 1;
    return m_recognized[static_cast<std::size_t>(std::clamp(nPageIndex, 0, nLast))];
}

// Returns a copy, so changes to the result do not reach the stored formats; GetFormatSource gives
// access to those. Its template choices must stay in step with the ones here.
PageFormat PageFormatList::GetPageFormat(int nPageIndex) const
{
    switch (m_nPageType) {
    case PAGETYPE_FROM_RECOGNITION:
        if (m_recognized.empty())
            return PageFormat();
        return RecognizedFor(nPageIndex);
    case PAGETYPE_LOOSE_LEAF:
        return m_templates[PAGESLOT_PLAIN];
    case PAGETYPE_LOOSE_LEAF_HEADER:
        return m_templates[nPageIndex == 0 ? PAGESLOT_HEADER : PAGESLOT_PLAIN];
    case PAGETYPE_FACING:
        // Without a header page, index 0 is a left page and index 1 a right one.
        return m_templates[nPageIndex % 2 == 0 ? PAGESLOT_LEFT : PAGESLOT_RIGHT];
    case PAGETYPE_FACING_HEADER:
        if (nPageIndex == 0)
            return m_templates[PAGESLOT_HEADER];
        // The header page takes index 0, which shifts the parity: index 1 is left, index 2 right.
        return m_templates[nPageIndex % 2 != 0 ? PAGESLOT_LEFT : PAGESLOT_RIGHT];
    case PAGETYPE_CENTER_ON_PAGE: {
        if (m_recognized.empty())
            return PageFormat();
        PageFormat format = RecognizedFor(nPageIndex);
        // Legal shares the Letter width and differs only in its long side. Any kind other than A4
        // and Legal falls back to Letter.
        const std::int32_t nShort = m_nDefaultPaperKind == PAPER_A4 ? kA4Width : kLetterWidth;
        const std::int32_t nLong = m_nDefaultPaperKind == PAPER_A4      ? kA4Height
                                   : m_nDefaultPaperKind == PAPER_LEGAL ? kLegalHeight
                                                                        : kLetterHeight;
        if (m_nDefaultOrientation == ORIENTATION_LANDSCAPE) {
            format.SetHeightCentred(nShort);
            format.SetWidthCentred(nLong);
        } else {
            format.SetWidthCentred(nShort);
            format.SetHeightCentred(nLong);
        }
        // Must follow the centring, which needs the recognised width and height that SetPaper
        // overwrites. The adjustments come last because centring replaces the margins they are
        // added to.
        format.SetPaper(m_nDefaultPaperKind, m_nDefaultOrientation);
        format.ApplyMarginAdjustments();
        return format;
    }
    default:
        return PageFormat();
    }
}

// Steps through the pages in order from the counter that Rewind sets to 0. The counter has no
// upper limit; what a late page gets is up to GetPageFormat.
PageFormat PageFormatList::NextPageFormat()
{
    PageFormat format = GetPageFormat(m_nPageCounter);
    ++m_nPageCounter;
    return format;
}

// Changing a template through this pointer changes every page that uses its slot. For
// centre-on-page the result is the recognised format before centring, not the page as it is laid
// out.
PageFormat* PageFormatList::GetFormatSource(int nPageIndex)
{
    switch (m_nPageType) {
    case PAGETYPE_LOOSE_LEAF:
        return &m_templates[PAGESLOT_PLAIN];
    case PAGETYPE_LOOSE_LEAF_HEADER:
        return &m_templates[nPageIndex == 0 ? PAGESLOT_HEADER : PAGESLOT_PLAIN];
    case PAGETYPE_FACING:
        return &m_templates[nPageIndex % 2 == 0 ? PAGESLOT_LEFT : PAGESLOT_RIGHT];
    case PAGETYPE_FACING_HEADER:
        if (nPageIndex == 0)
            return &m_templates[PAGESLOT_HEADER];
        return &m_templates[nPageIndex % 2 != 0 ? PAGESLOT_LEFT : PAGESLOT_RIGHT];
    case PAGETYPE_FROM_RECOGNITION:
    case PAGETYPE_CENTER_ON_PAGE:
        if (m_recognized.empty() || nPageIndex < 0)
            return nullptr;
        // Appending may move the vector's storage, so pointers from earlier calls can become
        // invalid. A pointer should be used before the list grows again.
        EnsurePage(nPageIndex);
        return &m_recognized[static_cast<std::size_t>(nPageIndex)];
    default:
        return nullptr;
    }
}

// With two formats, asking for page 4 appends three copies and leaves five. The copies repeat the
// last format's name and adjustments too.
void PageFormatList::EnsurePage(int nPageIndex)
{
    if (m_recognized.empty() || nPageIndex < 0)
        return;
    while (GetRecognizedCount() <= nPageIndex) {
        const PageFormat last = m_recognized.back();
        m_recognized.push_back(last);
    }
}

// The member pointer lets the four public methods share this code. Deltas accumulate in the
// adjustment and leave the margin alone; GetPageFormat adds them only for centre-on-page. Since
// pages past the end read the last format, adjusting that one also moves all later pages.
void PageFormatList::AdjustMargin(int nPageIndex, std::int32_t PageFormat::*pAdjustment, std::int32_t nDelta)
{
    if (m_recognized.empty() || nPageIndex < 0)
        return;
    EnsurePage(nPageIndex);
    PageFormat& format = m_recognized[static_cast<std::size_t>(nPageIndex)];
    format.*pAdjustment = PageClampInt32(std::int64_t(format.*pAdjustment) + nDelta);
}

void PageFormatList::AdjustTopMargin(int nPageIndex, std::int32_t nDelta)
{
    AdjustMargin(nPageIndex, &PageFormat::topAdjustment, nDelta);
}

void PageFormatList::AdjustBottomMargin(int nPageIndex, std::int32_t nDelta)
{
    AdjustMargin(nPageIndex, &PageFormat::bottomAdjustment, nDelta);
}

void PageFormatList::AdjustLeftMargin(int nPageIndex, std::int32_t nDelta)
{
    AdjustMargin(nPageIndex, &PageFormat::leftAdjustment, nDelta);
}

void PageFormatList::AdjustRightMargin(int nPageIndex, std::int32_t nDelta)
{
    AdjustMargin(nPageIndex, &PageFormat::rightAdjustment, nDelta);
}

// Scales stored formats only. The default paper kind is kept, so centre-on-page still places the
// scaled area on paper of the normal size.
void PageFormatList::Scale(int nPercent)
{
    for (PageFormat& format : m_recognized)
        format.Scale(nPercent);
    for (PageFormat& format : m_templates)
        format.Scale(nPercent);
}

// The page type, defaults and four templates are replaced before the count is checked, so a
// refused count leaves those new values beside the old recognised list.
bool PageFormatList::Read(EnfStreamReader& reader)
{
    m_nPageType = reader.ReadU16();
    m_nDefaultPaperKind = reader.ReadU16();
    m_nDefaultOrientation = reader.ReadU16();
    for (PageFormat& format : m_templates)
        format.Read(reader, true);
    const std::uint32_t nCount = reader.ReadU32();
    if (reader.HasError())
        return false;
    // Refuse a count the rest of the data cannot hold before sizing the list.
    const std::int64_t nMinimum = PageFormat::MinimumRecordSize(reader.GetVersion(), true);
    // The 64-bit product cannot overflow for any 32-bit count. At 45 bytes per record, a count of
    // 1000 is refused unless 45000 bytes remain, which keeps a damaged count from causing a huge
    // allocation.
    if (std::int64_t(nCount) * nMinimum > reader.GetRemaining()) {
        reader.SetError();
        return false;
    }
    m_recognized.resize(nCount);
    for (PageFormat& format : m_recognized)
        format.Read(reader, true);
    return !reader.HasError();
}

// Same order as Read: three 16-bit values, the four templates without a count, then a 32-bit count
// and the recognised formats. The page counter is not stored.
void PageFormatList::Write(EnfStreamWriter& writer) const
{
    writer.WriteU16(static_cast<std::uint16_t>(m_nPageType));
    writer.WriteU16(static_cast<std::uint16_t>(m_nDefaultPaperKind));
    writer.WriteU16(static_cast<std::uint16_t>(m_nDefaultOrientation));
    for (const PageFormat& format : m_templates)
        format.Write(writer);
    writer.WriteU32(static_cast<std::uint32_t>(m_recognized.size()));
    for (const PageFormat& format : m_recognized)
        format.Write(writer);
}

} // namespace bv
