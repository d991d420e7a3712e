// The element, layout and score dialogs the editing context runs, one hook
// each: the dialog is filled from the record, runs modally and answers its
// modal result (1 OK, 2 Cancel, or a dialog's own answer) with the record
// holding what the user chose. Until a dialog registers, its hook answers
// Cancel and logs that the dialog is not available.
#pragma once

#include "AfxString.h"
#include "AfxTypes.h"

#include "MIDI/DrumTrackStyleList.h"
#include "Score/Model/DrumSetTable.h"
#include "Score/Model/PageFormat.h"
#include "Score/Model/ScoreServices.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace bv {

class CDurationChunk;
class CNoteChunk;
class CScore;
class CStemChunk;
class EditTransaction;
class IScoreTextStyles;
class PageFormatList;

// The range dialog of tempo ranges, crescendos, hairpins, dynamics, slurs
// and tempo words.
struct RangeDialogValues
{
    // Filled by the caller.
    int nTitleId = 0;
    int nBeginLabelId = 0;
    int nEndLabelId = 0;
    int nApplyAllTextId = 0;
    int nResetLabelId = 0;
    bool bHasEnd = true;
    bool bHasName = false;
    // Tempo words: "use the score's default tempo".
    bool bHasScoreDefault = false;
    // Slurs: a flag of their own (shown as "None", kept in bFlag).
    bool bHasFlag = false;
    // The values are per cent.
    bool bPercent = false;
    int nMin = 0;
    int nMax = 0;
    int nFactoryBegin = 0;
    int nFactoryEnd = 0;
    // Stored defaults and the current values; the dialog changes them.
    int nDefaultBegin = 0;
    int nDefaultEnd = 0;
    int nBegin = 0;
    int nEnd = 0;
    // A flag stored with the default (slurs) and the element's own flag.
    bool bDefaultFlag = false;
    bool bFlag = false;
    CString strName;
    // Choices.
    bool bApplyAll = false;
    bool bStoreDefault = false;
    bool bReset = false;
    bool bUseScoreDefault = false;
};

// Arpeggio, trill, key and time signature.
struct ArpeggioDialogValues
{
    int nStyle = 0;
    bool bApplyAll = false;
    bool bMakeDefault = false;
};
struct TrillDialogValues
{
    int nValue = 0;
    bool bApplyAll = false;
};
struct KeySignatureDialogValues
{
    // 0-6 seven to one flat, 7 none, 8-14 one to seven sharps.
    int nIndex = 7;
    bool bBox = false;
};
struct TimeSignatureDialogValues
{
    int nNumerator = 4;
    int nDenominator = 4;
    bool bBox = false;
};

struct TupletDialogValues
{
    int nActual = 3;
    int nNormal = 2;
    bool bSingleNumber = true;
    bool bVisible = true;
    // 1: every tuplet of the staff with these numbers takes the visibility;
    // 1: every tuplet of the score takes the text.
    int nStaffScope = 0;
    int nScoreScope = 0;
};

// "Measure Properties" of a barline.
struct MeasureDialogValues
{
    int nPageLayout = 0;   // 0 default, 1 page break, 2 never break
    bool bInvisible = false;
    int nRepeat = 0;       // repeat count - 2
    bool bPlayback = false;
    bool bKindFlag = false;     // barline kinds 4 and 6-8
    bool bNotLineEnd = true;    // cleared at a line end
    bool bPlaybackFlag = true;  // cleared while the score plays as written
    bool bSplitSystems = false;
};

// The note properties dialog.
struct NoteDialogValues
{
    // The element the dialog reads its marks from: the note's stem or the
    // rest, the stem (null for a rest) and the note (null for a rest).
    CDurationChunk* pDuration = nullptr;
    CStemChunk* pStem = nullptr;
    CNoteChunk* pNote = nullptr;
    bool bHasNote = false;
    bool bHasStem = false;
    int nHead = 0;
    bool bHeadToAll = false;
    bool bHeadToPart = false;
    int nStemFlag = 0;
    int nDuration = 0; // duration index - 1
    int nDots = 0;
    // Stem parameters 4, 6, 7 and 8.
    struct Param
    {
        int nValue = 0;
        bool bChanged = false;
        bool bApplyAll = false;
        bool bRemember = false;
    };
    std::array<Param, 4> params{};
    int nOrnamentUp = 0;
    int nOrnamentDown = 0;
};

// Staff properties.
struct StaffTypeRow
{
    int nLines = 5;
    int nScale = 0;
    int nThird = 0;
    int nKind = 0; // 0 normal, 1 percussion, 2 tablature
};
struct StaffDialogValues
{
    bool bHasRange = false;
    bool bHasRangeValue = false;
    int nBarsPerLine = 4;
    CString strName;
    std::array<std::array<std::uint8_t, 16>, 7> instruments{};
    // The row's gap above, gap below and line spacing (measure parameters
    // 0-2), given with bHasRangeValue.
    std::array<int, 3> staffValues{};
    // Staff type preselection: the row's numbers by mode (1 percussion, 2
    // tablature), or with mode 0 the row itself.
    int nTypeRow = 0;
    int nTypeMode = 0;
    StaffTypeRow presetType;
    int nStringCount = 0;
    std::vector<int> tuning; // last string first
    bool bChangeType = false;
    // Choices.
    int nScope = 0; // 0 part, 1 staff, 2 from the line, 3 the line
    bool bApplyValue = false;
    bool bVisibility = false;
    bool bShow = false;
    bool bDrumSet = false;
    bool bStaffType = false;
    bool bBarsPerLine = false;
    bool bCapo = false; // "Convert fingerings"
    StaffTypeRow chosenType;
    int nChosenRow = 0;
    DrumSetTable drums;
};

