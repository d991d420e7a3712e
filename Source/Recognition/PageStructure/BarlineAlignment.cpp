// The barline columns of a system made to agree over its staves, turned
// into the measure boundaries of the page and into barline items with the
// score's barline kinds.
#include "Recognition/PageStructure/BarlineCommon.h"
#include "Recognition/PageResult/RecogPageResult.h"
#include "Score/Chunks/FrameChunks.h"

#include <cstdlib>
#include <vector>

namespace bv {

namespace alignbar {

// Entry 0 is a header whose kBhEnd field holds one past the last used index, so lines sit at 1 to
// Count - 1. An empty block gives 1, which keeps loops that start at 1 from running, and the clamp
// keeps a bad field inside the array.
int Count(const BarlineEntry* block)
{
    return std::clamp<int>(block[0].v[kBhEnd], 1, kBarlineEntriesPerStave);
}

// Inserts entry at w (the later ones move up); false, changing nothing,
// when the block already holds 149 entries.
bool InsertEntry(BarlineEntry* block, int w, const BarlineEntry& entry)
{
    const int n = Count(block);
    // Index 0 is refused because it would overwrite the header; w equal to n is allowed and
    // appends.
    if (n >= kBarlineEntriesPerStave || w < 1 || w > n)
        return false;
    // Runs from the top down so that no entry is overwritten before it is copied. With n = 4 and w
    // = 2, slot 3 goes to 4 and slot 2 to 3, and the end becomes 5.
    for (int k = n; k > w; --k)
        block[k] = block[k - 1];
    block[w] = entry;
    block[0].v[kBhEnd] = std::int16_t(n + 1);
    return true;
}

// Closes the gap from below, clears the freed last slot and lowers the end by one. An index
// outside the used entries changes nothing, so callers may pass a column the stave lacks.
void RemoveEntry(BarlineEntry* block, int w)
{
    const int n = Count(block);
    if (w < 1 || w >= n)
        return;
    for (int k = w; k + 1 < n; ++k)
        block[k] = block[k + 1];
    block[n - 1] = BarlineEntry{};
    block[0].v[kBhEnd] = std::int16_t(n - 1);
}

// The systems as (first stave, stave count).
std::vector<std::pair<int, int>> Systems(const CPageRecognizer& rec, const CRecogPageResult* pResult)
{
    std::vector<std::pair<int, int>> out;
    const int count = std::clamp(rec.m_pStaveList->count, 0, kMaxStaves);
    // The page's own grouping wins when it has systems. Otherwise the stave records are chained by
    // a flag.
    if (pResult && pResult->SystemCount() > 0) {
        const PageSystemList* pSystems = pResult->GetPageSystems();
        int first = 0;
        for (int i = 0; i < pSystems->SystemCount(); ++i) {
            const int n = int(pSystems->GetSystem(i)->staves.size());
            // A page system may hold more staves than there are records, so it is cut to what
            // remains. first still advances by the full n, which makes later systems drop out.
            const int o = std::min(n, count - first);
            if (o > 0)
                out.emplace_back(first, o);
            first += n;
        }
        return out;
    }
    for (int f = 0; f < count;) {
        int e = f + 1;
        // Bit 4 in a record joins the next stave to it. Three records with the bits 4, 0, 0 give
        // the systems (0, 2) and (2, 1).
        while (e < count && (rec.m_pStaveList->records[e - 1].w[kSwSystem] & 4))
            ++e;
        out.emplace_back(f, e - f);
        f = e;
    }
    return out;
}

// Walks the columns from left to right and edits the staves' blocks in place, until entry w means
// the same barline in each of them. o must be at least 1, since the mean gap is divided by it;
// Systems returns no empty system.
void AlignSystem(CPageRecognizer& rec, int f, int o)
{
    const int u = rec.m_nSmallUnit;
    std::vector<BarlineEntry*> blocks;
    for (int j = f; j < f + o; ++j)
        blocks.push_back(BarlineBlock(rec.m_pBarlines, j));
    // Counted afresh on each pass, because the loop below inserts and removes entries.
    auto largest = [&] {
        int m = 1;
        for (BarlineEntry* b : blocks)
            m = std::max(m, Count(b));
        return m;
    };
    // 2.
    const int E = std::max(5 * u, (o / 2 + o / 4) * u);
    // Staves needed to keep a column: 2 of 4, or 5 of 8. For 2 or 3 staves this gives only 1,
    // which is why the test further down also asks for two.
    const int q = (o + o / 4) / 2;
    // 3.
    for (int w = 1; w < largest();) {
        int B = 0, D = 0, G = 0, runB = 0;
        bool any = false, anyD = false;
        for (BarlineEntry* b : blocks) {
            if (w >= Count(b))
                continue;
            const int left = b[w].v[kBvLeft];
            runB = any ? std::min(runB, left) : left;
            any = true;
            if (w > 1) {
                // Measured from the leftmost x found so far, not from this stave's own line, so D
                // is the column's smallest distance to the one before.
                const int dist = std::abs(runB - b[w - 1].v[kBvLeft]);
                D = anyD ? std::min(D, dist) : dist;
                anyD = true;
                G += left - b[w - 1].v[kBvRight];
            }
        }
        B = runB;
        // About half the mean gap to the column before. For two staves with gaps adding up to 40,
        // it is (43 / 2) / 2 = 10.
        const int h = ((G + o + 1) / 2) / o;
        int i = 0;
        bool missing = false;
        // A stave whose entry w lies E or more from B has no entry in this
        // column either: the entry is the next column's.
        for (BarlineEntry* b : blocks) {
            if (w < Count(b) && std::abs(b[w].v[kBvLeft] - B) < E)
                ++i;
            else
                missing = true;
        }
        // 3.3 Too few staves agree, or the column crowds the one before.
        if (i < q || (o > 1 && i < 2) || (anyD && D < E && E / 2 < h)) {
            // Closeness to the column before is not enough to lose a column: the mean gap must
            // also be wide, so evenly close lines such as a double bar stay. Entries further right
            // than E are left for the next column.
            for (BarlineEntry* b : blocks)
                if (w < Count(b) && std::abs(b[w].v[kBvLeft] - B) < E)
                    RemoveEntry(b, w);
            // w stays, because the following entries have moved down into it.
            continue;
        }
        // 3.4 Staves without the line get it at the common x.
        if (missing) {
            for (int j = 0; j < o; ++j) {
                BarlineEntry* b = blocks[std::size_t(j)];
                const bool has = w < Count(b);
                if (has && std::abs(b[w].v[kBvLeft] - B) < E)
                    continue;
                // The new line is u wide at the column's x. A displaced entry lends its rows and
                // kind, then moves to w + 1 and is judged with the next column.
                BarlineEntry entry{};
                entry.v[kBvLeft] = std::int16_t(B);
                entry.v[kBvRight] = std::int16_t(B + u);
                if (has) {
                    entry.v[kBvTop] = b[w].v[kBvTop];
                    entry.v[kBvBottom] = b[w].v[kBvBottom];
                    entry.v[kBvKind] = b[w].v[kBvKind];
                } else {
                    // Nothing displaced: the stave's lines widened by u, and
                    // no kind of its own (the vote gives it the column's).
                    LinesAtX lines{};
                    lines.w[0] = B;
                    GetStaveLinesAt(lines, rec.m_pStaveList->records[f + j]);
                    const int n = SampleLineCount(lines.w);
                    entry.v[kBvTop] = std::int16_t(n > 0 ? lines.w[2] - u : 0);
                    entry.v[kBvBottom] = std::int16_t(n > 0 ? lines.w[2 + n - 1] + u : 0);
                }
                // The index is held to the block's end, the highest place InsertEntry accepts. A
                // full block refuses the line, and the counts then differ until step 4.
                InsertEntry(b, std::min(w, Count(b)), entry);
            }
            ++w;
            continue;
        }
        // 3.5 A column at the page's edge.
        if (B <= 0) {
            for (BarlineEntry* b : blocks)
                RemoveEntry(b, w);
            continue;
        }
        ++w;
    }
    // 4. Equal counts.
    int smallest = kBarlineEntriesPerStave;
    // Cutting each block to the shortest count lets the vote below index the same column in each
    // stave.
    for (BarlineEntry* b : blocks)
        smallest = std::min(smallest, Count(b));
    for (BarlineEntry* b : blocks)
        b[0].v[kBhEnd] = std::int16_t(smallest);
    // 5. Kind vote per column.
    for (int w = 1; w < smallest; ++w) {
        // Bits 4 and 8 are masked out of the vote, as they belong to the single stave. On a tie
        // the lower kind wins, because a later one must have strictly more votes.
        int votes[256] = {};
        for (BarlineEntry* b : blocks)
            ++votes[b[w].v[kBvKind] & ~12 & 0xFF];
        int V = 0;
        for (int k = 1; k < 256; ++k)
            if (votes[k] > votes[V])
                V = k;
        // Kinds 1, 1 and 6 vote as 1, 1 and 2, so V is 1. The third stave keeps its bit 4 and ends
        // as 5.
        for (BarlineEntry* b : blocks)
            b[w].v[kBvKind] = std::int16_t((b[w].v[kBvKind] & 0xCC) | V);
    }
}

// The code of a group of one to three lines (left to right); -1 when a
// pair or triple matches no row.
int GroupCode(const BarlineEntry* const* lines, int n, int u)
{
    auto thick = [](const BarlineEntry* e) { return (e->v[kBvKind] & kBarThick) != 0; };
    // An entry with both the thin and the thick bit counts as thick, so the two tests exclude each
    // other.
    auto thin = [](const BarlineEntry* e) { return (e->v[kBvKind] & (kBarThin | kBarThick)) == kBarThin; };
    auto dots = [](const BarlineEntry* e) { return (e->v[kBvKind] & kBarRepeatDots) != 0; };
    if (n == 1)
        return lines[0]->v[kBvKind] & (kBarThin | kBarThick) ? 129 : 128;
    if (n == 2) {
        const BarlineEntry *a = lines[0], *b = lines[1];
        if (thick(a) && thin(b))
            return dots(b) ? 136 : 131;
        if (thin(a) && thick(b))
            return dots(a) ? 137 : 132;
        if (thick(a) && thick(b)) {
            // Dots on both sides must be tested first, since either single test would also match
            // them.
            if (dots(a) && dots(b))
                return 145;
            if (dots(a))
                return 144;
            if (dots(b))
                return 143;
            return 131;
        }
        // Two thin lines form a pair only when the space between them is under four and a half u,
        // which is 18 pixels for u = 4. Dots count only when both lines have them.
        if (thin(a) && thin(b) && b->v[kBvLeft] - a->v[kBvRight] < 4 * u + u / 2)
            return dots(a) && dots(b) ? 139 : 131;
        return -1;
    }
    if (thin(lines[0]) && thick(lines[1]) && thin(lines[2]))
        return 140;
    return -1;
}

// Boundary at [g + L, g + R) with the rows of the given entry, widened to
// 2 u when narrower.
BarlineEntry Boundary(int g, int L, int R, const BarlineEntry& rows, int u)
{
    if (R - L < 2 * u) {
        const int k = (2 * u - (R - L) + 1) / 2;
        L = L - u - k;
        R = R + k;
    }
    BarlineEntry out{};
    // L and R are offsets from g, normally the stave's left edge, and become page x again here.
    out.v[kBvLeft] = std::int16_t(g + L);
    out.v[kBvTop] = rows.v[kBvTop];
    out.v[kBvRight] = std::int16_t(g + R);
    out.v[kBvBottom] = rows.v[kBvBottom];
    out.v[kBvKind] = rows.v[kBvKind];
    return out;
}

} // namespace alignbar
using namespace alignbar;

// pResult may be null; the systems then come from the stave records alone.
void AlignBarlineColumns(CPageRecognizer& rec, CRecogPageResult* pResult)
{
    if (!rec.m_pStaveList || !rec.m_pBarlines)
        return;
    for (const auto& [f, o] : Systems(rec, pResult))
        AlignSystem(rec, f, o);
}

// Aligns the columns first, then rewrites each block in place: d is the slot to write next and e -
// 1 the entry to read next. d never passes e - 1, so unread lines are not overwritten. It returns
// 1 even when there is nothing to align.
int AlignSystemBarlines(CPageRecognizer& rec, CRecogPageResult& result)
{
    if (!rec.m_pStaveList || !rec.m_pBarlines)
        return 1;
    if (rec.m_pBarlineItems)
        rec.m_pBarlineItems->SetPageResult(&result);
    // 1.
    AlignBarlineColumns(rec, &result);
    const int u = rec.m_nSmallUnit;
    const int staveCount = std::clamp(rec.m_pStaveList->count, 0, kMaxStaves);
    // 2.
    int f = 0;
    result.ResetCursor(0);
    while (result.StepSystem(0, kCursorNext)) {
        const PageSystem* pSystem = result.CurrentSystem(0);
        // f is the record index of the system's first stave. Records are taken to follow the
        // page's systems in order, so f must grow by n with each step of the cursor, which this
        // loop moves in slot 0.
        const int n = std::min(int(pSystem->staves.size()), staveCount - f);
        if (n <= 0)
            break;
        std::vector<BarlineEntry*> blocks;
        std::vector<const PageStave*> page;
        for (int j = 0; j < n; ++j) {
            blocks.push_back(BarlineBlock(rec.m_pBarlines, f + j));
            page.push_back(pSystem->staves[std::size_t(j)].get());
        }
        auto leftEnd = [&](int j) { return rec.m_pStaveList->records[f + j].w[kSwLeft]; };
        BarlineEntry* bf = blocks[0];
        const int countF = Count(bf);
        int d = 1, e = 2;
        // 2.1 Leading columns left of the staves.
        for (;;) {
            if (d >= countF)
                break;
            bool leading = false;
            // One stave with a line ending more than 2 u before its left end is enough to make the
            // column a leading one.
            for (int j = 0; j < n; ++j)
                if (d < Count(blocks[std::size_t(j)]) &&
                    leftEnd(j) - blocks[std::size_t(j)][d].v[kBvRight] > 2 * u)
                    leading = true;
            if (!leading)
                break;
            // Leading columns keep their slots; the first index after them is then stored in each
            // header.
            ++d;
            ++e;
        }
        // 2.2
        for (BarlineEntry* b : blocks)
            b[0].v[kBhOpenBelow] = std::int16_t(d);
        // 2.3 The opening line.
        if (countF > 1 && d < countF && bf[1].v[kBvLeft] - leftEnd(0) < 4 * u) {
            for (int j = 0; j < n; ++j) {
                BarlineEntry* b = blocks[std::size_t(j)];
                if (Count(b) < 2 || d >= Count(b))
                    continue;
                // The boundary starts at the stave's left edge, not at the line found. With u = 2,
                // a line from 100 to 104 on a stave starting at 98 becomes 98 to 103.
                const int g = page[std::size_t(j)]->rect.left;
                const int w = b[d].v[kBvRight] - b[d].v[kBvLeft];
                b[d] = Boundary(g, 0, w + 1, b[1], u);
            }
            ++d;
            ++e;
        }
        // 2.4 Columns close to the one before stay where they are (the
        // first column has none before it).
        while (d > 1 && d < countF) {
            int m = 0, c = 0;
            for (BarlineEntry* b : blocks) {
                if (d >= Count(b))
                    continue;
                const int gap = std::abs(b[d].v[kBvLeft] - b[d - 1].v[kBvRight]);
                m = std::max(m, gap);
            }
            for (BarlineEntry* b : blocks)
                if (d < Count(b) && std::abs(b[d].v[kBvLeft] - b[d - 1].v[kBvRight]) >= 3 * u)
                    ++c;
            // A column is clear of the one before when one stave shows a gap of 5 u, or enough
            // staves show 3 u. For four staves (4 + 2) / 4 is 1, so two of them must reach 3 u.
            if (m >= 3 * u && (m >= 5 * u || c > (n + 2) / 4))
                break;
            ++d;
            ++e;
        }
        // 2.5 Groups of close lines become boundaries.
        int code = 0;
        while (e < countF) {
            bool wide = false, itemAdded = false;
            int advance = 0;
            const int d0 = d;
            for (int j = 0; j < n; ++j) {
                BarlineEntry* b = blocks[std::size_t(j)];
                const int cnt = Count(b);
                const int ee = e + advance;
                if (ee >= cnt)
                    continue;
                // Tells whether each line from a to z starts less than 8 u after its neighbour.
                auto close = [&](int a, int z) {
                    for (int k = a; k < z; ++k)
                        if (b[k + 1].v[kBvLeft] - b[k].v[kBvLeft] >= 8 * u)
                            return false;
                    return true;
                };
                int first = ee - 1, last = ee - 1, lineCount = 1;
                int cur = ee;
                if (cur >= 3 && cur + 1 < cnt && close(cur - 1, cur + 1)) {
                    ++advance;
                    cur = e + advance;
                }
                if (cur >= 3 && cur < cnt && close(cur - 2, cur)) {
                    first = cur - 2;
                    last = cur;
                    lineCount = 3;
                } else if (cur < cnt && b[cur].v[kBvLeft] - b[cur - 1].v[kBvLeft] < 8 * u) {
                    first = cur - 1;
                    last = cur;
                    lineCount = 2;
                } else {
                    first = last = cur - 1;
                }
                if (lineCount > 1)
                    wide = true;
                const BarlineEntry* lines[3] = {&b[first], lineCount > 1 ? &b[first + 1] : nullptr,
                                                lineCount > 2 ? &b[first + 2] : nullptr};
                // A group that matches no row leaves code unchanged, so the code of the last
                // matching stave or group is used, or 0 when the system has had none.
                const int got = GroupCode(lines, lineCount, u);
                if (got >= 0)
                    code = got;
                const int g = page[std::size_t(j)]->rect.left;
                const int groupLeft = b[first].v[kBvLeft], groupRight = b[last].v[kBvRight];
                // Only the first stave that has the group adds an item, placed by the group's left
                // edge relative to that stave.
                if (!itemAdded && rec.m_pBarlineItems) {
                    rec.m_pBarlineItems->AddBarline(f, CRect(groupLeft - g, 0, 0, 0), 0, BarlineKindFromSymbol(code));
                    itemAdded = true;
                }
                // This is the middle line of three, the left one of two, or the single line
                // itself. Its rows and kind pass to the boundary.
                const BarlineEntry rows = b[cur - 1];
                b[d0] = Boundary(g, groupLeft - g, groupRight - g, rows, u);
            }
            ++d;
            // e skips the lines used while d moves one slot. On a single stave with e = 3, a
            // triple uses entries 2 to 4 and e becomes 6, so entry 5 is read next.
            e += (wide ? 2 : 1) + advance;
        }
        // 2.6 The end line.
        if (e == countF) {
            // One line is still unread here. Had a pair or triple taken the last line, e would be
            // past countF and this part would be skipped.
            for (int j = 0; j < n; ++j) {
                BarlineEntry* b = blocks[std::size_t(j)];
                if (e - 1 >= Count(b))
                    continue;
                BarlineEntry end = b[e - 1];
                const PageRect16& r = page[std::size_t(j)]->rect;
                const int edge = r.right, H = r.bottom - r.top;
                if (std::abs(edge - end.v[kBvRight]) < H / 8) {
                    const int half = (end.v[kBvRight] - end.v[kBvLeft]) / 2;
                    end.v[kBvLeft] = std::int16_t(edge - half);
                    end.v[kBvRight] = std::int16_t(edge + half);
                }
                b[d] = end;
            }
            for (BarlineEntry* b : blocks)
                b[0].v[kBhEnd] = std::int16_t(std::min(d + 1, kBarlineEntriesPerStave));
        } else {
            // d is the next free slot, so it is itself the end value. Old entries above it stay in
            // memory but no longer count.
            for (BarlineEntry* b : blocks)
                b[0].v[kBhEnd] = std::int16_t(std::min(d, kBarlineEntriesPerStave));
        }
        f += n;
    }
    // 3.
    CheckOpeningBarlines(rec, result);
    return 1;
}

// Works on the finished boundaries, so it must run after the blocks are rewritten. The stave list
// and barline blocks must exist; AlignSystemBarlines has tested both before calling.
void CheckOpeningBarlines(CPageRecognizer& rec, CRecogPageResult& result)
{
    const int u = rec.m_nSmallUnit;
    const int count = std::clamp(rec.m_pStaveList->count, 0, kMaxStaves);
    const PageSystemList* pSystems = result.GetPageSystems();
    if (!pSystems)
        return;
    // 1. An opening line where the first entry stands far right.
    for (int k = 0; k < count; ++k) {
        // k runs over the staves of the whole page, which matches the numbering of the records. A
        // record without a page stave is passed over.
        const PageStave* pStave = pSystems->StaveByNumber(k);
        BarlineEntry* b = BarlineBlock(rec.m_pBarlines, k);
        if (!pStave || Count(b) < 2)
            continue;
        // A sixth of an inch, or 50 pixels at 300 dpi.
        if (b[1].v[kBvLeft] - pStave->rect.left > rec.m_nDpi / 6) {
            const int x = rec.m_pStaveList->records[k].w[kSwLeft];
            // The added line borrows the rows and kind of the first entry, and its x comes from
            // the stave record's left end.
            BarlineEntry entry = b[1];
            entry.v[kBvLeft] = std::int16_t(x);
            entry.v[kBvRight] = std::int16_t(x + u);
            // The stored index moves up with the entries, but only if the insertion took place; a
            // full block stays as it was.
            if (InsertEntry(b, 1, entry))
                b[0].v[kBhOpenBelow] = std::int16_t(b[0].v[kBhOpenBelow] + 1);
        }
    }
    // 2. An opening line with a line right behind it goes.
    for (int k = 0; k < count; ++k) {
        const PageStave* pStave = pSystems->StaveByNumber(k);
        BarlineEntry* b = BarlineBlock(rec.m_pBarlines, k);
        // More than two counted slots means that at least two lines exist, so one remains as the
        // opening line after the removal.
        if (pStave && Count(b) > 2 && b[2].v[kBvLeft] - pStave->rect.left < 4 * u)
            RemoveEntry(b, 1);
    }
}

} // namespace bv
