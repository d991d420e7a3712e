// Percussion-map templates: named drum-set tables in "drumset_templates.dat"
// of the application-data folder. The file holds raw cell bytes; it is read
// and written as bytes. Without a usable file the store holds one fallback
// template, "<default>".
#pragma once

#include "AfxString.h"
#include "Score/Model/DrumSetTable.h"

#include <cstdint>
#include <map>
#include <string>

namespace bv {

struct DrumSetTemplate
{
    // The file token: the display name with every blank written as "_".
    std::string storedName;
    DrumSetTable table;
};

class DrumSetTemplateStore
{
public:
    static constexpr UINT kFallbackNameId = 50069;
    // Larger files are read up to this size.
    static constexpr std::int64_t kMaxFileBytes = 16 * 1024 * 1024;

    // Keys compare as std::string: byte by byte, unsigned.
    using Map = std::map<std::string, DrumSetTemplate>;

    // Reads the user file; never reports an error.
    void Load();
    void ReadFile(const CString& path);
    // Reads the file's bytes; a bad header gives the fallback.
    void ReadBytes(const std::string& bytes);
    // Rewrites the file with every template; false when it could not be
    // written (the old file then stays).
    bool Save() const;
    std::string SaveBytes() const;

    // The key of the first template whose table equals the table; empty
    // when none does.
    std::string FindNameOf(const DrumSetTable& table) const;
    DrumSetTemplate& FindOrAdd(const std::string& displayName);
    const DrumSetTemplate* Find(const std::string& displayName) const;

    const Map& GetTemplates() const { return m_templates; }

    static std::string FallbackName();
    static CString FilePath();

private:
    void SetFallback();

    Map m_templates;
};

} // namespace bv
