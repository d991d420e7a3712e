/*
 * Puts the instrument-template table and the text-style list behind the small interfaces of the
 * score, and merges the entries of another score into this one. Both merges work on a copy and
 * answer false when the copy has not grown. Otherwise the copy is installed, through an undo
 * operation while the transaction records and directly if not.
 */
#include "Score/Model/ScoreTables.h"

#include "Score/Model/EditTransaction.h"
#include "Score/Model/EnfStream.h"
#include "Score/Model/StructureOperations.h"

#include <algorithm>
#include <string>

namespace bv {

std::unique_ptr<ScoreTemplateTable> ScoreTemplateTable::FromInterface(const IInstrumentTemplateTable& other)
{
    // A table of our own type is copied whole; the path below carries over just the four values
    // that the interface answers.
    if (const auto* pOwn = dynamic_cast<const ScoreTemplateTable*>(&other))
        return std::make_unique<ScoreTemplateTable>(pOwn->Table());
    // The rows go through the table's own record, which starts it empty.
    const int nCount = std::clamp(other.GetEntryCount(), 0, kInstrumentTemplateRows);
    // The count was clamped above, so the number written next always equals the rows that follow,
    // and a negative count gives an empty table.
    EnfStreamWriter writer;
    writer.WriteU16(static_cast<std::uint16_t>(nCount));
    writer.WriteI16(0);
    for (int i = 0; i < nCount; ++i) {
        InstrumentTemplate row;
        const CString name = other.GetName(i);
        const CString shortName = other.GetShortName(i);
        row.SetName(std::string_view(name.GetString(), static_cast<std::size_t>(name.GetLength())));
        row.SetShortName(std::string_view(shortName.GetString(), static_cast<std::size_t>(shortName.GetLength())));
        writer.WriteU16(static_cast<std::uint16_t>(i));
        writer.WriteFixedString(row.name, kTemplateNameSize);
        writer.WriteFixedString(row.shortName, kTemplateShortNameSize);
        writer.WriteI16(static_cast<std::int16_t>(other.GetProgram(i)));
        writer.WriteI16(static_cast<std::int16_t>(other.GetTransposition(i)));
        writer.WriteI32(0);
    }
    auto pTable = std::make_unique<ScoreTemplateTable>();
    // Reads back the bytes just written, so the order and widths of the writes above must stay in
    // step with ReadEnf.
    const auto pReader = EnfStreamReader::FromWriter(writer);
    pTable->Table().ReadEnf(*pReader);
    return pTable;
}

std::unique_ptr<IInstrumentTemplateTable> ScoreTemplateTable::Clone() const
{
    return std::make_unique<ScoreTemplateTable>(m_table);
}

int ScoreTemplateTable::GetProgram(int nIndex) const
{
    // An index without a row answers 0 instead of failing.
    const InstrumentTemplate* pRow = m_table.GetRow(nIndex);
    return pRow ? pRow->program : 0;
}

int ScoreTemplateTable::GetTransposition(int nIndex) const
{
    const InstrumentTemplate* pRow = m_table.GetRow(nIndex);
    return pRow ? pRow->transposition : 0;
}

ScoreTextStyleList::ScoreTextStyleList(const CETextStyleMgr& styles)
{
    CopyTextStyles(m_styles, styles);
}

void CopyTextStyles(CETextStyleMgr& target, const CETextStyleMgr& source)
{
    if (&target == &source)
        return;
    // Sized first, because the loop assigns to elements that must already exist.
    target.SetSize(source.GetSize());
    for (int i = 0; i < source.GetSize(); ++i)
        target[i] = source[i];
}

std::unique_ptr<IScoreTextStyles> ScoreTextStyleList::Clone() const
{
    return std::make_unique<ScoreTextStyleList>(m_styles);
}

// --- merging another score's tables ----------------------------------------------------------

bool CScore::ReplaceTextStyles(const CScore* pOther, EditTransaction* pTransaction,
                               std::map<std::int32_t, std::int32_t>& indexMap)
{
    // Cleared before the checks, so a call that fails them leaves no entries of an earlier merge.
    indexMap.clear();
    const CETextStyleMgr* pOwn = GetTextStyleMgr();
    const CETextStyleMgr* pTheirs = pOther ? pOther->GetTextStyleMgr() : nullptr;
    if (!pOwn || !pTheirs)
        return false;
    CETextStyleMgr merged;
    CopyTextStyles(merged, *pOwn);
    merged.MergeFrom(*pTheirs, indexMap);
    // An equal size means that nothing was added: 6 styles that are still 6 after the merge leave
    // the score as it is. The map was handed to the merge before this test, so it can hold entries
    // even when the answer is false.
    if (merged.GetSize() == pOwn->GetSize())
        return false;
    const ScoreTextStyleList list(merged);
    if (pTransaction && pTransaction->IsRecording())
        pTransaction->Perform(new COpScoreTextStylesChange(this, &list));
    else
        SetTextStyles(list.Clone());
    return true;
}

bool CScore::ChangeVoices(const CScore* pOther, EditTransaction* pTransaction, std::vector<int>& mapping)
{
    mapping.clear();
    const InstrumentTemplateTable* pOwn = GetTemplateTable();
    const InstrumentTemplateTable* pTheirs = pOther ? pOther->GetTemplateTable() : nullptr;
    if (!pOwn || !pTheirs)
        return false;
    InstrumentTemplateTable merged = *pOwn;
    merged.Merge(*pTheirs, mapping);
    // As with the text styles, only a longer table is installed, while the mapping may be filled
    // either way.
    if (merged.GetCount() == pOwn->GetCount())
        return false;
    const ScoreTemplateTable list(merged);
    if (pTransaction && pTransaction->IsRecording())
        pTransaction->Perform(new COpScoreVoicesChange(this, &list));
    else
        SetInstrumentTemplates(list.Clone());
    return true;
}

} // namespace bv
