/*
 * Builds the blue tool bar with its tab pages and fills the pages with command buttons.
 * CBlueTabBar creates the strip, the tab widget and the pages; each page is a scroll area around
 * one horizontal row, with arrow buttons for a row that is too wide. Most methods take a page
 * value, turn it into a page through GetBluePage and do nothing for an unknown one.
 * FillBlueTabPage walks the item table of a page and appends to its row, so the table order is the
 * order on screen. Buttons are found again later by command id.
 */
#include "BlueTabBar.h"

#include "BVToolBtn.h"
#include "Themes.h"

#include <QCoreApplication>
#include <QFont>
#include <QFrame>
#include <QHBoxLayout>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpacerItem>
#include <QStyle>
#include <QVBoxLayout>

#include <array>

namespace bv {

namespace blue_tab_bar {

// The pages that the loops in this class visit. The symbol locator page is not among them.
constexpr std::array<UINT, 6> kPageBits{BlueTabInputOutput, BlueTabNoteEditor, BlueTabTools,
                                        BlueTabPlayback,    BlueTabImageEditor, BlueTabPrintPreview};

// Pictures of the arrow buttons in the command-picture table.
constexpr int kLeftArrowKey = 647965;
constexpr int kRightArrowKey = 647966;

constexpr UINT kVoiceVisibility = 33189;
constexpr UINT kVoiceVisibilityOff = 647958;
constexpr UINT kVoiceColor = 32839;

// Row of a page; null for an invalid page.
QHBoxLayout* RowOf(const CBlueTabBar& bar, UINT nPage)
{
    const BVQtBluePageWidget* pPage = bar.GetBluePage(nPage);
    return pPage ? pPage->GetForm().horizontalLayout_2 : nullptr;
}

// Searches depth first and answers the first match, going into nested layouts because
// AddButtonGroup puts its buttons one level down. Spacers and other widgets are passed over.
CBVToolBtn* FindInLayout(QLayout* pLayout, UINT nCommand)
{
    for (int i = 0; i < pLayout->count(); ++i) {
        QLayoutItem* pItem = pLayout->itemAt(i);
        if (QLayout* pChild = pItem->layout()) {
            if (CBVToolBtn* pFound = FindInLayout(pChild, nCommand))
                return pFound;
        } else if (auto* pButton = qobject_cast<CBVToolBtn*>(pItem->widget())) {
            if (pButton->GetCommandID() == nCommand)
                return pButton;
        }
    }
    return nullptr;
}

} // namespace blue_tab_bar

// ---------------------------------------------------------------------------

BVQtBlueTabWidget::BVQtBlueTabWidget(QWidget* pParent) : QTabWidget(pParent)
{
    // The bar has to be in place before the first addTab. SetupForm also relies on its type when
    // it casts tabBar().
    auto* pBar = new BVQtBlueTabBar(this);
    pBar->setObjectName(QStringLiteral("qt_tabwidget_tabbar"));
    pBar->setDrawBase(false);
    setTabBar(pBar);
}

BVQtBlueTabBar::BVQtBlueTabBar(QWidget* pParent) : QTabBar(pParent) {}

// Gives tabs the width of the widest one measured so far: once a hint of 120 has been seen, a
// later tab with a hint of 90 also answers 120. The width does not shrink again; the height stays
// each tab's own.
QSize BVQtBlueTabBar::tabSizeHint(int nIndex) const
{
    const QSize hint = QTabBar::tabSizeHint(nIndex);
    if (hint.width() > m_nWidestWidth) {
        m_nWidestWidth = hint.width();
        m_nWidestIndex = nIndex;
    }
    return QSize(m_nWidestWidth, hint.height());
}

// ---------------------------------------------------------------------------

BVQtBluePageWidget::BVQtBluePageWidget(QWidget* pParent) : QWidget(pParent)
{
    // Creates the widgets that the rest of the constructor configures, so it has to come first.
    SetupUi();

    // The arrows start hidden and appear only when the scroll range below says that the row does
    // not fit.
    for (CBVToolBtn* pArrow : {m_form.leftButton, m_form.rightButton}) {
        pArrow->setText(QString());
        pArrow->setFixedSize(15, 45);
        pArrow->hide();
    }
    m_form.leftButton->SetIconKey(blue_tab_bar::kLeftArrowKey, 0);
    m_form.rightButton->SetIconKey(blue_tab_bar::kRightArrowKey, 0);

    QScrollArea* pArea = m_form.scrollArea;
    pArea->ensureVisible(0, 0, 0, 0);
    // The scroll bars are out of sight, but the horizontal one still holds the range and position
    // that the arrows work with.
    pArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    pArea->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    pArea->setFocusPolicy(Qt::NoFocus);

    QScrollBar* pScroll = pArea->horizontalScrollBar();
    // The range is the part of the row that does not fit. A row 900 wide in a view of 786 gives 0
    // to 114 and shows both arrows; a row that fits gives 0 to 0 and hides them.
    connect(pScroll, &QScrollBar::rangeChanged, this, [this](int nMin, int nMax) {
        if (nMin < nMax) {
            m_form.leftButton->show();
            m_form.rightButton->show();
        } else if (nMin == 0 && nMax == 0) {
            m_form.leftButton->hide();
            m_form.rightButton->hide();
        }
    });
    // Each click moves the row by one single step of the scroll bar, which also stops at the ends
    // of its range. The scroll bar is the context object, so the connection ends with it.
    connect(m_form.rightButton, &QToolButton::clicked, pScroll,
            [pScroll] { pScroll->triggerAction(QAbstractSlider::SliderSingleStepAdd); });
    connect(m_form.leftButton, &QToolButton::clicked, pScroll,
            [pScroll] { pScroll->triggerAction(QAbstractSlider::SliderSingleStepSub); });
}

void BVQtBluePageWidget::SetupUi()
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("BVQtBluePageWidget"));
    resize(786, 84);

    m_form.horizontalLayout = new QHBoxLayout(this);
    m_form.horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
    m_form.horizontalLayout->setSpacing(0);
    const int nLeft = style()->pixelMetric(QStyle::PM_LayoutLeftMargin);
    const int nRight = style()->pixelMetric(QStyle::PM_LayoutRightMargin);
    m_form.horizontalLayout->setContentsMargins(nLeft, 9, nRight, 6);

    m_form.scrollArea = new QScrollArea(this);
    m_form.scrollArea->setObjectName(QStringLiteral("scrollArea"));
    m_form.scrollArea->setFrameShape(QFrame::NoFrame);
    // The contents grow with the view, which lets a stretch item take up spare width. They do not
    // shrink below the minimum width of the row, and that is what creates a scroll range.
    m_form.scrollArea->setWidgetResizable(true);

    // Made without a parent; setWidget below hands it to the scroll area.
    m_form.scrollAreaWidgetContents = new QWidget();
    m_form.scrollAreaWidgetContents->setObjectName(QStringLiteral("scrollAreaWidgetContents"));
    m_form.scrollAreaWidgetContents->setGeometry(QRect(0, 0, 710, 69));
    // This is the row that RowOf answers and that buttons, separators and other widgets are added
    // to.
    m_form.horizontalLayout_2 = new QHBoxLayout(m_form.scrollAreaWidgetContents);
    m_form.horizontalLayout_2->setObjectName(QStringLiteral("horizontalLayout_2"));
    m_form.horizontalLayout_2->setSpacing(9);
    m_form.horizontalLayout_2->setContentsMargins(0, 0, 0, 0);
    m_form.scrollArea->setWidget(m_form.scrollAreaWidgetContents);
    m_form.horizontalLayout->addWidget(m_form.scrollArea);

    // Both arrows are added after the scroll area, so they stand together at the right end of the
    // page.
    m_form.leftButton = new CBVToolBtn(this);
    m_form.leftButton->setObjectName(QStringLiteral("leftButton"));
    m_form.horizontalLayout->addWidget(m_form.leftButton);

    m_form.rightButton = new CBVToolBtn(this);
    m_form.rightButton->setObjectName(QStringLiteral("rightButton"));
    m_form.horizontalLayout->addWidget(m_form.rightButton);
}

