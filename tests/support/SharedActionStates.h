// Keeps the enabled state of every process-wide command action and puts it
// back when it goes: a triggered command refreshes them all, and the tests
// that come later expect the states they had.
#pragma once

#include "BVQtActionManager.h"

#include <QPointer>

#include <utility>
#include <vector>

namespace bvtest {

class SharedActionStates
{
public:
    SharedActionStates()
    {
        for (const QPointer<bv::BVQtAction>& pAction : bv::BVQtActionManager::Instance()->GetActions()) {
            if (pAction)
                m_states.emplace_back(pAction, pAction->isEnabled());
        }
    }
    ~SharedActionStates()
    {
        for (const auto& [pAction, bEnabled] : m_states) {
            if (pAction)
                pAction->setEnabled(bEnabled);
        }
    }
    SharedActionStates(const SharedActionStates&) = delete;
    SharedActionStates& operator=(const SharedActionStates&) = delete;

private:
    std::vector<std::pair<QPointer<bv::BVQtAction>, bool>> m_states;
};

} // namespace bvtest
