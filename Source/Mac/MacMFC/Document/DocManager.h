// The document manager: owns the templates and answers application-wide
// questions (save all, close all, count, the save-as file dialog).
#pragma once

#include "AfxCollections.h"
#include "AfxObject.h"
#include "AfxString.h"

#include <QString>

#include <functional>
#include <string>

class QWidget;

namespace bv {

class CDocTemplate;
class CDocument;

class CDocManager : public CObject
{
    DECLARE_DYNAMIC(CDocManager)

public:
    CDocManager();
    // Deletes every template whose auto-delete flag is set.
    ~CDocManager() override;

    // A template: loads its strings and appends it. Null: adopts the
    // statically registered templates and ends static registration.
    virtual void AddDocTemplate(CDocTemplate* pTemplate);
    virtual POSITION GetFirstDocTemplatePosition() const;
    virtual CDocTemplate* GetNextDocTemplate(POSITION& pos) const;
    // Null: the application opens files itself.
    virtual CDocument* OpenDocumentFile(LPCSTR lpszFileName);
    virtual BOOL SaveAllModified();
    virtual void CloseAllDocuments(BOOL bEndSession);
    virtual int GetOpenDocumentCount();
    // The save dialog (in every case), with the filters of the template or
    // of every template. FALSE when cancelled.
    virtual BOOL DoPromptFileName(CString& fileName, UINT nIDSTitle, DWORD lFlags, BOOL bOpenFileDialog,
                                  CDocTemplate* pTemplate);
    virtual BOOL OnDDECommand(LPSTR lpszCommand);

    CPtrList m_templateList{10};

    // Static registration: templates made while the flag is set go to the
    // static list and the static manager, which the application adopts.
    static BOOL bStaticInit;
    static CDocManager* pStaticDocManager;
    static CPtrList* pStaticList;

    // The save-file dialog (parent, caption, start path, filter, selected
    // filter) answering the chosen path, empty when cancelled. Defaults to
    // QFileDialog::getSaveFileName; replaceable (for tests, headless use).
    using SaveFileDialog = std::function<QString(QWidget*, const QString&, const QString&, const QString&,
                                                 const QString&)>;
    static void SetSaveFileDialog(SaveFileDialog dialog);
};

// Classic filter ("text\0patterns\0...") to Qt's form ("text;;text").
QString ClassicFilterToQt(const std::string& classicFilter);

} // namespace bv
