// What the window layer asks of the score subsystems built on top of it: a
// document's operation history, its score's layout, the status bar's command
// tool buttons and tool-search box, and the application's request word. The
// higher layers register the real services at start-up; until they do, each
// call below answers as documented on it.
#pragma once

#include "AfxTypes.h"

#include <QLineEdit>
#include <QSize>

#include <functional>

class QAbstractItemModel;
class QToolButton;
class QWidget;

namespace bv {

class CDocument;
class CListBox;
class CMenu;

// Command ids of the undo and redo directions.
constexpr UINT BV_ID_EDIT_UNDO = 57643; // 0xE12B
constexpr UINT BV_ID_EDIT_REDO = 57644; // 0xE12C

// The undo history of one document: groups of operations undone and redone
// as one.
class IOperationHistory
{
public:
    virtual ~IOperationHistory() = default;
    // Undoes the group at the cursor and moves the cursor back; nothing when
    // nothing can be undone.
    virtual void Undo() = 0;
    // Runs the next group again and moves the cursor forward; nothing when
    // nothing can be redone.
    virtual void Redo() = 0;
    // Groups that can be undone (BV_ID_EDIT_UNDO) or redone (BV_ID_EDIT_REDO).
    virtual int GetGroupCount(UINT nCommand) = 0;
    // Empties the list and adds the names of those groups, at most 1000, in
    // the order in which they would be undone or redone.
    virtual void FillUndoRedoList(CListBox* pList, UINT nCommand) = 0;
};

// The score document's side of a CDocument.
class IScoreDocumentServices
{
public:
    virtual ~IScoreDocumentServices() = default;
    // The document's undo history, or null when it has none.
    virtual IOperationHistory* GetOperationHistory(CDocument* pDoc) = 0;
    // TRUE when the document holds a score whose owner is this document.
    virtual BOOL HasOwnScore(CDocument* pDoc) = 0;
    // Lays out the pages of every part of the document's score.
    virtual void RepaginateScore(CDocument* pDoc) = 0;
};

// Registers (null removes) the score document services; not owned. Returns
// the services it replaces.
IScoreDocumentServices* SetScoreDocumentServices(IScoreDocumentServices* pServices);
IScoreDocumentServices* GetScoreDocumentServices();

// Null without services or document.
IOperationHistory* GetDocumentOperationHistory(CDocument* pDoc);
// FALSE without services or document.
BOOL DocumentHasOwnScore(CDocument* pDoc);
// Nothing without services or document.
void RepaginateDocumentScore(CDocument* pDoc);

// ---------------------------------------------------------------------------
// Status bar widgets of the score editor.

// The command tool button: fixed size, bound to a command id, with an
// optional pop-up menu. The editor registers the factory of its own button.
using ToolButtonFactory =
    std::function<QToolButton*(const QSize& size, UINT nID, QWidget* pParent, CMenu* pMenu, int nFlags)>;
// Registers (an empty function restores the default) and returns the
// factory it replaces.
ToolButtonFactory SetToolButtonFactory(ToolButtonFactory factory);
// The registered factory's button; by default a plain fixed-size tool button
// carrying the command id in its "BVCommandID" property, that triggers the
// command's registered action when clicked.
QToolButton* CreateCommandToolButton(const QSize& size, UINT nID, QWidget* pParent, CMenu* pMenu, int nFlags);

// The tool-search box. The editor derives its search box (with completion)
// from it; the base is a plain line edit that keeps its model.
class CToolSearchWidget : public QLineEdit
{
public:
    explicit CToolSearchWidget(QWidget* pParent = nullptr);
    ~CToolSearchWidget() override;

    virtual void SetModel(QAbstractItemModel* pModel);
    QAbstractItemModel* GetModel() const { return m_pModel; }
    virtual QString GetText() const;
    virtual void SetText(const QString& text);
    // Gives the box the focus and selects all its text.
    virtual void FocusAndSelectAll();

private:
    QAbstractItemModel* m_pModel = nullptr;
};

using ToolSearchWidgetFactory = std::function<CToolSearchWidget*(QWidget* pParent)>;
// Registers (an empty function restores the default) and returns the
// factory it replaces.
ToolSearchWidgetFactory SetToolSearchWidgetFactory(ToolSearchWidgetFactory factory);
// The registered factory's box, by default a plain CToolSearchWidget.
CToolSearchWidget* CreateToolSearchWidget(QWidget* pParent);

// ---------------------------------------------------------------------------
// The application's request word: bits a command leaves for the dialog it
// opens. Bits 0x300 ask the Go To dialog for its starting field.

constexpr UINT BV_REQUEST_GOTO_MASK = 0x300;
constexpr UINT BV_REQUEST_GOTO_FIELD1 = 0x200; // status bar pane 1
constexpr UINT BV_REQUEST_GOTO_FIELD2 = 0x300; // status bar pane 2

UINT GetAppRequestWord();
void SetAppRequestWord(UINT nWord);
// Sets the Go To bits to nBits (one of the values above), replacing any the
// dialog has not consumed yet.
void SetGoToRequest(UINT nBits);
// For the Go To dialog: when any of the bits 0x300 are set, clears them and
// answers ((word >> 8) & 3) - 1; otherwise answers -1 and leaves the word.
int TakeGoToRequestMode();

} // namespace bv
