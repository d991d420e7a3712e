// Smaller stem operations run at fixed points of a page: the beam strokes
// leaving the two ends of a stem, the grace note left of a stem, the
// erasing of a stem's symbols from the working page and the copying of the
// parts of stems and heads outside the stave lines into a page bitmap.
#pragma once

#include "AfxGeometry.h"

#include <cstdint>

namespace bv {

struct BeamLine;
class CLocMgrGraceNotes;
class CLocStave;
class CLocStem;
class CPageRecognizer;
class CStaveParams;
class PageEraser;

// Picks one of two beam-stroke candidates at an end (0 top, 1 bottom) of
// the stem: 0 for a (the stem's record), 1 for b; -1 when both are absent.
int ChooseEndStroke(const CLocStem& stem, const BeamLine& a, const BeamLine& b, int nEnd, CStaveParams& params);

// The short stem of a grace note in the window; 1 when found, the window
// then narrowed to it. The recognizer's run-length page is read.
int FindGraceStem(CPageRecognizer& rec, CRect& window, CStaveParams& params);

// Copies the pixels of the rectangle from the source page into the target;
// both are packed 1-bit pages of the same size (header, two palette
// entries, rows bottom-up). Parts outside the page are left out.
void CopyRegionBits(BITMAPINFOHEADER* pTarget, const CRect& rect, const BITMAPINFOHEADER* pSource);

// A head rectangle grown by a quarter of its height up and down, each edge
// then snapped to a stave line lying within S/4 inside it.
CRect SnappedHeadRect(const CRect& head, const CStaveParams& params);

// The driver's entries: the end strokes of a stem (compare flag as given),
// the grace note left of a stem (1 when one was stored) and the erasing of
// a stem (mode as given) from the recognizer's working page.
void RefineStemEnds(CPageRecognizer& rec, CLocStave& stave, CLocStem& stem, int nFlag);
int GraceNoteBesideStem(CPageRecognizer& rec, CLocStave& stave, CLocStem& stem);
void EraseStemFromPage(CPageRecognizer& rec, CLocStave& stave, CLocStem& stem, int nFlag);

} // namespace bv