// ---------------------------------------------------------------------------

CBlueTabBar::CBlueTabBar(QWidget* pParent) : QToolBar(pParent)
{
    // The strip must exist before SetupForm, which builds everything inside it.
    m_form.strip = new QWidget(this);
    SetupForm();
    addWidget(m_form.strip);
    setMovable(false);
    setFloatable(false);
    setContextMenuPolicy(Qt::PreventContextMenu);
    setObjectName(QStringLiteral("CBlueTabBar"));

    // Setting a sheet replaces the former one, so a theme takes the place of the fixed blue from
    // SetupForm. Without a theme that blue stays.
    const res::CTheme* pTheme = res::GetCurrentTheme();
    if (pTheme) {
        m_form.tabWidget->setStyleSheet(pTheme->TabWidgetStyleSheet());
        m_form.strip->setStyleSheet(pTheme->WidgetBackgroundStyleSheet());
    }

    for (UINT nPage : blue_tab_bar::kPageBits) {
        BVQtBluePageWidget* pPage = GetBluePage(nPage);
        if (pTheme) {
            const QString sheet = pTheme->PanelBackgroundStyleSheet();
            pPage->setStyleSheet(sheet);
            pPage->GetForm().scrollAreaWidgetContents->setStyleSheet(sheet);
        }
        // Captions are saved while all tabs are on the bar: removeTab loses the text, and ShowPage
        // needs it to add the page again.
        m_captions[nPage] = m_form.tabWidget->tabText(m_form.tabWidget->indexOf(pPage));
    }

    QFont font = m_form.tabWidget->font();
    // A font sized in pixels reports -1 here and keeps its size. Otherwise the result is cut to a
    // whole number: 9 points give 10.8 and become 10.
    if (font.pointSize() > 0)
        font.setPointSize(static_cast<int>(font.pointSize() * 1.2));
    font.setBold(true);
    m_form.tabWidget->setFont(font);

    const int nLocator = m_form.tabWidget->indexOf(m_form.tabSymbolLocator);
    // The page is built and then taken off the bar. GetBluePage has no case for it, so ShowPage
    // cannot bring it back.
    if (nLocator >= 0)
        m_form.tabWidget->removeTab(nLocator);
}

