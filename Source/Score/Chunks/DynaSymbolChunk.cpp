#include "Score/Chunks/DynaSymbolChunk.h"

#include "Score/Model/EnfStream.h"
#include "Score/Model/Measure.h"
#include "Score/Model/Properties.h"
#include "Score/Model/System.h"

#include <algorithm>
#include <limits>

namespace bv {

namespace dynasymbol {

// Width by kind; 0 keeps the width the symbol has (kinds 0 to 2, 11, 12).
constexpr int kWidths[CDynaSymbolChunk::kKindCount] = {0, 0, 0, 3, 2, 1, 3, 3, 1, 2, 2, 0, 0, 4, 3, 2};

int BarIndexOf(const CMeasure* pMeasure)
{
    return pMeasure && pMeasure->GetSystem() ? pMeasure->GetSystem()->GetIndex() : std::numeric_limits<int>::max();
}

} // namespace dynasymbol

CDynaSymbolChunk::CDynaSymbolChunk(std::uint32_t id, int nKind)
    : CSimpleMeasureChunk(id, EnfTag("dyns"), kDefaultPitch, std::clamp(nKind, 0, kKindCount - 1))
{
    IPropertiesOwner* pApp = GetGlobalApp();
    m_nVolume = pApp ? pApp->GetOptionInt(kFirstVolumeOption + m_nKind) : 0;
    UpdateWidth();
}

CDynaSymbolChunk::~CDynaSymbolChunk()
{
    const std::vector<CMeasure*> starting = m_starting;
    const std::vector<CMeasure*> ending = m_ending;
    m_starting.clear();
    m_ending.clear();
    for (CMeasure* pMeasure : starting) {
        if (pMeasure->GetDynamicChunk() == this)
            pMeasure->SetDynamicChunk(nullptr);
    }
    for (CMeasure* pMeasure : ending) {
        if (pMeasure->GetEndDynamicChunk() == this)
            pMeasure->SetEndDynamicChunk(nullptr);
    }
}

void CDynaSymbolChunk::Read(EnfStreamReader& reader)
{
    CSimpleMeasureChunk::Read(reader);
    m_nVolume = reader.ReadU16();
    reader.ReadString(m_strName);
}

void CDynaSymbolChunk::WriteBody(EnfStreamWriter& writer, bool bSelectionOnly)
{
    CSimpleMeasureChunk::WriteBody(writer, bSelectionOnly);
    writer.WriteU16(static_cast<std::uint16_t>(m_nVolume));
    writer.WriteString(m_strName);
}

void CDynaSymbolChunk::SetUncommonName(const CString& strName)
{
    m_strName = strName;
    UpdateWidth();
}

CString CDynaSymbolChunk::GetUncommonName() const
{
    return m_strName;
}

void CDynaSymbolChunk::UpdateWidth()
{
    if (!m_strName.IsEmpty()) {
        m_nWidth = m_strName.GetLength();
        return;
    }
    const int nWidth = m_nKind < kKindCount ? dynasymbol::kWidths[m_nKind] : 0;
    if (nWidth != 0)
        m_nWidth = nWidth;
}

void CDynaSymbolChunk::AddMeasure(CMeasure* pMeasure, int nRole)
{
    if (!pMeasure)
        return;
    std::vector<CMeasure*>& list = nRole == 0 ? m_starting : m_ending;
    if (std::find(list.begin(), list.end(), pMeasure) == list.end())
        list.push_back(pMeasure);
    SortLists();
}

void CDynaSymbolChunk::RemoveMeasure(CMeasure* pMeasure, int nRole)
{
    std::vector<CMeasure*>& list = nRole == 0 ? m_starting : m_ending;
    list.erase(std::remove(list.begin(), list.end(), pMeasure), list.end());
    SortLists();
}

void CDynaSymbolChunk::SortLists()
{
    auto byBar = [](const CMeasure* a, const CMeasure* b) {
        return dynasymbol::BarIndexOf(a) < dynasymbol::BarIndexOf(b);
    };
    std::stable_sort(m_starting.begin(), m_starting.end(), byBar);
    std::stable_sort(m_ending.begin(), m_ending.end(), byBar);
}

} // namespace bv
