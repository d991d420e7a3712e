// The drum-track dialogs run for real (offscreen) and answered by hooks:
// the style list of "Automatic Drum Track" and "Generate Automatic
// Drumtrack Pattern" with its messages.
#include "ConversionTestSupport.h"

#include "AfxGlobals.h"
#include "MIDI/Conversion/DrumTrackDialogs.h"
#include "MIDI/MidiTestSupport.h"
#include "ResourceStrings.h"
#include "WinApi/WindowFunctions.h"
#include "support/FormTexts.h"
#include "support/MessageMapListing.h"
#include "support/ScopedGuiApp.h"
#include "support/SourceTree.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTranslator>

#include <functional>
#include <string>
#include <vector>

namespace drumtrackdialogstest {

using namespace bv;

std::vector<UINT> g_messages;
int g_nBoxAnswer = IDYES;

int RecordBox(LPCSTR, UINT, UINT nHelpId)
{
    g_messages.push_back(nHelpId);
    return g_nBoxAnswer;
}

template <class W>
W* Child(CDialog& dialog, const char* pszName)
{
    W* pWidget = dialog.GetDialogWidget()->findChild<W*>(pszName);
    EXPECT_NE(pWidget, nullptr) << pszName;
    return pWidget;
}

void Click(CDialog& dialog, const char* pszName)
{
    Child<QAbstractButton>(dialog, pszName)->click();
}

void Press(CDialog& dialog, QDialogButtonBox::StandardButton which)
{
    Child<QDialogButtonBox>(dialog, "buttonBox")->button(which)->click();
}

// The user's style folder in a temporary data folder; the modal dialogs and
// message boxes answered by the test.
class DrumDialogsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        res::RegisterResourceStringTable();
        ASSERT_TRUE(m_home.isValid());
        m_oldHome = qgetenv("XDG_DATA_HOME");
        qputenv("XDG_DATA_HOME", m_home.path().toUtf8());
        m_userFolder = QString::fromUtf8(GetDrumStyleFolder(1).GetString());
        g_messages.clear();
        g_nBoxAnswer = IDYES;
        m_oldBox = AfxGetMessageBoxHandler();
        AfxSetMessageBoxHandler(&RecordBox);
        m_oldHook = SetDoModalAnswerHook([this](CDialog& dialog) {
            ASSERT_FALSE(m_answers.empty()) << "unexpected dialog";
            auto answer = m_answers.front();
            m_answers.erase(m_answers.begin());
            answer(dialog);
        });
    }
    void TearDown() override
    {
        SetDoModalAnswerHook(m_oldHook);
        AfxSetMessageBoxHandler(m_oldBox);
        qputenv("XDG_DATA_HOME", m_oldHome);
        EXPECT_TRUE(m_answers.empty()) << "a dialog did not come";
    }

    QString UserFile(const QString& name) const { return m_userFolder + "/" + name + ".bvd"; }

    bvtest::ScopedGuiApp m_app;
    QTemporaryDir m_home;
    QByteArray m_oldHome;
    QString m_userFolder;
    AfxMessageBoxHandler m_oldBox = nullptr;
    DoModalAnswerHook m_oldHook;
    std::vector<std::function<void(CDialog&)>> m_answers;
};

// ---------------------------------------------------------------------------
// Generate Automatic Drumtrack Pattern

// One part of six 4/4 systems (480 ticks) with a drum track: a bass drum on
// beat 1 and a snare on the second half of beat 2 in every measure, and a
// piano note in measure 3.
class CreateDialogTest : public DrumDialogsTest
{
protected:
    CreateDialogTest() : m_doc(1, 6, 2) {}

    void SetUp() override
    {
        DrumDialogsTest::SetUp();
        CMidiInstrument* pDrums = m_doc.Instruments().GetPercussionInstrument();
        ASSERT_NE(pDrums, nullptr);
        CMidiTrack* pTrack = m_doc.Midi().GetPart(0)->GetTrack(1);
        for (int m = 0; m < 6; ++m) {
            AddNote(pTrack->GetMeasure(m), 36 + m, 0, 60, pDrums);
            AddNote(pTrack->GetMeasure(m), 38, 180, 60, pDrums);
        }
        AddNote(pTrack->GetMeasure(2), 60, 240, 120, nullptr);
    }

