// Pictures of page images for the editor: a page (or a part of it) rendered
// into a CBitmap at a size, and a page rebuilt from a CBitmap's pixels.
#pragma once

#include "AfxGeometry.h"
#include "ImageEditor/DibImage.h"

class QImage;

namespace bv {

class CBitmap;

// The source rectangle of the image scaled to the target rectangle's size.
// Bilevel images show their ink by their palette (box-filtered into gray
// when reduced), others as gray. FALSE without a header or pixels.
BOOL BitmapFromImageRect(CBitmap* pBitmap, const DibImage* pImage, const CRect& source, const CRect& target);
// The whole image, 1:1.
BOOL BitmapFromImage(CBitmap* pBitmap, const DibImage* pImage);
// A new page from the bitmap's pixels: 1 bit per pixel with a set bit black
// (light pixels clear), or 8-bit gray (average of the three channels); the
// given resolutions in pixels per metre. Null when the bitmap has no pixels
// or memory is short.
DibImage* ImageFromBitmap(const CBitmap& bitmap, bool bBilevel, int nXPelsPerMeter, int nYPelsPerMeter);
// A new gray (or, with bBilevel, 1-bit, dark pixels set) image of a picture.
DibImage* ImageFromQImage(const QImage& image, bool bBilevel);
// A new bilevel copy of an 8-bit image at its automatic threshold, or null.
DibImage* ThresholdedCopy(const DibImage* pImage);

} // namespace bv
