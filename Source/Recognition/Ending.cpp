// Volta endings: the bracket search from a seed and the reading of the
// ending numbers.
#include "Recognition/Ending.h"

namespace bv {

CEnding::CEnding(int nStave, const CRect& rect, bool bLeftHook, bool bRightHook)
    : m_nStave(nStave), m_rect(rect), m_bLeftHook(bLeftHook ? 1 : 0), m_bRightHook(bRightHook ? 1 : 0)
{
}

// The CObject base is built afresh rather than copied; the values listed here are the ones
// operator= assigns, so a new member belongs in both.
CEnding::CEnding(const CEnding& other)
    : CObject(), m_nStave(other.m_nStave), m_rect(other.m_rect), m_rects(other.m_rects),
      m_nNumbers(other.m_nNumbers), m_bLeftHook(other.m_bLeftHook), m_bRightHook(other.m_bRightHook)
{
}

CEnding& CEnding::operator=(const CEnding& other)
{
    m_nStave = other.m_nStave;
    m_rect = other.m_rect;
    m_rects = other.m_rects;
    m_nNumbers = other.m_nNumbers;
    m_bLeftHook = other.m_bLeftHook;
    m_bRightHook = other.m_bRightHook;
    return *this;
}

CEnding::~CEnding() = default;

void CEnding::SetNumber(int nNumber)
{
    // Number n sets bit n - 1 and keeps the bits already there: 1 and then 3 add 0x01 and 0x04.
    // Numbers outside 1 to 8 have no bit in the byte and are ignored.
    if (nNumber >= 1 && nNumber <= 8)
        m_nNumbers = static_cast<std::uint8_t>(m_nNumbers | (1u << (nNumber - 1)));
}

} // namespace bv
