// Dialogs: CDialog (a window object whose widget is a QDialog built from a
// Designer form by a registered factory), the form wrapper, the factory
// registry, the modal answering hook and two small form helpers.
#pragma once

#include "AfxTypes.h"
#include "DialogControlMap.h"
#include "Wnd.h"

#include <QDialog>
#include <QObject>
#include <QPointer>

#include <functional>
#include <unordered_map>

class QDialogButtonBox;
class QListWidget;

namespace bv {

class CDialog;
class CFont;

// ---------------------------------------------------------------------------
// Form wrapper: one generated Designer form behind a common interface.

class BVQtUI
{
public:
    virtual ~BVQtUI() = default;
    // Builds the form's widgets as children of the widget.
    virtual void SetupUi(QWidget* pWidget) = 0;
    // The generated form structure (Ui::<Form>).
    virtual void* GetUi() = 0;
    virtual const void* GetUi() const = 0;
    // The form's button box, or null for a form without one.
    virtual QDialogButtonBox* GetButtonBox() const = 0;
};

namespace dialog_ui_detail {
// The root widget class a generated form's setupUi takes.
template <class F>
struct SetupRoot;
template <class C, class R>
struct SetupRoot<void (C::*)(R*)>
{
    using type = R;
};
} // namespace dialog_ui_detail

// The wrapper of the generated form class Form (Ui::<Name>).
template <class Form>
class BVQtDialogUIImpl : public BVQtUI
{
public:
    // A widget that is not of the form's root class gets no form.
    void SetupUi(QWidget* pWidget) override
    {
        using Root = typename dialog_ui_detail::SetupRoot<decltype(&Form::setupUi)>::type;
        auto* pRoot = qobject_cast<Root*>(pWidget);
        if (!pRoot)
            return;
        m_pWidget = pWidget;
        m_form.setupUi(pRoot);
    }
    void* GetUi() override { return &m_form; }
    const void* GetUi() const override { return &m_form; }
    QDialogButtonBox* GetButtonBox() const override
    {
        if constexpr (requires(const Form& f) { f.buttonBox; }) {
            if (m_form.buttonBox)
                return m_form.buttonBox;
        }
        return m_pWidget ? m_pWidget->template findChild<QDialogButtonBox*>() : nullptr;
    }
    Form& GetForm() { return m_form; }
    const Form& GetForm() const { return m_form; }

private:
    Form m_form{};
    QPointer<QWidget> m_pWidget;
};

template <class Form>
using BVQtDialogUI = BVQtDialogUIImpl<Form>;

// Holds the form wrapper of a widget; builds the form on the widget at once
// and deletes the wrapper with the widget.
class BVQtFormWidgetBase
{
public:
    BVQtFormWidgetBase(BVQtUI* pUI, QWidget* pWidget);
    virtual ~BVQtFormWidgetBase();
    BVQtFormWidgetBase(const BVQtFormWidgetBase&) = delete;
    BVQtFormWidgetBase& operator=(const BVQtFormWidgetBase&) = delete;

    BVQtUI* GetUI() { return m_pUI; }
    const BVQtUI* GetUI() const { return m_pUI; }

protected:
    BVQtUI* m_pUI;
};

// The dialog widget. Qt's own accept and reject do nothing: every way of
// ending the dialog goes through the framework handlers of its owner.
class BVQtDialog : public QDialog, public BVQtFormWidgetBase
{
    Q_OBJECT
public:
    BVQtDialog(BVQtUI* pUI, QWidget* parent, CDialog* pOwner);
    ~BVQtDialog() override;

    CDialog* GetOwner() const { return m_pOwner; }

    void accept() override {}
    void reject() override {}

private:
    CDialog* m_pOwner;
};

// ---------------------------------------------------------------------------
// Factory registry

// Builds a dialog's widget, or answers null.
using DialogFactory = std::function<BVQtDialog*()>;

class DialogFactoryRegistry
{
public:
    // Stores the factory under a fresh key and answers the key.
    UINT Add(DialogFactory factory);
    void Remove(UINT nKey);
    // Empty when nothing is stored under the key.
    DialogFactory Find(UINT nKey) const;
    BOOL Contains(UINT nKey) const;

private:
    UINT m_nNextKey = 1;
    std::unordered_map<UINT, DialogFactory> m_factories;
};

// Created on first use; lives until the process ends. GUI thread only.
DialogFactoryRegistry& GetDialogFactoryRegistry();

// ---------------------------------------------------------------------------
// Modal answering hook

// Runs inside the modal loop of CDialog::DoModal in place of the user: it
// receives the live, initialised dialog and may act on its controls and end
// it (press a button, send Esc, call EndDialog). A dialog the hook leaves
// open is ended with 2. While set, no dialog waits for the user. An empty
// hook restores the real modal run.
using DoModalAnswerHook = std::function<void(CDialog& dialog)>;
// Returns the hook it replaces.
DoModalAnswerHook SetDoModalAnswerHook(DoModalAnswerHook hook);

// ---------------------------------------------------------------------------

// Size modes of CDialog::SetSizeConstraints.
constexpr int DLG_SIZE_FREE = 0;
constexpr int DLG_SIZE_FIXED = 1;
constexpr int DLG_SIZE_MINIMUM = 2;
constexpr int DLG_SIZE_MAXIMUM = 3;

class CDialog : public QObject, public CWnd
{
    Q_OBJECT
    DECLARE_DYNAMIC(CDialog)
    DECLARE_MESSAGE_MAP()

public:
    CDialog(UINT nIDTemplate, CWnd* pParentWnd = nullptr);
    explicit CDialog(CWnd* pParentWnd);
    // For Qt's meta-type system only.
    CDialog();
    ~CDialog() override;

