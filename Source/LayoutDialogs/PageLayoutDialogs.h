// Start-up registration of the page setup, new-score and Format Score
// dialogs in the hooks of the score document and the editing context.
#pragma once

#include "AfxTypes.h"

namespace bv {

struct FormatDialogValues;
struct NewPartDialogValues;
struct NewScoreRequest;
struct PageSetupDialogValues;

void InstallPageLayoutDialogs();

// The page setup hook: the dialog on a copy of the part's setup; quietly
// it centres recognised pages without showing a window.
INT_PTR RunPageSetupDialog(PageSetupDialogValues& values);
// File > New: the New Score dialog; false for Cancel.
bool RunNewScoreDialog(NewScoreRequest& request);
// The New Score dialog without a score, for a part to insert.
INT_PTR RunNewPartDialog(NewPartDialogValues& values);
// Format Score on the current part's values: 1 OK, 2 Cancel, 10 fit to page.
INT_PTR RunFormatScoreDialog(FormatDialogValues& values);

} // namespace bv
