/*
 * Reads the text around the staves of a page. The text area is cropped from the bilevel page and
 * split into glyph components, the classifier turns these into symbol records, and the net's
 * symbols then confirm, reject, replace or add to them. Stray marks are dropped, some umlaut
 * letters are read again, and the assembler runs last. The steps share the recognizer's symbol
 * list and change it in place, counting on its left-to-right order, so their sequence matters.
 * Separate entry points read a single region, word or number.
 */
#include "BVOcr.h"

#include "GlyphComponents.h"
#include "TesseractOcr.h"
#include "TextAssembler.h"

#include "ImageEditor/ImageHolders.h"
#include "Recognition/Neural/Noveral.h"
#include "Score/Model/ScoreServices.h"
#include "WinApi/TextEncoding.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace bv {

namespace {

// Covers codes 0 to 95, the range for which LabelText has a text.
constexpr int kCodeCount = 96;

// The inverse of LabelText's code + 31: 'A' is 65 and gives 34, 'e' is 101 and gives 70.
constexpr int Code(char c)
{
    return int(static_cast<unsigned char>(c)) - 31;
}

// By Code, the three ranges are '0' to '9', 'A' to 'Z' and 'a' to 'z'.
bool IsLetterOrDigitCode(int b)
{
    return (b >= 17 && b <= 26) || (b >= 34 && b <= 59) || (b >= 66 && b <= 91);
}

// The marks are ! " ( ) , - . : ; and ?. The underscore, code 64, is not among them, so callers
// test for it separately.
bool IsMarkCode(int b)
{
    switch (b) {
    case 2: case 3: case 9: case 10: case 13: case 14: case 15: case 27: case 28: case 32:
        return true;
    default:
        return false;
    }
}

// Every code first gets the same defaults, then single characters are overridden, so a character
// absent from a list below keeps the default for that field.
struct ThresholdTables
{
    NetThresholds table[kCodeCount];

