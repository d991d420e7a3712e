// The command tool button: a fixed-size tool button bound to a command id.
// It shows the command's per-state pictures through its own tool-button
// style and triggers the command's shared action when clicked.
#pragma once

#include "AfxTypes.h"

#include <QSize>
#include <QToolButton>

#include <array>

namespace bv {

class BVQtToolBtnStyle;
class CMenu;

class CBVToolBtn : public QToolButton
{
    Q_OBJECT

public:
    // A plain button: no command, no pictures, icon set 0.
    explicit CBVToolBtn(QWidget* pParent = nullptr);
    // Fixed at size, icon set nIconSet, bound to nID; pMenu (not owned) is
    // its drop-down menu when given.
    CBVToolBtn(const QSize& size, UINT nID, QWidget* pParent, CMenu* pMenu = nullptr, int nIconSet = 0);
    ~CBVToolBtn() override;

    UINT GetCommandID() const { return m_nCommandID; }

    // The icon set handed to the command-picture lookup by SetCommand.
    void SetIconVariant(int nIconSet) { m_nIconSet = nIconSet; }
    int GetIconVariant() const { return m_nIconSet; }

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

protected:
    void actionEvent(QActionEvent* pEvent) override;

private:
    void ApplyPictures(int nKey, int nIconSet);

    UINT m_nCommandID = 0;
    int m_nIconSet = 0;
    int m_nIconKey = 0;
    std::array<UINT, 4> m_images{};
    BVQtToolBtnStyle* m_pStyle = nullptr; // owned
};

} // namespace bv
