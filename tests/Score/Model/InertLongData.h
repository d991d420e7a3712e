// A long element's data that only carries its members: no pieces, no
// layout, no undo. Tests give it the tag of the kind they stand for.
#pragma once

#include "Score/Chunks/LongChunk.h"

#include <cstdint>
#include <vector>

namespace scoretest {

class InertLongData : public bv::CLongChunkData
{
public:
    InertLongData(std::uint32_t tag, std::uint32_t id) : bv::CLongChunkData(tag, id) {}
    void RebuildPieces() override {}
    void Layout() override {}
    bool IsComplete() const override { return true; }
    void AttachEnd(bv::CLongChunkEnd*) override {}
    bool Delete(bv::EditTransaction*, int) override { return false; }
    void CollectPieces(std::vector<bv::CMeasureChunk*>&) override {}
};

} // namespace scoretest
