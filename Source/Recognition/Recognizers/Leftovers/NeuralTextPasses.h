// The last two passes of a page over what its text engine read.
// NeuralTextAreaPass: the one-character words 1 to 5 the engine read near a
// stave (single digits the dispatcher did not cut out as candidates) are
// shrunk to their ink on the run-length page and offered to the page's own
// digit list; each one the single-digit net reads, that no fingering, no
// digit of the recognizer and no line symbol holds yet, becomes a
// fingering. NeuralMarksPass: rests, trills, fingerings and measure
// repeats lying in a word of text are dropped: a word is never a mark.
#pragma once

namespace bv {

class CPageRecognizer;
class CRleImage;
class DigitCandidateList;

// The number of fingerings added.
int NeuralTextAreaPass(CPageRecognizer& rec, DigitCandidateList& digits, const CRleImage& rle);
// The number of items dropped.
int NeuralMarksPass(CPageRecognizer& rec);

} // namespace bv
