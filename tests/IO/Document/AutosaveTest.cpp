// Recovery files: numbering, the edit and minute triggers, deletion with the
// document, the recovery chain at start-up and the locks that keep running
// instances apart.
#include "ScoreDocumentTestSupport.h"

#include "BVQtEvents.h"
#include "Score/Model/Operation.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLockFile>
#include <QProcess>

namespace scoredoctest {
namespace {

using bv::CBrevisto4Doc;
using bv::CString;

// An atom that changes nothing yet succeeds, and whose inverse is another of its kind. It can be
// performed, undone and redone any number of times, which gives the autosave an edit to count
// without touching the score.
class NoteAtom : public bv::CAtomOperation
{
public:
    bv::COperation* CreateInverse() override { return new NoteAtom; }
    bool Execute() override { return true; }
    void SetContext(bv::CDocument*) override {}
};

// One complete transaction counts as one edit for the autosave, and it leaves a step that Undo and
// Redo can work on.
void PushEdit(CBrevisto4Doc& doc)
{
    bv::EditTransaction* pTransaction = doc.GetTransaction();
    pTransaction->Begin(44000);
    pTransaction->Perform(new NoteAtom);
    pTransaction->End();
}

void RunPostedTasks()
{
    // Delivers queued events without a running event loop. The repeated passes give a task that
    // posts another task the chance to see that one run too.
    for (int i = 0; i < 5; ++i)
        QCoreApplication::sendPostedEvents();
}

class AutosaveTest : public ScoreDocumentTest
{
protected:
    // Three score files as a crashed run leaves them.
    void LeaveRecoveryFiles()
    {
        std::unique_ptr<CBrevisto4Doc> pDoc = NewScore("IDR_ST_SYSTEM_PIANO");
        ASSERT_NE(pDoc, nullptr);
        QDir().mkpath(AutosaveFolder());
        // The names are given outright and differ from the document's own recovery name, so the
        // files outlast pDoc, which is destroyed on return. The chain later takes them in
        // ascending order.
        for (const char* name : {"recover0101.enf", "recover0102.enf", "recover0103.enf"})
            ASSERT_TRUE(pDoc->WriteRecoveryFile(CString(AutosaveFolder() + "/" + name)));
        // A stranger in the folder, there to show that recovery leaves other files alone.
        QFile other(AutosaveFolder() + "/notes.txt");
        ASSERT_TRUE(other.open(QIODevice::WriteOnly));
    }
};

TEST_F(AutosaveTest, NumbersFollowTheSettingAndWrapAround)
{
    // The setting holds the last number used. After 9999 the next document gets 0000 and the
    // setting is written back as 0.
    m_props.SetSettingInt(bv::kSettingLastRecoveryNumber, 9999);
    {
        CBrevisto4Doc doc;
        EXPECT_STREQ(doc.GetAutosave().GetFileName().GetString(), "recover0000.enf");
        EXPECT_EQ(m_props.GetSettingInt(bv::kSettingLastRecoveryNumber), 0);
        // The first document is still alive here, so the second moves on to 0001.
        CBrevisto4Doc second;
        EXPECT_STREQ(second.GetAutosave().GetFileName().GetString(), "recover0001.enf");
    }
    // A number held by a running instance, and a file left by an ended one,
    // are passed over.
    QLockFile held(AutosaveFolder() + "/recover0003.enf.lock");
    ASSERT_TRUE(held.tryLock(0));
    QFile leftOver(AutosaveFolder() + "/recover0004.enf");
    ASSERT_TRUE(leftOver.open(QIODevice::WriteOnly));
    leftOver.close();
    // Counting goes on from 2: number 3 is locked and 4 exists on disk, so 5 is the first free
    // one.
    m_props.SetSettingInt(bv::kSettingLastRecoveryNumber, 2);
    CBrevisto4Doc doc;
    EXPECT_STREQ(doc.GetAutosave().GetFileName().GetString(), "recover0005.enf");
}

TEST_F(AutosaveTest, EditsWriteTheCopyAtTheIntervalAndTheDocumentDeletesIt)
{
    std::unique_ptr<CBrevisto4Doc> pDoc = NewScore("IDR_ST_SYSTEM_PIANO");
    ASSERT_NE(pDoc, nullptr);
    const QString path = pDoc->GetAutosave().GetFilePath().ToQString();
    m_props.SetOptionInt(bv::kOptionAutosaveMode, 1);
    m_props.SetOptionInt(bv::kOptionAutosaveEdits, 3);
    // With an interval of 3 the push is edit one, the undo edit two and the redo edit three. Undo
    // and redo count like any other edit, so no copy exists until the redo.
    PushEdit(*pDoc);
    ASSERT_TRUE(pDoc->GetHistory().Undo());
    EXPECT_FALSE(QFile::exists(path));
    ASSERT_TRUE(pDoc->GetHistory().Redo());
    EXPECT_TRUE(QFile::exists(path)) << "the third edit";
    // Removed so that the check after the timer calls can only see a newly written file.
    QFile::remove(path);
    // Minutes do not count in mode 1.
    for (int i = 0; i < 10; ++i)
        pDoc->OnViewTimer(1);
    EXPECT_FALSE(QFile::exists(path));

    // The copy is an ordinary score file.
    pDoc->GetAutosave().Save();
    // Reading the copy through the normal open path shows that it needs no special treatment to be
    // loaded.
    CBrevisto4Doc reread;
    ASSERT_TRUE(reread.OnOpenDocument(path.toUtf8().constData()));
    EXPECT_EQ(reread.GetScore()->GetPartCount(), 1);

    // Destroying the document is what deletes its copy.
    pDoc.reset();
    EXPECT_FALSE(QFile::exists(path));
}

TEST_F(AutosaveTest, TheModeChoosesTheTriggers)
{
    struct Case
    {
        int mode;
        bool byMinutes;
        bool byEdits;
    };
    // Mode 0 listens to minutes, 1 to edits, 2 to both and 3 to neither. A fresh document per case
    // starts the counts from zero.
    for (const Case c : {Case{0, true, false}, Case{1, false, true}, Case{2, true, true}, Case{3, false, false}}) {
        SCOPED_TRACE(c.mode);
        std::unique_ptr<CBrevisto4Doc> pDoc = NewScore("IDR_ST_SYSTEM_SOLO_PART");
        ASSERT_NE(pDoc, nullptr);
        const QString path = pDoc->GetAutosave().GetFilePath().ToQString();
        m_props.SetOptionInt(bv::kOptionAutosaveMode, c.mode);
        m_props.SetOptionInt(bv::kOptionAutosaveMinutes, 2);
        m_props.SetOptionInt(bv::kOptionAutosaveEdits, 2);
        pDoc->OnViewTimer(1);
        // Timer 2 must not count as a minute. If it did, modes 0 and 2 would reach their interval
        // of 2 here and the file would exist too early.
        pDoc->OnViewTimer(2);
        pDoc->GetAutosave().OnEdit();
        EXPECT_FALSE(QFile::exists(path));
        pDoc->OnViewTimer(1);
        EXPECT_EQ(QFile::exists(path), c.byMinutes);
        // Clears the minute trigger's file so that the next check speaks for the edit alone. In
        // mode 2 the second edit still writes, so a save by minutes does not restart the edit
        // count.
        QFile::remove(path);
        pDoc->GetAutosave().OnEdit();
        EXPECT_EQ(QFile::exists(path), c.byEdits);
    }
}

TEST_F(AutosaveTest, IntervalsBelowOneCountAsOne)
{
    std::unique_ptr<CBrevisto4Doc> pDoc = NewScore("IDR_ST_SYSTEM_SOLO_PART");
    ASSERT_NE(pDoc, nullptr);
    const QString path = pDoc->GetAutosave().GetFilePath().ToQString();
    // Mode 2 lets one document test both limits. With 0 minutes and -3 edits, the first tick and
    // the first edit must each write a copy.
    m_props.SetOptionInt(bv::kOptionAutosaveMode, 2);
    m_props.SetOptionInt(bv::kOptionAutosaveMinutes, 0);
    m_props.SetOptionInt(bv::kOptionAutosaveEdits, -3);
    pDoc->OnViewTimer(1);
    EXPECT_TRUE(QFile::exists(path));
    QFile::remove(path);
    pDoc->GetAutosave().OnEdit();
    EXPECT_TRUE(QFile::exists(path));
}

TEST_F(AutosaveTest, AMidiDocumentLeavesNoRecoveryFile)
{
    // The launch flag is read while the new document is made, so it is set beforehand.
    m_flags = bv::kLaunchNewMidi;
    CBrevisto4Doc doc;
    ASSERT_TRUE(doc.OnNewDocument());
    // Even a direct Save, which bypasses the triggers, must write nothing for such a document.
    doc.GetAutosave().Save();
    EXPECT_TRUE(RecoveryFiles().isEmpty());
}

TEST_F(AutosaveTest, AnsweringYesRetrievesEveryFileInTurn)
{
    LeaveRecoveryFiles();
    ASSERT_TRUE(bv::HasRecoveryFiles());
    // The first call asks the question and, on yes, opens one file, recover0101.enf.
    bv::RecoverNextAutosaveFile();
    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_NE(m_boxes[0].text.find("ended abnormally"), std::string::npos);
    ASSERT_EQ(m_docs.size(), 1u) << "the retrieved document, no empty one";
    CBrevisto4Doc& first = *m_docs[0];
    EXPECT_TRUE(first.m_bRetrieved);
    EXPECT_TRUE(first.IsModified());
    // The document is modified and has no path, so the recovery file does not become its place for
    // saving.
    EXPECT_TRUE(first.GetPathName().IsEmpty());
    EXPECT_STREQ(first.GetTitle().GetString(), "recover0101") << "the window still names the recovery file";
    ASSERT_TRUE(first.HasOwnScore());
    EXPECT_EQ(m_flags & bv::kLaunchRecoveryFile, 0u);
    // The retrieved file leaves the folder as soon as its document is open; the other two wait
    // their turn.
    EXPECT_EQ(RecoveryFiles(), (QStringList{"recover0102.enf", "recover0103.enf"}));

    // Posting only queues the step, and RunPostedTasks carries it out. Two rounds take the
    // documents from one to three while the number of boxes stays at one.
    bv::PostRecoverNext();
    RunPostedTasks();
    bv::PostRecoverNext();
    RunPostedTasks();
    EXPECT_EQ(m_docs.size(), 3u);
    EXPECT_EQ(m_boxes.size(), 1u) << "asked once per run";
    EXPECT_TRUE(RecoveryFiles().isEmpty());
    EXPECT_TRUE(QFile::exists(AutosaveFolder() + "/notes.txt")) << "other files stay";
    EXPECT_FALSE(bv::HasRecoveryFiles());
}

TEST_F(AutosaveTest, AnsweringNoDeletesOnlyTheFirstFile)
{
    LeaveRecoveryFiles();
    m_boxAnswer = QMessageBox::No;
    bv::RecoverNextAutosaveFile();
    EXPECT_EQ(m_boxes.size(), 1u);
    EXPECT_EQ(m_newDocumentCalls, 0);
    EXPECT_EQ(RecoveryFiles(), (QStringList{"recover0102.enf", "recover0103.enf"}));
    // The next start asks again.
    bv::ResetRecoveryQuestion();
    m_boxAnswer = QMessageBox::Yes;
    bv::RecoverNextAutosaveFile();
    EXPECT_EQ(m_boxes.size(), 2u);
    EXPECT_EQ(m_docs.size(), 1u);
}

TEST_F(AutosaveTest, AFileThatCannotBeOpenedIsDeletedAndTheChainGoesOn)
{
    LeaveRecoveryFiles();
    QFile damaged(AutosaveFolder() + "/recover0101.enf");
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly | QIODevice::Truncate));
    damaged.write("ENF garbage");
    // Closing flushes the garbage to disk before the recovery reads the file.
    damaged.close();
    bv::RecoverNextAutosaveFile();
    // The failed open removes the file and queues the next step, so there is no document until the
    // posted tasks run.
    EXPECT_TRUE(m_docs.empty());
    EXPECT_EQ(RecoveryFiles(), (QStringList{"recover0102.enf", "recover0103.enf"}));
    RunPostedTasks();
    // The chain moves on by itself after a failure only. Once recover0102.enf has opened it stops,
    // and recover0103.enf waits for another PostRecoverNext.
    EXPECT_EQ(m_docs.size(), 1u) << "the next file follows by itself";
}

