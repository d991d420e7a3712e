// The weight streams compiled into the program, by net index (generated
// from the files of the Weights folder; an empty stream for a missing one).
#pragma once

#include "LearnedNet.h"

namespace noveral {

WeightStream EmbeddedWeightStream(int netIndex);

} // namespace noveral
