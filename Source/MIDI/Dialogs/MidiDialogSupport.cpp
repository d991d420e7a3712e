#include "MIDI/Dialogs/MidiDialogSupport.h"

#include "Controls/ComboBox.h"

#include <QEvent>
#include <QLineEdit>
#include <QPointer>

namespace bv::mididlg {

namespace {

// Tells the dialog of the edit's focus changes; never consumes them. The
// form's widget may outlive the dialog object (it is deleted later): then
// nothing is told.
class FocusRouter : public QObject
{
public:
    FocusRouter(CDialog* pDialog, int nID, QObject* pParent) : QObject(pParent), m_pDialog(pDialog), m_nID(nID) {}

protected:
    bool eventFilter(QObject* pWatched, QEvent* pEvent) override
    {
        if (!m_pDialog)
            return QObject::eventFilter(pWatched, pEvent);
        if (pEvent->type() == QEvent::FocusIn)
            m_pDialog->OnCmdMsg(static_cast<UINT>(m_nID), static_cast<int>(kEditSetFocus), nullptr, nullptr);
        else if (pEvent->type() == QEvent::FocusOut)
            m_pDialog->OnCmdMsg(static_cast<UINT>(m_nID), static_cast<int>(kEditKillFocus), nullptr, nullptr);
        return QObject::eventFilter(pWatched, pEvent);
    }

private:
    QPointer<CDialog> m_pDialog;
    int m_nID;
};

} // namespace

void EnsureControlMap(const char* pszForm, std::vector<DialogControlEntry> entries)
{
    const QString name = QString::fromLatin1(pszForm);
    if (!FindDialogControlMap(name))
        RegisterDialogControlMap(name, std::move(entries));
}

void RouteEditNotifications(CDialog* pDialog, QLineEdit* pEdit, int nID)
{
    if (!pDialog || !pEdit)
        return;
    pEdit->installEventFilter(new FocusRouter(pDialog, nID, pEdit));
    QObject::connect(pEdit, &QLineEdit::textEdited, pDialog, [pDialog, nID]() {
        pDialog->OnCmdMsg(static_cast<UINT>(nID), static_cast<int>(kEditUpdate), nullptr, nullptr);
    });
}

int FillNumerators(CComboBox& combo, int nNumerator)
{
    combo.ResetContent();
    for (unsigned n = 1; n <= 32; ++n) {
        CString text;
        text.Format("%u", n);
        combo.AddString(text);
    }
    CString current;
    current.Format("%d", nNumerator);
    return combo.SelectStringExact(-1, current);
}

int FillDenominators(CComboBox& combo, int nDenominator)
{
    combo.ResetContent();
    for (int d = 1; d <= 64; d *= 2) {
        CString text;
        text.Format("%d", d);
        combo.AddString(text);
    }
    CString current;
    current.Format("%d", nDenominator);
    return combo.SelectStringExact(-1, current);
}

} // namespace bv::mididlg