TEST_F(AutosaveTest, FilesOfARunningInstanceAreNeitherOfferedNorDeleted)
{
    LeaveRecoveryFiles();
    // The other instance's documents hold their locks.
    std::vector<std::unique_ptr<QLockFile>> held;
    for (const char* name : {"recover0101.enf.lock", "recover0102.enf.lock", "recover0103.enf.lock"}) {
        // QLockFile can't be copied, hence the pointers. A second QLockFile on the same path is
        // refused within one process as well, so these can play the other instance.
        held.push_back(std::make_unique<QLockFile>(AutosaveFolder() + "/" + name));
        ASSERT_TRUE(held.back()->tryLock(0));
    }
    EXPECT_FALSE(bv::HasRecoveryFiles());
    bv::RecoverNextAutosaveFile();
    EXPECT_TRUE(m_boxes.empty());
    EXPECT_EQ(RecoveryFiles().size(), 3);

    // A lock left by a process that is gone counts as free.
    held[0].reset();
    // A real process that has started and ended supplies an id that belonged to someone and is no
    // longer running.
    QProcess gone;
    gone.start("sleep", QStringList{"0.1"});
    ASSERT_TRUE(gone.waitForStarted(60000));
    const qint64 nGonePid = gone.processId();
    ASSERT_TRUE(gone.waitForFinished(60000));
    QFile stale(AutosaveFolder() + "/recover0101.enf.lock");
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    // Follows QLockFile's own layout of process id, application name and host name, one per line.
    // The host must be this machine, because an id can be checked for life only locally.
    stale.write(QByteArray::number(nGonePid) + "\nbv-test\n" +
                QSysInfo::machineHostName().toUtf8() + "\n");
    stale.close();
    EXPECT_TRUE(bv::HasRecoveryFiles());
    bv::RecoverNextAutosaveFile();
    EXPECT_EQ(m_docs.size(), 1u);
    // The locks on 0102 and 0103 are still held, so those files stay where they are.
    EXPECT_EQ(RecoveryFiles(), (QStringList{"recover0102.enf", "recover0103.enf"}));
}

