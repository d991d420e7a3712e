// The program's colour themes: 28 numbered colour roles, the application
// palette and the style sheets built from them, the command pictures by
// button state and the console slider pictures.
//
// bv::res::CTheme extends the window layer's theme (bv::CTheme of
// ThemeServices.h), so the framework's controls and the program's own code
// see one object. RegisterCurrentTheme makes a theme the current one.
#pragma once

#include "AfxTypes.h"
#include "ThemeServices.h"

#include <QColor>
#include <QPalette>
#include <QPixmap>
#include <QString>

#include <functional>

namespace bv::res {

// Colour roles 0 to 27.
enum ThemeRole : int
{
    ThemeRoleBase = 0,               // list and palette base
    ThemeRoleText = 1,               // text, tool-button text
    ThemeRoleCheckedText = 2,        // tool-button text checked or pressed
    ThemeRoleDisabledText = 3,
    ThemeRoleWindow = 4,             // panels, tool bars, status bar
    ThemeRoleDark = 5,               // separator lines
    ThemeRoleTabStrip = 6,           // tab-bar strip, context-menu title
    ThemeRoleTabText = 7,
    ThemeRoleTabHover = 8,
    ThemeRoleSelectedTabText = 9,
    ThemeRoleDisabledTabText = 10,
    ThemeRoleGridEven = 11,
    ThemeRoleGridOdd = 12,
    ThemeRoleButtonBorder = 13,
    ThemeRoleButtonHover = 14,
    ThemeRoleButtonHoverBorder = 15,
    ThemeRoleButtonOn = 16,
    ThemeRoleButtonOnBorder = 17,
    ThemeRoleDisabledBase = 18,
    ThemeRoleDisabledWindow = 19,
    ThemeRoleDisabledDark = 20,
    ThemeRoleToolTipBase = 21,
    ThemeRoleToolTipText = 22,
    ThemeRoleHighlight = 23,
    ThemeRoleHighlightedText = 24,
    ThemeRoleSampleMark1 = 25,
    ThemeRoleSampleMark2 = 26,
    ThemeRoleSampleMark3 = 27
};

constexpr int THEME_ROLE_COUNT = 28;

// Button states of the command pictures.
enum ThemeImageState : int
{
    ThemeStateNormal = 0,
    ThemeStateHover = 1,
    ThemeStateOn = 2,        // pressed or checked
    ThemeStateDisabled = 3
};

class CTheme : public bv::CTheme
{
public:
    ~CTheme() override;

    // Role 1.
    QColor GetTextColor() const override;
    // The drop-down arrow picture (command 647967), enabled or disabled.
    QPixmap GetComboArrowPixmap(BOOL bEnabled) const override;

    // Palette roles from the theme (Base, Window, Button, texts, Light to
    // Shadow, tool tips, highlight); the others keep their values.
    void ApplyToPalette(QPalette& palette) const;

    // Style sheets; every colour is written "#rrggbb".
    QString FrameStyleSheet(int nWidth, int nHeight) const;
    QString WidgetBackgroundStyleSheet() const;
    QString PanelBackgroundStyleSheet() const;
    QString TabWidgetStyleSheet() const;
    // Context-menu titles: tab-strip background, tab text.
    CString CenteredLabelStyleSheet() const override;
    QString ToolButtonStyleSheet() const;
    QString ToolBarStyleSheet() const;
    QString StatusBarStyleSheet() const;

    // Karaoke colours (kind 0 background, 1 current line, 2 other lines) in
    // the application's options; 0 and no change without an option store.
    DWORD GetKaraokeColor(const int& nKind) const;
    void SetKaraokeColor(const int& nKind, DWORD dwColor) const;

    // Image resource number of a command's picture for a button state;
    // 0 when the command has none.
    int GetCommandIcon(int nCommand, int nState, int nIconSet, bool bPaletteSize) const;

    // Slider picture of a console slider id by index 0 to 5 (groove, groove,
    // handle, hover, pressed, disabled); 0 for an unknown id or index.
    virtual int MapImageResource(unsigned nID, const int& nIndex) const = 0;
    // Column 0 to 7 of the command pictures for a state.
    virtual int ImageVariantIndex(const int& nState) const = 0;
    // Option id of a karaoke colour kind.
    virtual int KaraokeColorOptionId(const int& nKind) const = 0;

    // True for the dark theme.
    virtual bool IsDark() const = 0;

protected:
    // Fills roles 0 to 24 from the application palette and fixed colours.
    CTheme();
    void SetRole(int nRole, const char* pszColor);
};

class CLightTheme : public CTheme
{
public:
    CLightTheme();
    int MapImageResource(unsigned nID, const int& nIndex) const override;
    int ImageVariantIndex(const int& nState) const override;
    int KaraokeColorOptionId(const int& nKind) const override;
    bool IsDark() const override { return false; }
};

class CDarkTheme : public CTheme
{
public:
    CDarkTheme();
    int MapImageResource(unsigned nID, const int& nIndex) const override;
    int ImageVariantIndex(const int& nState) const override;
    int KaraokeColorOptionId(const int& nKind) const override;
    bool IsDark() const override { return true; }
};

// Makes the theme the current one for the program and the window layer
// (null removes it) and registers the slider style-sheet builder. The
// caller keeps ownership.
void RegisterCurrentTheme(CTheme* pTheme);

// The current theme, or null when none is registered. (The colour of a
// role as a COLORREF is bv::GetThemeColor of the window layer.)
CTheme* GetCurrentTheme();

// Access to the application's numbered options for the karaoke colours.
// Without it reads give 0 and writes are dropped.
struct ThemeOptionAccess
{
    // False when the option is absent.
    std::function<bool(UINT nId, DWORD* pValue)> getDword;
    std::function<void(UINT nId, DWORD dwValue)> setDword;
};
// Registers the access and hands back the one it replaces.
ThemeOptionAccess SetThemeOptionAccess(ThemeOptionAccess access);

} // namespace bv::res
