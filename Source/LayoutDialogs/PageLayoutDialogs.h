// Start-up registration of the page setup, new-score and Format Score
// dialogs in the hooks of the score document and the editing context.
#pragma once

#include "AfxTypes.h"

namespace bv {

struct PageSetupDialogValues;

void InstallPageLayoutDialogs();

// The page setup hook: the dialog on a copy of the part's setup; quietly
// it centres recognised pages without showing a window.
INT_PTR RunPageSetupDialog(PageSetupDialogValues& values);

} // namespace bv
