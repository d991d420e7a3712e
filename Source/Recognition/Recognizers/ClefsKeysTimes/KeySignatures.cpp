/*
 * Reads key signatures from the page image beside a stave. ReadKeySignature picks the clef's
 * position tables, runs ScanKeySignature once for sharps and once for flats, and keeps one result.
 * The scan walks left to right, each search starting where the last accidental ended, and asks
 * ProbeTimeSignature about suspicious gaps so that a time signature is not taken for an
 * accidental. ReadCancellingNaturals works apart from that path: it starts from segments already
 * stored in the work record and matches them against the previous key. Distances are fractions of
 * the stave height H or multiples of the small unit u.
 */
#include "Recognition/Recognizers/ClefsKeysTimes/KeySignatures.h"

#include "Recognition/Recognizers/Notes/Accidentals.h"
#include "Recognition/PageStructure/Barlines.h"

#include <algorithm>
#include <cstdlib>

namespace bv {

namespace {

// A position code counts half spaces: 136 is the top line, 128 the bottom line, and each step down
// lowers the code by one. A key's accidentals stand in table order, so entry i is the place of
// accidental i + 1.
struct KeyTables
{
    // Clefs with a single kind repeat it to fill the three slots, which the search in
    // KeyPositionTable tolerates.
    int kinds[3];
    std::uint8_t sharps[7];
    std::uint8_t flats[7];
    bool retry;
};

// The seventh flat (F) stands in the lowest space of the treble stave and
// in the space below the bass stave. The octave clefs share their clef's.
constexpr KeyTables kKeyTables[] = {
    {{1, 6, 7}, {136, 133, 137, 134, 131, 135, 132}, {132, 135, 131, 134, 130, 133, 129}, false},
    {{2, 8, 9}, {134, 131, 135, 132, 129, 133, 130}, {130, 133, 129, 132, 128, 131, 127}, false},
    {{3, 3, 3}, {133, 130, 134, 131, 135, 132, 136}, {129, 132, 128, 131, 134, 137, 133}, true},
    {{4, 4, 4}, {135, 132, 136, 133, 137, 134, 131}, {131, 134, 130, 133, 129, 132, 128}, true},
    {{5, 5, 5}, {130, 134, 131, 135, 132, 136, 133}, {133, 136, 132, 135, 131, 134, 130}, true},
};

struct KeyStave
{
    int y0 = 0, y1 = 0, y2 = 0, y3 = 0, y4 = 0, H = 0, lines = 0;
};

// The line positions start at the third sample value. Fewer than five lines or a height that is
// not positive gives false, and callers then give up with 0, so H can be relied on as positive
// afterwards.
bool KeyStaveOf(const StaveRecord& stave, KeyStave& k)
{
    const std::int32_t* s = stave.FirstSample();
    const int n = SampleLineCount(s);
    if (n < 5)
        return false;
    k.y0 = s[2];
    k.y1 = s[3];
    k.y2 = s[4];
    k.y3 = s[5];
    // Takes the last line rather than the fifth, so H spans the whole stave when more than five
    // lines are sampled.
    k.y4 = s[2 + n - 1];
    k.H = k.y4 - k.y0;
    k.lines = n;
    return k.H > 0;
}

// Locates at the position, retrying an octave away for the tables that
// allow it.
int KeyLocate(const CPageRecognizer& rec, int nKind, ShortRect& window, int nPosition, bool bRetry,
              std::int16_t* pBuffer)
{
    // The second try must start from the caller's window, whatever the first try has left in it.
    const ShortRect saved = window;
    const int score = LocateAccidental(rec, nKind, window, nPosition, pBuffer);
    if (score > 0 || !bRetry)
        return score;
    int other = 0;
    // Codes from 134 up move seven steps down and codes up to 130 seven steps up, so 134 becomes
    // 127 and 129 becomes 136. Codes 131 to 133 leave other at 0 and get no second try.
    if (nPosition > 130 && nPosition >= 134)
        other = nPosition - 7;
    else if (nPosition <= 130)
        other = nPosition + 7;
    if (other == 0)
        return 0;
    window = saved;
    return LocateAccidental(rec, nKind, window, other, pBuffer);
}

// Codes beyond the outer lines are extrapolated from the nearest line spacing, half a space for
// 137 and 127 and a full one for 138 and 126. The codes between them go to PositionCodeY.
int NaturalCodeY(int nCode, const int l[5])
{
    switch (nCode) {
    case 138: return l[0] - (l[1] - l[0]);
    case 137: return l[0] - (l[1] - l[0]) / 2;
    case 127: return l[4] + (l[4] - l[3]) / 2;
    case 126: return l[4] + (l[4] - l[3]);
    default: return PositionCodeY(nCode, l);
    }
}

} // namespace

const std::uint8_t* KeyPositionTable(int nClefKind, bool bFlats, bool* pRetry)
{
    // The entry is taken by reference because the returned pointer leads into it; a copy would
    // leave the caller with a dangling pointer.
    for (const KeyTables& t : kKeyTables)
        if (std::find(std::begin(t.kinds), std::end(t.kinds), nClefKind) != std::end(t.kinds)) {
            if (pRetry)
                *pRetry = t.retry;
            return bFlats ? t.flats : t.sharps;
        }
    if (pRetry)
        *pRetry = false;
    return nullptr;
}

// Compares the ink of three stacked bands around the middle line, then falls back to column
// profiles of wider windows. The box's top and bottom change even when the result is 0, which is
// why ScanKeySignature passes a copy.
int ProbeTimeSignature(const CPageRecognizer& rec, ShortRect& box, std::int16_t* pBuffer, const StaveRecord& stave)
{
    KeyStave k;
    if (!KeyStaveOf(stave, k))
        return 0;
    const int H = k.H, u = SmallUnit(rec);
    box.top = std::int16_t(k.y0 + 1);
    box.bottom = std::int16_t(k.y4 - 1);
    const int L = box.left;
    const int R = std::min<int>(box.right, L + H / 4 - (H + 8) / 16);
    // With H = 64, q is 16, h is 32 and r is 32. The middle band then covers y2 - 16 to y2 + 16,
    // and the other two join it directly above and below, reaching 16 rows past the outer lines.
    const int q = (H + 2) / 4, h = (H + 1) / 2, r = 2 * q;
    struct Band
    {
        int empty = 0, ink = 0;
        ShapeCounts cols;
    };
    std::int16_t rowsBuf[kShapeCounts], uBuf[kShapeCounts], dBuf[kShapeCounts];
    auto band = [&](int top, std::int16_t* pCols) {
        Band b;
        const ShortRect rect{std::int16_t(L), std::int16_t(top), std::int16_t(R), std::int16_t(top + r)};
        const ShapeCounts rows = ShapeRows(rec, L, top, R, top + r, rowsBuf);
        if (rows.n == 0)
            std::fill(rowsBuf, rowsBuf + std::min(r, kShapeCounts), std::int16_t(0));
        // A band with more rows than the buffer holds counts as wholly empty, so its ink is 0 and
        // rowsBuf is not read beyond its end.
        b.empty = r <= kShapeCounts ? CountEmptyColumns(rect, rowsBuf) : r;
        b.ink = r - b.empty;
        b.cols = ShapeColumns(rec, L, top, R, top + r, pCols);
        return b;
    };
    // The middle band's columns are read again after the other two bands are measured, so the
    // three need separate buffers.
    const Band M = band(k.y2 - q, pBuffer);
    const Band U = band(k.y2 - q - h, uBuf);
    const Band D = band(k.y2 - q + h, dBuf);
    // First case: the middle band is inked nearly throughout while the bands above and below hold
    // little, less than 12 for H = 64.
    if (M.empty <= u) {
        const int t = H / 4 - H / 16;
        if (U.ink < std::min(t, U.cols.min + U.cols.mean) && D.ink < std::min(t, D.cols.min + D.cols.mean)) {
            const ShapeCounts& m = M.cols;
            int c = M.ink / 16 + M.ink / 2;
            int i = 0;
            while (i < m.n && m[i] <= c)
                ++i;
            const int a = i;
            while (i < m.n && m[i] > c) {
                // The level climbs to three quarters of the highest count met, so a run ends where
                // its ink drops clearly below its own peak. A count of 32 lifts the level to 24.
                c = std::max(c, 3 * m[i] / 4);
                ++i;
            }
            const int b = i;
            while (i < m.n && m[i] <= c)
                ++i;
            const int a2 = i;
            while (i < m.n && m[i] > c) {
                c = std::max(c, 3 * m[i] / 4);
                ++i;
            }
            const int b2 = i;
            const int limit = std::clamp((U.cols.min + D.cols.min) / 2, u + u / 2, std::max(u + u / 2, 2 * u));
            // The result is 4 unless the columns show a thin stroke, a gap, and then either
            // nothing or a second thin stroke. Such a pattern, like the two stems of an
            // accidental, goes on to the later tests.
            if (b - a < 1 || b - a > limit || a2 - b < 1 || (a2 < m.n && b2 - a2 < 1) || b2 - a2 > u + u / 2)
                return 4;
        }
    }
    if (M.empty < u) {
        // Second case: the outer bands must be about half inked, within u. For r = 32 and u = 4
        // that means 14 to 20. Once this holds the digits decide alone, and unreadable digits end
        // the probe with 0.
        const int lo = (r - u + 1) / 2, hi = (r + 2 * u + 1) / 2;
        if (lo <= U.ink && U.ink <= hi && lo <= D.ink && D.ink <= hi) {
            int num = 0, den = 0;
            if (rec.ReadTimeSignatureDigits(box, &num, &den, pBuffer))
                return num * 256 + den;
            return 0;
        }
    }
    const int e8 = (H + 4) / 8;
    const int wTop = std::max(0, k.y2 - e8 - q), wBottom = std::min(rec.PageHeight(), k.y2 + e8 + q);
    const int wLeft = std::max(0, L - e8), wRight = std::min(rec.PageWidth(), R + e8);
    const ShapeCounts w = ShapeColumns(rec, wLeft, wTop, wRight, wBottom, pBuffer);
    if (w.n == 0)
        return 0;
    // For H = 64 the window is 48 rows high and a column counts as a stroke from 32 black rows.
    // The loops below find up to two such runs, s0 to s1 and t0 to t1, with peaks m1 and m2.
    const int wh = wBottom - wTop, half = H / 2;
    int i = 0;
    while (i < w.n && w[i] < half)
        ++i;
    const int s0 = i;
    int m1 = 0;
    while (i < w.n && w[i] >= half)
        m1 = std::max(m1, w[i++]);
    const int s1 = i;
    i = s1 + u;
    while (i < w.n && w[i] < half)
        ++i;
    const int t0 = i;
    int m2 = 0;
    while (i < w.n && w[i] >= half)
        m2 = std::max(m2, w[i++]);
    const int t1 = i;
    if (s1 - s0 >= 1 && s1 - s0 < 2 * u && wh - w.max < (H + 16) / 32) {
        const int tol = (H + 8) / 16;
        // A second thin stroke of nearly the same height marks a pair of stems, so the
        // single-stroke result 2 is withheld.
        const bool twin = t1 - t0 > 0 && t1 - t0 < 2 * u && std::abs(m2 - m1) < tol && wh - m1 < tol && wh - m2 < tol;
        if (!twin)
            return 2;
    }
    int cx = 0;
    // Two runs spread over more than about 5/16 of H are centred as one shape; otherwise the first
    // stretch of tallest columns gives the centre.
    if (t1 > t0 && t1 - s0 > H / 16 + H / 4) {
        cx = wLeft + w.n / 2;
    } else {
        int f = 0;
        while (f < w.n && w[f] < w.max)
            ++f;
        int g = f;
        while (g < w.n && w[g] >= w.max)
            ++g;
        cx = wLeft + (f + g) / 2;
    }
    const int side = (H + 16) / 32 + q, vert = (H + 8) / 16 + e8;
    const ShapeCounts p = ShapeColumns(rec, cx - side, k.y2 - vert, cx + side, k.y2 + vert, pBuffer);
    if (p.n == 0)
        return 0;
    const int hh = 2 * vert;
    int c = std::max({p.max - p.max / 2, hh - hh / 2, (p.mean + p.max) / 2});
    i = 0;
    while (i < p.n && p[i] <= c)
        ++i;
    const int r1s = i;
    while (i < p.n && p[i] > c) {
        c = std::max(c, p[i] - p[i + 4] / 8);
        ++i;
    }
    const int r1e = i, w1 = r1e - r1s;
    i = r1e + u;
    while (i < p.n && p[i] <= c)
        ++i;
    const int r2s = i;
    while (i < p.n && p[i] > c) {
        c = std::max(c, p[i] - p[i + 4] / 8);
        ++i;
    }
    const int w2 = i - r2s, g = r2s - r1e;
    // A wide first stroke followed by a clearly thinner one also gives 2. With u = 4, widths 9 and
    // 4 with a gap of 5 pass, while 7 and 4 fail because they differ by less than u.
    if (w1 > 0 && w2 > 0 && std::abs(w1 - w2) >= u && w1 > u + (u + 1) / 2 && w2 <= u + (u + 1) / 2 && g >= u)
        return 2;
    return 0;
}

// The first accidental is located twice: once in a long window to find where the key starts, then
// again in the loop from u left of that place. A start without an accidental therefore costs one
// search and returns 0.
int ScanKeySignature(const CPageRecognizer& rec, ShortRect* pScan, int nKind, const std::uint8_t* pTable,
                     bool bRetry, std::int16_t* pBuffer, const StaveRecord& stave, bool bWideStart)
{
    KeyStave k;
    if (!pTable || !KeyStaveOf(stave, k))
        return 0;
    const int H = k.H, u = SmallUnit(rec);
    const int d = (H + 2) / 4, g = (H + 4) / 8;
    const int rightLimit = rec.PageWidth() - u;
    const int x = pScan[0].left;
    ShortRect window{std::int16_t(x), 0, std::int16_t(std::min(bWideStart ? x + (H + 1) / 2 + d : x + H, rightLimit)),
                     0};
    if (KeyLocate(rec, nKind, window, pTable[0], bRetry, pBuffer) <= 0)
        return 0;
    if (!bWideStart) {
        ShortRect probe = window;
        if (ProbeTimeSignature(rec, probe, pBuffer, stave) != 0)
            return 0;
    }
    pScan[0].left = pScan[0].right = std::int16_t(window.left - u);
    int count = 0, prevLeft = x;
    for (int i = 0; i < 7; ++i) {
        const int left = pScan[i].left;
        ShortRect w{std::int16_t(left), 0, std::int16_t(std::min(left + d + g, rightLimit)), 0};
        if (KeyLocate(rec, nKind, w, pTable[i], bRetry, pBuffer) <= 0)
            break;
        // A step of more than H/4 may lead to a time signature; after the
        // first accidental it also needs a gap of more than H/8 after the
        // previous one (a font's sharps may be wider than a space).
        const bool bGap = i == 0 || w.left - left > H / 8;
        // For the first accidental the step is measured from the scan start x, later from the
        // previous accidental's left edge. If the probe finds a time signature, the accidentals
        // counted so far are dropped too.
        if (w.left - prevLeft > H / 4 && bGap && !bWideStart) {
            ShortRect probe = w;
            if (ProbeTimeSignature(rec, probe, pBuffer, stave) != 0)
                return 0;
        }
        pScan[i] = w;
        prevLeft = w.left;
        ++count;
        // The next entry becomes an empty box at this accidental's right edge. It is the start of
        // the next search, and it stays as the end mark when that search fails; after seven
        // accidentals entry 7 holds it.
        if (i + 1 < kKeyScanEntries)
            pScan[i + 1] = ShortRect{w.right, 0, w.right, 0};
    }
    return count;
}

int ReadKeySignature(const CPageRecognizer& rec, int nAfterClef, int nClefKind, ShortRect* pBoxes,
                     const StaveRecord& stave, KeyWorkRecord& work)
{
    bool retry = false;
    const std::uint8_t* sharps = KeyPositionTable(nClefKind, false, &retry);
    const std::uint8_t* flats = KeyPositionTable(nClefKind, true);
    if (!sharps || !flats)
        return 0;
    std::int16_t local[kShapeCounts];
    std::int16_t* pBuffer = work.buffer ? work.buffer : local;
    const int u = SmallUnit(rec);
    const int x = pBoxes[0].right;
    // Directly after the clef, the starts are shifted by u for certain clef kinds: sharps begin
    // earlier for kind 1, flats later for the kinds listed.
    int sharpStart = x, flatStart = x;
    if (nAfterClef == 1) {
        if (nClefKind == 1)
            sharpStart = x - u;
        if (nClefKind == 1 || nClefKind == 4 || nClefKind == 5 || nClefKind == 6 || nClefKind == 7)
            flatStart = x + u;
    }
    ShortRect s[kKeyScanEntries] = {}, f[kKeyScanEntries] = {};
    s[0] = ShortRect{std::int16_t(sharpStart), std::int16_t(kLocateSharp), std::int16_t(sharpStart), 0};
    f[0] = ShortRect{std::int16_t(flatStart), std::int16_t(kLocateFlat), std::int16_t(flatStart), 0};
    // When the key does not directly follow a clef, the scan uses a first window of about three
    // quarters of H instead of H and skips the time-signature probes.
    const bool wide = nAfterClef != 1;
    int nS = ScanKeySignature(rec, s, kLocateSharp, sharps, retry, pBuffer, stave, wide);
    int nF = ScanKeySignature(rec, f, kLocateFlat, flats, retry, pBuffer, stave, wide);
    if (nS > 0 && nF > 0) {
        // When both kinds are found, flats win only if they start at least u further left. With u
        // = 4 and sharps at 100, flats at 96 win and flats at 97 lose.
        if (f[0].left + u > s[0].left)
            nF = 0;
        else
            nS = 0;
    }
    // One count is 0 by now, so equal counts mean that neither kind was found, and pBoxes stays
    // untouched. Three sharps return 0x103.
    if (nS > nF) {
        std::copy(s, s + kKeyScanEntries, pBoxes);
        return nS | kKeyWordSharps;
    }
    if (nF > nS) {
        std::copy(f, f + kKeyScanEntries, pBoxes);
        return nF | kKeyWordFlats;
    }
    return 0;
}

// Takes the first natural from two stored segments, its left and right stems, and finds which
// accidental of the previous key it cancels. The remaining positions of that key are then searched
// one after another to the right.
int ReadCancellingNaturals(const CPageRecognizer& rec, int nClefKind, int nPreviousKey, ShortRect& box,
                           const StaveRecord& stave, KeyWorkRecord& work)
{
    const int inLeft = box.left;
    auto fail = [&]() {
        // The box is not reassigned before the last call of this, so a failure leaves an empty box
        // at the incoming left edge.
        box.left = box.right = std::int16_t((inLeft + box.left) / 2);
        return 0;
    };
    int l[5];
    if (!FiveLinesAt(rec, box.right, l) || !work.segments || work.segmentCapacity < 4)
        return fail();
    const int H = l[4] - l[0], u = SmallUnit(rec);
    std::int16_t* seg = work.segments;
    // Entry 0 holds the end index, and records of left, top, right and bottom follow from index 4.
    // The clamp keeps the walk within whole records of the buffer.
    const int end = std::clamp<int>(seg[0], 4, work.segmentCapacity - work.segmentCapacity % 4);
    int first = -1;
    for (int i = 4; i + 3 < end; i += 4)
        if (seg[i] > box.right) {
            first = i;
            break;
        }
    if (first < 0 || first + 7 >= end)
        return fail();
    std::int16_t* s1 = seg + first;
    std::int16_t* s2 = seg + first + 4;
    const int w1 = s1[2] - s1[0], w2 = s2[2] - s2[0], wMax = 2 * (u + (u + 1) / 2);
    const int apart = std::abs(s1[3] - s2[1]);
    const bool overlap = (s1[1] >= s2[1] && s1[1] <= s2[3]) || (s1[3] >= s2[1] && s1[3] <= s2[3]);
    // The stems must be thin, close together and vertically overlapping, with tops and bottoms
    // offset by at least u. For H = 64 the left stem's bottom and the right stem's top must lie 17
    // to 35 rows apart.
    if (s1[0] - box.right > 2 * (l[4] - l[1]) || w1 > wMax || w2 > wMax || 2 * w1 >= H || s2[0] - s1[2] >= H / 4 ||
        !overlap || apart <= H / 4 || apart >= H / 2 + H / 16 || std::abs(s1[1] - s2[1]) < u ||
        std::abs(s1[3] - s2[3]) < u)
        return fail();
    const int cy = (s2[1] + s1[3]) / 2;
    if (cy < l[0] - (H + (H + 4) / 8))
        return fail();
    int code = 0, best = 1 << 30;
    for (int c = 138; c >= 126; --c) {
        const int dist = std::abs(NaturalCodeY(c, l) - cy);
        if (dist < best) {
            best = dist;
            code = c;
        }
    }
    // The centre must lie within an eighth of H, about half a space, of the nearest code.
    if (best >= H / 8)
        return fail();
    const std::uint8_t* table = KeyPositionTable(nClefKind, (nPreviousKey & kKeyWordSharps) == 0);
    const int n = std::clamp(nPreviousKey & 0xFF, 0, 7);
    if (!table)
        return fail();
    int i = 0;
    // Accidentals before index i stay in force. If the first natural stands at the third of four
    // sharps, i is 2 and two accidentals are cancelled.
    while (i < n && table[i] != code)
        ++i;
    if (i >= n)
        return fail();
    box = ShortRect{s1[0], std::min(s1[1], s2[1]), s2[2], std::max(s1[3], s2[3])};
    const int firstLeft = box.left;
    const int thickness = SampleLineCount(stave.FirstSample()) > 0
                              ? stave.w[kSwColumnBlack] / SampleLineCount(stave.FirstSample())
                              : 0;
    int counted = 1;
    std::int16_t local[kShapeCounts];
    std::int16_t* pBuffer = work.buffer ? work.buffer : local;
    for (int k = i + 1; k < n; ++k) {
        const int pos = table[k];
        const int kk = std::max(0, 136 - pos);
        const int j = std::min(kk, 8) / 2;
        const int s = j > 0 ? l[j] - l[j - 1] : l[1] - l[0];
        // Turns the code into a row. Code 133 gives j = 1 and a remainder of one half space, so y
        // lies half a space below the second line.
        const int y = l[j] + FloorHalf(s * (136 - pos - 2 * j));
        const int a = H / 2 - (H + 8) / 16;
        ShortRect win{std::int16_t(box.right + 1), std::int16_t(y), std::int16_t(box.right + 1 + H / 2),
                      std::int16_t(y)};
        // A position that cannot be measured is skipped without ending the search; the next one is
        // tried from the same right edge.
        if (!InflateClipRect(rec.m_runPage.Info(), win, 0, a))
            continue;
        const ShapeCounts p = ShapeColumns(rec, win.left, win.top, win.right, win.bottom, pBuffer);
        if (p.n == 0)
            continue;
        int t = H / 4, x = 0;
        while (x < p.n && p[x] <= t)
            ++x;
        const int a1 = x;
        while (x < p.n && p[x] > t) {
            t = std::max(t, p[x] - p[x] / 4);
            ++x;
        }
        const int b1 = x;
        int t2 = std::max(H / 4, t - (t + 4) / 8);
        x = b1 + u / 2;
        while (x < p.n && p[x] <= t2)
            ++x;
        const int a2 = x;
        while (x < p.n && p[x] > t2) {
            t2 = std::max(t2, p[x] - p[x] / 4);
            ++x;
        }
        const int b2 = x;
        const int m = (win.top + win.bottom) / 2;
        auto largest = [&](int from, int to, int top, int bottom) {
            std::int16_t buf[kShapeCounts];
            return ShapeColumns(rec, win.left + from, top, win.left + to, bottom, buf).max;
        };
        ShortRect st1{std::int16_t(win.left + a1), 0, std::int16_t(win.left + b1), 0};
        // The left stem is measured upwards from the centre row and then down from its top; the
        // right stem is measured the opposite way. This follows a natural's shape, whose left stem
        // reaches higher and right stem lower.
        st1.top = std::int16_t(m - largest(a1, b1, win.top, m));
        st1.bottom = std::int16_t(st1.top + largest(a1, b1, st1.top, win.bottom));
        ShortRect st2{std::int16_t(win.left + a2), 0, std::int16_t(win.left + b2), 0};
        st2.bottom = std::int16_t(m + largest(a2, b2, m, win.bottom));
        st2.top = std::int16_t(st2.bottom - largest(a2, b2, win.top, st2.bottom));
        // Relies on the rectangle's four values lying in the order of a segment record. The two
        // records are overwritten before the tests below, so refused stems replace them as well.
        std::copy(&st1.left, &st1.left + 4, s1);
        std::copy(&st2.left, &st2.left + 4, s2);
        const int drop = st1.bottom - st2.top;
        const int dTop = st2.top - st1.top, dBottom = st2.bottom - st1.bottom;
        if (IsRectEmpty16(st1) || IsRectEmpty16(st2) || st1.left - box.right >= H / 2 ||
            st2.left - st1.right >= H / 4 || st1.right - st1.left >= t2 || st2.right - st2.left >= t2 ||
            drop <= H / 4 || drop >= H / 2 + thickness / 2 || dTop < u || dBottom < u || dTop + dBottom <= 2 * u)
            continue;
        box = ShortRect{st1.left, st1.top, st2.right, st2.bottom};
        ++counted;
    }
    box.left = std::int16_t(firstLeft);
    // More than half of the expected naturals must be found: of four, three are enough and two
    // give 0. The box spans the naturals found even when this returns 0.
    return n - i < 2 * counted ? n - i : 0;
}

} // namespace bv
