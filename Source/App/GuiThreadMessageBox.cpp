#include "GuiThreadMessageBox.h"

#include "BVQtEvents.h"
#include "WinApi/WindowFunctions.h"

#include <QApplication>
#include <QThread>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>

namespace bv {

namespace guimsgbox_detail {

// Held by a caller from posting its question until it has the answer.
std::recursive_mutex g_callerMutex;

struct Answer
{
    std::mutex lock;
    std::condition_variable woken;
    bool bDone = false;
    int nAnswer = 0;

    void Set(int nValue)
    {
        {
            std::lock_guard<std::mutex> guard(lock);
            if (bDone)
                return;
            nAnswer = nValue;
            bDone = true;
        }
        woken.notify_all();
    }
};

int ShowBox(const std::string& text, const std::string& caption)
{
    return MessageBoxA(QApplication::activeModalWidget(), text.c_str(), caption.c_str(), MB_OKCANCEL);
}

// The posted question. An event that is dropped unrun (no task filter, the
// application going away) still wakes its caller, with 0.
class QuestionEvent : public BVQtTaskEvent
{
public:
    QuestionEvent(std::shared_ptr<Answer> answer, std::string text, std::string caption)
        : m_answer(std::move(answer)), m_text(std::move(text)), m_caption(std::move(caption))
    {
    }
    ~QuestionEvent() override { m_answer->Set(0); }

    std::any Run() override
    {
        int nResult = 0;
        RunGuarded([&] { nResult = ShowBox(m_text, m_caption); }, "message box on the GUI thread");
        m_answer->Set(nResult);
        return std::any(0);
    }

private:
    std::shared_ptr<Answer> m_answer;
    std::string m_text;
    std::string m_caption;
};

} // namespace guimsgbox_detail

int MessageBoxOnGuiThread(const char* lpszText, const char* lpszCaption)
{
    using namespace guimsgbox_detail;
    const std::string text = lpszText ? lpszText : "";
    const std::string caption = lpszCaption ? lpszCaption : "";

    QCoreApplication* pApp = QCoreApplication::instance();
    if (!qobject_cast<QApplication*>(pApp))
        return 0;
    // Waiting for the GUI thread on the GUI thread would never end.
    if (QThread::currentThread() == pApp->thread())
        return ShowBox(text, caption);

    std::unique_lock<std::recursive_mutex> serial(g_callerMutex);
    auto answer = std::make_shared<Answer>();
    PostTaskEvent(new QuestionEvent(answer, text, caption));
    std::unique_lock<std::mutex> wait(answer->lock);
    answer->woken.wait(wait, [&answer] { return answer->bDone; });
    return answer->nAnswer;
}

} // namespace bv