    void AddNote(CMidiMeasure* pMeasure, int nKey, int nOffset, int nDuration, CMidiInstrument* pInstrument)
    {
        auto* pNote = new CMidiNote(m_doc.Midi().NextObjectId(), nKey, 100, nOffset, nDuration);
        pNote->SetInstrument(pInstrument);
        pMeasure->AddEvent(pNote);
    }

    // Runs the dialog with the fields set and "Generate >>>" pressed, then
    // Cancel when it stayed open.
    INT_PTR Generate(const char* pszName, int nFirst, int nLength)
    {
        m_answers.push_back([=](CDialog& dialog) {
            Child<QLineEdit>(dialog, "lineEditName")->setText(QString::fromUtf8(pszName));
            Child<QComboBox>(dialog, "comboBoxStyle")->setCurrentIndex(9);
            Child<QSpinBox>(dialog, "spinBoxBegMeasure")->setValue(nFirst);
            Child<QSpinBox>(dialog, "spinBoxLength")->setValue(nLength);
            Click(dialog, "btnGenerate");
            if (dialog.GetEndCode() != IDOK)
                Press(dialog, QDialogButtonBox::Cancel);
        });
        CDrumTrackCreateDialog dialog(&m_doc.Midi());
        return dialog.DoModal();
    }

    miditest::MidiModelFixtureDoc m_doc;
};

TEST_F(CreateDialogTest, MeasuresThreeToFourBecomePatternMeasuresZeroAndOne)
{
    ASSERT_EQ(Generate("Made", 3, 2), IDOK);
    EXPECT_TRUE(g_messages.empty());
    ASSERT_TRUE(QFile::exists(UserFile("Made")));
    CDrumData style;
    style.SetName("Made");
    ASSERT_TRUE(style.Load(true));
    EXPECT_EQ(style.GetCategory(), 9);
    EXPECT_EQ(style.GetBeats(), 4);
    EXPECT_GE(style.GetMeasures(), 2);
    // Bass drums 38 and 39 of measures 3 and 4, each with its snare on the
    // second half of beat 2; the piano note is left out.
    std::vector<std::string> events;
    for (const DrumPatternEvent& e : style.GetEvents())
        events.push_back(std::to_string(e.measure) + ":" + std::to_string(e.beat) + "." +
                         std::to_string(e.position) + ":" + std::to_string(e.key) + ":" + std::to_string(e.duration));
    EXPECT_EQ(events, (std::vector<std::string>{"0:0.0:38:500", "0:1.500:38:500", "1:0.0:39:500",
                                                "1:1.500:38:500"}));
}

TEST_F(CreateDialogTest, TheDialogOpensWithTheTracksAllAndTheCategories)
{
    m_answers.push_back([](CDialog& dialog) {
        EXPECT_EQ(dialog.GetDialogWidget()->windowTitle(), QStringLiteral("Generate Automatic Drumtrack Pattern"));
        auto* pTracks = Child<QComboBox>(dialog, "comboBoxTrack");
        EXPECT_EQ(pTracks->count(), 3) << "two tracks and All";
        EXPECT_EQ(pTracks->currentText(), QStringLiteral("All"));
        auto* pStyles = Child<QComboBox>(dialog, "comboBoxStyle");
        EXPECT_EQ(pStyles->count(), 24);
        EXPECT_EQ(pStyles->currentIndex(), 5);
        EXPECT_EQ(Child<QLineEdit>(dialog, "lineEditName")->text(), QStringLiteral("Mine"));
        // The first measure stays within the six measures, the length within
        // what is left after it.
        auto* pFirst = Child<QSpinBox>(dialog, "spinBoxBegMeasure");
        auto* pLength = Child<QSpinBox>(dialog, "spinBoxLength");
        EXPECT_EQ(pFirst->maximum(), 6);
        EXPECT_EQ(pLength->value(), 4);
        pFirst->setValue(5);
        EXPECT_EQ(pLength->maximum(), 2);
        EXPECT_EQ(pLength->value(), 2);
        Press(dialog, QDialogButtonBox::Cancel);
    });
    CDrumTrackCreateDialog dialog(&m_doc.Midi());
    dialog.m_strName = "Mine";
    dialog.m_nCategory = 5;
    dialog.m_nLength = 4;
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
}