// Header, Format Score, add empty pages.
struct HeaderDialogValues
{
    CString strTitle;
    CString strComposer;
    CString strPartName;
    int nHeading0 = 0;
    int nHeading1 = 0;
    // A copy of the score's text styles: the dialog edits the font and
    // colour of the title style (2, or 0 in a list of fewer than 3) and of
    // the composer style (3, or 0 in a list of fewer than 4).
    std::shared_ptr<IScoreTextStyles> styles;
};
struct FormatDialogValues
{
    int nBarsPerLine = 4;
    // In the unit (cm or inches).
    double dIndent = 0;
    double dLineSpacing = 0;
    double dAbove = 0;
    double dBelow = 0;
    // The scale that brings the largest usable page down to 254 x 190 mm.
    int nOptimalPercent = 100;
    // The largest length the scale multiplies (bar, staff and page lengths).
    std::int64_t nLargestLength = 0;
    int nUnitLabelId = 0;
    double dStep = 0.5;
    // Choices.
    bool bIndent = false;
    bool bBarsPerLine = false;
    bool bSpacing = false;
    bool bTextScale = false;
    int nTextScale = 100;
    bool bRespace = false;
};
struct EmptyPagesDialogValues
{
    int nLines = 1;
    int nBarsPerLine = 4;
};

// The automatic drum track.
struct DrumTrackDialogValues
{
    // The score whose parts the dialog offers.
    CScore* pScore = nullptr;
    DrumTrackStyleList definition;
    // Object id of the chosen style's part; -1 none.
    std::int32_t nStyleId = -1;
    // The style chosen with "Modify" (answer 2125), loaded with its events.
    CDrumData pattern;
};

// Percussion map.
struct DrumSetDialogValues
{
    DrumSetTable drums;
    // The staff's line count, 1 to 5.
    int nLines = 5;
};

// Page setup: 1 OK, 20900 apply and stay, 10 hand over to Format Score.
struct PageSetupDialogValues
{
    // A copy of the current part's page formats; the dialog edits it.
    std::shared_ptr<PageFormatList> formats;
    int nPageCount = 0;
    // Parts of the score: from 2 on the dialog offers all parts.
    int nPartCount = 1;
    bool bQuiet = false;
    bool bAllParts = false;
};

// The new-part dialog (the New Score dialog without a score): what the
// part is built from.
struct NewPartDialogValues
{
    PageFormat format;
    NewScoreChoices choices;
    SystemTemplate systemTemplate;
    std::shared_ptr<PageFormatList> formats;
};

struct ScoreEditDialogs
{
    std::function<INT_PTR(RangeDialogValues&)> range;
    std::function<INT_PTR(ArpeggioDialogValues&)> arpeggio;
    std::function<INT_PTR(TrillDialogValues&)> trill;
    std::function<INT_PTR(KeySignatureDialogValues&)> keySignature;
    std::function<INT_PTR(TimeSignatureDialogValues&)> timeSignature;
    std::function<INT_PTR(TupletDialogValues&)> tuplet;
    std::function<INT_PTR(MeasureDialogValues&)> measure;
    std::function<INT_PTR(NoteDialogValues&)> note;
    // Answers 1 OK, 2014 Line/Staff Spacing, or Cancel.
    std::function<INT_PTR(StaffDialogValues&)> staff;
    std::function<INT_PTR(HeaderDialogValues&)> header;
    // Answers 1 OK, 10 page setup instead, or Cancel.
    std::function<INT_PTR(FormatDialogValues&)> format;
    std::function<INT_PTR(EmptyPagesDialogValues&)> emptyPages;
    // Answers 1 OK, 2125 or 2126 (new drum-pattern documents), or Cancel.
    std::function<INT_PTR(DrumTrackDialogValues&)> drumTrack;
    // The application opens a drum-pattern document for answer 2125 (with
    // the dialog's pattern) or 2126.
    std::function<void(INT_PTR nAnswer, const DrumTrackDialogValues&)> drumPatternDocument;
    std::function<INT_PTR(DrumSetDialogValues&)> drumSet;
    std::function<INT_PTR(PageSetupDialogValues&)> pageSetup;
    std::function<INT_PTR(NewPartDialogValues&)> newPart;
    // The text-style dialog over the score's styles, starting on the style;
    // with the lock the style cannot be changed. On OK the new table and
    // the chosen style on selected texts go into the transaction as one
    // group. The chosen style index or -1.
    std::function<int(CScore* pScore, EditTransaction* pTransaction, int nStyle, int nLock)> textStyles;
};

// Replaces the hooks that are set in the argument; answers the table before.
ScoreEditDialogs SetScoreEditDialogs(ScoreEditDialogs dialogs);
const ScoreEditDialogs& GetScoreEditDialogs();

} // namespace bv
