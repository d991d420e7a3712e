// The built-in system templates of new scores: the template list read from
// ":/SysTempl.dat", its records, the lookup by name and the staff set-up a
// template's staves are copied into. Each record names the ENF score
// template under ":/templates/" that holds its ready-made score.
#pragma once

#include "AfxString.h"
#include "Score/Model/ScoreServices.h"

#include <array>
#include <cstdint>
#include <string>

class QByteArray;

namespace bv {

inline constexpr int kSystemTemplateCapacity = 20;
inline constexpr int kSystemTemplateStaffCapacity = 32;
inline constexpr int kStaffSetupEntryCount = 100;
inline constexpr const char* kSystemTemplateResource = ":/SysTempl.dat";

// One staff of a library template; the pairs hold variant 0 and variant 1.
struct SystemTemplateStaffEntry
{
    std::int32_t size[2] = {0, 0};
    std::int32_t instrument = 0;
    std::int32_t distance[2] = {0, 0};
    std::int32_t bracketFlags = 0;
    std::int32_t clef = 0;
    std::int32_t transposition = 0;
};

struct SystemTemplateRecord
{
    std::string name;
    std::string file;
    std::int32_t systemsPerPage[2] = {0, 0};
    std::int32_t staffCount = 0;
    std::int32_t layoutValue = 0;
    bool tablature = false;
    bool percussion = false;
    std::array<SystemTemplateStaffEntry, kSystemTemplateStaffCapacity> staves{};
};

struct StaffSetupEntry
{
    std::uint8_t size = 100;
    std::uint8_t instrument = 0;
    std::uint16_t distance = 200;
    std::uint16_t bracketFlags = 0;
    std::int32_t clef = 1;
    std::int32_t transposition = 0;
};

// The staves of one template for one variant.
struct StaffSetup
{
    std::uint16_t systemsPerPage = 0;
    std::uint16_t staffCount = 0;
    std::uint16_t layoutValue = 0;
    std::array<StaffSetupEntry, kStaffSetupEntryCount> entries{};

    // The New Score dialog's starting state: one staff, layout value 3.
    static void Reset(StaffSetup& setup);
};

class SystemTemplateLibrary : public ISystemTemplateLibrary
{
public:
    // Twenty empty records, none in use.
    SystemTemplateLibrary();
    ~SystemTemplateLibrary() override;

    // Parse(":/SysTempl.dat").
    bool Load();
    // Reads the whole file or resource and parses it; false (library empty)
    // when it cannot be read.
    bool Parse(const CString& strPath);
    // Parses template text; the records read replace the library's.
    void ParseText(const QByteArray& text);

    int GetCount() const { return m_nCount; }
    // Null beyond the records in use.
    const SystemTemplateRecord* GetRecord(int nIndex) const;

    // Always 1: the template's staves for the variant (1 takes the second
    // value of each pair, any other the first); the entries after its staves
    // hold the defaults. An index not in use gives no staves.
    int FillStaffSetup(StaffSetup& setup, int nIndex, int nVariant) const;

    // ISystemTemplateLibrary
    int GetEntryCount() const override { return m_nCount; }
    // Exact name among the records in use; -1 when none has it.
    int FindByName(const CString& strName) const override;
    CString GetTemplatePath(int nIndex) const override;
    // Staff count, systems per page (as line count), clefs, transpositions
    // (as the staves' keys) and the staves' instruments and brackets of the
    // entry; the staves after the entry's are reset (InitStaves), the other
    // fields of the record stay as the caller set them. Tablature and
    // percussion templates take their clef on every staff.
    void GetStaff(SystemTemplate& record, std::vector<SystemTemplateStaff>& staves, int nIndex,
                  int nVariant) const override;

private:
    std::array<SystemTemplateRecord, kSystemTemplateCapacity> m_records{};
    int m_nCount = 0;
};

} // namespace bv