CBlueTabBar::~CBlueTabBar() = default;

void CBlueTabBar::SetupForm()
{
    QWidget* pStrip = m_form.strip;
    if (pStrip->objectName().isEmpty())
        pStrip->setObjectName(QStringLiteral("CBlueTabBar"));
    pStrip->resize(1233, 110);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    pStrip->setSizePolicy(policy);
    // The fixed height of 110 is the 12 of the spacer plus the 98 of the tab widget, so the three
    // values change together. The maximum width of 16777215 is Qt's limit for widgets, meaning no
    // restriction.
    pStrip->setMinimumSize(QSize(0, 110));
    pStrip->setMaximumSize(QSize(16777215, 110));
    pStrip->setStyleSheet(QStringLiteral("background: #0b74c3"));

    m_form.verticalLayout = new QVBoxLayout(pStrip);
    m_form.verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    m_form.verticalLayout->setSpacing(0);
    m_form.verticalLayout->setContentsMargins(0, 0, 0, 0);
    m_form.verticalSpacer = new QSpacerItem(20, 12, QSizePolicy::Minimum, QSizePolicy::Expanding);
    m_form.verticalLayout->addItem(m_form.verticalSpacer);

    m_form.tabWidget = new BVQtBlueTabWidget(pStrip);
    m_form.tabWidget->setObjectName(QStringLiteral("tabWidget"));
    m_form.tabWidget->setSizePolicy(QSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding));
    m_form.tabWidget->setMinimumSize(QSize(0, 98));
    m_form.tabWidget->setMaximumSize(QSize(16777215, 98));
    // The cast holds because the BVQtBlueTabWidget constructor installed a bar of this type.
    m_form.tabBar = static_cast<BVQtBlueTabBar*>(m_form.tabWidget->tabBar());

    struct PageDef
    {
        // A pointer to member tells the loop which field of the form receives the new page, so
        // creation and storage need one loop only.
        BVQtBluePageWidget* Form::*member;
        const char* name;
        bool bMinimumHeight;
    };
    // The order here sets the tab indices. The captions and the start index below depend on it.
    const PageDef pages[] = {
        {&Form::tabInputOutput, "tabInputOutput", true},   {&Form::tabNoteEditor, "tabNoteEditor", true},
        {&Form::tabTools, "tabTools", true},               {&Form::tabPlayback, "tabPlayback", true},
        {&Form::tabImageEditor, "tabImageEditor", true},   {&Form::tabPrintPreview, "tabPrintPreview", false},
        {&Form::tabSymbolLocator, "tabSymbolLocator", false},
    };
    for (const PageDef& def : pages) {
        // Made without a parent; addTab gives the page to the tab widget.
        auto* pPage = new BVQtBluePageWidget();
        pPage->setObjectName(QString::fromLatin1(def.name));
        if (def.bMinimumHeight)
            pPage->setMinimumSize(QSize(0, 60));
        m_form.*def.member = pPage;
        m_form.tabWidget->addTab(pPage, QString());
    }
    m_form.verticalLayout->addWidget(m_form.tabWidget);

    // Entry i names the page of row i in the table above, so both must be kept in the same order.
    // The macro only marks the texts; translation happens when they are set.
    static const char* const kCaptions[] = {
        QT_TRANSLATE_NOOP("CBlueTabBar", "Input/Output"), QT_TRANSLATE_NOOP("CBlueTabBar", "Note Editor"),
        QT_TRANSLATE_NOOP("CBlueTabBar", "Tools"),        QT_TRANSLATE_NOOP("CBlueTabBar", "Playback"),
        QT_TRANSLATE_NOOP("CBlueTabBar", "Image Editor"), QT_TRANSLATE_NOOP("CBlueTabBar", "Print Preview"),
        QT_TRANSLATE_NOOP("CBlueTabBar", "Symbol Locator"),
    };
    pStrip->setWindowTitle(QCoreApplication::translate("CBlueTabBar", "Form"));
    for (int i = 0; i < 7; ++i)
        m_form.tabWidget->setTabText(i, QCoreApplication::translate("CBlueTabBar", kCaptions[i]));
    // Index 3 is the Playback page, counted from 0 in the table above.
    m_form.tabWidget->setCurrentIndex(3);
}

