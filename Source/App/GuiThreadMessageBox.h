// Asking the user from a worker thread: an OK/Cancel message box shown on the
// GUI thread over the active modal widget (during a job, its progress
// dialog). Callers are served one at a time.
#pragma once

namespace bv {

// Returns the pressed button's id (1 OK, 2 Cancel; 0 when no box could be
// shown). On a worker thread it posts the box to the GUI thread and waits
// for the answer; on the GUI thread itself (jobs run inline) it shows the box
// directly. Raises std::system_error when a lock cannot be taken.
int MessageBoxOnGuiThread(const char* lpszText, const char* lpszCaption);

} // namespace bv
