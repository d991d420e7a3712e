// The window that shows a VST plug-in's own editor: a tool window whose
// client area takes the editor's size and that drives the editor's idle
// calls every 20 ms while it is visible. Closing it only hides it.
#pragma once

#include "AfxGeometry.h"
#include "Dialog.h"

namespace Ui {
class CVstEditorWnd;
} // namespace Ui

namespace bv {

class CVstEffectEditor;

class CVstEditorWnd : public CDialog
{
public:
    static constexpr UINT kTemplateId = 354;
    static constexpr UINT_PTR kIdleTimer = 24;

    explicit CVstEditorWnd(CWnd* pParent = nullptr);
    ~CVstEditorWnd() override;

    // Creates the window (a 0 × 0 rectangle gives 800 × 400) and opens the
    // plug-in's editor in it.
    bool OpenEditor(CVstEffectEditor* pLink, const CRect& rect, CWnd* pParent);
    // Sizes the window so that its client area is w × h.
    void ResizeClient(int w, int h);
    // The native id handed to the plug-in's editor.
    std::uintptr_t GetNativeId() const;
    // The editor link is going away.
    void ForgetLink() { m_pLink = nullptr; }

    BOOL OnInitDialog() override;
    void OnClose() override;
    void OnShowWindow(BOOL bShow, UINT nStatus) override;
    void OnTimer(UINT_PTR nIDEvent) override;

private:
    CVstEffectEditor* m_pLink = nullptr;
};

} // namespace bv
