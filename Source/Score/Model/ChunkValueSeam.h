// The numeric value of a measure chunk that the alignment operations read
// and set: the vertical position of texts, dynamics, tempo symbols and
// guitar chords. The element classes register an implementation; until
// one is registered the alignment operations align nothing.
#pragma once

#include <cstdint>

namespace bv {

class CMeasureChunk;
class EditTransaction;

class IChunkValueServices
{
public:
    virtual ~IChunkValueServices() = default;
    // 0 for a chunk without such a value.
    virtual std::int32_t GetValue(const CMeasureChunk& chunk) const = 0;
    // False for a chunk that neither gives nor takes the value.
    virtual bool HasValue(const CMeasureChunk&) const { return true; }
    virtual void ChangeValue(EditTransaction* pTransaction, CMeasureChunk& chunk, std::int32_t nValue) = 0;
};

// Returns the one it replaces (null to remove).
IChunkValueServices* SetChunkValueServices(IChunkValueServices* pServices);
IChunkValueServices* GetChunkValueServices();

} // namespace bv
