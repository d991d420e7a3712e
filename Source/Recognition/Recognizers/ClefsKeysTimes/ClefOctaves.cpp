// The small 8 that moves a clef by an octave: under a treble clef it makes
// the treble clef an octave lower, over it an octave higher; over a bass
// clef the bass clef an octave higher, under it an octave lower.
#include "Recognition/Recognizers/ClefsKeysTimes/ClefRecognition.h"

#include "Recognition/PageRecognizer/InkComponents.h"
#include "Recognition/PageRecognizer/PageRecognizer.h"
#include "Recognition/Recognizers/ClefsKeysTimes/TimeSignaturePass.h"

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

namespace bv {

namespace {

// The 8-connected blobs of a band of the run-length page, labelled 1, 2, ...
// in the order their first pixel is met, row by row. Rows inked over three
// quarters of the band's width or more are staff lines and count as white,
// so that a blob ends at a line; the near edge is the first row past the
// lines on the band's side next to the stave.
struct BandBlobs
{
    int left = 0, top = 0, width = 0, height = 0;
    std::vector<int> label;
    std::vector<bool> lineRow;

    struct Blob
    {
        int x0, y0, x1, y1;   // band coordinates, inclusive
        bool touchesNear;     // reaches the band's edge next to the stave
        bool touchesOther;    // reaches any other edge
    };
    std::vector<Blob> blobs;

    BandBlobs(const CRleImage& page, int l, int t, int r, int b, bool nearIsTop)
        : left(l), top(t), width(r - l), height(b - t), label(std::size_t(width) * std::size_t(height), 0),
          lineRow(std::size_t(std::max(0, height)), false)
    {
        std::vector<std::uint8_t> ink(label.size(), 0);
        for (int y = 0; y < height; ++y) {
            int n = 0;
            for (int x = 0; x < width; ++x)
                n += ink[Index(x, y)] = IsInkAt(page, left + x, top + y) ? 1 : 0;
            if (4 * n >= 3 * width) {
                lineRow[std::size_t(y)] = true;
                std::fill_n(ink.begin() + std::ptrdiff_t(Index(0, y)), width, std::uint8_t(0));
            }
        }
        int nearRow = nearIsTop ? 0 : height - 1;
        while (nearRow >= 0 && nearRow < height && lineRow[std::size_t(nearRow)])
            nearRow += nearIsTop ? 1 : -1;
        std::vector<int> stack;
        for (int i = 0; i < width * height; ++i) {
            if (!ink[std::size_t(i)] || label[std::size_t(i)])
                continue;
            const int n = int(blobs.size()) + 1;
            Blob blob{width, height, -1, -1, false, false};
            label[std::size_t(i)] = n;
            stack.assign(1, i);
            while (!stack.empty()) {
                const int p = stack.back();
                stack.pop_back();
                const int px = p % width, py = p / width;
                blob.x0 = std::min(blob.x0, px), blob.x1 = std::max(blob.x1, px);
                blob.y0 = std::min(blob.y0, py), blob.y1 = std::max(blob.y1, py);
                const bool nearEdge = py == nearRow;
                const bool otherEdge = px == 0 || px == width - 1 || (nearIsTop ? py == height - 1 : py == 0);
                blob.touchesNear = blob.touchesNear || nearEdge;
                blob.touchesOther = blob.touchesOther || otherEdge;
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx) {
                        const int qx = px + dx, qy = py + dy;
                        if (qx < 0 || qy < 0 || qx >= width || qy >= height)
                            continue;
                        const std::size_t q = Index(qx, qy);
                        if (!ink[q] || label[q])
                            continue;
                        label[q] = n;
                        stack.push_back(int(q));
                    }
            }
            blobs.push_back(blob);
        }
    }

    std::size_t Index(int x, int y) const { return std::size_t(y) * std::size_t(width) + std::size_t(x); }

    // Whether page row y is a staff line of the band.
    bool IsLineRow(int y) const { return y >= top && y < top + height && lineRow[std::size_t(y - top)]; }

