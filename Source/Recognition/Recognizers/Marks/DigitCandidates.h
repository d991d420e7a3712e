// Single digits among the candidate blobs the dispatcher has left over:
// fingerings and tuplet numbers. A candidate of a digit's shape, not inside
// recognised text and not over a clef or signature of its stave, is read by
// the single-digit net; the digits 1 to 5 are kept.
#pragma once

#include "AfxGeometry.h"
#include "WinApi/TextEncoding.h"

#include <cstdint>
#include <vector>

namespace bv {

class CPageRecognizer;
class CStaveParams;

struct DigitCandidate
{
    RectXYWH rect;
    // The net's label - 17.
    std::int32_t digit = 0;
};

class DigitCandidateList
{
public:
    explicit DigitCandidateList(CPageRecognizer* pOwner) : m_pOwner(pOwner) {}

    void Clear() { m_digits.clear(); }
    // True when the candidate was accepted and appended.
    bool TryAdd(const RectXYWH& rect, int nStave, const CStaveParams& params);
    // Whether a recognised word covers the rectangle; true without a text
    // engine on the recognizer.
    bool IsInsideText(const RectXYWH& rect) const;

    const std::vector<DigitCandidate>& Digits() const { return m_digits; }

private:
    CPageRecognizer* m_pOwner;
    std::vector<DigitCandidate> m_digits;
};

} // namespace bv
