/*
 * Looks up where a stave's lines lie at a column and turns the staff tables into text.
 * GetStaveLinesAt does the lookup by interpolating between two neighbouring samples; StaveEdgesAt
 * and GetCurrentStaveLinesAt are built on it. The text functions walk the same records, and
 * StaveListView reads them through a pointer to the list pointer, so it sees whatever list is
 * current at the time of the call. Counts read from the tables are clamped before they bound a
 * loop or an index.
 */
#include "StaveList.h"

#include <algorithm>
#include <cstring>
#include <sstream>

namespace bv {

bool StaveEdgesAt(const StaveRecord& stave, int x, int& top, int& bottom)
{
    LinesAtX lines{};
    lines.w[0] = x;
    GetStaveLinesAt(lines, stave);
    // The line count decides, not the return value of GetStaveLinesAt, which is also 0 when an end
    // sample was copied successfully.
    const int n = SampleLineCount(lines.w);
    if (n <= 0)
        return false;
    top = lines.w[2];
    bottom = lines.w[2 + n - 1];
    return true;
}

int GetStaveLinesAt(LinesAtX& lines, const StaveRecord& stave)
{
    const int n = stave.SampleCount();
    const int x = lines.w[0];
    if (n == 0) {
        std::fill(lines.w + 1, lines.w + kSampleWords, 0);
        return 0;
    }
    if (x <= stave.w[kSwLeft] || n == 1) {
        std::memcpy(lines.w, stave.Sample(0), sizeof lines.w);
        return 0;
    }
    if (x >= stave.w[kSwRight]) {
        std::memcpy(lines.w, stave.Sample(n - 1), sizeof lines.w);
        return 0;
    }
    int k = 0;
    // Stopping at n - 2 keeps sample k + 1 inside the record even if the x words are out of order.
    while (k < n - 2 && stave.Sample(k + 1)[0] < x)
        ++k;
    const std::int32_t* a = stave.Sample(k);
    const std::int32_t* b = stave.Sample(k + 1);
    const int count = SampleLineCount(a);
    lines.w[1] = count;
    for (int i = 0; i < count; ++i) {
        const std::int64_t dx = std::int64_t(b[0]) - a[0];
        // Linear between the two samples, the step rounded toward zero: y 50 at x 100 and y 60 at
        // x 300 give 50 + 50 * 10 / 200 = 52 at x 150. Equal x words take the left sample's row
        // instead of dividing by zero.
        lines.w[2 + i] = dx == 0 ? a[2 + i] : std::int32_t(a[2 + i] + (std::int64_t(x) - a[0]) * (b[2 + i] - a[2 + i]) / dx);
    }
    for (int i = count; i < kMaxSampleLines; ++i)
        lines.w[2 + i] = 0;
    lines.w[kSampleWords - 1] = a[kSampleWords - 1];
    return 1;
}

// A return of 0 is ambiguous: without a valid current stave the lines stay untouched, while at a
// stave end they have been filled.
int GetCurrentStaveLinesAt(StaveList* const* ppList, LinesAtX& lines)
{
    const StaveList* list = ppList ? *ppList : nullptr;
    if (!list || list->current < 0 || list->current >= std::min(list->count, kMaxStaves))
        return 0;
    return GetStaveLinesAt(lines, list->records[list->current]);
}

std::string LongRunTableText(const LongRunTable& table)
{
    std::ostringstream out;
    out << "header";
    for (int i = 0; i < kLongRunWords; ++i)
        out << ' ' << table.w[i];
    out << '\n';
    // The header word is one more than the number of runs, so 4 prints runs 1 to 3.
    const int n = std::clamp<int>(table.w[kLrCount] - 1, 0, kMaxLongRuns);
    for (int k = 1; k <= n; ++k) {
        out << "run " << k;
        for (int i = 0; i < kLongRunWords; ++i)
            out << ' ' << table.Run(k)[i];
        out << '\n';
    }
    return out.str();
}

std::string StaveRecordText(const StaveRecord& stave)
{
    std::ostringstream out;
    out << "words";
    for (int i = 0; i < kFirstSampleWord; ++i)
        out << ' ' << stave.w[i];
    out << '\n';
    for (int k = 0; k < stave.SampleCount(); ++k) {
        const std::int32_t* s = stave.Sample(k);
        out << "sample " << k << " x " << s[0] << " lines " << s[1] << " ys";
        for (int i = 0; i < SampleLineCount(s); ++i)
            out << ' ' << s[2 + i];
        out << " last " << s[kSampleWords - 1] << '\n';
    }
    return out.str();
}

std::string StaveListText(const StaveList& list)
{
    std::ostringstream out;
    out << "staves " << list.count << " skew " << list.skew << '\n';
    for (int i = 0; i < std::clamp(list.count, 0, kMaxStaves); ++i)
        out << "stave " << i << '\n' << StaveRecordText(list.records[i]);
    return out.str();
}

int StaveListView::GetStaveCount() const
{
    const StaveList* list = m_ppList ? *m_ppList : nullptr;
    return list ? std::clamp(list->count, 0, kMaxStaves) : 0;
}

StaveSample StaveListView::SampleOf(const std::int32_t* pSample) const
{
    StaveSample sample;
    sample.x = pSample[0];
    sample.lineYs.assign(pSample + 2, pSample + 2 + SampleLineCount(pSample));
    return sample;
}

StaveSample StaveListView::GetFirstSample(int nStave) const
{
    // A null list counts as zero staves, so this range test also guards the dereference below.
    if (nStave < 0 || nStave >= GetStaveCount())
        return {};
    return SampleOf((*m_ppList)->records[nStave].FirstSample());
}

StaveSample StaveListView::GetLastSample(int nStave) const
{
    if (nStave < 0 || nStave >= GetStaveCount())
        return {};
    return SampleOf((*m_ppList)->records[nStave].LastSample());
}

} // namespace bv
