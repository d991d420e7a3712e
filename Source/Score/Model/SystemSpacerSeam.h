// The bar spacer that CSystem::AutoSpace runs: SystemSpacer unless another
// one is set (tests observe the calls through it).
#pragma once

#include <functional>

namespace bv {

class CSystem;
class EditTransaction;

// Spaces the staves nFirstStaff to nLastStaff of the bar; may widen the bar
// once when bMayWiden.
using SystemSpacerRun =
    std::function<void(CSystem* pBar, EditTransaction* pTransaction, bool bMayWiden, int nFirstStaff, int nLastStaff)>;

// Answers the one it replaces; an empty function removes it.
SystemSpacerRun SetSystemSpacer(SystemSpacerRun run);
const SystemSpacerRun& GetSystemSpacer();

} // namespace bv
