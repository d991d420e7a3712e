// Proxy styles that draw the few Qt elements a style sheet does not reach:
// the themed arrow of styled combo boxes, the palette tool buttons and the
// title bars and frames of MDI sub-windows. Each style is set on one widget
// and wraps the application's current style.
#pragma once

#include "AfxTypes.h"

#include <QProxyStyle>

#include <array>

class QStyleOptionTitleBar;

namespace bv {

// Draws the drop-down arrow of a combo box from the theme's four arrow
// images and centres the label text of a non-editable combo box. Frame and
// background are left undrawn.
class BVQtComboBoxStyle : public QProxyStyle
{
    Q_OBJECT
public:
    // Takes the arrow images (normal, hover, pressed, disabled) of the
    // current theme.
    BVQtComboBoxStyle();

    void drawControl(ControlElement element, const QStyleOption* opt, QPainter* p,
                     const QWidget* widget = nullptr) const override;
    void drawComplexControl(ComplexControl cc, const QStyleOptionComplex* opt, QPainter* p,
                            const QWidget* widget = nullptr) const override;
    QRect subControlRect(ComplexControl cc, const QStyleOptionComplex* opt, SubControl sc,
                         const QWidget* widget = nullptr) const override;

    // The image id of a state: 0 normal, 1 hover, 2 pressed, 3 disabled.
    int ArrowImage(int nState) const { return m_arrowImages.at(static_cast<size_t>(nState)); }

protected:
    void drawArrow(const QStyleOptionComplex* opt, QPainter* p, const QWidget* widget) const;

private:
    std::array<int, 4> m_arrowImages{};
};

// Draws a tool button as a per-state command picture over a rounded
// highlight in a theme colour (role 16 pressed or on, role 14 under the
// mouse).
class BVQtToolBtnStyle : public QProxyStyle
{
    Q_OBJECT
public:
    BVQtToolBtnStyle(UINT nNormal, UINT nHover, UINT nPressed, UINT nDisabled);

    void drawComplexControl(ComplexControl cc, const QStyleOptionComplex* opt, QPainter* p,
                            const QWidget* widget = nullptr) const override;

    UINT Image(int nState) const { return m_images.at(static_cast<size_t>(nState)); }

protected:
    void fillRoundedBackground(QPainter* p, const QRect& rect, const QColor& color) const;
    void paintIcon(QPainter* p, const QRect& rect, UINT nImageID) const;

private:
    std::array<UINT, 4> m_images{};
};

// Title bars and frames of MDI sub-windows in fixed greys, with picture
// buttons for minimise, maximise, restore and close.
class BVQtWindowStyle : public QProxyStyle
{
    Q_OBJECT
public:
    BVQtWindowStyle();

    void drawPrimitive(PrimitiveElement pe, const QStyleOption* opt, QPainter* p,
                       const QWidget* widget = nullptr) const override;
    void drawComplexControl(ComplexControl cc, const QStyleOptionComplex* opt, QPainter* p,
                            const QWidget* widget = nullptr) const override;
    QRect subControlRect(ComplexControl cc, const QStyleOptionComplex* opt, SubControl sc,
                         const QWidget* widget = nullptr) const override;
    int pixelMetric(PixelMetric metric, const QStyleOption* opt = nullptr,
                    const QWidget* widget = nullptr) const override;

    virtual void drawTitleBarBackground(const QStyleOptionTitleBar* opt, QPainter* p) const;
    virtual void drawTitleBarSubControl(SubControl sc, const QStyleOptionTitleBar* opt, QPainter* p,
                                        const QWidget* widget) const;

    static bool isTitleBarSubControlVisible(SubControl sc, const QStyleOptionTitleBar* opt);

protected:
    void drawWindowFrame(const QStyleOption* opt, QPainter* p, const QWidget* widget) const;
    void drawTitleBarButton(SubControl sc, const QStyleOptionTitleBar* opt, QPainter* p,
                            const QRect& rect) const;
    QRect titleBarSubControlRect(const QStyleOptionTitleBar* opt, SubControl sc) const;
    QRect systemMenuRect(const QStyleOptionTitleBar* opt) const;
    QRect titleBarButtonRect(const QStyleOptionTitleBar* opt, SubControl sc) const;
    QRect titleBarButtonsRect(const QStyleOptionTitleBar* opt) const;
};

// Registers the program's sub-window and combo-box styles with the
// framework, which then sets them on every new MDI sub-window and styled
// combo box. Called once at start-up.
void RegisterProxyStyles();

} // namespace bv
