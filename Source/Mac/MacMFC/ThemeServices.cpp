/*
 * Answers colour requests and draws combo boxes, title bars and window frames for the window
 * layer. Two function-local records hold what the theme subsystem registers: hooks for the current
 * theme and slider sheet, and makers of proxy styles. Colour lookups ask the theme first and use
 * the application palette only when there is none. The plain styles at the end are made when no
 * maker delivers one; they change options or rectangles and leave the rest of the drawing to the
 * style beneath.
 */
#include "ThemeServices.h"

#include "BVQtWidgets.h"

#include <QApplication>
#include <QPainter>
#include <QPalette>
#include <QStyleOptionComboBox>
#include <QStyleOptionTitleBar>

#include <stdexcept>
#include <utility>

namespace bv {

namespace theme_services {
// The record is built on first use, so registering hooks does not depend on the order in which
// static objects are initialised.
ThemeHooks& Hooks()
{
    static ThemeHooks hooks;
    return hooks;
}

ProxyStyleMakers& StyleMakers()
{
    static ProxyStyleMakers makers;
    return makers;
}

// Red goes in the lowest byte, then green, then blue. The top byte holds transparency, the reverse
// of alpha, so an opaque colour keeps the usual COLORREF form with 0 there. Red at alpha 128 gives
// 255 - 128 = 127, thus 0x7F0000FF.
COLORREF ToColorRef(const QColor& color)
{
    return static_cast<COLORREF>(color.red()) | (static_cast<COLORREF>(color.green()) << 8) |
           (static_cast<COLORREF>(color.blue()) << 16) |
           (static_cast<COLORREF>(255 - color.alpha()) << 24);
}

// The flag tells a role without a palette counterpart, such as the label background, from a real
// colour. pFound is written unconditionally and must not be null.
QColor PaletteColor(int nRole, bool* pFound)
{
    const QPalette palette = QGuiApplication::palette();
    *pFound = true;
    switch (nRole) {
    case BV_THEME_LIST_BACKGROUND:
        return palette.color(QPalette::Active, QPalette::Base);
    case BV_THEME_TEXT:
        return palette.color(QPalette::Active, QPalette::Text);
    case BV_THEME_DISABLED_TEXT:
        return palette.color(QPalette::Disabled, QPalette::Text);
    case BV_THEME_HIGHLIGHT:
        return palette.color(QPalette::Active, QPalette::Highlight);
    case BV_THEME_HIGHLIGHTED_TEXT:
        return palette.color(QPalette::Active, QPalette::HighlightedText);
    default:
        *pFound = false;
        return QColor();
    }
}

// Non-null only for a BVQtStyledComboBox that hides its arrow; a null widget or one of another
// class gives null.
const BVQtStyledComboBox* ArrowlessCombo(const QWidget* widget)
{
    const auto* combo = qobject_cast<const BVQtStyledComboBox*>(widget);
    return (combo && !combo->ShowsArrow()) ? combo : nullptr;
}
} // namespace theme_services

CTheme::~CTheme() = default;

QColor CTheme::GetColor(int nRole) const
{
    const auto it = m_colors.find(nRole);
    // A plain find leaves the map unchanged, so asking for a missing role does not make HasColor
    // answer TRUE later.
    if (it == m_colors.end())
        throw std::out_of_range("invalid map<K, T> key");
    return it->second;
}

void CTheme::SetColor(int nRole, const QColor& color)
{
    m_colors[nRole] = color;
}

BOOL CTheme::HasColor(int nRole) const
{
    return m_colors.count(nRole) ? TRUE : FALSE;
}

QPixmap CTheme::GetComboArrowPixmap(BOOL) const
{
    return QPixmap();
}

CString CTheme::CenteredLabelStyleSheet() const
{
    // Needs a colour for the label background role, otherwise GetColor throws. QColor::name()
    // gives #rrggbb, so any alpha is dropped.
    const QString sheet =
        QStringLiteral("QLabel { qproperty-alignment: AlignCenter; background: %1; center; font: bold; color: %2; }")
            .arg(GetColor(BV_THEME_LABEL_BACKGROUND).name(), GetTextColor().name());
    return CString(sheet);
}

void SetThemeHooks(ThemeHooks hooks)
{
    theme_services::Hooks() = std::move(hooks);
}

CTheme* GetCurrentTheme()
{
    const ThemeHooks& hooks = theme_services::Hooks();
    // Null can mean that no hook is set or that the hook itself has no theme; callers treat both
    // alike.
    return hooks.currentTheme ? hooks.currentTheme() : nullptr;
}

COLORREF GetThemeColor(int nRole)
{
    // A present theme has the last word: a role it lacks throws and does not fall through to the
    // palette.
    if (CTheme* pTheme = GetCurrentTheme())
        return theme_services::ToColorRef(pTheme->GetColor(nRole));
    bool found = false;
    const QColor color = theme_services::PaletteColor(nRole, &found);
    // The 0 for an unknown role equals opaque black, so a caller cannot tell the two apart.
    return found ? theme_services::ToColorRef(color) : 0;
}

CString SliderStyleSheet(COLORREF groove1, COLORREF groove2, COLORREF handle1, COLORREF handle2, COLORREF handle3)
{
    const ThemeHooks& hooks = theme_services::Hooks();
    if (!hooks.sliderStyleSheet)
        return CString();
    return hooks.sliderStyleSheet(groove1, groove2, handle1, handle2, handle3);
}

ProxyStyleMakers SetProxyStyleMakers(ProxyStyleMakers makers)
{
    // The old makers are moved out to the caller, who can pass them back later to restore them.
    return std::exchange(theme_services::StyleMakers(), std::move(makers));
}

QStyle* CreateSubWindowStyle()
{
    const ProxyStyleMakers& makers = theme_services::StyleMakers();
    // A maker may be set and still return null; the plain style then takes its place, so the
    // result is never null.
    if (makers.subWindowStyle)
        if (QStyle* pStyle = makers.subWindowStyle())
            return pStyle;
    return new BVQtPlainWindowStyle;
}

QStyle* CreateComboBoxStyle()
{
    const ProxyStyleMakers& makers = theme_services::StyleMakers();
    if (makers.comboBoxStyle)
        if (QStyle* pStyle = makers.comboBoxStyle())
            return pStyle;
    return new BVQtPlainComboBoxStyle;
}

// ---------------------------------------------------------------------------

BVQtPlainComboBoxStyle::BVQtPlainComboBoxStyle() = default;

QRect BVQtPlainComboBoxStyle::subControlRect(ComplexControl cc, const QStyleOptionComplex* opt, SubControl sc,
                                        const QWidget* widget) const
{
    if (cc == CC_ComboBox && theme_services::ArrowlessCombo(widget)) {
        if (sc == SC_ComboBoxArrow)
            return QRect();
        if (sc == SC_ComboBoxEditField) {
            // The edit field takes the room the arrow would have had.
            QRect field = QProxyStyle::subControlRect(cc, opt, sc, widget);
            // Asks the base style for the arrow, because this class's own answer would be the
            // empty rectangle above. With a field ending at 79 and an arrow from 80 to 99, the
            // field grows to 99. An arrow left of the field, as in right-to-left layouts, changes
            // nothing.
            const QRect arrow = QProxyStyle::subControlRect(cc, opt, SC_ComboBoxArrow, widget);
            if (arrow.isValid() && arrow.left() > field.right())
                field.setRight(arrow.right());
            return field;
        }
    }
    return QProxyStyle::subControlRect(cc, opt, sc, widget);
}

void BVQtPlainComboBoxStyle::drawComplexControl(ComplexControl cc, const QStyleOptionComplex* opt, QPainter* p,
                                           const QWidget* widget) const
{
    const auto* comboOpt = qstyleoption_cast<const QStyleOptionComboBox*>(opt);
    CTheme* pTheme = GetCurrentTheme();
    // Only a combo box whose arrow is to be painted under a theme needs the special path.
    if (cc != CC_ComboBox || !comboOpt || !pTheme || !(comboOpt->subControls & SC_ComboBoxArrow)) {
        QProxyStyle::drawComplexControl(cc, opt, p, widget);
        return;
    }
    const bool enabled = (opt->state & State_Enabled) != 0;
    const QPixmap arrow = pTheme->GetComboArrowPixmap(enabled ? TRUE : FALSE);
    if (arrow.isNull()) {
        QProxyStyle::drawComplexControl(cc, opt, p, widget);
        return;
    }
    // Works on a copy because the caller's option is const. The base style draws everything but
    // the arrow, then the pixmap goes on top.
    QStyleOptionComboBox noArrow(*comboOpt);
    noArrow.subControls &= ~SC_ComboBoxArrow;
    QProxyStyle::drawComplexControl(cc, &noArrow, p, widget);
    // The class's own subControlRect is used here, so an arrowless combo box yields an empty
    // rectangle and no bitmap.
    const QRect arrowRect = subControlRect(cc, opt, SC_ComboBoxArrow, widget);
    if (arrowRect.isEmpty())
        return;
    // Converts device pixels to logical ones: a 32 x 32 bitmap at ratio 2 measures 16 x 16.
    const qreal dpr = arrow.devicePixelRatio() > 0 ? arrow.devicePixelRatio() : 1.0;
    QSize size = (QSizeF(arrow.size()) / dpr).toSize();
    // Shrinks to fit but never enlarges, since the bound is the smaller of bitmap and room in each
    // direction. A 16 x 16 arrow in a 12 x 20 room is bounded to 12 x 16 and ends up 12 x 12.
    size.scale(size.boundedTo(arrowRect.size()), Qt::KeepAspectRatio);
    QRect target(QPoint(0, 0), size);
    target.moveCenter(arrowRect.center());
    p->drawPixmap(target, arrow);
}

// ---------------------------------------------------------------------------

BVQtPlainWindowStyle::BVQtPlainWindowStyle() = default;

void BVQtPlainWindowStyle::drawComplexControl(ComplexControl cc, const QStyleOptionComplex* opt, QPainter* p,
                                         const QWidget* widget) const
{
    const auto* titleOpt = qstyleoption_cast<const QStyleOptionTitleBar*>(opt);
    if (cc != CC_TitleBar || !titleOpt) {
        QProxyStyle::drawComplexControl(cc, opt, p, widget);
        return;
    }
    const bool active = (titleOpt->titleBarState & Qt::WindowActive) || (titleOpt->state & State_Active);
    const QColor background = active ? ActiveTitleColor() : InactiveTitleColor();
    QStyleOptionTitleBar grey(*titleOpt);
    // All three colour groups get the same values, so the result does not depend on which group
    // the underlying style reads.
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        grey.palette.setColor(group, QPalette::Highlight, background);
        grey.palette.setColor(group, QPalette::Window, background);
        grey.palette.setColor(group, QPalette::Button, background);
        grey.palette.setColor(group, QPalette::HighlightedText, TitleTextColor());
        grey.palette.setColor(group, QPalette::WindowText, TitleTextColor());
        grey.palette.setColor(group, QPalette::ButtonText, TitleTextColor());
        grey.palette.setColor(group, QPalette::Dark, FrameColor());
        grey.palette.setColor(group, QPalette::Shadow, FrameColor());
    }
    // The bar itself in the fixed grey; the style draws its buttons and
    // caption on top.
    if (grey.subControls & SC_TitleBarLabel)
        p->fillRect(grey.rect, background);
    QProxyStyle::drawComplexControl(cc, &grey, p, widget);
}

void BVQtPlainWindowStyle::drawPrimitive(PrimitiveElement pe, const QStyleOption* opt, QPainter* p,
                                    const QWidget* widget) const
{
    if (pe != PE_FrameWindow || !opt) {
        QProxyStyle::drawPrimitive(pe, opt, p, widget);
        return;
    }
    QStyleOption grey(*opt);
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        // Light, middle and dark shades share one grey, so edges drawn from these roles show no
        // relief.
        grey.palette.setColor(group, QPalette::Window, FrameColor());
        grey.palette.setColor(group, QPalette::Light, FrameColor());
        grey.palette.setColor(group, QPalette::Midlight, FrameColor());
        grey.palette.setColor(group, QPalette::Mid, FrameColor());
        grey.palette.setColor(group, QPalette::Dark, FrameColor());
        grey.palette.setColor(group, QPalette::Shadow, FrameColor());
    }
    QProxyStyle::drawPrimitive(pe, &grey, p, widget);
}

} // namespace bv
