// The tool search: its table of keys, the model's rows, the completing
// field's matches, disabled entries, choosing an entry; and the German
// texts of the palettes' forms.
#include "PaletteFixture.h"

#include "ToolSearch.h"

#include "NeighbourServices.h"

#include "support/FormTexts.h"
#include "support/SourceTree.h"

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QCompleter>
#include <QDir>
#include <QFocusEvent>
#include <QSignalSpy>
#include <QTest>
#include <QTranslator>

#include <map>
#include <set>
#include <vector>

using namespace bv;

namespace {

// Pins the size, both ends and the id range of the table, so that an inserted, lost or moved entry
// shows up here even without the data file.
TEST(ToolSearchTable, KeysInTableOrder)
{
    const std::vector<ToolSearchEntry>& entries = BuildToolSearchEntries();
    ASSERT_EQ(entries.size(), 166u);
    // Comparing addresses shows that repeated calls hand out the same vector, so references to its
    // entries taken by different callers agree.
    EXPECT_EQ(&entries, &BuildToolSearchEntries()) << "built once";
    EXPECT_EQ(entries.front().key, QStringLiteral("palette accidental sharp"));
    EXPECT_EQ(entries.front().nID, 16416u);
    EXPECT_EQ(entries.back().key, QStringLiteral("palette rhytmic group custom n/m"));
    EXPECT_EQ(entries.back().nID, 16503u);

    std::vector<QString> others;
    std::map<UINT, int> uses;
    for (const ToolSearchEntry& entry : entries) {
        // Keys outside the "palette " group are collected in table order, which is why the
        // expected list below is compared as a sequence and not as a set.
        if (!entry.key.startsWith(QLatin1String("palette ")))
            others.push_back(entry.key);
        ++uses[entry.nID];
        EXPECT_TRUE(entry.nID >= 16400 && entry.nID <= 16579) << entry.key.toStdString();
    }
    EXPECT_EQ(others, (std::vector<QString>{"articulation accent invert", "ex tempo mark", "ex guitar chord"}));
    // No id may have more than two keys, and exactly six have two. With 166 entries that makes 160
    // different commands.
    std::set<UINT> twice;
    for (const auto& [nID, nUses] : uses) {
        EXPECT_LE(nUses, 2) << nID;
        if (nUses == 2)
            twice.insert(nID);
    }
    EXPECT_EQ(twice, (std::set<UINT>{16416, 16417, 16418, 16419, 16420, 16421}));
}

// tests/App/data/tool_search_keys.tsv, row by row: the English key and
// the command of every entry, in table order.
TEST(ToolSearchTable, EveryKeyMatchesTheCommittedTable)
{
    const std::vector<ToolSearchEntry>& entries = BuildToolSearchEntries();
    std::size_t nRow = 0;
    for (const QStringList& cells : bvtest::ReadDataTable("tests/App/data/tool_search_keys.tsv")) {
        // Both cells are read below, so a malformed row has to end the test here.
        ASSERT_EQ(cells.size(), 2) << cells.join(QLatin1Char('\t')).toStdString();
        // Keeps entries[nRow] in range when the file has more rows than the table.
        ASSERT_LT(nRow, entries.size());
        EXPECT_EQ(entries[nRow].key, cells[0]) << nRow;
        EXPECT_EQ(entries[nRow].nID, cells[1].toUInt()) << cells[0].toStdString();
        ++nRow;
    }
    // The loop alone would not notice a file that is shorter than the table.
    EXPECT_EQ(nRow, entries.size());
    EXPECT_EQ(nRow, 166u);
}

class ToolSearchTest : public bvtest::PaletteFixture
{
protected:
    void SetUp() override
    {
        PaletteFixture::SetUp();
        if (!Started())
            return;
        MakeFrame();
        // A child widget is visible only when its parent is, and the popup checks need a visible
        // field.
        m_pFrame->show();
        m_pField = new CToolSearchField(m_pFrame);
        m_pField->SetModel(m_pFrame->GetToolSearchModel());
        m_pField->setGeometry(10, 10, 250, 26);
        m_pField->show();
    }

    std::vector<UINT> Matches()
    {
        std::vector<UINT> ids;
        // The completion model holds just the rows that match the current text, so the ids come
        // back in the order the popup lists them.
        QAbstractItemModel* pMatches = m_pField->GetCompleter()->completionModel();
        for (int nRow = 0; nRow < pMatches->rowCount(); ++nRow)
            ids.push_back(pMatches->index(nRow, 0).data(kToolSearchCommandRole).toUInt());
        return ids;
    }

