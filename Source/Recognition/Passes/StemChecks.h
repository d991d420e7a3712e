// Conflicts between two stems of a stave, the gap finder of a vertical
// stroke and the staff positions of cross-staff notes. The single-stem
// checks and the split are CLocStem's (LocStave.h).
//
// A pair operation answers 1 when a stem must go; its out flag then names
// it: 1 the first stem given, 0 the second.
#pragma once

#include "AfxGeometry.h"

namespace bv {

class CLocStem;
class CStaveParams;
class CPageRecognizer;
class CLocStave;

// Cuts the left of two stems that do not overlap horizontally at the
// accidentals of the right one.
int ResolveAccidentalCut(CLocStem& a, CLocStem& b, int& bFirstGoes, const CStaveParams& params);
// Settles a stem that crosses the other's flag.
int ResolveFlagOverlap(CLocStem& a, CLocStem& b, int& bFirstGoes, const CStaveParams& params);
// Settles heads both stems claim.
int ResolveSharedHeads(CLocStem& a, CLocStem& b, int& bFirstGoes, const CStaveParams& params);

// Marks the heads of a inside the region that b shares (1: same position)
// or nearly shares (2: another position), one mark per note slot; a note
// of a shared pair without an accidental takes the other's. nLowest and
// nHighest are the extreme shared positions. 1 when any pair was found.
int PairSharedHeads(CLocStem& a, CLocStem& b, const CRect& region, int* pMarksA, int* pMarksB, int& nShared,
                    int& nNear, int& nLowest, int& nHighest);

// A break in the stem's stroke walking the rows from nFrom + 1 towards
// nTo over columns [nLeft, nRight): at least 2 gap rows after a stroke row
// and ended by one. The first pass counts only white rows; the second
// (unless bSinglePass) also rows less than half black from the left.
// nGapStart and nGapEnd: its first and last row in walking order; both -1
// and the answer 0 without a gap.
int FindStemGap(const CLocStem& stem, bool bSinglePass, int nFrom, int nTo, int nLeft, int nRight, int& nGapStart,
                int& nGapEnd);

// Positions in the other stave (above when bAbove) for the heads of a
// cross-staff stem that sit on it; pOther, the other stave's record of
// the stroke, may be null.
void AssignCrossStaffPositions(CLocStem& stem, const CStaveParams& params, const CLocStem* pOther,
                               const CStaveParams& otherParams, bool bAbove);

// The driver's steps: the split, the conflict rules in
// their order, the accidental sharing, the final check, the tenutos on a
// neighbour's ledger lines and the cross-staff pass.
bool SplitStemIfNeeded(CPageRecognizer& rec, CLocStave& stave, CLocStem& stem, CLocStem& out);
int StemConflictRule(CPageRecognizer& rec, CLocStave& stave, CLocStem& j, CLocStem& k, int nRules);
void ShareStemAccidentals(CPageRecognizer& rec, CLocStave& stave, CLocStem& j, CLocStem& k);
bool StemFailsFinalCheck(CPageRecognizer& rec, CLocStave& stave, CLocStem& stem);
void DropTenutosOnLedgers(CPageRecognizer& rec, const CStaveParams& params, CLocStem& a, const CLocStem& b);
void CrossStaffPositionPass(CPageRecognizer& rec);
// A stroke two staves shared, kept by one: into takes from's marks, side
// mark and (unbeamed, without a flag of its own) flag.
void MergeStemData(CPageRecognizer& rec, CLocStem& into, const CLocStem& from);
// The late clean-up of a stem's notes on the erased page: the notes in
// order, and the accidental search once more for the notes without one
// (what touched a stem or head before is free now); the accidentals it
// adds carry extra 1 for the second erase. Answers their number.
int FinishNotesOfStem(CPageRecognizer& rec, CLocStave& stave, CLocStem& stem);

} // namespace bv
