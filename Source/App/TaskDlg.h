// The Task Window: a frameless start panel of picture buttons, one per
// common way into the program, with a hint line for the button under the
// pointer.
#pragma once

#include "Dialog.h"

#include <QString>

class QEvent;

namespace bv {

class CTaskDlg : public CDialog
{
    Q_OBJECT
public:
    static constexpr UINT IDD = 348;
    // The command that opens the Task Window; its shortcut is in the hint.
    static constexpr UINT ID_TASK_WINDOW = 32899;

    explicit CTaskDlg(CWnd* pParent = nullptr);
    ~CTaskDlg() override;

    bool eventFilter(QObject* pWatched, QEvent* pEvent) override;
    BOOL OnInitDialog() override;

    // Closes the open Task Window (as a cancel); nothing when none is open.
    static void CloseIfOpen();
    // The Task Window that is open, or null.
    static CTaskDlg* GetOpen();

    // "Open at any time with " and the current key text of command 32899.
    static QString BuildDefaultHint();
    const QString& GetDefaultHint() const { return m_strDefaultHint; }

private:
    BVQtDialog* CreateDialogUI();
    // A picture button was clicked (its command has run): close with 0.
    void OnButtonClicked();

    QString m_strDefaultHint;
};

} // namespace bv
