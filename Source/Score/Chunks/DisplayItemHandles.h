// Drawing the shape handles of a staff row: each display item as a handle
// (its device position is recorded for hit tests) and the line to its
// partner.
#pragma once

namespace bv {

class ScoreDrawContext;
struct DisplayItem;

void DrawDisplayItemHandle(ScoreDrawContext& context, DisplayItem& item);
// Nothing for an item without partner.
void DrawDisplayItemLink(ScoreDrawContext& context, const DisplayItem& item);

} // namespace bv