    ThresholdTables()
    {
        // The values follow the field order of NetThresholds, from addNew to replaceReadSecond.
        // NetThresholdsFor repeats them for codes outside the table, so both places have to change
        // together.
        for (NetThresholds& t : table)
            t = {0.44, 0.01, 0.8, 0.87, 0.02, 0.9999, 0.0007};
        table[Code('e')].rejectBelow = 0.03;
        const struct
        {
            char c;
            double v;
        } confirm[] = {{'2', 0.38}, {'8', 0.19}, {'a', 0.31}, {'c', 0.19}, {'e', 0.12},
                       {'n', 0.17}, {'r', 0.1},  {'s', 0.15}, {'t', 0.21}, {'w', 0.63}};
        for (const auto& e : confirm)
            table[Code(e.c)].confirmAlternative = e.v;
        // Limits for replacing a rejected glyph: the best score must exceed the first and the
        // runner-up stay below the second. For 'e', 0.85 with a runner-up of 0.01 passes, but 0.85
        // with 0.05 does not.
        const struct
        {
            char c;
            double best, second;
        } rejected[] = {{',', 0.87, 0.18}, {'.', 0.87, 0.07}, {'C', 0.57, 0.02}, {'F', 0.5, 0.02},
                        {'P', 0.64, 0.02}, {'_', 0.76, 0.3},  {'a', 0.14, 0.1},  {'e', 0.82, 0.02},
                        {'f', 0.25, 0.07}, {'g', 0.87, 0.24}, {'n', 0.14, 0.06}, {'r', 0.4, 0.19},
                        {'s', 0.79, 0.1},  {'t', 0.25, 0.13}};
        for (const auto& e : rejected) {
            table[Code(e.c)].replaceRejectedBest = e.best;
            table[Code(e.c)].replaceRejectedSecond = e.second;
        }
        // The same pair of limits for a glyph the classifier did read. Characters not listed keep
        // 0.9999 and 0.0007, so their reading is hardly ever overruled.
        const struct
        {
            char c;
            double best, second;
        } read[] = {{'1', 0.9975, 0.0037}, {'8', 0.7051, 0.0539}, {'B', 0.3845, 0.066}, {'I', 0.9983, 0.0019},
                    {'N', 0.5785, 0.0302}, {'c', 0.7588, 0.3105}, {'e', 0.752, 0.0206},  {'f', 0.1259, 0.0444},
                    {'h', 0.639, 0.0209},  {'i', 0.2529, 0.2792}, {'n', 0.6882, 0.3657}, {'r', 0.8729, 0.0063},
                    {'s', 0.3453, 0.0279}, {'t', 0.1459, 0.043}};
        for (const auto& e : read) {
            table[Code(e.c)].replaceReadBest = e.best;
            table[Code(e.c)].replaceReadSecond = e.second;
        }
    }
};

// Built at the first call and then shared, as a function-local static.
const ThresholdTables& Tables()
{
    static const ThresholdTables tables;
    return tables;
}

// Edges that only touch do not count: a right edge of 10 and a left edge of 10 are no overlap.
bool Overlaps(const CRect& a, const CRect& b)
{
    return a.left < b.right && a.right > b.left && a.top < b.bottom && a.bottom > b.top;
}

// Bytes from 0x80 up must match exactly; only ASCII letters are folded, so an umlaut byte never
// equals another byte.
bool EqualsNoCaseAscii(const CString& a, const CString& b)
{
    if (a.GetLength() != b.GetLength())
        return false;
    for (int i = 0; i < a.GetLength(); ++i) {
        const unsigned char x = static_cast<unsigned char>(a.GetString()[i]);
        const unsigned char y = static_cast<unsigned char>(b.GetString()[i]);
        if (x != y && (x >= 0x80 || y >= 0x80 || std::tolower(x) != std::tolower(y)))
            return false;
    }
    return true;
}

CRect BoxOf(const noveral::ComplexSymbolData& n)
{
    return CRect(n.x, n.y, n.x + n.width, n.y + n.height);
}

int BilevelWidth(const OcrPageImages& images)
{
    return images.bilevel ? int(images.bilevel->biWidth) : 0;
}

// The gray page's size; the bilevel page's when there is no gray twin.
void PageSize(const OcrPageImages& images, int& nWidth, int& nHeight)
{
    nWidth = nHeight = 0;
    if (images.gray)
        GetImageSize(images.gray, &nWidth, &nHeight);
    // Also taken when the gray image yields no usable size. The height of a bitmap header is
    // negative for top-down rows, hence the absolute value.
    if ((nWidth <= 0 || nHeight <= 0) && images.bilevel) {
        nWidth = int(images.bilevel->biWidth);
        nHeight = std::abs(int(images.bilevel->biHeight));
    }
}

// A rectangle wholly off the page comes back with its edges crossed, not as a zero rectangle, so
// users have to test for emptiness.
CRect ClipToPage(CRect r, int nWidth, int nHeight)
{
    r.left = std::max<int>(r.left, 0);
    r.top = std::max<int>(r.top, 0);
    r.right = std::min<int>(r.right, nWidth);
    r.bottom = std::min<int>(r.bottom, nHeight);
    return r;
}

// An empty sample gives 0. In PageTextRegions that becomes the region's bottom, and RegionsArea
// then passes over the region.
int FirstLineY(const StaveSample& s)
{
    return s.lineYs.empty() ? 0 : s.lineYs.front();
}

void StepProgress(IScoreProgress* pProgress)
{
    if (pProgress)
        pProgress->Step(1);
}

// A copy of a component's picture with its ink as set bits.
CImage InkPicture(const CBlob& c)
{
    // The ink is inverted in a copy so that the component's own picture stays as the finder made
    // it. Without a picture the result has no image, and callers skip the component.
    const CImage* pPicture = c.GetPicture();
    CImage copy = pPicture ? pPicture->CopyRect(CRect()) : CImage();
    if (copy.image)
        InvertImage(copy.image);
    return copy;
}

} // namespace

// Code 34 gives character 65, "A". Codes 1 to 95 cover the printable ASCII characters, starting
// with the space.
std::optional<CString> LabelText(int nCode)
{
    if (nCode == 0)
        return CString("X");
    if (nCode < 1 || nCode > 95)
        return std::nullopt;
    if (nCode == 62)
        return CString("}");
    const char text[2] = {char(nCode + 31), 0};
    return CString(text);
}

