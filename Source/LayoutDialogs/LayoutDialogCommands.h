// The score view's layout dialogs on its editing context: each runs modally
// on the context's current position and answers its end code.
#pragma once

#include "AfxTypes.h"

namespace bv {

class ScoreEditingContext;

INT_PTR RunSpacingDialog(ScoreEditingContext& context);
INT_PTR RunRelinkDialog(ScoreEditingContext& context);

} // namespace bv
