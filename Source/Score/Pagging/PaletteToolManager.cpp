/*
 * Keeps one shared table of state bits for the palette tools and, together with a word of mode
 * bits, decides which tools are selected, which are enabled and which cursor is current.
 * SelectTool is the centre: it toggles a tool, settles conflicts with the others, then refreshes
 * the actions, pop-ups and cursor. A selection can be captured as a PaletteState, which feeds the
 * last-used list and a single saved slot. Because SelectTool toggles, the restoring methods clear
 * the table first or test a tool before selecting it. The manager also makes and deletes the
 * palette bars and pop-ups.
 */
#include "PaletteToolManager.h"

#include "Score/Chunks/Chunk.h"

#include "BVToolBtn.h"
#include "PaletteBars.h"
#include "PaletteCustomDlgs.h"
#include "PaletteMainWindow.h"

#include "BVQtActionManager.h"
#include "Score/Model/LayoutSeams.h"
#include "Score/Model/Properties.h"
#include "WinApi/Cursors.h"
#include "WinApi/Keyboard.h"
#include "Wnd.h"

#include <QMainWindow>

#include <algorithm>

namespace bv {

namespace palettemgr_detail {

// Both ends belong to the range. InitialToolBits takes the first range that holds the id, so if
// ranges overlapped, their order would decide.
struct InitialBitsRange
{
    UINT nFirst;
    UINT nLast;
    BYTE nBits;
};

// The catalogue's initial bits, by ranges of ids.
constexpr InitialBitsRange kInitialBits[] = {
    {16400, 16409, 0xC0}, {16410, 16413, 0x00}, {16414, 16420, 0xC0}, {16421, 16421, 0x40}, {16422, 16567, 0xC0},
    {16568, 16573, 0x40}, {16574, 16575, 0x00}, {16576, 16578, 0xC0}, {16579, 16579, 0x00},
};

// Default of setting 8349: Metronome Mark, Legato, Acciaccatura,
// Appoggiatura, Crescendo, Decrescendo.
constexpr UINT kDefaultLastUsed[] = {16528, 16436, 16574, 16575, 16504, 16505};

// The predefined Win32 arrow, IDC_ARROW. It is also the fallback when another cursor cannot be
// loaded.
constexpr int kArrowCursor = 32512;

bool InRange(UINT nID, UINT nFirst, UINT nLast)
{
    return nID >= nFirst && nID <= nLast;
}

bool IsTool(UINT nID)
{
    return InRange(nID, kFirstTool, kLastTool);
}

// Note and rest values 1/1 to 1/128: the ones a dot may accompany.
bool IsDottableValue(UINT nID)
{
    return InRange(nID, kToolNote1, kToolNote128) || InRange(nID, kToolRest1, kToolRest128);
}

bool IsDot(UINT nID)
{
    return nID == kToolDot || nID == kToolDoubleDot;
}

bool AnySelected(const ToolStateTable& table, UINT nFirst, UINT nLast)
{
    for (UINT nID = nFirst; nID <= nLast; ++nID) {
        if (table.Get(nID) & kToolSelected)
            return true;
    }
    return false;
}

// Changes nBit alone and keeps the other bits. An id that is not a tool has no effect, since the
// table drops the write.
void SetBit(ToolStateTable& table, UINT nID, BYTE nBit, bool bOn)
{
    const BYTE nState = table.Get(nID);
    table.Set(nID, bOn ? static_cast<BYTE>(nState | nBit) : static_cast<BYTE>(nState & ~nBit));
}

// Writes the low byte first and drops whatever lies above 16 bits. The id 16528 is 0x4090 and
// becomes the bytes 0x90, 0x40, which GetU16 joins again in the same order.
void PutU16(std::vector<std::uint8_t>& bytes, UINT nValue)
{
    bytes.push_back(static_cast<std::uint8_t>(nValue & 0xFF));
    bytes.push_back(static_cast<std::uint8_t>((nValue >> 8) & 0xFF));
}

UINT GetU16(const std::uint8_t* p)
{
    return static_cast<UINT>(p[0]) | (static_cast<UINT>(p[1]) << 8);
}

// A value of a stored record: no tool (0) or a tool id.
bool IsStoredToolValue(UINT nValue)
{
    return nValue == 0 || IsTool(nValue);
}

void RefreshCommandStates()
{
    BVQtActionManager::Instance()->UpdateAllActions();
}

} // namespace palettemgr_detail

// ---------------------------------------------------------------------------
// ToolStateTable

BYTE ToolStateTable::Get(UINT nID) const
{
    // The range test must come before the index is formed: for an id below kFirstTool the unsigned
    // subtraction would wrap round to a huge index.
    if (!palettemgr_detail::IsTool(nID))
        return 0;
    return bytes[nID - kFirstTool];
}

void ToolStateTable::Set(UINT nID, BYTE nState)
{
    if (palettemgr_detail::IsTool(nID))
        bytes[nID - kFirstTool] = nState;
}

void ToolStateTable::Reset()
{
    for (UINT nID = kFirstTool; nID <= kLastTool; ++nID)
        bytes[nID - kFirstTool] = InitialToolBits(nID);
}

BYTE InitialToolBits(UINT nID)
{
    for (const auto& range : palettemgr_detail::kInitialBits) {
        if (palettemgr_detail::InRange(nID, range.nFirst, range.nLast))
            return range.nBits;
    }
    return 0;
}

ToolStateTable& GetToolStateTable()
{
    // The lambda fills in the initial bits before the first caller gets the table, so it is not
    // seen empty. Every later call returns the same object, and a change made through one
    // reference shows in all.
    static ToolStateTable s_table = [] {
        ToolStateTable table;
        table.Reset();
        return table;
    }();
    return s_table;
}

PaletteCustomValues& GetPaletteCustomValues()
{
    static PaletteCustomValues s_values;
    return s_values;
}

// ---------------------------------------------------------------------------
// PaletteStateList and setting 8349

void PaletteStateList::Push(const PaletteState& state)
{
    // An older entry for the same tool goes first, so a tool appears once and moves to the front:
    // pushing B onto A, B, C gives B, A, C. The state passed in must not be a reference into this
    // list, because the entry could be freed here before it is copied to the front.
    m_entries.remove_if([&](const PaletteState& entry) { return entry.nTool == state.nTool; });
    m_entries.push_front(state);
    while (m_entries.size() > m_nCapacity)
        m_entries.pop_back();
}

// One state takes 8 bytes: tool, beam, dot and grace tool as 16-bit values. The mode is not
// written, so a state read back has mode 0. LoadLastUsed depends on this order and size.
std::vector<std::uint8_t> EncodeLastUsedList(const std::list<PaletteState>& states)
{
    std::vector<std::uint8_t> bytes;
    bytes.reserve(states.size() * 8);
    for (const PaletteState& state : states) {
        palettemgr_detail::PutU16(bytes, state.nTool);
        palettemgr_detail::PutU16(bytes, state.nBeam);
        palettemgr_detail::PutU16(bytes, state.nDot);
        palettemgr_detail::PutU16(bytes, state.nGrace);
    }
    return bytes;
}

void RegisterLastUsedSetting(IPropertiesOwner& owner)
{
    std::list<PaletteState> states;
    for (UINT nTool : palettemgr_detail::kDefaultLastUsed)
        states.push_back(PaletteState{0, nTool, 0, 0, 0});
    owner.RegisterBinary(kSettingLastUsedList, true, EncodeLastUsedList(states));
}

// ---------------------------------------------------------------------------
// PaletteToolManager

namespace palettemgr_detail {

// The model's view of the palette's edit-mode word.
class ModelModeSeam final : public IPaletteEditMode
{
public:
    explicit ModelModeSeam(const PaletteToolManager* pManager) : m_pManager(pManager) {}
    // Asks the manager on each call instead of keeping a copy, so the model sees a mode change
    // without being told.
    DWORD GetEditMode() const override { return m_pManager->GetMode(); }

private:
    const PaletteToolManager* m_pManager;
};

} // namespace palettemgr_detail

PaletteToolManager* PaletteToolManager::Instance()
{
    static PaletteToolManager s_manager;
    return &s_manager;
}

PaletteToolManager::PaletteToolManager()
{
    // The call makes sure the table's static object is complete before the manager is, so at
    // program end it is destroyed after the manager.
    GetToolStateTable();
    // The notation elements read the edit mode (hidden symbols shown).
    SetEditModeSource([this] { return static_cast<std::uint32_t>(m_nMode); });
    // So does the score model (shape handles, hidden elements, row colours).
    m_pModelSeam = std::make_unique<palettemgr_detail::ModelModeSeam>(this);
    // The seam registered before is kept so that the destructor can put it back.
    m_pPreviousModelSeam = SetPaletteEditMode(m_pModelSeam.get());
    m_pCursor = LoadCursorA(nullptr, palettemgr_detail::kArrowCursor);
    m_nCursorId = palettemgr_detail::kArrowCursor;
    // Nothing is selected at start, so nothing is pushed; the rule stays for
    // a table that already holds a choice.
    RememberState();
}

// The pop-ups belong to the main window's widgets; the manager lives to the
// end of the program and frees only what it owns itself.
PaletteToolManager::~PaletteToolManager()
{
    // The call returns the seam that was in place. If that is not this manager's own, another one
    // has been registered since, and it is put back rather than replaced by the older one.
    IPaletteEditMode* pCurrent = SetPaletteEditMode(m_pPreviousModelSeam);
    if (pCurrent != m_pModelSeam.get())
        SetPaletteEditMode(pCurrent);
}

void PaletteToolManager::SetMode(DWORD nMask, DWORD nBits)
{
    // Bits under nMask are replaced and the rest kept: mode 0101 with mask 0011 and bits 0010
    // gives 0110. nBits itself is not masked, so a bit outside nMask is switched on as well.
    m_nMode = nBits | (m_nMode & ~nMask);
}

UINT PaletteToolManager::GetCurrentTool() const
{
    const ToolStateTable& table = GetToolStateTable();
    for (UINT nID = kFirstTool; nID <= kLastScannedTool; ++nID) {
        // Both bits are required, so a selected beam or grace tool that is not primary does not
        // count as the current tool. If two primary tools are selected, such as a note and its
        // dot, the lower id is returned.
        if ((table.Get(nID) & (kToolPrimary | kToolSelected)) == (kToolPrimary | kToolSelected))
            return nID;
    }
    return 0;
}

UINT PaletteToolManager::FindSelectedTool(UINT nFirst, UINT nLast) const
{
    const ToolStateTable& table = GetToolStateTable();
    for (UINT nID = nFirst; nID <= nLast; ++nID) {
        if (table.Get(nID) & kToolSelected)
            return nID;
    }
    return 0;
}

// Toggles the tool, so a second call with the same id switches it off again. The steps depend on
// their order: exclusion and toggling settle the selected bits, from which the enabled bits are
// worked out, and the actions, pop-ups and cursor then read the finished table.
int PaletteToolManager::SelectTool(UINT nID)
{
    using namespace palettemgr_detail;
    ToolStateTable& table = GetToolStateTable();

    // 1. Not a tool: only the cursor.
    if (!IsTool(nID)) {
        UpdateCursor(GetCurrentTool(), false, false, 0);
        return 0;
    }
    // 2. A current accidental stays on.
    if ((nID == kToolSharp || nID == kToolFlat || nID == kToolNatural) && GetCurrentTool() == nID)
        return 0;

    // 3.
    const bool bWasSelected = (table.Get(nID) & kToolSelected) != 0;

    // 4. Primary tools exclude each other; a dot may accompany one note or
    // rest value.
    if (table.Get(nID) & kToolPrimary) {
        // This loop also clears the selected bit of nID itself, which is why bWasSelected was read
        // before it. Read afterwards, it would be false and the tool could not be switched off.
        for (UINT nOther = kFirstTool; nOther <= kLastScannedTool; ++nOther) {
            const BYTE nState = table.Get(nOther);
            if (!(nState & kToolPrimary) || !(nState & kToolSelected))
                continue;
            // Pressing a selected value again switches it off but leaves its dot. Changing to
            // another value clears the dot too, because bWasSelected is then false.
            if (IsDot(nOther) && IsDottableValue(nID) && bWasSelected)
                continue;
            // Adding a dot keeps the note or rest it belongs to. The two dots still exclude each
            // other, since neither is a dottable value.
            if (IsDot(nID) && IsDottableValue(nOther))
                continue;
            table.Set(nOther, static_cast<BYTE>(nState & ~kToolSelected));
        }
    }

    // 5.
    SetBit(table, nID, kToolSelected, !bWasSelected);

    // 6. Radio groups of the non-primary beams and grace tools.
    if (!(table.Get(nID) & kToolPrimary) && (table.Get(nID) & kToolSelected)) {
        // Does nothing unless nID lies in the group, so both groups can be tried in turn. It runs
        // only after a tool was switched on; switching one off leaves its group with none
        // selected.
        auto radio = [&](UINT nFirst, UINT nLast) {
            if (!InRange(nID, nFirst, nLast))
                return;
            for (UINT nOther = nFirst; nOther <= nLast; ++nOther) {
                if (nOther != nID)
                    SetBit(table, nOther, kToolSelected, false);
            }
        };
        radio(kToolRightBeam, kToolLeftBeam);
        radio(kToolAcciaccatura, kToolAppoggiatura);
    }

    // 7. Enabling of the beams and grace tools.
    const bool bBeamSelected = AnySelected(table, kToolRightBeam, kToolLeftBeam);
    // Only the enabled bits change in this step. A beam that was selected before keeps its
    // selected bit when the short note goes.
    const bool bShortNote = AnySelected(table, kToolNote8, kToolNote128);
    // Notes from kToolNote8 to kToolNote32 allow a grace tool by themselves; the shorter ones up
    // to kToolNote128 do so only while a beam is selected.
    const bool bGraceNote = AnySelected(table, kToolNote8, kToolNote32) || (bShortNote && bBeamSelected);
    for (UINT nBeam = kToolRightBeam; nBeam <= kToolLeftBeam; ++nBeam)
        SetBit(table, nBeam, kToolEnabled, bShortNote);
    for (UINT nGrace = kToolAcciaccatura; nGrace <= kToolAppoggiatura; ++nGrace)
        SetBit(table, nGrace, kToolEnabled, bGraceNote);

    // 8.
    RefreshCommandStates();

    // 9. The custom pop-ups.
    if (!(m_nMode & kModeRestoring)) {
        // The values are copied before the pop-ups are shown or hidden, and also when the tool was
        // just switched off. The whole step is skipped during RestoreCurrentState, so that a
        // restore neither overwrites the custom values nor makes windows appear.
        if (nID == kToolMultiRest || nID == kToolCustomTime || nID == kToolCustomGroup)
            CopyPopupValues(nID);
        ShowPopups();
    }

    // 10.
    UpdateCursor(GetCurrentTool(), false, false, 0);

    // 11.
    if (InRange(nID, kToolNote2, kToolNote128) || InRange(nID, kToolRest2, kToolRest128))
        m_nLastNoteTool = nID;
    // 1 tells the caller that the tool was toggled; the early returns give 0 for an id that is no
    // tool and for an accidental that stays on.
    return 1;
}

void PaletteToolManager::ShowPopups()
{
    const ToolStateTable& table = GetToolStateTable();
    auto follow = [&](CWnd* pPopup, UINT nTool) {
        // A pop-up that is missing or has no window yet is passed over. The numbers are the Win32
        // show commands SW_SHOW (5) and SW_HIDE (0).
        if (pPopup && pPopup->m_hWnd)
            pPopup->ShowWindow((table.Get(nTool) & kToolSelected) ? 5 : 0);
    };
    follow(m_pRestPopup, kToolMultiRest);
    follow(m_pTimePopup, kToolCustomTime);
    follow(m_pGroupPopup, kToolCustomGroup);
}

void PaletteToolManager::CopyPopupValues(UINT nTool)
{
    // Only the values of the given tool are replaced, and without its pop-up they stay as they
    // were.
    PaletteCustomValues& values = GetPaletteCustomValues();
    switch (nTool) {
    case kToolMultiRest:
        if (m_pRestPopup)
            values.nMeasureCount = static_cast<std::uint16_t>(m_pRestPopup->m_nCount);
        break;
    case kToolCustomTime:
        if (m_pTimePopup) {
            values.nNumerator = static_cast<std::uint16_t>(m_pTimePopup->m_nNumerator);
            values.nDenominator = static_cast<std::uint16_t>(m_pTimePopup->m_nDenominator);
        }
        break;
    case kToolCustomGroup:
        if (m_pGroupPopup) {
            values.nDivisions = static_cast<std::uint16_t>(m_pGroupPopup->m_nDivisions);
            values.nValue = static_cast<std::uint16_t>(m_pGroupPopup->m_nValue);
        }
        break;
    default:
        break;
    }
}

void PaletteToolManager::SelectLastNoteTool()
{
    // SelectTool notes this id whenever a note or rest from 1/2 to 1/128 is toggled, even if that
    // switched it off; whole notes and rests are not noted. Since this goes through SelectTool
    // too, a value that is still selected is switched off here.
    SelectTool(m_nLastNoteTool);
}

// With bAll false the selected beams and grace tools that are not primary survive. Neither the
// actions nor the cursor are refreshed here.
void PaletteToolManager::ClearToolSelection(bool bAll)
{
    ToolStateTable& table = GetToolStateTable();
    for (UINT nID = kFirstTool; nID <= kLastScannedTool; ++nID) {
        if (bAll || (table.Get(nID) & kToolPrimary))
            palettemgr_detail::SetBit(table, nID, kToolSelected, false);
    }
}

PaletteState PaletteToolManager::CaptureState() const
{
    PaletteState state;
    // Only the mutually exclusive mode bits go into a state, so flags such as kModeRestoring are
    // not brought back with it.
    state.nMode = m_nMode & kExclusiveModes;
    state.nTool = GetCurrentTool();
    state.nBeam = FindSelectedTool(kToolRightBeam, kToolLeftBeam);
    state.nDot = FindSelectedTool(kToolDot, kToolDoubleDot);
    state.nGrace = FindSelectedTool(kToolAcciaccatura, kToolAppoggiatura);
    return state;
}

void PaletteToolManager::RememberState()
{
    const PaletteState state = CaptureState();
    // Without a current tool there is nothing to recall, and a selected beam alone is not enough.
    if (state.nTool != 0)
        m_lastUsed.Push(state);
}

void PaletteToolManager::StoreModeInCurrentState()
{
    if (!m_lastUsed.IsEmpty())
        m_lastUsed.Front().nMode = m_nMode & kExclusiveModes;
}

void PaletteToolManager::RestoreModeFromCurrentState()
{
    // The exclusive bits are cleared before the stored ones go in, otherwise two exclusive modes
    // could be on together. Other mode bits stay.
    if (!m_lastUsed.IsEmpty())
        m_nMode = (m_nMode & ~kExclusiveModes) | m_lastUsed.Front().nMode;
}

void PaletteToolManager::RestoreCurrentState()
{
    const bool bHasState = !m_lastUsed.IsEmpty();
    // Works on a copy of the front entry, which stays in the list.
    const PaletteState state = bHasState ? m_lastUsed.Front() : PaletteState{};
    if (bHasState)
        m_nMode = (m_nMode & ~kExclusiveModes) | state.nMode;
    // Set before the first SelectTool call and cleared at the end of both branches; in between,
    // SelectTool leaves the pop-ups and custom values alone.
    m_nMode |= kModeRestoring;

    // A tool left selected would be switched off by the toggling calls below, so everything is
    // cleared first.
    ClearToolSelection(true);

    if (bHasState) {
        // The tool must come before the dot, because selecting a note or rest clears a dot that is
        // already on.
        SelectTool(state.nTool);
        if (state.nBeam != 0)
            SelectTool(state.nBeam);
        // When a dot was the current tool, the state holds it both as nTool and as nDot. It is on
        // by now, and a second SelectTool would switch it off again.
        if (state.nDot != 0 && FindSelectedTool(kToolDot, kToolDoubleDot) == 0)
            SelectTool(state.nDot);
        m_nMode = ((m_nMode & ~kExclusiveModes) | state.nMode) & ~kModeRestoring;
    } else {
        m_nMode &= ~kModeRestoring;
    }
}

bool PaletteToolManager::CheckTemporaryMode()
{
    constexpr int kVirtualShift = 16;
    constexpr int kVirtualCapsLock = 20;
    // The high bit of GetKeyState tells that the key is down, so this runs once Shift has been
    // released. The earlier tools and mode come back, and dropping the flag keeps it from running
    // again.
    if ((m_nMode & kModeTemporaryNudge) && (GetKeyState(kVirtualShift) & 0x8000) == 0) {
        RestoreCurrentState();
        m_nMode &= ~kModeTemporaryNudge;
    }
    // The low bit is the toggle state, so the result is also true while Caps Lock is on, whether
    // or not the temporary mode is.
    return (m_nMode & kModeTemporaryNudge) || (GetKeyState(kVirtualCapsLock) & 0x1);
}

void PaletteToolManager::SaveStateSlot()
{
    // There is one slot: a second save overwrites the first. It is separate from the last-used
    // list and is not written to the settings.
    m_savedState = CaptureState();
}

void PaletteToolManager::RestoreStateSlot()
{
    const ToolStateTable& table = GetToolStateTable();
    const PaletteState state = m_savedState;
    // Nothing is cleared beforehand, so tools that are already on must be skipped, or the toggle
    // would switch them off. Unlike RestoreCurrentState, this does not set kModeRestoring, so the
    // pop-ups follow the selection.
    if (state.nTool != 0 && !(table.Get(state.nTool) & kToolSelected))
        SelectTool(state.nTool);
    if (state.nBeam != 0 && !(table.Get(state.nBeam) & kToolSelected))
        SelectTool(state.nBeam);
    if (state.nDot != 0 && FindSelectedTool(kToolDot, kToolDoubleDot) == 0)
        SelectTool(state.nDot);
    m_nMode = (m_nMode & ~kExclusiveModes) | state.nMode;
}

void PaletteToolManager::UpdateCursor(UINT nTool, bool bSpecial, bool bSpecialKind, BYTE nPressed)
{
    using palettemgr_detail::InRange;
    int nCursor = 0;
    // The special cursors take precedence over all modes and tools.
    if (bSpecial) {
        nCursor = bSpecialKind ? 221 : palettemgr_detail::kArrowCursor;
    } else {
        // This is only a starting value: the delete cursor or a mode matched below replaces it.
        if ((m_nMode & kModeHiddenSymbols) && nTool == 0)
            nCursor = 20607;
        if ((m_nMode & kModeDelete) && nTool == 0) {
            nCursor = 20602;
        } else {
            // The order of the tests is the precedence when several mode bits are set, for example
            // zoom before paste. The cursor of a tool is used only if none of them matches.
            bool bMatched = true;
            if (m_nMode & kModeZoom)
                nCursor = 20603;
            else if (m_nMode & (kModePaste | kModePasteReplace))
                nCursor = 165;
            else if (m_nMode & (kModeSelect | kModeSelectReserved))
                nCursor = 19353;
            else if (m_nMode & (kModeChangeVoice | kModeProperties))
                nCursor = palettemgr_detail::kArrowCursor;
            else if (m_nMode & kModeHand)
                nCursor = 342 + nPressed;
            else if (m_nMode & kModeNudge)
                nCursor = 212;
            else
                bMatched = false;

            if (!bMatched && nTool != 0) {
                const ToolStateTable& table = GetToolStateTable();
                // The cursor id is the tool id plus offsets that add up. Tool 16402 with both
                // insert and stem cursor modes gives 16402 + 2048 = 18450, and a short note with
                // an active right beam gets 768 more, 2816 in all. At most one beam offset is
                // added, the right beam being tested first.
                UINT nID = nTool;
                if (m_nMode & kModeDelete)
                    nID += 512;
                if (InRange(nTool, 16402, kToolNote128) && (m_nMode & (kModeInsert | kModeStemCursor)) ==
                                                               (kModeInsert | kModeStemCursor))
                    nID += 2048;
                if (InRange(nTool, kToolNote8, kToolNote128)) {
                    if (table.IsActive(kToolRightBeam))
                        nID += 768;
                    else if (table.IsActive(kToolMiddleBeam))
                        nID += 832;
                    else if (table.IsActive(kToolLeftBeam))
                        nID += 896;
                }
                nCursor = static_cast<int>(nID);
            }
        }
    }

    CCursor* pCursor = nCursor != 0 ? LoadCursorA(nullptr, nCursor) : nullptr;
    // Covers both no choice and a cursor that could not be loaded. The id is set back to the arrow
    // too, so that m_nCursorId matches the cursor in m_pCursor.
    if (!pCursor) {
        nCursor = palettemgr_detail::kArrowCursor;
        pCursor = LoadCursorA(nullptr, nCursor);
    }
    m_pCursor = pCursor;
    m_nCursorId = nCursor;
}

void PaletteToolManager::RefreshCursor(bool bSpecial, bool bSpecialKind, BYTE nPressed)
{
    UpdateCursor(GetCurrentTool(), bSpecial, bSpecialKind, nPressed);
}

// ---------------------------------------------------------------------------
// Palettes

int PaletteToolManager::CreatePalettes(CWnd* pMainWnd)
{
    // Made once per main window; a new main window gets new palettes.
    ReleasePalettes();

    // Without a main window the bars get a null parent, and without a QMainWindow they are created
    // but not docked.
    QWidget* pMainWidget = pMainWnd ? pMainWnd->m_hWnd : nullptr;
    // 1.
    m_bars[0] = CreateRestBar(pMainWidget);
    m_bars[1] = CreateNoteBar(pMainWidget);
    m_bars[2] = CreateLastUsedBar(pMainWidget);

    // 2. First column: rest bar, last-used bar; second column: note bar.
    if (auto* pMain = qobject_cast<QMainWindow*>(pMainWidget)) {
        // The bars are docked in the order 0, 2, 1, while their indexes stay rest, note,
        // last-used. FillLastUsedBar relies on index 2.
        pMain->addToolBar(Qt::LeftToolBarArea, m_bars[0]);
        pMain->addToolBar(Qt::LeftToolBarArea, m_bars[2]);
        pMain->addToolBarBreak(Qt::LeftToolBarArea);
        pMain->addToolBar(Qt::LeftToolBarArea, m_bars[1]);
    }

    // 3.
    for (int nBar : {1, 0, 2})
        ConnectSelectorAutoOpen(*m_bars[static_cast<size_t>(nBar)]);

    // 4.
    m_pRestPopup = new CPalCustomRestDlg(pMainWnd);
    m_pTimePopup = new CPalCustomTimeSignatureDlg(pMainWnd);
    m_pGroupPopup = new CPalCustomRhytmicGroupDlg(pMainWnd);

    // 5.
    if (!(m_nMode & kModeRestoring)) {
        // The values go from the manager to the pop-ups here, the reverse of CopyPopupValues, and
        // before Create is called.
        const PaletteCustomValues& values = GetPaletteCustomValues();
        m_pRestPopup->m_nCount = values.nMeasureCount;
        m_pTimePopup->m_nNumerator = values.nNumerator;
        m_pTimePopup->m_nDenominator = values.nDenominator;
        m_pGroupPopup->m_nDivisions = values.nDivisions;
        m_pGroupPopup->m_nValue = values.nValue;
    }

    // 6. Modeless and hidden until their tools are chosen.
    m_pRestPopup->Create(CPalCustomRestDlg::IDD, pMainWnd);
    m_pTimePopup->Create(CPalCustomTimeSignatureDlg::IDD, pMainWnd);
    m_pGroupPopup->Create(CPalCustomRhytmicGroupDlg::IDD, pMainWnd);
    return 1;
}

void PaletteToolManager::ReleasePalettes()
{
    for (QPointer<CPaletteBar>& pBar : m_bars) {
        // The QPointer is null if Qt has already deleted the bar with its parent, and deleting
        // null does nothing.
        delete pBar.data();
        pBar = nullptr;
    }
    delete m_pRestPopup;
    delete m_pTimePopup;
    delete m_pGroupPopup;
    m_pRestPopup = nullptr;
    m_pTimePopup = nullptr;
    m_pGroupPopup = nullptr;
}

CPaletteBar* PaletteToolManager::GetBar(int nIndex) const
{
    if (nIndex < 0 || nIndex > 2)
        return nullptr;
    // Can be null for a valid index too, before CreatePalettes or after the bar has been
    // destroyed.
    return m_bars[static_cast<size_t>(nIndex)].data();
}

// ---------------------------------------------------------------------------
// Last-used list

void PaletteToolManager::SaveLastUsed()
{
    if (IPropertiesOwner* pSettings = GetGlobalApp())
        pSettings->SetSettingBinary(kSettingLastUsedList, EncodeLastUsedList(m_lastUsed.GetEntries()));
}

void PaletteToolManager::LoadLastUsed()
{
    using palettemgr_detail::GetU16;
    // The list is emptied before any check, so missing settings or a length that is not a multiple
    // of 8 leave it empty rather than unchanged.
    m_lastUsed.Clear();
    IPropertiesOwner* pSettings = GetGlobalApp();
    if (!pSettings)
        return;
    const std::vector<std::uint8_t> bytes = pSettings->GetSettingBinary(kSettingLastUsedList);
    if (bytes.size() % 8 != 0)
        return;
    for (size_t nAt = 0; nAt + 8 <= bytes.size(); nAt += 8) {
        const std::uint8_t* p = bytes.data() + nAt;
        const PaletteState state{0, GetU16(p), GetU16(p + 2), GetU16(p + 4), GetU16(p + 6)};
        // The profile is outside the program's hands: a record naming
        // anything but tools is dropped.
        if (!palettemgr_detail::IsStoredToolValue(state.nTool) || !palettemgr_detail::IsStoredToolValue(state.nBeam) ||
            !palettemgr_detail::IsStoredToolValue(state.nDot) || !palettemgr_detail::IsStoredToolValue(state.nGrace))
            continue;
        m_lastUsed.Push(state);
    }
    // Push puts each record at the front, so the stored order A, B, C has become C, B, A;
    // reversing it brings the most recent tool to the front again.
    m_lastUsed.Reverse();
}

void PaletteToolManager::FillLastUsedBar(bool bForce)
{
    if (!bForce) {
        // Without bForce the bar is left alone when the setting is off. If there are no settings
        // at all, it is filled.
        IPropertiesOwner* pSettings = GetGlobalApp();
        if (pSettings && !pSettings->GetSettingBool(kSettingLastUsedCycling))
            return;
    }
    CPaletteBar* pBar = GetBar(2);
    if (!pBar)
        return;
    std::vector<UINT> placed;
    // Slots are numbered from 1 and advance with each value placed, not with each state. Tool
    // 16402 with a dot, followed by 16528 with the same dot, fills slot 1 with 16402, slot 2 with
    // the dot and slot 3 with 16528.
    int nSlot = 1;
    for (const PaletteState& state : m_lastUsed.GetEntries()) {
        for (UINT nValue : {state.nTool, state.nBeam, state.nDot, state.nGrace}) {
            // Values beyond the last slot are dropped. If there are too few values, the remaining
            // slots keep the commands they had.
            if (nSlot > kLastUsedSlots)
                return;
            if (nValue == 0 || std::find(placed.begin(), placed.end(), nValue) != placed.end())
                continue;
            placed.push_back(nValue);
            if (CBVToolBtn* pButton = GetLastUsedSlot(*pBar, nSlot))
                pButton->SetCommand(nValue);
            ++nSlot;
        }
    }
}

void PaletteToolManager::ResetState()
{
    GetToolStateTable().Reset();
    GetPaletteCustomValues() = PaletteCustomValues{};
    // Assigned rather than combined, so every other mode bit is dropped, kModeRestoring included.
    m_nMode = kModeInsert;
    m_nLastNoteTool = kToolNote4;
    m_savedState = PaletteState{};
    m_lastUsed.Clear();
    // Comes last because the cursor is worked out from the mode set above.
    UpdateCursor(0, false, false, 0);
}

} // namespace bv
