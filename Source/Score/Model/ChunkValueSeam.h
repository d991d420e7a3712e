// The numeric value of a measure chunk that the alignment operations read
// and set (a text's, dynamic's or tempo symbol's stored value, a guitar
// chord's height). The element classes register an implementation; until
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
    virtual void ChangeValue(EditTransaction* pTransaction, CMeasureChunk& chunk, std::int32_t nValue) = 0;
};

// Returns the one it replaces (null to remove).
IChunkValueServices* SetChunkValueServices(IChunkValueServices* pServices);
IChunkValueServices* GetChunkValueServices();

} // namespace bv
