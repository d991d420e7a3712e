// The voices the staves of a part use: four flags per staff, one entry per
// staff (ossia staves counted), as many as the part has.
#pragma once

#include <array>
#include <vector>

namespace bv {

class CSystemManager;
class SystemLayout;

using StaffVoiceTable = std::vector<std::array<int, 4>>;

// [s][v] is 1 when staff s uses voice v anywhere in the part.
StaffVoiceTable PartVoiceTable(const CSystemManager& manager);
// The same over the measures of the line's rows: nStaves entries, those of
// staves without a row in the line all 0.
StaffVoiceTable LineVoiceTable(const SystemLayout& line, int nStaves);

} // namespace bv
