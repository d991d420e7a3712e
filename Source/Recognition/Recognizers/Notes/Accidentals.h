// Sharps, flats and naturals: the locators that place a window at a staff
// position of the current stave, the point scorers that rate a window, the
// accidentals in front of the heads of a chord, and the profile helpers
// they share. Windows are 16-bit (left, top, right, bottom), right and
// bottom exclusive. Scorers return 0 or a confidence in per mille. The
// buffer is kShapeCounts counts long.
#pragma once

#include "Recognition/PageRecognizer/ShapeCounts.h"

#include <cstdint>

namespace bv {

// Accidental codes of the notes.
enum AccidentalCode : int
{
    kAccNone = 0,
    kAccNatural = 8,
    kAccFlat = 32,
    kAccDoubleFlat = 48,
    kAccSharp = 128,
    kAccDoubleSharp = 192,
};

// Kinds of LocateAccidental.
constexpr int kLocateFlat = 1;
constexpr int kLocateSharp = 16;

// Point totals above which a scorer accepts, and the per mille of a total.
constexpr int kFlatRejectPoints = 18;
constexpr int kSharpRejectPoints = 33;
constexpr int kNaturalRejectPoints = 28;
int FlatPerMille(int nPoints);
// A sharp in front of a chord head below this confidence counts as none.
constexpr int kChordSharpFloor = 150;
inline int ChordSharpScore(int nPerMille) { return nPerMille < kChordSharpFloor ? 0 : nPerMille; }
int SharpPerMille(int nPoints);
int NaturalPerMille(int nPoints);

int LocateAccidental(const CPageRecognizer& rec, int nKind, ShortRect& window, int nPosition, std::int16_t* pBuffer);
int LocateFlat(const CPageRecognizer& rec, ShortRect& window, int nPosition, std::int16_t* pBuffer);
int LocateSharp(const CPageRecognizer& rec, ShortRect& window, int nPosition, std::int16_t* pBuffer);

// pPoints (may be null) receives the point total.
int RateFlat(const CPageRecognizer& rec, const ShortRect& window, ShortRect& box, int nCentreY, int nStaveHeight,
             std::int16_t* pBuffer, int* pPoints = nullptr);
int RateSharp(const CPageRecognizer& rec, const ShortRect& window, ShortRect& box, int nCentreY, int nHalfWidth,
              int nHalfHeight, int nStaveHeight, std::int16_t* pBuffer, int* pPoints = nullptr);
int RateNatural(const CPageRecognizer& rec, const ShortRect& window, ShortRect& box, int nCentreY, int nHalfWidth,
                int nHalfHeight, int nStaveHeight, std::int16_t* pBuffer, int* pPoints = nullptr);

// Profile helpers. Counts are n long.
int PeakStartColumn(const std::int16_t* pCounts, int n, int nPeak, int nTolerance);
int PeakStartColumnFromRight(const std::int16_t* pCounts, int nLast, int nPeak, int nTolerance);
int CountEmptyColumns(const ShortRect& rect, const std::int16_t* pCounts);
int MinOfRange(const std::int16_t* pCounts, int nFrom, int nTo);
int OverlapPerMille(const ShortRect& a, const ShortRect& b);
void ColumnRunLengths(const CPageRecognizer& rec, int nFirst, int nEnd, int nRow, std::int16_t* pOut, int* pMax,
                      int* pMin);
void BridgedColumnRuns(const CPageRecognizer& rec, int nFirst, int nEnd, int nRow, std::int16_t* pOut, int* pMax,
                       int* pMin, int nGap, int nWithin);
void BoundingRect16(ShortRect& out, const ShortRect& a, const ShortRect& b);

// Accidentals in front of chord heads. Head boxes carry the head's staff
// position code in place of their right edge. On return positions[j] holds
// head j's accidental code (0 none) and heads[j] the accidental's box; true
// when any was found. At most kChordHeads heads are searched.
constexpr int kChordHeads = 16;
bool FindChordAccidentals(const CPageRecognizer& rec, ShortRect* pHeads, int* pPositions, int nCount,
                          std::int16_t* pBuffer, const StaveRecord& stave);
int FindDoubleSharp(const CPageRecognizer& rec, const ShortRect& head, int y, int h, ShortRect& box,
                    std::int16_t* pBuffer);
int FindFlatBeforeHead(const CPageRecognizer& rec, const ShortRect& head, int y, int h, ShortRect& box,
                       std::int16_t* pBuffer, const int* pLines);
int FindSharpOrNaturalBeforeHead(const CPageRecognizer& rec, const ShortRect& head, int y, int h, ShortRect& box,
                                 std::int16_t* pBuffer, const int* pLines, int* pCode);

} // namespace bv
