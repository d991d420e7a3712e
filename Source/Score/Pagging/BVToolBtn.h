// The command tool button of the palettes, the symbol selection dialog, the
// workspace tab bar and a few other windows: a fixed-size tool button bound
// to one command id, drawn with the theme's pictures of that command, that
// triggers the command's shared action when clicked. It may carry a pop-up
// group of further commands that opens to its right after a one-second
// press or at once on a right click; the member chosen there becomes the
// button's command.
#pragma once

#include "AfxTypes.h"
#include "Wnd.h"

#include <QMetaObject>
#include <QSize>
#include <QToolButton>
#include <QWidget>

#include <array>
#include <vector>

namespace bv {

class BVQtToolBtnMenu;
class BVQtToolBtnStyle;
class CMenu;

// The size of the palette buttons; the tab bar's are 44 x 44.
inline constexpr int kPaletteButtonSide = 30;
inline QSize PaletteButtonSize()
{
    return QSize(kPaletteButtonSide, kPaletteButtonSide);
}

class CBVToolBtn : public QToolButton, public CWnd
{
    Q_OBJECT
    DECLARE_DYNAMIC(CBVToolBtn)

public:
    // The timer of the long press that opens the pop-up group.
    static constexpr UINT_PTR kPopupTimer = 12;
    static constexpr UINT kPopupDelay = 1000;

    // A plain button: no command, no pictures, icon set 0.
    explicit CBVToolBtn(QWidget* pParent = nullptr);
    // Fixed at size, icon set nIconSet, bound to nID; pMenu (not owned) is
    // its drop-down menu when given. nKeepToolTip 0 clears the tool tip the
    // command's action gave it; 1 keeps it.
    CBVToolBtn(const QSize& size, UINT nID, QWidget* pParent, CMenu* pMenu = nullptr, int nIconSet = 0,
               int nKeepToolTip = 1);
    ~CBVToolBtn() override;

    // The command id; -1 (as UINT) for an empty slot.
    UINT GetCommandID() const { return m_nCommandID; }

    // The icon set handed to the command-picture lookup by SetCommand.
    void SetIconVariant(int nIconSet) { m_nIconSet = nIconSet; }
    int GetIconVariant() const { return m_nIconSet; }
    int GetKeepToolTip() const { return m_nKeepToolTip; }

    // Leaves the old command's action, takes the pictures of the new command
    // (states normal, under the mouse, pressed, disabled) in a new style and
    // makes the command's action the default action. The text stays empty.
    void SetCommand(UINT nID);

    // Shows the pictures of another key of the command-picture table in icon
    // set nIconSet; the command and its action stay.
    void SetIconKey(int nKey, int nIconSet);
    // The key of the pictures shown now (the command id unless changed).
    int GetIconKey() const { return m_nIconKey; }

    // Image resource number of a state 0-3 of the pictures shown; 0 when the
    // button has no pictures.
    UINT GetStateImage(int nState) const;

    // A new pop-up group (the old one goes) with one member per id, in order.
    void SetPopup(const std::vector<UINT>& ids);
    BVQtToolBtnMenu* GetPopup() const { return m_pPopup; }
    // Opens the group to the right of the button when it has one and is
    // enabled.
    void ShowPopup();

    // ---- window handlers --------------------------------------------------------
    // Left press: default handling, then the long-press timer.
    void OnLButtonDown(UINT nFlags, CPoint point) override;
    // Left release: default handling, then the timer goes.
    void OnLButtonUp(UINT nFlags, CPoint point) override;
    // Right release: the pop-up group.
    void OnRButtonUp(UINT nFlags, CPoint point) override;
    void OnTimer(UINT_PTR nIDEvent) override;

protected:
    void actionEvent(QActionEvent* pEvent) override;
    void paintEvent(QPaintEvent* pEvent) override;

private:
    void InitWindowPart();
    void ApplyPictures(int nKey, int nIconSet);

    UINT m_nCommandID = 0;
    int m_nKeepToolTip = 0;
    BVQtToolBtnMenu* m_pPopup = nullptr; // owned (a child widget)
    BVQtToolBtnStyle* m_pStyle = nullptr; // owned
    int m_nIconSet = 0;
    QMetaObject::Connection m_actionLink;
    int m_nIconKey = 0;
    std::array<UINT, 4> m_images{};
};

// The pop-up group of a tool button: a pop-up window beside its button with
// one member button per command, stacked. A member's click runs its command,
// makes the owner show that member and closes the group.
class BVQtToolBtnMenu : public QWidget
{
    Q_OBJECT

public:
    BVQtToolBtnMenu(CBVToolBtn* pOwner, const std::vector<UINT>& ids);

    CBVToolBtn* GetOwner() const { return m_pOwner; }
    const std::vector<CBVToolBtn*>& GetMembers() const { return m_members; }

private:
    CBVToolBtn* m_pOwner;
    std::vector<CBVToolBtn*> m_members;
};

} // namespace bv
