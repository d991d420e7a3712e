// Running the element dialogs through the modal answering hook: the form's
// widgets by object name, the standard buttons, and the application settings
// the dialogs keep.
#pragma once

#include "CommonDialogs.h"
#include "Dialog.h"
#include "ResourceStrings.h"
#include "WinApi/WindowFunctions.h"
#include "Score/Model/Properties.h"

#include "support/ScopedGuiApp.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QDialogButtonBox>
#include <QPushButton>

#include <functional>

namespace elementdialogtest {

// The program's string table, for the texts the dialogs load.
inline void UseStringTable()
{
    bv::res::RegisterResourceStringTable();
}

template <class T>
T* Child(bv::CDialog& dialog, const char* name)
{
    return dialog.GetDialogWidget() ? dialog.GetDialogWidget()->findChild<T*>(name) : nullptr;
}

inline void Press(bv::CDialog& dialog, QDialogButtonBox::StandardButton which)
{
    auto* pBox = Child<QDialogButtonBox>(dialog, "buttonBox");
    ASSERT_NE(pBox, nullptr);
    ASSERT_NE(pBox->button(which), nullptr);
    pBox->button(which)->click();
}

inline void Click(bv::CDialog& dialog, const char* name)
{
    auto* pButton = Child<QAbstractButton>(dialog, name);
    ASSERT_NE(pButton, nullptr) << name;
    pButton->click();
}

// Answers every dialog of the test with the action; the hook before comes
// back afterwards.
class AnswerScope
{
public:
    explicit AnswerScope(std::function<void(bv::CDialog&)> action)
        : m_previous(bv::SetDoModalAnswerHook(std::move(action)))
    {
    }
    ~AnswerScope() { bv::SetDoModalAnswerHook(m_previous); }
    AnswerScope(const AnswerScope&) = delete;
    AnswerScope& operator=(const AnswerScope&) = delete;

private:
    bv::DoModalAnswerHook m_previous;
};

// Answers the colour and font dialogs of the test with the hook.
class CommonAnswerScope
{
public:
    explicit CommonAnswerScope(bv::CommonDialogAnswerHook hook)
        : m_previous(bv::SetCommonDialogAnswerHook(std::move(hook)))
    {
    }
    ~CommonAnswerScope() { bv::SetCommonDialogAnswerHook(m_previous); }
    CommonAnswerScope(const CommonAnswerScope&) = delete;
    CommonAnswerScope& operator=(const CommonAnswerScope&) = delete;

private:
    bv::CommonDialogAnswerHook m_previous;
};

// An application with the settings the dialogs write (registered, in the
// profile-free set of the test).
class SettingsScope
{
public:
    SettingsScope() : m_pOld(bv::GetGlobalApp())
    {
        m_app.CreateSettingSet(false);
        m_app.RegisterInt(1030, false, 8);
        m_app.RegisterInt(1062, false, 32);
        bv::GetGlobalApp() = &m_app;
    }
    ~SettingsScope() { bv::GetGlobalApp() = m_pOld; }
    bv::IPropertiesOwner& App() { return m_app; }

private:
    bv::IPropertiesOwner m_app;
    bv::IPropertiesOwner* m_pOld;
};

} // namespace elementdialogtest
