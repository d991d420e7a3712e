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

// The page's ink after the groups' stems and beams, in this order: the
// stem of stave 0, the stem of stave 1 and the beam of the cross-staff
// pair; stem, top beam and bottom beam of the stave-1 stem with equal
// beams at both ends, then of the one whose top beam is the longer; stem,
// beam and head of the beam with a note head on it.
constexpr int kCrossInk = 0;
constexpr int kEqualEndsInk = 3;
constexpr int kLongerTopInk = 6;
constexpr int kCrowdedInk = 9;

} // namespace omrkit
