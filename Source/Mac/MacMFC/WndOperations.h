// Seam of the window operations: the dialog data-exchange layer that
// CWnd::UpdateData uses.
#pragma once

#include "AfxTypes.h"

namespace bv {

class CDataExchange;
class CWnd;

// Supplied by the dialog data-exchange layer: makes the exchange record of a
// window for one direction, and frees it. Until it is registered,
// CWnd::UpdateData cannot exchange anything and answers FALSE.
struct DataExchangeHooks
{
    CDataExchange* (*create)(CWnd* pWnd, BOOL bSaveAndValidate) = nullptr;
    void (*destroy)(CDataExchange* pDX) = nullptr;
};
// Returns the hooks it replaces.
DataExchangeHooks SetDataExchangeHooks(const DataExchangeHooks& hooks);

} // namespace bv
