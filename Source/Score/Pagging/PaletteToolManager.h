// The palette tool manager: the edit-mode word, the state byte of every
// notation tool (command ids 16400 to 16579), the values of the three custom
// tools, the current tool cursor, the last-used list of palette states and
// the note-editor palettes (three tool bars, three custom pop-ups). One
// process-wide object, made on first use.
#pragma once

#include "AfxTypes.h"

#include <QPointer>

#include <array>
#include <cstdint>
#include <list>
#include <memory>
#include <vector>

class QMainWindow;

namespace bv {

class CCursor;
class CDialog;
class CPaletteBar;
class CPalCustomRestDlg;
class CPalCustomRhytmicGroupDlg;
class CPalCustomTimeSignatureDlg;
class CWnd;
class IPaletteEditMode;
class IPropertiesOwner;

// ---------------------------------------------------------------------------
// Tool ids and bits

inline constexpr UINT kFirstTool = 16400;
inline constexpr UINT kLastTool = 16579;
inline constexpr UINT kToolCount = kLastTool - kFirstTool + 1;
// The scans of current tool, clearing and restoring stop before the last id.
inline constexpr UINT kLastScannedTool = 16578;

inline constexpr BYTE kToolPrimary = 0x80;
inline constexpr BYTE kToolEnabled = 0x40;
inline constexpr BYTE kToolSelected = 0x20;

// Tools with a role of their own.
inline constexpr UINT kToolNote2 = 16400;
inline constexpr UINT kToolNote1 = 16401;
inline constexpr UINT kToolNote4 = 16403;
inline constexpr UINT kToolNote8 = 16404;
inline constexpr UINT kToolNote32 = 16406;
inline constexpr UINT kToolNote128 = 16408;
inline constexpr UINT kToolRightBeam = 16410;
inline constexpr UINT kToolMiddleBeam = 16411;
inline constexpr UINT kToolLeftBeam = 16412;
inline constexpr UINT kToolSharp = 16416;
inline constexpr UINT kToolFlat = 16418;
inline constexpr UINT kToolNatural = 16420;
inline constexpr UINT kToolRest2 = 16422;
inline constexpr UINT kToolRest1 = 16423;
inline constexpr UINT kToolRest128 = 16430;
inline constexpr UINT kToolMultiRest = 16431;
inline constexpr UINT kToolDot = 16432;
inline constexpr UINT kToolDoubleDot = 16433;
inline constexpr UINT kToolCustomTime = 16497;
inline constexpr UINT kToolCustomGroup = 16503;
inline constexpr UINT kToolLyric = 16530;
inline constexpr UINT kToolAcciaccatura = 16574;
inline constexpr UINT kToolAppoggiatura = 16575;

// ---------------------------------------------------------------------------
// Edit-mode word

inline constexpr DWORD kModeStemReverse = 0x1;
inline constexpr DWORD kModeStemCursor = 0x2;
inline constexpr DWORD kModeTemporaryNudge = 0x8;
inline constexpr DWORD kModeInsert = 0x10;
inline constexpr DWORD kModeDelete = 0x40;
inline constexpr DWORD kModeSelect = 0x100;
inline constexpr DWORD kModeSelectReserved = 0x200;
inline constexpr DWORD kModeChangeVoice = 0x400;
inline constexpr DWORD kModeZoom = 0x800;
inline constexpr DWORD kModePaste = 0x1000;
inline constexpr DWORD kModePasteReplace = 0x2000;
inline constexpr DWORD kModeRestoring = 0x4000;
inline constexpr DWORD kModeNudge = 0x8000;
inline constexpr DWORD kModeHiddenSymbols = 0x10000;
inline constexpr DWORD kModeProperties = 0x100000;
inline constexpr DWORD kModeHand = 0x200000;
inline constexpr DWORD kModeAutoSpacing = 0x400000;
inline constexpr DWORD kModeAutoBeaming = 0x800000;
// The exclusive modes: exactly one of them is meant to be on.
inline constexpr DWORD kExclusiveModes = 0x30BF58;

// Settings and options of the palettes.
inline constexpr UINT kSettingLastUsedCycling = 8347;
inline constexpr UINT kSettingLastUsedExplanation = 8348;
inline constexpr UINT kSettingLastUsedList = 8349;
inline constexpr UINT kOptionSuppressSelector = 8377;
inline constexpr UINT kSettingSelectorGeometry = 8378;

// Commands of the palettes that are not tools.
inline constexpr UINT kCmdSymbolSelection = 64349;
inline constexpr UINT kCmdShowLastUsed = 64703;
inline constexpr UINT kCmdFirstCategory = 64759;
inline constexpr UINT kCmdLastCategory = 64772;

// ---------------------------------------------------------------------------
// Process-wide data read by the editing code

// One state byte per tool, index = command id - 16400.
struct ToolStateTable
{
    std::array<BYTE, kToolCount> bytes{};

