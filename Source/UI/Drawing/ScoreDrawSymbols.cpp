// Positioned symbols of the notation elements: breath marks and expressions.
#include "UI/Drawing/ScoreDrawContext.h"

#include "GDI/DC.h"

#include <algorithm>
#include <cmath>

namespace bv {

void ScoreDrawContext::DrawBreathMark(int x, int finePosition)
{
    if (m_pDC == nullptr)
        return;
    PrepareStaffFonts(CurrentSpacing());
    GlyphBreath(DeviceX(x), FinePositionToY(finePosition));
}

void ScoreDrawContext::DrawExpression(int x, int finePosition, const CString& text)
{
    if (m_pDC == nullptr)
        return;
    PrepareStaffFonts(CurrentSpacing());
    TextExpression(DeviceX(x), FinePositionToY(finePosition), text);
}

} // namespace bv
