// The record a vertical event builds of itself for chord matching: its
// notes grouped by MIDI key, the groups in ascending key order, the notes of
// a group by their stem's duration kind (larger first), then by dot count
// (fewer first); the partner link starts empty.
#pragma once

#include <vector>

namespace bv {

class CNoteBaseChunk;
class CVerticalEventChunk;

struct ChordRecord
{
    CVerticalEventChunk* event = nullptr;
    std::vector<int> keys;
    std::vector<std::vector<CNoteBaseChunk*>> groups;
    // Another record's address: the lists holding both must not grow
    // while partners are linked.
    ChordRecord* partner = nullptr;
};

using ChordRecordList = std::vector<ChordRecord>;

// The notes' MIDI keys are derived again on the way.
ChordRecord MakeChordRecord(CVerticalEventChunk* pEvent);

} // namespace bv
