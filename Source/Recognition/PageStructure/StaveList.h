// The page's stave list and the long-run table of staff detection: the
// fixed word layouts later passes read, the line lookup at an x, the
// read-only stave view the text engines take, and stable text dumps.
#pragma once

#include "Recognition/ocr/TextOcr.h"

#include <cstdint>
#include <string>

namespace bv {

constexpr int kMaxStaves = 36;
constexpr int kStaveRecordWords = 159;
constexpr int kMaxSamples = 9;
constexpr int kMaxSampleLines = 12;
constexpr int kSampleWords = 15;
constexpr int kFirstSampleWord = 24;

// StaveRecord words.
enum StaveWord : int
{
    kSwSystem = 0,      // 2 left stroke, 4 continues with next, 8 continues previous
    kSwClosing = 1,     // 2 closing barline, 4/8 joined next/previous, 0x10 group
    kSwBarlineFlags = 2,
    kSwBracket = 3,
    kSwLeftStroke = 4,  // 8 reaches the stave below, 4 the stave above
    kSwBrace = 5,
    kSwColumnBlack = 7,
    kSwSpacing = 8,
    kSwDrift = 9,
    kSwLeft = 10,
    kSwRight = 11,
    kSwLeftOffset = 12,
    kSwRightOffset = 13,
    kSwEndsAligned = 14,
    kSwRightStroke = 17, // x where the closing stroke begins, 0 when none
    kSwRightStrokeEnd = 18,
    kSwSampleCount = 19,
    kSwSplit = 20,       // 1/2/4 left part, first, last; 0x10/0x20/0x40 right part
    kSwOssia = 23,
};

struct StaveRecord
{
    std::int32_t w[kStaveRecordWords];

    std::int32_t* Sample(int k) { return w + kFirstSampleWord + kSampleWords * k; }
    const std::int32_t* Sample(int k) const { return w + kFirstSampleWord + kSampleWords * k; }
    int SampleCount() const { return w[kSwSampleCount] < 0 ? 0 : (w[kSwSampleCount] > kMaxSamples ? kMaxSamples : w[kSwSampleCount]); }
    const std::int32_t* FirstSample() const { return Sample(0); }
    const std::int32_t* LastSample() const { return Sample(SampleCount() > 0 ? SampleCount() - 1 : 0); }
};

// Sample (and lines-at-x) words: 0 x, 1 line count, 2.. the line ys, then
// one more word.
inline int SampleLineCount(const std::int32_t* pSample)
{
    return pSample[1] < 0 ? 0 : (pSample[1] > kMaxSampleLines ? kMaxSampleLines : pSample[1]);
}

struct StaveList
{
    std::int32_t count;
    std::int32_t previous;
    std::int32_t current;
    std::int32_t next;
    std::int32_t skew;
    std::int32_t reserved;
    StaveRecord* currentRecord;
    StaveRecord records[kMaxStaves];
};

// The result of GetStaveLinesAt: x; line count; 12 line ys; the last word.
struct LinesAtX
{
    std::int32_t w[kSampleWords];
};

// Fills the record's line count and ys at its x word; 1 when interpolated
// between two samples, 0 when an end sample was copied (x then becomes that
// sample's x).
int GetStaveLinesAt(LinesAtX& lines, const StaveRecord& stave);
// Top and bottom line of the stave at column x; false without lines.
bool StaveEdgesAt(const StaveRecord& stave, int x, int& top, int& bottom);
int GetCurrentStaveLinesAt(StaveList* const* ppList, LinesAtX& lines);

// Long-run table: a header of ten 16-bit words, then records 1..198 of ten.
constexpr int kLongRunWords = 10;
constexpr int kMaxLongRuns = 198;
enum LongRunHeader : int
{
    kLrCount = 0,     // one more than the number of runs once collected
    kLrMeanLength = 1,
    kLrCountCopy = 4,
    kLrSpacing = 5,
    kLrSecondSpacing = 8,
    kLrMergeDistance = 9,
};
enum LongRunField : int
{
    kLrLeftX = 0,
    kLrLeftY = 1,
    kLrRightX = 2, // exclusive
    kLrRightY = 3,
    kLrCoverLeft = 4,
    kLrCoverRight = 5,
    kLrRepRow = 6,
    kLrFirstRow = 7,
    kLrSlope = 8, // 1/1024
};

struct LongRunTable
{
    std::int16_t w[kLongRunWords * (kMaxLongRuns + 1)];

    std::int16_t* Header() { return w; }
    const std::int16_t* Header() const { return w; }
    std::int16_t* Run(int k) { return w + kLongRunWords * k; }
    const std::int16_t* Run(int k) const { return w + kLongRunWords * k; }
    // Number of runs in a finished table.
    int Runs() const { return w[kLrCount] > 0 ? w[kLrCount] - 1 : 0; }
};

// Text dumps for tests and tools: the header and one line per run; the
// record's words 0-23 and its samples.
std::string LongRunTableText(const LongRunTable& table);
std::string StaveRecordText(const StaveRecord& stave);
std::string StaveListText(const StaveList& list);

// The text engines' view over the page's stave list (not a copy): staves
// top to bottom, each answering its first and last sample.
class StaveListView : public IStaveListView
{
public:
    explicit StaveListView(StaveList* const* ppList) : m_ppList(ppList) {}
    int GetStaveCount() const override;
    StaveSample GetFirstSample(int nStave) const override;
    StaveSample GetLastSample(int nStave) const override;

private:
    StaveSample SampleOf(const std::int32_t* pSample) const;
    StaveList* const* m_ppList;
};

} // namespace bv
