// The score's instrument-template table and text-style list as the score
// keeps them: the tables of the score document's files behind the small
// interfaces the staves and the undo operations use.
#pragma once

#include "IO/InstrumentTemplates.h"
#include "IO/TextStyles.h"
#include "Score/Model/Score.h"

namespace bv {

class ScoreTemplateTable : public IInstrumentTemplateTable
{
public:
    // The built-in table of the interface language.
    ScoreTemplateTable() = default;
    explicit ScoreTemplateTable(const InstrumentTemplateTable& table) : m_table(table) {}
    // The rows another table answers (name, abbreviation, program,
    // transposition); the rest of each row is the default.
    static std::unique_ptr<ScoreTemplateTable> FromInterface(const IInstrumentTemplateTable& other);

    std::unique_ptr<IInstrumentTemplateTable> Clone() const override;
    int GetEntryCount() const override { return m_table.GetCount(); }
    CString GetName(int nIndex) const override { return m_table.GetName(nIndex); }
    CString GetShortName(int nIndex) const override { return m_table.GetShortName(nIndex); }
    int GetProgram(int nIndex) const override;
    int GetTransposition(int nIndex) const override;

    InstrumentTemplateTable& Table() { return m_table; }
    const InstrumentTemplateTable& Table() const { return m_table; }

private:
    InstrumentTemplateTable m_table;
};

// The text-style list is copied element by element.
void CopyTextStyles(CETextStyleMgr& target, const CETextStyleMgr& source);

class ScoreTextStyleList : public IScoreTextStyles
{
public:
    // The six default styles.
    ScoreTextStyleList() = default;
    explicit ScoreTextStyleList(const CETextStyleMgr& styles);

    std::unique_ptr<IScoreTextStyles> Clone() const override;

    CETextStyleMgr& Styles() { return m_styles; }
    const CETextStyleMgr& Styles() const { return m_styles; }

private:
    CETextStyleMgr m_styles;
};

} // namespace bv
