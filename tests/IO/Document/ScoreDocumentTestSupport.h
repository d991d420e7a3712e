// A score-document test: an application object with its own profile, the
// program settings the document reads, a temporary "TEMP" folder for the
// recovery files, and recording answers for every seam and box the document
// uses (launch flags, opening and new documents, message boxes, file dialogs,
// the MIDI file reader and writer, the New Score dialog).
#pragma once

#include "CheckedMessageBox.h"
#include "CommonDialogs.h"
#include "Dialog.h"
#include "IO/Document/Autosave.h"
#include "IO/DocumentProperties.h"
#include "IO/Document/DocumentSeams.h"
#include "IO/Document/ScoreDocument.h"
#include "IO/Document/SystemTemplates.h"
#include "MIDI/Midi.h"
#include "ResourceStrings.h"
#include "Score/Model/EditTransaction.h"
#include "Score/Model/Properties.h"
#include "Score/Model/Score.h"
#include "WinApi/WindowFunctions.h"
#include "WinApp.h"
#include "support/ProfileAppFixture.h"

#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QTemporaryDir>

#include <memory>
#include <string>
#include <vector>

namespace scoredoctest {

class RecordingApp : public bv::CWinApp
{
public:
    RecordingApp(int& argc, char** argv) : bv::CWinApp("Score Document Test", argc, argv) {}
    void AddToRecentFileList(bv::LPCSTR lpszPathName) override { recent.emplace_back(lpszPathName); }
    std::vector<std::string> recent;
};

struct Box
{
    std::string text;
    std::string title;
    QMessageBox::Icon icon;
};

// The MIDI file reader: fails at the offset with the text, or reads.
class ScriptedMidiReader : public bv::IMidiFileReader
{
public:
    ScriptedMidiReader(bool bSucceed, bv::CString strError, int nOffset)
        : m_bSucceed(bSucceed), m_strError(std::move(strError)), m_nOffset(nOffset)
    {
    }
    bool Read(bv::CMidi&) override { return m_bSucceed; }
    bv::CString GetErrorText() const override { return m_strError; }
    int GetErrorOffset() const override { return m_nOffset; }

private:
    bool m_bSucceed;
    bv::CString m_strError;
    int m_nOffset;
};

struct MidiWrite
{
    int fileFormat;
    bool notationForm;
    std::string path;
};

class ScoreDocumentTest : public bvtest::ProfileAppFixture<RecordingApp>
{
protected:
    void SetUp() override
    {
        ProfileAppFixture::SetUp();
        if (!Started())
            return;
        bv::res::RegisterResourceStringTable();
        ASSERT_TRUE(m_temp.isValid());
        m_savedTemp = qgetenv("TEMP");
        qputenv("TEMP", m_temp.path().toUtf8());
        bv::ResetRecoveryQuestion();
        RegisterProgramSettings();
        m_pOldApp = bv::GetGlobalApp();
        bv::GetGlobalApp() = &m_props;

        bv::ScoreDocumentAppHooks hooks;
        hooks.getLaunchFlags = [this] { return m_flags; };
        hooks.setLaunchFlags = [this](bv::DWORD dwFlags) { m_flags = dwFlags; };
        hooks.openDocumentFile = [this](const bv::CString& strPath) -> bv::CDocument* {
            auto pDoc = std::make_unique<bv::CBrevisto4Doc>();
            if (!pDoc->OnOpenDocument(strPath.GetString()))
                return nullptr;
            pDoc->SetPathName(strPath.GetString(), FALSE);
            m_docs.push_back(std::move(pDoc));
            return m_docs.back().get();
        };
        hooks.newScoreDocument = [this]() -> bv::CDocument* {
            auto pDoc = std::make_unique<bv::CBrevisto4Doc>();
            ++m_newDocumentCalls;
            if (!pDoc->OnNewDocument())
                return nullptr;
            m_docs.push_back(std::move(pDoc));
            return m_docs.back().get();
        };
        m_oldHooks = bv::SetScoreDocumentAppHooks(hooks);
        m_oldBox = bv::SetMessageBoxAnswerHook([this](QMessageBox& box) {
            m_boxes.push_back({box.text().toStdString(), box.windowTitle().toStdString(), box.icon()});
            return static_cast<int>(m_boxAnswer);
        });
        m_oldWriter = bv::SetMidiFileWriter([this](bv::CMidi& midi, bool bNotation, const bv::CString& strPath) {
            m_writes.push_back({midi.GetFileFormat(), bNotation, strPath.GetString()});
            return m_bWriteSucceeds;
        });
        m_oldReader = bv::SetMidiFileReaderFactory({});
        m_oldDialog = bv::SetNewScoreDialog({});
        m_oldFileDialog = bv::SetFileDialogAnswerHook([this](bv::FileDialogRequest& request) {
            m_fileDialogs.push_back(request.selectedFilter.toStdString());
            if (!m_saveAsAnswer.isEmpty()) {
                request.chosen = QStringList{m_saveAsAnswer};
                request.chosenFilter = m_saveAsFilter.isEmpty() ? request.selectedFilter : m_saveAsFilter;
            }
        });
    }

