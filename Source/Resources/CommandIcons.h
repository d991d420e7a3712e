// Command pictures by button state and theme, and the console slider
// pictures. Numbers are image resource ids of the resource image table.
#pragma once

#include <array>
#include <map>

namespace bv::res {

// Columns 0-3 light theme, 4-7 dark theme; within a theme normal, under the
// mouse, pressed or on, disabled.
using CommandIconRecord = std::array<int, 8>;

// Main set: a command's records in table order are its icon sets 0, 1, 2.
const std::multimap<int, CommandIconRecord>& MainCommandIcons();
// The small "_ls" pictures of the notation palettes for 30 x 30 buttons.
const std::map<int, CommandIconRecord>& PaletteCommandIcons();

// Slider pictures by index: 0 and 1 groove, 2 handle, 3 handle under the
// mouse, 4 handle pressed, 5 handle disabled.
using SliderImageRecord = std::array<int, 6>;
const std::map<unsigned, SliderImageRecord>& SliderImageTable(bool bDark);

// The picture of a command in a column (0-7): the palette set first when
// bPaletteSize is set, else the main set's record at min(icon set, last);
// 0 when the command has none.
int CommandIconTable(int nCommand, int nColumn, int nIconSet, bool bPaletteSize);

} // namespace bv::res
