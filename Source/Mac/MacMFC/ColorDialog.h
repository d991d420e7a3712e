// The program's colour dialog: always opens on the opaque version of the
// initial colour. Modal runs answer through the common dialogs' hook.
#pragma once

#include "CommonDialogs.h"

namespace bv {

class CBVColorDlg : public CColorDialog
{
public:
    // The transparency byte of the colour is cleared.
    explicit CBVColorDlg(COLORREF clrInit = 0);
    ~CBVColorDlg() override;
};

} // namespace bv
