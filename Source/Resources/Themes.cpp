/*
 * Keeps the current theme and turns its numbered colour roles into palettes, style sheets and
 * picture numbers. The base constructor first fills the roles from the application palette and
 * fixed colours, then the light or dark constructor writes its column of one shared table over
 * them. The style-sheet methods read the roles at the time of the call, so a sheet already handed
 * out does not follow later colour changes. Pictures and karaoke option ids go through virtual
 * methods that keep the two themes' numbers apart. The current theme and the option access are
 * function-local statics, and registration also connects the theme to the window layer through
 * hooks.
 */
#include "Themes.h"

#include "CommandIcons.h"
#include "StyleSheets.h"
#include "WinApi/ResourceImages.h"

#include <QGuiApplication>

#include <utility>

namespace bv::res {

namespace themes_detail {

// Returns the pointer by reference, so registration assigns through the same function that readers
// call. It does not own the theme.
CTheme*& CurrentTheme()
{
    static CTheme* pTheme = nullptr;
    return pTheme;
}

// Starts with both functions empty, which is why the karaoke methods test a function before they
// call it.
ThemeOptionAccess& OptionAccess()
{
    static ThemeOptionAccess access;
    return access;
}

// QColor::name() gives "#rrggbb" without the alpha value, a form that can be pasted straight into
// a style sheet.
QString RoleName(const CTheme& theme, int nRole)
{
    return theme.GetColor(nRole).name();
}

// Light and dark columns of roles 0 to 22 and 25 to 27, in assignment order.
struct ThemeRoleValue
{
    int role;
    const char* light;
    const char* dark;
};

// Roles 23 and 24 have no row, so both themes keep the highlight colours that the base constructor
// took from the palette. A row added for them would replace the system highlight.
constexpr ThemeRoleValue kThemeRoleValues[] = {
    {0, "#ffffff", "#1e1e1e"},  {1, "#3a393a", "#dddddd"},  {2, "#ffffff", "#dddddd"},
    {4, "#ececec", "#3a3a3a"},  {5, "#cccccc", "#757575"},  {6, "#0b74c3", "#494949"},
    {8, "#1f5074", "#424242"},  {7, "#ececec", "#dddddd"},  {9, "#0b74c3", "#dddddd"},
    {10, "#78a5d6", "#777777"}, {11, "#ffffff", "#494949"}, {12, "#ececec", "#3a3a3a"},
    {13, "#d3d3d3", "#525252"}, {14, "#d4d4d4", "#000000"}, {15, "#b3b3b3", "#525252"},
    {16, "#0b74c3", "#0b74c3"}, {17, "#0b74c3", "#0b74c3"}, {3, "#939393", "#777777"},
    {18, "#ececec", "#303030"}, {19, "#ececec", "#303030"}, {20, "#3a393a", "#4f4f4f"},
    {21, "#ffffc0", "#ffffc0"}, {22, "#3a3a3a", "#3a3a3a"}, {25, "#ffff00", "#909000"},
    {26, "#00ff00", "#009900"}, {27, "#ffffff", "#999999"},
};

// The id and the index are both checked before the row is read, so an unknown id, a negative index
// or one past the row's end gives 0.
int SliderImage(bool bDark, unsigned nID, int nIndex)
{
    const auto& table = SliderImageTable(bDark);
    const auto it = table.find(nID);
    if (it == table.end() || nIndex < 0 || nIndex >= static_cast<int>(it->second.size()))
        return 0;
    return it->second[static_cast<size_t>(nIndex)];
}

} // namespace themes_detail

// ---------------------------------------------------------------------------

CTheme::CTheme()
{
    // The palette is read once, here. A later change of the application palette does not reach a
    // theme that already exists.
    const QPalette pal = QGuiApplication::palette();
    SetColor(0, pal.color(QPalette::Active, QPalette::Base));
    SetColor(1, pal.color(QPalette::Active, QPalette::Text));
    // Roles 2, 7, 11 and 12 copy roles 1, 4, 0 and 4, so each source has to be set before its
    // copy.
    SetColor(2, GetColor(1));
    SetColor(4, pal.color(QPalette::Active, QPalette::Window));
    SetColor(5, pal.color(QPalette::Active, QPalette::Dark));
    SetRole(6, "#0b74c3");
    SetRole(8, "#1f5074");
    SetColor(7, GetColor(4));
    SetRole(9, "#0b74c3");
    SetRole(10, "#78a5d6");
    SetColor(11, GetColor(0));
    SetColor(12, GetColor(4));
    SetRole(13, "#d3d3d3");
    SetRole(14, "#cccccc");
    SetRole(15, "#b3b3b3");
    SetRole(16, "#0b74c3");
    SetRole(17, "#0b74c3");
    SetColor(3, pal.color(QPalette::Disabled, QPalette::Text));
    SetColor(18, pal.color(QPalette::Disabled, QPalette::Base));
    SetColor(19, pal.color(QPalette::Disabled, QPalette::Window));
    SetColor(20, pal.color(QPalette::Disabled, QPalette::Dark));
    SetColor(21, pal.color(QPalette::Active, QPalette::ToolTipBase));
    SetColor(22, pal.color(QPalette::Active, QPalette::ToolTipText));
    SetColor(23, pal.color(QPalette::Active, QPalette::Highlight));
    SetColor(24, pal.color(QPalette::Active, QPalette::HighlightedText));
}

CTheme::~CTheme() = default;

// Expects text that QColor can parse, such as "#0b74c3"; other text gives an invalid colour.
void CTheme::SetRole(int nRole, const char* pszColor)
{
    SetColor(nRole, QColor(QString::fromLatin1(pszColor)));
}

QColor CTheme::GetTextColor() const
{
    return GetColor(ThemeRoleText);
}

QPixmap CTheme::GetComboArrowPixmap(BOOL bEnabled) const
{
    // The state passes through the theme's own column mapping: a disabled arrow comes from column
    // 3 in the light theme and column 7 in the dark one, an enabled arrow from column 0 or 4.
    const int nImage = GetCommandIcon(647967, bEnabled ? ThemeStateNormal : ThemeStateDisabled, 0, false);
    const char* pszPath = ResourceImagePath(nImage);
    // A picture number without a path gives a null pixmap, so callers must be ready for one.
    if (!pszPath)
        return QPixmap();
    return QPixmap(QString::fromUtf8(pszPath));
}

void CTheme::ApplyToPalette(QPalette& palette) const
{
    struct PaletteRow
    {
        QPalette::ColorRole role;
        int active;
        int disabled;
    };
    // Each row names the theme role for the enabled look and the one for the disabled look. Tool
    // tip and highlight rows use one role for both, so these do not change when a widget is
    // disabled.
    static constexpr PaletteRow kRows[] = {
        {QPalette::Base, 0, 18},          {QPalette::Window, 4, 19},
        {QPalette::Button, 4, 19},        {QPalette::WindowText, 1, 3},
        {QPalette::Text, 1, 3},           {QPalette::ButtonText, 1, 3},
        {QPalette::PlaceholderText, 1, 3}, {QPalette::Light, 4, 19},
        {QPalette::Midlight, 4, 19},      {QPalette::Mid, 4, 19},
        {QPalette::Dark, 5, 20},          {QPalette::Shadow, 5, 20},
        {QPalette::ToolTipBase, 21, 21},  {QPalette::ToolTipText, 22, 22},
        {QPalette::Highlight, 23, 23},    {QPalette::HighlightedText, 24, 24},
    };
    for (const PaletteRow& row : kRows) {
        const QBrush active(GetColor(row.active), Qt::SolidPattern);
        palette.setBrush(QPalette::Active, row.role, active);
        // Inactive windows get the active brush, so a window that loses the focus keeps its
        // colours, the selection included.
        palette.setBrush(QPalette::Inactive, row.role, active);
        palette.setBrush(QPalette::Disabled, row.role, QBrush(GetColor(row.disabled), Qt::SolidPattern));
    }
}

QString CTheme::FrameStyleSheet(int nWidth, int nHeight) const
{
    // Minimum and maximum take the same value, which fixes the size. One arg() call fills both
    // places of a repeated marker, so the width is passed only once.
    return QStringLiteral("QFrame[frameShape=\"5\"] {    border: none;    background: %1;    min-width: %2px;"
                          "    max-width: %2px;    min-height: %3px;    max-height: %3px; }")
        .arg(themes_detail::RoleName(*this, ThemeRoleDark))
        .arg(nWidth)
        .arg(nHeight);
}

QString CTheme::WidgetBackgroundStyleSheet() const
{
    return QStringLiteral("QWidget {background: %1;}").arg(themes_detail::RoleName(*this, ThemeRoleTabStrip));
}

QString CTheme::PanelBackgroundStyleSheet() const
{
    return QStringLiteral("QWidget {background: %1;}").arg(themes_detail::RoleName(*this, ThemeRoleWindow));
}

QString CTheme::TabWidgetStyleSheet() const
{
    // The colours in this text are placeholders that are swapped for role colours below. A colour
    // written here without a row in kWords would stay the same in both themes.
    QString sheet = QStringLiteral(
        "QTabWidget:pane { background: #0b74c3;}\n"
        "QTabWidget::tab-bar { height: 38px; left: 58px;}\n"
        "QTabBar::tab { background: #0b74c3; color: #00ff40; border-top-left-radius: 5px; "
        "border-top-right-radius: 5px;\tmin-width: 144px; min-height: 38px;}\n"
        "QTabBar::tab:selected { background: #ececec; color: #ff0505; }\n"
        "QTabBar::tab:hover:!selected { background: #1f5074;}\n"
        "QTabBar::tab:disabled { background: #0b74c3; color: #78a5d6;}");
    static const std::pair<const char*, int> kWords[] = {
        {"#ececec", ThemeRoleWindow},        {"#0b74c3", ThemeRoleTabStrip},
        {"#1f5074", ThemeRoleTabHover},      {"#00ff40", ThemeRoleTabText},
        {"#ff0505", ThemeRoleSelectedTabText}, {"#78a5d6", ThemeRoleDisabledTabText},
    };
    // The replacements run one after another over the whole sheet, so a role colour that equals
    // the word of a later row would be replaced again. Keep this in mind when changing a theme
    // colour, a placeholder or the row order.
    for (const auto& [word, role] : kWords)
        sheet.replace(QLatin1String(word), themes_detail::RoleName(*this, role));
    return sheet;
}

CString CTheme::CenteredLabelStyleSheet() const
{
    return CString(QStringLiteral("QLabel { qproperty-alignment: AlignCenter; background: %1; center; font: bold; "
                                  "color: %2; }")
                       .arg(themes_detail::RoleName(*this, ThemeRoleTabStrip))
                       .arg(themes_detail::RoleName(*this, ThemeRoleTabText)));
}

QString CTheme::ToolButtonStyleSheet() const
{
    struct ButtonRule
    {
        const char* suffix;
        int text;
        int border;
        int background;
    };
    // Order matters: between rules of equal weight the later one wins in a Qt style sheet. A
    // checked button under the mouse therefore keeps its checked look, and a disabled one looks
    // disabled even when checked. The empty suffix is the plain state.
    static constexpr ButtonRule kRules[] = {
        {"", 1, 13, 4}, {":hover", 1, 15, 14}, {":checked", 2, 17, 16}, {":pressed", 2, 17, 16}, {":disabled", 3, 13, 4},
    };
    QString sheet;
    for (const ButtonRule& rule : kRules)
        sheet += QStringLiteral("QToolButton%1 { color: %2; border: 1px solid %3; background-color: %4;}\n")
                     .arg(QLatin1String(rule.suffix))
                     .arg(themes_detail::RoleName(*this, rule.text))
                     .arg(themes_detail::RoleName(*this, rule.border))
                     .arg(themes_detail::RoleName(*this, rule.background));
    return sheet;
}

QString CTheme::ToolBarStyleSheet() const
{
    QString sheet = QStringLiteral("QToolBar { border:none; background: #ececec; spacing: 2px; padding: 2px; }");
    return sheet.replace(QLatin1String("#ececec"), themes_detail::RoleName(*this, ThemeRoleWindow));
}

QString CTheme::StatusBarStyleSheet() const
{
    QString sheet = QStringLiteral("QStatusBar { background-color: #ececec; }");
    return sheet.replace(QLatin1String("#ececec"), themes_detail::RoleName(*this, ThemeRoleWindow));
}

// A missing access, an absent option and a stored 0 all come back as 0, so the caller cannot tell
// them apart.
DWORD CTheme::GetKaraokeColor(const int& nKind) const
{
    const ThemeOptionAccess& access = themes_detail::OptionAccess();
    DWORD dwValue = 0;
    if (!access.getDword || !access.getDword(static_cast<UINT>(KaraokeColorOptionId(nKind)), &dwValue))
        return 0;
    return dwValue;
}

// It can be const because the colour goes to the option store and not into the theme object.
void CTheme::SetKaraokeColor(const int& nKind, DWORD dwColor) const
{
    const ThemeOptionAccess& access = themes_detail::OptionAccess();
    if (access.setDword)
        access.setDword(static_cast<UINT>(KaraokeColorOptionId(nKind)), dwColor);
}

int CTheme::GetCommandIcon(int nCommand, int nState, int nIconSet, bool bPaletteSize) const
{
    // The state is turned into a table column by the derived theme before the lookup, so callers
    // pass plain button states and never column numbers.
    return CommandIconTable(nCommand, ImageVariantIndex(nState), nIconSet, bPaletteSize);
}

// ---------------------------------------------------------------------------

CLightTheme::CLightTheme()
{
    // Runs after the base constructor, so these values win over the palette colours set there.
    for (const auto& value : themes_detail::kThemeRoleValues)
        SetRole(value.role, value.light);
}

int CLightTheme::MapImageResource(unsigned nID, const int& nIndex) const
{
    return themes_detail::SliderImage(false, nID, nIndex);
}

int CLightTheme::ImageVariantIndex(const int& nState) const
{
    // The light theme uses columns 0 to 3. State 2 gives column 2, and a state outside 1 to 3,
    // such as 9, falls back to the normal column 0.
    return (nState >= 1 && nState <= 3) ? nState : 0;
}

int CLightTheme::KaraokeColorOptionId(const int& nKind) const
{
    // A kind other than 1 or 2 is treated as the background, kind 0.
    return nKind == 1 ? 1446 : nKind == 2 ? 1447 : 1445;
}

CDarkTheme::CDarkTheme()
{
    for (const auto& value : themes_detail::kThemeRoleValues)
        SetRole(value.role, value.dark);
}

int CDarkTheme::MapImageResource(unsigned nID, const int& nIndex) const
{
    return themes_detail::SliderImage(true, nID, nIndex);
}

int CDarkTheme::ImageVariantIndex(const int& nState) const
{
    // The dark theme's columns follow the four light ones: state 2 gives column 6, and an unknown
    // state gives the normal column 4.
    return (nState >= 1 && nState <= 3) ? nState + 4 : 4;
}

int CDarkTheme::KaraokeColorOptionId(const int& nKind) const
{
    // These ids differ from the light theme's, so a karaoke colour set under one theme leaves the
    // other theme's colour alone.
    return nKind == 1 ? 8386 : nKind == 2 ? 8387 : 8385;
}

// ---------------------------------------------------------------------------

void RegisterCurrentTheme(CTheme* pTheme)
{
    // Only the pointer is stored. The theme must outlive its registration: register another theme
    // or null before destroying it.
    themes_detail::CurrentTheme() = pTheme;
    ThemeHooks hooks;
    if (pTheme) {
        // The hook reads the static at each call and captures nothing, so it cannot hold on to a
        // theme that has since been replaced.
        hooks.currentTheme = []() -> bv::CTheme* { return themes_detail::CurrentTheme(); };
        // The window layer's slider hands over image ids.
        hooks.sliderStyleSheet = [](COLORREF groove, COLORREF handle, COLORREF pressed, COLORREF hover,
                                    COLORREF disabled) {
            // The parameters are typed as colours but carry picture numbers here, so they are cast
            // back to int unchanged.
            return CString(SliderStyleSheet(static_cast<int>(groove), static_cast<int>(handle),
                                            static_cast<int>(pressed), static_cast<int>(hover),
                                            static_cast<int>(disabled)));
        };
    }
    // With a null theme the hooks go out default-constructed, which takes the earlier ones away
    // from the window layer.
    SetThemeHooks(std::move(hooks));
}

CTheme* GetCurrentTheme()
{
    return themes_detail::CurrentTheme();
}

ThemeOptionAccess SetThemeOptionAccess(ThemeOptionAccess access)
{
    // Returning the previous access lets a caller install its own for a while and put the old one
    // back afterwards.
    return std::exchange(themes_detail::OptionAccess(), std::move(access));
}

} // namespace bv::res
