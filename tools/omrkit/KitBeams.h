// The beamed groups of the kit's "beams" page, for the tests that measure
// them (lengths in 1/300 inch, y from the stave's top line).
#pragma once

#include <string>
#include <vector>

namespace omrkit {

struct BeamGroupSpec
{
    std::string name;
    int stave = 0; // within the system
    double x = 0;  // left edge of the first stem
    double pitch = 80;
    int stems = 3;
    // Beams at the stems' upper ends (else at their lower ends).
    bool up = true;
    // Upper edge of the top beam at x.
    double y = 0;
    // The stems' other end.
    double far = 88;
    double slope = 0;
    int beams = 1;
    double thickness = 11;
    // From one beam's upper edge to the next one's.
    double step = 16.5;
};

const std::vector<BeamGroupSpec>& BeamGroups();

} // namespace omrkit
