// The undoable change of a tempo line's begin and end values.
#pragma once

#include "Score/Chunks/LongChunkOperations.h"

namespace bv {

class CTempoChunkData;

// Remembers the line's values; executing sets the new ones (false when the
// line is gone), the inverse the old ones.
class COpAccelBeginEndValues : public CLongChunkDataOperation
{
public:
    COpAccelBeginEndValues(CTempoChunkData* pData, int nBegin, int nEnd);
    COperation* CreateInverse() override;
    bool Execute() override;

private:
    COpAccelBeginEndValues() = default;
    int m_nOldBegin = 0;
    int m_nOldEnd = 0;
    int m_nNewBegin = 0;
    int m_nNewEnd = 0;
};

} // namespace bv