// Expects one page value, not a combined mask. For anything outside the six cases the answer is
// null, which the public methods take as "no such page".
BVQtBluePageWidget* CBlueTabBar::GetBluePage(UINT nPage) const
{
    switch (nPage) {
    case BlueTabInputOutput:
        return m_form.tabInputOutput;
    case BlueTabNoteEditor:
        return m_form.tabNoteEditor;
    case BlueTabTools:
        return m_form.tabTools;
    case BlueTabPlayback:
        return m_form.tabPlayback;
    case BlueTabImageEditor:
        return m_form.tabImageEditor;
    case BlueTabPrintPreview:
        return m_form.tabPrintPreview;
    default:
        return nullptr;
    }
}

QWidget* CBlueTabBar::GetPageWidget(UINT nPage) const
{
    return GetBluePage(nPage);
}

// Compares widgets instead of tab indices, since indices shift when ShowPage removes or adds tabs.
// Falls back to the Input/Output page when no listed page is current.
UINT CBlueTabBar::GetCurrentPage() const
{
    QWidget* pCurrent = m_form.tabWidget->currentWidget();
    for (UINT nPage : blue_tab_bar::kPageBits) {
        if (pCurrent && pCurrent == GetBluePage(nPage))
            return nPage;
    }
    return BlueTabInputOutput;
}

