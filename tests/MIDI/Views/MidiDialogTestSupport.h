// Driving a MIDI editing dialog on its real controls: run it through the
// answering hook, find its form's widgets, type, leave an edit, run the
// posted tasks.
#pragma once

#include "MIDI/Views/MidiEditorTestSupport.h"

#include "BVQtEvents.h"
#include "Dialog.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QFocusEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <functional>
#include <string>

namespace miditesteditor {

template <class W>
W* FormChild(bv::CDialog& dialog, const char* name)
{
    return dialog.GetDialogWidget()->findChild<W*>(name);
}

inline void PressButton(bv::CDialog& dialog, QDialogButtonBox::StandardButton button)
{
    FormChild<QDialogButtonBox>(dialog, "buttonBox")->button(button)->click();
}

// Runs the dialog with the answer, then OK (or Cancel) unless the answer
// ended it.
template <class D>
bv::INT_PTR RunDialog(D& dialog, std::function<void(D&)> fn, bool bOk = true)
{
    bv::SetDoModalAnswerHook([fn = std::move(fn), bOk](bv::CDialog& d) {
        auto& own = dynamic_cast<D&>(d);
        fn(own);
        if (own.GetDialogWidget() && own.GetDialogWidget()->isVisible())
            PressButton(own, bOk ? QDialogButtonBox::Ok : QDialogButtonBox::Cancel);
    });
    const bv::INT_PTR nResult = dialog.DoModal();
    bv::SetDoModalAnswerHook({});
    return nResult;
}

inline void RunPostedTasks()
{
    QCoreApplication::sendPostedEvents(nullptr, bv::BVQtTaskEventType);
}

inline void TypeInto(QLineEdit* pEdit, const char* text)
{
    QTest::keyClicks(pEdit, text);
    RunPostedTasks();
}

// Replaces the whole text by typing.
inline void Retype(QLineEdit* pEdit, const char* text)
{
    pEdit->selectAll();
    TypeInto(pEdit, text);
}

inline void LeaveEdit(QLineEdit* pEdit)
{
    QFocusEvent out(QEvent::FocusOut);
    QCoreApplication::sendEvent(pEdit, &out);
    RunPostedTasks();
}

inline std::string TextOf(bv::CDialog& dialog, const char* name)
{
    return FormChild<QLineEdit>(dialog, name)->text().toStdString();
}

// The MIDI document of the editor tests, with the posted tasks of the
// dialogs' fields run by the event filter.
class MidiDialogTest : public MidiEditorTest
{
protected:
    void SetUp() override
    {
        MidiEditorTest::SetUp();
        if (Started())
            qApp->installEventFilter(&m_tasks);
    }
    void TearDown() override
    {
        if (Started()) {
            qApp->removeEventFilter(&m_tasks);
            bv::SetDoModalAnswerHook({});
        }
        MidiEditorTest::TearDown();
    }

    bv::GlobalEventFilter m_tasks;
};

} // namespace miditesteditor