// Single characters count only if they are ASCII letters, digits or one of the listed marks. 0
// doubles as "no code", so it never equals the code of a letter, digit or mark.
int LabelCode(const CString& strLabel)
{
    const char* p = strLabel.GetString();
    if (strLabel.GetLength() == 1) {
        const unsigned char c = static_cast<unsigned char>(p[0]);
        if (c < 0x80 && (std::isalnum(c) || std::strchr("\"*,-.:;?_", c)))
            return int(c) - 31;
        return 0;
    }
    if (strLabel.GetLength() == 2) {
        // The underscore is only a prefix: "_A" is looked up as "A" and gives 34.
        if (p[0] == '_')
            return LabelCode(CString(p + 1));
        // Labels starting with s stand for characters by their code: "sd" gives 15, the period,
        // and "sa" gives 8, the apostrophe. "sh" gives 120, which lies beyond the threshold table
        // and has no text in LabelText.
        if (p[0] == 's') {
            switch (p[1]) {
            case 'a': return 8;
            case 'c': return 13;
            case 'd': return 15;
            case 'e': return 2;
            case 'f': return 6;
            case 'h': return 120;
            case 'i': return 27;
            case 'j': return 28;
            case 'l': return 9;
            case 'm': return 14;
            case 'n': return 7;
            case 'q': return 32;
            case 'r': return 10;
            case 's': return 16;
            case 't': return 30;
            default: return 0;
            }
        }
    }
    return 0;
}

NetThresholds NetThresholdsFor(int nCode)
{
    if (nCode < 0 || nCode >= kCodeCount)
        return {0.44, 0.01, 0.8, 0.87, 0.02, 0.9999, 0.0007};
    return Tables().table[nCode];
}

// The nets may be null; the readers test for that and then work with the classifier alone. The
// interpreter receives this object, whose result getters dereference m_recognizer, so m_recognizer
// has to stay declared before m_interpreter.
CBVOcr::CBVOcr(noveral::Noveral* pNets, IOcrPageResult* pPageResult)
    : CTextOcr(pPageResult), m_pNets(pNets), m_recognizer(std::make_unique<CharacterRecognizer>()),
      m_interpreter(*this)
{
    CreateSvmTree(*m_recognizer);
}

CBVOcr::~CBVOcr() = default;

// With three staves, region 0 lies above the first, regions 1 and 2 end at the first line of
// staves 1 and 2, and region 3 lies below the last. Those bottoms are set before clipping so that
// they are clipped too.
std::vector<CRect> PageTextRegions(const IStaveListView& staves, const OcrPageImages& images)
{
    int nWidth = 0, nHeight = 0;
    PageSize(images, nWidth, nHeight);
    const int nPageHeight = images.bilevel ? std::abs(int(images.bilevel->biHeight)) : 0;
    std::vector<CRect> regions = TextRegionsAroundStaves(staves, BilevelWidth(images), nPageHeight);
    // Between two staves the region ends at the next stave's first sample.
    for (int i = 0; i + 1 < staves.GetStaveCount() && std::size_t(i + 1) < regions.size(); ++i)
        regions[std::size_t(i + 1)].bottom = FirstLineY(staves.GetFirstSample(i + 1));
    for (std::size_t i = 1; i < regions.size(); ++i)
        regions[i] = ClipToPage(regions[i], nWidth, nHeight);
    return regions;
}

