/*
 * Looks up the picture number for a command button or a slider from constant rows compiled into
 * the program. The rows are copied into maps on first use and stay unchanged afterwards, so the
 * references handed out remain valid until the program ends. CommandIconTable ties the two command
 * maps together: it tries the palette map when asked to and otherwise picks one of the command's
 * records in the main map.
 */
#include "CommandIcons.h"

#include "CommandIconData.inc"

#include <algorithm>
#include <iterator>

namespace bv::res {

namespace command_icons_detail {

struct IconRow
{
    int command;
    CommandIconRecord record;
};

// Row order carries meaning here: the position of a row among those of the same command is its
// icon set, so moving rows changes which picture is shown.
const IconRow kMainRows[] = {BV_ICONS_MAIN};
const IconRow kPaletteRows[] = {BV_ICONS_PALETTE};

struct SliderRow
{
    unsigned id;
    SliderImageRecord images;
};

// Groove, groove, handle, under the mouse, pressed, disabled.
const SliderRow kLightSliders[] = {
    {1175, {668, 669, 670, 671, 64249, 672}},
    {64712, {64717, 64718, 64713, 64714, 64716, 64715}},
    {647969, {761, 761, 647989, 647992, 647990, 647991}},
    {647997, {761, 761, 647998, 648001, 647999, 648000}},
};
const SliderRow kDarkSliders[] = {
    {1175, {647952, 647953, 647942, 647944, 647943, 647945}},
    {64712, {647950, 647951, 647946, 647949, 647947, 647948}},
    {647969, {647941, 647941, 647993, 647996, 647994, 647995}},
    {647997, {761, 761, 648002, 648005, 648003, 648004}},
};

// Fills a map from the rows in [pBegin, pEnd). emplace does not overwrite, so the first row of a
// repeated id would win.
std::map<unsigned, SliderImageRecord> BuildSliders(const SliderRow* pBegin, const SliderRow* pEnd)
{
    std::map<unsigned, SliderImageRecord> table;
    for (const SliderRow* p = pBegin; p != pEnd; ++p)
        table.emplace(p->id, p->images);
    return table;
}

} // namespace command_icons_detail

const std::multimap<int, CommandIconRecord>& MainCommandIcons()
{
    // Equal keys keep their insertion order: a command's records stay in
    // table order.
    static const std::multimap<int, CommandIconRecord> table = [] {
        std::multimap<int, CommandIconRecord> rows;
        for (const auto& row : command_icons_detail::kMainRows)
            rows.emplace(row.command, row.record);
        return rows;
    }();
    return table;
}

const std::map<int, CommandIconRecord>& PaletteCommandIcons()
{
    // A command listed twice keeps its first row.
    static const std::map<int, CommandIconRecord> table = [] {
        std::map<int, CommandIconRecord> rows;
        for (const auto& row : command_icons_detail::kPaletteRows)
            rows.emplace(row.command, row.record);
        return rows;
    }();
    return table;
}

const std::map<unsigned, SliderImageRecord>& SliderImageTable(bool bDark)
{
    // Both themes are built on the first call, whichever is asked for; later calls only choose
    // between them.
    static const auto light = command_icons_detail::BuildSliders(std::begin(command_icons_detail::kLightSliders),
                                                                  std::end(command_icons_detail::kLightSliders));
    static const auto dark = command_icons_detail::BuildSliders(std::begin(command_icons_detail::kDarkSliders),
                                                                 std::end(command_icons_detail::kDarkSliders));
    return bDark ? dark : light;
}

int CommandIconTable(int nCommand, int nColumn, int nIconSet, bool bPaletteSize)
{
    // Checked before anything else because the column indexes the record unchecked below; 0 to 7
    // are valid.
    if (nColumn < 0 || nColumn >= static_cast<int>(std::tuple_size_v<CommandIconRecord>))
        return 0;
    if (bPaletteSize) {
        const auto& palette = PaletteCommandIcons();
        const auto it = palette.find(nCommand);
        // A command without a palette row falls through to the main set, and nIconSet matters only
        // there.
        if (it != palette.end())
            return it->second[static_cast<size_t>(nColumn)];
    }
    const auto range = MainCommandIcons().equal_range(nCommand);
    const auto nRecords = std::distance(range.first, range.second);
    // Must come before the clamp, whose upper bound would otherwise be -1, below its lower bound
    // of 0.
    if (nRecords == 0)
        return 0;
    // With three records, icon set 5 becomes position 2 and -1 becomes position 0.
    const auto nPosition = std::clamp<long>(nIconSet, 0, static_cast<long>(nRecords) - 1);
    return std::next(range.first, nPosition)->second[static_cast<size_t>(nColumn)];
}

} // namespace bv::res