    // 0 for an id outside 16400-16579.
    BYTE Get(UINT nID) const;
    // Nothing for an id outside 16400-16579.
    void Set(UINT nID, BYTE nState);
    // Enabled and selected.
    bool IsActive(UINT nID) const { return (Get(nID) & 0x60) == 0x60; }
    // The catalogue's initial bits: nothing selected.
    void Reset();
};

// The initial bits of a tool (0 outside the tool ids).
BYTE InitialToolBits(UINT nID);

ToolStateTable& GetToolStateTable();

// Values of the three custom tools, kept in step with their pop-ups.
struct PaletteCustomValues
{
    std::uint16_t nMeasureCount = 2;
    std::uint16_t nNumerator = 4;
    std::uint16_t nDenominator = 4;
    std::uint16_t nDivisions = 3;
    std::uint16_t nValue = 1;
};

PaletteCustomValues& GetPaletteCustomValues();

// ---------------------------------------------------------------------------
// Palette states

struct PaletteState
{
    DWORD nMode = 0; // only bits of kExclusiveModes
    UINT nTool = 0;  // the current tool, 0 for none
    UINT nBeam = 0;  // selected tool of 16410-16412
    UINT nDot = 0;   // selected tool of 16432-16433
    UINT nGrace = 0; // selected tool of 16574-16575

    bool operator==(const PaletteState&) const = default;
};

// Newest first; the first entry is the current palette state. Tools are
// unique: a push removes every older entry with the same tool.
class PaletteStateList
{
public:
    explicit PaletteStateList(size_t nCapacity) : m_nCapacity(nCapacity) {}

    void Push(const PaletteState& state);
    void Clear() { m_entries.clear(); }
    void Reverse() { m_entries.reverse(); }
    bool IsEmpty() const { return m_entries.empty(); }
    size_t GetCount() const { return m_entries.size(); }
    size_t GetCapacity() const { return m_nCapacity; }
    // The current palette state; the list must not be empty.
    PaletteState& Front() { return m_entries.front(); }
    const std::list<PaletteState>& GetEntries() const { return m_entries; }

private:
    size_t m_nCapacity;
    std::list<PaletteState> m_entries;
};

// Setting 8349: tool, beam, dot and grace of each state as 16-bit
// little-endian values, 8 bytes per state, front to back.
std::vector<std::uint8_t> EncodeLastUsedList(const std::list<PaletteState>& states);
// Registers setting 8349 (binary, loaded) whose default holds Metronome Mark,
// Legato, Acciaccatura, Appoggiatura, Crescendo and Decrescendo.
void RegisterLastUsedSetting(IPropertiesOwner& owner);

// ---------------------------------------------------------------------------

class PaletteToolManager
{
public:
    // The one manager, made on first use.
    static PaletteToolManager* Instance();

    // Mode 0x10, arrow cursor, last note tool 16403, an empty last-used list.
    PaletteToolManager();
    ~PaletteToolManager();
    PaletteToolManager(const PaletteToolManager&) = delete;
    PaletteToolManager& operator=(const PaletteToolManager&) = delete;

    // ---- edit mode ----------------------------------------------------------
    DWORD GetMode() const { return m_nMode; }
    // mode := bits OR (mode AND NOT mask).
    void SetMode(DWORD nMask, DWORD nBits);

