// Copies of the staff settings the System Manager edits: one entry per
// regular staff of a part (names, template, the programs of the four voices)
// and whether the staff is shown in the current line of music. Nothing here
// changes the score.
#pragma once

#include "AfxString.h"

#include <array>
#include <vector>

namespace bv {

class CPart;
class CStaff;
class IInstrumentTemplateTable;
class StaffRowLayout;
class SystemLayout;

struct SystemListEntry
{
    CStaff* staff = nullptr;
    StaffRowLayout* row = nullptr;
    CString name;
    CString abbreviation;
    int templateIndex = 0;
    std::array<int, 4> voicePrograms{};
    bool inLine = false;
    bool isOssia = false;

    // Names, template index and the voices' programs (low 8 bits) of the staff.
    void Load(CStaff* pStaff);
    // Load, no row, not in the line.
    static SystemListEntry FromStaff(CStaff* pStaff);
    // Load with the row's staff, in the line.
    static SystemListEntry FromRow(StaffRowLayout* pRow);
    void SetRow(StaffRowLayout* pRow);
    int RegularIndex() const;
    CPart* Part() const;
};

// Entries built from a part stand at their staff's regular index.
class SystemListModel
{
public:
    // The part's regular staves in staff order.
    void LoadPart(CPart* pPart);
    // The line's rows of regular staves in row order.
    void LoadLine(SystemLayout* pLine);
    // All regular staves of the line model's part; those the line shows get
    // their row.
    void MergeLineRows(const SystemListModel& line);
    // Position of the entry of the regular index; an absent one is inserted
    // in regular-index order. -1 when the part has no such staff.
    int FindOrInsert(int nRegularIndex);
    // Position of the entry of the regular index, -1 when absent.
    int Find(int nRegularIndex) const;

    int Size() const { return static_cast<int>(m_entries.size()); }
    bool Empty() const { return m_entries.empty(); }
    CPart* GetPart() const { return m_pPart; }
    const SystemListEntry& Entry(int i) const { return m_entries[i]; }
    const std::vector<SystemListEntry>& Entries() const { return m_entries; }

    CStaff* StaffAt(int i) const { return m_entries[i].staff; }
    bool IsShownAnywhere(int i) const;
    int VoiceProgram(int i, int nVoice) const { return m_entries[i].voicePrograms[nVoice]; }
    void SetVoiceProgram(int i, int nVoice, int nProgram) { m_entries[i].voicePrograms[nVoice] = nProgram & 0xFF; }
    void SetNames(int i, const CString& strName, const CString& strAbbreviation);
    void SetAbbreviation(int i, const CString& strText) { m_entries[i].abbreviation = strText; }
    void SetInLine(int i) { m_entries[i].inLine = true; }
    void ClearInLine(int i) { m_entries[i].inLine = false; }
    // Entry i takes entry j's names, template index and programs.
    void CopySettings(int i, int j);
    // Entry i takes the template's names, index and program for all voices;
    // nothing for a row the table does not hold.
    void ApplyTemplate(int i, int nTemplate, const IInstrumentTemplateTable* pTable);
    // The part has more than one staff, ossia staves counted.
    bool CanRemoveStaff() const;

private:
    std::vector<SystemListEntry> m_entries;
    CPart* m_pPart = nullptr;
};

} // namespace bv
