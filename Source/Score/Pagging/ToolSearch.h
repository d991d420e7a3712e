// The tool search: a fixed table of search keys of the notation tools, the
// item model built from it (one row per key, following its command's enabled
// state) and the completing search field of the status strips.
#pragma once

#include "AfxTypes.h"
#include "NeighbourServices.h"

#include <QIcon>
#include <QMetaObject>
#include <QStandardItem>
#include <QStandardItemModel>
#include <QStyledItemDelegate>

#include <utility>
#include <vector>

class QCompleter;
class QModelIndex;

namespace bv {

inline constexpr int kToolSearchKeyRole = Qt::UserRole;           // 256
inline constexpr int kToolSearchCommandRole = Qt::UserRole + 1;   // 257

struct ToolSearchEntry
{
    QString key; // translated in the context "CToolSearchModel"
    UINT nID;
};

// The 166 entries in table order, built once.
const std::vector<ToolSearchEntry>& BuildToolSearchEntries();

// The command's status text and tool tip: its string split at the first line
// break; an empty part takes the other; both empty without a string.
std::pair<QString, QString> LoadCommandTexts(UINT nID);
// Normal pictures (state 0) and disabled pictures (state 3) of the command
// in the palettes' icon set.
QIcon GetCommandIconSet(UINT nID);

// One row: the command's status text, icon, tool tip, search key (role 256)
// and id (role 257). Follows its action's enabled state from the action's
// first change on.
class CToolSearchItem : public QStandardItem
{
public:
    CToolSearchItem(const QIcon& icon, const QString& text);
    ~CToolSearchItem() override;

    void SetConnection(QMetaObject::Connection connection) { m_connection = connection; }

private:
    QMetaObject::Connection m_connection;
};

class CToolSearchModel : public QStandardItemModel
{
    Q_OBJECT

public:
    explicit CToolSearchModel(QObject* pParent = nullptr);
};

// Rows of the completion list are 40 pixels high.
class BVQtActionItemDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

// The search field of a status strip: a line edit completing over the tool
// search model. Choosing an entry triggers the tool's command and gives the
// focus up.
class CToolSearchField : public CToolSearchWidget
{
    Q_OBJECT

public:
    explicit CToolSearchField(QWidget* pParent = nullptr);
    ~CToolSearchField() override;

    // A first model creates the completer; a later one only replaces its
    // model.
    void SetModel(QAbstractItemModel* pModel) override;
    void SelectAll() { selectAll(); }
    QCompleter* GetCompleter() const { return m_pCompleter; }

    // On every text change and when the field gets the focus: the matches
    // below the field, the first one current.
    void UpdateCompletion();
    void OnCompleterActivated(const QModelIndex& index);

    bool eventFilter(QObject* pObject, QEvent* pEvent) override;

Q_SIGNALS:
    void Activated();

private:
    QCompleter* m_pCompleter = nullptr;
};

// Makes the status strips' search boxes completing search fields.
void RegisterToolSearchField();

} // namespace bv
