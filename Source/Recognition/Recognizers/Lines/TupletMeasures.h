// The stave measures and page look-ups the tuplet searches share.
#pragma once

#include "AfxGeometry.h"
#include "AfxString.h"

#include <vector>

namespace bv {

class CPageRecognizer;
class CRleImage;
struct StaveRecord;

namespace tupletwork {

// H stave height, S spacing, T summed line thickness, W and Wa the head
// width means, C the stroke-width mean; topY(x) from the record's first
// sample and the slope.
struct TupletStaveMeasures
{
    bool ok = false;
    const StaveRecord* pRecord = nullptr;
    int H = 0;
    int S = 0;
    int T = 0;
    int W = 0;
    int Wa = 0;
    int C = 0;
    int nLines = 5;
    double dSlope = 0.0;
    int nLeft = 0;
    int nTop0 = 0;

    int TopY(int x) const;
    int BottomY(int x) const { return TopY(x) + H; }
    // The staff-line ys at column x, top first.
    std::vector<int> LineYs(int x) const;
};

TupletStaveMeasures MeasuresOf(CPageRecognizer& rec, int nStave);

// Black runs through a point ([start, end)); false for white or outside.
bool RowRun(const CRleImage& page, int x, int y, int& nStart, int& nEnd);
bool ColumnRun(const CRleImage& page, int x, int y, int& nStart, int& nEnd);
bool IsBlack(const CRleImage& page, int x, int y);
// Whether the rectangle holds a black pixel.
bool HasInk(const CRleImage& page, const CRect& r);
bool InPage(const CPageRecognizer& rec, const CRect& r);
int OverlapArea(const CRect& a, const CRect& b);
int Area(const CRect& r);
int LeadingNumber(const CString& text);

} // namespace tupletwork
} // namespace bv
