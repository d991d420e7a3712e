// Text styles: the style list of a score (written in the score header of ENF
// files) and the user's style library "Brevstyl.tsl".
#pragma once

#include "AfxString.h"
#include "UI/Drawing/TextStyleRecord.h"

#include <cstdint>
#include <map>

namespace bv {

class EnfStreamReader;
class EnfStreamWriter;

inline constexpr int kDefaultTextStyleCount = 6;
inline constexpr int kRehearsalMarkStyle = 5;
// From this ENF version on the rehearsal-mark style is stored in the list.
inline constexpr int kEnfRehearsalStyleVersion = 586;
inline constexpr int kTextStyleRecordSize = 356;
inline constexpr const char* kTextStyleLibraryFileName = "Brevstyl.tsl";

// Equal for the lists: colour, frame, height, width, italic and underline,
// name and face name; weight and the rest do not count.
bool IsEqualTextStyle(const tagETextStyle& a, const tagETextStyle& b);
// The name field as text (up to its terminator).
CString TextStyleName(const tagETextStyle& style);
// Stores UTF-8 text in the name field, cut at a character boundary.
void SetTextStyleName(tagETextStyle& style, const CString& name);

// The 356-byte file image of a style, integers little-endian.
void EncodeTextStyle(const tagETextStyle& style, std::uint8_t* bytes);
void DecodeTextStyle(const std::uint8_t* bytes, tagETextStyle& style);

class CETextStyleMgr : public TextStyleArray
{
public:
    // The six default styles.
    CETextStyleMgr();

    // Writes the defaults into entries 0 to 5 (the list is given six entries
    // first when it has fewer); fields the defaults do not name keep their
    // values.
    void SetDefaults();
    // The default style of index 0 to 5 on a zeroed entry.
    static tagETextStyle DefaultStyle(int nIndex);

    // The entry, or entry 0 for an index outside the list; a zeroed style
    // when the list is empty.
    const tagETextStyle& GetStyle(int nIndex) const;

    // Replaces the record; nothing for an index outside the list.
    void SetAt(int nIndex, const tagETextStyle& style);

    int FindEqual(const tagETextStyle& style) const;
    int FindByName(const char* pszName) const;
    // An equal entry of this list for the other list's entry (its entry 0
    // for an index out of range), else the index of an appended copy.
    int FindOrAdd(const CETextStyleMgr& other, int nIndex);
    // For every entry i of the other list: i -> index of an equal entry here
    // or of an appended copy.
    void MergeFrom(const CETextStyleMgr& other, std::map<std::int32_t, std::int32_t>& indexMap);
    // A copy of entry 0 named "Recognition <size>" with height -size.
    int AddRecognitionStyle(int nSize, bool bItalic);
    // The first index from 6 on with height -size and the italic state; -1.
    int FindRecognitionStyle(int nSize, bool bItalic) const;

    // The score-header form. False (the reader's error set) when the data is
    // corrupt, among others a count the data left cannot hold.
    bool ReadEnf(EnfStreamReader& reader);
    void WriteEnf(EnfStreamWriter& writer) const;
    void ReadStyleEnf(EnfStreamReader& reader, int nIndex);
    void WriteStyleEnf(EnfStreamWriter& writer, int nIndex) const;

protected:
    struct EmptyList
    {
    };
    explicit CETextStyleMgr(EmptyList) {}
};

// The user's style library: loaded when made, saved when destroyed.
class CETextStyleLib : public CETextStyleMgr
{
public:
    CETextStyleLib();
    ~CETextStyleLib() override;
    CETextStyleLib(const CETextStyleLib&) = delete;
    CETextStyleLib& operator=(const CETextStyleLib&) = delete;

    // Appends the styles of the library file (application-data folder, else
    // the program's folder). True when the file ended after a whole record;
    // false when no file could be opened, its header is foreign or a partial
    // record was left (whole records are kept).
    bool Load();
    // Writes the file in the application-data folder through a temporary
    // file; false (old file unchanged) when it cannot be written.
    bool Save() const;

    // "Brevstyl.tsl" in the application-data folder.
    static CString GetLibraryPath();
    // "Brevstyl.tsl" in the program's folder; empty without an application
    // object.
    static CString GetProgramFolderPath();
};

} // namespace bv
