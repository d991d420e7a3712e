// What drawing and hit-testing of laid-out pages ask of their neighbours:
// the editing context of a score view (ScoreContext, implemented by the
// score window), the palette's edit-mode word (set by the palette), and the
// lane answers of the notation elements (implemented by the element
// classes). Every caller accepts their absence: drawing without an editing
// context is allowed, no palette reads as edit mode 0, and an element
// without the lane interfaces takes no part in the lanes.
#pragma once

#include "AfxGeometry.h"
#include "AfxTypes.h"

#include <cstdint>
#include <vector>

namespace bv {

class CChunk;
class CMeasure;
class EditTransaction;
class PageLayout;
class ScoreDrawContext;
class StaffRowLayout;
class SystemLayout;
struct ChunkHitRect;

// Bits of the palette's edit-mode word.
constexpr DWORD kEditModeShapeHandles = 0x8000;
constexpr DWORD kEditModeShowHidden = 0x10000;
constexpr DWORD kEditModeSnapshotRects = 0x100000;

// The editing context of a score view.
class ScoreContext
{
public:
    virtual ~ScoreContext() = default;

    virtual PageLayout* GetCurrentPage() const = 0;
    virtual SystemLayout* GetCurrentLine() const = 0;
    virtual StaffRowLayout* GetCurrentRow() const = 0;
    virtual CChunk* GetCurrentChunk() const = 0;
    // The two markers of the current line and the two lanes.
    virtual bool ShowsLineFrame() const = 0;
    virtual bool ShowsLineBracket() const = 0;
    virtual bool ShowsVelocityLane() const = 0;
    virtual bool ShowsTempoLane() const = 0;
    virtual void ValidateCursor() = 0;
    virtual bool IsShapeHandleMode() const = 0;
    virtual bool ShowsHiddenObjects() const = 0;
    // Set while a region is rendered into an image.
    virtual bool IsRenderingImage() const = 0;
    // The view holds its output object.
    virtual bool IsViewOutputMode() const = 0;
    virtual bool IsRowActive(const StaffRowLayout* pRow) const = 0;

    bool IsOutputState() const { return IsRenderingImage() || IsViewOutputMode(); }
};

// The palette's edit-mode word.
class IPaletteEditMode
{
public:
    virtual ~IPaletteEditMode() = default;
    virtual DWORD GetEditMode() const = 0;
};

// Installs the palette (null removes it); answers the one it replaces.
IPaletteEditMode* SetPaletteEditMode(IPaletteEditMode* pSource);
// The palette's word, 0 without a palette.
DWORD GetPaletteEditMode();
// Hidden elements take hit rectangles while the palette shows them.
inline bool PaletteShowsHidden()
{
    return (GetPaletteEditMode() & kEditModeShowHidden) != 0;
}

// Tempo marks ("temk") and tempo words ("temp") as the tempo lane sees them.
class ITempoLaneMark
{
public:
    virtual ~ITempoLaneMark() = default;
    virtual int GetBeatsPerMinute() const = 0;
    // The shown flag of a tempo mark; tempo words are always shown.
    virtual bool IsTempoShown() const { return true; }
};

// Rubato marks ("temr").
class IRubatoMark
{
public:
    virtual ~IRubatoMark() = default;
    virtual int GetRubatoPercent() const = 0;
};

// Vertical events ("vert") as the lanes and the lyric line see them.
class IVerticalEventLayout
{
public:
    virtual ~IVerticalEventLayout() = default;
    virtual int GetNoteCount() const = 0;
    // Integer mean of the stored note velocities, 0 without notes.
    virtual int GetAverageVelocity() const = 0;
    // Every note of the event takes the velocity (undoable).
    virtual void SetNoteVelocities(EditTransaction* pTransaction, int nVelocity) = 0;
    virtual void DrawLyricLinks(ScoreDrawContext& context, const ChunkHitRect* pPrevious,
                                const ChunkHitRect* pNext) = 0;
    virtual void BuildLyricDisplayItems(StaffRowLayout& row) = 0;
    // The extras of the voice chunks (second drawing layer of a measure).
    virtual void DrawVoiceExtras(ScoreDrawContext& context) = 0;
};

// Ossia pieces ("oss~"): the level their data carries.
class IOssiaPiece
{
public:
    virtual ~IOssiaPiece() = default;
    virtual int GetOssiaLevel() const = 0;
};

// A rubber-band selection: its corners (x view page units, y device) and
// what it collects.
class ISelectionRect
{
public:
    virtual ~ISelectionRect() = default;
    virtual bool HasRect() const = 0;
    virtual CPoint GetFirstCorner() const = 0;
    virtual CPoint GetSecondCorner() const = 0;
    virtual void AddMeasure(CMeasure* pMeasure) = 0;
    virtual void AddChunk(CChunk* pChunk, const ChunkHitRect& rect) = 0;
};

// Starts of crescendo words ("cre~") and hairpins ("dyn~") as the velocity
// lane sees them: the begin and end levels of their data and the vertical
// events they cover, each with its x in its measure.
class IHairpinVelocity
{
public:
    struct CoveredEvent
    {
        CChunk* event = nullptr;
        // Page units from the left of the event's measure.
        int x = 0;
        // The event's measure changed from the previous covered event; the
        // earlier measure's width then counts.
        bool newMeasure = false;
        int previousMeasureWidth = 0;
    };
    virtual ~IHairpinVelocity() = default;
    virtual int GetBeginLevel() const = 0;
    virtual int GetEndLevel() const = 0;
    virtual std::vector<CoveredEvent> GetCoveredEvents() const = 0;
};

bool IsTempoMarkShown(const CChunk* pChunk);

// Lane values of the tempo lane: -150..+150 % over 0x7FF900-0x800F00.
constexpr int kLaneTop = 0x7FF900;
constexpr int kLaneBottom = 0x800F00;
int RubatoPositionFromPercent(int nPercent);

} // namespace bv
