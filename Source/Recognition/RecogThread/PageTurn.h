#pragma once

#include "ImageEditor/DibImage.h"

namespace bv {

// Turns a bilevel or 8-bit gray page in place about its centre by the angle
// in degrees, with the size, the direction and the centre of the shear
// turn (positive: clockwise on the screen), each pixel read back through
// the turn and mixed from its four neighbours. Nearest-pixel shears move a
// stroke of two or three pixels sideways by a pixel here and there, which
// breaks barlines and stems as thin as the staff lines; mixed, a line stays as
// straight and as thick as it was printed. A bilevel pixel is ink when half
// of its mix is ink (clear bits), 7/16 within a stroke one pixel thin, so
// hairlines and their loops stay whole. Pixels from outside the page are
// paper (set bits) on a bilevel page and 0 on a gray one, as the shears
// leave them. False for other depths or no pixels (the image is then
// unchanged).
bool TurnPageImage(DibImage* pImage, double dAngle);

} // namespace bv
