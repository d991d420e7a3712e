// Page formats: the size and margins of one printed page (PageFormat) and
// the page set-up of a part (PageFormatList): which format each page of the
// laid-out part gets. Lengths are in 1/360 mm: 9144 to the inch, 360 to
// the millimetre.
#pragma once

#include "AfxString.h"
#include "AfxTypes.h"

#include <array>
#include <memory>
#include <cstdint>
#include <vector>

namespace bv {

class EnfStreamReader;
class EnfStreamWriter;

enum PaperKind : std::int32_t {
    PAPER_LETTER = 0,
    PAPER_A4 = 1,
    PAPER_LEGAL = 2,
    PAPER_CUSTOM = 3,
    PAPER_UNSET = 4,
};

enum PageOrientation : std::int32_t {
    ORIENTATION_PORTRAIT = 0,
    ORIENTATION_LANDSCAPE = 1,
    ORIENTATION_UNSET = 2,
};

// The template slot a format was set from.
enum PageSlot : std::int32_t {
    PAGESLOT_PLAIN = 0,
    PAGESLOT_HEADER = 1,
    PAGESLOT_LEFT = 2,
    PAGESLOT_RIGHT = 3,
    PAGESLOT_NONE = 5,
};

enum PageType : std::int32_t {
    PAGETYPE_FROM_RECOGNITION = 0,
    PAGETYPE_LOOSE_LEAF = 1,
    PAGETYPE_LOOSE_LEAF_HEADER = 2,
    PAGETYPE_FACING = 3,
    PAGETYPE_FACING_HEADER = 4,
    PAGETYPE_CENTER_ON_PAGE = 5,
};

constexpr std::int32_t kUnitsPerInch = 9144;
constexpr std::int32_t kUnitsPerMillimetre = 360;
constexpr std::int32_t kLetterWidth = 77724;
constexpr std::int32_t kLetterHeight = 100584;
constexpr std::int32_t kA4Width = 75600;
constexpr std::int32_t kA4Height = 106920;
constexpr std::int32_t kLegalHeight = 128016;

// Application options read by the page formats.
constexpr UINT kOptionDisplayUnits = 48;        // 0 inches, 1 cm
constexpr UINT kOptionDefaultPaper = 50;        // 0 Letter, 1 A4, 2 Legal
constexpr UINT kOptionDefaultOrientation = 51;  // 0 portrait, 1 landscape

// Resource strings.
constexpr UINT kStringPageTypeFirst = 46000;    // 46000-46004: page types 0-4
constexpr UINT kStringPortrait = 46005;
constexpr UINT kStringLandscape = 46006;
constexpr UINT kStringDefaultHeaderPage = 46028; // 46028-46031 by name selector
constexpr UINT kStringCenterOnPage = 46032;

// One entry of the built-in page table.
struct DefaultPageEntry
{
    std::int32_t width;
    std::int32_t height;
    std::int32_t top;
    std::int32_t bottom;
    std::int32_t left;
    std::int32_t right;
    std::int32_t paperKind;
    std::int32_t orientation;
    std::int32_t nameSelector; // 0 header page, 1 plain, 2 left, 3 right
};

constexpr int kDefaultPageEntryCount = 24;
// Six groups of four (header, plain, left, right): A4, Letter, Legal
// portrait, then the same three landscape.
extern const std::array<DefaultPageEntry, kDefaultPageEntryCount> DefaultPageTable;

// The part's page set-up, kept and exchanged whole.
// The name of a page type for the dialogs (strings 46000-46004, 46032).
CString PageTypeName(int nPageType);

// Lengths are shown metric: option 48 other than 0 (0 is inches; without an
// application, inches).
bool UsesMetricUnits();

class PageFormat
{
public:
    PageFormat() = default;

    // Everything but the page slot.
    bool operator==(const PageFormat& other) const;
    bool operator!=(const PageFormat& other) const { return !(*this == other); }

    // Letter, margins 4572, kind and orientation not set, page slot 5; the
    // name and the adjustments stay.
    void ResetToDefault();
    // Orientation 0 gives the kind's portrait size (1 A4, 2 Legal, else
    // Letter), 1 the same swapped; another orientation keeps the size.
    void SetPaper(int nKind, int nOrientation);
    // A resolution of 0 or less leaves the size as it is.
    void SetSizeFromPixels(int nPixelWidth, int nPixelHeight, int nDotsPerInch);
    // Keeps the printed area and centres it on the new height (width).
    void SetHeightCentred(std::int32_t nHeight);
    void SetWidthCentred(std::int32_t nWidth);
    void ApplyMarginAdjustments();
    // Lengths and adjustments x percent / 100; the paper becomes custom.
    void Scale(int nPercent);
    // Size, margins, kind, orientation and name of a table entry (0-23);
    // another entry changes nothing.
    void LoadDefault(int nEntry);

