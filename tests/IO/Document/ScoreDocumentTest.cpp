// The score document: new scores from the templates, the new-document
// branches, opening by extension, saving by type, the default export name
// and the document properties.
#include "ScoreDocumentTestSupport.h"

#include "MIDI/MidiPart.h"
#include "MIDI/MidiTrack.h"
#include "Score/Chunks/FrameChunks.h"
#include "Score/Chunks/NoteChunk.h"
#include "Score/Chunks/RestChunk.h"
#include "Score/Chunks/StemChunk.h"
#include "Score/Chunks/TempoChunks.h"
#include "Score/Chunks/VerticalEventChunk.h"
#include "Score/Model/EnfStream.h"
#include "Score/Model/Measure.h"
#include "Score/Model/Part.h"
#include "Score/Model/ScoreServices.h"
#include "Score/Model/Staff.h"
#include "Score/Model/SystemManager.h"

#include <gtest/gtest.h>

#include <QDirIterator>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include "support/SourceTree.h"

#include <functional>

namespace scoredoctest {
namespace {

using bv::CBrevisto4Doc;
using bv::CString;

// Reads part 0 alone and yields null when the document has no score or the score has no part. The
// staff index goes to the system manager unchecked, so the tests that dereference the result
// directly first assert the staff count or use a template whose staves are known.
bv::CStaff* StaffOf(CBrevisto4Doc& doc, int nStaff)
{
    bv::CScore* pScore = doc.GetScore();
    bv::CPart* pPart = pScore && pScore->GetPartCount() > 0 ? pScore->GetPart(0) : nullptr;
    return pPart ? pPart->GetManager()->GetStaff(nStaff) : nullptr;
}

// Looks at the clef chunk of the staff's first measure. A null staff, a staff without measures and
// a measure without a clef chunk all give -1, so a missing clef shows up as a failed comparison
// and not as a crash.
int ClefOf(bv::CStaff* pStaff)
{
    bv::CMeasure* pFirst = pStaff ? pStaff->GetFirstMeasure() : nullptr;
    return pFirst && pFirst->GetClefChunk() ? pFirst->GetClefChunk()->GetKind() : -1;
}

// Compact JSON text, so that a difference shows in the failure.
std::string Json(const QJsonObject& object)
{
    // QJsonObject keeps its keys sorted, so two equal objects give the same text whatever order
    // their members were written in. The expected objects further down can therefore list their
    // keys in reading order.
    return QJsonDocument(object).toJson(QJsonDocument::Compact).toStdString();
}

// ---- new scores -----------------------------------------------------------------------------

TEST_F(ScoreDocumentTest, APianoScoreHasItsTwoBracketedStavesAndAMidiModel)
{
    std::vector<std::pair<bv::DWORD, bv::DWORD>> modes;
    // The hooks are shared by the whole program, so the test copies the current set and replaces
    // just the one it watches; the others keep working while the score is made.
    bv::ScoreDocumentAppHooks hooks = bv::GetScoreDocumentAppHooks();
    hooks.setPaletteMode = [&modes](bv::DWORD dwMask, bv::DWORD dwBits) { modes.emplace_back(dwMask, dwBits); };
    const bv::ScoreDocumentAppHooks previous = bv::SetScoreDocumentAppHooks(hooks);
    std::unique_ptr<CBrevisto4Doc> pDoc = NewScore("IDR_ST_SYSTEM_PIANO");
    // The old hooks go back before the first ASSERT. A failed ASSERT leaves the test function at
    // once, and the installed lambda holds a reference to the local vector, which would then be
    // gone.
    bv::SetScoreDocumentAppHooks(previous);
    ASSERT_NE(pDoc, nullptr);
    // Comparing the whole vector fixes the number of calls, their order and their arguments: first
    // mask 0 with bits 0xB0BF58, then mask 0x400000 with bits 0x30BF58.
    EXPECT_EQ(modes, (std::vector<std::pair<bv::DWORD, bv::DWORD>>{{0, 0xB0BF58}, {0x400000, 0x30BF58}}));
    ASSERT_TRUE(pDoc->HasOwnScore());
    ASSERT_EQ(pDoc->GetScore()->GetPart(0)->GetManager()->GetStaffCount(), 2);
    struct Expected
    {
        std::uint32_t bracket;
        int clef;
        int row;
    };
    // One row for each staff from the top: grouping flags, clef and template index. The two staves
    // differ in every column, so swapped staves would fail on all three checks.
    const Expected expected[] = {{0x303, bv::kClefTreble, 0}, {0x505, bv::kClefBass, 1}};
    for (int s = 0; s < 2; ++s) {
        SCOPED_TRACE(s);
        bv::CStaff* pStaff = StaffOf(*pDoc, s);
        ASSERT_NE(pStaff, nullptr);
        EXPECT_EQ(pStaff->GetGroupingFlags(), expected[s].bracket);
        EXPECT_EQ(ClefOf(pStaff), expected[s].clef);
        EXPECT_EQ(pStaff->GetTemplateIndex(), expected[s].row);
        EXPECT_EQ(pStaff->GetProgram(), 0);
    }
    EXPECT_STREQ(pDoc->GetScore()->GetTitle().GetString(), "Sonata");
    ASSERT_NE(pDoc->GetMidi(), nullptr);
    EXPECT_TRUE(pDoc->HasOwnMidi());
    EXPECT_NE(pDoc->GetTransaction(), nullptr);
    EXPECT_TRUE(pDoc->m_bReady);
}

TEST_F(ScoreDocumentTest, TheCustomEntryTakesTheTemplateOfItsStaffCount)
{
    // The custom entry has no fixed staff count of its own, so the count is passed as the second
    // argument. With 3 the result has to match the three-staff template named below, checked by
    // its first and last staff.
    std::unique_ptr<CBrevisto4Doc> pDoc = NewScore("IDR_ST_SYSTEM_CUSTOM", 3);
    ASSERT_NE(pDoc, nullptr);
    ASSERT_EQ(pDoc->GetScore()->GetPart(0)->GetManager()->GetStaffCount(), 3);
    // "IDR_ST_SYSTEM_VOCAL_PIANO": voice, then the piano's two staves.
    EXPECT_EQ(StaffOf(*pDoc, 0)->GetTemplateIndex(), 60);
    EXPECT_EQ(StaffOf(*pDoc, 2)->GetGroupingFlags(), 0x505u);
    EXPECT_EQ(ClefOf(StaffOf(*pDoc, 2)), bv::kClefBass);
}

TEST_F(ScoreDocumentTest, TheCustomSystemTakesItsVariantFromThePaperKind)
{
    // A list whose custom-system entry (13) is a duo with 4 systems a page
    // on Letter and 5 on A4, and transposing staves.
    QByteArray text = "18\n";
    // The text starts with the count 18, and the loop writes exactly that many entries. Entry 13
    // carries two staff rows, the other entries one. In a staff row the third column comes back as
    // the template index (28 for the upper duo staff) and the last column as the transposition (2
    // and -3).
    for (int i = 0; i < 18; ++i) {
        if (i == 13)
            text += "Duo\tcustom\t4\t5\t2\t4\t-\t-\n\t\t43 43 28 316 316 0x0303 1 2\n"
                    "\t\t43 43 1 392 392 0x0505 2 -3\n\n";
        else
            text += "T" + QByteArray::number(i) + "\tT.tpl\t8\t8\t1\t4\t-\t-\n\t\t47 47 49 490 490 0x0007 1 0\n\n";
    }
    // The library is filled from the text above and handed to CreateFromTemplate, so the systems
    // per page checked here do not depend on the templates that ship with the program.
    bv::SystemTemplateLibrary library;
    library.ParseText(text);
    ASSERT_EQ(library.GetCount(), 18);
    // This document only serves as the owner that CreateFromTemplate and SetDocument need. The
    // scores under test are locals of the loop body, so each is destroyed before the document is.
    std::unique_ptr<CBrevisto4Doc> pDoc = NewScore("IDR_ST_SYSTEM_PIANO");
    ASSERT_NE(pDoc, nullptr);

    struct Case
    {
        int paperKind;
        int orientation;
        int systems;
    };
    // A4 gives 5 systems in both orientations, and Letter gives 4 even in landscape, so the
    // orientation has no say in the choice. An unset paper kind takes the same count as Letter.
    for (const Case c : {Case{bv::PAPER_A4, bv::ORIENTATION_PORTRAIT, 5}, Case{bv::PAPER_A4, bv::ORIENTATION_LANDSCAPE, 5},
                         Case{bv::PAPER_LETTER, bv::ORIENTATION_LANDSCAPE, 4},
                         Case{bv::PAPER_UNSET, bv::ORIENTATION_PORTRAIT, 4}}) {
        SCOPED_TRACE(testing::Message() << "paper " << c.paperKind << " orientation " << c.orientation);
        bv::PageFormat format;
        format.SetPaper(c.paperKind, c.orientation);
        bv::NewScoreChoices choices;
        choices.templateIndex = 13;
        // Only the name and the bars per line are filled in. The line count is left alone on
        // purpose of the check below: CreateFromTemplate takes the settings by reference and
        // writes the count it chose into them.
        bv::SystemTemplate settings;
        settings.name = "Duo";
        settings.barsPerLine = 2;
        bv::CScore score;
        score.SetDocument(pDoc.get());
        ASSERT_TRUE(score.CreateFromTemplate(pDoc.get(), format, choices, settings, bv::PageFormatList(), library));
        EXPECT_EQ(settings.lineCount, c.systems);
        ASSERT_EQ(score.GetPartCount(), 1);
        bv::CSystemManager* pManager = score.GetPart(0)->GetManager();
        // The manager's count is one entry for each bar of each system: 5 systems of 2 bars make
        // 10 on A4, and 4 systems of 2 bars make 8 on Letter.
        EXPECT_EQ(pManager->GetSystemCount(), c.systems * 2) << "systems a page times bars a system";
        ASSERT_EQ(pManager->GetStaffCount(), 2);
        EXPECT_EQ(pManager->GetStaff(0)->GetTemplateIndex(), 28);
        EXPECT_EQ(ClefOf(pManager->GetStaff(1)), bv::kClefBass);
        // The transpositions become the staves' key signatures.
        const int expectedKeys[] = {2, -3};
        for (int s = 0; s < 2; ++s) {
            const bv::CKeySignatureChunk* pKey = pManager->GetStaff(s)->GetFirstMeasure()->GetKeySignatureChunk();
            ASSERT_NE(pKey, nullptr) << s;
            EXPECT_EQ(pKey->GetMidiKey(), expectedKeys[s]) << s;
        }
        EXPECT_EQ(score.GetDefaultTempo(), (bv::ScoreTempo{4, 0, 120})) << "the new score's default tempo";
    }
}

TEST_F(ScoreDocumentTest, EveryTemplateResourceOpens)
{
    bv::InitScoreDocumentResources();
    bv::SystemTemplateLibrary library;
    ASSERT_TRUE(library.Load());
    int nOpened = 0;
    for (int i = 0; i < library.GetCount(); ++i) {
        const bv::SystemTemplateRecord* pRecord = library.GetRecord(i);
        // The custom entry names no template file to open, so it is passed over and does not count
        // towards the total at the end.
        if (pRecord->file == "custom")
            continue;
        SCOPED_TRACE(pRecord->file);
        // The document is declared before the score and the reader that refer to it, so it is
        // destroyed after them. A fresh set for each template keeps one file's content from
        // reaching the next.
        CBrevisto4Doc doc;
        bv::CScore score;
        bv::EnfStreamReader reader(library.GetTemplatePath(i), &doc);
        ASSERT_TRUE(reader.LoadFile());
        ASSERT_TRUE(score.OpenEnf(&doc, reader));
        ASSERT_EQ(score.GetPartCount(), 1);
        bv::CSystemManager* pManager = score.GetPart(0)->GetManager();
        ASSERT_EQ(pManager->GetStaffCount(), pRecord->staffCount);
        // The transposing staves of the orchestral templates carry their
        // transposition as key signature.
        for (int s = 0; s < pRecord->staffCount; ++s) {
            bv::CMeasure* pFirst = pManager->GetStaff(s)->GetFirstMeasure();
            // A staff without a key signature chunk counts as key 0, which lets a staff with
            // transposition 0 pass whether or not its template stores a chunk.
            const bv::CKeySignatureChunk* pKey = pFirst ? pFirst->GetKeySignatureChunk() : nullptr;
            EXPECT_EQ(pKey ? pKey->GetMidiKey() : 0, pRecord->staves[static_cast<std::size_t>(s)].transposition)
                << "staff " << s;
        }
        ++nOpened;
    }
    // The fixed total guards the loop itself: a library that loaded empty or short would run fewer
    // checks and otherwise pass unnoticed. A template added to or taken from the library changes
    // this number.
    EXPECT_EQ(nOpened, 17);
    EXPECT_TRUE(m_boxes.empty());
}

TEST_F(ScoreDocumentTest, NewDocumentBranchesByLaunchFlags)
{
    struct Case
    {
        bv::DWORD flags;
        bool made;
        bool midi;
        bv::DWORD left;
    };
    // The last column is what remains of the launch flags after the call. The branches for a new
    // MIDI document and for recognition use up their flags, whereas 0x2 and 0x2000 make no
    // document and leave their flag standing.
    const Case cases[] = {
        {0x2, false, false, 0x2},
        {0x2000, false, false, 0x2000},
        {bv::kLaunchNewMidi | bv::kLaunchNewMidiWithView, true, true, 0},
        // Without the New Score dialog a new score is cancelled.
        {0, false, false, 0},
        // Recognition without its subsystem fails but marks Save As.
        {bv::kLaunchBeginRecognition, false, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        m_flags = c.flags;
        CBrevisto4Doc doc;
        // OnNewDocument returns a BOOL, which is an integer type, so it is compared with FALSE
        // first and only then with the bool of the table.
        EXPECT_EQ(doc.OnNewDocument() != FALSE, c.made);
        EXPECT_EQ(doc.GetMidi() != nullptr, c.midi);
        EXPECT_EQ(m_flags, c.left);
        // Of the five cases only recognition sets this mark, and it does so although the call
        // itself fails.
        EXPECT_EQ(doc.m_bForceSaveAs, c.flags == bv::kLaunchBeginRecognition);
        EXPECT_TRUE(doc.m_bReady) << "restored on every path";
    }
}

TEST_F(ScoreDocumentTest, ANewMidiDocumentOpensAPianoRollOnItsTrackWhenAsked)
{
    struct Request
    {
        int index;
        bv::CMidiPart* part;
        bv::CMidiTrack* track;
    };
    std::vector<Request> requests;
    bv::ScoreDocumentAppHooks hooks = bv::GetScoreDocumentAppHooks();
    // The hook records its arguments and returns a null view. OnNewDocument still has to succeed
    // in that case, as the ASSERT in the loop demands.
    hooks.openMidiView = [&requests](CBrevisto4Doc*, int nIndex, bv::CMidiPart* pPart, bv::CMidiTrack* pTrack) {
        requests.push_back({nIndex, pPart, pTrack});
        return static_cast<bv::CView*>(nullptr);
    };
    const bv::ScoreDocumentAppHooks previous = bv::SetScoreDocumentAppHooks(hooks);
    // The order of the two rounds matters because the request list is not cleared between them.
    // The round without the view flag comes first and must leave the list empty; the second round
    // must then bring it to exactly one entry.
    for (const bv::DWORD flags : {bv::kLaunchNewMidi, bv::kLaunchNewMidi | bv::kLaunchNewMidiWithView}) {
        m_flags = flags;
        CBrevisto4Doc doc;
        ASSERT_TRUE(doc.OnNewDocument());
        bv::CMidiPart* pPart = doc.GetMidi()->GetPart(0);
        if (flags & bv::kLaunchNewMidiWithView) {
            ASSERT_EQ(requests.size(), 1u);
            EXPECT_EQ(requests[0].index, 0);
            EXPECT_EQ(requests[0].part, pPart);
            ASSERT_NE(requests[0].track, nullptr);
            // The test does not ask for a particular track, only for one that exists and belongs
            // to the part passed along with it.
            EXPECT_EQ(requests[0].track->GetPart(), pPart);
        } else {
            EXPECT_TRUE(requests.empty());
        }
        EXPECT_EQ(m_flags, 0u);
    }
    bv::SetScoreDocumentAppHooks(previous);
}

TEST_F(ScoreDocumentTest, ANewDocumentTakesTheProgramOptionsAndKeepsItsOwn)
{
    m_props.SetOptionBool(bv::docprop::kSuggestAutoTuplets, FALSE);
    // The profile key is the option number in hexadecimal: 0x203d is 8192 + 48 + 13 = 8253. The
    // same option is switched off in the live properties just above, so both places agree before
    // the document is made.
    ProfileStore().SetInt("Settings", "203d", 0); // 8253 stored off
    std::unique_ptr<CBrevisto4Doc> pDoc = NewScore("IDR_ST_SYSTEM_PIANO");
    ASSERT_NE(pDoc, nullptr);
    EXPECT_FALSE(pDoc->GetOptionBool(8253));
    EXPECT_STREQ(pDoc->GetOptionString(8256).GetString(), "Times New Roman");
    EXPECT_STREQ(pDoc->GetOptionString(8293).GetString(), "Arial");
    EXPECT_EQ(pDoc->GetOptionInt(8240), 5);
    EXPECT_EQ(pDoc->GetOptionInt(8300), 1);
    EXPECT_EQ(pDoc->GetOptionInt(8326), 15);
    EXPECT_EQ(pDoc->GetSettingInt(8299), 2);
    // The document holds its own copy of the options. Switching 8253 on in the document must leave
    // both the program's properties and the stored profile at off.
    pDoc->SetOptionBool(8253, TRUE);
    EXPECT_FALSE(m_props.GetOptionBool(8253));
    // The fallback of -1 tells a stored 0 apart from a key that has gone missing.
    EXPECT_EQ(ProfileStore().GetInt("Settings", "203d", -1), 0);
}

TEST_F(ScoreDocumentTest, APartBecomesANewDocumentWithTheSourceProperties)
{
    std::unique_ptr<CBrevisto4Doc> pSource = NewScore("IDR_ST_SYSTEM_DUET");
    ASSERT_NE(pSource, nullptr);
    // A document made from the program options has 5 here, as the test above shows. The value 3 in
    // the copy can therefore only have come from the source document.
    pSource->SetOptionInt(8240, 3);
    CBrevisto4Doc copy;
    ASSERT_TRUE(copy.InitFromScore(pSource.get(), 0));
    ASSERT_TRUE(copy.HasOwnScore());
    EXPECT_EQ(copy.GetScore()->GetPart(0)->GetManager()->GetStaffCount(), 2);
    EXPECT_EQ(copy.GetOptionInt(8240), 3);
    EXPECT_NE(copy.GetMidi(), nullptr);
    // With a part index the source score does not have, the call reports failure instead of
    // falling back to another part. A separate document is used so that the copy made above plays
    // no part in the result.
    CBrevisto4Doc none;
    EXPECT_FALSE(none.InitFromScore(pSource.get(), 5));
}

// ---- opening --------------------------------------------------------------------------------

TEST_F(ScoreDocumentTest, OpeningGoesByTheLowerCasedExtension)
{
    int nImports = 0;
    const bv::MusicXmlImportHook previous =
        bv::SetMusicXmlImporter([&nImports](bv::CDocument*, bv::CScore&, bv::EditTransaction&, const CString&,
                                             bv::IScoreProgress*) {
            ++nImports;
            return false;
        });
    // The files really exist, so a failed open below cannot be put down to a missing file. Each
    // QFile closes itself at the end of its round, before the document opens the path.
    for (const char* name : {"x.Xml", "x.MusicXML", "x.tif", "x.enf.bak"}) {
        QFile file(TempPath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("<x/>");
    }
    for (const char* name : {"x.Xml", "x.MusicXML"}) {
        CBrevisto4Doc doc;
        const int nBefore = nImports;
        EXPECT_FALSE(doc.OnOpenDocument(TempPath(name).toUtf8().constData()));
        EXPECT_EQ(nImports, nBefore + 1) << name;
    }
    // Neither name may reach a score. In x.enf.bak the last extension decides, so the enf in the
    // middle does not make it a score file. Both are turned down without a message box.
    for (const char* name : {"x.tif", "x.enf.bak"}) {
        CBrevisto4Doc doc;
        EXPECT_FALSE(doc.OnOpenDocument(TempPath(name).toUtf8().constData())) << name;
        EXPECT_EQ(doc.GetScore(), nullptr) << name;
    }
    // Still 2 after all four files: the importer ran once for each of the two MusicXML names and
    // not for the other two.
    EXPECT_EQ(nImports, 2);
    EXPECT_TRUE(m_boxes.empty());
    bv::SetMusicXmlImporter(previous);
}

TEST_F(ScoreDocumentTest, AMidiFileThatFailsShowsTheReadersPlaceInTheFile)
{
    QFile file(TempPath("song.MID"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The content is a mere placeholder for a file that exists. The scripted reader installed
    // below decides the outcome, and the upper-case extension checks that MIDI files are
    // recognised without regard to case.
    file.write("MThd");
    file.close();
    struct Case
    {
        const char* error;
        std::string text;
    };
    // The reader's own message replaces the general one when it has text; an empty message brings
    // the general one. Both get the position appended in hexadecimal, so the scripted 0x1A reads
    // as 1A and not as 26.
    const Case cases[] = {{"", "Error while opening MIDI file at position 1A"},
                          {"Wrong MIDI status byte", "Wrong MIDI status byte at position 1A"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        m_boxes.clear();
        std::string error = c.error;
        // The factory stays installed beyond this statement, so the lambda owns a copy of the
        // message and does not refer to a variable of the loop body.
        bv::SetMidiFileReaderFactory([error](const CString&) {
            return std::make_unique<ScriptedMidiReader>(false, CString(error.c_str()), 0x1A);
        });
        CBrevisto4Doc doc;
        EXPECT_FALSE(doc.OnOpenDocument(TempPath("song.MID").toUtf8().constData()));
        ASSERT_EQ(m_boxes.size(), 1u);
        EXPECT_EQ(m_boxes[0].text, c.text);
        EXPECT_EQ(m_boxes[0].title, "MIDI file");
        EXPECT_EQ(m_boxes[0].icon, QMessageBox::Critical);
    }
    // A reader that succeeds replaces the failing one. The opened document then owns a MIDI model
    // but no score, which is how the tests here tell a MIDI document from a score document.
    bv::SetMidiFileReaderFactory(
        [](const CString&) { return std::make_unique<ScriptedMidiReader>(true, CString(), 0); });
    CBrevisto4Doc doc;
    EXPECT_TRUE(doc.OnOpenDocument(TempPath("song.MID").toUtf8().constData()));
    EXPECT_EQ(doc.GetScore(), nullptr);
    EXPECT_TRUE(doc.HasOwnMidi());
}

TEST_F(ScoreDocumentTest, AnEnfFileOpensAndRemembersItsPathAndFolder)
{
    const QString path = TempPath("saved.enf");
    {
        std::unique_ptr<CBrevisto4Doc> pDoc = NewScore("IDR_ST_SYSTEM_PIANO");
        ASSERT_NE(pDoc, nullptr);
        // The recovery writer is used to get a score onto the disk without going through SaveAs.
        // The inner block then destroys the source document, so what is checked below comes from
        // reading the file.
        ASSERT_TRUE(pDoc->WriteRecoveryFile(CString(path)));
    }
    CBrevisto4Doc doc;
    ASSERT_TRUE(doc.OnOpenDocument(path.toUtf8().constData()));
    ASSERT_TRUE(doc.HasOwnScore());
    EXPECT_EQ(doc.GetScore()->GetPart(0)->GetManager()->GetStaffCount(), 2);
    EXPECT_TRUE(doc.HasOwnMidi());
    EXPECT_FALSE(doc.m_bRetrieved);
    EXPECT_EQ(m_props.GetSettingString(bv::kSettingLastScorePath).ToQString(), path);
    // The folder is stored with its closing slash, whereas the path setting above holds the full
    // file name.
    EXPECT_EQ(m_props.GetSettingString(bv::kSettingScoreFolder).ToQString(), m_temp.path() + "/");

    // One byte short: the reader's message, no score is taken.
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    // Cutting a single byte leaves all the rest of the file intact, so the damage only shows at
    // the very end of reading. The open must still fail as a whole.
    ASSERT_TRUE(file.resize(file.size() - 1));
    file.close();
    m_boxes.clear();
    CBrevisto4Doc damaged;
    EXPECT_FALSE(damaged.OnOpenDocument(path.toUtf8().constData()));
    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_EQ(m_boxes[0].text, "File corrupted");
}

TEST_F(ScoreDocumentTest, MissingPageImagesAskTheAssociationDialog)
{
    const QString path = TempPath("scanned.enf");
    {
        std::unique_ptr<CBrevisto4Doc> pDoc = NewScore("IDR_ST_SYSTEM_SOLO_PART");
        ASSERT_NE(pDoc, nullptr);
        // The folder "gone" is not created, so the score is written with a reference to a page
        // image that cannot be found when the file is opened again.
        pDoc->GetScore()->SetPageImage(0, 0, CString(TempPath("gone/page1.tif")), 1);
        ASSERT_TRUE(pDoc->WriteRecoveryFile(CString(path)));
    }
    struct Case
    {
        bv::DWORD flags;
        int answer;
        int choice;
        int asked;
        bool searchFailed;
    };
    // The columns are launch flags, dialog result, choice, times asked and whether the search
    // message appears. Choice 0 starts the search only together with OK: the third row has the
    // same choice but cancels, and no search message follows. The quiet flag skips the dialog
    // altogether.
    const Case cases[] = {
        {0, bv::IDOK, 0, 1, true},      // search: the image stays missing
        {0, bv::IDOK, 2, 1, false},     // go on without images
        {0, bv::IDCANCEL, 0, 1, false}, // cancel
        {bv::kLaunchQuiet, bv::IDOK, 0, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.choice + 10 * c.answer);
        m_flags = c.flags;
        m_boxes.clear();
        int nAsked = 0;
        // The lambda refers to the counter of this round, so the previous dialog is put back
        // before that counter goes out of scope.
        const bv::ImageAssociateNotFoundDialog previous = bv::SetImageAssociateNotFoundDialog(
            [&nAsked, c](CBrevisto4Doc*, int& nChoice) {
                ++nAsked;
                nChoice = c.choice;
                return c.answer;
            });
        CBrevisto4Doc doc;
        // The document opens in all four cases, cancelling included: missing page images do not
        // keep the score itself from being loaded.
        EXPECT_TRUE(doc.OnOpenDocument(path.toUtf8().constData()));
        bv::SetImageAssociateNotFoundDialog(previous);
        EXPECT_EQ(nAsked, c.asked);
        ASSERT_EQ(m_boxes.size(), c.searchFailed ? 1u : 0u);
        if (c.searchFailed) {
            // Calling rfind with start position 0 can only match at the beginning, so this is a
            // test for the prefix; the rest of the message is left open and is printed on failure.
            EXPECT_EQ(m_boxes[0].text.rfind("Searching failed.", 0), 0u) << m_boxes[0].text;
        }
    }
}

// ---- saving ---------------------------------------------------------------------------------

TEST_F(ScoreDocumentTest, SaveGoesToSaveAsWhenUntitledOrAfterRecognition)
{
    std::unique_ptr<CBrevisto4Doc> pDoc = NewScore("IDR_ST_SYSTEM_PIANO");
    ASSERT_NE(pDoc, nullptr);
    // No answer for the file dialog has been set yet. What counts here is that Save opened the
    // dialog for a score without a path, offering the program's own format.
    pDoc->OnFileSave();
    ASSERT_EQ(m_fileDialogs.size(), 1u) << "untitled";
    EXPECT_EQ(m_fileDialogs[0], "Brevisto Files (*.enf)");

    m_saveAsAnswer = TempPath("first.enf");
    pDoc->OnFileSave();
    ASSERT_EQ(m_fileDialogs.size(), 2u);
    EXPECT_EQ(pDoc->GetPathName().ToQString(), m_saveAsAnswer);
    EXPECT_FALSE(pDoc->IsModified());
    EXPECT_EQ(m_app->recent, std::vector<std::string>{m_saveAsAnswer.toStdString()});

    // The score has a path by now, so Save would normally write in place. The mark alone sends it
    // through the dialog again, and the successful write clears it.
    pDoc->m_bForceSaveAs = true;
    m_saveAsAnswer = TempPath("second.enf");
    pDoc->OnFileSave();
    EXPECT_EQ(m_fileDialogs.size(), 3u) << "after recognition";
    EXPECT_FALSE(pDoc->m_bForceSaveAs);
    EXPECT_EQ(pDoc->GetPathName().ToQString(), m_saveAsAnswer);

    pDoc->SetModifiedFlag(TRUE);
    pDoc->OnFileSave();
    // The dialog list only grows, so the count staying at 3 proves that this last Save asked for
    // no name.
    EXPECT_EQ(m_fileDialogs.size(), 3u) << "a titled score saves in place";
    EXPECT_FALSE(pDoc->IsModified());
}

TEST_F(ScoreDocumentTest, AFailedWriteLeavesTheDocumentAsItWas)
{
    std::unique_ptr<CBrevisto4Doc> pDoc = NewScore("IDR_ST_SYSTEM_PIANO");
    ASSERT_NE(pDoc, nullptr);
    pDoc->SetModifiedFlag(TRUE);
    // A plain file now stands where the target path needs a folder. Nothing can be created below
    // it, which makes the write fail without relying on access rights.
    QFile blocker(TempPath("plain"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const CString strBelowFile(TempPath("plain/score.enf"));
    EXPECT_FALSE(pDoc->SaveAs(strBelowFile, bv::kSaveTypeEnf, false));
    // The same failing target is tried by both ways of saving, SaveAs and OnSaveDocument, and the
    // checks that follow hold for the two together.
    EXPECT_FALSE(pDoc->OnSaveDocument(strBelowFile.GetString()));
    EXPECT_TRUE(pDoc->IsModified());
    EXPECT_TRUE(pDoc->GetPathName().IsEmpty());
    EXPECT_TRUE(m_app->recent.empty());
    EXPECT_TRUE(m_props.GetSettingString(bv::kSettingScoreFolder).IsEmpty());

    // A MIDI write that fails says so and changes nothing either.
    m_bWriteSucceeds = false;
    // The last argument asks for silent saving. That suppresses questions but not this error, so
    // the message box must appear all the same.
    EXPECT_FALSE(pDoc->SaveAs(CString(TempPath("a.mid")), bv::kSaveTypeMidi1, true));
    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_EQ(m_boxes[0].text, "The MIDI file " + TempPath("a.mid").toStdString() + " could not be written.");
    EXPECT_EQ(m_boxes[0].icon, QMessageBox::Critical);
    EXPECT_TRUE(m_app->recent.empty());
    EXPECT_TRUE(m_props.GetSettingString(bv::kSettingMidiFolder).IsEmpty());
    EXPECT_TRUE(pDoc->IsModified());
}

TEST_F(ScoreDocumentTest, AFailedMidiWriteKeepsAMidiDocumentAsItWas)
{
    m_flags = bv::kLaunchNewMidi;
    CBrevisto4Doc doc;
    ASSERT_TRUE(doc.OnNewDocument());
    const QString path = TempPath("take.mid");
    // This first save succeeds and gives the document a path and the settings a MIDI folder. These
    // are the values that the failing saves below must leave untouched.
    ASSERT_TRUE(doc.OnSaveDocument(path.toUtf8().constData()));
    const CString strFolder = m_props.GetSettingString(bv::kSettingMidiFolder);
    ASSERT_EQ(strFolder.ToQString(), TempPath(""));
    m_app->recent.clear();
    m_bWriteSucceeds = false;
    // The target lies in another folder than the first save, so a folder setting changed by
    // mistake would show in the comparison below.
    const QString other = TempPath("out/other.mid");
    struct Case
    {
        const char* how;
        std::function<bool()> save;
    };
    // Three ways to the same failing writer. The lambdas refer to the local document and path,
    // which both outlive the table.
    const Case cases[] = {
        {"OnSaveDocument", [&] { return doc.OnSaveDocument(other.toUtf8().constData()) != FALSE; }},
        {"MIDI Format 0", [&] { return doc.SaveAs(CString(other), bv::kSaveTypeMidi0, false); }},
        {"MIDI Format 1, silent", [&] { return doc.SaveAs(CString(other), bv::kSaveTypeMidi1, true); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        // Set anew in each round, because a save that wrongly counted as successful would clear it
        // and spoil the rounds after it.
        doc.SetModifiedFlag(TRUE);
        m_boxes.clear();
        EXPECT_FALSE(c.save()) << "never reported as saved";
        EXPECT_EQ(doc.GetPathName().ToQString(), path);
        EXPECT_TRUE(doc.IsModified());
        EXPECT_TRUE(m_app->recent.empty());
        EXPECT_EQ(m_props.GetSettingString(bv::kSettingMidiFolder), strFolder);
        ASSERT_EQ(m_boxes.size(), 1u);
        EXPECT_EQ(m_boxes[0].text, "The MIDI file " + other.toStdString() + " could not be written.");
        EXPECT_EQ(m_boxes[0].title, "MIDI file");
        EXPECT_EQ(m_boxes[0].icon, QMessageBox::Critical);
    }
}

TEST_F(ScoreDocumentTest, AFailedSaveAsKeepsTheForcedSaveAs)
{
    std::unique_ptr<CBrevisto4Doc> pDoc = NewScore("IDR_ST_SYSTEM_PIANO");
    ASSERT_NE(pDoc, nullptr);
    const QString own = TempPath("own.enf");
    // The score first gets a path of its own. With a path, Save would write in place, so any
    // dialog that appears later is due to the mark set below.
    ASSERT_TRUE(pDoc->SaveAs(CString(own), bv::kSaveTypeEnf, false));
    m_app->recent.clear();
    pDoc->SetModifiedFlag(TRUE);
    pDoc->m_bForceSaveAs = true; // as after recognition
    QFile blocker(TempPath("plain"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    m_saveAsAnswer = TempPath("plain/score.enf");
    pDoc->OnFileSaveAs();
    ASSERT_EQ(m_fileDialogs.size(), 1u);
    EXPECT_TRUE(pDoc->m_bForceSaveAs) << "the write failed";
    EXPECT_EQ(pDoc->GetPathName().ToQString(), own);
    EXPECT_TRUE(pDoc->IsModified());
    EXPECT_TRUE(m_app->recent.empty());

    // The next Save still asks for a name; a write that succeeds ends it.
    m_saveAsAnswer = TempPath("named.enf");
    // Save, not Save As, is called here. Since the failed attempt kept the mark, it still goes
    // through the dialog although the score has a path.
    pDoc->OnFileSave();
    EXPECT_EQ(m_fileDialogs.size(), 2u);
    EXPECT_FALSE(pDoc->m_bForceSaveAs);
    EXPECT_EQ(pDoc->GetPathName().ToQString(), m_saveAsAnswer);
    EXPECT_FALSE(pDoc->IsModified());

    // A MIDI document offers MIDI Format 0; its failed write keeps it untitled.
    m_flags = bv::kLaunchNewMidi;
    CBrevisto4Doc midi;
    ASSERT_TRUE(midi.OnNewDocument());
    midi.SetModifiedFlag(TRUE);
    m_bWriteSucceeds = false;
    m_saveAsAnswer = TempPath("song.mid");
    midi.OnFileSaveAs();
    ASSERT_EQ(m_fileDialogs.size(), 3u);
    EXPECT_EQ(m_fileDialogs[2], "MIDI Format 0 (*.mid)");
    // The fixture records a write even when it is told to fail, so the requested format can be
    // checked together with the failure.
    ASSERT_EQ(m_writes.size(), 1u);
    EXPECT_EQ(m_writes[0].fileFormat, 0);
    EXPECT_TRUE(midi.GetPathName().IsEmpty());
    EXPECT_TRUE(midi.IsModified());
}

TEST_F(ScoreDocumentTest, AScoreSavedAsMidiKeepsItsOwnFile)
{
    std::unique_ptr<CBrevisto4Doc> pDoc = NewScore("IDR_ST_SYSTEM_PIANO");
    ASSERT_NE(pDoc, nullptr);
    const QString enf = TempPath("own.enf");
    ASSERT_TRUE(pDoc->SaveAs(CString(enf), bv::kSaveTypeEnf, false));
    pDoc->SetModifiedFlag(TRUE);
    const CString strTitle = pDoc->GetTitle();
    // The model's format is set to 1 while the save below asks for format 0. The write must use 0
    // and the model must have 1 again afterwards, so the save type may not stick to the model.
    pDoc->GetMidi()->SetFileFormat(1);
    m_app->recent.clear();

    ASSERT_TRUE(pDoc->SaveAs(CString(TempPath("out/a.mid")), bv::kSaveTypeMidi0, true));
    ASSERT_EQ(m_writes.size(), 1u);
    EXPECT_EQ(m_writes[0].fileFormat, 0);
    EXPECT_FALSE(m_writes[0].notationForm) << "silent saving writes for playback";
    EXPECT_EQ(pDoc->GetMidi()->GetFileFormat(), 1);
    // For a score, a MIDI file is a mere export. Path, title and modified state still belong to
    // the .enf file, or the next Save would miss changes that are not in it. Only the recent list
    // and the MIDI folder take note of the export.
    EXPECT_EQ(pDoc->GetPathName().ToQString(), enf);
    EXPECT_EQ(pDoc->GetTitle(), strTitle);
    EXPECT_TRUE(pDoc->IsModified());
    EXPECT_EQ(m_app->recent, std::vector<std::string>{TempPath("out/a.mid").toStdString()});
    EXPECT_EQ(m_props.GetSettingString(bv::kSettingMidiFolder).ToQString(), TempPath("out/"));
    EXPECT_TRUE(m_boxes.empty());
}

TEST_F(ScoreDocumentTest, TheArticulationQuestionStoresItsAnswer)
{
    std::unique_ptr<CBrevisto4Doc> pDoc = NewScore("IDR_ST_SYSTEM_PIANO");
    ASSERT_NE(pDoc, nullptr);
    struct Case
    {
        int stored;        // option 1442 before
        bool removeAnswer; // first button
        bool tick;
        int defaultButton;
        bool notation;
    };
    // The stored option picks the default button: 1 gives button 2, and 0 gives button 1. Each row
    // then answers against the stored value, so the option has to change. The row with the tick
    // comes last because the part after the loop needs the question switched off.
    const Case cases[] = {{1, true, false, 2, true}, {0, false, true, 1, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        m_props.SetOptionInt(bv::kOptionMidiArticulations, c.stored);
        m_props.SetOptionBool(bv::kOptionAskMidiFormat, TRUE);
        m_writes.clear();
        int nDefault = -1;
        CString strText;
        // The hook stands in for the user: it notes the default button and the text, sets the
        // check box and ends the dialog with 6 (yes) or 7 (no).
        bv::SetDoModalAnswerHook([&](bv::CDialog& dialog) {
            // A cast to a reference throws when the type does not match, so any other dialog
            // appearing here makes the test fail instead of being answered.
            auto& box = dynamic_cast<bv::CCheckedMessageBox&>(dialog);
            nDefault = box.m_nDefaultButton;
            strText = box.m_strText;
            box.m_nCheck = c.tick ? 1 : 0;
            box.EndDialog(c.removeAnswer ? 6 : 7);
        });
        ASSERT_TRUE(pDoc->SaveAs(CString(TempPath("q.mid")), bv::kSaveTypeMidi1, false));
        bv::SetDoModalAnswerHook({});
        EXPECT_EQ(nDefault, c.defaultButton);
        EXPECT_EQ(strText.Left(13), CString("Articulations"));
        EXPECT_EQ(m_props.GetOptionInt(bv::kOptionMidiArticulations), c.removeAnswer ? 0 : 1);
        EXPECT_EQ(m_props.GetOptionBool(bv::kOptionAskMidiFormat) != FALSE, !c.tick);
        ASSERT_EQ(m_writes.size(), 1u);
        // The stored option and the written form run opposite ways: removing articulations stores
        // 0 and writes the notation form, keeping them stores 1 and writes the playback form.
        EXPECT_EQ(m_writes[0].notationForm, c.notation);
        EXPECT_EQ(m_writes[0].fileFormat, 1);
    }
    // Not asked again: option 1442 alone decides; silent saving asks nothing.
    int nAsked = 0;
    bv::SetDoModalAnswerHook([&nAsked](bv::CDialog&) { ++nAsked; });
    m_props.SetOptionInt(bv::kOptionMidiArticulations, 0);
    m_writes.clear();
    ASSERT_TRUE(pDoc->SaveAs(CString(TempPath("q.mid")), bv::kSaveTypeMidi1, false));
    // The question is switched on again but the save is silent, so still nothing is asked. The
    // option remains 0, yet this second write is not in notation form: silent saving ignores the
    // option.
    m_props.SetOptionBool(bv::kOptionAskMidiFormat, TRUE);
    ASSERT_TRUE(pDoc->SaveAs(CString(TempPath("q.mid")), bv::kSaveTypeMidi1, true));
    bv::SetDoModalAnswerHook({});
    EXPECT_EQ(nAsked, 0);
    ASSERT_EQ(m_writes.size(), 2u);
    EXPECT_TRUE(m_writes[0].notationForm);
    EXPECT_FALSE(m_writes[1].notationForm);
}

TEST_F(ScoreDocumentTest, AMidiDocumentSavesAsMidiUnderItsNewName)
{
    m_flags = bv::kLaunchNewMidi;
    CBrevisto4Doc doc;
    ASSERT_TRUE(doc.OnNewDocument());
    doc.SetModifiedFlag(TRUE);
    const QString path = TempPath("take.mid");
    ASSERT_TRUE(doc.OnSaveDocument(path.toUtf8().constData()));
    ASSERT_EQ(m_writes.size(), 1u);
    EXPECT_EQ(m_writes[0].fileFormat, 1) << "the model's own format";
    EXPECT_FALSE(doc.IsModified());
    EXPECT_EQ(doc.GetPathName().ToQString(), path);
    EXPECT_TRUE(m_boxes.empty()) << "no question without a score";
    // Type 7 is not among the types SaveAs can write, so it returns false with a message. The path
    // is the one saved before, so the name cannot be the cause.
    EXPECT_EQ(doc.SaveAs(CString(path), 7, false), false);
    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_EQ(m_boxes[0].text, "Not Implemented!");
}

TEST_F(ScoreDocumentTest, TheExportNameCutsOnlyTheFileNamesExtension)
{
    std::unique_ptr<CBrevisto4Doc> pDoc = NewScore("IDR_ST_SYSTEM_PIANO");
    ASSERT_NE(pDoc, nullptr);
    struct Case
    {
        const char* folder;
        const char* title;
        const char* path;
        const char* expected;
    };
    // A given path wins over folder and title, and only its last extension goes: b.song.enf
    // becomes b.song. Without a path, the name is built from folder and title, with a slash added
    // only where the folder lacks one. An empty title gives Unnamed.enf, which keeps its
    // extension. Dots in folder names are left alone, as /folder.v2/plain shows.
    const Case cases[] = {
        {"/x/", "", "/a/b.song.enf", "/a/b.song"},
        {"/music.d", "", "", "/music.d/Unnamed.enf"},
        {"/music.d/", "Ode", "", "/music.d/Ode"},
        {"", "", "", "Unnamed.enf"},
        {"/a.b", "Suite", "", "/a.b/Suite"},
        {"", "", "/folder.v2/plain", "/folder.v2/plain"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        m_props.SetSettingString(bv::kSettingScoreFolder, c.folder);
        pDoc->GetScore()->SetTitle(c.title);
        // The extension passed in does not appear in any of the expected names; the result is the
        // name as it stands before a new extension is added.
        EXPECT_STREQ(pDoc->GetExportPath(c.path, "mid").GetString(), c.expected);
    }
}

// ---- the summary program --------------------------------------------------------------------

TEST_F(ScoreDocumentTest, TheSummaryProgramPrintsStavesAndMeasuresOrTheReadersError)
{
    const QString path = TempPath("piano.enf");
    {
        std::unique_ptr<CBrevisto4Doc> pDoc = NewScore("IDR_ST_SYSTEM_PIANO");
        ASSERT_NE(pDoc, nullptr);
        ASSERT_TRUE(pDoc->SaveAs(CString(path), bv::kSaveTypeEnf, false));
    }
    const QString program = bv::test::BuildPath("tests/IO/Document/scoredump");
    QProcess dump;
    dump.start(program, QStringList{path});
    // The limit is in milliseconds, so two minutes. The call also returns false when the program
    // could not be started, which would otherwise leave the exit code without meaning.
    ASSERT_TRUE(dump.waitForFinished(120000));
    ASSERT_EQ(dump.exitCode(), 0) << dump.readAllStandardError().toStdString();
    const QJsonObject root = QJsonDocument::fromJson(dump.readAllStandardOutput()).object();
    const QJsonArray parts = root["parts"].toArray();
    ASSERT_EQ(parts.size(), 1);
    const QJsonArray staves = parts[0].toObject()["staves"].toArray();
    ASSERT_EQ(staves.size(), 2);
    EXPECT_EQ(staves[0].toObject()["clefs"].toArray()[0].toObject()["clef"].toString(), "treble");
    EXPECT_EQ(staves[1].toObject()["clefs"].toArray()[0].toObject()["clef"].toString(), "bass");
    const QJsonArray measures = root["measures"].toArray();
    ASSERT_EQ(measures.size(), 16) << "four systems of four bars";
    for (const QJsonValue& measure : measures) {
        EXPECT_EQ(measure.toObject()["time"].toString(), "4/4");
        EXPECT_TRUE(measure.toObject()["events"].toArray().isEmpty());
    }
    // The number shown is one higher than the index in the array: the last of the 16 measures sits
    // at index 15.
    EXPECT_EQ(measures[15].toObject()["number"].toInt(), 16);

    // A copy cut inside its last record.
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.resize(file.size() - 1));
    file.close();
    QProcess damaged;
    damaged.start(program, QStringList{path});
    ASSERT_TRUE(damaged.waitForFinished(120000));
    EXPECT_NE(damaged.exitCode(), 0);
    // A damaged file must give no output at all on the standard channel, so that a reader of the
    // JSON cannot take half a score for a whole one. The reason goes to the error channel.
    EXPECT_TRUE(damaged.readAllStandardOutput().isEmpty());
    EXPECT_TRUE(damaged.readAllStandardError().contains("File corrupted"));
}

TEST_F(ScoreDocumentTest, TheSummaryProgramSpellsNotesAndCountsOnsetsPerVoice)
{
    const QString path = TempPath("notes.enf");
    {
        std::unique_ptr<CBrevisto4Doc> pDoc = NewScore("IDR_ST_SYSTEM_PIANO");
        ASSERT_NE(pDoc, nullptr);
        bv::CMeasure* pMeasure = StaffOf(*pDoc, 0)->GetMeasure(0);
        // Taken by reference, so each ++counter below also advances the document's own counter.
        // The new chunks get ids that the template's objects do not use, and objects made later
        // carry on from there.
        bv::UINT& counter = *pDoc->GetObjectIdCounter();
        // A quarter chord C4 + F#4, then a quarter rest, in voice 0.
        bv::CVerticalEventChunk* pFirst = bv::InsertVerticalEvent(nullptr, pMeasure, 0);
        ASSERT_NE(pFirst, nullptr);
        auto* pStem = new bv::CStemChunk(++counter, 4, 0);
        pStem->SetVoice(0);
        ASSERT_TRUE(pStem->SetVerticalEvent(pFirst));
        // The sum stands for the bottom line of the staff the note belongs to, and steps are
        // counted from there. In the treble clef that line is E4, so -2 gives C4 and +1 gives F4;
        // the 128 passed with the second note makes it F#4.
        const std::uint32_t nOwnStaff = 0x80000 + 0x8000;
        ASSERT_TRUE(pStem->AddNote(new bv::CNoteChunk(++counter, nOwnStaff - 2, 0)));
        ASSERT_TRUE(pStem->AddNote(new bv::CNoteChunk(++counter, nOwnStaff + 1, 128)));
        // Position 16384 is one quarter after the start of the measure, which the program reports
        // as onset 1. The rest therefore begins exactly where the quarter chord ends.
        bv::CVerticalEventChunk* pSecond = bv::InsertVerticalEvent(nullptr, pMeasure, 16384);
        ASSERT_NE(bv::InsertRest(nullptr, pSecond, 0, 4), nullptr);
        ASSERT_TRUE(pDoc->SaveAs(CString(path), bv::kSaveTypeEnf, false));
    }
    QProcess dump;
    dump.start(bv::test::BuildPath("tests/IO/Document/scoredump"), QStringList{path});
    ASSERT_TRUE(dump.waitForFinished(120000));
    ASSERT_EQ(dump.exitCode(), 0) << dump.readAllStandardError().toStdString();
    const QJsonObject root = QJsonDocument::fromJson(dump.readAllStandardOutput()).object();
    const QJsonArray events = root["measures"].toArray()[0].toObject()["events"].toArray();
    ASSERT_EQ(events.size(), 2);
    const QJsonObject chord = events[0].toObject();
    EXPECT_EQ(chord["onset"].toString(), "0");
    EXPECT_EQ(chord["duration"].toString(), "1");
    EXPECT_FALSE(chord["rest"].toBool());
    QStringList pitches;
    for (const QJsonValue& pitch : chord["pitches"].toArray())
        pitches << pitch.toString();
    // The order of the notes within a chord is not part of what is checked, so the names are
    // sorted before the comparison.
    pitches.sort();
    EXPECT_EQ(pitches, (QStringList{"C4", "F#4"}));
    const QJsonObject rest = events[1].toObject();
    EXPECT_EQ(rest["onset"].toString(), "1");
    EXPECT_TRUE(rest["rest"].toBool());
    EXPECT_TRUE(rest["pitches"].toArray().isEmpty());
    EXPECT_FALSE(rest["grace"].toBool());
}

TEST_F(ScoreDocumentTest, TheSummaryProgramListsTempoMarksAndLyrics)
{
    const QString path = TempPath("tempo.enf");
    {
        std::unique_ptr<CBrevisto4Doc> pDoc = NewScore("IDR_ST_SYSTEM_PIANO");
        ASSERT_NE(pDoc, nullptr);
        bv::UINT& counter = *pDoc->GetObjectIdCounter();
        bv::CMeasure* pFirstMeasure = StaffOf(*pDoc, 0)->GetMeasure(0);
        bv::CMeasure* pSecondMeasure = StaffOf(*pDoc, 1)->GetMeasure(1);
        // Half note = 60 at the start; a tempo word (kind 5) at 100, then a
        // rubato of +100 per mille, in the lower staff's second bar.
        bv::CTempoMarkChunk* pMark = bv::InsertTempoMark(nullptr, pFirstMeasure, 0, ++counter);
        ASSERT_NE(pMark, nullptr);
        // The unit 3 is a half note, without dots. Sixty halves a minute are 60 x 2 = 120
        // quarters, the value expected under "quarters" below.
        pMark->SetData(3, 0, 60, true);
        bv::CTempoSymbolChunk* pWord = bv::InsertTempoSymbol(nullptr, pSecondMeasure, 5, 0, ++counter);
        ASSERT_NE(pWord, nullptr);
        pWord->SetTempo(100);
        // The rubato works on the tempo in force just before it, the word's 100 in the same bar:
        // 100 + 100 per mille = 110 quarters. Had it been taken from the metronome mark's 120, the
        // result would be 132.
        ASSERT_NE(bv::InsertTempoRubato(nullptr, pSecondMeasure, 16384, ++counter, 100.0), nullptr);
        // A note with lyrics in lines 0 and 2 (line 1 stays empty).
        bv::CVerticalEventChunk* pEvent = bv::InsertVerticalEvent(nullptr, pFirstMeasure, 8192);
        ASSERT_NE(pEvent, nullptr);
        auto* pStem = new bv::CStemChunk(++counter, 4, 0);
        pStem->SetVoice(0);
        ASSERT_TRUE(pStem->SetVerticalEvent(pEvent));
        ASSERT_TRUE(pStem->AddNote(new bv::CNoteChunk(++counter, 0x80000 + 0x8000, 0)));
        // The character given with the syllable decides how it continues: '-' is reported as
        // "hyphen" and '_' as "extender". The line number is passed both to the lyric and to the
        // event and has to be the same in both.
        ASSERT_TRUE(pEvent->SetLyric(bv::MakeLyric("Hal", '-', 0), 0));
        ASSERT_TRUE(pEvent->SetLyric(bv::MakeLyric("Sing", '_', 2), 2));
        ASSERT_TRUE(pDoc->SaveAs(CString(path), bv::kSaveTypeEnf, false));
    }
    QProcess dump;
    dump.start(bv::test::BuildPath("tests/IO/Document/scoredump"), QStringList{path});
    ASSERT_TRUE(dump.waitForFinished(120000));
    ASSERT_EQ(dump.exitCode(), 0) << dump.readAllStandardError().toStdString();
    const QJsonArray measures = QJsonDocument::fromJson(dump.readAllStandardOutput()).object()["measures"].toArray();
    // The checks below reach index 2, so at least three measures must be there.
    ASSERT_GE(measures.size(), 3);

    const QJsonArray first = measures[0].toObject()["tempo"].toArray();
    ASSERT_EQ(first.size(), 1);
    EXPECT_EQ(Json(first[0].toObject()), Json(QJsonObject{{"staff", 0}, {"position", 0}, {"type", "metronome"}, {"unit", 3},
                                                {"dots", 0}, {"bpm", 60}, {"quarters", 120}}));
    const QJsonArray second = measures[1].toObject()["tempo"].toArray();
    ASSERT_EQ(second.size(), 2);
    EXPECT_EQ(Json(second[0].toObject()), Json(QJsonObject{{"staff", 1}, {"position", 0}, {"type", "word"}, {"kind", 5},
                                                 {"text", ""}, {"quarters", 100}}));
    EXPECT_EQ(Json(second[1].toObject()), Json(QJsonObject{{"staff", 1}, {"position", 16384}, {"type", "rubato"},
                                                 {"permille", 100}, {"quarters", 110}}));
    // Tempo entries are listed only in the measure where they stand. The tempo reached in the
    // second bar is not repeated in the third, although it still applies there.
    EXPECT_TRUE(measures[2].toObject()["tempo"].toArray().isEmpty());

    const QJsonArray lyrics = measures[0].toObject()["lyrics"].toArray();
    ASSERT_EQ(lyrics.size(), 2) << "the empty line is left out";
    EXPECT_EQ(Json(lyrics[0].toObject()), Json(QJsonObject{{"staff", 0}, {"position", 8192}, {"line", 0}, {"text", "Hal"},
                                                 {"syllable", "hyphen"}}));
    EXPECT_EQ(Json(lyrics[1].toObject()), Json(QJsonObject{{"staff", 0}, {"position", 8192}, {"line", 2}, {"text", "Sing"},
                                                 {"syllable", "extender"}}));
    EXPECT_TRUE(measures[1].toObject()["lyrics"].toArray().isEmpty());
}

} // namespace
} // namespace scoredoctest
