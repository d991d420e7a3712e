/*
 * Holds one atomic hook that starts the sequencer, and calls it with the main window when one is
 * set.
 */
#include "WinApi/SequencerServices.h"

#include <atomic>

namespace bv {

namespace {
std::atomic<InitializeSequencerHook> g_sequencerStartHook{nullptr};
} // namespace

InitializeSequencerHook SetInitializeSequencerHook(InitializeSequencerHook hook)
{
    return g_sequencerStartHook.exchange(hook);
}

void InitializeSequencer(QWidget* pMainWnd)
{
    if (InitializeSequencerHook hook = g_sequencerStartHook.load())
        hook(pMainWnd);
}

} // namespace bv
