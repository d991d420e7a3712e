/*
 * Lets the user find a palette command by typing part of a descriptive key and run it from a popup
 * list. A static table of keys and command ids is translated once into entries; the model turns
 * each entry into a row with icon, texts and id, and the field attaches a completer that searches
 * the keys of those rows. Typing or gaining focus refreshes the popup, and choosing a row reads
 * its id, triggers the matching action and emits Activated. The command id is the thread through
 * it all: icon, texts and action are looked up by it.
 */
#include "ToolSearch.h"

#include "PaletteToolManager.h"

#include "AfxString.h"
#include "BVQtActionManager.h"
#include "CommandIcons.h"
#include "Themes.h"
#include "WinApi/ResourceImages.h"

#include "ui_CToolSearchWidget.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QCoreApplication>
#include <QEvent>
#include <QListView>

#include <iterator>
#include <mutex>

namespace bv {

namespace toolsearch_detail {

// One searchable phrase for a command. Ids need not be unique: 16416 is listed under both "palette
// accidental sharp" and "palette note accidental sharp", so either phrase finds it and a search
// for "accidental sharp" shows two rows. Code that looks a row up by id must therefore expect more
// than one match.
struct SearchKey
{
    // The untranslated source text. QT_TRANSLATE_NOOP only marks it for the translation tools and
    // leaves the literal as it is, which lets the table be constexpr. The same text is the lookup
    // key at run time, so changing its spelling detaches existing translations until they are
    // updated too.
    const char* pszKey;
    // Serves as the action's id, the string resource's id and the icon's id alike, so a wrong
    // number gives a row whose texts, picture and effect all belong to another command.
    UINT nID;
};

// The keys in the order the completion list shows them.
constexpr SearchKey kSearchKeys[] = {
    {QT_TRANSLATE_NOOP("CToolSearchModel", "palette accidental sharp"), 16416},
    {QT_TRANSLATE_NOOP("CToolSearchModel", "palette accidental sharp double"), 16417},
    {QT_TRANSLATE_NOOP("CToolSearchModel", "palette accidental flat"), 16418},
    {QT_TRANSLATE_NOOP("CToolSearchModel", "palette accidental flat double"), 16419},
    {QT_TRANSLATE_NOOP("CToolSearchModel", "palette accidental natural"), 16420},
    {QT_TRANSLATE_NOOP("CToolSearchModel", "palette accidental parethesis modifier"), 16421},
    {QT_TRANSLATE_NOOP("CToolSearchModel", "palette articulation legato"), 16436},
    {QT_TRANSLATE_NOOP("CToolSearchModel", "palette ex gruppetto"), 16548},
    {QT_TRANSLATE_NOOP("CToolSearchModel", "palette articulation fermata"), 16439},
    {QT_TRANSLATE_NOOP("CToolSearchModel", "palette articulation staccato"), 16434},
    {QT_TRANSLATE_NOOP("CToolSearchModel", "palette articulation portato"), 16435},
    {QT_TRANSLATE_NOOP("CToolSearchModel", "palette articulation accent"), 16437},
    {QT_TRANSLATE_NOOP("CToolSearchModel", "articulation accent invert"), 16438},
    {QT_TRANSLATE_NOOP("CToolSearchModel", "palette articulation trill"), 16440},
    {QT_TRANSLATE_NOOP("CToolSearchModel", "palette articulation mordent"), 16441},
    {QT_TRANSLATE_NOOP("CToolSearchModel", "palette articulation mordent invert"), 16442},
    {QT_TRANSLATE_NOOP("CToolSearchModel", "palette articulation tremolo1"), 16443},
    {QT_TRANSLATE_NOOP("CToolSearchModel", "palette articulation tremolo2"), 16444},
    {QT_TRANSLATE_NOOP("CToolSearchModel", "palette articulation tremolo3"), 16445},
    {QT_TRANSLATE_NOOP("CToolSearchModel", "palette articulation tremolo4"), 16446},
    {QT_TRANSLATE_NOOP("CToolSearchModel", "palette articulation alttremolo1"), 16564},
    {QT_TRANSLATE_NOOP("CToolSearchModel", "palette articulation alttremolo2"), 16565},
    {QT_TRANSLATE_NOOP("CToolSearchModel", "palette articulation alttremolo3"), 16566},
    {QT_TRANSLATE_NOOP("CToolSearchModel", "palette articulation alttremolo4"), 16567},
    {QT_TRANSLATE_NOOP("CToolSearchModel", "palette articulation arpeggio"), 16556},
    {QT_TRANSLATE_NOOP("CToolSearchModel", "palette articulation glissando"), 16557},
    {QT_TRANSLATE_NOOP("CToolSearchModel", "palette barline simple"), 16456},
    {QT_TRANSLATE_NOOP("CToolSearchModel", "palette barline double"), 16457},
    {QT_TRANSLATE_NOOP("CToolSearchModel", "palette barline repeat left"), 16459},
    {QT_TRANSLATE_NOOP("CToolSearchModel", "palette barline repeat right"), 16460},
    {QT_TRANSLATE_NOOP("CToolSearchModel", "palette barline repeat double"), 16461},
    {QT_TRANSLATE_NOOP("CToolSearchModel", "palette barline ending"), 16458},
    {QT_TRANSLATE_NOOP("CToolSearchModel", "palette repeat alt open"), 16468},
    {QT_TRANSLATE_NOOP("CToolSearchModel", "palette repeat alt close"), 16469},
    {QT_TRANSLATE_NOOP("CToolSearchModel", "palette ex rep measure"), 16473},
    {QT_TRANSLATE_NOOP("CToolSearchModel", "palette barline repeat da capo al segno"), 16465},
    {QT_TRANSLATE_NOOP("CToolSearchModel", "palette barline repeat da capo al fine"), 16463},
    {QT_TRANSLATE_NOOP("CToolSearchModel", "palette barline repeat ds al fine"), 16470},
    {QT_TRANSLATE_NOOP("CToolSearchModel", "palette barline repeat da capo al coda"), 16462},
    {QT_TRANSLATE_NOOP("CToolSearchModel", "palette barline repeat dal segno al coda"), 16464},
    {QT_TRANSLATE_NOOP("CToolSearchModel", "palette barline repeat dc"), 16559},
    {QT_TRANSLATE_NOOP("CToolSearchModel", "palette barline repeat ds"), 16560},
    {QT_TRANSLATE_NOOP("CToolSearchModel", "palette barline repeat segno"), 16467},
    {QT_TRANSLATE_NOOP("CToolSearchModel", "palette barline repeat fine"), 16466},
    {QT_TRANSLATE_NOOP("CToolSearchModel", "palette ex rep coda"), 16471},
    {QT_TRANSLATE_NOOP("CToolSearchModel", "palette rep to coda"), 16472},
    {QT_TRANSLATE_NOOP("CToolSearchModel", "palette clef treble"), 16447},
    {QT_TRANSLATE_NOOP("CToolSearchModel", "palette clef treble ottava alta"), 16452},
    {QT_TRANSLATE_NOOP("CToolSearchModel", "palette clef treble ottava bassa"), 16453},
    {QT_TRANSLATE_NOOP("CToolSearchModel", "palette clef bass"), 16448},
    {QT_TRANSLATE_NOOP("CToolSearchModel", "palette clef bass ottava alta"), 16454},
    {QT_TRANSLATE_NOOP("CToolSearchModel", "palette clef bass ottava bassa"), 16455},
    {QT_TRANSLATE_NOOP("CToolSearchModel", "palette clef soprano"), 16578},
    {QT_TRANSLATE_NOOP("CToolSearchModel", "palette clef mezzosoprano"), 16449},
    {QT_TRANSLATE_NOOP("CToolSearchModel", "palette clef alto"), 16450},
    {QT_TRANSLATE_NOOP("CToolSearchModel", "palette clef tenor"), 16451},
    {QT_TRANSLATE_NOOP("CToolSearchModel", "palette dynamic harpins left"), 16504},
    {QT_TRANSLATE_NOOP("CToolSearchModel", "palette dynamic harpins right"), 16505},
    {QT_TRANSLATE_NOOP("CToolSearchModel", "palette dynamic cresc"), 16506},
    {QT_TRANSLATE_NOOP("CToolSearchModel", "palette dynamic decresc"), 16507},
    {QT_TRANSLATE_NOOP("CToolSearchModel", "palette dynamic ffff"), 16555},
    {QT_TRANSLATE_NOOP("CToolSearchModel", "palette dynamic fff"), 16515},
    {QT_TRANSLATE_NOOP("CToolSearchModel", "palette dynamic ff"), 16514},
    {QT_TRANSLATE_NOOP("CToolSearchModel", "palette dynamic f"), 16513},
    {QT_TRANSLATE_NOOP("CToolSearchModel", "palette dynamic mf"), 16512},
    {QT_TRANSLATE_NOOP("CToolSearchModel", "palette dynamic fp"), 16558},
    {QT_TRANSLATE_NOOP("CToolSearchModel", "palette dynamic mp"), 16511},
    {QT_TRANSLATE_NOOP("CToolSearchModel", "palette dynamic p"), 16510},
    {QT_TRANSLATE_NOOP("CToolSearchModel", "palette dynamic pp"), 16509},
    {QT_TRANSLATE_NOOP("CToolSearchModel", "palette dynamic ppp"), 16508},
    {QT_TRANSLATE_NOOP("CToolSearchModel", "palette dynamic pppp"), 16554},
    {QT_TRANSLATE_NOOP("CToolSearchModel", "palette ex dyn sfp"), 16516},
    {QT_TRANSLATE_NOOP("CToolSearchModel", "palette ex dyn sfz"), 16517},
    {QT_TRANSLATE_NOOP("CToolSearchModel", "palette articulation expression"), 16563},
    {QT_TRANSLATE_NOOP("CToolSearchModel", "palette ex pedal multi v"), 16534},
    {QT_TRANSLATE_NOOP("CToolSearchModel", "palette ex pedal n"), 16535},
    {QT_TRANSLATE_NOOP("CToolSearchModel", "palette ex pedal ped"), 16532},
    {QT_TRANSLATE_NOOP("CToolSearchModel", "palette ex pedal aster"), 16533},
    {QT_TRANSLATE_NOOP("CToolSearchModel", "palette ex bowing up"), 16549},
    {QT_TRANSLATE_NOOP("CToolSearchModel", "palette ex bowing down"), 16550},
    {QT_TRANSLATE_NOOP("CToolSearchModel", "palette signature key"), 16482},
    {QT_TRANSLATE_NOOP("CToolSearchModel", "palette signature key sharp 1"), 16483},
    {QT_TRANSLATE_NOOP("CToolSearchModel", "palette signature key sharp 2"), 16484},
    {QT_TRANSLATE_NOOP("CToolSearchModel", "palette signature key sharp 3"), 16485},
    {QT_TRANSLATE_NOOP("CToolSearchModel", "palette signature key sharp 4"), 16486},
    {QT_TRANSLATE_NOOP("CToolSearchModel", "palette signature key sharp 5"), 16487},
    {QT_TRANSLATE_NOOP("CToolSearchModel", "palette signature key sharp 6"), 16488},
    {QT_TRANSLATE_NOOP("CToolSearchModel", "palette signature key sharp 7"), 16489},
    {QT_TRANSLATE_NOOP("CToolSearchModel", "palette signature key flat 1"), 16490},
    {QT_TRANSLATE_NOOP("CToolSearchModel", "palette signature key flat 2"), 16491},
    {QT_TRANSLATE_NOOP("CToolSearchModel", "palette signature key flat 3"), 16492},
    {QT_TRANSLATE_NOOP("CToolSearchModel", "palette signature key flat 4"), 16493},
    {QT_TRANSLATE_NOOP("CToolSearchModel", "palette signature key flat 5"), 16494},
    {QT_TRANSLATE_NOOP("CToolSearchModel", "palette signature key flat 6"), 16495},
    {QT_TRANSLATE_NOOP("CToolSearchModel", "palette signature key flat 7"), 16496},
    {QT_TRANSLATE_NOOP("CToolSearchModel", "palette note 2/1"), 16400},
    {QT_TRANSLATE_NOOP("CToolSearchModel", "palette note 1/1"), 16401},
    {QT_TRANSLATE_NOOP("CToolSearchModel", "palette note 1/2"), 16402},
    {QT_TRANSLATE_NOOP("CToolSearchModel", "palette note 1/4"), 16403},
    {QT_TRANSLATE_NOOP("CToolSearchModel", "palette note 1/8"), 16404},
    {QT_TRANSLATE_NOOP("CToolSearchModel", "palette note 1/16"), 16405},
    {QT_TRANSLATE_NOOP("CToolSearchModel", "palette note 1/32"), 16406},
    {QT_TRANSLATE_NOOP("CToolSearchModel", "palette note 1/64"), 16407},
    {QT_TRANSLATE_NOOP("CToolSearchModel", "palette note 1/128"), 16408},
    {QT_TRANSLATE_NOOP("CToolSearchModel", "palette note cluster"), 16409},
    {QT_TRANSLATE_NOOP("CToolSearchModel", "palette note tie"), 16414},
    {QT_TRANSLATE_NOOP("CToolSearchModel", "palette note tie multi"), 16415},
    {QT_TRANSLATE_NOOP("CToolSearchModel", "palette note dot"), 16432},
    {QT_TRANSLATE_NOOP("CToolSearchModel", "palette note dot double"), 16433},
    {QT_TRANSLATE_NOOP("CToolSearchModel", "palette note grace acciaccatura"), 16574},
    {QT_TRANSLATE_NOOP("CToolSearchModel", "palette note grace appoggiatura"), 16575},
    {QT_TRANSLATE_NOOP("CToolSearchModel", "palette note accidental sharp"), 16416},
    {QT_TRANSLATE_NOOP("CToolSearchModel", "palette accidental sharp double"), 16417},
    {QT_TRANSLATE_NOOP("CToolSearchModel", "palette note accidental flat"), 16418},
    {QT_TRANSLATE_NOOP("CToolSearchModel", "palette accidental flat double"), 16419},
    {QT_TRANSLATE_NOOP("CToolSearchModel", "palette note accidental natural"), 16420},
    {QT_TRANSLATE_NOOP("CToolSearchModel", "palette note beam right"), 16410},
    {QT_TRANSLATE_NOOP("CToolSearchModel", "palette note beam left"), 16412},
    {QT_TRANSLATE_NOOP("CToolSearchModel", "palette note beam middle"), 16411},
    {QT_TRANSLATE_NOOP("CToolSearchModel", "palette accidental parethesis modifier"), 16421},
    {QT_TRANSLATE_NOOP("CToolSearchModel", "palette ex ottava alto"), 16546},
    {QT_TRANSLATE_NOOP("CToolSearchModel", "palette ex ottava basso"), 16547},
    {QT_TRANSLATE_NOOP("CToolSearchModel", "palette rest 2/1"), 16422},
    {QT_TRANSLATE_NOOP("CToolSearchModel", "palette rest 1/1"), 16423},
    {QT_TRANSLATE_NOOP("CToolSearchModel", "palette rest 1/2"), 16424},
    {QT_TRANSLATE_NOOP("CToolSearchModel", "palette rest 1/4"), 16425},
    {QT_TRANSLATE_NOOP("CToolSearchModel", "palette rest 1/8"), 16426},
    {QT_TRANSLATE_NOOP("CToolSearchModel", "palette rest 1/16"), 16427},
    {QT_TRANSLATE_NOOP("CToolSearchModel", "palette rest 1/32"), 16428},
    {QT_TRANSLATE_NOOP("CToolSearchModel", "palette rest 1/64"), 16429},
    {QT_TRANSLATE_NOOP("CToolSearchModel", "palette rest 1/128"), 16430},
    {QT_TRANSLATE_NOOP("CToolSearchModel", "palette rest r/n"), 16431},
    {QT_TRANSLATE_NOOP("CToolSearchModel", "ex tempo mark"), 16528},
    {QT_TRANSLATE_NOOP("CToolSearchModel", "palette tempo lento"), 16518},
    {QT_TRANSLATE_NOOP("CToolSearchModel", "palette tempo largo"), 16519},
    {QT_TRANSLATE_NOOP("CToolSearchModel", "palette tempo adagio"), 16520},
    {QT_TRANSLATE_NOOP("CToolSearchModel", "palette tempo andante"), 16521},
    {QT_TRANSLATE_NOOP("CToolSearchModel", "palette tempo allegro"), 16522},
    {QT_TRANSLATE_NOOP("CToolSearchModel", "palette tempo allegretto"), 16523},
    {QT_TRANSLATE_NOOP("CToolSearchModel", "palette tempo presto"), 16524},
    {QT_TRANSLATE_NOOP("CToolSearchModel", "palette tempo prestissimo"), 16525},
    {QT_TRANSLATE_NOOP("CToolSearchModel", "palette tempo atempo"), 16562},
    {QT_TRANSLATE_NOOP("CToolSearchModel", "palette ex tempo accel"), 16527},
    {QT_TRANSLATE_NOOP("CToolSearchModel", "palette ex tempo decel"), 16552},
    {QT_TRANSLATE_NOOP("CToolSearchModel", "palette ex tempo rit"), 16526},
    {QT_TRANSLATE_NOOP("CToolSearchModel", "palette ex text"), 16529},
    {QT_TRANSLATE_NOOP("CToolSearchModel", "palette ex lyric"), 16530},
    {QT_TRANSLATE_NOOP("CToolSearchModel", "ex guitar chord"), 16531},
    {QT_TRANSLATE_NOOP("CToolSearchModel", "palette rehearsal text"), 16577},
    {QT_TRANSLATE_NOOP("CToolSearchModel", "palette ex breath"), 16551},
    {QT_TRANSLATE_NOOP("CToolSearchModel", "palette time signature c"), 16474},
    {QT_TRANSLATE_NOOP("CToolSearchModel", "palette time signature c/x"), 16475},
    {QT_TRANSLATE_NOOP("CToolSearchModel", "palette time signature 2/2"), 16476},
    {QT_TRANSLATE_NOOP("CToolSearchModel", "palette time signature 2/4"), 16477},
    {QT_TRANSLATE_NOOP("CToolSearchModel", "palette time signature 3/4"), 16478},
    {QT_TRANSLATE_NOOP("CToolSearchModel", "palette time signature 4/4"), 16479},
    {QT_TRANSLATE_NOOP("CToolSearchModel", "palette time signature 3/8"), 16480},
    {QT_TRANSLATE_NOOP("CToolSearchModel", "palette time signature 6/8"), 16481},
    {QT_TRANSLATE_NOOP("CToolSearchModel", "palette time signature custom"), 16497},
    {QT_TRANSLATE_NOOP("CToolSearchModel", "palette rhytmic group duplet 2/3"), 16498},
    {QT_TRANSLATE_NOOP("CToolSearchModel", "palette rhytmic group triplet 3/2"), 16499},
    {QT_TRANSLATE_NOOP("CToolSearchModel", "palette rhytmic group quartuplet 4/3"), 16500},
    {QT_TRANSLATE_NOOP("CToolSearchModel", "palette rhytmic group quintuplet 5/4"), 16501},
    {QT_TRANSLATE_NOOP("CToolSearchModel", "palette rhytmic group sextuplet 6/4"), 16502},
    {QT_TRANSLATE_NOOP("CToolSearchModel", "palette rhytmic group septuplet 7/4"), 16561},
    {QT_TRANSLATE_NOOP("CToolSearchModel", "palette rhytmic group custom n/m"), 16503},
};

// The palettes' icon set, in the 40-pixel pictures of the list.
constexpr int kIconSet = 1;

// The picture file of a command's state; empty when it has none.
QString PictureOf(UINT nID, int nState)
{
    // 0 stands for "no picture". The current theme is asked first, and the built-in table answers
    // only when there is no theme; a theme that returns 0 is not followed by a second try in the
    // table.
    int nImage = 0;
    if (const res::CTheme* pTheme = res::GetCurrentTheme())
        nImage = pTheme->GetCommandIcon(static_cast<int>(nID), nState, kIconSet, false);
    else
        nImage = res::CommandIconTable(static_cast<int>(nID), nState, kIconSet, false);
    // Both ways of having no picture, image 0 and a null path, end in an empty string, which is
    // what GetCommandIconSet tests for.
    const char* pszPath = nImage != 0 ? ResourceImagePath(nImage) : nullptr;
    return pszPath ? QString::fromUtf8(pszPath) : QString();
}

} // namespace toolsearch_detail

const std::vector<ToolSearchEntry>& BuildToolSearchEntries()
{
    // The first call fills the list and later calls return the same one. Threads arriving during
    // the first call wait until it is complete, so none sees a half-filled list.
    static std::once_flag s_once;
    static std::vector<ToolSearchEntry> s_entries;
    std::call_once(s_once, [] {
        s_entries.reserve(std::size(toolsearch_detail::kSearchKeys));
        // The translation happens now and is kept for the rest of the run: translators must be
        // installed before the first call, and a later change of language does not reach these
        // entries. The context has to equal the one in the table's markers, or the lookup falls
        // back to the source text.
        for (const auto& key : toolsearch_detail::kSearchKeys)
            s_entries.push_back({QCoreApplication::translate("CToolSearchModel", key.pszKey), key.nID});
    });
    // The list is static, so the reference stays valid after the call and callers need no copy.
    return s_entries;
}

std::pair<QString, QString> LoadCommandTexts(UINT nID)
{
    CString text;
    text.LoadString(nID);
    // A command without a string resource yields two empty strings, so its row has no visible text
    // but can still be found by its key.
    if (text.IsEmpty())
        return {};
    QString status;
    QString tooltip;
    // One resource string carries both texts. The order of the pair matters to the model, which
    // unpacks it as status first and tooltip second.
    SplitCommandPrompt(QString::fromUtf8(text.GetString()), status, tooltip);
    return {status, tooltip};
}

QIcon GetCommandIconSet(UINT nID)
{
    QIcon icon;
    // State 0 supplies the normal picture and state 3 the disabled one; each may be missing
    // independently of the other.
    const QString normal = toolsearch_detail::PictureOf(nID, 0);
    const QString disabled = toolsearch_detail::PictureOf(nID, 3);
    // The same files are registered for Off and On, so the row's picture does not depend on a
    // checked state.
    for (QIcon::State state : {QIcon::Off, QIcon::On}) {
        // Missing pictures are left out, not added as empty names. With only a normal picture Qt
        // derives the greyed look from it, and with neither the icon stays null.
        if (!normal.isEmpty())
            icon.addFile(normal, QSize(), QIcon::Normal, state);
        if (!disabled.isEmpty())
            icon.addFile(disabled, QSize(), QIcon::Disabled, state);
    }
    return icon;
}

// ---------------------------------------------------------------------------
// CToolSearchItem, CToolSearchModel

CToolSearchItem::CToolSearchItem(const QIcon& icon, const QString& text) : QStandardItem(icon, text) {}

CToolSearchItem::~CToolSearchItem()
{
    // The connected lambda holds a raw pointer to this item. An item is no QObject, so Qt cannot
    // drop the connection when the item dies; without this line, removing a row would leave the
    // action calling into a deleted item. Rows whose command has no action hold no connection,
    // hence the test.
    if (m_connection)
        QObject::disconnect(m_connection);
}

// Builds one row per entry, in table order, when the model is constructed. Nothing here adds rows
// later, so actions have to be registered with the action manager beforehand; a row made without
// its action is never linked to it afterwards.
CToolSearchModel::CToolSearchModel(QObject* pParent) : QStandardItemModel(pParent)
{
    BVQtActionManager* pCommands = BVQtActionManager::Instance();
    for (const ToolSearchEntry& entry : BuildToolSearchEntries()) {
        const auto [status, tooltip] = LoadCommandTexts(entry.nID);
        // The visible text is the command's status text, not the search key, so a typed word may
        // match a row without appearing in it.
        auto* pItem = new CToolSearchItem(GetCommandIconSet(entry.nID), status);
        pItem->setToolTip(tooltip);
        // The key goes under its own role, which the completer is told to search; the id under the
        // other role is what OnCompleterActivated reads back. Both roles must stay in step with
        // that code.
        pItem->setData(entry.key, kToolSearchKeyRole);
        pItem->setData(static_cast<int>(entry.nID), kToolSearchCommandRole);
        // Standard items are editable by default, which would let a user overwrite the row's text
        // in the list.
        pItem->setEditable(false);
        if (BVQtAction* pAction = pCommands->FindAction(static_cast<int>(entry.nID))) {
            // Each change of the action copies its enabled state to the row, so a command that
            // becomes unavailable is greyed in the list too. The model is the context object, so
            // Qt also ends the connection when the model is destroyed; the item keeps the handle
            // for the case where it goes first.
            pItem->SetConnection(QObject::connect(pAction, &QAction::changed, this,
                                                  [pItem, pAction]() { pItem->setEnabled(pAction->isEnabled()); }));
        }
        // The model owns the item from here on and deletes it with the row.
        appendRow(pItem);
    }
}

QSize BVQtActionItemDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    // Only the height is forced; the width still comes from the base class. 40 equals the grid and
    // icon size set in SetModel, so the three should be changed together.
    size.setHeight(40);
    return size;
}

