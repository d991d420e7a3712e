// How a run of consecutive duration elements (the index range first..end-1
// of a list) lies in beams. The tuplet-pattern search of a staff and the
// tuplet commands decide with them which runs may become tuplets.
#pragma once

#include <vector>

namespace bv {

class CChunk;
class CLongChunkData;

// Some element of the range has a beam.
bool AnyChunkInLongChunk(const std::vector<CChunk*>& chunks, int nFirst, int nEnd);
// The beam that every element of a range of two or more shares; null when
// two neighbours differ, when none has a beam and for a range of one.
CLongChunkData* CommonLongChunk(const std::vector<CChunk*>& chunks, int nFirst, int nEnd);
// Two or more elements sharing one beam whose first member is the range's
// first element and whose last member is its last.
bool LongChunkSpansExactly(const std::vector<CChunk*>& chunks, int nFirst, int nEnd);

// The tests of the tuplet-pattern search by mode: 0 spans exactly, 1 shares a
// beam without spanning it, 2 touches a beam, 3 touches none, others always.
bool LongChunkRangeMatches(const std::vector<CChunk*>& chunks, int nFirst, int nEnd, int nMode);

} // namespace bv
