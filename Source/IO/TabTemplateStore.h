// Tablature templates: named string tunings. The built-in ones ship as the
// resource ":/tab_templates.dat"; the user's own live in "tab_templates.dat"
// of the application-data folder, rewritten only when the user saves one.
#pragma once

#include "AfxString.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace bv {

struct TabTemplate
{
    // The file token: the display name with every blank written as "_".
    std::string storedName;
    std::int32_t nStringCount = 0;
    // String 1 (the top tablature line) first.
    std::vector<std::int32_t> notes;
    bool bBuiltIn = false;
};

class TabTemplateStore
{
public:
    static constexpr int kMinStrings = 1;
    static constexpr int kMaxStrings = 20;
    // Larger files are read up to this size.
    static constexpr std::int64_t kMaxFileBytes = 4 * 1024 * 1024;

    // Keys compare as std::string: byte by byte, unsigned.
    using Map = std::map<std::string, TabTemplate>;

    // The built-in templates, then the user file; never reports an error.
    void Load();
    // Reads one file into the store; a file that cannot be opened adds
    // nothing. A record whose count is outside 1 to 20, or whose notes
    // cannot all be read, is skipped.
    void LoadFile(const CString& path, bool bBuiltIn);
    // Reads records from text (up to its first zero byte).
    void LoadText(const std::string& text, bool bBuiltIn);
    // Rewrites the user file with every template that is not built in;
    // false when it could not be written (the old file then stays).
    bool Save() const;
    // The user file's text as Save writes it.
    std::string SaveText() const;

    // The entry of the display name, added empty when missing.
    TabTemplate& FindOrAdd(const std::string& displayName);
    const TabTemplate* Find(const std::string& displayName) const;
    // The display name of the first template (key order) with the count and
    // the same first count notes; empty when none.
    std::string FindMatch(int nStringCount, const std::int32_t* pNotes) const;

    const Map& GetTemplates() const { return m_templates; }
    void Clear() { m_templates.clear(); }

    static std::string DisplayName(const std::string& storedName);
    static std::string StoredName(const std::string& displayName);
    static CString UserFilePath();
    static constexpr const char* kBuiltInPath = ":/tab_templates.dat";

private:
    Map m_templates;
};

// Reads at most nMaxBytes of the file; false when it cannot be opened.
bool ReadFileBounded(const CString& path, std::int64_t nMaxBytes, std::string& bytes);
// Writes the bytes through a temporary file that replaces the old one only
// when complete; creates the folder when missing.
bool WriteFileSafely(const CString& path, const std::string& bytes);

} // namespace bv
