/*
 * Reads text from scanned score pages with Tesseract. Pictures become owned Leptonica objects, a
 * cleaned crop of the page goes to the engine, and boxes come back shifted by the crop's offset
 * into page coordinates. A page read takes the areas around the staves, finds text rows in sparse
 * mode, then reads each row again as a block and files it into one shared result set with running
 * line numbers. SetRegion must come before layout analysis or recognition, and collecting must
 * follow recognition, since region, offset and engine state are kept between these calls.
 */
#include "TesseractOcr.h"

#include "Logging.h"
#include "TextAssembler.h"

#include "AfxString.h"

#include <allheaders.h>
#include <tesseract/baseapi.h>
#include <tesseract/resultiterator.h>

#include <dlfcn.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>

namespace bv {

// ---------------------------------------------------------------------------
// BVPix

BVPix& BVPix::operator=(BVPix&& other) noexcept
{
    // Without this test a self-move would keep the picture through Reset and then null the
    // pointer, losing the picture without destroying it.
    if (this != &other) {
        Reset(other.m_pix);
        other.m_pix = nullptr;
    }
    return *this;
}

BVPix::~BVPix()
{
    Reset();
}

void BVPix::Reset(Pix* pix)
{
    // Passing the pointer already held keeps the picture alive. Destroying it first would leave
    // m_pix pointing at freed memory.
    if (m_pix && m_pix != pix)
        pixDestroy(&m_pix);
    m_pix = pix;
}

void BVPix::Swap(BVPix& other) noexcept
{
    std::swap(m_pix, other.m_pix);
}

Pix* BVPix::Release()
{
    Pix* pix = m_pix;
    m_pix = nullptr;
    return pix;
}

BVPix BVPix::CreateLike(Pix* pix, int nWidth, int nHeight)
{
    // The pixels of the result are undefined until the caller fills them; CropRegion paints the
    // picture white before pasting into it.
    if (!pix || nWidth <= 0 || nHeight <= 0)
        return BVPix();
    Pix* created = pixCreateNoInit(nWidth, nHeight, pixGetDepth(pix));
    if (created)
        pixCopyResolution(created, pix);
    return BVPix(created);
}

BVPix BVPix::Clip(Pix* pix, const RectXYWH& rect)
{
    if (!pix)
        return BVPix();
    Box* box = boxCreate(rect.left, rect.top, rect.width, rect.height);
    if (!box)
        return BVPix();
    // Leptonica cuts the box down to the picture, so the result can be smaller than rect, and it
    // is null when the two do not overlap. Callers that need the full size have to pad it
    // themselves.
    Pix* clipped = pixClipRectangle(pix, box, nullptr);
    boxDestroy(&box);
    return BVPix(clipped);
}

void BVPix::Paste(Pix* dst, Pix* src, int x, int y)
{
    if (!dst || !src)
        return;
    // A 1-bit source is copied pixel by pixel. Clear bits are written as well as set ones, so the
    // target area is replaced and not merged, and the parts that fall outside dst are skipped.
    if (pixGetDepth(src) == 1) {
        const int w = int(pixGetWidth(src)), h = int(pixGetHeight(src));
        const int dw = int(pixGetWidth(dst)), dh = int(pixGetHeight(dst));
        for (int j = 0; j < h; ++j) {
            if (y + j < 0 || y + j >= dh)
                continue;
            for (int i = 0; i < w; ++i) {
                if (x + i < 0 || x + i >= dw)
                    continue;
                l_uint32 value = 0;
                pixGetPixel(src, i, j, &value);
                pixSetPixel(dst, x + i, y + j, value);
            }
        }
        return;
    }
    Pix* result = nullptr;
    switch (pixGetDepth(dst)) {
    case 1:
        result = pixBlendMask(dst, dst, src, x, y, 1.0f, 1);
        break;
    case 8:
        result = pixBlendGray(dst, dst, src, x, y, 1.0f, 4, 0, 0);
        break;
    default:
        result = pixBlendColor(dst, dst, src, x, y, 1.0f, 0, 0);
        break;
    }
    (void)result; // in place: the result is dst
}

void BVPix::Read(const std::string& path, int nPage)
{
    // Dropping the old picture first means that each early return below leaves the object empty
    // and never holding the previous page.
    Reset();
    // Read whole, in chunks, with a bound: a page file is not trusted.
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return;
    std::vector<unsigned char> bytes;
    char chunk[1000];
    while (file) {
        file.read(chunk, sizeof chunk);
        // The last read usually fails at the end of the file with a partial chunk, so the count is
        // taken and stored before the loop looks at the stream state again. A file of 2500 bytes
        // gives 1000, 1000 and 500.
        const std::streamsize n = file.gcount();
        if (n <= 0)
            break;
        // The sum is checked before the chunk is stored, so the buffer never grows past
        // kMaxFileBytes; a file of exactly that size is still accepted.
        if (static_cast<long long>(bytes.size()) + n > kMaxFileBytes)
            return;
        bytes.insert(bytes.end(), chunk, chunk + n);
    }
    if (bytes.empty())
        return;
    // The stream can read straight from the buffer, so bytes has to stay alive and unchanged until
    // the stream is closed.
    FILE* stream = fopenReadFromMemory(bytes.data(), bytes.size());
    if (!stream)
        return;
    Pix* pix = nPage >= 0 ? pixReadStreamTiff(stream, nPage) : pixReadStream(stream, 0);
    lept_fclose(stream);
    Reset(pix);
}

BVPix BVPix::FromBilevel(const DibImage* pImage)
{
    if (!pImage || !pImage->header || GetImageBitCount(pImage) != 1)
        return BVPix();
    const int nWidth = GetImageWidth(pImage);
    const int nHeight = GetImageHeight(pImage);
    const RGBQUAD* pPalette = GetDibPalette(pImage);
    if (nWidth < 1 || nHeight < 1 || !pPalette)
        return BVPix();
    // Which bit value is ink.
    const auto dark = [](const RGBQUAD& c) { return int(c.rgbRed) + c.rgbGreen + c.rgbBlue < 3 * 128; };
    // A colour counts as ink when its three channels add up to less than 384, that is, when their
    // mean is below 128. Either palette entry may be the dark one, so the bit value alone says
    // nothing.
    const bool bInk[2] = {dark(pPalette[0]), dark(pPalette[1])};
    Pix* pix = pixCreate(nWidth, nHeight, 1);
    if (!pix)
        return BVPix();
    pixSetResolution(pix, GetImageXDpi(pImage), GetImageYDpi(pImage));
    l_uint32* pData = pixGetData(pix);
    const int nWords = pixGetWpl(pix);
    // DIB rows are whole 32-bit words, as the pix's lines are.
    if (pImage->stride < 4 * nWords) {
        pixDestroy(&pix);
        return BVPix();
    }
    // A word holds 32 pixels, the first in its top bit, as four bytes of
    // the row do; ink becomes set bits, and the bits past the width stay
    // clear.
    const l_uint32 flip = bInk[0] ? 0xFFFFFFFFu : 0u;
    // When both palette entries are ink, or neither is, the pixel bits carry no information. The
    // mask clears them and flip alone decides: all ink or all white.
    const l_uint32 keep = bInk[0] == bInk[1] ? 0u : 0xFFFFFFFFu;
    // For a width of 70 a line has 3 words and the last holds 70 - 64 = 6 pixels, so lastMask is
    // 0xFC000000. For a width of 64 the last word is full; that case is split off because the mask
    // for it needs no shift.
    const int nLastBits = nWidth - 32 * (nWords - 1);
    const l_uint32 lastMask = nLastBits >= 32 ? 0xFFFFFFFFu : ~(0xFFFFFFFFu >> nLastBits);
    for (int y = 0; y < nHeight; ++y) {
        const unsigned char* pRow = GetImageRow(pImage, y);
        l_uint32* pLine = pData + static_cast<size_t>(y) * nWords;
        for (int i = 0; i < nWords; ++i) {
            const unsigned char* b = pRow + 4 * i;
            // The word is built by shifts, so the first byte lands in the top bits whatever the
            // byte order of the machine.
            const l_uint32 bits = l_uint32(b[0]) << 24 | l_uint32(b[1]) << 16 | l_uint32(b[2]) << 8 | b[3];
            pLine[i] = ((bits & keep) ^ flip) & (i + 1 == nWords ? lastMask : 0xFFFFFFFFu);
        }
    }
    return BVPix(pix);
}

BVPix BVPix::FromGray(const DibImage* pImage)
{
    if (!pImage || !pImage->header || GetImageBitCount(pImage) != 8)
        return BVPix();
    const int nWidth = GetImageWidth(pImage);
    const int nHeight = GetImageHeight(pImage);
    const RGBQUAD* pPalette = GetDibPalette(pImage);
    if (nWidth < 1 || nHeight < 1 || !pPalette || pImage->stride < nWidth)
        return BVPix();
    // Entries past the palette's count read as black.
    std::array<l_uint32, 256> grey{};
    const int nColors = GetDibColorCount(pImage->header);
    for (int i = 0; i < nColors; ++i)
        grey[std::size_t(i)] = (l_uint32(pPalette[i].rgbRed) + pPalette[i].rgbGreen + pPalette[i].rgbBlue) / 3;
    Pix* pix = pixCreate(nWidth, nHeight, 8);
    if (!pix)
        return BVPix();
    pixSetResolution(pix, GetImageXDpi(pImage), GetImageYDpi(pImage));
    l_uint32* pData = pixGetData(pix);
    const int nWords = pixGetWpl(pix);
    // Four pixels a word, the first in its top byte; a palette of the levels
    // themselves (a gray page as read) moves each four bytes as one word.
    const int nWhole = nWidth / 4;
    // The shortcut needs all 256 entries to map to themselves. A shorter palette does not qualify,
    // since its missing levels must come out black and not as their own value.
    bool bLevels = nColors == 256;
    for (int i = 0; bLevels && i < 256; ++i)
        bLevels = grey[std::size_t(i)] == l_uint32(i);
    for (int y = 0; y < nHeight; ++y) {
        const unsigned char* pRow = GetImageRow(pImage, y);
        l_uint32* pLine = pData + static_cast<size_t>(y) * nWords;
        if (bLevels) {
            for (int i = 0; i < nWhole; ++i) {
                std::uint32_t four;
                // Copying through memcpy avoids an unaligned or wrongly typed read from the row.
                // On a little-endian machine the bytes are then swapped, so that the first pixel
                // ends up in the top byte of the word.
                std::memcpy(&four, pRow + 4 * i, 4);
                pLine[i] = std::endian::native == std::endian::little ? __builtin_bswap32(four) : four;
            }
        }
        for (int i = bLevels ? nWhole : 0; i < nWhole; ++i) {
            const unsigned char* p = pRow + 4 * i;
            pLine[i] = grey[p[0]] << 24 | grey[p[1]] << 16 | grey[p[2]] << 8 | grey[p[3]];
        }
        // The last one to three pixels are merged with OR, which relies on pixCreate returning
        // zeroed memory. For a width of 10, nWhole is 2 and pixels 8 and 9 go into word 2 with
        // shifts of 24 and 16.
        for (int x = 4 * nWhole; x < nWidth; ++x)
            pLine[x >> 2] |= grey[pRow[x]] << (24 - 8 * (x & 3));
    }
    return BVPix(pix);
}

void BVPix::Read(const CString& path, int nPage)
{
    Read(std::string(path.GetString()), nPage);
}

namespace tesseract_ocr {

namespace {

// Shared by all threads. A change reaches a thread only when it next runs
// LimitThreadsOfThisThread, so an engine call already running is not affected.
std::atomic<bool> g_singleThreaded{true};

// Tesseract's parallel loops ask for their thread count explicitly, so only
// the nesting limit of the calling thread keeps them on one thread. libgomp
// comes with libtesseract; it reads OMP_THREAD_LIMIT when it is loaded,
// before any code of ours runs, so the limit is set through the call.
void LimitThreadsOfThisThread()
{
    using SetLevels = void (*)(int);
    // The symbol is looked up at run time, once per process, so no link dependency on OpenMP is
    // needed. If no loaded library offers it, the pointer is null and the limit is left alone.
    static const SetLevels pSet =
        reinterpret_cast<SetLevels>(dlsym(RTLD_DEFAULT, "omp_set_max_active_levels"));
    if (pSet)
        pSet(g_singleThreaded.load() ? 0 : 1);
}

// The smallest box that holds both. An empty box is not ignored here, which is why MergeLineRows
// and LineNumbering test for one before they call this.
RectXYWH Union(const RectXYWH& a, const RectXYWH& b)
{
    const int l = std::min(a.left, b.left), t = std::min(a.top, b.top);
    const int r = std::max(a.left + a.width, b.left + b.width), bt = std::max(a.top + a.height, b.top + b.height);
    return RectXYWH(l, t, r - l, bt - t);
}

// The rows and lines rule: the centre of one lies in the other's extent.
bool SameRow(const RectXYWH& line, const RectXYWH& row)
{
    // For a line with top 10 and height 20 the centre is (20 + 19) / 2 = 19, which lies in a row
    // covering 15 to 34, so the two match. Testing both directions lets a small mark match a tall
    // line and the other way round.
    const int cL = (2 * line.top + line.height - 1) / 2;
    const int cR = (2 * row.top - 1 + row.height) / 2;
    return (row.top <= cL && cL < row.top + row.height) || (line.top <= cR && cR < line.top + line.height);
}

// Adapts Tesseract's result iterator to IWordWalk, so the collecting code does not depend on the
// engine. It owns the iterator and deletes it, so a walk must not be copied, and it should be gone
// before the engine is given a new image or cleared.
class ResultWalk : public IWordWalk
{
public:
    explicit ResultWalk(tesseract::ResultIterator* it) : m_it(it) {}
    ~ResultWalk() override { delete m_it; }
    bool AtEnd() const override { return m_it->Empty(tesseract::RIL_TEXTLINE); }
    bool AtLineStart() const override { return m_it->IsAtBeginningOf(tesseract::RIL_TEXTLINE); }
    bool AtWordStart() const override { return m_it->IsAtBeginningOf(tesseract::RIL_WORD); }
    bool WordBox(RectXYWH& box) const override { return Box(tesseract::RIL_WORD, box); }
    std::string WordText() const override { return Text(tesseract::RIL_WORD); }
    bool WordItalic() const override
    {
        bool bold = false, italic = false, underlined = false, mono = false, serif = false, smallcaps = false;
        int pointSize = 0, fontId = 0;
        // A null font name means that no font data exists for the word; the flags then mean
        // nothing and the word counts as upright.
        const char* font =
            m_it->WordFontAttributes(&bold, &italic, &underlined, &mono, &serif, &smallcaps, &pointSize, &fontId);
        (void)m_it->Confidence(tesseract::RIL_WORD);
        return font ? italic : false;
    }
    void NextWord() override { m_it->Next(tesseract::RIL_WORD); }
    bool SymbolBox(RectXYWH& box) const override { return Box(tesseract::RIL_SYMBOL, box); }
    std::string SymbolText() const override { return Text(tesseract::RIL_SYMBOL); }
    void NextSymbol() override { m_it->Next(tesseract::RIL_SYMBOL); }

private:
    bool Box(tesseract::PageIteratorLevel level, RectXYWH& box) const
    {
        int l = 0, t = 0, r = 0, b = 0;
        if (!m_it->BoundingBox(level, &l, &t, &r, &b)) {
            box = RectXYWH();
            return false;
        }
        // Tesseract gives the right and bottom edges as exclusive, so plain differences are the
        // width and height.
        box = RectXYWH(l, t, r - l, b - t);
        return true;
    }
    std::string Text(tesseract::PageIteratorLevel level) const
    {
        // GetUTF8Text hands over an array allocated with new[], or null. It is copied and freed
        // here so that callers hold only a string.
        char* text = m_it->GetUTF8Text(level);
        std::string out = text ? text : "";
        delete[] text;
        return out;
    }