// ---------------------------------------------------------------------------
// CToolSearchField

CToolSearchField::CToolSearchField(QWidget* pParent) : CToolSearchWidget(pParent)
{
    // The form object may be local: setupUi applies its settings to this widget and parents what
    // it creates to it, so nothing needs the form afterwards.
    Ui::CToolSearchWidget form;
    form.setupUi(this);
}

// No delete is needed for the completer, since it is a child of this field and Qt removes it along
// with its parent.
CToolSearchField::~CToolSearchField() = default;

void CToolSearchField::SetModel(QAbstractItemModel* pModel)
{
    CToolSearchWidget::SetModel(pModel);
    // A second call only swaps the model. Running the rest again would connect the signals twice,
    // so one choice in the list would trigger its command twice.
    if (m_pCompleter) {
        m_pCompleter->setModel(pModel);
        return;
    }
    m_pCompleter = new QCompleter(pModel, this);
    // Matches anywhere in the key, since most keys start with the word "palette" and a prefix
    // search would force the user to type it. With case ignored, "TRILL" finds "palette
    // articulation trill".
    m_pCompleter->setFilterMode(Qt::MatchContains);
    m_pCompleter->setCaseSensitivity(Qt::CaseInsensitive);
    m_pCompleter->setCompletionRole(kToolSearchKeyRole);
    // The completer is attached with setWidget and not with the line edit's own setCompleter. The
    // edit therefore neither drives it nor writes the chosen text into itself, and
    // UpdateCompletion has to set the prefix and open the popup.
    m_pCompleter->setWidget(this);
    // The default popup is a list view; the cast skips the sizing if it is ever another kind of
    // view.
    if (auto* pList = qobject_cast<QListView*>(m_pCompleter->popup())) {
        pList->setGridSize(QSize(40, 40));
        pList->setIconSize(QSize(40, 40));
        // A view does not take ownership of its delegate, so the list is made its parent to have
        // it deleted along with the list.
        pList->setItemDelegate(new BVQtActionItemDelegate(pList));
        // Lets the view measure one row and reuse the size for the others, which holds here
        // because the grid is fixed.
        pList->setUniformItemSizes(true);
    }
    QObject::connect(this, &QLineEdit::textChanged, this, [this]() { UpdateCompletion(); });
    // The signal also has a text overload. The index version is chosen because the row's command
    // id is needed, and the text alone could not tell apart two rows that read the same.
    QObject::connect(m_pCompleter, qOverload<const QModelIndex&>(&QCompleter::activated), this,
                     [this](const QModelIndex& index) { OnCompleterActivated(index); });
    // The field filters its own events so that eventFilter sees it gain focus.
    installEventFilter(this);
}

