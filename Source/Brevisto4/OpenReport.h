// The end-to-end test's view of an opened score (see OpenReport.cpp).
#pragma once

#include <QStringList>

namespace bv {

// With "--report-open=FILE" among the arguments: once the opening has
// finished, the workspace's frames and a grab of the score view go to FILE
// and FILE.png (an image view: its pages, status panes and FILE.image.png)
// and the program quits; with "--press-space" Space is pressed twice on the
// focused window first and the report says whether the document played
// after each press; with "--play-to-end" Space is pressed once and the piece
// plays to its end; with "--save-mp3=PATH" "Save as MP3" writes PATH; with
// "--fit-to-page" Format Score's "Fit to page" runs and is undone once, and
// the report gives the layout before, after and after the Undo.
// Nothing without it.
void InstallOpenReport(const QStringList& args);

} // namespace bv
