// PageLayout: one page of a laid-out part: a copy of its page format, the
// lines placed on it top to bottom and the heading spaces of the first page.
// Pages are rebuilt whole by every page-building pass; pointers into an old
// layout are invalid afterwards.
#pragma once

#include "AfxGeometry.h"
#include "Score/Model/PageFormat.h"

#include <cstdint>
#include <vector>

namespace bv {

class CBitmap;
class CPart;
class CStaff;
class EditTransaction;
class CSystem;
class ISelectionRect;
class ScoreContext;
class ScoreDrawContext;
class StaffRowLayout;
class SystemLayout;
struct ScoreLayoutPools;

// Heading spaces of a part's first page.
constexpr std::int32_t kHeadingSpace = 4572;
constexpr std::int32_t kSubheadingSpace = 3048;

// Application options of page drawing.
constexpr UINT kOptionShowActiveStaff = 65;
constexpr UINT kOptionShowMargins = 66;
constexpr UINT kOptionPrintColours = 1539;
// Document options of page drawing.
constexpr UINT kOptionShowPartNames = 8240;
constexpr UINT kOptionPageNumbers = 8244;
constexpr UINT kOptionPageNumberAlignment = 8245;
constexpr UINT kOptionPageNumberPlace = 8246;
constexpr UINT kOptionLyric = 8247;
constexpr UINT kOptionDisplayRhythmErrors = 8252;
constexpr UINT kOptionShowClefs = 8254;
constexpr UINT kOptionFirstPageNumber = 8300;

// The horizontal alignment of a page number (-1 left, 0 middle, +1 right)
// for option 8245 on a page of the given slot.
int PageNumberAlignment(int nOption, int nPageSlot);

class PageLayout
{
public:
    // pools: the element pools of the part's score (null: lines take no rows).
    PageLayout(const PageFormat& format, int nPageIndex, CPart* pPart, ScoreLayoutPools* pPools = nullptr);
    // Deletes every line.
    ~PageLayout();
    PageLayout(const PageLayout&) = delete;
    PageLayout& operator=(const PageLayout&) = delete;

    // Justifies the line, makes its rows and places it; false (line left
    // intact) when the page already has lines and the line does not fit or
    // asks for a new page. The page owns a line it takes.
    bool AddLine(SystemLayout* pLine);
    // The page becomes exactly as high as its margins, heading spaces and
    // first line.
    void FitHeightToContent();

    const PageFormat& GetFormat() const { return m_format; }
    void GetSize(std::int32_t& nWidth, std::int32_t& nHeight) const;
    std::int32_t GetUsableWidth() const;
    std::int32_t GetUsableHeight() const;
    CString GetSizeDescription() const { return m_format.GetSizeDescription(); }
    std::int32_t GetUsedHeight() const { return m_nUsedHeight; }
    int GetPageIndex() const { return m_nPageIndex; }
    int GetScorePageIndex() const { return m_nScorePageIndex; }
    void SetScorePageIndex(int nIndex) { m_nScorePageIndex = nIndex; }
    CPart* GetPart() const { return m_pPart; }
    ScoreLayoutPools* GetPools() const { return m_pPools; }
    std::int32_t GetHeadingSpace() const { return m_nHeadingSpace; }
    std::int32_t GetSubheadingSpace() const { return m_nSubheadingSpace; }
    void SetHeadingSpace(std::int32_t n) { m_nHeadingSpace = n; }
    void SetSubheadingSpace(std::int32_t n) { m_nSubheadingSpace = n; }

    const std::vector<SystemLayout*>& GetLines() const { return m_lines; }
    int GetLineCount() const { return static_cast<int>(m_lines.size()); }
    std::int32_t GetLineY(const SystemLayout* pLine) const;
    int IndexOfLine(const SystemLayout* pLine) const;
    bool IsFirstLine(const SystemLayout* pLine) const;
    bool IsLastLine(const SystemLayout* pLine) const;
    bool IsFirstPage() const;
    SystemLayout* NextLine(const SystemLayout* pLine, bool bAcrossPages) const;
    SystemLayout* PreviousLine(const SystemLayout* pLine, bool bAcrossPages) const;
    PageLayout* NextPage() const;
    PageLayout* PreviousPage() const;
    SystemLayout* FindLineOfBar(const CSystem* pBar) const;
    SystemLayout* FindLineOfBarIndex(int nIndex) const;
    SystemLayout* FindLineOfBarNumber(int nNumber) const;
    void RelayoutRows();
    // Edits through the layout (LayoutEdits.cpp).
    void DeleteStaffFrom(EditTransaction* pTransaction, CStaff* pStaff, int nBarIndex);
    void ResetInnerBarParams(EditTransaction* pTransaction);

    // --- view ---
    void PlaceInView(ScoreDrawContext& context);
    void UpdateRowMetrics(ScoreDrawContext& context);
    // The image file and page number stored for this page; false without.
    bool GetImageInfo(CString& strPath, int& nPageNumber) const;
    // The page's paper, then the page image, or without one the text.
    void DrawBackground(ScoreDrawContext& context, CBitmap* pImage = nullptr, const RECT* pClip = nullptr,
                        const CString& strText = CString());
    void Draw(ScoreDrawContext& context, ScoreContext* pEditing, const RECT* pClip);
    // Point: x view page units, y device.
    bool FindNearestRow(const CPoint& point, ScoreDrawContext& context, StaffRowLayout*& pRow,
                        SystemLayout*& pLine) const;
    bool FindRowAt(const CPoint& point, ScoreDrawContext& context, StaffRowLayout*& pRow,
                   SystemLayout*& pLine) const;
    void CollectMeasuresInRect(ISelectionRect& selection, ScoreDrawContext& context);
    void CollectChunksInRect(ISelectionRect& selection, ScoreDrawContext& context, int a, int b, int c);

private:
    // The part's pages, or null without a part.
    const std::vector<PageLayout*>* PartPages() const;
    void DrawPageNumber(ScoreDrawContext& context);
    void DrawHeadings(ScoreDrawContext& context);

    PageFormat m_format;
    std::vector<SystemLayout*> m_lines;
    std::int32_t m_nUsedHeight = 0;
    int m_nPageIndex;
    int m_nScorePageIndex = -1;
    CPart* m_pPart;
    ScoreLayoutPools* m_pPools;
    std::int32_t m_nHeadingSpace = 0;
    std::int32_t m_nSubheadingSpace = 0;
};

} // namespace bv
