#include "MainFrameSeams.h"

#include "BVToolBtn.h"
#include "CmdUI.h"
#include "DocumentClasses.h"
#include "Logging.h"
#include "View.h"

#include "BVQtActionManager.h"
#include "FrameWnd.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QVBoxLayout>
#include <utility>

namespace bv {

namespace mfseams_detail {

MainFrameDialogHooks& Hooks()
{
    static MainFrameDialogHooks s_hooks;
    return s_hooks;
}

// A dialog window without a form, never parented.
BVQtDialog* MakePlainDialog(CDialog* pOwner, const char* pszTitle)
{
    auto* pWidget = new BVQtDialog(nullptr, nullptr, pOwner);
    pWidget->setWindowTitle(QCoreApplication::translate("CMainFrame", pszTitle));
    return pWidget;
}

// The score document of the active view, or null.
CBrevisto4Doc* ActiveScoreDocument()
{
    CommandTargets targets = BVQtActionManager::CurrentTargets();
    return dynamic_cast<CBrevisto4Doc*>(targets.pDocument);
}

} // namespace mfseams_detail

// ---------------------------------------------------------------------------
// CBVMiniConsole

CBVMiniConsole::CBVMiniConsole() : CDialog(static_cast<CWnd*>(nullptr))
{
    RegisterUIFactory([this]() {
        BVQtDialog* pWidget = mfseams_detail::MakePlainDialog(this, "Mini Console");
        auto* pLayout = new QVBoxLayout(pWidget);
        pLayout->addWidget(CreateConsoleWidget(pWidget));
        return pWidget;
    });
}

CBVMiniConsole::~CBVMiniConsole() = default;

QWidget* CBVMiniConsole::CreateConsoleWidget(QWidget* pParent)
{
    auto* pWidget = new QWidget(pParent);
    pWidget->setObjectName(QStringLiteral("BVMiniConsoleWidget"));
    auto* pLayout = new QHBoxLayout(pWidget);
    pLayout->setContentsMargins(0, 0, 0, 0);
    pLayout->setSpacing(3);
    // To beginning, play/pause, stop.
    for (UINT nID : {1171u, 1173u, 1172u})
        pLayout->addWidget(new CBVToolBtn(QSize(30, 30), nID, pWidget));
    pWidget->setEnabled(m_bControlsEnabled);
    m_widgets.emplace_back(pWidget);
    return pWidget;
}

std::vector<QWidget*> CBVMiniConsole::GetConsoleWidgets() const
{
    std::vector<QWidget*> widgets;
    for (const QPointer<QWidget>& p : m_widgets) {
        if (p)
            widgets.push_back(p.data());
    }
    return widgets;
}

void CBVMiniConsole::SetControlsEnabled(bool bEnabled)
{
    m_bControlsEnabled = bEnabled;
    for (QWidget* p : GetConsoleWidgets())
        p->setEnabled(bEnabled);
    if (m_hWnd)
        EnableWindow(bEnabled ? TRUE : FALSE);
}

void CBVMiniConsole::SetShown(bool bShown)
{
    m_bShown = bShown;
    if (m_hWnd)
        ShowWindow(bShown ? 5 : 0);
    // The widgets on the tab-bar pages; the window's own widget follows the
    // window.
    for (QWidget* p : GetConsoleWidgets()) {
        if (!m_hWnd || p->window() != m_hWnd)
            p->setVisible(bShown);
    }
}

void CBVMiniConsole::PlayPause()
{
    if (CBrevisto4Doc* pDoc = mfseams_detail::ActiveScoreDocument())
        pDoc->OnPlayPause();
}

void CBVMiniConsole::Stop()
{
    if (CBrevisto4Doc* pDoc = mfseams_detail::ActiveScoreDocument())
        pDoc->OnStop();
}

void CBVMiniConsole::ToBeginning()
{
    if (CBrevisto4Doc* pDoc = mfseams_detail::ActiveScoreDocument())
        pDoc->OnRewind();
}

void CBVMiniConsole::UpdateTransport(CCmdUI* pCmdUI)
{
    if (!pCmdUI)
        return;
    pCmdUI->Enable(mfseams_detail::ActiveScoreDocument() && m_bControlsEnabled ? TRUE : FALSE);
}

// ---------------------------------------------------------------------------
// Dialog hooks

MainFrameDialogHooks SetMainFrameDialogHooks(MainFrameDialogHooks hooks)
{
    return std::exchange(mfseams_detail::Hooks(), std::move(hooks));
}

const MainFrameDialogHooks& GetMainFrameDialogHooks()
{
    return mfseams_detail::Hooks();
}

INT_PTR RunMidiDeviceDialog()
{
    if (const auto& fn = mfseams_detail::Hooks().runMidiDeviceDialog)
        return fn();
    BV_LOG(INFO) << "MIDI device dialog is not available in this build";
    return 2;
}

INT_PTR RunPlaybackSetupDialog()
{
    if (const auto& fn = mfseams_detail::Hooks().runPlaybackSetupDialog)
        return fn();
    BV_LOG(INFO) << "playback set-up dialog is not available in this build";
    return 2;
}

INT_PTR RunJukeboxDialog(CWnd* pParent)
{
    if (const auto& fn = mfseams_detail::Hooks().runJukeboxDialog)
        return fn(pParent);
    BV_LOG(INFO) << "jukebox is not available in this build";
    return 2;
}

CWnd* GetFloatingJukebox(CWnd* pParent, bool bCreate)
{
    if (const auto& fn = mfseams_detail::Hooks().floatingJukebox)
        return fn(pParent, bCreate);
    return nullptr;
}

void NotifyMidiConsole(CDocument* pDoc, int nCode, LPARAM lData)
{
    if (const auto& fn = mfseams_detail::Hooks().notifyMidiConsole)
        fn(pDoc, nCode, lData);
}

// ---------------------------------------------------------------------------
// VST device

CNativeSoundsDevice* GetVstEditorHost()
{
    return NativeSoundsPlayer::GetDevice(kVstDeviceSlot);
}

} // namespace bv