    CToolSearchField* m_pField = nullptr;
};

TEST_F(ToolSearchTest, ModelRowsFollowTheTable)
{
    CToolSearchModel* pModel = m_pFrame->GetToolSearchModel();
    // Repeated calls must return one and the same model, since the field and the tests each fetch
    // it for themselves.
    EXPECT_EQ(pModel, m_pFrame->GetToolSearchModel());
    const std::vector<ToolSearchEntry>& entries = BuildToolSearchEntries();
    ASSERT_EQ(pModel->rowCount(), static_cast<int>(entries.size()));
    for (int nRow = 0; nRow < pModel->rowCount(); ++nRow) {
        const QModelIndex index = pModel->index(nRow, 0);
        const ToolSearchEntry& entry = entries[static_cast<size_t>(nRow)];
        EXPECT_EQ(index.data(kToolSearchKeyRole).toString(), entry.key);
        EXPECT_EQ(index.data(kToolSearchCommandRole).toUInt(), entry.nID);
        // The command's status text is what the row displays, and its tool tip is passed through
        // unchanged. The English key is reachable only through its own role.
        const auto [status, tooltip] = LoadCommandTexts(entry.nID);
        EXPECT_EQ(index.data(Qt::DisplayRole).toString(), status) << entry.nID;
        EXPECT_EQ(index.data(Qt::ToolTipRole).toString(), tooltip) << entry.nID;
    }
    // "Note 1/4" with its key in the tool tip, and the palette picture.
    const QModelIndex note = pModel->index(98, 0);
    // Ties row 98 to its command first, so that a shifted table is reported as such and not as
    // wrong texts.
    ASSERT_EQ(note.data(kToolSearchCommandRole).toUInt(), 16403u);
    EXPECT_EQ(note.data(Qt::DisplayRole).toString(), QStringLiteral("Note 1/4"));
    EXPECT_EQ(note.data(Qt::ToolTipRole).toString(), QStringLiteral("Note 1/4 (3)"));
    EXPECT_FALSE(note.data(Qt::DecorationRole).value<QIcon>().isNull());
}

TEST_F(ToolSearchTest, TypedTextListsMatchingKeysFirstOneCurrent)
{
    // 16416 and 16417 stand at both ends because each has two keys that contain the word. The
    // search lists table entries, not distinct commands.
    const std::vector<UINT> sharp = {16416, 16417, 16483, 16484, 16485, 16486, 16487, 16488, 16489, 16416, 16417};
    for (const char* pszText : {"sharp", "SHARP", "ShArP"}) {
        SCOPED_TRACE(pszText);
        m_pField->setText(QString::fromLatin1(pszText));
        EXPECT_EQ(Matches(), sharp);
        QAbstractItemView* pPopup = m_pField->GetCompleter()->popup();
        EXPECT_TRUE(pPopup->isVisible());
        EXPECT_EQ(pPopup->currentIndex().row(), 0);
        // Emptying the field lets each spelling start from the same state.
        m_pField->setText(QString());
    }
    m_pField->setText(QStringLiteral("no such tool"));
    EXPECT_TRUE(Matches().empty());
}

TEST_F(ToolSearchTest, FocusedEmptyFieldListsEveryEntry)
{
    ASSERT_TRUE(m_pField->text().isEmpty());
    // The event is sent straight to the field, so the test does not depend on the platform
    // activating the window.
    QFocusEvent focusIn(QEvent::FocusIn, Qt::TabFocusReason);
    QCoreApplication::sendEvent(m_pField, &focusIn);
    EXPECT_EQ(Matches().size(), 166u);
    EXPECT_TRUE(m_pField->GetCompleter()->popup()->isVisible());
}

TEST_F(ToolSearchTest, EntriesFollowTheirCommandsEnabledState)
{
    CToolSearchModel* pModel = m_pFrame->GetToolSearchModel();
    // Looks up the first row with the id. A missing id is reported as a failure of its own,
    // because the returned false would satisfy an EXPECT_FALSE.
    auto enabled = [&](UINT nID) {
        for (int nRow = 0; nRow < pModel->rowCount(); ++nRow) {
            const QModelIndex index = pModel->index(nRow, 0);
            if (index.data(kToolSearchCommandRole).toUInt() == nID)
                return (pModel->flags(index) & Qt::ItemIsEnabled) != 0;
        }
        ADD_FAILURE() << nID;
        return false;
    };
    // The same row is read after each of the two triggers, first enabled and then disabled, which
    // shows that the model follows the action's present state.
    BVQtActionManager::Instance()->FindAction(16404)->trigger();
    EXPECT_TRUE(enabled(16410));
    BVQtActionManager::Instance()->FindAction(16402)->trigger();
    EXPECT_FALSE(enabled(16410)) << "the right beam is disabled with 1/2";
    EXPECT_TRUE(enabled(16402));

    // A disabled entry is not offered for choosing.
    m_pField->setText(QStringLiteral("beam right"));
    // The disabled entry still appears among the matches; only its enabled flag is gone, also when
    // read through the completer's model.
    ASSERT_EQ(Matches(), (std::vector<UINT>{16410}));
    QAbstractItemModel* pMatches = m_pField->GetCompleter()->completionModel();
    EXPECT_FALSE(pMatches->flags(pMatches->index(0, 0)) & Qt::ItemIsEnabled);
}

TEST_F(ToolSearchTest, ChoosingAnEntryRunsTheToolCommandAndDropsTheFocus)
{
    QSignalSpy activated(m_pField, &CToolSearchField::Activated);
    m_pFrame->activateWindow();
    // The field takes the focus here so that choosing an entry has a focus to drop.
    m_pField->setFocus();
    m_pField->setText(QStringLiteral("fermata"));
    ASSERT_EQ(Matches(), (std::vector<UINT>{16439}));
    // The key goes to the popup, where the only match is the current row.
    QTest::keyClick(m_pField->GetCompleter()->popup(), Qt::Key_Return);
    EXPECT_EQ(activated.count(), 1);
    EXPECT_EQ(Manager().GetCurrentTool(), 16439u);
    // The mask leaves out mode bits that may be set next to the exclusive ones.
    EXPECT_EQ(Manager().GetMode() & kExclusiveModes, kModeInsert);
    EXPECT_EQ(m_pFrame->GetPaletteSelectorDlg()->GetCategory(), 1) << "as the palette button does";
    EXPECT_FALSE(m_pField->hasFocus());

    // An index without a command id does nothing.
    m_pField->OnCompleterActivated(QModelIndex());
    EXPECT_EQ(activated.count(), 1);
}

TEST_F(ToolSearchTest, FieldFormAndStatusStripFactory)
{
    EXPECT_EQ(m_pField->objectName(), QStringLiteral("CToolSearchWidget"));
    EXPECT_EQ(m_pField->placeholderText(), QStringLiteral("Tool Search"));
    EXPECT_TRUE(m_pField->isClearButtonEnabled());
    // Matching runs on the key role and not on the displayed text. "sharp" therefore finds
    // "palette accidental sharp" whatever the row shows, and it may stand anywhere in the key.
    EXPECT_EQ(m_pField->GetCompleter()->completionRole(), kToolSearchKeyRole);
    EXPECT_EQ(m_pField->GetCompleter()->filterMode(), Qt::MatchContains);
    EXPECT_EQ(m_pField->GetCompleter()->caseSensitivity(), Qt::CaseInsensitive);

    // A second model only replaces the completer's model.
    QCompleter* pCompleter = m_pField->GetCompleter();
    CToolSearchModel other;
    m_pField->SetModel(&other);
    // The completer must stay the same object, since signal connections made to it would be lost
    // with a new one.
    EXPECT_EQ(m_pField->GetCompleter(), pCompleter);
    EXPECT_EQ(pCompleter->model(), &other);

    // The status strips get the completing field.
    QWidget parent;
    // The factory's return type is the base class, so the cast below is what tells the completing
    // field from a plain one.
    CToolSearchWidget* pBox = CreateToolSearchWidget(&parent);
    EXPECT_NE(qobject_cast<CToolSearchField*>(pBox), nullptr);
}

// Every text of the palettes' forms has a German translation in the form's
// own context.
TEST(PaletteForms, EveryFormTextHasAGermanTranslation)
{
    QTranslator translator;
    // The translations come from the build tree and the forms from the source tree, so the test
    // needs a build that has produced the .qm file.
    ASSERT_TRUE(translator.load(bv::test::BuildPath("Source/Brevisto4/translations/Brevisto_de.qm")));
    const QDir forms(bv::test::SourcePath("Source/Score/Pagging/Forms"));
    const QStringList files = forms.entryList({"*.ui"}, QDir::Files, QDir::Name);
    // Without a fixed count a wrong directory would give an empty list and the test would pass
    // without checking anything.
    EXPECT_EQ(files.size(), 6);
    int nTexts = 0;
    for (const QString& name : files) {
        for (const bv::test::FormText& t : bv::test::ReadFormTexts(forms.filePath(name))) {
            ++nTexts;
            // QTranslator returns an empty string when the context has no translation for the
            // text. A translation that equals the English text passes.
            EXPECT_FALSE(translator.translate(t.context.toUtf8().constData(), t.text.toUtf8().constData()).isEmpty())
                << name.toStdString() << ": \"" << t.text.toStdString() << "\"";
        }
    }
    // The total guards against a reader that finds no texts, or too few, in a form.
    EXPECT_EQ(nTexts, 26);
}

} // namespace