TEST_F(CreateDialogTest, MessagesKeepTheDialogOpen)
{
    struct Case
    {
        const char* name;
        int first;
        int answer;
        std::vector<UINT> messages;
        INT_PTR result;
    };
    ASSERT_EQ(Generate("Old", 1, 1), IDOK);
    const Case cases[] = {
        {"", 1, IDYES, {61467}, IDCANCEL},
        // A name that is no file name is refused like an empty one.
        {"../Escape", 1, IDYES, {61467}, IDCANCEL},
        {"Old", 1, IDNO, {61468}, IDCANCEL},
        {"Old", 2, IDYES, {61468}, IDOK},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_messages.clear();
        g_nBoxAnswer = c.answer;
        EXPECT_EQ(Generate(c.name, c.first, 1), c.result);
        EXPECT_EQ(g_messages, c.messages);
    }
    EXPECT_FALSE(QFile::exists(m_home.path() + "/Escape.bvd"));
    CDrumData old;
    old.SetName("Old");
    ASSERT_TRUE(old.Load(true));
    ASSERT_FALSE(old.GetEvents().empty());
    EXPECT_EQ(old.GetEvents().front().key, 37) << "overwritten from measure 2";

    // A range without percussion notes: 61469.
    CMidiTrack* pTrack = m_doc.Midi().GetPart(0)->GetTrack(1);
    pTrack->GetMeasure(5)->DeleteAllEvents(true);
    g_messages.clear();
    EXPECT_EQ(Generate("Empty", 6, 1), IDCANCEL);
    EXPECT_EQ(g_messages, std::vector<UINT>{61469});
    EXPECT_FALSE(QFile::exists(UserFile("Empty")));
}

// ---------------------------------------------------------------------------
// Automatic Drum Track

class SelectDialogTest : public DrumDialogsTest
{
protected:
    void SetUp() override
    {
        DrumDialogsTest::SetUp();
        RegisterScoreModelClasses();
        m_pFirst = scoretest::MakePart(m_doc, 1, 3);
        m_pSecond = scoretest::MakePart(m_doc, 1, 3);
    }

    static QStringList Labels(CDialog& dialog)
    {
        QStringList labels;
        auto* pList = Child<QListWidget>(dialog, "listWidgetSelected");
        for (int i = 0; i < pList->count(); ++i)
            labels << pList->item(i)->text();
        return labels;
    }

    static void SelectStyle(CDialog& dialog, const QString& name)
    {
        auto* pTable = Child<QTableWidget>(dialog, "tableWidgetDrum");
        const QList<QTableWidgetItem*> found = pTable->findItems(name, Qt::MatchExactly);
        ASSERT_FALSE(found.isEmpty()) << name.toStdString();
        pTable->selectRow(found.front()->row());
    }

    static void InsertAt(CDialog& dialog, const QString& name, int nMeasure)
    {
        SelectStyle(dialog, name);
        Child<QSpinBox>(dialog, "spinBoxMeasureNo")->setValue(nMeasure);
        Click(dialog, "btnInsert");
    }

    scoretest::TestScoreDocument m_doc;
    CPart* m_pFirst = nullptr;
    CPart* m_pSecond = nullptr;
};

TEST_F(SelectDialogTest, InsertInsertSilentsAndSwapEditTheList)
{
    m_answers.push_back([](CDialog& dialog) {
        EXPECT_EQ(dialog.GetDialogWidget()->windowTitle(), QStringLiteral("Automatic Drum Track"));
        EXPECT_TRUE(Child<QPushButton>(dialog, "btnNewPattern")->isHidden());
        InsertAt(dialog, "Straight 8ths", 1);
        EXPECT_EQ(Labels(dialog), QStringList{"  1 - ...\tStraight 8ths"});
        InsertAt(dialog, "Click 3_4", 5);
        EXPECT_EQ(Labels(dialog), (QStringList{"  1 - 4  \tStraight 8ths", "  5 - ...\tClick 3_4"}));
        Child<QSpinBox>(dialog, "spinBoxMeasureNo")->setValue(9);
        Click(dialog, "btnInsertSilents");
        EXPECT_EQ(Labels(dialog),
                  (QStringList{"  1 - 4  \tStraight 8ths", "  5 - 8  \tClick 3_4", "  9 - ...\t"}));

        // Swap with next on the first: the ranges trade, the selection follows.
        auto* pList = Child<QListWidget>(dialog, "listWidgetSelected");
        pList->setCurrentRow(0);
        EXPECT_FALSE(Child<QPushButton>(dialog, "btnSwapPrev")->isEnabled());
        EXPECT_EQ(Child<QSpinBox>(dialog, "spinBoxEnd")->value(), 4);
        Click(dialog, "btnSwapNext");
        EXPECT_EQ(Labels(dialog).mid(0, 2), (QStringList{"  1 - 4  \tClick 3_4", "  5 - 8  \tStraight 8ths"}));
        EXPECT_EQ(pList->currentRow(), 1);
        EXPECT_EQ(Child<QSpinBox>(dialog, "spinBoxBegin")->value(), 5);
        EXPECT_TRUE(Child<QPushButton>(dialog, "btnSwapPrev")->isEnabled());
        Press(dialog, QDialogButtonBox::Ok);
    });
    CSelectAutoDrumPtrn dialog(&m_doc.Score());
    ASSERT_EQ(dialog.DoModal(), IDOK);
    ASSERT_EQ(dialog.m_list.GetCount(), 3);
    EXPECT_STREQ(dialog.m_list.GetEntry(0).GetName().GetString(), "Click 3_4");
    EXPECT_TRUE(dialog.m_list.GetEntry(0).HasEvents());
    EXPECT_EQ(dialog.m_list.GetEntry(1).lastMeasure, 7);
    EXPECT_EQ(dialog.m_pTargetPart, m_pFirst) << "no drum part yet: the first part";
}

