// The program's colour dialog.
#include "ColorDialog.h"

namespace bv {

CBVColorDlg::CBVColorDlg(COLORREF clrInit) : CColorDialog(clrInit & 0x00FFFFFFu) {}

CBVColorDlg::~CBVColorDlg() = default;

} // namespace bv