    tesseract::ResultIterator* m_it;
};

} // namespace

void SetSingleThreadedEngines(bool bOn)
{
    g_singleThreaded = bOn;
}

bool SingleThreadedEngines()
{
    return g_singleThreaded;
}

// Defined here because the header only declares TessBaseAPI, and unique_ptr needs the complete
// type to delete it.
BaseAPI::~BaseAPI() = default;

BVPix CropRegion(Pix* pagePix, const RectXYWH& rect, int nMarginX, int nMarginY, POINT& offset)
{
    offset = {0, 0};
    if (!pagePix)
        return BVPix();
    // The extra 5 pixels on each side make room for the white frame painted below. With a margin
    // of 5, a rectangle starting at x = 100 gives a crop starting at 90; the frame covers 90 to 94
    // and the margin 95 to 99 keeps its page pixels.
    const int dx = nMarginX + 5, dy = nMarginY + 5;
    const RectXYWH r(rect.left - dx, rect.top - dy, rect.width + 2 * dx, rect.height + 2 * dy);
    BVPix crop;
    if (r.width > 0 && r.height > 0) {
        RectXYWH clipped = r;
        // The part left of the page is taken off the width: left -8 and width 40 become left 0 and
        // width 32. The same is done at the top, while the right and bottom edges are left to
        // Clip.
        if (clipped.left < 0) {
            clipped.width += clipped.left;
            clipped.left = 0;
        }
        if (clipped.top < 0) {
            clipped.height += clipped.top;
            clipped.top = 0;
        }
        if (clipped.width > 0 && clipped.height > 0)
            crop = BVPix::Clip(pagePix, clipped);
        // Padding restores the full size of r, so that the crop's origin is again r's corner. With
        // r.left = -8 the page pixels are pasted at x = 8, and adding the offset of -8 to a box
        // maps it back to page x = 0.
        if (crop.IsValid() && (r.left < 0 || r.top < 0)) {
            BVPix padded = BVPix::CreateLike(pagePix, r.width, r.height);
            if (padded.IsValid()) {
                pixSetBlackOrWhite(padded.Get(), L_SET_WHITE);
                BVPix::Paste(padded.Get(), crop.Get(), std::max(0, -r.left), std::max(0, -r.top));
                crop = std::move(padded);
            }
        }
    }
    if (!crop.IsValid())
        return BVPix();
    const int w = int(pixGetWidth(crop.Get())), h = int(pixGetHeight(crop.Get()));
    Boxa* frame = boxaCreate(4);
    // L_INSERT hands each box to the array, so boxaDestroy frees them all and none may be freed
    // separately.
    boxaAddBox(frame, boxCreate(0, 0, 5, h), L_INSERT);
    boxaAddBox(frame, boxCreate(0, 0, w, 5), L_INSERT);
    boxaAddBox(frame, boxCreate(w - 5, 0, 5, h), L_INSERT);
    boxaAddBox(frame, boxCreate(0, h - 5, w, 5), L_INSERT);
    // Whitening the border removes strokes cut by the crop edge, which could otherwise be read as
    // characters. The call returns a new picture; if it fails, the unframed crop is used.
    Pix* framed = pixSetBlackOrWhiteBoxa(crop.Get(), frame, L_SET_WHITE);
    boxaDestroy(&frame);
    if (framed)
        crop.Reset(framed);
    offset = {r.left, r.top};
    return crop;
}

std::vector<RectXYWH> MergeLineRows(std::vector<RectXYWH> lines)
{
    // Only the latest row is compared with each line, so the lines have to come in order from the
    // top. The stable sort keeps lines with equal tops in the order they were found.
    std::stable_sort(lines.begin(), lines.end(),
                     [](const RectXYWH& a, const RectXYWH& b) { return a.top < b.top; });
    // One empty row is the starting value, replaced by the first line that arrives. With no input
    // the result is therefore one empty box and not an empty vector; AnalyseTextLines removes it.
    std::vector<RectXYWH> rows(1);
    for (const RectXYWH& line : lines) {
        RectXYWH& row = rows.back();
        if (row.width == 0 || row.height == 0)
            row = line;
        else if (SameRow(line, row))
            row = Union(row, line);
        else
            rows.push_back(line);
    }
    return rows;
}

int LineNumbering::Assign(const RectXYWH& box)
{
    if (m_box.width != 0 && m_box.height != 0) {
        if (SameRow(box, m_box)) {
            m_box = Union(m_box, box);
        } else {
            ++m_nLine;
            m_box = box;
        }
    } else {
        m_box = box;
    }
    return m_nLine;
}

RecognitionAPI::RecognitionAPI(const std::string& dataFolder, bool bDefault)
{
    LimitThreadsOfThisThread();
    const tesseract::OcrEngineMode mode = bDefault ? tesseract::OEM_DEFAULT : tesseract::OEM_TESSERACT_ONLY;
    auto init = [&](tesseract::OcrEngineMode m) {
        auto api = std::make_unique<tesseract::TessBaseAPI>();
        if (api->Init(dataFolder.c_str(), "eng+deu", m, nullptr, 0, nullptr, nullptr, false) != 0)
            return false;
        // The engine is kept only after Init has returned 0. After a failure m_api stays null,
        // which is the state the other methods test before they use it.
        m_api = std::move(api);
        m_nEngineMode = int(m);
        return true;
    };
    if (!init(mode)) {
        if (mode == tesseract::OEM_TESSERACT_ONLY) {
            BV_LOG(WARNING) << "Tesseract: engine mode 0 cannot start with the language data in \"" << dataFolder
                            << "\"; reading with engine mode 3";
            if (!init(tesseract::OEM_DEFAULT))
                BV_LOG(ERROR) << "Tesseract: no language data \"eng+deu\" in \"" << dataFolder
                              << "\"; text is not read";
        } else {
            BV_LOG(ERROR) << "Tesseract: no language data \"eng+deu\" in \"" << dataFolder << "\"; text is not read";
        }
    }
    if (m_api)
        m_api->SetPageSegMode(tesseract::PSM_SINGLE_BLOCK);
}

void RecognitionAPI::SetPageSegMode(int nMode)
{
    if (m_api)
        m_api->SetPageSegMode(static_cast<tesseract::PageSegMode>(nMode));
}

void RecognitionAPI::SetMargins(int x, int y)
{
    m_marginX = x;
    m_marginY = y;
}

void RecognitionAPI::SetRegion(Pix* pagePix, const CRect& rect)
{
    POINT offset{0, 0};
    // The region is stored as the caller's rectangle, without margins, while the offset is the
    // corner of the larger crop. Both are needed later: the offset moves boxes to page coordinates
    // and the region decides which of them count. Without a crop the whole page is read with
    // offset (0, 0).
    BVPix crop = CropRegion(pagePix, RectXYWH(rect), m_marginX, m_marginY, offset);
    m_region = RectXYWH(rect);
    m_offset = offset;
    if (!m_api)
        return;
    if (crop.IsValid())
        m_api->SetImage(crop.Get());
    else if (pagePix)
        m_api->SetImage(pagePix);
}

bool RecognitionAPI::Inside(const RectXYWH& box) const
{
    // The whole box has to fit, with touching edges allowed. This drops text seen only because of
    // the margins: in a region from 100 to 150, a box from 140 to 152 is rejected.
    return box.left >= m_region.left && box.left + box.width <= m_region.left + m_region.width &&
           box.top >= m_region.top && box.top + box.height <= m_region.top + m_region.height;
}

std::vector<RectXYWH> RecognitionAPI::AnalyseTextLines()
{
    if (!m_api)
        return {};
    // Repeated before each engine run because the limit belongs to the calling thread, which need
    // not be the one that built the object.
    LimitThreadsOfThisThread();
    tesseract::PageIterator* it = m_api->AnalyseLayout();
    if (!it)
        return {};
    std::vector<RectXYWH> lines;
    while (!it->Empty(tesseract::RIL_TEXTLINE)) {
        int l = 0, t = 0, r = 0, b = 0;
        // A line without a box shrinks to a point at the offset. With a crop and margins of zero
        // or more that point lies outside the region, so Inside drops it.
        if (!it->BoundingBox(tesseract::RIL_TEXTLINE, &l, &t, &r, &b))
            l = t = r = b = 0;
        RectXYWH box(l + m_offset.x, t + m_offset.y, r - l, b - t);
        if (Inside(box))
            lines.push_back(box);
        if (!it->Next(tesseract::RIL_TEXTLINE))
            break;
    }
    delete it;
    std::vector<RectXYWH> rows = MergeLineRows(std::move(lines));
    if (rows.size() == 1 && (rows[0].width == 0 || rows[0].height == 0))
        rows.clear();
    return rows;
}

int RecognitionAPI::Recognize()
{
    if (!m_api)
        return -1;
    LimitThreadsOfThisThread();
    return m_api->Recognize(nullptr);
}

void RecognitionAPI::AppendCharacters(IWordWalk& walk, OcrResults& results, int nLine, bool bItalic) const
{
    // Reads at least one character, then goes on until the next word begins or the text ends. The
    // walk is left at the next word, so a caller must not call NextWord after this or it would
    // skip one.
    do {
        CharacterResult& s = results.symbols.emplace_back();
        RectXYWH box;
        // When there is no box the call's result is ignored, and an empty rectangle is stored with
        // the text. CollectRow later removes such characters.
        walk.SymbolBox(box);
        s.rect = CRect(box.left + m_offset.x, box.top + m_offset.y, box.left + box.width + m_offset.x,
                       box.top + box.height + m_offset.y);
        s.Recognized = CString(walk.SymbolText().c_str());
        s.Alternative = "";
        s.Group = 1;
        s.Line = nLine;
        s.sLine = 0;
        s.iItalic = bItalic ? 1 : 0;
        s.countBlack = 0;
        walk.NextSymbol();
    } while (!walk.AtEnd() && !walk.AtWordStart());
}

void RecognitionAPI::CollectWordsFrom(IWordWalk& walk, OcrResults& results) const
{
    LineNumbering numbering;
    while (!walk.AtEnd()) {
        RectXYWH box;
        walk.WordBox(box);
        box.left += m_offset.x;
        box.top += m_offset.y;
        if (!Inside(box)) {
            (void)walk.WordText();
            // A rejected word has to be stepped over here, since AppendCharacters, which otherwise
            // moves the walk on, is not reached.
            walk.NextWord();
            continue;
        }
        const int n = numbering.Assign(box);
        // Text and style are fetched before AppendCharacters moves the walk past this word.
        const std::string text = walk.WordText();
        const bool bItalic = walk.WordItalic();
        CharacterResult word;
        word.rect = box.ToCRect();
        word.Recognized = CString(text.c_str());
        word.Alternative = "";
        word.Group = 1;
        word.Line = n;
        word.sLine = 0;
        // For an italic word this holds the byte length of its UTF-8 text before trimming, and not
        // just 1 as it does for a character.
        word.iItalic = bItalic ? int(text.size()) : 0;
        word.countBlack = 0;
        word.Recognized.TrimLeft();
        word.Recognized.TrimRight();
        // A word of nothing but blanks is left out, yet its characters are still added below. A
        // line can thus have characters without having words.
        if (!word.Recognized.IsEmpty())
            results.words.push_back(word);
        AppendCharacters(walk, results, n, bItalic);
    }
}

void RecognitionAPI::CollectCharactersFrom(IWordWalk& walk, OcrResults& results) const
{
    int n = 0;
    while (!walk.AtEnd()) {
        if (walk.AtLineStart() || n == 0)
            ++n;
        const bool bItalic = walk.WordItalic();
        AppendCharacters(walk, results, n, bItalic);
    }
}

void RecognitionAPI::CollectWords(OcrResults& results)
{
    if (!m_api)
        return;
    tesseract::ResultIterator* it = m_api->GetIterator();
    if (!it)
        return;
    ResultWalk walk(it);
    CollectWordsFrom(walk, results);
}

void RecognitionAPI::RecognizeAndCollectWords(OcrResults& results)
{
    if (Recognize() == 0)
        CollectWords(results);
}

void RecognitionAPI::CollectCharacters(OcrResults& results)
{
    if (!m_api)
        return;
    tesseract::ResultIterator* it = m_api->GetIterator();
    if (!it)
        return;
    ResultWalk walk(it);
    CollectCharactersFrom(walk, results);
}

void RecognitionAPI::Clear()
{
    if (m_api)
        m_api->Clear();
}

} // namespace tesseract_ocr

// ---------------------------------------------------------------------------
// CTesseractOcr

namespace {

int TopY(const StaveSample& s)
{
    return s.lineYs.empty() ? 0 : s.lineYs.front();
}

int BottomY(const StaveSample& s)
{
    return s.lineYs.empty() ? 0 : s.lineYs.back();
}

int PageWidth(const OcrPageImages& images)
{
    return images.bilevel ? int(images.bilevel->biWidth) : 0;
}

int PageHeight(const OcrPageImages& images)
{
    // A DIB stored top-down has a negative biHeight, so the sign is dropped to get the size.
    return images.bilevel ? std::abs(int(images.bilevel->biHeight)) : 0;
}

} // namespace

std::vector<CRect> TextRegionsAroundStaves(const IStaveListView& staves, int nWidth, int nHeight)
{
    std::vector<CRect> regions;
    const int n = staves.GetStaveCount();
    // A page without staves gives no regions, so RecognizePage reads nothing from it. Otherwise n
    // staves give n + 1 regions.
    if (n < 1)
        return regions;
    const StaveSample first0 = staves.GetFirstSample(0), last0 = staves.GetLastSample(0);
    regions.emplace_back(0, 0, nWidth, std::max(TopY(first0), TopY(last0)));
    for (int i = 0; i + 1 < n; ++i) {
        const StaveSample fa = staves.GetFirstSample(i), la = staves.GetLastSample(i);
        const StaveSample fb = staves.GetFirstSample(i + 1), lb = staves.GetLastSample(i + 1);
        // A tilted stave has different heights at its two ends, and the region takes the wider
        // choice so that no text in the gap is cut off. With bottoms at 200 and 206 and the next
        // tops at 300 and 304 it runs from 200 to 304, overlapping the staves a little.
        regions.emplace_back(std::min(fa.x, fb.x), std::min(BottomY(fa), BottomY(la)), std::max(la.x, lb.x),
                             std::max(TopY(fb), TopY(lb)));
    }
    const StaveSample fl = staves.GetFirstSample(n - 1), ll = staves.GetLastSample(n - 1);
    regions.emplace_back(0, std::max(BottomY(fl), BottomY(ll)), nWidth, nHeight);
    return regions;
}

int LeadingNumber(const CString& strText)
{
    if (strText.IsEmpty())
        return -1;
    const int n = std::atoi(strText.GetString());
    // atoi returns 0 both for "0" and for text without a number, so the first character tells them
    // apart: "12a" gives 12, "0" gives 0 and "a" gives -1.
    if (n == 0 && strText.GetString()[0] != '0')
        return -1;
    return n;
}

CTesseractOcr::CTesseractOcr(const std::string& dataFolder, IOcrPageResult* pPageResult, bool bDefaultMode)
    : CTextOcr(pPageResult), m_api(std::make_unique<tesseract_ocr::RecognitionAPI>(dataFolder, bDefaultMode)),
      m_interpreter(*this)
{
}

CTesseractOcr::~CTesseractOcr() = default;

void CTesseractOcr::RecognizePage(const RecogPageRequest& request, const IStaveListView& staves, IScoreProgress*)
{
    const OcrPageImages& images = request.ocrImages;
    m_regions = TextRegionsAroundStaves(staves, PageWidth(images), PageHeight(images));
    for (const CRect& region : m_regions)
        RecognizeSparseText(images.pix, region);
    // Frees the engine's image and recognition data once the page is done. The collected results
    // are copies in m_results and stay.
    m_api->Clear();
}

void CTesseractOcr::RecognizeRegion(const OcrPageImages& images, const CRect& rect)
{
    RecognizeSparseText(images.pix, rect);
}

void CTesseractOcr::RecognizeWord(const OcrPageImages& images, const CRect& rect)
{
    if (rect.IsRectEmpty() || !m_api->Api() || !images.pix)
        return;
    m_api->SetPageSegMode(tesseract_ocr::kSingleWord);
    m_api->SetRegion(images.pix, rect);
    (void)m_api->Recognize();
    // These characters go straight into m_results with lines counted from 1. CollectRow is not
    // involved, so no words or line records are made for them.
    m_api->CollectCharacters(m_results);
}

int CTesseractOcr::ReadNumber(const OcrPageImages& images, const CRect& rect)
{
    if (rect.IsRectEmpty())
        return -1;
    if (m_api->Api() && images.pix) {
        m_api->SetPageSegMode(tesseract_ocr::kSingleBlock);
        m_api->SetRegion(images.pix, rect);
        (void)m_api->Recognize();
        m_api->CollectCharacters(m_results);
    }
    if (m_results.symbols.empty())
        return -1;
    return LeadingNumber(m_results.symbols.front().Recognized);
}

void CTesseractOcr::RecognizeSparseText(Pix* pix, const CRect& rect)
{
    if (rect.IsRectEmpty() || !m_api->Api() || !pix)
        return;
    // Sparse mode finds scattered text, and each row found is then recognised alone as one block.
    // The rows are already in page coordinates and held in their own vector, so later SetRegion
    // calls can change the region and offset freely.
    m_api->SetPageSegMode(tesseract_ocr::kSparseText);
    m_api->SetRegion(pix, rect);
    const std::vector<RectXYWH> rows = m_api->AnalyseTextLines();
    m_api->SetPageSegMode(tesseract_ocr::kSingleBlock);
    for (const RectXYWH& row : rows) {
        if (row.width == 0 || row.height == 0)
            continue;
        CRect grown = row.ToCRect();
        // Inside accepts only boxes lying fully in the region, so the row is enlarged to keep
        // characters whose boxes come out slightly larger in the second reading. SetRegion adds
        // its own margins on top of this.
        grown.InflateRect(10, 10);
        m_api->SetRegion(pix, grown);
        (void)m_api->Recognize();
        OcrResults collected;
        m_api->CollectWords(collected);
        CollectRow(collected);
    }
}

void CTesseractOcr::CollectRow(OcrResults& t)
{
    // Characters go first, because a word is kept only if its line still has one. Each word line
    // that remains therefore gets a line record below.
    t.symbols.remove_if([](const CharacterResult& s) { return s.rect.IsRectEmpty(); });
    t.words.remove_if([&](const CharacterResult& w) {
        return std::none_of(t.symbols.begin(), t.symbols.end(),
                            [&](const CharacterResult& s) { return s.Line == w.Line; });
    });
    auto byLine = [](const CharacterResult& a, const CharacterResult& b) {
        if (a.Line != b.Line)
            return a.Line < b.Line;
        if (a.rect.left != b.rect.left)
            return a.rect.left < b.rect.left;
        return a.rect.right < b.rect.right;
    };
    // Both loops below start a new group whenever the line number changes, so the characters and
    // words of a line must stand together. Within a line the order is from left to right.
    t.symbols.sort(byLine); // std::list::sort is stable
    t.words.sort(byLine);

    std::list<TextLineContext> contexts;
    int nPrevious = -1;
    int nCount = 0;
    for (CharacterResult& s : t.symbols) {
        if (s.Line != nPrevious) {
            // The context starts with the line's first character and takes in the rest through
            // AddSymbol; its final values fill the line record below.
            contexts.push_back(TextLineContext::Start(s, s.Line));
            nCount = 1;
            contexts.back().number = s.Line;
            contexts.back().letterCount = 1;
            nPrevious = s.Line;
        } else {
            AddSymbol(contexts.back(), s);
            contexts.back().letterCount = ++nCount;
        }
        s.sLine = contexts.back().number + 100;
    }
    t.linesInfo.clear();
    for (const TextLineContext& c : contexts) {
        TextLineInfo& info = t.linesInfo.emplace_back();
        info.nLine = c.number;
        info.nChar = c.letterCount;
        info.rcLine = c.rect;
        info.group = c.group;
        info.AnchorPoint = c.anchor;
        info.lineHeight = c.EstimatedHeight();
    }

    t.lineResults.clear();
    nPrevious = -1;
    for (const CharacterResult& w : t.words) {
        // Words are grouped by line in the same way as the characters. A line with characters but
        // no words gets a record in linesInfo and none here, so the two lists cannot be matched by
        // position.
        if (w.Line != nPrevious) {
            t.lineResults.emplace_back();
            nPrevious = w.Line;
        }
        t.lineResults.back().results.push_back(w);
    }

    int m = -1;
    for (const TextLineInfo& info : m_results.linesInfo)
        m = std::max(m, info.nLine);
    if (m > 0) {
        for (CharacterResult& s : t.symbols)
            s.Line += m;
        for (CharacterResult& w : t.words)
            w.Line += m;
        // lineResults holds its own copies of the words, so they need the shift as well, or they
        // would disagree with the words list.
        for (TextLineResult& l : t.lineResults)
            for (CharacterResult& r : l.results)
                r.Line += m;
        for (TextLineInfo& info : t.linesInfo)
            info.nLine += m;
    }
    m_results.symbols.insert(m_results.symbols.end(), t.symbols.begin(), t.symbols.end());
    m_results.words.insert(m_results.words.end(), t.words.begin(), t.words.end());
    m_results.lineResults.insert(m_results.lineResults.end(), t.lineResults.begin(), t.lineResults.end());
    m_results.linesInfo.insert(m_results.linesInfo.end(), t.linesInfo.begin(), t.linesInfo.end());
}

void CTesseractOcr::Interpret(IOcrPageRecognizer* pRecognizer)
{
    m_interpreter.Interpret(pRecognizer);
}

std::string CTesseractOcr::Dump() const
{
    std::string out = "Rectognition rectangles[" + std::to_string(m_regions.size()) + "]:\n";
    for (const CRect& r : m_regions)
        out += "rect: [" + std::to_string(r.left) + " " + std::to_string(r.top) + " " + std::to_string(r.Width()) +
               " " + std::to_string(r.Height()) + "]\n";
    return out + CTextOcr::Dump();
}

} // namespace bv
