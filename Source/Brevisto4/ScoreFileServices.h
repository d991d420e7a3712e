// Connects the application's seams to the score-file library: the user
// instrument names read at start-up, the names of the built-in instrument
// templates, the document property catalogue in the program options, the
// program names of the MIDI model, and the score document's seams (launch
// flags, opening files, new documents, the recovery offer and the
// instrument, channel and layout updates of every document).
#pragma once

namespace bv {

class CBrevisto4Doc;

// The document's first view goes to the main window: a score view becomes
// its current score view.
void ShowFirstViewInMainWindow(CBrevisto4Doc* pDoc);

// Registers every connection (again on later calls). GUI thread, before the
// preferences are registered.
void InstallScoreFileServices();

} // namespace bv
