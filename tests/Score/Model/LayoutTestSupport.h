// Test support for the page layout: a part whose measures are all shown,
// elements with fixed rectangles and widths, a drawing context that records
// the calls the layout makes of it, and a small editing context.
#pragma once

#include "ScoreTestSupport.h"

#include "Score/Chunks/FrameChunks.h"
#include "Score/Model/ChunkHitRect.h"
#include "Score/Model/EnfStream.h"
#include "Score/Model/LayoutSeams.h"
#include "Score/Model/PageFormat.h"
#include "Score/Model/PageLayout.h"
#include "Score/Model/StaffRowLayout.h"
#include "Score/Model/SystemLayout.h"
#include "UI/Drawing/ScoreDrawContext.h"

#include <string>
#include <vector>

namespace layouttest {

using namespace bv;

// An element with one rectangle relative to the measure's x, or none.
class RectChunk : public CMeasureChunk
{
public:
    // The coordinates are kept as given. Only x is shifted when the rectangle is built, so y
    // values must already be row positions, as RowY gives them. The tag goes to the base class and
    // lets a test choose the chunk's type.
    RectChunk(std::uint32_t id, int x1, int y1, int x2, int y2, std::uint32_t tag = EnfTag("tsrc"))
        : CMeasureChunk(id, tag), m_x1(x1), m_y1(y1), m_x2(x2), m_y2(y2)
    {
    }

    // Allocates one record per call and hands its index to the caller through the list. The flags
    // and the call count are kept, so a test can tell how often the layout built this element and
    // with what.
    void BuildHitRect(HitRectPool& pool, int x, int, PoolIndexList& list, int nFlags) override
    {
        lastFlags = nFlags;
        ++builds;
        const int n = pool.Allocate();
        pool[n].Set(this, x + m_x1, m_y1, x + m_x2, m_y2, x);
        // Copied at build time, so a change to listFlags shows only after the rectangle is built
        // again.
        pool[n].listFlags = listFlags;
        list.push_back(n);
    }
    // Clearing accepts refuses every hit, while refusedSelector turns down a single selector. Its
    // default of -1 leaves the selectors from 0 up accepted.
    bool AcceptsHit(const ChunkHitRect&, int a, int, int) override { return accepts && a != refusedSelector; }
    void Draw(ScoreDrawContext&, ChunkHitRect&, int nState, int) override { drawnStates.push_back(nState); }

    int lastFlags = -1;
    int builds = 0;
    int listFlags = 0;
    bool accepts = true;
    int refusedSelector = -1;
    // One entry per Draw call, in call order.
    std::vector<int> drawnStates;

private:
    int m_x1, m_y1, m_x2, m_y2;
};

// Staff position p (half spaces above 0) as a row's y value.
inline int RowY(int p)
{
    // A half space is 256 units, so RowY(4) lies 1024 from the zero position and RowY(8) 2048.
    return kRowPositionZero + 256 * p;
}

// A clef whose width is set by the test, so that expected offsets can be worked out by hand. The
// rectangle is always 100 wide and does not follow that width.
class WideClef : public CClefChunk
{
public:
    WideClef(std::uint32_t id, std::int32_t nWidth) : CClefChunk(id), m_nWidth(nWidth) {}
    // The argument is ignored, so the width does not scale with whatever the layout passes in.
    std::int32_t GetWidth(std::int32_t) const override { return m_nWidth; }
    void BuildHitRect(HitRectPool& pool, int x, int, PoolIndexList& list, int nFlags) override
    {
        builtFlags.push_back(nFlags);
        const int n = pool.Allocate();
        pool[n].Set(this, x, RowY(0), x + 100, RowY(8), x);
        list.push_back(n);
    }
    std::vector<int> builtFlags;

private:
    std::int32_t m_nWidth;
};

// A key signature with two separate widths, one for the full signature and one for a change.
// Giving them different numbers shows which of the two the layout asked for.
class WideKey : public CKeySignatureChunk
{
public:
    WideKey(std::uint32_t id, std::int32_t nFull, std::int32_t nChange)
        : CKeySignatureChunk(id), m_nFull(nFull), m_nChange(nChange)
    {
    }
    std::int32_t GetWidth(std::int32_t, bool bChange) const override { return bChange ? m_nChange : m_nFull; }

private:
    std::int32_t m_nFull, m_nChange;
};

// A part whose every measure is shown, laid out on pages of the given size.
class LayoutFixture
{
public:
    LayoutFixture(int nStaves, int nBars)
    {
        m_pPart = scoretest::MakePart(m_doc, nStaves, nBars);
        // Walks each bar's own measure count and clears the hidden state, so a test that wants a
        // hidden staff has to hide it again itself.
        for (CSystem* pBar : Manager()->GetSystems())
            for (int s = 0; s < pBar->GetMeasureCount(); ++s)
                pBar->GetMeasure(s)->ApplyHidden(false);
    }