namespace {

// The rectangle round the regions that have a height.
CRect RegionsArea(const std::vector<CRect>& regions)
{
    // Starts inside out so that the first region with a height sets the left and top. If there is
    // none, the rectangle stays empty, which is what callers test for.
    CRect area(INT_MAX, INT_MAX, 0, 0);
    for (const CRect& r : regions) {
        if (r.bottom <= r.top)
            continue;
        area.left = std::min(area.left, r.left);
        area.top = std::min(area.top, r.top);
        area.right = std::max(area.right, r.right);
        area.bottom = std::max(area.bottom, r.bottom);
    }
    return area;
}

// The finder's text lines over the area of the page, the regions moved
// into the area's crop; the ink image is the finder's.
void FindGlyphLines(GlyphComponentFinder& finder, const CImage& crop, const CRect& area,
                    const std::vector<CRect>& pageRegions)
{
    auto* pInk = new CImage(crop.CopyRect(CRect()));
    InvertImage(pInk->image);
    std::vector<CRect> regions = pageRegions;
    // The regions are in page coordinates but the crop starts at the area's corner: a left edge of
    // 120 with an area starting at 100 becomes 20.
    for (CRect& r : regions)
        r.OffsetRect(-area.left, -area.top);
    // Both the regions and the image have to be in place before Run.
    finder.SetRegions(regions);
    finder.SetImage(pInk);
    finder.Run();
}

} // namespace

std::vector<std::vector<CRect>> FindTextLineBoxes(const OcrPageImages& images, const IStaveListView& staves)
{
    std::vector<std::vector<CRect>> lines;
    const std::vector<CRect> regions = PageTextRegions(staves, images);
    const CRect area = RegionsArea(regions);
    if (area.IsRectEmpty() || !images.bilevel)
        return lines;
    const CImage page(images.bilevel);
    const CImage crop = page.CopyRect(area);
    if (!crop.image)
        return lines;
    GlyphComponentFinder finder;
    FindGlyphLines(finder, crop, area, regions);
    const int nPageWidth = BilevelWidth(images);
    // Components are measured within the crop, so the area's corner is added back to get page
    // rectangles. A line left with no box is dropped.
    for (const auto& line : finder.GetLines()) {
        std::vector<CRect> boxes;
        for (const CBlob& c : line->components)
            if (c.width < nPageWidth / 2)
                boxes.emplace_back(area.left + c.left, area.top + c.top, area.left + c.left + c.width,
                                   area.top + c.top + c.height);
        if (!boxes.empty())
            lines.push_back(std::move(boxes));
    }
    return lines;
}

// Replaces the whole list, whereas RecognizeRegion appends to it.
void CBVOcr::BuildTextRegions(const IStaveListView& staves, const OcrPageImages& images)
{
    m_regions = PageTextRegions(staves, images);
}

void CBVOcr::RecognizePage(const RecogPageRequest& request, const IStaveListView& staves, IScoreProgress* pProgress)
{
    BuildTextRegions(staves, request.ocrImages);
    const CRect area = RegionsArea(m_regions);
    // Nothing to read when no region has a height.
    if (area.IsRectEmpty() || !request.ocrImages.bilevel)
        return;
    RecognizeText(request.ocrImages, area, pProgress);
}

// The classifier has to run before the net's symbols are arbitrated, since arbitration changes
// existing records and returns at once when there are none.
void CBVOcr::RecognizeText(const OcrPageImages& images, const CRect& area, IScoreProgress* pProgress)
{
    const CImage page(images.bilevel);
    CImage crop = page.CopyRect(area);
    if (!crop.image)
        return;
    // Kept in a member because the recognizer is given only a raw pointer to it. A new picture
    // destroys the old one, so SetPageImage has to follow at once.
    m_pagePicture = std::make_unique<CImage>(crop.CopyRect(CRect()));
    InvertImage(m_pagePicture->image);
    m_recognizer->SetPageImage(m_pagePicture.get(), area.left, area.top);

    ReadComponents(crop, area, BilevelWidth(images), pProgress);

    for (const CRect& region : m_regions) {
        if (m_pNets)
            m_pNets->RecognizeTextSymbols({region.left, region.top, region.Width(), region.Height()}, m_netSymbols, 4);
        StepProgress(pProgress);
    }
    StepProgress(pProgress);
    // ArbitrateNetSymbols carries its place in the glyph list from one net symbol to the next, so
    // these must come left to right as well.
    std::stable_sort(m_netSymbols.begin(), m_netSymbols.end(), [](const auto& a, const auto& b) {
        return a->x != b->x ? a->x < b->x : a->y < b->y;
    });
    StepProgress(pProgress);
    ArbitrateNetSymbols();
    StepProgress(pProgress);
    // After the arbitration, so that marks put in by the net are tested too.
    RemoveStrayMarks();
    StepProgress(pProgress);
    // Umlaut bytes written by ReplaceByNetClass are among those looked for here, so this has to
    // follow the arbitration; the assembler then gets the final texts.
    RereadGlyphsWithTesseract(images);
    TextAssembler assembler(*m_recognizer);
    assembler.SetArea(area);
    assembler.Run();
    StepProgress(pProgress);
    // Closes the sub-range that ReadComponents opened.
    if (pProgress)
        pProgress->EndSubRange();
}