// Selects a page that is on the bar; one taken off by ShowPage has to be shown there first.
void CBlueTabBar::SetCurrentPage(UINT nPage)
{
    if (QWidget* pPage = GetPageWidget(nPage))
        m_form.tabWidget->setCurrentWidget(pPage);
}

// Removing a tab does not delete its page, so the same widget with its buttons can return later. A
// page shown again is appended, so it stands at the end of the bar and not at its former place.
void CBlueTabBar::ShowPage(UINT nPage, bool bShow)
{
    QWidget* pPage = GetPageWidget(nPage);
    if (!pPage)
        return;
    const int nIndex = m_form.tabWidget->indexOf(pPage);
    if (bShow) {
        // An index of -1 means the page is off the bar. Checking it keeps a repeated call from
        // adding the tab twice or removing one that is not there.
        if (nIndex < 0)
            m_form.tabWidget->addTab(pPage, m_captions[nPage]);
        pPage->show();
    } else {
        if (nIndex >= 0)
            m_form.tabWidget->removeTab(nIndex);
        pPage->hide();
    }
}

// Unlike the other page methods this one takes a mask and may change several pages in one call.
// Bits that match no page are ignored.
void CBlueTabBar::EnablePages(UINT nMask, bool bEnable)
{
    for (UINT nPage : blue_tab_bar::kPageBits) {
        if (!(nMask & nPage))
            continue;
        QWidget* pPage = GetPageWidget(nPage);
        pPage->setEnabled(bEnable);
        const int nIndex = m_form.tabWidget->indexOf(pPage);
        // A page that is off the bar has no tab to enable, though the state of the page widget
        // itself was still set above.
        if (nIndex >= 0)
            m_form.tabWidget->setTabEnabled(nIndex, bEnable);
    }
}

CBVToolBtn* CBlueTabBar::FindToolButton(UINT nPage, UINT nCommand) const
{
    QHBoxLayout* pRow = blue_tab_bar::RowOf(*this, nPage);
    return pRow ? blue_tab_bar::FindInLayout(pRow, nCommand) : nullptr;
}

// Appends a button at the end of the page's row, or answers null for an unknown page. The bar is
// only the first parent: adding the button to the row moves it into the page's scrolled contents.
CBVToolBtn* CBlueTabBar::AddToolButton(UINT nPage, UINT nCommand, const QSize& size)
{
    QHBoxLayout* pRow = blue_tab_bar::RowOf(*this, nPage);
    if (!pRow)
        return nullptr;
    auto* pButton = new CBVToolBtn(size, nCommand, this, nullptr, 0);
    pRow->addWidget(pButton);
    return pButton;
}

void CBlueTabBar::AddButtonGroup(UINT nPage, const std::vector<std::pair<UINT, QSize>>& buttons)
{
    QHBoxLayout* pRow = blue_tab_bar::RowOf(*this, nPage);
    if (!pRow)
        return;
    // A layout of its own keeps the buttons of a group 3 apart, while the entries of the row stand
    // 9 apart. The buttons pass to the page's widget once addLayout attaches the group.
    auto* pGroup = new QHBoxLayout();
    pGroup->setSpacing(3);
    pGroup->setContentsMargins(0, 0, 0, 0);
    for (const auto& [nCommand, size] : buttons)
        pGroup->addWidget(new CBVToolBtn(size, nCommand, this, nullptr, 0));
    pRow->addLayout(pGroup);
}

void CBlueTabBar::AddSeparator(UINT nPage)
{
    QHBoxLayout* pRow = blue_tab_bar::RowOf(*this, nPage);
    if (!pRow)
        return;
    auto* pHolder = new QWidget();
    auto* pLayout = new QHBoxLayout(pHolder);
    // A quarter of the button width on either side, in whole numbers: a width of 42 would give 10.
    const int nMargin = kBlueTabButtonSize.width() / 4;
    pLayout->setContentsMargins(nMargin, 0, nMargin, 0);
    auto* pLine = new QFrame(pHolder);
    pLine->setFrameShape(QFrame::VLine);
    pLine->setFrameShadow(QFrame::Plain);
    if (const res::CTheme* pTheme = res::GetCurrentTheme())
        pLine->setStyleSheet(pTheme->FrameStyleSheet(2, kBlueTabButtonSize.height()));
    pLayout->addWidget(pLine);
    pRow->addWidget(pHolder);
}

