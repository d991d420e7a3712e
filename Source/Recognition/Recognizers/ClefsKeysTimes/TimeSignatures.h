// Time signatures right of the leading symbols of the staves and their
// vote per system, and the key-change step at a measure start. Time-
// signature code: 0 none; 2 a symbol crossed by a vertical stroke (cut
// time), 4 a symbol inside the middle lines inked on its left (common
// time); numerator x 256 + denominator for two numbers.
#pragma once

#include "Recognition/Passes/MeasureWork.h"
#include "Recognition/PageRecognizer/ShapeCounts.h"

#include <cstdint>

namespace bv {

class CRecogPageResult;

constexpr int kNotBarlineShape = 1028;
constexpr int kNoTimeX = 0x8000;

// Makes stave i of the page's stave list the current one.
void SelectCurrentStave(const CPageRecognizer& rec, int i);

// The time signature right of r (rectangle 8 of the leading symbols) on the
// current stave; on success r covers it.
int TimeSignatureAt(const CPageRecognizer& rec, ShortRect& r, std::int16_t* pBuffer, const StaveRecord& stave);
int IsNotBarlineShape(const CPageRecognizer& rec, const ShortRect& r, std::int16_t* pBuffer, const StaveRecord& stave);
// Column range [left, right) and the five line ys.
int CheckSymbolKind4(const CPageRecognizer& rec, int nLeft, int nRight, const int* pLines, std::int16_t* pBuffer);
int CheckSymbolKind2(const CPageRecognizer& rec, int nLeft, int nRight, const int* pLines, std::int16_t* pBuffer);

// The stave-start step over one measure column for the staves of one
// system (page stave indexes); it writes the time-signature codes and
// rectangles 8 of the column and hands agreed time signatures to the
// time-signature manager.
void StaveStartSystem(CPageRecognizer& rec, const int* pStaves, int nStaves, MeasureColumn& column);
// The same over every system of the page, walking the page result's
// cursor slot.
void StaveStartStep(CPageRecognizer& rec, CRecogPageResult& result, int nSlot, MeasureColumn& column);

// A key change (cancelling naturals, a new key) and a time signature at x
// on stave c (the current stave); true when either was found.
bool KeyChangeStep(CPageRecognizer& rec, int c, int x, MeasureColumn& column, const StaveRecord& stave,
                   KeyWorkRecord& work);

} // namespace bv
