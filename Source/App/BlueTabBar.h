// The workspace tab bar: the blue band under the main window's menu bar with
// one tab per workspace. Each page is a row of large command buttons with
// separators that scrolls with two arrow buttons when it is wider than the
// window.
#pragma once

#include "AfxGeometry.h"
#include "AfxTypes.h"

#include <QSize>
#include <QString>
#include <QTabBar>
#include <QTabWidget>
#include <QToolBar>
#include <QWidget>

#include <functional>
#include <map>
#include <utility>
#include <vector>

class QHBoxLayout;
class QScrollArea;
class QSpacerItem;
class QVBoxLayout;

namespace bv {

class CBVToolBtn;

// Page bits in tab order.
enum BlueTabPage : UINT
{
    BlueTabInputOutput = 1,
    BlueTabNoteEditor = 2,
    BlueTabTools = 4,
    BlueTabPlayback = 8,
    BlueTabImageEditor = 16,
    BlueTabPrintPreview = 32
};

// Sizes of the page buttons.
inline constexpr QSize kBlueTabButtonSize{44, 44};
inline constexpr QSize kBlueTabGroupButtonSize{33, 45};
inline constexpr QSize kBlueTabGroupDropDownSize{15, 45};

class BVQtBlueTabWidget : public QTabWidget
{
    Q_OBJECT
public:
    explicit BVQtBlueTabWidget(QWidget* pParent = nullptr);
};

// Every tab is as wide as the widest tab measured so far; the width never
// shrinks, also after that tab is removed.
class BVQtBlueTabBar : public QTabBar
{
    Q_OBJECT
public:
    explicit BVQtBlueTabBar(QWidget* pParent = nullptr);

    int GetWidestWidth() const { return m_nWidestWidth; }
    int GetWidestIndex() const { return m_nWidestIndex; }

protected:
    QSize tabSizeHint(int nIndex) const override;

private:
    mutable int m_nWidestWidth = 0;
    mutable int m_nWidestIndex = 0;
};

// One page: a scroll area holding the row of buttons, and the arrow buttons
// that appear when the row does not fit.
class BVQtBluePageWidget : public QWidget
{
    Q_OBJECT
public:
    struct Form
    {
        QHBoxLayout* horizontalLayout = nullptr;
        QScrollArea* scrollArea = nullptr;
        QWidget* scrollAreaWidgetContents = nullptr;
        QHBoxLayout* horizontalLayout_2 = nullptr; // the row
        CBVToolBtn* leftButton = nullptr;
        CBVToolBtn* rightButton = nullptr;
    };

    explicit BVQtBluePageWidget(QWidget* pParent = nullptr);

    const Form& GetForm() const { return m_form; }

private:
    void SetupUi();

    Form m_form;
};

class CBlueTabBar : public QToolBar
{
    Q_OBJECT

public:
    // The strip's form; the widgets belong to Qt.
    struct Form
    {
        QWidget* strip = nullptr;
        QVBoxLayout* verticalLayout = nullptr;
        QSpacerItem* verticalSpacer = nullptr;
        BVQtBlueTabWidget* tabWidget = nullptr;
        BVQtBlueTabBar* tabBar = nullptr;
        BVQtBluePageWidget* tabInputOutput = nullptr;
        BVQtBluePageWidget* tabNoteEditor = nullptr;
        BVQtBluePageWidget* tabTools = nullptr;
        BVQtBluePageWidget* tabPlayback = nullptr;
        BVQtBluePageWidget* tabImageEditor = nullptr;
        BVQtBluePageWidget* tabPrintPreview = nullptr;
        BVQtBluePageWidget* tabSymbolLocator = nullptr;
    };

    explicit CBlueTabBar(QWidget* pParent);
    ~CBlueTabBar() override;

    const Form& GetForm() const { return m_form; }
    // Page bit → caption, taken from the tabs at construction.
    const std::map<UINT, QString>& GetCaptionMap() const { return m_captions; }

    // The page of bits 1, 2, 4, 8, 16 and 32; null for any other value.
    QWidget* GetPageWidget(UINT nPage) const;
    BVQtBluePageWidget* GetBluePage(UINT nPage) const;
    // Bit of the current page; 1 when the current page is none of the six.
    UINT GetCurrentPage() const;
    // Any other value than a page bit changes nothing.
    void SetCurrentPage(UINT nPage);
    // Show: adds the page's tab at the end (with its saved caption) when it
    // has none and shows the page. Hide: removes the tab and hides the page.
    void ShowPage(UINT nPage, bool bShow);
    // Enables or disables each page of the mask and its tab.
    void EnablePages(UINT nMask, bool bEnable);
    // The first command button of the page's row with the command, searching
    // button groups; widgets inside other widgets are not searched.
    CBVToolBtn* FindToolButton(UINT nPage, UINT nCommand) const;

    // Page filling; items go to the end of the page's row. Invalid page bits
    // add nothing (null button).
    CBVToolBtn* AddToolButton(UINT nPage, UINT nCommand, const QSize& size);
    void AddButtonGroup(UINT nPage, const std::vector<std::pair<UINT, QSize>>& buttons);
    void AddSeparator(UINT nPage);
    void AddStretch(UINT nPage);
    // Index −1 appends.
    void InsertWidget(UINT nPage, QWidget* pWidget, int nIndex);

    // Screen rectangle of the current page's Voice Color button (32839);
    // empty when the page has none.
    CRect GetVoiceButtonRect() const;
    // Voice Visibility buttons (33189) show the mode picture; Voice Color
    // buttons (32839) the picture of voices 1 to 4, unchanged otherwise.
    void UpdateVoiceButtons(int nVoice, bool bMode);

private:
    void SetupForm();

    Form m_form;
    std::map<UINT, QString> m_captions;
};

// What a page holds, in order, as the main window fills it.
struct BlueTabItem
{
    enum Kind
    {
        Button,    // a 44 x 44 command button
        Group,     // command button and its drop-down command
        Separator,
        Console,   // a mini console widget
        Stretch
    };
    Kind kind = Button;
    UINT nCommand = 0;
    UINT nDropDown = 0;
};

// Contents of the six pages; empty for any other value.
const std::vector<BlueTabItem>& BlueTabPageContents(UINT nPage);

// Fills a page from its contents. A console item takes the widget that
// makeConsole builds with the page as parent (skipped when makeConsole is
// empty or gives null).
void FillBlueTabPage(CBlueTabBar& bar, UINT nPage, const std::function<QWidget*(QWidget* pPage)>& makeConsole);

} // namespace bv
