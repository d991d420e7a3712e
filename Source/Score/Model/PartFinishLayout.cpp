// The step that follows a part's layout after an edit of its page
// geometry.
#include "Part.h"

#include "SystemManager.h"

namespace bv {

void CPart::FinishLayout(EditTransaction* pTransaction)
{
    if (m_pManager)
        m_pManager->RelayoutFromFirstVisible(pTransaction);
}

} // namespace bv
