// The score view's commands: one registration per command id on the active
// view when it is a score view, and their handler bodies. The handlers are
// thin: they change the edit mode and tool or call the editing context, then
// refresh the views, the palette state and the cursor.
#pragma once

#include "Brevisto4View.h"

#include <vector>

namespace bv {

class CCmdUI;

// Command ids of the score view with a role of their own.
constexpr UINT kCmdEscape = 2;
constexpr UINT kCmdPreviousPage = 32807;
constexpr UINT kCmdNextPage = 32808;
constexpr UINT kCmdSave = 57603;
constexpr UINT kCmdSaveAs = 57604;
constexpr UINT kCmdSaveMp3 = 64719;
constexpr UINT kCmdPrint = 57607;
constexpr UINT kCmdSaveMusicXml = 32925;
constexpr UINT kCmdAssociateImages = 32814;
constexpr UINT kCmdImageInfo = 32815;
// "System Manager", beside "Format Score" (32947).
constexpr UINT kCmdSystemManager = 32946;
constexpr UINT kCmdProgramChange = 22464;
constexpr UINT kToolProgramChange = 16576;
constexpr UINT kCmdInsertMode = 32834;
constexpr UINT kCmdDeleteMode = 32836;
constexpr UINT kCmdLineViewControllers = 32983;
constexpr UINT kCmdInvisibleControllers = 32980;

// Application and document options the commands read and write.
constexpr UINT kOptionHiddenSymbolsNotice = 1061;
constexpr UINT kDocOptionPartNames = 8240;
constexpr UINT kDocOptionMeasureNumbers = 8243;
constexpr UINT kDocSettingMeasureNumbersKept = 8299;
constexpr UINT kDocOptionLyrics = 8247;
constexpr UINT kDocOptionRhythmErrors = 8252;
constexpr UINT kDocOptionPlayAsWritten = 8321;

// The MP3 export's texts.
CString Mp3ExportFailedText();
CString Mp3ExportProgressText();
// The message after the MusicXML file dialog.
CString MusicXmlUnavailableText();
// The names the export dialogs propose: the document's path with ".mp3" for
// its extension (GetExportPath without a path); for MusicXML the path, else
// the score's name with ".xml" or "Unnamed.enf", its extension cut.
CString Mp3ExportDefaultPath(CBrevisto4Doc* pDoc);
CString MusicXmlExportDefaultPath(CBrevisto4Doc* pDoc);
// Renders the document and encodes it into the target through the sound
// layer's hook, in one job behind a progress dialog ("Exporting to MP3").
// The target is replaced only by a complete file. False on failure, cancel
// or without the hook.
bool ExportScoreToMp3(CBrevisto4Doc* pDoc, const CString& strTarget);

// The drum pattern banner's form on the host, its buttons bound: "Open
// Map" to the percussion map, "Save Pattern" to the drum pattern command,
// "Cancel" hides the banner.
QWidget* MakeDrumPatternBanner(QWidget* pHost);

class ScoreViewCommands
{
public:
    using Handler = void (*)(CBrevisto4View& view, UINT nID);
    using Update = void (*)(CBrevisto4View& view, CCmdUI* pCmdUI, UINT nID);
    struct Row
    {
        UINT nFirst;
        UINT nLast;
        Handler handler;
        Update update; // null: none
    };
    // Every row of the view's command table.
    static const std::vector<Row>& Rows();
    // Every row as registrations on the active view, one per id.
    static std::vector<CommandRegistration> Registrations();
    // The ids whose actions also show the note-editor page of the
    // workspace tab bar (32853 twice).
    static const std::vector<UINT>& PageHookIds();

    // ---- edit modes and tools (Brevisto4ViewCommands.cpp) -----------------------
    static void SetExclusiveMode(CBrevisto4View& view, UINT nID);
    static void UpdateExclusiveMode(CBrevisto4View& view, CCmdUI* pCmdUI, UINT nID);
    static void ToggleWithHistory(CBrevisto4View& view, UINT nID);
    static void Escape(CBrevisto4View& view, UINT nID);
    static void FlipModeFlag(CBrevisto4View& view, UINT nID);
    static void UpdateModeFlag(CBrevisto4View& view, CCmdUI* pCmdUI, UINT nID);
    static void HiddenSymbols(CBrevisto4View& view, UINT nID);
    static void ChooseTool(CBrevisto4View& view, UINT nID);
    static void UpdateTool(CBrevisto4View& view, CCmdUI* pCmdUI, UINT nID);
    static void DotOrTieKey(CBrevisto4View& view, UINT nID);
    static void BeamKey(CBrevisto4View& view, UINT nID);
    static void ClusterKey(CBrevisto4View& view, UINT nID);
    static void DeleteKey(CBrevisto4View& view, UINT nID);
    static void ShowLastUsed(CBrevisto4View& view, UINT nID);
    static void UpdateShowLastUsed(CBrevisto4View& view, CCmdUI* pCmdUI, UINT nID);
    static void Nothing(CBrevisto4View& view, UINT nID);
    static void Enabled(CBrevisto4View& view, CCmdUI* pCmdUI, UINT nID);

