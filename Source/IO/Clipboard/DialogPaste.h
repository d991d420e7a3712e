// The paste options dialog of a bar paste: before or after the barline,
// insert new bars, merge with or replace the existing bars, and whether the
// dialog comes again before the next paste. Every click is stored into the
// clipboard at once, so the choices stay for the next paste, also when the
// dialog is cancelled.
#pragma once

#include "Dialog.h"

#include <initializer_list>

namespace bv {

class ScoreClipboard;

class CDialogPaste : public CDialog
{
public:
    static constexpr UINT IDD = 308;

    // Control ids.
    static constexpr int IDC_SHOW_OPTIONS = 2041;
    static constexpr int IDC_BEFORE_BARLINE = 2042;
    static constexpr int IDC_AFTER_BARLINE = 2043;
    static constexpr int IDC_INSERT = 2044;
    static constexpr int IDC_MERGE = 2045;
    static constexpr int IDC_REPLACE = 2099;

    explicit CDialogPaste(ScoreClipboard& clipboard, CWnd* pParent = nullptr);
    ~CDialogPaste() override;

    BOOL OnInitDialog() override;
    // The barline side from the checked barline radio.
    virtual void OnBarlineSideChanged();
    // The barline radios follow Insert; insert bars and replace from the
    // checked mode radio.
    virtual void OnModeChanged();
    virtual void OnShowOptionsClicked();
    virtual void OnBeforeBarlineClicked();
    virtual void OnAfterBarlineClicked();
    virtual void OnInsertClicked();
    virtual void OnMergeClicked();
    virtual void OnReplaceClicked();

private:
    BVQtDialog* CreateDialogUI();
    // Checks the one radio of the ids and unchecks the others.
    void CheckOnly(int nChecked, std::initializer_list<int> group);
    void EnableBarlineRadios(bool bEnable);

    ScoreClipboard& m_clipboard;
};

} // namespace bv