TEST_F(AutosaveTest, OnlyRecoveryFilesAreOfferedNeverTheirLocks)
{
    struct Case
    {
        const char* name;
        bool recovery;
    };
    // A valid name has exactly four digits with nothing before or after it: 001 is one short,
    // 00011 one over, and the rest carry an extra prefix or ending.
    for (const Case c : {Case{"recover0001.enf", true}, Case{"recover0001.enf.lock", false},
                         Case{"recover001.enf", false}, Case{"recover00011.enf", false},
                         Case{"recover0001.enfx", false}, Case{"xrecover0001.enf", false}}) {
        EXPECT_EQ(bv::IsRecoveryFileName(CString(c.name)), c.recovery) << c.name;
    }

    // A folder with stray locks and no recovery file: a lock that is held,
    // one left by an ended process and one that is no lock at all.
    QDir().mkpath(AutosaveFolder());
    QLockFile held(AutosaveFolder() + "/recover0201.enf.lock");
    ASSERT_TRUE(held.tryLock(0));
    const QStringList strays{"recover0202.enf.lock", "recover0203.enf.lock"};
    for (const QString& name : strays) {
        QFile stray(AutosaveFolder() + "/" + name);
        ASSERT_TRUE(stray.open(QIODevice::WriteOnly));
        // The first stray has the form of a lock but names another host; the second has no lock
        // format at all.
        stray.write(name == strays[0] ? "999999999\nbv-test\nnowhere\n" : "not a lock");
    }
    EXPECT_FALSE(bv::HasRecoveryFiles());
    bv::RecoverNextAutosaveFile();
    // Flushes anything the call may have queued, so that a late opening would still be caught by
    // the checks below.
    RunPostedTasks();
    EXPECT_TRUE(m_boxes.empty()) << "nothing offered";
    EXPECT_TRUE(m_docs.empty()) << "nothing opened";
    for (const QString& name : strays + QStringList{"recover0201.enf.lock"})
        EXPECT_TRUE(QFile::exists(AutosaveFolder() + "/" + name)) << name.toStdString() << " kept";
}

} // namespace
} // namespace scoredoctest
