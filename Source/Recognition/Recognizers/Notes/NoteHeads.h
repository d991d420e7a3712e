// Note heads beside a stem: the head's width from the column profile next
// to the stem end, a hollow-head score (fuzzy rules over fill, balance,
// openings and a traced hole) and a filled-head score, confirmation of a
// hollow head by the note-head net, and the net's input window.
#pragma once

#include "AfxGeometry.h"
#include "Recognition/PageRecognizer/LocStave.h"
#include "WinApi/TextEncoding.h"

#include <cstdint>

namespace bv {

class CStaveParams;
class ColumnCountCache;

// In the note record: firstSearch is the net-check flag (hollow heads are
// then confirmed by the net) and testMark the hollow-like flag (set when a
// candidate passed the first four hollow rules).

// The net window of a head box: the square of side 2 (3a / 2) centred on it.
RectXYWH HeadNetWindow(const RectXYWH& box, int a);

// Whether a head sits in box (left, top, right, bottom; right and bottom
// exclusive), the head-sized box next to the stem end; nSide non-zero
// searches left of the stem. The findings go into the note record; 1 when
// a head was found. A scan that tries many overlapping boxes passes the
// column counts it keeps.
int FindHeadBesideStem(NoteRecord& note, int nSide, int nPosition, const CRect& box, CStaveParams& params,
                       ColumnCountCache* pColumnCounts = nullptr);

// Width estimates in columns, counted from the stem side (the last column
// when bFromEnd); -1 when there is nothing to measure.
int HeadWidthByDrop(const std::int16_t* pCounts, int n, int a, bool bFromEnd);
int HeadWidthByHalfHeight(const std::int16_t* pCounts, int n, int a, int b, bool bFromEnd);

// The scores of the record's head box; pCounts holds the column counts of
// the box's columns (first column first). 1 when the head is hollow
// (filled).
int HollowHeadScore(NoteRecord& note, const std::int16_t* pCounts, const CStaveParams& params, int* pHollowLike);
int FilledHeadScore(NoteRecord& note, const std::int16_t* pCounts, double& dScore, const CStaveParams& params);

} // namespace bv
