// Undoable changes of a trill: its accidental and its value.
#pragma once

#include "Score/Chunks/LongChunkOperations.h"

namespace bv {

class CTrillChunkData;

// The trill's accidental byte, stored as it is.
class COpTrillChangeAccdt : public CLongChunkDataOperation
{
public:
    COpTrillChangeAccdt(CTrillChunkData* pData, int nAccidental);
    COperation* CreateInverse() override;
    bool Execute() override;

private:
    COpTrillChangeAccdt() = default;
    std::uint8_t m_nNew = 0;
    std::uint8_t m_nOld = 0;
};

// The trill's value through SetValue; the old value is the speed.
class COpTrillChangeValue : public CLongChunkDataOperation
{
public:
    COpTrillChangeValue(CTrillChunkData* pData, int nValue);
    COperation* CreateInverse() override;
    bool Execute() override;

private:
    COpTrillChangeValue() = default;
    int m_nNew = 0;
    int m_nOld = 0;
};

} // namespace bv
