// A plain widget holding a Designer form set up on itself, for pages
// embedded in dialogs. The form object goes first, then the widget.
#pragma once

#include "Dialog.h"

#include <QWidget>

namespace bv {

class BVQtFormWidget : public QWidget, public BVQtFormWidgetBase
{
public:
    BVQtFormWidget(BVQtUI* pUI, QWidget* pParent) : QWidget(pParent), BVQtFormWidgetBase(pUI, this) {}
};

} // namespace bv