void CToolSearchField::UpdateCompletion()
{
    if (!m_pCompleter)
        return;
    // Set before the visibility test, so a hidden field still keeps the completer in step with its
    // text and only the popup is held back.
    m_pCompleter->setCompletionPrefix(text());
    if (!isVisible())
        return;
    m_pCompleter->complete();
    QAbstractItemView* pPopup = m_pCompleter->popup();
    // Preselects the first match so that Enter runs it without an arrow key. The index must come
    // from the completion model, which holds just the matches; row 0 of the source model would be
    // the table's first command whatever was typed. With no match there is no row to select.
    if (pPopup && m_pCompleter->completionCount() > 0)
        pPopup->setCurrentIndex(m_pCompleter->completionModel()->index(0, 0));
}

void CToolSearchField::OnCompleterActivated(const QModelIndex& index)
{
    // The index belongs to the completion model, which passes the roles of the underlying row
    // through, so the id can be read without mapping back.
    const QVariant id = index.data(kToolSearchCommandRole);
    // A row without a usable id ends here: no signal is sent and the field keeps its focus.
    if (!id.isValid() || id.isNull() || !id.canConvert<int>())
        return;
    // An id unknown to the action manager triggers nothing, yet the search still ends normally
    // with the signal and the loss of focus.
    if (BVQtAction* pAction = BVQtActionManager::Instance()->FindAction(id.toInt()))
        pAction->trigger();
    // Sent after the trigger, so listeners run once the command has been started. Focus is given
    // up last; when it comes back, eventFilter opens the list again.
    emit Activated();
    clearFocus();
}

bool CToolSearchField::eventFilter(QObject* pObject, QEvent* pEvent)
{
    // Returning to the field reopens the list for the text still in it. With an empty field the
    // prefix is empty, which matches every key, so the whole list is offered.
    if (pObject == this && pEvent->type() == QEvent::FocusIn)
        UpdateCompletion();
    // False passes the event on. The line edit needs its own focus handling, for instance to show
    // the cursor, and returning true would swallow it.
    return false;
}

void RegisterToolSearchField()
{
    // No field is created here; one is made each time the factory is called. The parent passed in
    // then owns the new field, so a caller that passes null has to delete it. Going through a
    // factory lets other code create the field knowing only the CToolSearchWidget base.
    SetToolSearchWidgetFactory([](QWidget* pParent) -> CToolSearchWidget* { return new CToolSearchField(pParent); });
}

} // namespace bv
