// CEdit: single-line edit fields.
#pragma once

#include "Wnd.h"

namespace bv {

// Edit styles (the low four bits give the alignment).
constexpr DWORD ES_LEFT = 0x0;
constexpr DWORD ES_CENTER = 0x1;
constexpr DWORD ES_RIGHT = 0x2;
constexpr DWORD ES_MULTILINE = 0x4;

class CEdit : public CWnd
{
    DECLARE_DYNCREATE(CEdit)

public:
    CEdit();
    ~CEdit() override;

    // (-1, x) clears the selection, (0, -1) selects all, otherwise selects
    // nEndChar characters from nStartChar. The no-scroll flag is ignored.
    void SetSel(int nStartChar, int nEndChar, BOOL bNoScroll = FALSE);
    // The line edit's own undo history: undoes the last edit (TRUE when
    // there was one), whether one can be undone, and forgets every step.
    BOOL Undo();
    BOOL CanUndo() const;
    void EmptyUndoBuffer();

    virtual BOOL Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID);

    void OnWidgetAttached() override {}
    BOOL CreateWidget(QWidget* pParentWidget, const CRect& rect, DWORD dwStyle, LPCSTR lpszWindowName,
                      UINT nID) override;

    using CWnd::Create;
};

// Registers the wrapper factory of the edit kind (idempotent).
void RegisterEditControls();

} // namespace bv
