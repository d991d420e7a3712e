// A Qt image (a scanned page) into the page-image bitmap record.
#pragma once

#include "ImageEditor/DibImage.h"

#include <QImage>

namespace bv::res {

// Fills an empty record from the image: 1-bit bilevel (black pixels as set
// bits), 8-bit gray, 24-bit RGB or 32-bit, rows bottom-up, the image's
// resolution in pixels per metre. Colour pixels are stored in the record's
// channel order; 16-bit, indexed colour and other layouts are converted
// first. 0 on success, -1 for a depth that cannot be converted (64-bit and
// wider) or when the record cannot be allocated. The caller's image is left
// vertically mirrored.
int CopyQImageToDibImage(QImage& image, DibImage* pImage);

// A new record (the caller frees it with FreeDibImage), or null.
DibImage* DibImageFromQImage(QImage& image);

} // namespace bv::res