void CBlueTabBar::AddStretch(UINT nPage)
{
    // Takes up the spare width of the row and so pushes its neighbours aside.
    if (QHBoxLayout* pRow = blue_tab_bar::RowOf(*this, nPage))
        pRow->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
}

// A negative index appends, as in Qt's insertWidget. The layout gives the widget to the page; a
// null widget is ignored.
void CBlueTabBar::InsertWidget(UINT nPage, QWidget* pWidget, int nIndex)
{
    QHBoxLayout* pRow = blue_tab_bar::RowOf(*this, nPage);
    if (pRow && pWidget)
        pRow->insertWidget(nIndex, pWidget);
}

// Answers the place of the voice colour button in screen coordinates, or an empty rectangle when
// the current page has none. Among the item lists below, those for Note Editor and Tools contain
// that command.
CRect CBlueTabBar::GetVoiceButtonRect() const
{
    const CBVToolBtn* pButton = FindToolButton(GetCurrentPage(), blue_tab_bar::kVoiceColor);
    if (!pButton)
        return CRect(0, 0, 0, 0);
    return CRect(QRect(pButton->mapToGlobal(QPoint(0, 0)), pButton->size()));
}

// Updates the voice pictures on all six pages, so that a page switched to later already shows the
// right ones. Pages without such a button are passed over.
void CBlueTabBar::UpdateVoiceButtons(int nVoice, bool bMode)
{
    // 0 means that the colour pictures stay as they are, which happens for a voice outside 1 to 4.
    // Voice 1 uses the command's own pictures, and voice 3, for example, takes key 647907.
    int nColorKey = 0;
    switch (nVoice) {
    case 1:
        nColorKey = static_cast<int>(blue_tab_bar::kVoiceColor);
        break;
    case 2:
        nColorKey = 647906;
        break;
    case 3:
        nColorKey = 647907;
        break;
    case 4:
        nColorKey = 647908;
        break;
    default:
        break;
    }
    for (UINT nPage : blue_tab_bar::kPageBits) {
        if (CBVToolBtn* pVisibility = FindToolButton(nPage, blue_tab_bar::kVoiceVisibility)) {
            const UINT nKey = bMode ? blue_tab_bar::kVoiceVisibility : blue_tab_bar::kVoiceVisibilityOff;
            // Only the picture key changes. The command id stays, so the next search for
            // kVoiceVisibility still finds this button while it shows the "off" pictures.
            pVisibility->SetIconKey(static_cast<int>(nKey), pVisibility->GetIconVariant());
        }
        if (nColorKey == 0)
            continue;
        if (CBVToolBtn* pColor = FindToolButton(nPage, blue_tab_bar::kVoiceColor))
            pColor->SetIconKey(nColorKey, pColor->GetIconVariant());
    }
}

// ---------------------------------------------------------------------------

