/*
 * Implements a tool button that stands for one command and can open a popup with alternatives.
 * SetCommand binds a command ID to its pictures and its registered action, or to a tooltip from
 * the string resources when no action exists. Holding the left button or releasing the right one
 * opens the popup, whose members are buttons of the same class. A click on a member passes its ID
 * to the owner, which then stands for that command. The object is a Qt widget and a framework
 * window at once, so the window part is attached after construction and detached before the widget
 * goes.
 */
#include "BVToolBtn.h"

#include "AfxString.h"
#include "BVQtActionManager.h"
#include "BVQtEvents.h"
#include "CommandIcons.h"
#include "Menu.h"
#include "ProxyStyles.h"
#include "Themes.h"

#include <QActionEvent>
#include <QEvent>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <QVBoxLayout>

// The resources of a static library are registered by hand.
static void InitPaletteIconResources()
{
    // The macro declares a function at global scope, so it must be used outside any namespace.
    // That is why this helper stands before namespace bv.
    Q_INIT_RESOURCE(PaletteIcons);
}

namespace bv {

namespace bv_tool_btn {

// Without a theme the light columns (0-3) are taken.
UINT PictureOf(int nKey, int nState, int nIconSet, bool bPaletteSize)
{
    if (const res::CTheme* pTheme = res::GetCurrentTheme())
        return static_cast<UINT>(pTheme->GetCommandIcon(nKey, nState, nIconSet, bPaletteSize));
    return static_cast<UINT>(res::CommandIconTable(nKey, nState, nIconSet, bPaletteSize));
}

QImage RenderSvg(const char* pszPath)
{
    QSvgRenderer renderer(QString::fromLatin1(pszPath));
    // An unreadable picture gives a null image, which paintEvent checks for before drawing.
    if (!renderer.isValid())
        return QImage();
    QImage image(renderer.defaultSize(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    renderer.render(&painter);
    return image;
}

// The expand arrows, loaded once: [0] up (normal), [1] down (disabled,
// pressed or checked).
const std::array<QImage, 2>& ExpandArrows()
{
    // Loaded when the first button with a popup is painted. The resources have to be registered
    // before the paths can be opened.
    static const std::array<QImage, 2> s_arrows = [] {
        InitPaletteIconResources();
        return std::array<QImage, 2>{RenderSvg(":/icons/palettes/expandArrow_up.svg"),
                                     RenderSvg(":/icons/palettes/expandArrow_down.svg")};
    }();
    return s_arrows;
}

constexpr int kPopupMargin = 3;
constexpr int kPopupSpacing = 1;

} // namespace bv_tool_btn

IMPLEMENT_DYNAMIC(CBVToolBtn, CWnd)

CBVToolBtn::CBVToolBtn(QWidget* pParent) : QToolButton(pParent)
{
    setAutoRaise(true);
    InitWindowPart();
}

CBVToolBtn::CBVToolBtn(const QSize& size, UINT nID, QWidget* pParent, CMenu* pMenu, int nIconSet, int nKeepToolTip)
    : QToolButton(pParent), m_nKeepToolTip(nKeepToolTip), m_nIconSet(nIconSet)
{
    setAutoRaise(true);
    // The size is fixed before SetCommand, because ApplyPictures reads it to choose between
    // palette pictures and the others.
    setFixedSize(size);
    setIconSize(size);
    if (pMenu)
        setMenu(pMenu);
    SetCommand(nID);
    InitWindowPart();
    // Comes after SetCommand, which may have set a tooltip from the action or the string.
    if (!m_nKeepToolTip)
        setToolTip(QString());
}

CBVToolBtn::~CBVToolBtn()
{
    QObject::disconnect(m_actionLink);
    // The window part goes first; the widget is this object.
    m_bOwnsWidget = false;
    Detach();
    if (m_pStyle) {
        // A widget does not own its style, so the style is taken off first and then deleted.
        // Otherwise the base class would go on with a dangling pointer.
        setStyle(nullptr);
        delete m_pStyle;
        m_pStyle = nullptr;
    }
}

void CBVToolBtn::InitWindowPart()
{
    Attach(this);
    m_bOwnsWidget = false;
    // A button is no child window of a framework window.
    m_pParentWnd = nullptr;
    InstallEventFilter({static_cast<int>(QEvent::MouseButtonPress), static_cast<int>(QEvent::MouseButtonRelease)});
}

void CBVToolBtn::SetCommand(UINT nID)
{
    // The old link and action go first. Otherwise changes to the previous command would still
    // reach this button, and its action would stay in the widget's list.
    QObject::disconnect(m_actionLink);
    if (QAction* pOld = defaultAction()) {
        setDefaultAction(nullptr);
        removeAction(pOld);
    }
    m_nCommandID = nID;
    setProperty("BVCommandID", static_cast<int>(nID));
    ApplyPictures(static_cast<int>(nID), m_nIconSet);
    if (BVQtAction* pAction = BVQtActionManager::Instance()->FindAction(static_cast<int>(nID))) {
        setDefaultAction(pAction);
        // A tool button takes over the text of its default action when that changes, so the text
        // is emptied again after each change.
        m_actionLink = QObject::connect(pAction, &QAction::changed, this, [this]() { setText(QString()); });
    } else if (static_cast<int>(nID) > 0) {
        // No module has registered the command yet: the tooltip of its string.
        CString text;
        text.LoadString(nID);
        QString prompt;
        QString tooltip;
        SplitCommandPrompt(QString::fromUtf8(text.GetString()), prompt, tooltip);
        setToolTip(tooltip);
    } else {
        setToolTip(QString());
    }
    setText(QString());
}

void CBVToolBtn::SetIconKey(int nKey, int nIconSet)
{
    ApplyPictures(nKey, nIconSet);
}

UINT CBVToolBtn::GetStateImage(int nState) const
{
    if (nState < 0 || nState > 3)
        return 0;
    return m_images[static_cast<size_t>(nState)];
}

void CBVToolBtn::ApplyPictures(int nKey, int nIconSet)
{
    // Palette pictures need both the exact palette size and a fixed size. A button that only
    // happens to have that size at the moment does not qualify.
    const bool bPaletteSize = size() == PaletteButtonSize() && minimumSize() == maximumSize();
    for (int nState = 0; nState < 4; ++nState)
        m_images[static_cast<size_t>(nState)] = bv_tool_btn::PictureOf(nKey, nState, nIconSet, bPaletteSize);
    m_nIconKey = nKey;

    auto* pNew = new BVQtToolBtnStyle(m_images[0], m_images[1], m_images[2], m_images[3]);
    setStyle(nullptr);
    delete m_pStyle;
    m_pStyle = pNew;
    setStyle(m_pStyle);
    update();
}

void CBVToolBtn::SetPopup(const std::vector<UINT>& ids)
{
    delete m_pPopup;
    m_pPopup = new BVQtToolBtnMenu(this, ids);
    update();
}

void CBVToolBtn::ShowPopup()
{
    if (!m_pPopup || !isEnabled())
        return;
    // The press that opened the group does not end as a click.
    setDown(false);
    m_pPopup->adjustSize();
    // Opens at the right edge of the button. Moving up by the margin of 3 cancels the popup's own
    // top margin, so the first member is level with the button.
    m_pPopup->move(mapToGlobal(QPoint(width(), -bv_tool_btn::kPopupMargin)));
    m_pPopup->show();
}

void CBVToolBtn::OnLButtonDown(UINT nFlags, CPoint point)
{
    CWnd::OnLButtonDown(nFlags, point);
    // The release stops this timer, so a short press stays a normal click and only a longer one
    // opens the popup.
    SetTimer(kPopupTimer, kPopupDelay);
}

void CBVToolBtn::OnLButtonUp(UINT nFlags, CPoint point)
{
    CWnd::OnLButtonUp(nFlags, point);
    KillTimer(kPopupTimer);
}

void CBVToolBtn::OnRButtonUp(UINT, CPoint)
{
    ShowPopup();
}

void CBVToolBtn::OnTimer(UINT_PTR nIDEvent)
{
    if (nIDEvent != kPopupTimer) {
        CWnd::OnTimer(nIDEvent);
        return;
    }
    // A window timer keeps firing until it is stopped, so it is ended before the popup opens.
    KillTimer(kPopupTimer);
    ShowPopup();
}

void CBVToolBtn::actionEvent(QActionEvent* pEvent)
{
    QToolButton::actionEvent(pEvent);
    // The action's text shows only as tooltip.
    if (!text().isEmpty())
        setText(QString());
}

void CBVToolBtn::paintEvent(QPaintEvent* pEvent)
{
    // The base class paints first so that the arrow lies on top of the icon.
    QToolButton::paintEvent(pEvent);
    if (!m_pPopup)
        return;
    const bool bDown = !isEnabled() || isDown() || isChecked();
    const QImage& arrow = bv_tool_btn::ExpandArrows()[bDown ? 1 : 0];
    if (arrow.isNull())
        return;
    QPainter painter(this);
    // Places the arrow 2 pixels from the right and bottom edges: a width of 32 and an arrow of 6
    // give x = 24.
    painter.drawImage(QPoint(width() - arrow.width() - 2, height() - arrow.height() - 2), arrow);
}

// ---------------------------------------------------------------------------
// BVQtToolBtnMenu

BVQtToolBtnMenu::BVQtToolBtnMenu(CBVToolBtn* pOwner, const std::vector<UINT>& ids)
    : QWidget(pOwner, Qt::Popup), m_pOwner(pOwner)
{
    auto* pLayout = new QVBoxLayout(this);
    pLayout->setContentsMargins(bv_tool_btn::kPopupMargin, bv_tool_btn::kPopupMargin, bv_tool_btn::kPopupMargin,
                                bv_tool_btn::kPopupMargin);
    pLayout->setSpacing(bv_tool_btn::kPopupSpacing);
    for (UINT nID : ids) {
        // Members are children of the popup and are deleted with it; m_members only refers to
        // them. They take the owner's size and keep their tooltips.
        auto* pMember = new CBVToolBtn(pOwner->size(), nID, this, nullptr, 0, 1);
        pLayout->addWidget(pMember);
        m_members.push_back(pMember);
        // The member's action has run by now.
        QObject::connect(pMember, &QToolButton::clicked, this, [this, nID]() {
            // Only changes what the owner stands for from now on; the owner is not clicked, so the
            // command does not run twice.
            m_pOwner->SetCommand(nID);
            close();
        });
    }
}

} // namespace bv
