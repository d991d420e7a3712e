// Colour themes and styles as the window layer sees them. The theme
// subsystem registers the application's current theme (dark or light) and
// the slider style-sheet builder; until it does, the functions below give
// the neutral answers documented on each.
#pragma once

#include "AfxString.h"
#include "AfxTypes.h"

#include <QColor>
#include <QPixmap>
#include <QProxyStyle>

#include <functional>
#include <map>

namespace bv {

// Colour roles the controls ask for.
enum : int
{
    BV_THEME_LIST_BACKGROUND = 0,
    BV_THEME_TEXT = 1,
    BV_THEME_DISABLED_TEXT = 3,
    BV_THEME_LABEL_BACKGROUND = 5,
    BV_THEME_HIGHLIGHT = 23,
    BV_THEME_HIGHLIGHTED_TEXT = 24
};

// A colour theme: colours by role, a text colour and the themed bitmaps
// the framework's styles draw with.
class CTheme
{
public:
    virtual ~CTheme();

    // Throws std::out_of_range ("invalid map<K, T> key") for a role the
    // theme does not hold.
    QColor GetColor(int nRole) const;
    void SetColor(int nRole, const QColor& color);
    BOOL HasColor(int nRole) const;

    virtual QColor GetTextColor() const = 0;
    // The drop-down arrow of combo boxes; a null pixmap leaves the arrow to
    // the underlying style.
    virtual QPixmap GetComboArrowPixmap(BOOL bEnabled) const;

    // Centred bold label on the colour of role 5 in the text colour; a theme
    // may have its own.
    virtual CString CenteredLabelStyleSheet() const;

protected:
    std::map<int, QColor> m_colors;
};

// What the theme subsystem supplies.
struct ThemeHooks
{
    // The application's current theme.
    std::function<CTheme*()> currentTheme;
    // The QSlider style sheet from groove colours (first two) and handle
    // colours (last three).
    std::function<CString(COLORREF, COLORREF, COLORREF, COLORREF, COLORREF)> sliderStyleSheet;
};
// Registers the hooks (empty members remove them).
void SetThemeHooks(ThemeHooks hooks);

// The current theme; null until the theme subsystem registers one.
CTheme* GetCurrentTheme();

// The current theme's colour of the role as a COLORREF (the theme's error
// for a role it does not hold). Without a theme the application palette
// answers for roles 0, 1, 3, 23 and 24 (base, text, disabled text,
// highlight, highlighted text); any other role answers 0.
COLORREF GetThemeColor(int nRole);

// Empty without a registered builder (the slider keeps its own style).
CString SliderStyleSheet(COLORREF groove1, COLORREF groove2, COLORREF handle1, COLORREF handle2,
                         COLORREF handle3);

// Makers of the proxy styles the framework sets on its own widgets: a new
// style for each MDI sub-window and for each BVQtStyledComboBox. The theme
// subsystem registers the program's styles; while a maker is empty the
// plain style below is made instead.
struct ProxyStyleMakers
{
    std::function<QStyle*()> subWindowStyle;
    std::function<QStyle*()> comboBoxStyle;
};
// Registers the makers and hands back the ones it replaces.
ProxyStyleMakers SetProxyStyleMakers(ProxyStyleMakers makers);
// A new style; the caller owns it.
QStyle* CreateSubWindowStyle();
QStyle* CreateComboBoxStyle();

// Plain style of BVQtStyledComboBox: draws the theme's arrow bitmap and
// leaves no room for an arrow when the combo box shows none. Uses the
// application's style underneath.
class BVQtPlainComboBoxStyle : public QProxyStyle
{
    Q_OBJECT
public:
    BVQtPlainComboBoxStyle();

    QRect subControlRect(ComplexControl cc, const QStyleOptionComplex* opt, SubControl sc,
                         const QWidget* widget = nullptr) const override;
    void drawComplexControl(ComplexControl cc, const QStyleOptionComplex* opt, QPainter* p,
                            const QWidget* widget = nullptr) const override;
};

// Plain style of MDI sub-windows: title bars and frames in fixed greys over
// the application's style.
class BVQtPlainWindowStyle : public QProxyStyle
{
    Q_OBJECT
public:
    BVQtPlainWindowStyle();

    static QColor ActiveTitleColor() { return QColor(0xB4, 0xB4, 0xB4); }
    static QColor InactiveTitleColor() { return QColor(0xDC, 0xDC, 0xDC); }
    static QColor FrameColor() { return QColor(0xA0, 0xA0, 0xA0); }
    static QColor TitleTextColor() { return QColor(0x20, 0x20, 0x20); }

    void drawComplexControl(ComplexControl cc, const QStyleOptionComplex* opt, QPainter* p,
                            const QWidget* widget = nullptr) const override;
    void drawPrimitive(PrimitiveElement pe, const QStyleOption* opt, QPainter* p,
                       const QWidget* widget = nullptr) const override;
};

} // namespace bv