    // ---- files, history, clipboard and export (Brevisto4ViewCommandsFiles.cpp)
    static void Save(CBrevisto4View& view, UINT nID);
    static void SaveMp3(CBrevisto4View& view, UINT nID);
    // File > Print...: the framework's print loop; enabled with a page.
    static void Print(CBrevisto4View& view, UINT nID);
    static void UpdatePrint(CBrevisto4View& view, CCmdUI* pCmdUI, UINT nID);
    static void SaveMusicXml(CBrevisto4View& view, UINT nID);
    static void AssociateImages(CBrevisto4View& view, UINT nID);
    static void ImageInfo(CBrevisto4View& view, UINT nID);
    static void UpdateImageInfo(CBrevisto4View& view, CCmdUI* pCmdUI, UINT nID);
    static void History(CBrevisto4View& view, UINT nID);
    static void HistoryList(CBrevisto4View& view, UINT nID);
    static void UpdateHistory(CBrevisto4View& view, CCmdUI* pCmdUI, UINT nID);
    static void Copy(CBrevisto4View& view, UINT nID);
    static void Cut(CBrevisto4View& view, UINT nID);
    static void Paste(CBrevisto4View& view, UINT nID);
    static void Erase(CBrevisto4View& view, UINT nID);
    static void SelectAll(CBrevisto4View& view, UINT nID);
    static void DefaultVoices(CBrevisto4View& view, UINT nID);

    // ---- pages, layout and structure (Brevisto4ViewCommandsPages.cpp) ----------
    static void Page(CBrevisto4View& view, UINT nID);
    static void UpdatePage(CBrevisto4View& view, CCmdUI* pCmdUI, UINT nID);
    static void PageView(CBrevisto4View& view, UINT nID);
    static void UpdatePageView(CBrevisto4View& view, CCmdUI* pCmdUI, UINT nID);
    static void PartNames(CBrevisto4View& view, UINT nID);
    static void UpdatePartNames(CBrevisto4View& view, CCmdUI* pCmdUI, UINT nID);
    static void MeasureNumbers(CBrevisto4View& view, UINT nID);
    static void UpdateMeasureNumbers(CBrevisto4View& view, CCmdUI* pCmdUI, UINT nID);
    static void Lyrics(CBrevisto4View& view, UINT nID);
    static void UpdateLyrics(CBrevisto4View& view, CCmdUI* pCmdUI, UINT nID);
    static void FlipOption(CBrevisto4View& view, UINT nID);
    static void UpdateFlipOption(CBrevisto4View& view, CCmdUI* pCmdUI, UINT nID);
    static void PlayAsWritten(CBrevisto4View& view, UINT nID);
    static void UpdatePlayAsWritten(CBrevisto4View& view, CCmdUI* pCmdUI, UINT nID);
    static void ColourMode(CBrevisto4View& view, UINT nID);
    static void UpdateColourMode(CBrevisto4View& view, CCmdUI* pCmdUI, UINT nID);
    static void VoiceVisibility(CBrevisto4View& view, UINT nID);
    static void VoiceColour(CBrevisto4View& view, UINT nID);
    static void UpdateVoiceColour(CBrevisto4View& view, CCmdUI* pCmdUI, UINT nID);
    static void VoiceTarget(CBrevisto4View& view, UINT nID);
    static void ControllerStyle(CBrevisto4View& view, UINT nID);
    static void UpdateControllerStyle(CBrevisto4View& view, CCmdUI* pCmdUI, UINT nID);
    static void ControllerChoice(CBrevisto4View& view, UINT nID);
    static void UpdateControllerChoice(CBrevisto4View& view, CCmdUI* pCmdUI, UINT nID);
    static void ResetControllers(CBrevisto4View& view, UINT nID);
    static void NormalizeControllers(CBrevisto4View& view, UINT nID);
    static void Structure(CBrevisto4View& view, UINT nID);
    static void UpdateStructure(CBrevisto4View& view, CCmdUI* pCmdUI, UINT nID);
    static void Bracketing(CBrevisto4View& view, UINT nID);
    static void UpdateBracketing(CBrevisto4View& view, CCmdUI* pCmdUI, UINT nID);
    static void StaffProperties(CBrevisto4View& view, UINT nID);
    static void LayoutDialog(CBrevisto4View& view, UINT nID);
    static void DocumentPreferences(CBrevisto4View& view, UINT nID);
    static void FormatScore(CBrevisto4View& view, UINT nID);
    // "System Manager": the dialog from the current page.
    static void SystemManager(CBrevisto4View& view, UINT nID);
    static void ScoreProperties(CBrevisto4View& view, UINT nID);
    static void NoteEdit(CBrevisto4View& view, UINT nID);
    static void UpdatePercussionMap(CBrevisto4View& view, CCmdUI* pCmdUI, UINT nID);
    static void UnifyScore(CBrevisto4View& view, UINT nID);
    static void ScanView(CBrevisto4View& view, UINT nID);
    static void UpdateScanView(CBrevisto4View& view, CCmdUI* pCmdUI, UINT nID);
    static void ScanViewMode(CBrevisto4View& view, UINT nID);
    static void UpdateScanViewMode(CBrevisto4View& view, CCmdUI* pCmdUI, UINT nID);

private:
    // Re-lay: every part laid out again.
    static void Relayout(CBrevisto4View& view);
    static void ModeChanged(CBrevisto4View& view, bool bUpdate);
};

} // namespace bv