void CBVOcr::ReadComponents(const CImage& crop, const CRect& area, int nPageWidth, IScoreProgress* pProgress)
{
    GlyphComponentFinder finder;
    FindGlyphLines(finder, crop, area, m_regions);

    CharacterResult r;
    const auto& lines = finder.GetLines();
    // One step per line and per region, plus the five single steps in RecognizeText. Adding or
    // removing a step there means changing the 5.
    if (pProgress)
        pProgress->BeginSubRange(int(lines.size() + m_regions.size()) + 5);
    for (const auto& line : lines) {
        for (const CBlob& c : line->components) {
            // On a page 2000 pixels wide, a component of 1000 or more is not taken as a glyph.
            if (c.width >= nPageWidth / 2)
                continue;
            CImage picture = InkPicture(c);
            if (!picture.image)
                continue;
            // The record is reused for all glyphs, so both values are set anew each time.
            r.countBlack = c.countBlack;
            r.Umlaut = c.umlautOffset;
            m_recognizer->AddGlyph(&picture, CRect(c.left, c.top, c.left + c.width, c.top + c.height), r, true);
        }
        StepProgress(pProgress);
    }
}

// Reads one rectangle with the classifier alone: no net, no re-reading and no width limit on the
// components.
void CBVOcr::RecognizeRegion(const OcrPageImages& images, const CRect& rect)
{
    if (!images.bilevel || rect.IsRectEmpty())
        return;
    const CImage page(images.bilevel);
    // Deleted here only when the copy failed; otherwise it is handed to the finder.
    auto* pC1 = new CImage(CopyImageRect(page.image, rect.left, rect.top, rect.Width(), rect.Height()));
    if (!pC1->image) {
        delete pC1;
        return;
    }
    // Copied before either picture is inverted, so each of the two is inverted once below.
    m_pagePicture = std::make_unique<CImage>(pC1->CopyRect(CRect()));
    int nWidth = 0, nHeight = 0;
    PageSize(images, nWidth, nHeight);
    // The region is relative to the cut-out, hence the origin at 0, 0.
    m_regions.push_back(ClipToPage(CRect(0, 0, rect.Width(), rect.Height()), nWidth, nHeight));
    GlyphComponentFinder finder;
    finder.SetRegions(m_regions);
    InvertImage(pC1->image);
    InvertImage(m_pagePicture->image);
    finder.SetImage(pC1);
    finder.Run();
    m_recognizer->SetPageImage(m_pagePicture.get(), rect.left, rect.top);
    CharacterResult r;
    for (const auto& line : finder.GetLines()) {
        for (const CBlob& c : line->components) {
            CImage picture = InkPicture(c);
            if (!picture.image)
                continue;
            r.countBlack = c.countBlack;
            m_recognizer->AddGlyph(&picture, CRect(c.left, c.top, c.left + c.width, c.top + c.height), r, true);
        }
    }
    TextAssembler assembler(*m_recognizer);
    assembler.SetArea(rect);
    assembler.Run();
}