TEST_F(SelectDialogTest, BeginAndEndMoveTheChosenEntryAndItsNeighbour)
{
    DrumTrackStyleList list;
    list.AddStyle("Straight 8ths", 0);
    list.AddStyle("Click 3_4", 4);
    m_doc.Score().SetDrumTrackStyles(&list, m_pSecond);
    m_answers.push_back([](CDialog& dialog) {
        auto* pList = Child<QListWidget>(dialog, "listWidgetSelected");
        EXPECT_EQ(pList->count(), 2);
        pList->setCurrentRow(0);
        Child<QSpinBox>(dialog, "spinBoxEnd")->setValue(6);
        EXPECT_EQ(Labels(dialog), (QStringList{"  1 - 6  \tStraight 8ths", "  7 - ...\tClick 3_4"}));
        pList->setCurrentRow(1);
        EXPECT_TRUE(Child<QSpinBox>(dialog, "spinBoxEnd")->isHidden()) << "open end";
        Child<QSpinBox>(dialog, "spinBoxBegin")->setValue(3);
        EXPECT_EQ(Labels(dialog), (QStringList{"  1 - 2  \tStraight 8ths", "  3 - ...\tClick 3_4"}));
        EXPECT_EQ(pList->currentRow(), 1);
        // The part box names the parts and chooses the target.
        auto* pParts = Child<QComboBox>(dialog, "comboBoxPart");
        EXPECT_EQ(pParts->currentIndex(), 1);
        EXPECT_EQ(pParts->itemText(0), QStringLiteral("1"));
        pParts->setCurrentIndex(0);
        Press(dialog, QDialogButtonBox::Ok);
    });
    CSelectAutoDrumPtrn dialog(&m_doc.Score());
    ASSERT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(dialog.m_list.GetEntry(1).firstMeasure, 2);
    EXPECT_EQ(dialog.m_pTargetPart, m_pFirst);
    EXPECT_EQ(m_doc.Score().GetDrumTrackStyles(), list) << "the score keeps its list until the caller applies";
}

