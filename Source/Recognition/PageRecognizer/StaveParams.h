// The size measures of one stave that every symbol recogniser scales its
// windows and thresholds with, the running means the note-head and beam
// searches refine, staff positions (half spaces from the top line) and
// their ys, the median staff-line measure and the weighted trapezoid score.
#pragma once

#include "AfxGeometry.h"
#include "Recognition/PageStructure/RleImage.h"
#include "Recognition/PageStructure/StaveList.h"

#include <cstdint>
#include <string>
#include <vector>

namespace bv {

class CPageRecognizer;

// The three base measures of a stave: note-head half height h, half space
// g and line weight f.
struct StaveSizeMeasures
{
    int h = 0;
    int g = 0;
    int f = 0;
};
StaveSizeMeasures StaveSizeMeasuresOf(const StaveRecord* pRecord, int nHeight);

constexpr int kStaveWorkBuffers = 11;

// The page's work buffers the symbol driver hands to every stave with its
// stems: eleven, each max(page width, page height) + 16 counts, zeroed.
class PageWorkBuffers
{
public:
    PageWorkBuffers(int nWidth, int nHeight);
    PageWorkBuffers(const PageWorkBuffers&) = delete;
    PageWorkBuffers& operator=(const PageWorkBuffers&) = delete;
    std::int16_t** Table() { return m_table.data(); }
    int Counts() const { return m_nCounts; }

private:
    int m_nCounts = 0;
    std::vector<std::vector<std::int16_t>> m_buffers;
    std::vector<std::int16_t*> m_table;
};

class CStaveParams
{
public:
    CStaveParams() = default;

    // Throws CLocExc_BadStaveParamsCut for a missing record or one with fewer
    // than two samples, after storing what it could.
    void Init(const StaveRecord* pRecord, const RlePageInfo* pPage, int nHeadA, int nHeadB, int nLineMeasure);
    CPoint TopLeft() const;

    void AddHeadWidthA(int w);
    void AddHeadWidthB(int w);
    // Quality 4 or more does not count.
    void AddBeamThickness(int t, int q);
    void ResetBeamThickness(int t);
    // The mean becomes t; its weight stays.
    void SetBeamThickness(int t);
    // The shortest vertical run a beam column may have: the largest of a
    // quarter spacing, three tenths of the column black count and half the
    // mean beam thickness.
    int MinBeamRun() const;

    int Density() const;
    bool IsDense() const { return Density() > 230; }
    bool IsSparse() const { return Density() < 110; }

    std::int16_t* TransformBuffer(int i) const;
    void ClampRect(CRect& rect) const;

    // The note position code of the rectangle's vertical centre (128 the
    // bottom line of a five-line stave, +1 per half space upwards), from the
    // lines at its horizontal centre.
    int StaffPositionOfY(const CRect& rect) const;
    // The note-search window's size: 9/8 of the mean solid-head width by the
    // line record's spacing minus 2.
    CSize NoteSearchBox(const std::int32_t* pLines) const;

    std::int32_t m_nInitialised = 0;
    const StaveRecord* m_pStave = nullptr;
    const RlePageInfo* m_pPage = nullptr;
    std::int32_t m_nHeight = 0;
    std::int32_t m_nStemWidth = 0;
    std::int32_t m_nHeadWidthA = 0;
    std::int32_t m_nHeadCountA = 0;
    std::int32_t m_nHeadSumA = 0;
    std::int32_t m_nHeadWidthB = 0;
    std::int32_t m_nHeadCountB = 0;
    std::int32_t m_nHeadSumB = 0;
    std::int32_t m_nBeamThickness = 0;
    std::int32_t m_nBeamWeight = 0;
    std::int32_t m_nBeamSum = 0;
    std::int32_t m_nLineMeasure = 0;
    std::int16_t** m_ppWorkBuffers = nullptr;
    double m_dSlope = 0.0;
};

// One line of every member (pointers as set or null) for recognizer dumps.
std::string StaveParamsText(const CStaveParams& params);

// Lines records: a LinesAtX or one sample of a StaveRecord (x, line count,
// line ys, last word). Lines outside the record are extrapolated with the
// stave's own gaps.
int StaveLineY(const std::int32_t* pLines, int n);
int StavePositionY(const std::int32_t* pLines, int p);
int StavePositionAtY(const std::int32_t* pLines, int y);

// The upper median of the black measures of short windows on the stave's
// lines; 0 when no window lies on the page. The counts buffer takes one
// window's counts (at least the line spacing).
int MedianStaffLineMeasure(const CPageRecognizer& rec, const StaveRecord& stave, std::int16_t* pCounts);

// One trapezoid rule: support [low, high], plateau [plateauLow,
// plateauHigh]; membership is written to out.
struct FuzzyRule
{
    double weight = 0.0;
    double low = 0.0;
    double high = 0.0;
    double plateauLow = 0.0;
    double plateauHigh = 0.0;
    double value = 0.0;
    double out = 0.0;
};

// Weighted score of the first n - 1 rules, stored in rule n - 1 too.
double FuzzyRuleScore(FuzzyRule* pRules, int n);

} // namespace bv
