// Registers the element property dialogs with the editing context: the
// entries of its dialog hook table, its insertion dialogs (expression,
// repeats) and the Go To dialog. Called once at start-up.
#pragma once

namespace bv {

struct GoToRequest;
struct RangeDialogValues;
class CDynaChunkPropDlg;

void InstallElementDialogs();

// The Go To dialog on the request (the Go To hook): its modal result, and on
// OK the chosen kind, number and new-window choice.
int RunGoToDialog(GoToRequest& request);

// The Tempo dialog on the values (the document's default-tempo command and
// the metronome mark); true and the edited values after OK.
bool RunTempoDialog(int& nBeatUnit, bool& bDotted, int& nBpm);

// The range dialog set up from the record, and the record from the dialog
// after OK.
void SetUpRangeDialog(CDynaChunkPropDlg& dialog, const RangeDialogValues& values);
void ReadRangeDialog(const CDynaChunkPropDlg& dialog, RangeDialogValues& values);

} // namespace bv
