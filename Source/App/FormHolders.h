// Holders of Designer forms placed on plain widgets. Dialog forms use the
// framework's BVQtDialogUIImpl (Dialog.h); both share the BVQtUI interface.
#pragma once

#include "Dialog.h"

#include <QDialogButtonBox>
#include <QPointer>
#include <QScreen>
#include <QWidget>

#include <memory>

namespace bv {

// Keeps the form object, created empty (all widget pointers null) and owned.
template <class Form>
class BVQtUIImplBase
{
public:
    BVQtUIImplBase() : m_pForm(new Form{}) {}
    BVQtUIImplBase(const BVQtUIImplBase&) = delete;
    BVQtUIImplBase& operator=(const BVQtUIImplBase&) = delete;

    Form* GetForm() { return m_pForm.get(); }
    const Form* GetForm() const { return m_pForm.get(); }

protected:
    std::unique_ptr<Form> m_pForm;
};

// The holder of a form built on a plain widget. The widgets the form
// creates belong to the widget tree, not to the holder.
template <class Form>
class BVQtUIImpl : public BVQtUI, public BVQtUIImplBase<Form>
{
public:
    ~BVQtUIImpl() override { this->m_pForm.reset(); }

    // A widget that is not of the form's root class gets no form.
    void SetupUi(QWidget* pWidget) override
    {
        using Root = typename dialog_ui_detail::SetupRoot<decltype(&Form::setupUi)>::type;
        auto* pRoot = qobject_cast<Root*>(pWidget);
        if (!pRoot)
            return;
        m_pWidget = pWidget;
        this->m_pForm->setupUi(pRoot);
    }
    void* GetUi() override { return this->m_pForm.get(); }
    const void* GetUi() const override { return this->m_pForm.get(); }
    // A plain widget's form may still carry a button box.
    QDialogButtonBox* GetButtonBox() const override
    {
        return m_pWidget ? m_pWidget->template findChild<QDialogButtonBox*>("buttonBox") : nullptr;
    }

private:
    QPointer<QWidget> m_pWidget;
};

// Gives a dialog its form's size, then puts it in the middle of its screen
// (centring first would leave it off-centre once the size rules apply).
inline void CentreDialogOnScreen(CDialog& dialog)
{
    QWidget* pWidget = dialog.GetDialogWidget();
    if (!pWidget)
        return;
    dialog.ApplySizeConstraints();
    if (QScreen* pScreen = pWidget->screen()) {
        const QRect screen = pScreen->geometry();
        const QSize window = pWidget->frameGeometry().size();
        pWidget->move(screen.x() + (screen.width() - window.width()) / 2,
                      screen.y() + (screen.height() - window.height()) / 2);
    }
}

} // namespace bv
