// Ledger-line segments of a stave: dark horizontal segments one line space
// outside the stave's outer line, followed outwards a line space at a time
// and grouped by their x range (one group per horizontal position).
#pragma once

#include "AfxGeometry.h"
#include "WinApi/TextEncoding.h"

#include <vector>

namespace bv {

class CPageRecognizer;
class CStaveParams;

// A segment in the making: its rectangle, the mean y of its dark rows and
// the y of the line it was found from.
struct LedgerSegment
{
    RectXYWH rect;
    int meanY = 0;
    int lineY = 0;
};

using LedgerGroups = std::vector<std::vector<RectXYWH>>;

// The union of the dark 2-row strips of the window (more than 700 per mille
// ink) and the mean of their ys; false (an empty band, meanY 0) when none.
bool DarkRowBand(const CPageRecognizer& rec, const RectXYWH& window, const CStaveParams& params, RectXYWH& band,
                 int& meanY);

// The ledger segments above (else below) the stave over x in [a, b),
// appended to groups.
void FindLedgerSegments(const CPageRecognizer& rec, int a, int b, bool bAbove, const CStaveParams& params,
                        LedgerGroups& groups);

// The steps of FindLedgerSegments.
void ScanLedgerRow(const CPageRecognizer& rec, int a, int b, bool bAbove, const CStaveParams& params,
                   std::vector<LedgerSegment>& segments);
void ExtendLedgerRows(const CPageRecognizer& rec, bool bAbove, const CStaveParams& params,
                      std::vector<LedgerSegment>& segments);
void GroupLedgerSegments(const std::vector<LedgerSegment>& segments, LedgerGroups& groups);

} // namespace bv
