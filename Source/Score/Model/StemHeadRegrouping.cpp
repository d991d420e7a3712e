// Selected stems arrange their note heads again, staff by staff.
#include "Score/Chunks/StemChunk.h"
#include "Score/Model/Part.h"
#include "Score/Model/Staff.h"
#include "Score/Model/SystemManager.h"

namespace bv {

void CStaff::ForEachSelectedStem(EditTransaction* pTransaction)
{
    ForSelectedStems(pTransaction, [](EditTransaction*, CDurationChunk& chunk) {
        // Tablature stems have no heads to arrange.
        if (auto* pStem = dynamic_cast<CStemChunk*>(&chunk))
            pStem->ArrangeNoteHeads();
    });
}

void CSystemManager::ForEachSelectedStem(EditTransaction* pTransaction)
{
    for (CStaff* pStaff : m_staves) {
        if (pStaff)
            pStaff->ForEachSelectedStem(pTransaction);
    }
}

void CPart::ForEachSelectedStem(EditTransaction* pTransaction)
{
    if (!m_pManager)
        return;
    m_pManager->ForEachSelectedStem(pTransaction);
    m_pManager->ClearSelection();
}

} // namespace bv