    // ---- tools --------------------------------------------------------------
    // The first id of 16400-16578 that is primary and selected; 0 when none.
    UINT GetCurrentTool() const;
    // The first id of the range that is selected (enabled or not); 0 when none.
    UINT FindSelectedTool(UINT nFirst, UINT nLast) const;
    // Chooses a tool with the exclusive groups, the radio groups and the
    // enabling rules. 1 when the table changed; 0 for an id outside
    // 16400-16579 (only the cursor is chosen again) or an ignored choice.
    int SelectTool(UINT nID);
    void SelectLastNoteTool();
    UINT GetLastNoteTool() const { return m_nLastNoteTool; }
    // Clears the selection of every primary tool, or of every tool.
    void ClearToolSelection(bool bAll);

    // ---- palette states -----------------------------------------------------
    PaletteState CaptureState() const;
    // Pushes the present state onto the last-used list when it has a tool.
    void RememberState();
    void StoreModeInCurrentState();
    void RestoreModeFromCurrentState();
    // Re-applies the current palette state (tools and exclusive mode).
    void RestoreCurrentState();
    // Ends a temporary nudge whose Shift key is up; true while a temporary
    // nudge or Caps Lock is on.
    bool CheckTemporaryMode();
    void SaveStateSlot();
    void RestoreStateSlot();
    const PaletteState& GetSavedState() const { return m_savedState; }
    PaletteStateList& GetLastUsedList() { return m_lastUsed; }

    // ---- cursor -------------------------------------------------------------
    void UpdateCursor(UINT nTool, bool bSpecial, bool bSpecialKind, BYTE nPressed);
    void RefreshCursor(bool bSpecial, bool bSpecialKind, BYTE nPressed);
    // Never null once a cursor was chosen; the cursor registry owns it.
    CCursor* GetCursor() const { return m_pCursor; }
    // The id the cursor was chosen for (32512 when the standard arrow stands
    // in for an id without a cursor image).
    int GetCursorId() const { return m_nCursorId; }

    // ---- palettes -----------------------------------------------------------
    // Builds the three palette bars in the main window's left tool-bar area
    // and the three custom pop-ups (modeless, hidden). 1.
    int CreatePalettes(CWnd* pMainWnd);
    // The main window goes: forgets its bars and destroys the pop-ups.
    void ReleasePalettes();
    CPaletteBar* GetBar(int nIndex) const;
    CPalCustomRestDlg* GetRestPopup() const { return m_pRestPopup; }
    CPalCustomTimeSignatureDlg* GetTimeSignaturePopup() const { return m_pTimePopup; }
    CPalCustomRhytmicGroupDlg* GetRhythmicGroupPopup() const { return m_pGroupPopup; }
    // Copies the values of the pop-up of a custom tool (16431, 16497, 16503)
    // into the custom values; nothing without that pop-up.
    void CopyPopupValues(UINT nTool);

    // ---- last-used list -----------------------------------------------------
    void SaveLastUsed();
    void LoadLastUsed();
    // Shows the last-used list on the last-used bar; without force only
    // while setting 8347 is on.
    void FillLastUsedBar(bool bForce);

    // Back to the start state: the catalogue's bits, the initial custom
    // values, mode 0x10, last note tool 16403, no saved slot, an empty list.
    void ResetState();

private:
    void ShowPopups();

    DWORD m_nMode = kModeInsert;
    CCursor* m_pCursor = nullptr;
    int m_nCursorId = 0;
    CPalCustomRestDlg* m_pRestPopup = nullptr;
    CPalCustomTimeSignatureDlg* m_pTimePopup = nullptr;
    CPalCustomRhytmicGroupDlg* m_pGroupPopup = nullptr;
    PaletteStateList m_lastUsed{6};
    UINT m_nLastNoteTool = kToolNote4;
    PaletteState m_savedState;
    std::array<QPointer<CPaletteBar>, 3> m_bars;
    // The score model reads the mode through its own seam.
    std::unique_ptr<IPaletteEditMode> m_pModelSeam;
    IPaletteEditMode* m_pPreviousModelSeam = nullptr;
};

// The commands of the palettes on the main window: the tool commands
// 16400-16579 (checkable), Symbol Selection 64349 and the category commands
// 64759-64772. Run by the main window's command registration.
void RegisterPaletteCommands();

// Body of a tool command: selects the tool in insert mode, remembers the
// state, refills the last-used bar, shows the note-editor page and turns
// the symbol selection dialog to the tool's category.
void ChoosePaletteTool(UINT nID);

} // namespace bv