    // The page box of blob n's pixels in band rows [r0, r1] and columns
    // [c0, c1]; empty when none.
    RectXYWH Box(int n, int r0, int r1, int c0 = 0, int c1 = 1 << 30) const
    {
        int x0 = width, x1 = -1, y0 = height, y1 = -1;
        for (int y = std::max(r0, 0); y <= std::min(r1, height - 1); ++y)
            for (int x = std::max(c0, 0); x <= std::min(c1, width - 1); ++x)
                if (label[Index(x, y)] == n) {
                    x0 = std::min(x0, x), x1 = std::max(x1, x);
                    y0 = std::min(y0, y), y1 = std::max(y1, y);
                }
        return x1 < 0 ? RectXYWH() : RectXYWH(left + x0, top + y0, x1 - x0 + 1, y1 - y0 + 1);
    }
};

// Whether the box has the size and place of a clef's octave digit: half a
// space to 1.7 spaces high, no wider than high, its centre in the middle
// three fifths of the clef's width (fonts set the 8 from about a third to
// seven tenths across; a bar number over the stave start stands at the
// clef's left edge).
bool IsOctaveDigitShape(const RectXYWH& b, const ShortRect& clef, int s)
{
    if (b.height < s / 2 || 10 * b.height > 17 * s || 4 * b.width < s || 10 * b.width > 13 * s || b.height < b.width)
        return false;
    const int cx2 = 2 * b.left + b.width;
    const int w = clef.right - clef.left;
    return 5 * (cx2 - 2 * clef.left) >= 2 * w && 5 * (2 * clef.right - cx2) >= 2 * w;
}

// The number the time-signature numbers net reads in the box grown by a
// quarter space on every side, as it reads one number of a signature; -1
// for none.
int ReadOctaveDigit(CPageRecognizer& rec, const RectXYWH& b, int s)
{
    const int u = (s + 1) / 4;
    if (!rec.m_pNets || !rec.IsRectInPage(b.left - u, b.top - u, b.width + 2 * u, b.height + 2 * u))
        return -1;
    return ClassifyTimeSignatureNumber(rec, CRect(b.left - u, b.top - u, b.left + b.width + u, b.top + b.height + u));
}

// Whether the ink in the box has the figure of an 8, whatever its type face:
// exactly two holes, one over the other, the upper one in the box's upper
// half and the lower one in its lower half, both about the middle column.
bool HasEightFigure(const CRleImage& page, const RectXYWH& b)
{
    if (b.width < 3 || b.height < 5)
        return false;
    const int w = b.width, h = b.height;
    // 0 ink, 1 white not yet reached, 2 white reached from the box's edge.
    std::vector<std::uint8_t> cell(std::size_t(w) * std::size_t(h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            cell[std::size_t(y) * std::size_t(w) + std::size_t(x)] = IsInkAt(page, b.left + x, b.top + y) ? 0 : 1;
    // At a low resolution the thin top or bottom stroke of a loop breaks:
    // a gap of up to a quarter of the width (two pixels at least) between
    // ink in the box's first or last row is closed.
    const int nGap = std::max(2, w / 4);
    for (int y : {0, h - 1}) {
        std::uint8_t* row = cell.data() + std::size_t(y) * std::size_t(w);
        for (int x = 1; x < w; ++x) {
            if (row[x] != 1 || row[x - 1] != 0)
                continue;
            int e = x;
            while (e < w && row[e] == 1)
                ++e;
            if (e < w && e - x <= nGap)
                std::fill(row + x, row + e, std::uint8_t(0));
            x = e;
        }
    }
    struct Hole
    {
        int x0, y0, x1, y1, area;
    };
    std::vector<Hole> holes;
    std::vector<int> stack;
    // White is 4-connected (the ink 8-connected): the edge's white first,
    // then each white region left is a hole.
    auto fill = [&](int start, std::uint8_t mark, Hole* pHole) {
        cell[std::size_t(start)] = mark;
        stack.assign(1, start);
        while (!stack.empty()) {
            const int p = stack.back();
            stack.pop_back();
            const int px = p % w, py = p / w;
            if (pHole) {
                pHole->x0 = std::min(pHole->x0, px), pHole->x1 = std::max(pHole->x1, px);
                pHole->y0 = std::min(pHole->y0, py), pHole->y1 = std::max(pHole->y1, py);
                ++pHole->area;
            }
            const int next[4][2] = {{px - 1, py}, {px + 1, py}, {px, py - 1}, {px, py + 1}};
            for (const auto& q : next)
                if (q[0] >= 0 && q[1] >= 0 && q[0] < w && q[1] < h) {
                    const std::size_t i = std::size_t(q[1]) * std::size_t(w) + std::size_t(q[0]);
                    if (cell[i] == 1) {
                        cell[i] = mark;
                        stack.push_back(int(i));
                    }
                }
        }
    };
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if ((x == 0 || y == 0 || x == w - 1 || y == h - 1) && cell[std::size_t(y) * std::size_t(w) + std::size_t(x)] == 1)
                fill(y * w + x, 2, nullptr);
    for (int i = 0; i < w * h; ++i)
        if (cell[std::size_t(i)] == 1) {
            Hole hole{w, h, -1, -1, 0};
            fill(i, 3, &hole);
            // A few white pixels are a drop-out of the print, not a hole:
            // a loop of an 8 holds a thirty-second of its box or more.
            if (hole.area >= std::max(2, w * h / 32))
                holes.push_back(hole);
        }
    if (holes.size() != 2)
        return false;
    std::sort(holes.begin(), holes.end(), [](const Hole& a, const Hole& c) { return a.y0 < c.y0; });
    const Hole& upper = holes[0];
    const Hole& lower = holes[1];
    auto aboutMiddle = [w](const Hole& hole) { return 4 * hole.x0 < 3 * w && 4 * (hole.x1 + 1) > w; };
    return upper.y1 < lower.y0 && upper.y0 + upper.y1 < h && lower.y0 + lower.y1 > h &&
           aboutMiddle(upper) && aboutMiddle(lower);
}

// Whether ink frames the box within a space on all four sides: a column
// beside it on the left and on the right over three quarters of its height,
// a row over and under it over three quarters of its width. A bar number
// in a box over the stave start is framed so; a clef's 8 stands free.
bool IsFramed(const CRleImage& page, const RectXYWH& b, int s)
{
    auto column = [&](int x) {
        int n = 0;
        for (int y = b.top; y < b.top + b.height; ++y)
            n += IsInkAt(page, x, y) ? 1 : 0;
        return 4 * n >= 3 * b.height;
    };
    auto row = [&](int y) {
        int n = 0;
        for (int x = b.left; x < b.left + b.width; ++x)
            n += IsInkAt(page, x, y) ? 1 : 0;
        return 4 * n >= 3 * b.width;
    };
    bool left = false, right = false, over = false, under = false;
    for (int d = 1; d <= s; ++d) {
        left = left || column(b.left - d);
        right = right || column(b.left + b.width - 1 + d);
        over = over || row(b.top - d);
        under = under || row(b.top + b.height - 1 + d);
    }
    return left && right && over && under;
}

// The box of a digit's figure with the staff lines beside it: an 8 set on
// a line has the line for its last stroke (the line's next row is taken on
// the stave's side), and one that a line crosses on the far side (under a
// bass clef some fonts set the 8 over the bottom line) goes on past the
// line in its columns, up to 1.7 spaces high in all.
RectXYWH FigureThroughLines(const CRleImage& page, const BandBlobs& band, const RectXYWH& d, int s, bool below)
{
    int y0 = d.top, y1 = d.top + d.height - 1;
    int& nearEdge = below ? y0 : y1;
    int& farEdge = below ? y1 : y0;
    const int away = below ? 1 : -1;
    if (band.IsLineRow(nearEdge - away))
        nearEdge -= away;
    auto inkedRow = [&](int y) {
        for (int x = d.left; x < d.left + d.width; ++x)
            if (IsInkAt(page, x, y))
                return true;
        return false;
    };
    const int tallest = (17 * s + 5) / 10;
    int y = farEdge + away;
    if (band.IsLineRow(y)) {
        while (band.IsLineRow(y) && y1 - y0 < tallest) {
            farEdge = y;
            y += away;
        }
        while (y >= band.top && y < band.top + band.height && !band.IsLineRow(y) && inkedRow(y) &&
               y1 - y0 < tallest) {
            farEdge = y;
            y += away;
        }
    }
    return RectXYWH(d.left, y0, d.width, y1 - y0 + 1);
}

// Whether an 8 stands under (below) or over the clef, in the band past the
// bottom or the top line; true with the clef's rectangle grown over it.
bool FindOctaveDigit(CPageRecognizer& rec, ShortRect& clef, int topY, int bottomY, int s, bool below, bool bass)
{
    // The band from the line on, four spaces out. Under a bass clef it
    // starts a space higher: some fonts set the 8 in the stave's lowest
    // space, beside the end of the clef's tail.
    const int left = std::max(0, clef.left - s / 2);
    const int right = std::min(rec.m_runPage.Width(), clef.right + s / 2);
    const int top = std::max(0, below ? bottomY - (bass ? s : 0) : topY - 4 * s);
    const int bottom = std::min(rec.m_runPage.Height(), below ? bottomY + 4 * s : topY + 1);
    if (top >= bottom || left >= right)
        return false;
    const BandBlobs band(rec.m_runPage, left, top, right, bottom, below);
    // A blob is read whole (an 8 may come as close as the line). One that
    // reaches the band's edge next to the stave may be the clef's own end
    // with the 8 touching it: when it runs on two spaces past the line, its
    // far rows are read as the digit too, cut at heights of 0.8 to 1.7
    // spaces, the shortest first. A blob reaching another edge is no digit.
    // The digit is an 8 when the numbers net reads one, or when its ink has
    // the figure of an 8 (the net knows the program's own font only).
    for (std::size_t i = 0; i < band.blobs.size(); ++i) {
        const BandBlobs::Blob& b = band.blobs[i];
        if (b.touchesOther)
            continue;
        // Each try with whether the numbers net may read it.
        std::vector<std::pair<RectXYWH, bool>> tries{{band.Box(int(i) + 1, b.y0, b.y1), true}};
        const int reach = below ? top + b.y1 - bottomY : topY - (top + b.y0);
        if (b.touchesNear && reach >= 2 * s)
            for (int tenths = 8; tenths <= 17; ++tenths) {
                const int cut = (tenths * s + 5) / 10;
                tries.push_back({below ? band.Box(int(i) + 1, b.y1 - cut + 1, b.y1)
                                       : band.Box(int(i) + 1, b.y0, b.y0 + cut - 1),
                                 true});
            }
        // The clef's tail may run into the 8 from the side: the blob's
        // columns from either end are tried too, by the figure only.
        if (b.touchesNear && 10 * (b.x1 - b.x0 + 1) > 13 * s)
            for (int tenths = 8; tenths <= 13; ++tenths) {
                const int cut = (tenths * s + 5) / 10;
                tries.push_back({band.Box(int(i) + 1, b.y0, b.y1, b.x1 - cut + 1, b.x1), false});
                tries.push_back({band.Box(int(i) + 1, b.y0, b.y1, b.x0, b.x0 + cut - 1), false});
            }
        for (const auto& [d, readable] : tries) {
            if (d.IsEmpty())
                continue;
            // The shape is that of the ink or of its figure through a line.
            const RectXYWH figure = FigureThroughLines(rec.m_runPage, band, d, s, below);
            if (!IsOctaveDigitShape(d, clef, s) && !IsOctaveDigitShape(figure, clef, s))
                continue;
            if (!HasEightFigure(rec.m_runPage, figure) && (!readable || ReadOctaveDigit(rec, d, s) != 8))
                continue;
            if (IsFramed(rec.m_runPage, d, s))
                continue;
            if (below)
                clef.bottom = std::int16_t(std::max<int>(clef.bottom, d.top + d.height));
            else
                clef.top = std::int16_t(std::min<int>(clef.top, d.top));
            return true;
        }
    }
    return false;
}

} // namespace

int OctaveClefKind(CPageRecognizer& rec, int kind, ShortRect& clef, int topY, int bottomY)
{
    if (kind != kClefKindTreble && kind != kClefKindBass)
        return kind;
    const int s = (bottomY - topY) / 4;
    if (s < 4)
        return kind;
    // The usual side first: under the treble clef, over the bass clef.
    const bool treble = kind == kClefKindTreble;
    if (FindOctaveDigit(rec, clef, topY, bottomY, s, treble, !treble))
        return treble ? kClefKindTrebleOctaveDown : kClefKindBassOctaveUp;
    if (FindOctaveDigit(rec, clef, topY, bottomY, s, !treble, !treble))
        return treble ? kClefKindTrebleOctaveUp : kClefKindBassOctaveDown;
    return kind;
}

} // namespace bv
