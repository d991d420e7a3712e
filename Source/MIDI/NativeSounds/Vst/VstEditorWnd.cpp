#include "MIDI/NativeSounds/Vst/VstEditorWnd.h"

#include "ui_CVstEditorWnd.h"

#include "MIDI/NativeSounds/Vst/VstHost.h"

namespace bv {

CVstEditorWnd::CVstEditorWnd(CWnd* pParent) : CDialog(kTemplateId, pParent)
{
    RegisterUIFactory([this]() {
        BVQtDialog* pWidget = CreateFormDialog<Ui::CVstEditorWnd>(this);
        pWidget->setWindowFlag(Qt::Tool);
        return pWidget;
    });
}

CVstEditorWnd::~CVstEditorWnd()
{
    if (m_pLink && m_pLink->window == this && m_pLink->effect)
        m_pLink->effect->CloseEditor();
    if (m_hWnd)
        KillTimer(kIdleTimer);
}

bool CVstEditorWnd::OpenEditor(CVstEffectEditor* pLink, const CRect& rect, CWnd* pParent)
{
    if (!pLink || !pLink->effect)
        return false;
    CRect r = rect;
    if (r.right - r.left == 0)
        r.right = r.left + 800;
    if (r.bottom - r.top == 0)
        r.bottom = r.top + 400;
    if (!Create(kTemplateId, pParent))
        return false;
    ResizeClient(r.right - r.left, r.bottom - r.top);
    m_pLink = pLink;
    return pLink->effect->OpenEditor(this);
}

void CVstEditorWnd::ResizeClient(int w, int h)
{
    if (!m_hWnd)
        return;
    CRect frame;
    GetWindowRect(&frame);
    MoveWindow(frame.left, frame.top, w, h);
    CRect client;
    GetClientRect(&client);
    MoveWindow(frame.left, frame.top, 2 * w - client.Width(), 2 * h - client.Height());
}

std::uintptr_t CVstEditorWnd::GetNativeId() const
{
    return m_hWnd ? std::uintptr_t(m_hWnd->winId()) : 0;
}

BOOL CVstEditorWnd::OnInitDialog()
{
    CDialog::OnInitDialog();
    InstallEventFilter({17, 18});
    return TRUE;
}

void CVstEditorWnd::OnClose()
{
    ShowWindow(0);
}

void CVstEditorWnd::OnShowWindow(BOOL bShow, UINT)
{
    if (bShow)
        SetTimer(kIdleTimer, 20);
    else
        KillTimer(kIdleTimer);
}

void CVstEditorWnd::OnTimer(UINT_PTR nIDEvent)
{
    if (nIDEvent == kIdleTimer && m_pLink && m_pLink->effect)
        m_pLink->effect->EditorIdle();
}

} // namespace bv
