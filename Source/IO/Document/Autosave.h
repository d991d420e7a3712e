// Recovery copies of a score document: written after a number of edits or
// minutes into the autosave folder as "recover%04d.enf", deleted with the
// document, and offered again at the next start when a run ended abnormally.
// Running instances share the folder: every document holds a lock file beside
// its recovery file for its whole life, and only files whose lock can be taken
// are offered.
#pragma once

#include "AfxString.h"

#include <memory>

class QLockFile;

namespace bv {

class CBrevisto4Doc;

inline constexpr UINT kOptionAutosaveMode = 112;
inline constexpr UINT kOptionAutosaveMinutes = 116;
inline constexpr UINT kOptionAutosaveEdits = 118;
inline constexpr UINT kSettingLastRecoveryNumber = 1537;
inline constexpr int kRecoveryNumberCount = 10000;

class AutosaveManager
{
public:
    // Takes the next free file number (setting 1537 + 1, skipping numbers
    // whose lock another document holds or whose file is left over) and
    // locks it.
    AutosaveManager();
    // Deletes the recovery file, then releases the lock.
    ~AutosaveManager();
    AutosaveManager(const AutosaveManager&) = delete;
    AutosaveManager& operator=(const AutosaveManager&) = delete;

    void SetDocument(CBrevisto4Doc* pDoc) { m_pDocument = pDoc; }
    // After every pushed group, undo and redo.
    void OnEdit();
    // Once a minute from each score view of the document.
    void OnTimerTick();
    // Writes the recovery copy now; a failure is silent.
    void Save();

    int GetFileNumber() const { return m_nFileNumber; }
    const CString& GetFileName() const { return m_strFileName; }
    // Folder and file name.
    CString GetFilePath() const;
    int GetEditCount() const { return m_nEditCount; }
    int GetTickCount() const { return m_nTickCount; }

private:
    CBrevisto4Doc* m_pDocument = nullptr;
    int m_nEditCount = 0;
    int m_nTickCount = 0;
    int m_nFileNumber = 0;
    CString m_strFileName;
    std::unique_ptr<QLockFile> m_pLock;
};

// TEMP + "/Autosave/", else the application-data folder's "Autosave/"; the
// folder is created. Ends in '/'.
CString AutosaveFolderPath();
// "recover" + four digits + ".enf".
bool IsRecoveryFileName(const CString& strName);
// True when the autosave folder holds a recovery file no running instance
// holds.
bool HasRecoveryFiles();
// Offers the first free recovery file (asks once per run), retrieves it into
// a new document when the answer is yes, and deletes it.
void RecoverNextAutosaveFile();
// Posts RecoverNextAutosaveFile to the GUI thread.
void PostRecoverNext();

// The path of the file being retrieved (empty when none).
const CString& GetPendingRecoveryPath();
// Forgets the answer to the retrieve question (a new run).
void ResetRecoveryQuestion();

} // namespace bv
