/*
 * Paints combo boxes, tool buttons and the title bars and frames of MDI sub-windows with the
 * program's own pictures and colours, and leaves other elements to QProxyStyle. Qt enters through
 * the virtual draw functions; these pick a visual state from the style option and turn it into an
 * image id or colour. Title-bar painting and layout share one ordered button list and one
 * visibility test, so that they agree. Icons, bitmaps and colours sit in function-local statics
 * that are filled during painting without a lock, so this code belongs on the GUI thread.
 */
#include "ProxyStyles.h"

#include "BVQtWidgets.h"
#include "GDI/Bitmap.h"
#include "ThemeServices.h"
#include "Themes.h"
#include "WinApi/ResourceImages.h"

#include <QIcon>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QStyleOptionComboBox>
#include <QStyleOptionTitleBar>
#include <QStyleOptionToolButton>

#include <map>
#include <memory>
#include <vector>

namespace bv {

namespace proxy_styles {

// Command whose table entry holds the combo-box arrow pictures.
constexpr int kComboArrowCommand = 647967;

// Theme roles of the tool-button highlight.
constexpr int kRolePressed = 16;
constexpr int kRoleHover = 14;

// The window-frame primitive.
static_assert(QStyle::PE_FrameWindow == 9);

const QColor& TitleBarGrey()
{
    static const QColor color(QStringLiteral("#dddddd"));
    return color;
}

const QColor& FrameLineGrey()
{
    static const QColor color(QStringLiteral("#b3b3b3"));
    return color;
}

const QColor& InactiveTitleText()
{
    static const QColor color(QStringLiteral("#8f8f8f"));
    return color;
}

// Image id to icon, built the first time an id is painted and kept for the
// program's life.
std::map<UINT, QIcon>& ToolButtonIconCache()
{
    static std::map<UINT, QIcon> cache;
    return cache;
}

// Left-to-right order of the title-bar buttons; also which ones are drawn.
const std::vector<QStyle::SubControl>& TitleBarButtonOrder()
{
    // Layout counts positions along this list and painting walks it, so moving an entry changes
    // both together. The system menu and the label are left out because their rectangles are
    // worked out separately.
    static const std::vector<QStyle::SubControl> order = {
        QStyle::SC_TitleBarMinButton,         QStyle::SC_TitleBarNormalButton,
        QStyle::SC_TitleBarMaxButton,         QStyle::SC_TitleBarCloseButton,
        QStyle::SC_TitleBarContextHelpButton, QStyle::SC_TitleBarShadeButton,
        QStyle::SC_TitleBarUnshadeButton};
    return order;
}

struct TitleBarButtonImage
{
    int nImageID = 0;
    std::unique_ptr<CBitmap> pBitmap;
};

// Up, over and down pictures of a button.
using TitleBarButtonImageSet = std::array<TitleBarButtonImage, 3>;

// The order of the arguments is the order of the slots that drawTitleBarButton indexes: 0 up, 1
// over, 2 down.
TitleBarButtonImageSet MakeImageSet(int nUp, int nOver, int nDown)
{
    TitleBarButtonImageSet set;
    const int ids[3] = {nUp, nOver, nDown};
    for (size_t i = 0; i < set.size(); ++i) {
        set[i].nImageID = ids[i];
        set[i].pBitmap = std::make_unique<CBitmap>();
        set[i].pBitmap->LoadBitmap(ids[i], BV_BITMAP_IMAGE);
    }
    return set;
}

// Bitmaps of the title-bar buttons, loaded once.
const std::map<QStyle::SubControl, TitleBarButtonImageSet>& TitleBarButtonImages()
{
    // The sets own their bitmaps through unique_ptr and cannot be copied, so the map is filled by
    // emplace in a lambda rather than from an initializer list.
    static const std::map<QStyle::SubControl, TitleBarButtonImageSet> images = [] {
        std::map<QStyle::SubControl, TitleBarButtonImageSet> map;
        // The ids do not follow numeric order: for the minimise button 64733 goes to slot 0, 64736
        // to slot 1 and 64734 to slot 2.
        map.emplace(QStyle::SC_TitleBarMinButton, MakeImageSet(64733, 64736, 64734));
        map.emplace(QStyle::SC_TitleBarMaxButton, MakeImageSet(64737, 64740, 64738));
        map.emplace(QStyle::SC_TitleBarCloseButton, MakeImageSet(64741, 64744, 64742));
        map.emplace(QStyle::SC_TitleBarNormalButton, MakeImageSet(64745, 64748, 64746));
        return map;
    }();
    return images;
}

// Arrow picture of the current theme for a state; 0 without a theme.
int ComboArrowImage(int nState)
{
    const res::CTheme* pTheme = res::GetCurrentTheme();
    return pTheme ? pTheme->GetCommandIcon(kComboArrowCommand, nState, 0, false) : 0;
}

bool IsTitleBarButton(QStyle::SubControl sc)
{
    for (QStyle::SubControl button : TitleBarButtonOrder())
        if (button == sc)
            return true;
    return false;
}

// A title-bar option Qt handed us that we draw ourselves.
const QStyleOptionTitleBar* OwnTitleBarOption(QStyle::ComplexControl cc, const QStyleOptionComplex* opt)
{
    if (cc != QStyle::CC_TitleBar)
        return nullptr;
    const auto* titleOpt = qstyleoption_cast<const QStyleOptionTitleBar*>(opt);
    return (titleOpt && titleOpt->version >= 1) ? titleOpt : nullptr;
}

void DrawPixmapInto(QPainter* p, const QRect& rect, const CBitmap& bitmap)
{
    // A bitmap without a usable pixmap is skipped and leaves what was painted before. Otherwise
    // the picture is stretched to fill the whole rectangle.
    const QPixmap* pPixmap = bitmap.GetPixmap();
    if (pPixmap == nullptr || pPixmap->isNull())
        return;
    p->drawPixmap(rect, *pPixmap);
}

} // namespace proxy_styles

// ---------------------------------------------------------------------------
// Combo box

BVQtComboBoxStyle::BVQtComboBoxStyle()
{
    // The ids are read once here and the class has no way to renew them, so a style object keeps
    // the arrows of the theme that was current when it was made.
    for (int nState = 0; nState < 4; ++nState)
        m_arrowImages[static_cast<size_t>(nState)] = proxy_styles::ComboArrowImage(nState);
}

void BVQtComboBoxStyle::drawControl(ControlElement element, const QStyleOption* opt, QPainter* p,
                                    const QWidget* widget) const
{
    // The cast gives null for a null option or one of another type, so those cases also go to the
    // base style.
    const auto* comboOpt = qstyleoption_cast<const QStyleOptionComboBox*>(opt);
    if (element != CE_ComboBoxLabel || !comboOpt || comboOpt->version < 1 || comboOpt->editable) {
        QProxyStyle::drawControl(element, opt, p, widget);
        return;
    }
    const QRect field = subControlRect(CC_ComboBox, comboOpt, SC_ComboBoxEditField, widget);
    drawItemText(p, field.adjusted(1, 0, -1, 0), Qt::AlignCenter, comboOpt->palette,
                 (comboOpt->state & State_Enabled) != 0, comboOpt->currentText, QPalette::ButtonText);
}

void BVQtComboBoxStyle::drawComplexControl(ComplexControl cc, const QStyleOptionComplex* opt, QPainter* p,
                                           const QWidget* widget) const
{
    if (cc != CC_ComboBox || !opt) {
        QProxyStyle::drawComplexControl(cc, opt, p, widget);
        return;
    }
    if (opt->subControls & SC_ComboBoxArrow)
        drawArrow(opt, p, widget);
    if (opt->subControls & SC_ComboBoxEditField)
        drawControl(CE_ComboBoxLabel, opt, p, widget);
}

QRect BVQtComboBoxStyle::subControlRect(ComplexControl cc, const QStyleOptionComplex* opt, SubControl sc,
                                        const QWidget* widget) const
{
    if (cc == CC_ComboBox && opt) {
        const auto* combo = qobject_cast<const BVQtStyledComboBox*>(widget);
        const bool arrowAbsent = !(opt->subControls & SC_ComboBoxArrow) || (combo && !combo->ShowsArrow());
        // Without an arrow the text field and the popup take the whole rectangle. The arrow gets a
        // rectangle of zero size, which isValid rejects, so drawArrow stops there.
        if (arrowAbsent) {
            if (sc == SC_ComboBoxEditField || sc == SC_ComboBoxListBoxPopup)
                return opt->rect;
            if (sc == SC_ComboBoxArrow)
                return QRect(0, 0, 0, 0);
        }
    }
    return QProxyStyle::subControlRect(cc, opt, sc, widget);
}

void BVQtComboBoxStyle::drawArrow(const QStyleOptionComplex* opt, QPainter* p, const QWidget* widget) const
{
    const QRect r = subControlRect(CC_ComboBox, opt, SC_ComboBoxArrow, widget);
    if (!r.isValid())
        return;
    // The arrow is a fixed 8 by 6 pixels, centred: for an arrow area 20 wide and 24 high at (100,
    // 0) the target starts at (100 + 6, 0 + 9) = (106, 9).
    const QRect target(r.left() + (r.width() - 8) / 2, r.top() + (r.height() - 6) / 2, 8, 6);
    if (!target.isValid())
        return;
    // Disabled wins over everything, and pressed wins over hover: an arrow held down under the
    // mouse gives 2, not 1.
    int nState = 0;
    if (!(opt->state & State_Enabled))
        nState = 3;
    else if ((opt->state & State_MouseOver) && !(opt->state & State_Sunken))
        nState = 1;
    else if (opt->state & State_Sunken)
        nState = 2;
    CBitmap bitmap;
    bitmap.LoadBitmap(ArrowImage(nState), BV_BITMAP_IMAGE);
    proxy_styles::DrawPixmapInto(p, target, bitmap);
}

// ---------------------------------------------------------------------------
// Tool button

BVQtToolBtnStyle::BVQtToolBtnStyle(UINT nNormal, UINT nHover, UINT nPressed, UINT nDisabled)
    : m_images{nNormal, nHover, nPressed, nDisabled}
{
}

void BVQtToolBtnStyle::drawComplexControl(ComplexControl cc, const QStyleOptionComplex* opt, QPainter* p,
                                          const QWidget* widget) const
{
    if (cc != CC_ToolButton) {
        QProxyStyle::drawComplexControl(cc, opt, p, widget);
        return;
    }
    if (!opt || opt->version < 1 || opt->type != QStyleOption::SO_ToolButton)
        return;

    // A role of -1 means no highlight, as for the normal and the disabled state. The order of the
    // tests makes disabled win over checked, and pressed or checked win over hover.
    int nRole = -1;
    int nState = 0;
    if (!(opt->state & State_Enabled)) {
        nState = 3;
    } else if (opt->state & (State_Sunken | State_On)) {
        nRole = proxy_styles::kRolePressed;
        nState = 2;
    } else if (opt->state & State_MouseOver) {
        nRole = proxy_styles::kRoleHover;
        nState = 1;
    }
    if (nRole >= 0) {
        const CTheme* pTheme = GetCurrentTheme();
        // Without a theme holding the role there is no highlight.
        if (pTheme && pTheme->HasColor(nRole))
            fillRoundedBackground(p, opt->rect, pTheme->GetColor(nRole));
    }
    paintIcon(p, opt->rect, Image(nState));
}

// The corners have a radius of 6 pixels whatever the button's size. The antialiasing hint is not
// reset, so it is still on when paintIcon draws the picture on top.
void BVQtToolBtnStyle::fillRoundedBackground(QPainter* p, const QRect& rect, const QColor& color) const
{
    QPainterPath path;
    path.addRoundedRect(QRectF(rect.x(), rect.y(), rect.width(), rect.height()), 6.0, 6.0, Qt::AbsoluteSize);
    p->setRenderHint(QPainter::Antialiasing, true);
    p->fillPath(path, QBrush(color, Qt::SolidPattern));
}

void BVQtToolBtnStyle::paintIcon(QPainter* p, const QRect& rect, UINT nImageID) const
{
    auto& cache = proxy_styles::ToolButtonIconCache();
    auto it = cache.find(nImageID);
    // A missing path is cached as a null icon, so an unknown id is looked up once and then paints
    // nothing on each call.
    if (it == cache.end()) {
        const char* path = ResourceImagePath(static_cast<int>(nImageID));
        it = cache.emplace(nImageID, path ? QIcon(QString::fromUtf8(path)) : QIcon()).first;
    }
    if (it->second.isNull())
        return;
    it->second.paint(p, rect, Qt::AlignLeft, QIcon::Normal, QIcon::Off);
}

// ---------------------------------------------------------------------------
// MDI sub-window

BVQtWindowStyle::BVQtWindowStyle() = default;

void BVQtWindowStyle::drawPrimitive(PrimitiveElement pe, const QStyleOption* opt, QPainter* p,
                                    const QWidget* widget) const
{
    if (pe != PE_FrameWindow) {
        QProxyStyle::drawPrimitive(pe, opt, p, widget);
        return;
    }
    drawWindowFrame(opt, p, widget);
}

// Covers the left, right and bottom edges only; the top is left to the title bar. The strip width
// comes from pixelMetric, which also answers Qt when it asks for the frame width, so both change
// together.
void BVQtWindowStyle::drawWindowFrame(const QStyleOption* opt, QPainter* p, const QWidget* widget) const
{
    if (!opt || !opt->rect.isValid())
        return;
    const QRect r = opt->rect;
    const int w = pixelMetric(PM_MdiSubWindowFrameWidth, nullptr, widget);
    const QColor& grey = proxy_styles::TitleBarGrey();
    p->fillRect(QRect(r.left(), r.top(), w, r.height()), grey);
    // QRect::right() is left + width - 1, hence the + 1: with a width of 300 from 0 and w = 6 the
    // strip starts at 299 + 1 - 6 = 294 and ends at 299.
    p->fillRect(QRect(r.right() + 1 - w, r.top(), w, r.height()), grey);
    p->fillRect(QRect(r.left(), r.bottom() + 1 - w, r.width(), w), grey);
    // The one-pixel lines go over the outermost pixels of the grey strips, so they come second.
    // Save and restore give the caller its own pen back.
    p->save();
    p->setPen(QPen(proxy_styles::FrameLineGrey(), 1));
    p->drawLine(r.left(), r.top(), r.left(), r.bottom());
    p->drawLine(r.right(), r.top(), r.right(), r.bottom());
    p->drawLine(r.left(), r.bottom(), r.right(), r.bottom());
    p->restore();
}

void BVQtWindowStyle::drawComplexControl(ComplexControl cc, const QStyleOptionComplex* opt, QPainter* p,
                                         const QWidget* widget) const
{
    const QStyleOptionTitleBar* titleOpt = proxy_styles::OwnTitleBarOption(cc, opt);
    if (!titleOpt) {
        QProxyStyle::drawComplexControl(cc, opt, p, widget);
        return;
    }
    // The background fills the whole bar and must come first, or it would cover the icon, text and
    // buttons.
    drawTitleBarBackground(titleOpt, p);
    if (isTitleBarSubControlVisible(SC_TitleBarSysMenu, titleOpt))
        drawTitleBarSubControl(SC_TitleBarSysMenu, titleOpt, p, widget);
    if (titleOpt->subControls & SC_TitleBarLabel)
        drawTitleBarSubControl(SC_TitleBarLabel, titleOpt, p, widget);
    for (SubControl sc : proxy_styles::TitleBarButtonOrder())
        if (isTitleBarSubControlVisible(sc, titleOpt))
            drawTitleBarSubControl(sc, titleOpt, p, widget);
}

void BVQtWindowStyle::drawTitleBarBackground(const QStyleOptionTitleBar* opt, QPainter* p) const
{
    if (opt->rect.isValid())
        p->fillRect(opt->rect, QBrush(proxy_styles::TitleBarGrey(), Qt::SolidPattern));
}

void BVQtWindowStyle::drawTitleBarSubControl(SubControl sc, const QStyleOptionTitleBar* opt, QPainter* p,
                                             const QWidget* widget) const
{
    const QRect r = subControlRect(CC_TitleBar, opt, sc, widget);
    if (!r.isValid())
        return;
    if (sc == SC_TitleBarSysMenu) {
        if (opt->icon.isNull())
            return;
        // A bar 28 pixels high leaves a 16 by 16 icon. At 12 pixels or less the inset rectangle
        // would be empty, and the icon takes the full square instead.
        QRect iconRect = r.adjusted(6, 6, -6, -6);
        if (!iconRect.isValid())
            iconRect = r;
        opt->icon.paint(p, iconRect, Qt::AlignCenter, QIcon::Normal, QIcon::Off);
        return;
    }
    if (proxy_styles::IsTitleBarButton(sc)) {
        drawTitleBarButton(sc, opt, p, r);
        return;
    }
    if (sc == SC_TitleBarLabel) {
        const QString text = p->fontMetrics().elidedText(opt->text, Qt::ElideRight, r.width());
        if (opt->titleBarState & State_Active)
            p->setPen(QColor(Qt::black));
        else
            p->setPen(proxy_styles::InactiveTitleText());
        p->drawText(r, Qt::AlignLeft | Qt::AlignVCenter, text);
    }
}

void BVQtWindowStyle::drawTitleBarButton(SubControl sc, const QStyleOptionTitleBar* opt, QPainter* p,
                                         const QRect& rect) const
{
    // State_MouseOver and State_Sunken describe the title bar as a whole; activeSubControls tells
    // which button they concern.
    const bool active = (opt->activeSubControls & sc) != 0;
    const bool hover = active && (opt->state & State_MouseOver);
    const bool pressed = active && (opt->state & State_Sunken);
    const auto& images = proxy_styles::TitleBarButtonImages();
    const auto it = images.find(sc);
    if (it == images.end())
        return;
    const size_t nImage = pressed ? 2 : (hover ? 1 : 0);
    proxy_styles::DrawPixmapInto(p, rect, *it->second[nImage].pBitmap);
}

// Decides both what is painted and how much room is left for the label. A part must be listed in
// subControls, and the menu and buttons must also be allowed by the window flags. A minimised
// window with both size hints shows restore in place of minimise and keeps maximise; a maximised
// one keeps minimise and shows restore in place of maximise.
bool BVQtWindowStyle::isTitleBarSubControlVisible(SubControl sc, const QStyleOptionTitleBar* opt)
{
    if (!opt || !(opt->subControls & sc))
        return false;
    const Qt::WindowFlags flags = opt->titleBarFlags;
    const bool minimised = (opt->titleBarState & Qt::WindowMinimized) != 0;
    const bool maximised = (opt->titleBarState & Qt::WindowMaximized) != 0;
    switch (sc) {
    case SC_TitleBarSysMenu:
    case SC_TitleBarCloseButton:
        return flags.testFlag(Qt::WindowSystemMenuHint);
    case SC_TitleBarMinButton:
        return flags.testFlag(Qt::WindowMinimizeButtonHint) && !minimised;
    case SC_TitleBarMaxButton:
        return flags.testFlag(Qt::WindowMaximizeButtonHint) && !maximised;
    case SC_TitleBarNormalButton:
        return (flags.testFlag(Qt::WindowMinimizeButtonHint) && minimised) ||
               (flags.testFlag(Qt::WindowMaximizeButtonHint) && maximised);
    case SC_TitleBarShadeButton:
    case SC_TitleBarUnshadeButton:
        return flags.testFlag(Qt::WindowShadeButtonHint);
    case SC_TitleBarContextHelpButton:
        return flags.testFlag(Qt::WindowContextHelpButtonHint);
    default:
        return true;
    }
}

QRect BVQtWindowStyle::subControlRect(ComplexControl cc, const QStyleOptionComplex* opt, SubControl sc,
                                      const QWidget* widget) const
{
    if (const QStyleOptionTitleBar* titleOpt = proxy_styles::OwnTitleBarOption(cc, opt))
        return titleBarSubControlRect(titleOpt, sc);
    return QProxyStyle::subControlRect(cc, opt, sc, widget);
}

QRect BVQtWindowStyle::titleBarSubControlRect(const QStyleOptionTitleBar* opt, SubControl sc) const
{
    if (sc == SC_TitleBarSysMenu)
        return systemMenuRect(opt);
    if (proxy_styles::IsTitleBarButton(sc))
        return titleBarButtonRect(opt, sc);
    if (sc == SC_TitleBarLabel) {
        QRect r = opt->rect;
        if (isTitleBarSubControlVisible(SC_TitleBarSysMenu, opt))
            r.setLeft(r.left() + systemMenuRect(opt).right());
        r.setRight(r.right() - titleBarButtonsRect(opt).width());
        return r.adjusted(4, 0, -4, 0);
    }
    return QRect();
}

QRect BVQtWindowStyle::systemMenuRect(const QStyleOptionTitleBar* opt) const
{
    const int h = opt->rect.height();
    return QRect(opt->rect.left() + 2, 0, h, h);
}

namespace proxy_styles {

// Width of one title-bar button: the height times the single-precision
// number nearest 15/14, truncated.
int TitleBarButtonWidth(int nHeight)
{
    // For the 28-pixel bar set in pixelMetric the single-precision product rounds to exactly 30.
    // With the same factor in double precision it would stay just below 30 and truncate to 29. A
    // height of 20 gives 21.43 and so 21.
    return static_cast<int>(static_cast<float>(nHeight) * 1.0714285f);
}

} // namespace proxy_styles

QRect BVQtWindowStyle::titleBarButtonRect(const QStyleOptionTitleBar* opt, SubControl sc) const
{
    if (!isTitleBarSubControlVisible(sc, opt))
        return QRect();
    const int h = opt->rect.height();
    const int b = proxy_styles::TitleBarButtonWidth(h);
    int n = 0;
    int i = 0;
    // i becomes the number of visible buttons before sc and n the number of all visible ones, so n
    // - i button widths lie between the start of sc and the right edge. With minimise, maximise
    // and close visible, b = 30 and right() = 199, the buttons start at 109, 139 and 169.
    for (SubControl button : proxy_styles::TitleBarButtonOrder()) {
        if (button == sc)
            i = n;
        if (isTitleBarSubControlVisible(button, opt))
            ++n;
    }
    return QRect(opt->rect.right() - (n - i) * b, 0, b, h);
}

// Must count by the same list and test as titleBarButtonRect, or the label would run under the
// buttons. With no visible button the width is 0 and the label gives up nothing.
QRect BVQtWindowStyle::titleBarButtonsRect(const QStyleOptionTitleBar* opt) const
{
    const int h = opt->rect.height();
    const int b = proxy_styles::TitleBarButtonWidth(h);
    int n = 0;
    for (SubControl button : proxy_styles::TitleBarButtonOrder())
        if (isTitleBarSubControlVisible(button, opt))
            ++n;
    return QRect(opt->rect.right() - n * b, 0, n * b, h);
}

int BVQtWindowStyle::pixelMetric(PixelMetric metric, const QStyleOption* opt, const QWidget* widget) const
{
    if (metric == PM_TitleBarHeight)
        return 28;
    if (metric == PM_MdiSubWindowFrameWidth)
        return 6;
    return QProxyStyle::pixelMetric(metric, opt, widget);
}

// ---------------------------------------------------------------------------

void RegisterProxyStyles()
{
    // Each maker returns a new style and keeps no pointer to it, so owning it is up to the
    // receiver. The tool-button style is not among them; its constructor needs four image ids.
    ProxyStyleMakers makers;
    makers.subWindowStyle = []() -> QStyle* { return new BVQtWindowStyle; };
    makers.comboBoxStyle = []() -> QStyle* { return new BVQtComboBoxStyle; };
    SetProxyStyleMakers(std::move(makers));
}

} // namespace bv
