// Multi-measure rests: the H-shaped sign in a measure of a five-line stave
// (a thick bar on the middle line between two strokes from the second to
// the fourth line) and the number of measures written above the stave.
#pragma once

#include "AfxGeometry.h"
#include "Recognition/PageStructure/RleImage.h"
#include "Recognition/PageStructure/StaveList.h"

#include <cstdint>

namespace noveral {
class Noveral;
}

namespace bv {

class CPageRecognizer;

// The digit a character read by a text engine stands for, or -1.
int OcrDigitValue(char ch);

class MultiRestReader
{
public:
    MultiRestReader(const CRleImage* pImage, const StaveRecord* pStave, CPageRecognizer* pPage,
                    noveral::Noveral* pOcrContext);

    // Whether the measure (left, top, right, bottom) holds the sign; then
    // SignRect and Count tell it.
    bool ReadMeasure(const CRect& measure);
    bool FindSign(const CRect& measure);
    // The share of the stroke found from the sign rectangle's left edge on
    // whose columns pass the strict test; the stroke's columns become the
    // sign rectangle's left and right. 0 when there is none.
    double LeftStroke(int y2, int nLastColumn, int y1, int y3);
    // False when no digit was read (the count is then 2).
    bool ReadCount(const CRect& measure);

    const CRect& SignRect() const { return m_sign; }
    int Count() const { return m_nCount; }

private:
    // The black run of column x through row y: its first and last row.
    bool RunThrough(int x, int y, int& nFirst, int& nLast) const;
    int Unit() const;

    const CRleImage* m_pImage;
    const StaveRecord* m_pStave;
    CPageRecognizer* m_pPage;
    noveral::Noveral* m_pOcrContext;
    CRect m_sign{0, 0, 0, 0};
    std::int32_t m_nCount = 0;
    LinesAtX m_lines{};
};

} // namespace bv
