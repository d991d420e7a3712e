// The image editor's document: up to 128 page images of one file or scan,
// the floating piece of a selection, one level of undo and redo, and the
// editing state the views share. Its commands reach the active image
// document through the command registry (RegisterImageDocCommands).
#pragma once

#include "AfxGeometry.h"
#include "Document/Document.h"
#include "ImageEditor/DibImage.h"

namespace bv {

class CBitmap;
class CCmdUI;
class BVQtActionManager;

// Settings of the editing state (kept across documents and runs).
constexpr UINT kImageSettingInfoUnit = 193;
constexpr UINT kImageSettingTool = 194;
constexpr UINT kImageSettingPenWidth = 195;
constexpr UINT kImageSettingSelectionMode = 196;
constexpr UINT kImageSettingPenColor = 197;
constexpr UINT kImageSettingFolder = 268;

constexpr DWORD kSelectionOpaque = 0xCC0020;
constexpr DWORD kSelectionTransparent = 0x8800C6;

// Save formats.
constexpr int kSaveTiffNone = 1;
constexpr int kSaveTiffG4 = 4;
constexpr int kSaveTiffPackBits = 32773;
constexpr int kSaveBmp = 1024;

// Wait cursor and "Please Wait..." (or the text) in pane 0 of the active
// frame's status bar; EndWaitStatus clears the pane and restores the cursor.
void ShowWaitStatus(const char* lpszText = nullptr);
void EndWaitStatus();

// The wait state for the length of a scope.
class CWaitStatus
{
public:
    CWaitStatus() { ShowWaitStatus(); }
    ~CWaitStatus() { EndWaitStatus(); }
    CWaitStatus(const CWaitStatus&) = delete;
    CWaitStatus& operator=(const CWaitStatus&) = delete;
};

// Registers the document's commands with the registry (once for the
// process registry; tests may pass a registry of their own).
void RegisterImageDocCommands();
void RegisterImageDocCommandsWith(BVQtActionManager* pManager);

class CImageDoc : public CDocument
{
    DECLARE_DYNCREATE(CImageDoc)

public:
    static constexpr int kMaxPages = 128;

    CImageDoc();
    ~CImageDoc() override;

    void DeleteContents() override;
    BOOL OnOpenDocument(LPCSTR lpszPathName) override;
    BOOL OnSaveDocument(LPCSTR lpszPathName) override;
    BOOL DoSave(LPCSTR lpszPathName, BOOL bReplace = TRUE) override;

    // Commands, in slot order.
    virtual void OnUpdateDeletePage(CCmdUI* pCmdUI);
    virtual void OnDeletePage();
    virtual void OnUpdateNextPage(CCmdUI* pCmdUI);
    virtual void OnNextPage();
    virtual void OnUpdatePrevPage(CCmdUI* pCmdUI);
    virtual void OnPrevPage();
    virtual void OnUpdateUndo(CCmdUI* pCmdUI);
    virtual void OnUndo();
    virtual void OnUpdateRedo(CCmdUI* pCmdUI);
    virtual void OnRedo();
    virtual void OnUpdateInvert(CCmdUI* pCmdUI);
    virtual void OnInvert();
    virtual void OnUpdateRotate(CCmdUI* pCmdUI);
    virtual void OnRotate(UINT nID);
    virtual void OnUpdateTool(CCmdUI* pCmdUI, UINT nID);
    virtual void OnSetTool(UINT nID);
    virtual void OnUpdatePenWidth(CCmdUI* pCmdUI, UINT nID);
    virtual void OnUpdateBlackPen(CCmdUI* pCmdUI);
    virtual void OnBlackPen();
    virtual void OnUpdateWhitePen(CCmdUI* pCmdUI);
    virtual void OnWhitePen();
    virtual void OnUpdateTogglePen(CCmdUI* pCmdUI);
    virtual void OnTogglePen();
    virtual void OnUpdateTransparent(CCmdUI* pCmdUI);
    virtual void OnTransparent();
    virtual void OnUpdateOpaque(CCmdUI* pCmdUI);
    virtual void OnOpaque();
    virtual void OnImageInfo();
    virtual void OnUpdateConvertToBW(CCmdUI* pCmdUI);
    virtual void OnConvertToBW();
    virtual void OnSetPenWidth(UINT nID);

    // Page access.
    int AddPage(DibImage* pPage);
    int SetCurrentPage(int nIndex);
    DibImage* GetPage(int nIndex) const;
    int GetPageCount() const { return m_nPageCount; }
    int GetCurrentPageIndex() const { return m_nCurrentPage; }
    DibImage* GetCurrentImage() const { return GetPage(m_nCurrentPage); }
    DibImage** GetCurrentPageSlot();
    DibImage* GetFloatingImage() const { return m_pFloating; }
    DibImage* GetUndoImage() const { return m_pUndo; }
    DibImage* GetRedoImage() const { return m_pRedo; }
    int GetTool() const { return m_nTool; }
    int GetPenWidth() const { return m_nPenWidth; }
    DWORD GetPenColor() const { return m_dwPenColor; }
    DWORD GetSelectionMode() const { return m_dwSelectionMode; }
    int GetSaveFormat() const { return m_nSaveFormat; }
    void SetSaveFormat(int nFormat) { m_nSaveFormat = nFormat; }
    bool IsCurrentPageBilevel() const;
    bool AllPagesBilevel() const;
    void SetTool(int nTool);
    void EndTransientTool();
    // True when the file held more pages than the document keeps.
    bool PagesWereDropped() const { return m_bPagesDropped; }

    // Undo and the floating image.
    bool SaveUndoImage();
    bool DropFloatingImage();

    // Page operations.
    bool LiftSelection(const CRect& rect);
    bool CropToSelection(const CRect& rect, bool bSnapshot);
    bool RebuildPageFromBitmap(DibImage** ppSlot, const CBitmap& bitmap, int nXPelsPerMeter, int nYPelsPerMeter);
    bool CopySelectionToClipboard(const CRect& rect);
    bool PasteFromClipboard();
    bool DeskewByLine(CPoint ptStart, CPoint ptEnd);
    bool NormalizeScannedPages();
    bool RotateCurrentPage(double dAngle, bool bExpand, bool bSnapshot);

    // Asks for a file name and format; false when cancelled.
    bool PromptSaveFileName(CString& strName, BOOL bReplace);

private:
    void FreeAllImages();
    void FreeSpareImages();
    bool ConvertCurrentPage(int nLevel);
    void ChangePage(int nStep);
    void UpdateViews() { UpdateAllViews(nullptr, 0, nullptr); }
    bool CheckSaveFormat(bool bQuiet);

    DibImage* m_pages[kMaxPages] = {};
    DibImage* m_pFloating = nullptr;
    DibImage* m_pUndo = nullptr;
    DibImage* m_pRedo = nullptr;
    int m_nPageCount = 0;
    int m_nCurrentPage = 0;
    int m_nTool = 1;
    int m_nPenWidth = 1;
    DWORD m_dwPenColor = 0;
    DWORD m_dwSelectionMode = kSelectionOpaque;
    int m_nSaveFormat = 0;
    bool m_bPagesDropped = false;
};

// Turns a page by the angle about its centre at its own size, the corners
// that the turn uncovers black (the caller inverts around it).
bool RotateBilevelInCanvas(DibImage** ppSlot, double dAngle);

} // namespace bv
