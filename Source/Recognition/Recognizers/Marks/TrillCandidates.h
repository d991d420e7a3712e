// The trill test of the candidate blobs: a "tr" mark above a stave is a
// narrow first glyph, maybe a second glyph and the start of the wavy line
// after it, of plausible size and ink balance and with no text around it;
// the trill net then reads a square around it.
#pragma once

#include "AfxGeometry.h"
#include "WinApi/TextEncoding.h"
#include "Recognition/Neural/NeuralTypes.h"

#include <cstdint>

namespace bv {

class CPageRecognizer;

class TrillCandidateTest
{
public:
    explicit TrillCandidateTest(CPageRecognizer* pRecognizer) : m_pRecognizer(pRecognizer) {}

    // The trill net's answer with the rectangle of the assembled mark; all
    // zero when the candidate is refused.
    noveral::SymbolData Classify(const RectXYWH& candidate);
    // The glyph right of the first one, or an empty rectangle; s is the
    // stave's line spacing.
    RectXYWH FindSecondPart(const RectXYWH& first, int s);

private:
    CPageRecognizer* m_pRecognizer;
    std::int32_t m_nReserved0 = 0;
    std::int32_t m_nReserved1 = 0;
};

} // namespace bv
