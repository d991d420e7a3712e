// Turning page images: exact quarter and half turns, turns by any angle into
// an enlarged image, and the in-place turn of a packed bitmap by three
// shears.
#pragma once

#include "DibImage.h"

namespace bv {

// Fills an empty record with the turned source. Quarter turns and the
// forward rotation (bilevel with the fill flag) turn a positive angle
// counter-clockwise on the screen, the backward rotation clockwise. With the
// fill flag the uncovered corners are white (clear bits, level 255), without
// it black. 0, -1 when memory is short, -4 for an unsupported type.
int RotateDibImage(DibImage* pTarget, const DibImage* pSource, double dAngle, int bFill);
// Turns the record in place with the fill flag; a quarter turn exchanges the
// resolutions. 0 or -1.
int RotateImageInPlace(DibImage* pImage, double dAngle);
int RotateImage90(DibImage* pTarget, const DibImage* pSource);
int RotateImageMinus90(DibImage* pTarget, const DibImage* pSource);
int RotateImage180(DibImage* pTarget, const DibImage* pSource);
// Turns a packed bitmap in place, keeping its size; null bits: the pixels
// follow the header and its palette.
bool ShearRotateDib(BITMAPINFOHEADER* pHeader, unsigned char* pBits, double dAngle);

} // namespace bv