    CPart* Part() { return m_pPart; }
    CSystemManager* Manager() { return m_pPart->GetManager(); }
    // The index counts from 0, while bar numbers in the score count from 1.
    CSystem* Bar(int i) { return Manager()->GetSystem(i); }
    CMeasure* Measure(int nBar, int nStaff) { return Bar(nBar)->GetMeasure(nStaff); }
    CScore& Score() { return m_doc.Score(); }
    scoretest::TestScoreDocument& Doc() { return m_doc; }
    ScoreLayoutPools& Pools() { return m_doc.Score().GetLayoutPools(); }
    PageFormatList& Formats() { return *m_pPart->GetPageFormatList(); }
    // Takes the next value of the document's own counter, so added elements do not repeat an id
    // drawn from it earlier.
    std::uint32_t NewId() { return ++m_doc.Counter(); }

    // Every page gets this format.
    void UsePages(std::int32_t nWidth, std::int32_t nHeight, std::int32_t nMargin)
    {
        PageFormat format;
        format.width = nWidth;
        format.height = nHeight;
        format.topMargin = format.bottomMargin = format.leftMargin = format.rightMargin = nMargin;
        Formats().SetTemplate(PAGESLOT_PLAIN, format);
        Formats().SetPageType(PAGETYPE_LOOSE_LEAF);
    }

    // Every measure of the staff: space above, below, staff space.
    void SetStaffLayout(int nStaff, std::int32_t a, std::int32_t b, std::int32_t s)
    {
        for (CSystem* pBar : Manager()->GetSystems())
            pBar->GetMeasure(nStaff)->SetLayoutValues(nullptr, a, b, s);
    }

    RectChunk* AddRect(int nBar, int nStaff, int x1, int y1, int x2, int y2, std::uint32_t tag = EnfTag("tsrc"))
    {
        // The measure receives the element and nothing here deletes it. The returned pointer is
        // for setting its fields and reading what it recorded.
        auto* pChunk = new RectChunk(NewId(), x1, y1, x2, y2, tag);
        Measure(nBar, nStaff)->AddChunk(pChunk);
        return pChunk;
    }

    void Layout(bool bContinuous = false) { m_pPart->Layout(bContinuous); }
    const std::vector<PageLayout*>& Pages() { return m_pPart->GetPages(); }
    // Both lookups are checked: a page or line that does not exist throws and fails the test
    // instead of reading past the end.
    SystemLayout* Line(int nPage, int nLine) { return Pages().at(nPage)->GetLines().at(nLine); }

