#include "LayoutDialogs/SystemListModel.h"

#include "Score/Model/Part.h"
#include "Score/Model/Score.h"
#include "Score/Model/Staff.h"
#include "Score/Model/StaffRowLayout.h"
#include "Score/Model/SystemLayout.h"
#include "Score/Model/SystemManager.h"

namespace bv {

void SystemListEntry::Load(CStaff* pStaff)
{
    staff = pStaff;
    if (!pStaff)
        return;
    name = pStaff->GetName();
    abbreviation = pStaff->GetShortName();
    templateIndex = pStaff->GetTemplateIndex();
    for (int v = 0; v < kStaffVoiceCount; ++v)
        voicePrograms[v] = pStaff->GetVoiceProgram(v) & 0xFF;
}

SystemListEntry SystemListEntry::FromStaff(CStaff* pStaff)
{
    SystemListEntry entry;
    entry.Load(pStaff);
    entry.row = nullptr;
    entry.inLine = false;
    entry.isOssia = pStaff && pStaff->GetOssiaKind() != OSSIA_NONE;
    return entry;
}

SystemListEntry SystemListEntry::FromRow(StaffRowLayout* pRow)
{
    SystemListEntry entry;
    entry.Load(pRow ? pRow->GetStaff() : nullptr);
    entry.row = pRow;
    entry.inLine = true;
    entry.isOssia = false;
    return entry;
}

void SystemListEntry::SetRow(StaffRowLayout* pRow)
{
    row = pRow;
    inLine = true;
}

int SystemListEntry::RegularIndex() const
{
    return staff ? staff->GetRegularIndex() : -1;
}

CPart* SystemListEntry::Part() const
{
    return staff ? staff->GetPart() : nullptr;
}

void SystemListModel::LoadPart(CPart* pPart)
{
    m_entries.clear();
    m_pPart = pPart;
    CSystemManager* pManager = pPart ? pPart->GetManager() : nullptr;
    if (!pManager)
        return;
    m_entries.reserve(pManager->GetStaffCount());
    for (CStaff* pStaff : pManager->GetStaves()) {
        if (pStaff && pStaff->GetOssiaKind() == OSSIA_NONE)
            m_entries.push_back(SystemListEntry::FromStaff(pStaff));
    }
}

void SystemListModel::LoadLine(SystemLayout* pLine)
{
    m_entries.clear();
    m_pPart = nullptr;
    if (!pLine)
        return;
    for (StaffRowLayout* pRow : pLine->GetRows()) {
        if (pRow && pRow->GetStaff() && !pRow->IsOssia())
            m_entries.push_back(SystemListEntry::FromRow(pRow));
    }
    if (!m_entries.empty())
        m_pPart = m_entries.front().Part();
}

void SystemListModel::MergeLineRows(const SystemListModel& line)
{
    LoadPart(line.m_pPart);
    for (const SystemListEntry& entry : line.m_entries) {
        const int i = entry.RegularIndex();
        if (i >= 0 && i < Size() && m_entries[i].staff == entry.staff)
            m_entries[i].SetRow(entry.row);
    }
}

int SystemListModel::Find(int nRegularIndex) const
{
    for (int i = 0; i < Size(); ++i) {
        if (m_entries[i].RegularIndex() == nRegularIndex)
            return i;
    }
    return -1;
}

int SystemListModel::FindOrInsert(int nRegularIndex)
{
    int nAt = 0;
    for (; nAt < Size(); ++nAt) {
        const int nIndex = m_entries[nAt].RegularIndex();
        if (nIndex == nRegularIndex)
            return nAt;
        if (nIndex > nRegularIndex)
            break;
    }
    CSystemManager* pManager = m_pPart ? m_pPart->GetManager() : nullptr;
    CStaff* pStaff = pManager ? pManager->GetRegularStaff(nRegularIndex) : nullptr;
    if (!pStaff)
        return -1;
    m_entries.insert(m_entries.begin() + nAt, SystemListEntry::FromStaff(pStaff));
    return nAt;
}

bool SystemListModel::IsShownAnywhere(int i) const
{
    const CStaff* pStaff = m_entries[i].staff;
    return pStaff && pStaff->AnyRowShown();
}

void SystemListModel::SetNames(int i, const CString& strName, const CString& strAbbreviation)
{
    m_entries[i].name = strName;
    m_entries[i].abbreviation = strAbbreviation;
}

void SystemListModel::CopySettings(int i, int j)
{
    if (i == j)
        return;
    const SystemListEntry& source = m_entries[j];
    SystemListEntry& target = m_entries[i];
    target.name = source.name;
    target.abbreviation = source.abbreviation;
    target.templateIndex = source.templateIndex;
    target.voicePrograms = source.voicePrograms;
}

void SystemListModel::ApplyTemplate(int i, int nTemplate, const IInstrumentTemplateTable* pTable)
{
    if (!pTable || nTemplate < 0 || nTemplate >= pTable->GetEntryCount())
        return;
    SystemListEntry& entry = m_entries[i];
    entry.name = pTable->GetName(nTemplate);
    entry.abbreviation = pTable->GetShortName(nTemplate);
    entry.templateIndex = nTemplate;
    entry.voicePrograms.fill(pTable->GetProgram(nTemplate) & 0xFF);
}

bool SystemListModel::CanRemoveStaff() const
{
    CSystemManager* pManager = m_pPart ? m_pPart->GetManager() : nullptr;
    return pManager && pManager->GetStaffCount() > 1;
}

} // namespace bv
