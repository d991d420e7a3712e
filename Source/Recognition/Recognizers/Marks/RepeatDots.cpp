// Compaction of the barline blocks, and repeat dots beside pairs of close
// lines.
#include "Recognition/PageStructure/BarlineCommon.h"

namespace bv {

namespace {

int KindOf(const BarlineEntry& entry) { return entry.v[kBvKind]; }
bool Thick(const BarlineEntry& entry) { return (KindOf(entry) & 6) == kBarThick; }
bool Thin(const BarlineEntry& entry) { return (KindOf(entry) & 6) == kBarThin; }

// Columns [from, to) of a zone beside a line: outward of e over the given
// length, right (side +1) or left (side -1) of it.
void Outward(int e, int nSide, int length, int& from, int& to)
{
    if (nSide > 0) {
        from = e;
        to = e + length;
    } else {
        from = e - length + 1;
        to = e + 1;
    }
}

} // namespace

bool FindRepeatDots(CPageRecognizer& rec, BarlineEntry* pEntry, int nSide, int nMask)
{
    const StaveRecord& st = rec.m_pStaveList->records[rec.m_pStaveList->current];
    const int u = rec.m_nSmallUnit, T = st.w[kSwColumnBlack];
    std::int16_t* buf = rec.m_barlineTest;
    // 1. The edge moved outward.
    const int h = std::max(1, u / 2);
    const int e = nSide > 0 ? pEntry->v[kBvRight] + h : pEntry->v[kBvLeft] - h;
    LinesAtX lines{};
    int staffTop, staffBottom;
    if (!StaffEndsAt(rec, e, staffTop, staffBottom, &lines) || SampleLineCount(lines.w) < 5)
        return false;
    const std::int32_t* y = lines.w + 2;
    const int y0 = y[0], y4 = y[4];
    // 2. Clear margin: columns from the line outward at or below the
    // zone's mean.
    int from, to;
    if (nSide > 0) {
        from = e + 1;
        to = e + 5 * u + 1;
    } else {
        from = e - 5 * u;
        to = e;
    }
    const Counts clear = Columns16(rec, from, y0, to, y4, buf);
    if (clear.n == 0)
        return false;
    int margin = 0;
    if (nSide > 0)
        while (margin < clear.n && clear.c[margin] <= clear.mean)
            ++margin;
    else
        while (margin < clear.n && clear.c[clear.n - 1 - margin] <= clear.mean)
            ++margin;
    // 3. Dot zone: nothing as tall as most of the staff.
    const int l = std::max(2 * u, margin + u);
    Outward(e, nSide, l, from, to);
    const int staffHeight = y4 - y0;
    if (Columns16(rec, from, y0, to, y4, buf).max > staffHeight - staffHeight / 4)
        return false;
    // 4. Middle zone.
    if (nSide > 0) {
        from = e;
        to = e + l;
    } else {
        from = e - 6 * u;
        to = e - 3 * u;
    }
    if (Columns16(rec, from, y[1], to, y[3], buf).max > (y[3] - y[1]) - u + (u + 2) / 4)
        return false;
    // 5. The four spaces: empty outside, a dot in spaces 1 and 2.
    const BarlineEntry& other = pEntry[-nSide];
    const int A = std::abs(pEntry->v[kBvLeft] - other.v[kBvLeft]) > 3 * u ? 5 * u : 4 * u;
    Outward(e, nSide, A, from, to);
    const int w = std::max(u, std::min(u + u / 2, T / 2));
    for (int j = 0; j < 4; ++j) {
        int top = y[j] + u + u / 2, bottom = y[j + 1] - u - u / 2;
        if (bottom - top < u) {
            top = y[j] + u;
            bottom = y[j + 1] - u;
        }
        if (bottom - top < u) {
            top -= (u + 2) / 4;
            bottom += (u + 2) / 4;
        }
        const Counts rows = Rows16(rec, from, top, to, bottom, buf);
        const int rowMin = rows.min, rowMax = rows.max;
        const Counts cols = Columns16(rec, from, top, to, bottom, buf);
        const int colMin = cols.min, colMax = cols.max;
        if (j == 0 || j == 3) {
            if (!(rowMax < w || colMax < w))
                return false;
        } else if (!(rowMax >= w || colMax >= w || (rowMax >= u && rowMin <= u / 2) ||
                     (colMax >= u && colMin <= u / 2))) {
            return false;
        }
    }
    // 6. Separate dots: the dots' column ends at G; a dark column through
    // a whole space there is one stroke, not two dots.
    if ((nMask & 2) && nSide > 0) {
        const Counts walk = Columns16(rec, e, y[1], e + A + 2 * u, y[3], buf);
        if (walk.n > 2) {
            auto rise = [&walk](int i) { return walk.c[i] >= (walk.c[i - 1] + walk.c[i - 2]) / 2; };
            // Past the rise into the dot, down its fall, to the next rise.
            int i = 2;
            while (i < walk.n && rise(i))
                ++i;
            while (i < walk.n && !rise(i))
                ++i;
            const int G = walk.lo + i - 2;
            const int m = u > 6 ? (u + 1) / 2 : 3;
            for (int j = 1; j <= 2; ++j) {
                const int spaceHeight = y[j + 1] - y[j];
                const int colMax = Columns16(rec, e, y[j], G, y[j + 1], buf).max;
                const Counts rows = Rows16(rec, e, y[j], G, y[j + 1], buf);
                if (rows.n > 0 && colMax > spaceHeight - m && rows.min > 0)
                    return false;
            }
        }
    }
    // 7.
    pEntry->v[kBvKind] = std::int16_t(pEntry->v[kBvKind] | kBarRepeatDots);
    return true;
}

void PairBarlines(CPageRecognizer& rec)
{
    StaveList* list = rec.m_pStaveList;
    if (!list || !rec.m_pBarlines)
        return;
    const int u = rec.m_nSmallUnit;
    const int staves = std::clamp(list->count, 0, kMaxStaves);
    for (int g = 0; g < staves; ++g) {
        list->current = g;
        BarlineEntry* block = BarlineBlock(rec.m_pBarlines, g);
        // 1. Compaction.
        const int end = std::clamp<int>(block[0].v[kBhEnd], 1, kBarlineEntriesPerStave);
        int count = 1;
        for (int k = 1; k < end; ++k)
            if (KindOf(block[k]) != 0)
                block[count++] = block[k];
        for (int k = count; k < end; ++k)
            block[k] = BarlineEntry{};
        block[0].v[kBhEnd] = std::int16_t(count);
        // 2. Close pairs.
        for (int i = 2; i < count; ++i) {
            const int c = block[i].v[kBvLeft], d = block[i - 1].v[kBvLeft];
            if (c - d >= 8 * u)
                continue;
            BarlineEntry& p = block[i - 1];
            BarlineEntry& q = block[i];
            if (Thick(p) && Thin(q)) {
                FindRepeatDots(rec, &q, +1, 6);
            } else if (Thin(p) && Thick(q)) {
                FindRepeatDots(rec, &p, -1, 6);
            } else if (Thick(p) && Thick(q)) {
                FindRepeatDots(rec, &q, +1, 4);
                FindRepeatDots(rec, &p, -1, 4);
            } else if (Thin(p) && Thin(q) && c - d < 4 * u + u / 2) {
                FindRepeatDots(rec, &q, +1, 2);
                FindRepeatDots(rec, &p, -1, 2);
            }
            // Thin + thick + thin is two pairs; otherwise the next line
            // belongs to this pair's barline.
            if (i < count - 1 && !(Thick(q) && Thin(block[i + 1])))
                ++i;
        }
    }
}

} // namespace bv