    void TearDown() override
    {
        if (Started()) {
            m_docs.clear();
            bv::SetFileDialogAnswerHook(m_oldFileDialog);
            bv::SetNewScoreDialog(m_oldDialog);
            bv::SetMidiFileReaderFactory(m_oldReader);
            bv::SetMidiFileWriter(m_oldWriter);
            bv::SetMessageBoxAnswerHook(m_oldBox);
            bv::SetDoModalAnswerHook({});
            bv::SetScoreDocumentAppHooks(m_oldHooks);
            bv::GetGlobalApp() = m_pOldApp;
            qputenv("TEMP", m_savedTemp);
        }
        ProfileAppFixture::TearDown();
    }

    // The program's settings and options that the document reads, each
    // loaded from the test's profile.
    void RegisterProgramSettings()
    {
        m_props.CreateSettingSet(false);
        m_props.RegisterString(bv::kSettingLastScorePath, true, "", false);
        m_props.RegisterString(bv::kSettingScoreFolder, true, "", false);
        m_props.RegisterString(bv::kSettingMidiFolder, true, "", false);
        m_props.RegisterInt(bv::kSettingLastRecoveryNumber, true, 0);
        m_props.RegisterInt(bv::kSettingRecognitionRuns, true, 0);
        m_props.CreateOptionSet(false);
        m_props.RegisterInt(bv::kOptionAutosaveMode, true, 0);
        m_props.RegisterInt(bv::kOptionAutosaveMinutes, true, 5);
        m_props.RegisterInt(bv::kOptionAutosaveEdits, true, 30);
        m_props.RegisterInt(bv::kOptionMidiArticulations, true, 1);
        m_props.RegisterBool(bv::kOptionAskMidiFormat, true, true);
        bv::RegisterDocumentProperties(m_props);
    }

    QString AutosaveFolder() const { return m_temp.path() + "/Autosave"; }
    QStringList RecoveryFiles() const
    {
        return QDir(AutosaveFolder()).entryList(QStringList{"recover*.enf"}, QDir::Files, QDir::Name);
    }
    QString TempPath(const char* name) const { return m_temp.path() + "/" + name; }

    // A document holding a score made by the New Score dialog from the
    // template of that name.
    std::unique_ptr<bv::CBrevisto4Doc> NewScore(const char* pszTemplate, int nStaves = 0)
    {
        bv::SystemTemplateLibrary library;
        bv::InitScoreDocumentResources();
        library.Load();
        const int nIndex = library.FindByName(pszTemplate);
        bv::SetNewScoreDialog([nIndex, nStaves](bv::NewScoreRequest& request) {
            request.choices.templateIndex = nIndex;
            request.choices.title = "Sonata";
            request.systemTemplate.staffCount = nStaves;
            return true;
        });
        auto pDoc = std::make_unique<bv::CBrevisto4Doc>();
        const bv::BOOL bMade = pDoc->OnNewDocument();
        bv::SetNewScoreDialog({});
        return bMade ? std::move(pDoc) : nullptr;
    }

    QTemporaryDir m_temp;
    QByteArray m_savedTemp;
    bv::IPropertiesOwner m_props;
    bv::IPropertiesOwner* m_pOldApp = nullptr;
    bv::DWORD m_flags = 0;
    int m_newDocumentCalls = 0;
    std::vector<std::unique_ptr<bv::CBrevisto4Doc>> m_docs;
    std::vector<Box> m_boxes;
    QMessageBox::StandardButton m_boxAnswer = QMessageBox::Yes;
    std::vector<MidiWrite> m_writes;
    bool m_bWriteSucceeds = true;
    std::vector<std::string> m_fileDialogs;
    QString m_saveAsAnswer;
    QString m_saveAsFilter;
    bv::ScoreDocumentAppHooks m_oldHooks;
    bv::MessageBoxAnswerHook m_oldBox;
    bv::MidiFileWriterHook m_oldWriter;
    bv::MidiFileReaderFactory m_oldReader;
    bv::NewScoreDialog m_oldDialog;
    bv::FileDialogAnswerHook m_oldFileDialog;
};

} // namespace scoredoctest