// Treats the whole rectangle as one glyph, with no search for components. The net can then replace
// the text, but only by a digit.
void CBVOcr::RecognizeWord(const OcrPageImages& images, const CRect& rect)
{
    if (!images.bilevel || rect.IsRectEmpty())
        return;
    m_pagePicture = std::make_unique<CImage>(images.bilevel);
    CImage copy(CopyImageRect(m_pagePicture->image, rect.left, rect.top, rect.Width(), rect.Height()));
    if (!copy.image)
        return;
    InvertImage(copy.image);
    CharacterResult r;
    m_recognizer->SetPageImage(m_pagePicture.get(), rect.left, rect.top);
    m_recognizer->AddGlyph(&copy, CRect(0, 0, copy.GetWidth(), copy.GetHeight()), r, false);
    if (!m_pNets)
        return;
    const auto s = m_pNets->ClassifyCharacter({rect.left, rect.top, rect.Width(), rect.Height()});
    CharacterResultList& symbols = m_recognizer->results.symbols;
    // Codes 17 to 26 are the digits. Code 20 at confidence 0.85 leaves a glyph of Group 1 alone
    // but turns one of any other group into "3"; above 0.9 the digit wins either way.
    if (s && !symbols.empty() && (s->confidence > 0.9f || symbols.front().Group != 1) && s->code >= 17 &&
        s->code <= 26) {
        if (const auto text = LabelText(s->code))
            symbols.front().Recognized = *text;
    }
}

// The record just added is expected at the end of the list, so back() is read. -1 means that there
// is no record at all.
int CBVOcr::ReadNumber(const OcrPageImages& images, const CRect& rect)
{
    CharacterResult r;
    m_pagePicture = images.bilevel ? std::make_unique<CImage>(images.bilevel) : nullptr;
    m_recognizer->SetPageImage(m_pagePicture.get(), rect.left, rect.top);
    m_recognizer->AddUnreadGlyph(CRect(0, 0, rect.Width(), rect.Height()), r);
    if (m_recognizer->results.symbols.empty())
        return -1;
    return LeadingNumber(m_recognizer->results.symbols.back().Recognized);
}

void CBVOcr::Interpret(IOcrPageRecognizer* pRecognizer)
{
    m_interpreter.Interpret(pRecognizer);
}

// Returns false and leaves the record untouched when the best candidate is no letter, digit or
// accepted mark. On success the record becomes Group 1 with no alternative.
bool CBVOcr::ReplaceByNetClass(CharacterResult& record, const noveral::ComplexSymbolData& symbol)
{
    if (symbol.candidates.empty())
        return false;
    const int b = symbol.candidates[0].code;
    if (IsLetterOrDigitCode(b)) {
        const CString t = *LabelText(b);
        // If the two differ only in case, the record keeps its own: "S" stays "S" when the net
        // says "s".
        const bool bSameLetter =
            t.GetLength() == record.Recognized.GetLength() && !record.Recognized.IsEmpty() &&
            std::tolower(static_cast<unsigned char>(t.GetString()[0])) ==
                std::tolower(static_cast<unsigned char>(record.Recognized.GetString()[0]));
        if (!bSameLetter)
            record.Recognized = t;
        record.Alternative = "";
        record.Group = 1;
        // The lowest flag bit marks an umlaut. The letter is looked up by the net's code, so here
        // the net's case wins: 'a' gives the byte 0x8A even over an "A". A flagged letter outside
        // the table keeps its text but still gets Umlaut set.
        if (symbol.candidates[0].flags & 1u) {
            const struct
            {
                char c;
                unsigned char umlaut;
            } umlauts[] = {{'A', 0x80}, {'O', 0x85}, {'U', 0x86}, {'a', 0x8A}, {'o', 0x9A}, {'u', 0x9F}};
            for (const auto& u : umlauts)
                if (b == Code(u.c)) {
                    const char text[2] = {char(u.umlaut), 0};
                    record.Recognized = CString(text);
                }
            record.Umlaut = 1;
        }
        return true;
    }
    // An underscore, code 64, is written as a hyphen, code 14.
    if (IsMarkCode(b) || b == 64) {
        record.Recognized = *LabelText(b == 64 ? 14 : b);
        record.Alternative = "";
        record.Group = 1;
        return true;
    }
    return false;
}