    CString GetDescription() const;
    CString GetSizeDescription() const;

    // bVersioned: the stream's version decides which fields the record has;
    // unversioned records always have i32 margins.
    void Read(EnfStreamReader& reader, bool bVersioned);
    // The page record of files before version 512.
    void ReadLegacy(EnfStreamReader& reader);
    void Write(EnfStreamWriter& writer) const;
    // The fewest bytes a record of that version can take.
    static int MinimumRecordSize(int nVersion, bool bVersioned);

    std::int32_t width = kLetterWidth;
    std::int32_t height = kLetterHeight;
    std::int32_t topMargin = 4572;
    std::int32_t bottomMargin = 4572;
    std::int32_t leftMargin = 4572;
    std::int32_t rightMargin = 4572;
    std::int32_t topAdjustment = 0;
    std::int32_t bottomAdjustment = 0;
    std::int32_t leftAdjustment = 0;
    std::int32_t rightAdjustment = 0;
    std::int32_t paperKind = PAPER_UNSET;
    std::int32_t orientation = ORIENTATION_UNSET;
    CString name;
    std::int32_t pageSlot = PAGESLOT_NONE;
};

class PageFormatList
{
public:
    static constexpr int kTemplateCount = 4;

    // Empty recognised list, then the default templates.
    PageFormatList();
    PageFormatList(const PageFormatList& other) = default;
    PageFormatList& operator=(const PageFormatList& other) = default;
    ~PageFormatList() = default;
    void CopyFrom(const PageFormatList& other) { *this = other; }
    std::unique_ptr<PageFormatList> Clone() const { return std::make_unique<PageFormatList>(*this); }

    // Loose leaf; templates from the table group of application options 50
    // and 51 (another combination keeps the templates).
    void ResetTemplates();

    // Named "Recognized page n" and appended.
    void AddRecognizedPage(PageFormat format);
    void AppendAll(const PageFormatList& other);
    int GetRecognizedCount() const { return static_cast<int>(m_recognized.size()); }
    const PageFormat& GetRecognized(int nIndex) const { return m_recognized.at(static_cast<std::size_t>(nIndex)); }

    // Slots outside 0-3 are clamped into them.
    PageFormat& GetTemplate(int nSlot);
    const PageFormat& GetTemplate(int nSlot) const;
    void SetTemplate(int nSlot, const PageFormat& format);

    // The format of a page by the page type. Types 0 and 5 without a
    // recognised format give a default format.
    PageFormat GetPageFormat(int nPageIndex) const;
    void Rewind() { m_nPageCounter = 0; }
    PageFormat NextPageFormat();
    // The stored format GetPageFormat reads for the page (the template of
    // its slot, or its recognised format, added when missing); null when
    // the page gets a default format.
    PageFormat* GetFormatSource(int nPageIndex);

    // Appends copies of the last recognised format until the page has one;
    // nothing on an empty list.
    void EnsurePage(int nPageIndex);
    void AdjustTopMargin(int nPageIndex, std::int32_t nDelta);
    void AdjustBottomMargin(int nPageIndex, std::int32_t nDelta);
    void AdjustLeftMargin(int nPageIndex, std::int32_t nDelta);
    void AdjustRightMargin(int nPageIndex, std::int32_t nDelta);
    void Scale(int nPercent);

    // False (and the reader's error set) when the data is cut short or
    // holds more formats than it can; the list then keeps what was read.
    bool Read(EnfStreamReader& reader);
    void Write(EnfStreamWriter& writer) const;

    std::int32_t GetPageType() const { return m_nPageType; }
    void SetPageType(std::int32_t nType) { m_nPageType = nType; }
    std::int32_t GetDefaultPaperKind() const { return m_nDefaultPaperKind; }
    void SetDefaultPaperKind(std::int32_t nKind) { m_nDefaultPaperKind = nKind; }
    std::int32_t GetDefaultOrientation() const { return m_nDefaultOrientation; }
    void SetDefaultOrientation(std::int32_t nOrientation) { m_nDefaultOrientation = nOrientation; }
    std::int32_t GetPageCounter() const { return m_nPageCounter; }

private:
    // Adds delta to the adjustment that member names of the page's format.
    void AdjustMargin(int nPageIndex, std::int32_t PageFormat::*pAdjustment, std::int32_t nDelta);
    const PageFormat& RecognizedFor(int nPageIndex) const;

    std::vector<PageFormat> m_recognized;
    std::array<PageFormat, kTemplateCount> m_templates;
    std::int32_t m_nPageCounter = 0;
    std::int32_t m_nPageType = PAGETYPE_LOOSE_LEAF;
    std::int32_t m_nDefaultPaperKind = PAPER_LETTER;
    std::int32_t m_nDefaultOrientation = ORIENTATION_PORTRAIT;
};

} // namespace bv
