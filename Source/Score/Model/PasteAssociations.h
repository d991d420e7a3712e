// The data of a paste from the score clipboard: the options the paste dialog
// chose, and the associations between the clipboard's objects and the
// objects that received their content.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <vector>

namespace bv {

class CMeasure;
class CScoreObject;

struct PasteOptions
{
    enum Flag : int {
        BEFORE_BARLINE = 0,
        INSERT_NEW_BARS = 1,
        PASTE_HIDDEN_STAVES = 2,
        PASTE_TIME_SIGNATURES = 3,
        PASTE_EVERYTHING = 4,
        RESIZE_EXISTING_BARS = 5,
        REPLACE_EXISTING_BARS = 6,
    };
    static constexpr int kFlagCount = 7;
    static constexpr int kTemplateSlots = 256;

    std::array<std::uint8_t, kFlagCount> flags{};
    // Indexed by instrument template: the template a source staff's
    // template pastes into, and how often each target template was used
    // in the bar being pasted (restarted for every bar).
    std::array<std::int32_t, kTemplateSlots> templateMap{};
    std::array<std::int32_t, kTemplateSlots> occurrences{};
    // Nonzero for every target template that a pasted bar's staves used
    // (never restarted by the bars).
    std::array<std::int32_t, kTemplateSlots> voiceUsed{};
    // Text styles (not owned; null when the paste merged none): clipboard
    // style index -> target index, and the target styles that pasted texts
    // use (style -> 1), entered by the texts' paste.
    std::map<std::int32_t, std::int32_t>* textStyleMap = nullptr;
    std::map<std::int32_t, std::int32_t>* usedTextStyles = nullptr;

    bool Has(Flag flag) const { return flags[static_cast<std::size_t>(flag)] != 0; }
    void Set(Flag flag, bool bOn) { flags[static_cast<std::size_t>(flag)] = bOn ? 1 : 0; }
};

class CPasteAssociationsMap
{
public:
    virtual ~CPasteAssociationsMap() = default;

    // Object id of the clipboard -> object of the target.
    std::map<std::uint32_t, CScoreObject*>& GetMap() { return m_objects; }
    const std::map<std::uint32_t, CScoreObject*>& GetMap() const { return m_objects; }
    CScoreObject* Find(std::uint32_t nOldId) const;
    // Enters the object under the id when the id has none yet; answers
    // whether it did.
    bool AddIfAbsent(std::uint32_t nOldId, CScoreObject* pObject);
    // The pasted copy of an object: the first registration of an id stays,
    // and measures are never entered here (RegisterMeasure keeps them).
    void Register(std::uint32_t nOldId, CScoreObject* pCopy);

    // The content of a clipboard measure from the offset on (1/32768 of a
    // bar) went into the measure.
    void RegisterMeasure(std::uint32_t nOldMeasureId, std::int32_t nOffset, CMeasure* pMeasure);
    // The measure that received the clipboard measure's content at the
    // offset: the entry with the greatest offset not beyond it; null when
    // there is none.
    CMeasure* FindMeasure(std::uint32_t nOldMeasureId, std::int32_t nOffset = 0) const;
    int CountMeasureEntries() const { return static_cast<int>(m_measures.size()); }

    void ClearAssociations();

private:
    struct MeasureEntry
    {
        std::uint32_t oldId;
        std::int32_t offset;
        CMeasure* measure;
    };

    std::map<std::uint32_t, CScoreObject*> m_objects;
    std::vector<MeasureEntry> m_measures;
};

} // namespace bv
