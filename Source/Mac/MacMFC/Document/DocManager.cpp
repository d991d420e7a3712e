/*
 * Keeps the application's document templates and carries requests such as saving, closing and
 * counting documents to each of them in list order. It also asks for a save path: the templates'
 * filter strings are joined into the classic NUL-separated form, converted for Qt, and shown in a
 * dialog that an installed function or the common-dialog hook can replace. Templates collected in
 * pStaticList join the manager when AddDocTemplate is called with null.
 */
#include "Document/DocManager.h"

#include "Document/DocTemplate.h"
#include "Document/Document.h"

#include "CommonDialogs.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QStandardPaths>

#include <regex>
#include <utility>

namespace bv {

IMPLEMENT_DYNAMIC(CDocManager, CObject)

BOOL CDocManager::bStaticInit = TRUE;
CDocManager* CDocManager::pStaticDocManager = nullptr;
CPtrList* CDocManager::pStaticList = nullptr;

namespace docmanager_detail {

CDocManager::SaveFileDialog& saveFileDialog()
{
    static CDocManager::SaveFileDialog s_dialog;
    return s_dialog;
}

// Appends "text\0*.ext1;*.ext2\0" for a template with both filter fields.
void appendFilterEntry(std::string& filter, CDocTemplate* pTemplate)
{
    CString strFilterExt;
    CString strFilterName;
    if (!pTemplate->GetDocString(strFilterExt, CDocTemplate::filterExt) || strFilterExt.IsEmpty())
        return;
    if (!pTemplate->GetDocString(strFilterName, CDocTemplate::filterName) || strFilterName.IsEmpty())
        return;

    filter += static_cast<const char*>(strFilterName);
    // The NUL is appended as a character, because appending a C string stops at its terminator.
    filter += '\0';
    std::string exts(static_cast<const char*>(strFilterExt));
    size_t start = 0;
    bool first = true;
    // Puts a star before each extension: ".abc;.xyz" becomes "*.abc;*.xyz". After the last part
    // start is one past the size, which ends the loop.
    while (start <= exts.size()) {
        size_t end = exts.find(';', start);
        if (end == std::string::npos)
            end = exts.size();
        if (!first)
            filter += ';';
        filter += '*';
        filter += exts.substr(start, end - start);
        first = false;
        start = end + 1;
    }
    filter += '\0';
}

// Where the save dialog starts: a full path whose folder still exists as
// it is; otherwise the name (a bare name, or the last part of a full path
// whose folder is gone) in the Documents folder, or the home folder when
// there is none.
QString startPath(const QString& name)
{
    const QFileInfo info(name);
    if (!name.isEmpty() && info.isAbsolute() && info.absoluteDir().exists())
        return name;
    const QStringList docs = QStandardPaths::standardLocations(QStandardPaths::DocumentsLocation);
    const QString folder = !docs.isEmpty() && QFileInfo(docs.first()).isDir() ? docs.first() : QDir::homePath();
    const QString fileName = info.isAbsolute() ? info.fileName() : name;
    // With no name the folder itself is the answer, and runSaveDialog then opens it without
    // preselecting a file.
    return fileName.isEmpty() ? folder : folder + QLatin1Char('/') + fileName;
}

// The save dialog through the common-dialog answering hook when one is set
// (it gets the live dialog and may pick the file), else Qt's own.
QString runSaveDialog(QWidget* pParent, const QString& start, const QString& filter, const QString& selectedFilter)
{
    // Reads the current hook by swapping it out and putting it back at once, since the setter is
    // what returns it.
    CommonDialogAnswerHook answer = SetCommonDialogAnswerHook(nullptr);
    SetCommonDialogAnswerHook(answer);
    if (!answer) {
        QString selected = selectedFilter;
        return QFileDialog::getSaveFileName(pParent, QString(), start, filter, &selected);
    }
    QFileDialog dialog(pParent, QString(), QString(), filter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    // The hook works on the live dialog, so it has to be Qt's own widget and not the system's
    // panel.
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    const QFileInfo info(start);
    if (info.isDir()) {
        dialog.setDirectory(start);
    } else {
        dialog.setDirectory(info.absolutePath());
        dialog.selectFile(info.fileName());
    }
    // Anything but acceptance gives an empty path, which DoPromptFileName reports as FALSE.
    if (answer(dialog) != QDialog::Accepted)
        return QString();
    return dialog.selectedFiles().value(0);
}

} // namespace docmanager_detail

// Turns each pattern between two NULs into ";;", Qt's separator, and drops the last one. "Text
// (*.abc)\0*.abc\0Other (*.xyz)\0*.xyz\0" becomes "Text (*.abc);;Other (*.xyz)". Qt reads the
// patterns from the parentheses, so the display names must contain them.
QString ClassicFilterToQt(const std::string& classicFilter)
{
    // The length 5 is needed because the pattern starts with a NUL and would otherwise be read as
    // empty. The lazy match stops at the nearest NUL, so each entry is replaced separately.
    static const std::regex s_pattern(std::string("\0.*?\0", 5), std::regex::ECMAScript);
    std::string result = std::regex_replace(classicFilter, s_pattern, ";;");
    if (result.size() >= 2 && result.compare(result.size() - 2, 2, ";;") == 0)
        result.erase(result.size() - 2);
    return QString::fromUtf8(result.data(), static_cast<qsizetype>(result.size()));
}

CDocManager::CDocManager() = default;

// Deletes the templates marked m_bAutoDelete; the others are just dropped from the list and remain
// their owner's concern.
CDocManager::~CDocManager()
{
    POSITION pos = m_templateList.GetHeadPosition();
    while (pos) {
        POSITION posTemplate = pos;
        // GetNext moves pos on before the node is removed, so the walk continues from a valid
        // position.
        auto* pTemplate = static_cast<CDocTemplate*>(m_templateList.GetNext(pos));
        if (pTemplate->m_bAutoDelete) {
            m_templateList.RemoveAt(posTemplate);
            delete pTemplate;
        }
    }
    m_templateList.RemoveAll();
}

// Null is a command, not an error: it moves the templates of pStaticList into this manager, frees
// that list and ends the static phase. A second null call finds no list and just clears the flag
// again.
void CDocManager::AddDocTemplate(CDocTemplate* pTemplate)
{
    if (!pTemplate) {
        if (pStaticList) {
            POSITION pos = pStaticList->GetHeadPosition();
            while (pos)
                AddDocTemplate(static_cast<CDocTemplate*>(pStaticList->GetNext(pos)));
            delete pStaticList;
            pStaticList = nullptr;
        }
        bStaticInit = FALSE;
        return;
    }
    pTemplate->LoadTemplate();
    m_templateList.AddTail(pTemplate);
}

POSITION CDocManager::GetFirstDocTemplatePosition() const
{
    return m_templateList.GetHeadPosition();
}

CDocTemplate* CDocManager::GetNextDocTemplate(POSITION& pos) const
{
    return static_cast<CDocTemplate*>(m_templateList.GetNext(pos));
}

CDocument* CDocManager::OpenDocumentFile(LPCSTR lpszFileName)
{
    return nullptr;
}

// Stops at the first template that refuses, so documents of earlier templates may already be saved
// when FALSE comes back.
BOOL CDocManager::SaveAllModified()
{
    POSITION pos = GetFirstDocTemplatePosition();
    while (pos) {
        if (!GetNextDocTemplate(pos)->SaveAllModified())
            return FALSE;
    }
    return TRUE;
}

void CDocManager::CloseAllDocuments(BOOL bEndSession)
{
    POSITION pos = GetFirstDocTemplatePosition();
    while (pos)
        GetNextDocTemplate(pos)->CloseAllDocuments(bEndSession);
}

int CDocManager::GetOpenDocumentCount()
{
    int nOpen = 0;
    POSITION pos = GetFirstDocTemplatePosition();
    while (pos) {
        CDocTemplate* pTemplate = GetNextDocTemplate(pos);
        POSITION posDoc = pTemplate->GetFirstDocPosition();
        while (posDoc) {
            // Called to advance posDoc; the document itself is not needed.
            pTemplate->GetNextDoc(posDoc);
            ++nOpen;
        }
    }
    return nOpen;
}

// fileName is both input and output: it suggests the starting path and receives the chosen one.
// After a cancel it is empty, so a caller that needs the old name must keep a copy. Without a
// template the filters of all templates are offered.
BOOL CDocManager::DoPromptFileName(CString& fileName, UINT nIDSTitle, DWORD lFlags, BOOL bOpenFileDialog,
                                   CDocTemplate* pTemplate)
{
    std::string classic;
    if (pTemplate) {
        docmanager_detail::appendFilterEntry(classic, pTemplate);
    } else {
        POSITION pos = GetFirstDocTemplatePosition();
        while (pos)
            docmanager_detail::appendFilterEntry(classic, GetNextDocTemplate(pos));
    }
    const QString filter = ClassicFilterToQt(classic);
    const QString selectedFilter = QString::fromUtf8(classic.data(), static_cast<qsizetype>(classic.size()));

    const QString startPath = docmanager_detail::startPath(QString::fromUtf8(static_cast<const char*>(fileName)));

    // Without a QApplication there are no widgets to ask for, so the dialog gets no parent.
    QWidget* pParent = qobject_cast<QApplication*>(QCoreApplication::instance()) ? QApplication::activeWindow()
                                                                                   : nullptr;
    QString chosen;
    if (docmanager_detail::saveFileDialog())
        chosen = docmanager_detail::saveFileDialog()(pParent, QString(), startPath, filter, selectedFilter);
    else
        chosen = docmanager_detail::runSaveDialog(pParent, startPath, filter, selectedFilter);

    fileName = chosen.toUtf8().constData();
    return chosen.isEmpty() ? FALSE : TRUE;
}

BOOL CDocManager::OnDDECommand(LPSTR lpszCommand)
{
    return FALSE;
}

// An empty function brings back the built-in dialog path.
void CDocManager::SetSaveFileDialog(SaveFileDialog dialog)
{
    docmanager_detail::saveFileDialog() = std::move(dialog);
}

} // namespace bv
