/*
 * Keeps the process-wide hooks through which the window layer reaches the score code above it: a
 * services pointer, two widget factories and a word of request bits. The services and factory
 * setters swap the new value in and hand back the old one, so a caller can restore it later.
 * Document calls are forwarded only when both services and document are non-null. Widget creation
 * tries the registered factory first and falls back to a default widget. The request word is
 * atomic; one call sets its Go To bits and another consumes them.
 */
#include "NeighbourServices.h"

#include "BVQtActionManager.h"

#include <QAbstractItemModel>
#include <QToolButton>

#include <atomic>
#include <utility>

namespace bv {

namespace neighbour_detail {

IScoreDocumentServices* g_pScoreDocServices = nullptr;
std::atomic<UINT> g_requestWord{0};

// A function-local static is built on first use, so a registration made during another file's
// static initialisation still finds a constructed object.
ToolButtonFactory& toolButtonFactory()
{
    static ToolButtonFactory s_factory;
    return s_factory;
}

ToolSearchWidgetFactory& searchWidgetFactory()
{
    static ToolSearchWidgetFactory s_factory;
    return s_factory;
}

QToolButton* defaultToolButton(const QSize& size, UINT nID, QWidget* pParent)
{
    auto* pButton = new QToolButton(pParent);
    pButton->setFixedSize(size);
    pButton->setProperty("BVCommandID", static_cast<int>(nID));
    // The button is also the connection's context, so the connection ends with it. The action is
    // looked up at each click: one registered after the button was made is found, and an unknown
    // id does nothing.
    QObject::connect(pButton, &QToolButton::clicked, pButton, [nID] {
        if (BVQtAction* pAction = BVQtActionManager::Instance()->FindAction(static_cast<int>(nID)))
            pAction->trigger();
    });
    return pButton;
}

} // namespace neighbour_detail

IScoreDocumentServices* SetScoreDocumentServices(IScoreDocumentServices* pServices)
{
    return std::exchange(neighbour_detail::g_pScoreDocServices, pServices);
}

IScoreDocumentServices* GetScoreDocumentServices()
{
    return neighbour_detail::g_pScoreDocServices;
}

IOperationHistory* GetDocumentOperationHistory(CDocument* pDoc)
{
    IScoreDocumentServices* pServices = neighbour_detail::g_pScoreDocServices;
    return (pServices && pDoc) ? pServices->GetOperationHistory(pDoc) : nullptr;
}

BOOL DocumentHasOwnScore(CDocument* pDoc)
{
    IScoreDocumentServices* pServices = neighbour_detail::g_pScoreDocServices;
    return (pServices && pDoc && pServices->HasOwnScore(pDoc)) ? TRUE : FALSE;
}

void RepaginateDocumentScore(CDocument* pDoc)
{
    if (IScoreDocumentServices* pServices = neighbour_detail::g_pScoreDocServices; pServices && pDoc)
        pServices->RepaginateScore(pDoc);
}

ToolButtonFactory SetToolButtonFactory(ToolButtonFactory factory)
{
    return std::exchange(neighbour_detail::toolButtonFactory(), std::move(factory));
}

QToolButton* CreateCommandToolButton(const QSize& size, UINT nID, QWidget* pParent, CMenu* pMenu, int nFlags)
{
    const ToolButtonFactory& factory = neighbour_detail::toolButtonFactory();
    if (factory) {
        if (QToolButton* pButton = factory(size, nID, pParent, pMenu, nFlags))
            return pButton;
    }
    // Reached without a factory or when it answers null; pMenu and nFlags have no effect on this
    // button.
    return neighbour_detail::defaultToolButton(size, nID, pParent);
}

CToolSearchWidget::CToolSearchWidget(QWidget* pParent) : QLineEdit(pParent) {}

CToolSearchWidget::~CToolSearchWidget() = default;

void CToolSearchWidget::SetModel(QAbstractItemModel* pModel)
{
    m_pModel = pModel;
}

QString CToolSearchWidget::GetText() const
{
    return text();
}

void CToolSearchWidget::SetText(const QString& text)
{
    setText(text);
}

void CToolSearchWidget::FocusAndSelectAll()
{
    setFocus(Qt::OtherFocusReason);
    selectAll();
}

ToolSearchWidgetFactory SetToolSearchWidgetFactory(ToolSearchWidgetFactory factory)
{
    return std::exchange(neighbour_detail::searchWidgetFactory(), std::move(factory));
}

CToolSearchWidget* CreateToolSearchWidget(QWidget* pParent)
{
    const ToolSearchWidgetFactory& factory = neighbour_detail::searchWidgetFactory();
    if (factory) {
        if (CToolSearchWidget* pWidget = factory(pParent))
            return pWidget;
    }
    return new CToolSearchWidget(pParent);
}

UINT GetAppRequestWord()
{
    return neighbour_detail::g_requestWord.load();
}

void SetAppRequestWord(UINT nWord)
{
    neighbour_detail::g_requestWord.store(nWord);
}

void SetGoToRequest(UINT nBits)
{
    UINT word = neighbour_detail::g_requestWord.load();
    // A failed exchange reloads word, so bits outside the mask changed meanwhile by another thread
    // survive. With word 0x205 and nBits 0x300 the result is 0x305.
    while (!neighbour_detail::g_requestWord.compare_exchange_weak(
        word, (word & ~BV_REQUEST_GOTO_MASK) | (nBits & BV_REQUEST_GOTO_MASK))) {
    }
}

int TakeGoToRequestMode()
{
    UINT word = neighbour_detail::g_requestWord.load();
    do {
        // Tested again after each failed exchange, since another caller may have consumed the
        // bits; one request is thus answered once.
        if (!(word & BV_REQUEST_GOTO_MASK))
            return -1;
    } while (!neighbour_detail::g_requestWord.compare_exchange_weak(word, word & ~BV_REQUEST_GOTO_MASK));
    // A successful exchange leaves word at its value before the clearing, so the bits can still be
    // read here: 0x200 gives 1 and 0x300 gives 2.
    return static_cast<int>((word >> 8) & 3) - 1;
}

} // namespace bv
