// The staff-line spacing and tilt of a bilevel page, and the scanning
// resolution at which its staff lines would lie 23 pixels apart.
#pragma once

namespace bv {

struct DibImage;

// Looks at thin vertical strips of the middle half of the page in a window
// of rows that moves down the page. Answers the skew in degrees (0 when no
// five strips hold staves); spacing receives the line distance in pixels
// (from the smoothed histogram of all distances with bHistogram).
double MeasureStaffSpacingAndSkew(const DibImage* pImage, bool bHistogram, int& nSpacing);

// The resolution (150 to 600 dpi, a multiple of 10) at which the staff
// lines would lie 23 pixels apart; the page's own resolution when they
// already lie 19 to 27 pixels apart or no spacing was found; 0 for no image.
int SuggestScanResolution(const DibImage* pImage);

} // namespace bv
