/*
 * Keeps crash-recovery copies of open documents and offers leftovers again later. Each manager
 * claims one of 10000 numbered files with a lock file; edits and timer ticks advance two separate
 * counters, and a counter that wraps to zero makes the document write its copy. Recovery looks for
 * files whose lock can be taken, asks once, and starts a new document with a launch flag set. The
 * pending path and the answer live in one process-wide state, which must be filled before that
 * document is created, because the document reads the path from there.
 */
#include "IO/Document/Autosave.h"

#include "BVQtEvents.h"
#include "IO/Document/DocumentSeams.h"
#include "IO/Document/ScoreDocument.h"
#include "Score/Model/Properties.h"
#include "WinApi/TextEncoding.h"
#include "WinApi/WindowFunctions.h"

#include <QDir>
#include <QFile>
#include <QLockFile>
#include <QRegularExpression>

#include <algorithm>

namespace bv {

namespace autosave_detail {

constexpr int kIdYes = 6;
constexpr UINT kMbYesNo = 4;

enum class Answer { NotAsked, Yes, No };

// The file being retrieved and the answer to the retrieve question.
struct PendingRecovery
{
    CString strPath;
    Answer answer = Answer::NotAsked;
};

PendingRecovery& pending()
{
    static PendingRecovery s_pending;
    return s_pending;
}

int optionInt(UINT nId, int nFallback)
{
    IPropertiesOwner* pApp = GetGlobalApp();
    return pApp ? pApp->GetOptionInt(nId) : nFallback;
}

CString fileNameOf(int nNumber)
{
    CString strName;
    strName.Format("recover%04d.enf", nNumber);
    return strName;
}

// A lock that counts only a live process as holding it.
std::unique_ptr<QLockFile> tryLock(const QString& recoveryPath)
{
    auto pLock = std::make_unique<QLockFile>(recoveryPath + QStringLiteral(".lock"));
    pLock->setStaleLockTime(0);
    // A zero timeout returns at once when another document holds the lock, so a scan over many
    // numbers doesn't wait.
    if (!pLock->tryLock(0))
        return nullptr;
    return pLock;
}

// The recovery files of the folder that no running document holds, by name.
QStringList freeRecoveryFiles(const QString& folder)
{
    QStringList result;
    const QStringList names = QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    for (const QString& name : names) {
        if (!IsRecoveryFileName(CString(name)))
            continue;
        // The lock is only a probe and is released at the end of this condition. A name in the
        // result was free when tested, so whoever uses the file must lock it again.
        if (tryLock(folder + name))
            result.append(name);
    }
    return result;
}

} // namespace autosave_detail

CString AutosaveFolderPath()
{
    QString folder;
    const QByteArray temp = qgetenv("TEMP");
    if (!temp.isEmpty())
        folder = QString::fromLocal8Bit(temp) + QStringLiteral("/Autosave");
    else
        folder = GetAppDataPath("Autosave").ToQString();
    QDir().mkpath(folder);
    return CString(folder + QStringLiteral("/"));
}

bool IsRecoveryFileName(const CString& strName)
{
    // The anchors keep lock files out: "recover0042.enf" matches, "recover0042.enf.lock" and
    // "recover42.enf" don't.
    static const QRegularExpression pattern(QStringLiteral("^recover[0-9]{4}\\.enf$"));
    return pattern.match(strName.ToQString()).hasMatch();
}

AutosaveManager::AutosaveManager()
{
    using namespace autosave_detail;
    IPropertiesOwner* pApp = GetGlobalApp();
    const int nLast = pApp ? pApp->GetSettingInt(kSettingLastRecoveryNumber) : 0;
    // Starts one past the last number used and wraps: 9999 gives (9999 + 10000 + 1) % 10000 = 0.
    // Adding the count keeps a negative setting in range too, so -1 also gives 0.
    const int nFirst = ((nLast % kRecoveryNumberCount) + kRecoveryNumberCount + 1) % kRecoveryNumberCount;
    const QString folder = AutosaveFolderPath().ToQString();
    // If no number can be locked, this one stays as a mere name and m_pLock stays null, which
    // turns Save and the deletion in the destructor off.
    m_nFileNumber = nFirst;
    for (int i = 0; i < kRecoveryNumberCount; ++i) {
        const int nNumber = (nFirst + i) % kRecoveryNumberCount;
        const QString path = folder + fileNameOf(nNumber).ToQString();
        // A file left over by an ended run waits for its recovery.
        if (QFile::exists(path))
            continue;
        if (std::unique_ptr<QLockFile> pLock = tryLock(path)) {
            m_nFileNumber = nNumber;
            m_pLock = std::move(pLock);
            break;
        }
    }
    m_strFileName = fileNameOf(m_nFileNumber);
    if (pApp)
        pApp->SetSettingInt(kSettingLastRecoveryNumber, m_nFileNumber);
}

AutosaveManager::~AutosaveManager()
{
    // Only the holder of the number deletes its file.
    if (m_pLock)
        QFile::remove(GetFilePath().ToQString());
    m_pLock.reset();
}

CString AutosaveManager::GetFilePath() const
{
    return AutosaveFolderPath() + m_strFileName;
}

void AutosaveManager::OnEdit()
{
    // The floor of 1 keeps the modulo below from dividing by zero. With 30, the 30th edit brings
    // the counter back to 0 and triggers the save.
    const int nInterval = std::max(1, autosave_detail::optionInt(kOptionAutosaveEdits, 30));
    m_nEditCount = (m_nEditCount + 1) % nInterval;
    const int nMode = autosave_detail::optionInt(kOptionAutosaveMode, 0);
    // Mode 1 saves by edits, mode 0 by minutes and mode 2 by both; other values save by neither.
    if (m_nEditCount == 0 && (nMode == 1 || nMode == 2))
        Save();
}

void AutosaveManager::OnTimerTick()
{
    const int nInterval = std::max(1, autosave_detail::optionInt(kOptionAutosaveMinutes, 5));
    m_nTickCount = (m_nTickCount + 1) % nInterval;
    const int nMode = autosave_detail::optionInt(kOptionAutosaveMode, 0);
    if (m_nTickCount == 0 && (nMode == 0 || nMode == 2))
        Save();
}

void AutosaveManager::Save()
{
    // Without the lock the number may be another instance's.
    if (m_pDocument && m_pLock)
        m_pDocument->WriteRecoveryFile(GetFilePath());
}

bool HasRecoveryFiles()
{
    return !autosave_detail::freeRecoveryFiles(AutosaveFolderPath().ToQString()).isEmpty();
}

const CString& GetPendingRecoveryPath()
{
    return autosave_detail::pending().strPath;
}

void ResetRecoveryQuestion()
{
    autosave_detail::pending() = autosave_detail::PendingRecovery{};
}

void RecoverNextAutosaveFile()
{
    using namespace autosave_detail;
    const QString folder = AutosaveFolderPath().ToQString();
    const QStringList files = freeRecoveryFiles(folder);
    if (files.isEmpty())
        return;
    const QString path = folder + files.first();
    // Held while the file is retrieved and deleted.
    std::unique_ptr<QLockFile> pLock = tryLock(path);
    // Another instance may have taken the file between the scan and this lock.
    if (!pLock)
        return;
    PendingRecovery& state = pending();
    state.strPath = CString(path);

    // The answer holds for later files of the run: after a No, each further call deletes its file
    // without asking.
    if (state.answer == Answer::NotAsked) {
        CString strTitle;
        strTitle.LoadString(kIdsProductTitle);
        CString strFormat;
        strFormat.LoadString(kIdsRetrieveQuestion);
        CString strText = strFormat;
        strText.Replace("%s", strTitle.GetString());
        const int nAnswer = MessageBoxA(nullptr, strText.GetString(), strTitle.GetString(), kMbYesNo);
        state.answer = nAnswer == kIdYes ? Answer::Yes : Answer::No;
    }
    if (state.answer == Answer::Yes) {
        const ScoreDocumentAppHooks& hooks = GetScoreDocumentAppHooks();
        if (hooks.getLaunchFlags && hooks.setLaunchFlags && hooks.newScoreDocument) {
            hooks.setLaunchFlags(hooks.getLaunchFlags() | kLaunchRecoveryFile);
            hooks.newScoreDocument();
            // The flags are read afresh, since creating the document may have changed them.
            hooks.setLaunchFlags(hooks.getLaunchFlags() & ~kLaunchRecoveryFile);
        }
    }
    QFile::remove(path);
    state.strPath.Empty();
}

void PostRecoverNext()
{
    PostTask([]() { RecoverNextAutosaveFile(); });
}

} // namespace bv
