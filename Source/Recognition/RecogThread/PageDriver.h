// The page driver's steps around staff and barline detection.
#pragma once

#include "AfxGeometry.h"
#include "Recognition/ocr/TextOcr.h"

namespace bv {

class CPageRecognizer;
class IScoreProgress;
class CRecogPageResult;

// Setting: recognise ossias.
constexpr UINT kSettingRecogniseOssias = 529;

// Dots per inch of a bilevel header: the program's conversion of the mean
// of its two pixels-per-metre values; 300 when that is 0 or out of range.
int PageDpiFromHeader(const BITMAPINFOHEADER* pHeader);

// Barline items of every stave from the barline and space-barline tables
// (emit flag 1, kind 1: strokes for the later passes).
void AddBarlineItems(CPageRecognizer& rec);

// Symbol recognition of a page with found staves and barlines: non-zero
// when the page's symbols were recognised and written into the page
// result. Its progress is a sub-range of 15 steps with cancel checks; the
// recognizer is reset and the text engine released on every exit.
int RecognizeSigns(CPageRecognizer& rec, RecogPageRequest& request, IScoreProgress* pProgress);
// The same into the given page result (the owning worker's above).
int RecognizeSigns(CPageRecognizer& rec, RecogPageRequest& request, IScoreProgress* pProgress,
                   CRecogPageResult* pResult);

// Measures the parts of symbol recognition (set-up, stave starts, ...,
// emission): called with each part's name and milliseconds while set.
// Returns the timer it replaces; null stops the measuring.
using SignsPassTimer = void (*)(const char* pPass, double dMs);
SignsPassTimer SetSignsPassTimer(SignsPassTimer timer);

// Drops what a page that ended by an exception left in the recognizer.
void AbandonPage(CPageRecognizer& rec);

} // namespace bv