// Matches each net symbol to the glyph records inside its box. A match is rejected, replaced or
// left alone by the thresholds of the best candidate; a symbol without a match is added if its
// score is high enough. The list must be in order of left edges.
void CBVOcr::ArbitrateNetSymbols()
{
    CharacterResultList& symbols = m_recognizer->results.symbols;
    if (symbols.empty())
        return;
    auto p = symbols.begin();
    // New records start as a copy of the last matched one, so the fields the net does not supply
    // come from a neighbour.
    CharacterResult templ = symbols.front();
    bool bInserted = false;
    for (const auto& pn : m_netSymbols) {
        if (!pn || pn->candidates.empty())
            continue;
        const noveral::ComplexSymbolData& n = *pn;
        const int b = n.candidates[0].code;
        const double sb = n.candidates[0].score;
        // A missing runner-up counts as 0 and so passes each test for a low second score.
        const double s2 = n.candidates.size() > 1 ? n.candidates[1].score : 0.0;
        // One usable candidate is enough, even if it is not the best. The best one's score can
        // then still reject a glyph, but ReplaceByNetClass refuses its code.
        const bool bUsable = std::any_of(n.candidates.begin(), n.candidates.end(), [](const auto& c) {
            return IsLetterOrDigitCode(c.code) || IsMarkCode(c.code) || c.code == 64;
        });
        if (!bUsable)
            continue;
        const NetThresholds t = NetThresholdsFor(b);

        // One pixel of slack on each side: a box at 100 with width 20 accepts records from 99 to
        // 121.
        const CRect grown(n.x - 1, n.y - 1, n.x + n.width + 1, n.y + n.height + 1);
        auto q = p;
        // Steps back from the last match, because an earlier record can also lie in this box.
        while (q != symbols.begin() && q->rect.left >= n.x - 1)
            --q;
        CharacterResultList::iterator m = symbols.end();
        while (q != symbols.end() && q->rect.left <= grown.right) {
            const bool bInside = q->rect.left >= grown.left && q->rect.top >= grown.top &&
                                 q->rect.right <= grown.right && q->rect.bottom <= grown.bottom;
            if (!bInside) {
                ++q;
                continue;
            }
            // The first record inside becomes the match. Later ones matter only as fragments of
            // the same character, and below 0.18 they are not looked for.
            if (m == symbols.end()) {
                m = q;
                p = m;
                if (sb < 0.18)
                    break;
                ++q;
                continue;
            }
            // A sure letter or digit swallows further pieces in its box, such as the dot of an i;
            // a colon swallows only a period. The erased record comes after m, so m and p stay
            // valid. Group 4 forces the replacement below.
            if (sb > 0.9 && (IsLetterOrDigitCode(b) || (b == 27 && q->Recognized == "."))) {
                q = symbols.erase(q);
                m->Group = 4;
                continue;
            }
            ++q;
        }

        if (m != symbols.end()) {
            const int g = m->Group;
            // Below this limit the net contradicts the glyph. A read text moves to Alternative and
            // "*" takes its place, so a later net symbol with that code can still confirm it.
            if (sb < t.rejectBelow) {
                if (g == 1) {
                    m->Alternative = m->Recognized;
                    m->Recognized = "*";
                }
                m->Group = -1;
            } else {
                // With best candidate 'e', a rejected glyph whose alternative is "e" needs over
                // 0.12. With another alternative it needs over 0.82 and a runner-up below 0.02. A
                // read glyph needs over 0.752 and a runner-up below 0.0206.
                const bool bReplace =
                    g == 4 ||
                    ((g == -1 || g == -2) &&
                     ((LabelCode(m->Alternative) == b && sb > t.confirmAlternative) ||
                      (sb > t.replaceRejectedBest && s2 < t.replaceRejectedSecond))) ||
                    (g == 1 && sb > t.replaceReadBest && s2 < t.replaceReadSecond);
                if (bReplace && ReplaceByNetClass(*m, n))
                    m->rect = BoxOf(n);
            }
            templ = *m;
        } else if (sb > t.addNew) {
            templ.rect = BoxOf(n);
            if (ReplaceByNetClass(templ, n)) {
                // Goes in before the last position, not at its own place by left edge, which is
                // why the list is sorted after the loop.
                p = symbols.insert(p, templ);
                bInserted = true;
            }
        }
    }
    if (bInserted)
        symbols.sort([](const CharacterResult& a, const CharacterResult& b) {
            if (a.rect.left != b.rect.left)
                return a.rect.left < b.rect.left;
            if (a.rect.top != b.rect.top)
                return a.rect.top < b.rect.top;
            if (a.rect.right != b.rect.right)
                return a.rect.right < b.rect.right;
            return a.rect.bottom < b.rect.bottom;
        });
}