    // Bars of every line of every page: one string per page, lines by "|".
    std::vector<std::string> Breaks()
    {
        std::vector<std::string> pages;
        for (PageLayout* pPage : Pages()) {
            std::string text;
            for (SystemLayout* pLine : pPage->GetLines()) {
                // The separator goes in front of a line once the page has text, so none trails at
                // the end.
                if (!text.empty())
                    text += "|";
                for (int i = 0; i < pLine->GetSystemCount(); ++i)
                    text += (i ? "," : "") + std::to_string(pLine->GetSystem(i)->GetIndex());
            }
            pages.push_back(text);
        }
        return pages;
    }

private:
    scoretest::TestScoreDocument m_doc;
    // Points to the part made inside m_doc. After a test deletes that part from the score, only
    // the accessors that go through m_doc may still be used.
    CPart* m_pPart = nullptr;
};

// A drawing context that records what the layout asks of it.
class RecordingContext : public ScoreDrawContext
{
public:
    struct Name
    {
        LayoutKey row;
        std::string text;
        int x;
        bool abbreviated;
    };
    void DrawStaffName(LayoutKey row, const CString& text, int x, bool bSmall) override
    {
        names.push_back({row, static_cast<const char*>(text), x, bSmall});
    }
    void DrawPageHeader(int y, const CString& text) override
    {
        headers.emplace_back(y, static_cast<const char*>(text));
    }
    void DrawPageComposer(int y, const CString& text) override
    {
        subheaders.emplace_back(y, static_cast<const char*>(text));
    }
    void DrawDisplayItem(const DisplayItem& item) override { items.push_back(item.index); }
    // Segments, markers and texts share one list, so a test can check their order across kinds. A
    // segment from 0 to 100 at y 5 is stored as "seg 0 100 5".
    void DrawLaneSegment(int x0, int x1, int y) override { lane.push_back("seg " + Text(x0, x1, y)); }
    void DrawLaneMarker(int x, int y0, int y1, COLORREF colour) override
    {
        lane.push_back("mark " + Text(x, y0, y1) + " " + std::to_string(colour));
    }
    void DrawLaneText(int x, int y, const CString& text) override
    {
        lane.push_back("text " + std::to_string(x) + " " + std::to_string(y) + " " +
                       static_cast<const char*>(text));
    }
    void DrawVelocityMark(int x, int y) override { velocityMarks.emplace_back(x, y); }

    std::vector<Name> names;
    std::vector<std::pair<int, std::string>> headers;
    std::vector<std::pair<int, std::string>> subheaders;
    std::vector<int> items;
    std::vector<std::string> lane;
    std::vector<std::pair<int, int>> velocityMarks;

private:
    static std::string Text(int a, int b, int c)
    {
        return std::to_string(a) + " " + std::to_string(b) + " " + std::to_string(c);
    }
};

// An editing context whose answers the test sets.
class TestEditing : public ScoreContext
{
public:
    PageLayout* GetCurrentPage() const override { return page; }
    SystemLayout* GetCurrentLine() const override { return line; }
    StaffRowLayout* GetCurrentRow() const override { return row; }
    CChunk* GetCurrentChunk() const override { return nullptr; }
    bool ShowsLineFrame() const override { return frame; }
    bool ShowsLineBracket() const override { return bracket; }
    bool ShowsVelocityLane() const override { return velocity; }
    bool ShowsTempoLane() const override { return tempo; }
    void ValidateCursor() override {}
    bool IsShapeHandleMode() const override { return shapeHandles; }
    bool ShowsHiddenObjects() const override { return hidden; }
    bool IsRenderingImage() const override { return rendering; }
    bool IsViewOutputMode() const override { return output; }
    // Compares pointers only: while row is null, no actual row counts as active.
    bool IsRowActive(const StaffRowLayout* pRow) const override { return pRow == row; }

    PageLayout* page = nullptr;
    SystemLayout* line = nullptr;
    StaffRowLayout* row = nullptr;
    bool frame = false, bracket = false, velocity = false, tempo = false;
    // Everything starts off, so a test switches on just the state it is about.
    bool shapeHandles = false, hidden = false, rendering = false, output = false;
};

// The palette's word for one test.
class PaletteModeScope : public IPaletteEditMode
{
public:
    // Installs itself and keeps the mode object that was there before. The destructor puts that
    // one back, so nested scopes must end in reverse order, as locals do.
    explicit PaletteModeScope(DWORD nMode) : m_nMode(nMode) { m_pOld = SetPaletteEditMode(this); }
    ~PaletteModeScope() override { SetPaletteEditMode(m_pOld); }
    DWORD GetEditMode() const override { return m_nMode; }

private:
    DWORD m_nMode;
    IPaletteEditMode* m_pOld = nullptr;
};

} // namespace layouttest
