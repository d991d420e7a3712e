// The score view's layout dialogs on its editing context: each runs modally
// on the context's current position and answers its end code.
#pragma once

#include "AfxTypes.h"

#include <functional>

namespace bv {

class CPart;
class EditTransaction;
class ScoreEditingContext;

INT_PTR RunSpacingDialog(ScoreEditingContext& context);
INT_PTR RunRelinkDialog(ScoreEditingContext& context);
// The System Manager; on 6 ("Apply to New") apply writes the dialog's
// changes into a part of the new document.
INT_PTR RunSystemManagerDialog(ScoreEditingContext& context,
                               std::function<void(CPart* pPart, EditTransaction& transaction)>& apply);

} // namespace bv
