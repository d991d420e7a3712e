/*
 * Holds the replaceable functions through which the score document reaches the application, the
 * MIDI file code and two dialogs. One shared structure stores them; each setter swaps in a new
 * entry and returns the old one, and each getter gives a reference to the current entry. Entries
 * start out empty, so callers test them before calling. The message for files that can't be read
 * is built here as well.
 */
#include "IO/Document/DocumentSeams.h"

#include "AfxGlobals.h"

#include <utility>

namespace bv {

namespace docseams_detail {

constexpr UINT kIdsFileNotOpened = 28;   // "The file %s could not be opened."
constexpr UINT kIdsNotSupported = 24611; // "The operation is not supported."

struct Seams
{
    ScoreDocumentAppHooks app;
    MidiFileReaderFactory midiReader;
    MidiFileWriterHook midiWriter;
    ImageAssociateNotFoundDialog imageDialog;
    NewScoreDialog newScoreDialog;
};

Seams& seams()
{
    // Built on first use, so registration works even from another file's static initialisation.
    static Seams s_seams;
    return s_seams;
}

} // namespace docseams_detail

ScoreDocumentAppHooks SetScoreDocumentAppHooks(ScoreDocumentAppHooks hooks)
{
    // Returning the previous hooks lets a caller put them back later. The whole set is replaced,
    // so a member left empty in the new set is empty afterwards.
    return std::exchange(docseams_detail::seams().app, std::move(hooks));
}

const ScoreDocumentAppHooks& GetScoreDocumentAppHooks()
{
    return docseams_detail::seams().app;
}

MidiFileReaderFactory SetMidiFileReaderFactory(MidiFileReaderFactory factory)
{
    return std::exchange(docseams_detail::seams().midiReader, std::move(factory));
}

const MidiFileReaderFactory& GetMidiFileReaderFactory()
{
    return docseams_detail::seams().midiReader;
}

MidiFileWriterHook SetMidiFileWriter(MidiFileWriterHook hook)
{
    return std::exchange(docseams_detail::seams().midiWriter, std::move(hook));
}

const MidiFileWriterHook& GetMidiFileWriter()
{
    return docseams_detail::seams().midiWriter;
}

ImageAssociateNotFoundDialog SetImageAssociateNotFoundDialog(ImageAssociateNotFoundDialog dialog)
{
    return std::exchange(docseams_detail::seams().imageDialog, std::move(dialog));
}

const ImageAssociateNotFoundDialog& GetImageAssociateNotFoundDialog()
{
    return docseams_detail::seams().imageDialog;
}

NewScoreDialog SetNewScoreDialog(NewScoreDialog dialog)
{
    return std::exchange(docseams_detail::seams().newScoreDialog, std::move(dialog));
}

const NewScoreDialog& GetNewScoreDialog()
{
    return docseams_detail::seams().newScoreDialog;
}

BOOL ReportUnreadableFile(LPCSTR lpszPathName)
{
    CString strFormat;
    strFormat.LoadString(docseams_detail::kIdsFileNotOpened);
    // The path goes in as text, never as a format.
    CString strText = strFormat.IsEmpty() ? CString("%s") : strFormat;
    strText.Replace("%s", lpszPathName ? lpszPathName : "");
    CString strReason;
    strReason.LoadString(docseams_detail::kIdsNotSupported);
    if (!strReason.IsEmpty()) {
        strText += "\n";
        strText += strReason;
    }
    AfxMessageBox(strText.GetString(), MB_ICONEXCLAMATION);
    // The constant FALSE lets an open routine report and refuse in one return statement.
    return FALSE;
}

} // namespace bv