// Drops a read period or comma that overlaps another record, such as a speck lying within a
// letter's box. Both searches rely on the order of left edges.
void CBVOcr::RemoveStrayMarks()
{
    CharacterResultList& symbols = m_recognizer->results.symbols;
    for (auto it = symbols.begin(); it != symbols.end();) {
        const bool bMark = it->Group == 1 && (it->Recognized == "." || it->Recognized == ",");
        bool bStray = false;
        if (bMark) {
            for (auto back = it; back != symbols.begin();) {
                --back;
                // Order by left edge says nothing about right edges, so the search goes on until a
                // record ends more than 100 pixels before the mark. For a mark at 500, a right
                // edge of 399 ends it and 400 does not.
                if (back->rect.right + 100 < it->rect.left)
                    break;
                if (Overlaps(it->rect, back->rect)) {
                    bStray = true;
                    break;
                }
            }
            // Records starting beyond the mark's right edge cannot overlap it, nor can the ones
            // after them.
            for (auto next = std::next(it); !bStray && next != symbols.end() && next->rect.left <= it->rect.right;
                 ++next)
                bStray = Overlaps(it->rect, next->rect);
        }
        it = bStray ? symbols.erase(it) : std::next(it);
    }
}

void CBVOcr::RereadGlyphsWithTesseract(const OcrPageImages& images)
{
    static const unsigned char kUmlauts[] = {0x8A, 0x9A, 0x9F, 0xA7};
    std::unique_ptr<tesseract_ocr::RecognitionAPI> api;
    for (CharacterResult& s : m_recognizer->results.symbols) {
        // Only one-byte texts qualify. The umlauts written below are two bytes long.
        if (s.Recognized.GetLength() != 1 ||
            std::find(std::begin(kUmlauts), std::end(kUmlauts),
                      static_cast<unsigned char>(s.Recognized.GetString()[0])) == std::end(kUmlauts))
            continue;
        if (!images.pix)
            return;
        // Made at the first umlaut letter of the page.
        if (!api) {
            const std::string folder =
                m_dataFolder.empty() ? std::string(GetResourcesDirPath().GetString()) + "/tesseract" : m_dataFolder;
            api = std::make_unique<tesseract_ocr::RecognitionAPI>(folder, true);
            api->SetMargins(0, 0);
            api->SetPageSegMode(tesseract_ocr::kSingleChar);
        }
        // Without a working engine the remaining glyphs keep their earlier reading.
        if (!api->Api())
            return;
        OcrResults reread;
        api->SetRegion(images.pix, s.rect);
        api->RecognizeAndCollectWords(reread);
        // Anything but exactly one symbol is no clear answer, and the glyph stays as it was.
        if (reread.symbols.size() != 1)
            continue;
        const CharacterResult& t = reread.symbols.front();
        if (EqualsNoCaseAscii(t.Recognized, s.Recognized))
            continue;
        const std::string text = t.Recognized.GetString();
        // The glyph was already taken for an umlaut, so a plain look-alike is turned into the
        // umlaut in UTF-8: "a" or "&" becomes ä, "0", "O" or "Q" becomes ö, and "B" becomes ß. Any
        // other text is taken as read.
        if (text == "a" || text == "&")
            s.Recognized = "\xC3\xA4";
        else if (text == "0" || text == "O" || text == "Q")
            s.Recognized = "\xC3\xB6";
        else if (text == "U")
            s.Recognized = "\xC3\x9C";
        else if (text == "u" || text == "m" || text == "\xC2\xA3")
            s.Recognized = "\xC3\xBC";
        else if (text == "B")
            s.Recognized = "\xC3\x9F";
        else
            s.Recognized = t.Recognized;
        s.Group = t.Group;
        s.Alternative = t.Alternative;
    }
}

} // namespace bv
