// The dialog hooks of the editing context: each answers Cancel with a log
// line until its dialog registers.
#include "ScoreEditDialogs.h"

#include <QDebug>

namespace bv {

namespace editdialogs_detail {

// Keeps one process-wide table of dialog hooks, built on first use with a logging default in every
// slot. SetScoreEditDialogs merges new hooks into that table and GetScoreEditDialogs exposes it
// for calling. Because the merge skips empty hooks, no slot ever becomes empty, so callers may
// invoke a hook without testing it first.
template <typename Values>
std::function<INT_PTR(Values&)> cancelling(const char* pName)
{
    // Captures the pointer, not the text, so the name must outlive the hook; the string literals
    // passed below do.
    return [pName](Values&) {
        qInfo("%s: the dialog is not available, answered Cancel", pName);
        // 2 is the Cancel answer; the record is left as the caller filled it.
        return static_cast<INT_PTR>(2);
    };
}

ScoreEditDialogs& dialogs()
{
    static ScoreEditDialogs s_dialogs = [] {
        ScoreEditDialogs d;
        d.range = cancelling<RangeDialogValues>("Range properties dialog");
        d.arpeggio = cancelling<ArpeggioDialogValues>("Arpeggio properties dialog");
        d.trill = cancelling<TrillDialogValues>("Trill properties dialog");
        d.keySignature = cancelling<KeySignatureDialogValues>("Key signature properties dialog");
        d.timeSignature = cancelling<TimeSignatureDialogValues>("Time signature properties dialog");
        d.tuplet = cancelling<TupletDialogValues>("Tuplet properties dialog");
        d.measure = cancelling<MeasureDialogValues>("Measure Properties dialog");
        d.note = cancelling<NoteDialogValues>("Note properties dialog");
        d.staff = cancelling<StaffDialogValues>("Staff properties dialog");
        d.header = cancelling<HeaderDialogValues>("Score header dialog");
        d.format = cancelling<FormatDialogValues>("Format Score dialog");
        d.emptyPages = cancelling<EmptyPagesDialogValues>("Add empty pages dialog");
        d.drumTrack = cancelling<DrumTrackDialogValues>("Drum pattern dialog");
        d.drumSet = cancelling<DrumSetDialogValues>("Percussion map dialog");
        d.pageSetup = cancelling<PageSetupDialogValues>("Page setup dialog");
        d.newPart = cancelling<NewPartDialogValues>("New part dialog");
        // Returns nothing, so unlike the other defaults it has no Cancel to report and only logs.
        d.drumPatternDocument = [](INT_PTR, const DrumTrackDialogValues&) {
            qInfo("Drum pattern documents are not available");
        };
        d.textStyles = [](CScore*, EditTransaction*, int, int) {
            qInfo("Text style dialog: the dialog is not available, answered Cancel");
            // -1 means no style was chosen; 0 would be read as a style index.
            return -1;
        };
        return d;
    }();
    return s_dialogs;
}

template <typename Hook>
void take(Hook& target, Hook& source)
{
    // An empty source keeps the current hook, so a caller can fill in just `range` and leave the
    // rest registered.
    if (source)
        target = std::move(source);
}

} // namespace editdialogs_detail

ScoreEditDialogs SetScoreEditDialogs(ScoreEditDialogs d)
{
    using editdialogs_detail::take;
    ScoreEditDialogs& current = editdialogs_detail::dialogs();
    // Must be copied before the first take, which overwrites the table. Passing this copy back
    // later restores every hook, since none in it is empty.
    ScoreEditDialogs previous = current;
    take(current.range, d.range);
    take(current.arpeggio, d.arpeggio);
    take(current.trill, d.trill);
    take(current.keySignature, d.keySignature);
    take(current.timeSignature, d.timeSignature);
    take(current.tuplet, d.tuplet);
    take(current.measure, d.measure);
    take(current.note, d.note);
    take(current.staff, d.staff);
    take(current.header, d.header);
    take(current.format, d.format);
    take(current.emptyPages, d.emptyPages);
    take(current.drumTrack, d.drumTrack);
    take(current.drumPatternDocument, d.drumPatternDocument);
    take(current.drumSet, d.drumSet);
    take(current.pageSetup, d.pageSetup);
    take(current.newPart, d.newPart);
    take(current.textStyles, d.textStyles);
    return previous;
}

// Refers to the live table, not a snapshot: a later SetScoreEditDialogs shows through a reference
// already held.
const ScoreEditDialogs& GetScoreEditDialogs()
{
    return editdialogs_detail::dialogs();
}

} // namespace bv