    using CWnd::Create;

    // Stores the factory under a fresh registry key, which becomes the
    // dialog's factory key.
    void RegisterUIFactory(DialogFactory factory);
    // RegisterUIFactory with the standard factory of the form class Form.
    template <class Form>
    void RegisterFormFactory();

    // ---- virtual operations, in slot order ----------------------------------
    virtual BOOL Create(UINT nIDTemplate, CWnd* pParentWnd = nullptr);
    // Modeless: builds and initialises the widget without showing it.
    virtual BOOL Create(LPCTSTR lpszTemplateName, CWnd* pParentWnd = nullptr);
    // In-memory templates are not supported: FALSE.
    virtual BOOL CreateIndirect(LPCVOID lpDialogTemplate, CWnd* pParentWnd = nullptr);
    virtual BOOL CreateIndirect(HANDLE hDialogTemplate, CWnd* pParentWnd = nullptr);
    virtual INT_PTR DoModal();
    virtual BOOL OnInitDialog();
    virtual void OnSetFont(CFont* /*pFont*/) {}
    virtual void OnOK();
    virtual void OnCancel();
    virtual void PreInitDialog() {}
    virtual LRESULT OnCommandHelp(WPARAM wParam, LPARAM lParam);
    virtual LRESULT OnHelpHitTest(WPARAM wParam, LPARAM lParam);
    virtual LRESULT HandleInitDialog(WPARAM wParam, LPARAM lParam);
    virtual LRESULT HandleSetFont(WPARAM wParam, LPARAM lParam);

    // ---- window side -------------------------------------------------------
    BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) override;
    // Esc and the close box: the dialog's cancel path.
    void OnClose() override;
    BOOL PreTranslateMessage(MSG* pMsg) override;

    // ---- other operations ----------------------------------------------------
    void EndDialog(int nResult);
    void SetSizeConstraints(int nHorizontalMode, int nVerticalMode);
    void SetHorizontalSizeConstraint(int nMode);
    void SetVerticalSizeConstraint(int nMode);
    void ApplySizeConstraints();
    // Dialog units are pixels: unchanged, TRUE.
    BOOL MapDialogRect(LPRECT lpRect) const;

    // The widget as a BVQtDialog, or null.
    BVQtDialog* GetDialogWidget() const;
    CWnd* GetDialogParent() const { return m_pDialogParent; }
    UINT GetFactoryKey() const { return m_nFactoryKey; }
    LPCTSTR GetTemplateName() const { return m_lpszTemplateName; }
    int GetEndCode() const { return m_nEndCode; }

protected:
    // Registers each standard button of the form's button box as a control
    // with its button id (Ok 1, Cancel 2 ... Close 8).
    void BindButtonBoxButtons();
    // Buttons 1, 2 and 8 to OnOK, OnCancel and OnClose.
    void ConnectOkCancelButtons();

    // ---- data, in order ----------------------------------------------------
    CWnd* m_pDialogParent = nullptr;
    UINT m_nFactoryKey = 0;
    LPCTSTR m_lpszTemplateName = nullptr;
    LPCVOID m_lpDialogTemplate = nullptr;
    HANDLE m_hDialogTemplate = nullptr;
    int m_nEndCode = 2;
    int m_nHorizontalSizeMode = 0;
    int m_nVerticalSizeMode = 0;

private:
    // Makes a freshly built widget this window's owned top-level handle.
    void AttachDialogWidget(BVQtDialog* pWidget);
    // Hides the widget, stores the code and ends the Qt dialog with it.
    void FinishDialog(int nCode);

    // The widget this dialog built, while it exists.
    QPointer<BVQtDialog> m_pDialogWidget;
};

// The window, or the main window when it is null.
CWnd* GetParentOrMainWnd(CWnd* pWnd);

// The standard factory body: wraps the form, parents the dialog widget on
// the dialog's parent window (or the main window), builds it and tags its
// controls from the form's control map.
template <class Form>
BVQtDialog* CreateFormDialog(CDialog* pDialog)
{
    auto* pUI = new BVQtDialogUIImpl<Form>();
    CWnd* pParent = GetParentOrMainWnd(pDialog ? pDialog->GetDialogParent() : nullptr);
    QWidget* pParentWidget = pParent ? pParent->m_hWnd : nullptr;
    auto* pWidget = new BVQtDialog(pUI, pParentWidget, pDialog);
    ApplyDialogControlMap(pWidget);
    return pWidget;
}

template <class Form>
void CDialog::RegisterFormFactory()
{
    RegisterUIFactory([this]() { return CreateFormDialog<Form>(this); });
}

// ---------------------------------------------------------------------------
// Form helpers

// Gives the follower the watched object's new size on every resize.
void InstallResizeFollower(QObject* pWatched, QWidget* pFollower);

// Row operations on a list widget for the clicked signals of buttons.
struct ListRowButtons
{
    std::function<void()> moveDown;
    std::function<void()> moveUp;
    std::function<void()> remove;
};
ListRowButtons MakeListRowButtons(QListWidget* pList);

} // namespace bv
