// What the score document uses of subsystems above it or not built yet:
// the application object (launch flags, opening files, documents, busy
// state), the MIDI file reader and writer, the dialog for missing page
// images, the New Score dialog. Each entry answers
// neutrally until its owner registers the real one (see each entry).
#pragma once

#include "AfxString.h"
#include "AfxTypes.h"
#include "Score/Model/PageFormat.h"
#include "Score/Model/ScoreServices.h"

#include <functional>
#include <memory>

namespace bv {

class CBrevisto4Doc;
class CDocument;
class CMidi;
class CMidiPart;
class CMidiTrack;
class CObject;
class CView;

// Launch-flag bits of the application that the document reads and clears.
inline constexpr DWORD kLaunchBeginRecognition = 0x1;
inline constexpr DWORD kLaunchNoContent = 0x2;
inline constexpr DWORD kLaunchQuiet = 0x400;
inline constexpr DWORD kLaunchNoContent2 = 0x2000;
inline constexpr DWORD kLaunchRecoveryFile = 0x10000;
inline constexpr DWORD kLaunchNewMidi = 0x20000;
inline constexpr DWORD kLaunchNewMidiWithView = 0x40000;
inline constexpr DWORD kLaunchNewScoreWithDrums = 0x100000;
inline constexpr DWORD kLaunchNewMidiWithDrums = 0x200000;

// The application side. Without registration: launch flags 0, no file
// opens, no document is created, the application is never busy.
struct ScoreDocumentAppHooks
{
    std::function<DWORD()> getLaunchFlags;
    std::function<void(DWORD)> setLaunchFlags;
    // CBrevisto4App::OpenDocumentFile.
    std::function<CDocument*(const CString& strPath)> openDocumentFile;
    // The score template's new-document operation.
    std::function<CDocument*()> newScoreDocument;
    // CBrevisto4App::NotifyViewActivated.
    std::function<void(int nKind, BYTE bFlag)> notifyViewActivated;
    // CBrevisto4App::CountDocuments.
    std::function<UINT(int nMask)> countDocuments;
    std::function<bool()> isApplicationBusy;
    // The document's first view goes to the main window.
    std::function<void(CBrevisto4Doc* pDoc)> showDocumentView;
    // PaletteToolManager::SetMode: mode := bits OR (mode AND NOT mask).
    std::function<void(DWORD dwMask, DWORD dwBits)> setPaletteMode;
    // Sends the hint to every MIDI view of the document but the sender.
    std::function<void(CBrevisto4Doc* pDoc, CView* pSender, LPARAM lHint, CObject* pHint)> updateMidiViews;
    // A frame of the index-th MIDI view template (0 piano roll, 1 event
    // list, 2 overview, 3 karaoke) for the document, shown on the part and
    // track (either may be null); its view, or null when the template or the
    // frame is missing.
    std::function<CView*(CBrevisto4Doc* pDoc, int nIndex, CMidiPart* pPart, CMidiTrack* pTrack)> openMidiView;
    // No score document is left open: the zoom window closes and hides, the
    // palette selector hides.
    std::function<void()> lastScoreDocumentClosed;
    // Refreshes the application-wide document bookkeeping.
    std::function<void()> documentsChanged;
};
ScoreDocumentAppHooks SetScoreDocumentAppHooks(ScoreDocumentAppHooks hooks);
const ScoreDocumentAppHooks& GetScoreDocumentAppHooks();

// Reads one Standard MIDI File into a model.
class IMidiFileReader
{
public:
    virtual ~IMidiFileReader() = default;
    virtual bool Read(CMidi& midi) = 0;
    // The reader's own text of its failure; empty when it has none.
    virtual CString GetErrorText() const = 0;
    // Byte offset of the failure in the file.
    virtual int GetErrorOffset() const = 0;
};

// Makes the reader of a path. Until the MIDI file reader registers, a MIDI
// file cannot be opened (ReportUnreadableFile).
using MidiFileReaderFactory = std::function<std::unique_ptr<IMidiFileReader>(const CString& strPath)>;
MidiFileReaderFactory SetMidiFileReaderFactory(MidiFileReaderFactory factory);
const MidiFileReaderFactory& GetMidiFileReaderFactory();

// Writes the model as a Standard MIDI File in its file format; notation form:
// notated times, articulations removed. Until the writer registers, every
// write fails.
using MidiFileWriterHook = std::function<bool(CMidi& midi, bool bNotationForm, const CString& strPath)>;
MidiFileWriterHook SetMidiFileWriter(MidiFileWriterHook hook);
const MidiFileWriterHook& GetMidiFileWriter();

// The dialog for page images that were not found: IDOK or IDCANCEL, the
// choice (0 search, 1 associate by hand, other: go on without). Without
// one: IDCANCEL.
using ImageAssociateNotFoundDialog = std::function<int(CBrevisto4Doc* pDoc, int& nChoice)>;
ImageAssociateNotFoundDialog SetImageAssociateNotFoundDialog(ImageAssociateNotFoundDialog dialog);
const ImageAssociateNotFoundDialog& GetImageAssociateNotFoundDialog();

// The choices of the New Score dialog for a new score.
struct NewScoreRequest
{
    NewScoreChoices choices;
    SystemTemplate systemTemplate;
    PageFormat format;
    PageFormatList formats;
};
// Fills the request; false for Cancel. Without one every new score is
// cancelled.
using NewScoreDialog = std::function<bool(NewScoreRequest& request)>;
NewScoreDialog SetNewScoreDialog(NewScoreDialog dialog);
const NewScoreDialog& GetNewScoreDialog();

// Message for a file this build cannot read; FALSE.
BOOL ReportUnreadableFile(LPCSTR lpszPathName);

} // namespace bv
