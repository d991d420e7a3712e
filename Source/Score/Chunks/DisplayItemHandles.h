// Drawing the shape handles of a staff row: each display item as a handle
// (its device position is recorded for hit tests) and the line to its
// partner.
#pragma once

namespace bv {

class CChunk;
class EditTransaction;
class ScoreDrawContext;
struct DisplayItem;

// Moves an element whose handle drags through its own DragTo: the drag
// state carries the item's code, x and kind, its row and the row's
// measures.
void DragElementByItem(CChunk& chunk, DisplayItem& item, int x, int finePosition, EditTransaction* pTransaction);

void DrawDisplayItemHandle(ScoreDrawContext& context, DisplayItem& item);
// Nothing for an item without partner.
void DrawDisplayItemLink(ScoreDrawContext& context, const DisplayItem& item);

} // namespace bv