const std::vector<BlueTabItem>& BlueTabPageContents(UINT nPage)
{
    using K = BlueTabItem::Kind;
    // Short forms for the tables below: b makes a single button, g a pair of a button and its
    // drop-down button. Entries without a command carry zeros.
    auto b = [](UINT n) { return BlueTabItem{K::Button, n, 0}; };
    auto g = [](UINT n, UINT nDrop) { return BlueTabItem{K::Group, n, nDrop}; };
    const BlueTabItem sep{K::Separator, 0, 0};
    const BlueTabItem con{K::Console, 0, 0};
    const BlueTabItem str{K::Stretch, 0, 0};

    // The tables are built on the first call and live until the program ends, so callers may keep
    // the reference. All six lists end in a stretch, which keeps the buttons at the left of the
    // page.
    static const std::vector<BlueTabItem> kInputOutput{b(57601), b(57603), b(32867), b(32863), sep,
                                                      b(57600), b(32807), b(32808), sep,     b(64719),
                                                      sep,      con,      sep,      str};
    static const std::vector<BlueTabItem> kNoteEditor{
        b(57601), b(57603), sep,      b(33186), b(32855),           b(32872),           b(32935),
        b(32834), b(32836), b(33189), b(32839), sep,                g(57643, 34110),    g(57644, 34111),
        b(375),   b(33207), b(32807), b(32808), sep,                con,                sep,
        str};
    static const std::vector<BlueTabItem> kTools{
        b(57601), b(57603), sep,      b(33186), b(32855),        b(32872),        b(32935), b(33189), b(32839),
        b(32853), b(32946), b(63505), b(63506), g(57643, 34110),           g(57644, 34111), b(375),   b(32807), b(32808),
        sep,      con,      sep,      str};
    static const std::vector<BlueTabItem> kPlayback{
        b(57601), b(57603), sep,      b(33186),        b(32855),        b(32872), b(32935), b(22464),
        b(33174), sep,      b(33131), b(33133),        b(33132),        b(375),   g(57643, 34110),
        g(57644, 34111),    b(32807), b(32808),        b(32809),        sep,      con,      sep,
        str};
    // This list has no console entry, so FillBlueTabPage does not call makeConsole for the page.
    // The same holds for Print Preview.
    static const std::vector<BlueTabItem> kImageEditor{
        b(57601), b(57603), b(32867), b(32863), sep,      b(375),   b(32807),        b(32808),
        b(142),   b(143),   sep,      b(371),   b(32805), b(374),   b(32771),        b(365),
        b(373),   b(372),   b(33194), b(33173), b(34107), g(57643, 34110), g(57644, 34111), sep,
        str};
    static const std::vector<BlueTabItem> kPrintPreview{b(375), str};
    // Lets an unknown page answer a valid reference to an empty list.
    static const std::vector<BlueTabItem> kNone;

    switch (nPage) {
    case BlueTabInputOutput:
        return kInputOutput;
    case BlueTabNoteEditor:
        return kNoteEditor;
    case BlueTabTools:
        return kTools;
    case BlueTabPlayback:
        return kPlayback;
    case BlueTabImageEditor:
        return kImageEditor;
    case BlueTabPrintPreview:
        return kPrintPreview;
    default:
        return kNone;
    }
}

// Appends to what the page already holds, so it should run once per page; a second run would
// double the buttons. An unknown page is left alone.
void FillBlueTabPage(CBlueTabBar& bar, UINT nPage, const std::function<QWidget*(QWidget* pPage)>& makeConsole)
{
    QWidget* pPage = bar.GetPageWidget(nPage);
    if (!pPage)
        return;
    for (const BlueTabItem& item : BlueTabPageContents(nPage)) {
        switch (item.kind) {
        case BlueTabItem::Button:
            bar.AddToolButton(nPage, item.nCommand, kBlueTabButtonSize);
            break;
        case BlueTabItem::Group:
            // The main button comes first and its narrower companion follows, because the group
            // keeps the order of this list.
            bar.AddButtonGroup(nPage, {{item.nCommand, kBlueTabGroupButtonSize},
                                       {item.nDropDown, kBlueTabGroupDropDownSize}});
            break;
        case BlueTabItem::Separator:
            bar.AddSeparator(nPage);
            break;
        case BlueTabItem::Console:
            // Calling an empty std::function would throw, so a caller without a console can pass
            // none. A null console is skipped as well, and the separators around it remain.
            if (makeConsole) {
                if (QWidget* pConsole = makeConsole(pPage))
                    bar.InsertWidget(nPage, pConsole, -1);
            }
            break;
        case BlueTabItem::Stretch:
            bar.AddStretch(nPage);
            break;
        }
    }
}

} // namespace bv
