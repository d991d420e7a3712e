/*
 * Turns a bottom-up one-bit page into run records twice, by rows and by columns, and then measures
 * the page from those records instead of from its bits. EncodePage drives the work: it looks for
 * the same page in the current and the previous encoding, readies both buffers, runs the row
 * encoder, then the column encoder, and finally tabulates where the records start. Profiles, band
 * sums and the column counts read lines through RowRuns and ColumnRuns, so they need a successful
 * encoding first. Record pointers are good only until the buffers are grown, encoded again or
 * freed. The rectangle helpers near the end stand apart and need no encoding.
 */
#include "RleImage.h"

#include "AfxString.h"
#include "ImageEditor/BitCounts.h"
#include "WinApi/WindowFunctions.h"

#include <algorithm>
#include <array>
#include <bit>
#include <climits>
#include <cstring>

namespace bv {

namespace {

constexpr UINT kStrNotEnoughMemory = 24647;
constexpr UINT kStrCaptionError = 24642;
constexpr UINT kStrCaptionMessage = 24648;
constexpr UINT kStrCannotAllocateRle = 24651;
constexpr UINT kStrCannotLockRle = 24652;

void ShowBox(UINT nText, UINT nCaption, UINT nType)
{
    CString text, caption;
    text.LoadString(nText);
    caption.LoadString(nCaption);
    MessageBoxA(nullptr, text, caption, nType);
}

// Positions are 16-bit: the padded row and the height must stay below
// 32,768 pixels. An empty or inconsistent geometry is refused as well.
bool PageRefused(const RlePageInfo& info)
{
    // Both operands are promoted to int, so even 65,535 bytes give 524,280 pixels without
    // overflow. With rows in multiples of four bytes, the longest accepted row is 4,092 bytes or
    // 32,736 pixels.
    const int padded = info.bytesPerRow * 8;
    return info.width == 0 || info.height == 0 || padded < info.width || padded >= kRleMaxLine ||
           info.height >= kRleMaxLine || info.bytesPerRow % 4 != 0 ||
           info.byteSize != std::uint32_t(info.bytesPerRow) * info.height;
}

// Grows the buffer by nGrow zero-filled bytes; false after the error box.
bool GrowRuns(HGLOBAL& hRuns, std::int16_t*& pRuns, std::uint32_t& nCapacity, std::uint64_t nGrow)
{
    // The sum is taken in 64 bits so that it cannot wrap; a size beyond 32 bits is handled like a
    // failed reallocation. After a failure the old handle, pointer and capacity stay in force, and
    // the caller still owns them.
    const std::uint64_t size = std::uint64_t(nCapacity) + nGrow;
    HGLOBAL hNew = size <= 0xFFFFFFFFu ? GlobalReAlloc(hRuns, SIZE_T(size), GMEM_MOVEABLE | GMEM_ZEROINIT) : nullptr;
    if (!hNew) {
        ShowBox(kStrNotEnoughMemory, kStrCaptionError, MB_ICONSTOP | MB_OK);
        return false;
    }
    // The block may have moved, so the pointer is taken again from the new handle. A record
    // pointer obtained before this call must not be used after it.
    hRuns = hNew;
    pRuns = static_cast<std::int16_t*>(GlobalBlock(hRuns));
    nCapacity = std::uint32_t(size);
    return true;
}

void SetIndexEntry(std::int16_t* pRuns, int nEntry, std::int32_t nPosition)
{
    // An entry fills two 16-bit words, entry 3 for instance words 6 and 7. Copying the bytes
    // avoids reading or writing 16-bit storage through a 32-bit pointer.
    std::memcpy(pRuns + 2 * nEntry, &nPosition, sizeof nPosition);
}

std::int32_t IndexEntry(const std::int16_t* pRuns, int nEntry)
{
    std::int32_t v;
    std::memcpy(&v, pRuns + 2 * nEntry, sizeof v);
    return v;
}

using rle_detail::RecordLength;

void CloseRecord(std::int16_t* pRecord, int nLength, int nPrevious, int nBlack)
{
    // The length goes through an unsigned type because it can pass 32,767: a column of 32,767
    // alternating pixels that starts black takes 8 + 32,768 = 32,776 words, stored as -32,760 and
    // read back correctly by RecordLength.
    pRecord[0] = std::int16_t(std::uint16_t(nLength));
    pRecord[1] = std::int16_t(std::uint16_t(nPrevious));
    pRecord[2] = std::int16_t(nBlack);
    std::fill(pRecord + 3, pRecord + 8, std::int16_t(0));
}

using rle_detail::FirstPairEndingAfter;

const std::int16_t* LineRecord(const std::int16_t* pRuns, int nLine)
{
    const std::int16_t* r = pRuns + IndexEntry(pRuns, nLine >> 4);
    for (int k = nLine & 15; k > 0; --k)
        r += RecordLength(r);
    return r;
}

} // namespace

RlePageInfo MakeRlePageInfo(int nWidth, int nHeight, int nPolarity)
{
    RlePageInfo info;
    info.width = std::uint16_t(nWidth);
    info.height = std::uint16_t(nHeight);
    // Rounds the row up to whole groups of 32 pixels. A width of 50 gives 81 >> 3 = 10, which the
    // mask lowers to 8 bytes, or 64 pixels.
    info.bytesPerRow = std::uint16_t(((nWidth + 31) >> 3) & 0xFFFC);
    info.byteSize = std::uint32_t(info.bytesPerRow) * info.height;
    info.polarity = std::int16_t(nPolarity);
    return info;
}

// Scans a row from an assumed white start and writes the position at each change of colour, so the
// words after the header alternate between run start and run end. Records are built in place in
// the output buffer.
std::int32_t EncodeRowRuns(const RlePageInfo& info, const std::uint8_t* pBits, HGLOBAL& hRuns, std::int16_t*& pRuns,
                           std::uint32_t& nCapacity)
{
    if (!pBits || PageRefused(info))
        return 0;
    const int height = info.height;
    const int bytesPerRow = info.bytesPerRow;
    // The padding is encoded along with the row, so black bits in it enter the runs and the
    // record's black count. Readers such as RowGapsBetween clamp to the page width for that
    // reason.
    const int lineLength = bytesPerRow * 8;
    // After the exclusive or with flip a set bit is white under either polarity, and the rest of
    // the loop relies on that.
    const std::uint8_t flip = info.polarity ? 0x00 : 0xFF;
    // Eight bytes of paper as they lie in the page.
    const std::uint64_t whiteWord = 0x0101010101010101ull * std::uint8_t(0xFF ^ flip);
    // The index needs one entry per sixteen lines, rounded up. A height of 100 reserves 16 words,
    // while its seven entries take 14.
    const int indexWords = RowIndexWords(info);
    std::int32_t used = indexWords;
    int previous = 0;
    for (int y = 0; y < height; ++y) {
        // Room for a whole record is secured before any pointer into the buffer is taken, since
        // growing may move it. The longest record, 8 + 32,736 + 2 words, fits in the room asked
        // for, so the pixel loop needs no bounds checks.
        if (nCapacity / 2 < std::uint32_t(used) + kRowRoomWords &&
            !GrowRuns(hRuns, pRuns, nCapacity, kRowGrowBytes))
            return 0;
        // The index is cleared here and not before the loop, because only after the first room
        // check is the buffer known to be large enough for it.
        if (y == 0)
            std::fill(pRuns, pRuns + indexWords, std::int16_t(0));
        if (y % 16 == 0)
            SetIndexEntry(pRuns, y / 16, used);
        std::int16_t* record = pRuns + used;
        std::int16_t* w = record + 8;
        const std::uint8_t* row = pBits + std::size_t(height - 1 - y) * bytesPerRow;
        bool white = true;
        int black = 0;
        for (int i = 0, x = 0; i < bytesPerRow; ++i, x += 8) {
            // Paper, eight bytes at a time, while no run is open.
            if (white && i + 8 <= bytesPerRow) {
                std::uint64_t word;
                std::memcpy(&word, row + i, 8);
                if (word == whiteWord) {
                    // Together with the loop's own step this moves on by 8 bytes and 64 pixels.
                    // Nothing is lost: white pixels following white add neither a position nor a
                    // black count.
                    i += 7;
                    x += 56;
                    continue;
                }
            }
            const std::uint8_t v = row[i] ^ flip;
            if (v == 0xFF) {
                if (!white) {
                    *w++ = std::int16_t(x);
                    white = true;
                }
            } else if (v == 0) {
                if (white) {
                    *w++ = std::int16_t(x);
                    white = false;
                }
                black += 8;
            } else {
                // Set bits are white, so the black pixels are the remaining ones. For v = 0xE1 at
                // x = 16, reached in white, 4 is added here and the loop below writes 19 and 23,
                // leaving white open again.
                black += 8 - kSetBitsOfByte[v];
                for (int k = 0; k < 8; ++k) {
                    const bool pixelWhite = (v & (0x80 >> k)) != 0;
                    if (pixelWhite != white) {
                        *w++ = std::int16_t(x + k);
                        white = pixelWhite;
                    }
                }
            }
        }
        *w++ = std::int16_t(lineLength);
        // A run still open is ended by the word just written; a row that ends white needs a second
        // word to keep the positions in pairs. A 64-pixel row whose only run is 19 to 22 thus
        // holds 19 23 64 64 and has length 12.
        if (white)
            *w++ = std::int16_t(lineLength);
        const int length = int(w - record);
        CloseRecord(record, length, previous, black);
        // Goes into word 1 of the next record; the first record holds 0 there.
        previous = length;
        used += length;
    }
    return used;
}

// Compares 64 columns at once with the row above and adds a position only to the columns that
// changed. The lengths are unknown until the bottom row has been read, so records grow in separate
// work blocks and are then copied to the output in column order.
std::int32_t EncodeColumnRuns(const RlePageInfo& info, const std::uint8_t* pBits, HGLOBAL& hRuns,
                              std::int16_t*& pRuns, std::uint32_t& nCapacity)
{
    if (!pBits || PageRefused(info))
        return 0;
    const int height = info.height;
    const int bytesPerRow = info.bytesPerRow;
    const std::uint64_t flip = info.polarity ? 0 : ~std::uint64_t(0);

    // The rows are read for four strips of sixteen columns at a time (eight
    // bytes a row), one work record per column. A column record needs at
    // most height + 10 words (header, a change per row, the final position
    // and the empty pair), so that is all each block gets: blocks of the
    // page's size would be faulted in for a few kilobytes each. Every word is
    // written before it is read, so the blocks are not cleared.
    constexpr int kStripsAtOnce = 4, kColumnsAtOnce = 16 * kStripsAtOnce;
    HGLOBAL work[kColumnsAtOnce] = {};
    std::int16_t* records[kColumnsAtOnce] = {};
    auto freeWork = [&work] {
        for (HGLOBAL& h : work)
            h = GlobalFree(h);
    };
    const SIZE_T recordBytes = SIZE_T(height + 10) * sizeof(std::int16_t) + 16;
    for (int c = 0; c < kColumnsAtOnce; ++c) {
        work[c] = GlobalAlloc(GMEM_MOVEABLE, recordBytes);
        records[c] = static_cast<std::int16_t*>(GlobalBlock(work[c]));
        if (!records[c]) {
            freeWork();
            ShowBox(kStrCannotAllocateRle, kStrCaptionError, MB_ICONSTOP | MB_OK);
            return 0;
        }
    }

    // Entries are written for the padding's strips too, which the spare words cover: a width of 33
    // reserves 12 words, and its 64 padded columns make four strips that take 8.
    const int indexWords = ColumnIndexWords(info);
    // Worst case of one strip: 16 records of height + 10 words.
    const std::uint64_t stripRoom = std::max<std::uint64_t>(kColumnRoomWords, 16ull * (height + 10));
    std::int32_t used = indexWords;
    int previous = 0;
    const int strips = bytesPerRow / 2;
    for (int s0 = 0; s0 < strips; s0 += kStripsAtOnce) {
        // In a last group of fewer strips the columns past it read as one
        // constant (one change at most) and are never written out.
        const int group = std::min(kStripsAtOnce, strips - s0);
        std::int16_t* w[kColumnsAtOnce];
        for (int c = 0; c < kColumnsAtOnce; ++c)
            w[c] = records[c] + 8;
        // A set bit means that the column is white so far. Starting with all bits set makes a
        // black pixel in the top row write position 0.
        std::uint64_t whiteMask = ~std::uint64_t(0);
        for (int y = 0; y < height; ++y) {
            const std::uint8_t* column = pBits + std::size_t(height - 1 - y) * bytesPerRow + 2 * s0;
            std::uint64_t bits = 0;
            if (group == kStripsAtOnce) {
                std::memcpy(&bits, column, sizeof bits);
                bits = __builtin_bswap64(bits); // the first byte the highest
            } else {
                // Just the group's own bytes are read, because an eight-byte load would run past
                // the end of the row and, in the last stored row, past the page. The first byte
                // again lands in the highest bits.
                for (int b = 0; b < 2 * group; ++b)
                    bits |= std::uint64_t(column[b]) << (56 - 8 * b);
            }
            const std::uint64_t v = bits ^ flip;
            // A set bit marks a column whose colour differs from the row above. The loop takes
            // these from the left, bit 63 being column 0 of the group, and clears each when done,
            // so its cost follows the number of changes and not the 64 columns. If bit 61 alone
            // differs, only w[2] receives y.
            std::uint64_t change = v ^ whiteMask;
            while (change) {
                const int c = std::countl_zero(change);
                *w[c]++ = std::int16_t(y);
                change &= ~(std::uint64_t(1) << (63 - c));
            }
            whiteMask = v;
        }
        for (int s = s0; s < s0 + group; ++s) {
            // Room is checked for a whole strip of sixteen records. The height term takes over
            // from the fixed room above 9,990 rows, where 16 x (height + 10) passes 160,000 words.
            // Growing cannot disturb the finished records, which still lie in the work blocks.
            const std::uint64_t need = std::uint64_t(used) + stripRoom;
            if (nCapacity / 2 < need) {
                // The need is in words and the capacity in bytes. A need of 170,000 words against
                // 100,000 bytes is 240,000 bytes short, which rounds up to one growth step.
                const std::uint64_t deficit = need * 2 - nCapacity;
                const std::uint64_t steps = (deficit + kColumnGrowBytes - 1) / kColumnGrowBytes;
                if (!GrowRuns(hRuns, pRuns, nCapacity, steps * kColumnGrowBytes)) {
                    freeWork();
                    return 0;
                }
            }
            if (s == 0)
                std::fill(pRuns, pRuns + indexWords, std::int16_t(0));
            SetIndexEntry(pRuns, s, used);
            for (int c = 16 * (s - s0); c < 16 * (s - s0) + 16; ++c) {
                std::int16_t* record = records[c];
                *w[c]++ = std::int16_t(height);
                // After the row loop whiteMask describes the page's bottom row, so it tells which
                // columns end white and need the empty closing pair.
                if (whiteMask & (std::uint64_t(1) << (63 - c)))
                    *w[c]++ = std::int16_t(height);
                int black = 0;
                // The closing words are already in place, so the positions are complete pairs, and
                // an empty closing pair adds 0.
                for (const std::int16_t* p = record + 8; p < w[c]; p += 2)
                    black += p[1] - p[0];
                const int length = int(w[c] - record);
                CloseRecord(record, length, previous, black);
                std::memcpy(pRuns + used, record, std::size_t(length) * 2);
                previous = length;
                used += length;
            }
        }
    }
    freeWork();
    return used;
}

int EncodeRunPage(CRleImage& runPage, const RlePageInfo& info, const std::uint8_t* pBits)
{
    return runPage.EncodePage(info, pBits);
}

// From (0, 0) to (4, 2) the table becomes 0 0 1 1 2. On a steep line several rows fall in one
// column and the last one stays: (0, 0) to (1, 3) gives 1 3, so even the first entry can differ
// from first.y. The last point must not lie left of the first, or the index would go negative;
// both callers here return before that.
void LineColumnTable(CPoint first, CPoint last, std::int32_t* pTable)
{
    const int dx = std::abs(last.x - first.x), sx = first.x < last.x ? 1 : -1;
    const int dy = std::abs(last.y - first.y), sy = first.y < last.y ? 1 : -1;
    int err = dx - dy;
    int x = first.x, y = first.y;
    for (;;) {
        pTable[x - first.x] = y;
        if (x == last.x && y == last.y)
            break;
        const int e2 = 2 * err;
        if (e2 > -dy) {
            err -= dy;
            x += sx;
        }
        if (e2 < dx) {
            err += dx;
            y += sy;
        }
    }
}

// ---------------------------------------------------------------- CRleImage

CRleImage::CRleImage(const RlePageInfo* pInfo, const std::int16_t* pLargeUnit, const std::int16_t* pSmallUnit)
    : m_pInfo(pInfo), m_pLargeUnit(pLargeUnit), m_pSmallUnit(pSmallUnit)
{
}

CRleImage::~CRleImage()
{
    FreeBuffers();
}

// The previous encoding is dropped as well. m_encodedInfo may keep its old values, because Encodes
// answers false while m_encodedBits is empty.
void CRleImage::FreeBuffers()
{
    m_hRowRuns = GlobalFree(m_hRowRuns);
    m_hColumnRuns = GlobalFree(m_hColumnRuns);
    m_pRowRuns = m_pColumnRuns = nullptr;
    m_nRowWords = m_nColumnWords = 0;
    m_nRowCapacity = m_nColumnCapacity = 0;
    m_nRowWritten = m_nColumnWritten = 0;
    m_rowStarts.clear();
    m_columnStarts.clear();
    m_encodedBits.clear();
    m_pPrevious.reset();
}

// Trades the members that describe an encoding, while the geometry and unit pointers are the same
// on both sides. A new member that describes the buffers has to be swapped here too, or it would
// be paired with the wrong encoding. On first use the other side is empty, so this image is left
// without buffers.
void CRleImage::SwapWithPrevious()
{
    if (!m_pPrevious)
        m_pPrevious = std::make_unique<CRleImage>(m_pInfo, m_pLargeUnit, m_pSmallUnit);
    CRleImage& other = *m_pPrevious;
    std::swap(m_hRowRuns, other.m_hRowRuns);
    std::swap(m_pRowRuns, other.m_pRowRuns);
    std::swap(m_hColumnRuns, other.m_hColumnRuns);
    std::swap(m_pColumnRuns, other.m_pColumnRuns);
    std::swap(m_nRowWords, other.m_nRowWords);
    std::swap(m_nColumnWords, other.m_nColumnWords);
    std::swap(m_rowStarts, other.m_rowStarts);
    std::swap(m_columnStarts, other.m_columnStarts);
    std::swap(m_nRowCapacity, other.m_nRowCapacity);
    std::swap(m_nColumnCapacity, other.m_nColumnCapacity);
    std::swap(m_nRowWritten, other.m_nRowWritten);
    std::swap(m_nColumnWritten, other.m_nColumnWritten);
    std::swap(m_encodedInfo, other.m_encodedInfo);
    std::swap(m_encodedBits, other.m_encodedBits);
}

bool CRleImage::Encodes(const RlePageInfo& info, const std::uint8_t* pBits) const
{
    const RlePageInfo& e = m_encodedInfo;
    // The cheap tests come first, and the size test keeps the comparison within the stored copy.
    // The bytes are compared in full, padding included, so a change in the padding alone also
    // leads to a new encoding.
    return !m_encodedBits.empty() && e.width == info.width && e.height == info.height &&
           e.bytesPerRow == info.bytesPerRow && e.byteSize == info.byteSize && e.polarity == info.polarity &&
           m_encodedBits.size() == info.byteSize && std::memcmp(m_encodedBits.data(), pBits, info.byteSize) == 0;
}

int CRleImage::EncodePage(const RlePageInfo& info, const std::uint8_t* pBits)
{
    if (!pBits || PageRefused(info)) {
        FreeBuffers();
        return 0;
    }
    // The same bits as the last encoding, or as the one before it.
    if (Encodes(info, pBits))
        return 1;
    // Encoding page A, then B, then A again finds A here without any work, and B stays behind as
    // the previous encoding. If this one does not match either, the older encoding is the one
    // overwritten below and the latest is kept.
    SwapWithPrevious();
    if (Encodes(info, pBits))
        return 1;
    // Cleared before the buffers are touched, so that a failure further down cannot leave old bits
    // vouching for half-written runs.
    m_encodedBits.clear();
    // A page is encoded again after every erasure: the buffers of the last
    // encoding are kept when they are large enough. Words past the last
    // encoding's end are still clear, the ones before it are cleared past
    // the new end, so the buffers read as newly cleared ones.
    const std::uint32_t start = info.byteSize / 2;
    // Holds references, so the assignments in the loop below reach the image's own members
    // although the loop variable is a copy.
    struct Buffer
    {
        HGLOBAL& h;
        std::int16_t*& p;
        std::uint32_t& capacity;
        std::int32_t& written;
    };
    for (Buffer b : {Buffer{m_hRowRuns, m_pRowRuns, m_nRowCapacity, m_nRowWritten},
                     Buffer{m_hColumnRuns, m_pColumnRuns, m_nColumnCapacity, m_nColumnWritten}}) {
        if (b.h && b.capacity >= start)
            continue;
        b.h = GlobalFree(b.h);
        b.h = GlobalAlloc(GHND, start);
        b.p = static_cast<std::int16_t*>(GlobalBlock(b.h));
        b.capacity = b.h ? start : 0;
        // GHND memory comes zeroed, so no word of it counts as written yet.
        b.written = 0;
        if (!b.h) {
            ShowBox(kStrCannotAllocateRle, kStrCaptionMessage, MB_OK);
            FreeBuffers();
            return 0;
        }
    }
    if (!m_pRowRuns || !m_pColumnRuns) {
        ShowBox(kStrCannotLockRle, kStrCaptionMessage, MB_OK);
        FreeBuffers();
        return 0;
    }
    m_nRowWords = m_nColumnWords = 0;
    m_rowStarts.clear();
    m_columnStarts.clear();
    // Restores the rule that words past the written mark are zero. If the last encoding used 5,000
    // words and this one 3,000, words 3,000 to 4,999 are cleared; a longer encoding needs no
    // clearing, since it has overwritten the old words and grown memory arrives zeroed.
    auto settle = [](std::int16_t* p, std::uint32_t capacity, std::int32_t used, std::int32_t& written) {
        if (!used) {
            // A failed encoding may have written anywhere in its buffer.
            written = std::int32_t(capacity / 2);
            return;
        }
        if (written > used)
            std::fill(p + used, p + written, std::int16_t(0));
        written = used;
    };
    m_nRowWords = EncodeRowRuns(info, pBits, m_hRowRuns, m_pRowRuns, m_nRowCapacity);
    settle(m_pRowRuns, m_nRowCapacity, m_nRowWords, m_nRowWritten);
    // When the rows fail the column buffer is not touched, so its written mark remains correct
    // without being settled.
    if (m_nRowWords) {
        m_nColumnWords = EncodeColumnRuns(info, pBits, m_hColumnRuns, m_pColumnRuns, m_nColumnCapacity);
        settle(m_pColumnRuns, m_nColumnCapacity, m_nColumnWords, m_nColumnWritten);
    }
    if (!m_nRowWords || !m_nColumnWords)
        return 0;
    m_rowStarts.resize(info.height);
    for (int y = 0; y < info.height; ++y)
        m_rowStarts[std::size_t(y)] = std::uint32_t(LineRecord(m_pRowRuns, y) - m_pRowRuns);
    // The buffer also holds records of the padding columns, but the table stops at the width,
    // beyond which ColumnRuns answers null.
    m_columnStarts.resize(info.width);
    for (int x = 0; x < info.width; ++x)
        m_columnStarts[std::size_t(x)] = std::uint32_t(LineRecord(m_pColumnRuns, x) - m_pColumnRuns);
    // Geometry and bits are recorded last, so Encodes can match only a page for which both
    // encodings and both start tables are complete.
    m_encodedInfo = info;
    m_encodedBits.assign(pBits, pBits + info.byteSize);
    return 1;
}

const std::int16_t* CRleImage::RowRuns(int y, const std::int16_t* pRowRuns) const
{
    if (!pRowRuns || y < 0 || y >= m_pInfo->height)
        return nullptr;
    // The start table describes this image's own buffer only. For a buffer handed in from
    // elsewhere, or while the table is empty, the record is found through the index stored in that
    // buffer.
    if (pRowRuns == m_pRowRuns && std::size_t(y) < m_rowStarts.size())
        return pRowRuns + m_rowStarts[std::size_t(y)];
    return LineRecord(pRowRuns, y);
}

const std::int16_t* CRleImage::ColumnRuns(int x, const std::int16_t* pColumnRuns) const
{
    if (!pColumnRuns || x < 0 || x >= m_pInfo->width)
        return nullptr;
    if (pColumnRuns == m_pColumnRuns && std::size_t(x) < m_columnStarts.size())
        return pColumnRuns + m_columnStarts[std::size_t(x)];
    return LineRecord(pColumnRuns, x);
}

// Walks the white gaps between the pairs instead of the runs themselves. With runs 10-20 and
// 40-50, the span 15 to 45 meets one gap, 20-40: the gap 0-10 ends before 15, and the walk stops
// once the next gap would start at 50.
int CRleImage::RowGapsBetween(int y, int nLeft, int nRight) const
{
    const std::int16_t* pRecord = RowRuns(y);
    if (!pRecord || nLeft >= nRight)
        return 0;
    const int width = Width();
    const int pairs = (RecordLength(pRecord) - 8) / 2;
    const std::int16_t* p = pRecord + 8;
    // The gaps before the first pair that ends beyond left lie left of it.
    const int lo = FirstPairEndingAfter(p, pairs, nLeft);
    int gaps = 0, gapStart = lo > 0 ? std::min<int>(p[2 * lo - 1], width) : 0;
    for (int i = lo; i <= pairs && gapStart < nRight; ++i) {
        // The white gap before pair i (after the last pair: up to the width).
        const int gapEnd = std::min(i < pairs ? int(p[2 * i]) : width, width);
        // Gaps of no width, as before a run starting at 0, are not counted, nor is a gap that ends
        // at or before the left edge. The clamp to the width also keeps the closing empty pair
        // from adding a second gap at the end.
        if (gapEnd > gapStart && gapEnd > nLeft)
            ++gaps;
        if (i < pairs)
            gapStart = std::min<int>(p[2 * i + 1], width);
    }
    return gaps;
}

namespace {

// Black counts of the lines first..end - 1 between from and to, through
// record(line); min, max and rounded mean; returns max - min and the sum.
template <typename Record>
std::int16_t LineProfile(int first, int end, int from, int to, const Record& record, std::int16_t* pMin,
                         std::int16_t* pMax, std::int16_t* pMean, std::int16_t* pCounts, int& sum)
{
    // At least 1, because both callers refuse empty rectangles through HoldsRect; the mean below
    // divides by it. Adding n / 2 rounds to nearest: a sum of 10 over 4 lines gives 12 / 4 = 3.
    const int n = end - first;
    // The minimum starts from the band's full length, which no count can exceed.
    int lo = to - from, hi = 0;
    // An int is enough: 32,767 lines of 32,767 pixels stay below 2^31.
    sum = 0;
    for (int line = first; line < end; ++line) {
        const int c = CRleImage::CountBlackInLine(from, to, record(line));
        if (pCounts)
            pCounts[line - first] = std::int16_t(c);
        lo = std::min(lo, c);
        hi = std::max(hi, c);
        sum += c;
    }
    *pMin = std::int16_t(lo);
    *pMax = std::int16_t(hi);
    *pMean = std::int16_t((sum + n / 2) / n);
    return std::int16_t(hi - lo);
}

} // namespace

bool CRleImage::HoldsRect(const ShortRect& rect) const
{
    return rect.top >= 0 && rect.left >= 0 && rect.bottom <= Height() && rect.right <= Width() &&
           rect.left < rect.right && rect.top < rect.bottom;
}

std::int16_t CRleImage::RowProfile(const ShortRect& rect, std::int16_t* pMin, std::int16_t* pMax, std::int16_t* pMean,
                                   std::int16_t* pCounts, const std::int16_t* pRowRuns) const
{
    if (!HoldsRect(rect)) {
        *pMin = *pMax = *pMean = 0;
        return 0;
    }
    int sum = 0;
    return LineProfile(rect.top, rect.bottom, rect.left, rect.right,
                       [this, pRowRuns](int y) { return RowRuns(y, pRowRuns); }, pMin, pMax, pMean, pCounts, sum);
}

std::int16_t CRleImage::ColumnProfile(const ShortRect& rect, std::int16_t* pMin, std::int16_t* pMax,
                                      std::int16_t* pMean, std::int16_t* pCounts, const std::int16_t* pColumnRuns,
                                      std::int32_t* pSum) const
{
    // A refused rectangle zeroes the three results, but pCounts and *pSum keep what they held
    // before the call.
    if (!HoldsRect(rect)) {
        *pMin = *pMax = *pMean = 0;
        return 0;
    }
    int sum = 0;
    const std::int16_t spread =
        LineProfile(rect.left, rect.right, rect.top, rect.bottom,
                    [this, pColumnRuns](int x) { return ColumnRuns(x, pColumnRuns); }, pMin, pMax, pMean, pCounts, sum);
    if (pSum)
        *pSum = sum;
    return spread;
}

std::int32_t CRleImage::ColumnProfileInRect(const RectXYWH& rect, std::int16_t* pCounts) const
{
    // The far edges are computed in 64 bits so that a huge width or height cannot wrap around and
    // pass the checks. A return of 0 can therefore mean either a refused rectangle or one without
    // ink.
    const std::int64_t right = std::int64_t(rect.left) + rect.width, bottom = std::int64_t(rect.top) + rect.height;
    if (rect.width <= 0 || rect.height <= 0 || rect.left < 0 || rect.top < 0 || right > Width() || bottom > Height())
        return 0;
    std::int32_t sum = 0;
    for (int x = rect.left; x < right; ++x) {
        const int c = CountBlackInLine(rect.top, int(bottom), ColumnRuns(x));
        if (pCounts)
            pCounts[x - rect.left] = std::int16_t(c);
        sum += c;
    }
    return sum;
}

// The counted lines run along the longer side, so pCounts receives as many entries as the shorter
// side has pixels: 200 wide by 30 high gives 30 row counts. A square is counted by rows.
std::int32_t CRleImage::ColumnProfileBetween(const RectXYWH& rect, std::int16_t* pCounts) const
{
    const std::int64_t right = std::int64_t(rect.left) + rect.width, bottom = std::int64_t(rect.top) + rect.height;
    if (rect.width <= 0 || rect.height <= 0 || rect.left < 0 || rect.top < 0 || right > Width() || bottom > Height())
        return 0;
    if (rect.width < rect.height)
        return ColumnProfileInRect(rect, pCounts);
    std::int32_t sum = 0;
    for (int y = rect.top; y < bottom; ++y) {
        const int c = CountBlackInLine(rect.left, int(right), RowRuns(y));
        if (pCounts)
            pCounts[y - rect.top] = std::int16_t(c);
        sum += c;
    }
    return sum;
}

std::int32_t CRleImage::SlopedBandProfile(const LineSegment& segment, std::int16_t* pCounts) const
{
    // The limit is the size of the table on the stack below. The difference is taken in 64 bits,
    // so distant ends cannot wrap past the test.
    if (std::int64_t(segment.x1) - segment.x0 + 1 > 10000)
        return -1;
    if (segment.x1 < segment.x0)
        return 0;
    std::array<std::int32_t, 10000> table;
    LineColumnTable(CPoint(segment.x0, segment.y0), CPoint(segment.x1, segment.y1), table.data());
    std::int32_t sum = 0;
    for (int x = segment.x0; x <= segment.x1; ++x) {
        const int y = table[std::size_t(x - segment.x0)];
        // The band may leave the page: a column outside it has no record and counts 0, and rows
        // above or below the page meet no run.
        const int c = CountBlackInLine(y, y + segment.thickness, ColumnRuns(x));
        if (pCounts)
            pCounts[x - segment.x0] = std::int16_t(c);
        sum += c;
    }
    return sum;
}

// Fills one block of running sums per column, beginning with a 0. For window rows 10 to 14 and a
// run 12-14 the block is 0 0 0 1 2 2, and the count for rows 12 and 13 is entry 4 minus entry 2,
// which is 2.
ColumnBandCounts::ColumnBandCounts(const CRleImage& page, int nLeft, int nTop, int nRight, int nBottom)
{
    m_nLeft = std::max(nLeft, 0);
    m_nTop = std::max(nTop, 0);
    m_nRight = std::max(std::min(nRight, page.Width()), m_nLeft);
    m_nBottom = std::max(std::min(nBottom, page.Height()), m_nTop);
    m_nStride = m_nBottom - m_nTop + 1;
    // The extra row per column counts towards the limit: 100 columns of 300 rows take 30,100 cells
    // and fit, while 110 columns would take 33,110. An oversized window returns with m_sums
    // unfilled, so Valid or Holds has to be asked before any count.
    if (std::int64_t(m_nRight - m_nLeft) * m_nStride > kCells)
        return;
    m_bValid = true;
    for (int x = m_nLeft; x < m_nRight; ++x) {
        std::int16_t* pSums = m_sums.data() + std::size_t(x - m_nLeft) * std::size_t(m_nStride);
        const std::int16_t* pRecord = page.ColumnRuns(x);
        const int pairs = (RecordLength(pRecord) - 8) / 2;
        const std::int16_t* p = pRecord + 8;
        int y = m_nTop, black = 0;
        pSums[0] = 0;
        for (int i = 0; i < pairs && p[2 * i] < m_nBottom; ++i) {
            const int start = std::max<int>(p[2 * i], m_nTop), end = std::min<int>(p[2 * i + 1], m_nBottom);
            // Passes over runs that end above the window, which come out reversed or empty after
            // clipping.
            if (end <= start)
                continue;
            for (; y < start; ++y)
                pSums[y + 1 - m_nTop] = std::int16_t(black);
            for (; y < end; ++y)
                pSums[y + 1 - m_nTop] = std::int16_t(++black);
        }
        for (; y < m_nBottom; ++y)
            pSums[y + 1 - m_nTop] = std::int16_t(black);
    }
}

std::int32_t ColumnBandCounts::BandSum(int x, int y, const std::int32_t* pOffsets, int nColumns,
                                       int nThickness) const
{
    std::int32_t sum = 0;
    if (nColumns <= 0)
        return sum;
    // A traced line is monotonic: its ends bound its rows.
    const int first = std::min(pOffsets[0], pOffsets[nColumns - 1]);
    const int last = std::max(pOffsets[0], pOffsets[nColumns - 1]);
    // The direct path below reads the sums without clamping, so it is taken only if the whole band
    // lies within the window's rows. Otherwise Count clips column by column, and a thickness of
    // zero or less adds nothing. Both table ends are examined because even the first offset can be
    // non-zero on a steep line.
    if (y + first < m_nTop || y + last + nThickness > m_nBottom || nThickness <= 0) {
        for (int i = 0; i < nColumns; ++i) {
            const int top = y + pOffsets[i];
            sum += Count(x + i, top, top + nThickness);
        }
        return sum;
    }
    // Points at row y of column x; one stride further is the same row in the next column. Neither
    // path checks the columns, so x to x + nColumns - 1 must belong to the window.
    const std::int16_t* pSums = m_sums.data() + std::size_t(x - m_nLeft) * std::size_t(m_nStride) + (y - m_nTop);
    for (int i = 0; i < nColumns; ++i, pSums += m_nStride)
        sum += pSums[pOffsets[i] + nThickness] - pSums[pOffsets[i]];
    return sum;
}

bool ColumnBandCounts::Holds(const LineSegment& segment) const
{
    // x1 is the last column itself and must stay below the exclusive right edge, whereas MaxY plus
    // the thickness is already an exclusive end and may equal the bottom.
    return m_bValid && segment.x0 >= m_nLeft && segment.x1 < m_nRight && segment.MinY() >= m_nTop &&
           std::int64_t(segment.MaxY()) + segment.thickness <= m_nBottom;
}

std::int32_t ColumnBandCounts::SlopedBandSum(const LineSegment& segment) const
{
    if (std::int64_t(segment.x1) - segment.x0 + 1 > 10000)
        return -1;
    if (segment.x1 < segment.x0)
        return 0;
    std::array<std::int32_t, 10000> table;
    // The table is built from the origin, as BandSum expects offsets relative to the segment's
    // start. The special results -1 and 0 match those of SlopedBandProfile, so either can serve
    // the same caller.
    LineColumnTable(CPoint(0, 0), CPoint(segment.x1 - segment.x0, segment.y1 - segment.y0), table.data());
    return BandSum(segment.x0, segment.y0, table.data(), segment.x1 - segment.x0 + 1, segment.thickness);
}

int ColumnCountCache::Take(std::uint64_t& entry, std::uint64_t key, int x, int nTop, int nBottom)
{
    const int n = CRleImage::CountBlackInLine(nTop, nBottom, m_page.ColumnRuns(x));
    // A count of a 16-bit line is at most 32,767 and fits the 15 bits from 48 up, below the kept
    // mark in bit 63. The key already carries that mark, so a zeroed entry cannot be mistaken for
    // a kept count of 0.
    entry = key | std::uint64_t(n) << 48;
    return n;
}

// Left and top are not limited to the page size. A rectangle wholly to the right, with left 120 on
// a page 100 wide, ends with right 100 below left and so reads as empty.
void CRleImage::ClipRect16(ShortRect& rect) const
{
    auto low = [](std::int16_t& v) { v = std::max<std::int16_t>(v, 0); };
    low(rect.left);
    low(rect.top);
    low(rect.right);
    low(rect.bottom);
    rect.right = std::int16_t(std::min<int>(rect.right, Width()));
    rect.bottom = std::int16_t(std::min<int>(rect.bottom, Height()));
}

void CRleImage::ClipRectInt(CRect& rect) const
{
    rect.left = std::max<LONG>(rect.left, 0);
    rect.top = std::max<LONG>(rect.top, 0);
    rect.right = std::min<LONG>(std::max<LONG>(rect.right, 0), Width());
    rect.bottom = std::min<LONG>(std::max<LONG>(rect.bottom, 0), Height());
}

// ---------------------------------------------------------------- rectangles

int InflateClipRect(const RlePageInfo& info, ShortRect& rect, int dx, int dy)
{
    // The sides are moved in int so that they cannot wrap before they are clamped. Negative
    // margins may turn the rectangle inside out; it is then stored as it is, without clamping.
    int left = rect.left - dx, right = rect.right + dx, top = rect.top - dy, bottom = rect.bottom + dy;
    bool clamped = false;
    if (left < right && top < bottom) {
        auto clamp = [&clamped](int& v, int lo, int hi) {
            const int c = std::clamp(v, lo, hi);
            clamped |= c != v;
            v = c;
        };
        clamp(left, 0, INT_MAX);
        clamp(top, 0, INT_MAX);
        clamp(right, INT_MIN, info.width);
        clamp(bottom, INT_MIN, info.height);
    }
    SetRect16(rect, left, top, right, bottom);
    // 1 means that no side had to be moved back. On a page 100 wide, left 2 grown by 5 becomes -3,
    // is set to 0, and the answer is 0 although the rectangle is usable.
    return clamped ? 0 : 1;
}

// An empty input leaves out untouched, but an empty result is still written to out before 0 is
// returned. IntersectRect16 behaves the same way.
int ClipRectToPage16(const RlePageInfo& info, ShortRect& out, const ShortRect& rect)
{
    if (IsRectEmpty16(rect))
        return 0;
    SetRect16(out, std::max<int>(rect.left, 0), std::max<int>(rect.top, 0), std::min<int>(rect.right, info.width),
              std::min<int>(rect.bottom, info.height));
    return IsRectEmpty16(out) ? 0 : 1;
}

int IntersectRect16(ShortRect& out, const ShortRect& a, const ShortRect& b)
{
    if (IsRectEmpty16(a) || IsRectEmpty16(b))
        return 0;
    SetRect16(out, std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
              std::min(a.bottom, b.bottom));
    return IsRectEmpty16(out) ? 0 : 1;
}

// Unlike the Windows UnionRect, an empty input does not yield the other rectangle: the answer is 0
// and out keeps its value.
int UnionRect16(ShortRect& out, const ShortRect& a, const ShortRect& b)
{
    if (IsRectEmpty16(a) || IsRectEmpty16(b))
        return 0;
    SetRect16(out, std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
              std::max(a.bottom, b.bottom));
    return 1;
}

int RectsOverlapX16(const ShortRect& a, const ShortRect& b)
{
    if (IsRectEmpty16(a) || IsRectEmpty16(b))
        return 0;
    // Only columns are compared; rows matter just for the emptiness test above. The right edge is
    // tested as a position of its own, so rectangles that touch count as overlapping: 0-10 and
    // 10-20 give 1.
    auto in = [](int v, const ShortRect& r) { return v >= r.left && v < r.right; };
    return in(a.left, b) || in(a.right, b) || in(b.left, a) || in(b.right, a) ? 1 : 0;
}

int IsRectEmpty16(const ShortRect& rect)
{
    return rect.left < rect.right && rect.top < rect.bottom ? 0 : 1;
}

int OffsetRect16(ShortRect& rect, int dx, int dy)
{
    SetRect16(rect, rect.left + dx, rect.top + dy, rect.right + dx, rect.bottom + dy);
    return 1;
}

// Values beyond 16 bits wrap, 40,000 to -25,536 for instance, which is why InflateClipRect clamps
// in int before calling.
void SetRect16(ShortRect& rect, int left, int top, int right, int bottom)
{
    rect.left = std::int16_t(left);
    rect.top = std::int16_t(top);
    rect.right = std::int16_t(right);
    rect.bottom = std::int16_t(bottom);
}

// ---------------------------------------------------------------- dump

std::string RunBufferText(const std::int16_t* pRuns, int nLines, int nIndexWords)
{
    std::string text = "index";
    // One entry per started group of sixteen lines: 40 lines give 55 / 16 = 3 entries.
    for (int k = 0; k < (nLines + 15) / 16; ++k)
        text += ' ' + std::to_string(IndexEntry(pRuns, k));
    text += '\n';
    const std::int16_t* r = pRuns + nIndexWords;
    for (int n = 0; n < nLines; ++n) {
        const int length = RecordLength(r);
        text += "line " + std::to_string(n) + " @" + std::to_string(r - pRuns) + " [";
        for (int i = 0; i < 8; ++i)
            text += (i ? " " : "") + std::to_string(i == 0 ? length : r[i]);
        text += "]";
        for (int i = 8; i + 1 < length; i += 2)
            text += ' ' + std::to_string(r[i]) + '-' + std::to_string(r[i + 1]);
        text += '\n';
        r += length;
    }
    return text;
}

} // namespace bv