TEST_F(SelectDialogTest, CloneModifyAndDeleteWorkOnUserStyles)
{
    m_answers.push_back([this](CDialog& dialog) {
        auto* pTable = Child<QTableWidget>(dialog, "tableWidgetDrum");
        const int nBuiltIn = pTable->rowCount();
        EXPECT_EQ(nBuiltIn, 104);
        // More beats first.
        EXPECT_EQ(pTable->item(0, 2)->text(), QStringLiteral("6"));
        SelectStyle(dialog, "Straight 8ths");
        EXPECT_FALSE(Child<QPushButton>(dialog, "btnModify")->isEnabled()) << "built-in";
        m_answers.push_back([](CDialog& ask) {
            EXPECT_EQ(ask.GetDialogWidget()->windowTitle(), QStringLiteral("New pattern name"));
            Child<QLineEdit>(ask, "lineEditName")->setText("My 8ths");
            Press(ask, QDialogButtonBox::Ok);
        });
        Click(dialog, "btnClone");
        EXPECT_TRUE(QFile::exists(UserFile("My 8ths")));
        EXPECT_EQ(pTable->rowCount(), nBuiltIn + 1);

        // A path as name copies nothing and lists nothing.
        m_answers.push_back([](CDialog& ask) {
            Child<QLineEdit>(ask, "lineEditName")->setText("../x");
            Press(ask, QDialogButtonBox::Ok);
        });
        Click(dialog, "btnClone");
        EXPECT_EQ(pTable->rowCount(), nBuiltIn + 1);
        EXPECT_EQ(QDir(m_userFolder).entryList({"*.bvd"}).size(), 1);

        SelectStyle(dialog, "My 8ths");
        EXPECT_TRUE(Child<QPushButton>(dialog, "btnDelete")->isEnabled());
        Child<QSpinBox>(dialog, "spinBoxMeasureNo")->setValue(3);
        Click(dialog, "btnModify");
    });
    CSelectAutoDrumPtrn dialog(&m_doc.Score());
    ASSERT_EQ(dialog.DoModal(), kDrumAnswerModify);
    EXPECT_STREQ(dialog.m_pattern.GetName().GetString(), "My 8ths");
    EXPECT_EQ(dialog.m_pattern.firstMeasure, 2);
    CDrumData builtIn;
    builtIn.SetName("Straight 8ths");
    ASSERT_TRUE(builtIn.Load(true));
    EXPECT_EQ(dialog.m_pattern.GetEvents(), builtIn.GetEvents());

    m_answers.push_back([this](CDialog& dialog) {
        auto* pTable = Child<QTableWidget>(dialog, "tableWidgetDrum");
        EXPECT_EQ(pTable->rowCount(), 105);
        SelectStyle(dialog, "My 8ths");
        Click(dialog, "btnDelete");
        EXPECT_EQ(pTable->rowCount(), 104);
        EXPECT_FALSE(QFile::exists(UserFile("My 8ths")));
        Press(dialog, QDialogButtonBox::Cancel);
    });
    CSelectAutoDrumPtrn again(&m_doc.Score());
    EXPECT_EQ(again.DoModal(), IDCANCEL);
}

TEST(DrumDialogForms, EveryTextHasAGermanTranslationInItsFormsContext)
{
    QTranslator translator;
    ASSERT_TRUE(translator.load(bv::test::BuildPath("Source/Brevisto4/translations/Brevisto_de.qm")));
    for (const char* pszForm : {"CSelectAutoDrumPtrn", "CDrumTrackCreateDialog", "CNewPatternNameDlg"}) {
        const auto texts = bv::test::ReadFormTexts(
            bv::test::SourcePath((std::string("Source/MIDI/Conversion/Forms/") + pszForm + ".ui").c_str()));
        for (const bv::test::FormText& t : texts) {
            EXPECT_EQ(t.context, QLatin1String(pszForm));
            EXPECT_FALSE(translator.translate(pszForm, t.text.toUtf8().constData()).isEmpty())
                << pszForm << ": " << t.text.toStdString();
        }
        EXPECT_GT(texts.size(), 1u) << pszForm;
    }
}

// The dialogs' maps against the committed listing: the create dialog's
// track box and measure fields notify through its own map.
TEST(DrumDialogMaps, TheMapsMatchTheListing)
{
    using namespace bvtest::maps;
    MapChecks checks;
    AddMapCheck<CDrumTrackCreateDialog, CDialog>(
        checks, "CDrumTrackCreateDialog", "CDialog",
        {BV_OWN(WM_COMMAND, 1, 20996, CDrumTrackCreateDialog, pfn, void(), OnTrackChanged),
         BV_OWN(WM_COMMAND, 0x300, 1167, CDrumTrackCreateDialog, pfn, void(), OnFirstMeasureChanged),
         BV_OWN(WM_COMMAND, 0x300, 1169, CDrumTrackCreateDialog, pfn, void(), OnLengthChanged)});
    AddBaseMapCheck<CSelectAutoDrumPtrn, CDialog>(checks, "CSelectAutoDrumPtrn");
    std::set<std::string> checked;
    for (const auto& [cls, check] : checks)
        checked.insert(cls);
    EXPECT_EQ(checked, MidiConversionClasses());
    const std::vector<ListedEntry> rows = ReadListing();
    for (const auto& [cls, check] : checks) {
        SCOPED_TRACE(cls);
        check(rows);
    }
}

} // namespace drumtrackdialogstest
