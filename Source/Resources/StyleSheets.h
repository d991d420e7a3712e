// Style sheets that put per-state pictures (image resource ids) on check
// boxes, tool buttons and sliders. An id of 0 means the state gets no rule;
// an id missing from the resource image table gives an empty url.
#pragma once

#include <QString>

namespace bv::res {

QString CheckBoxStyleSheet(int nUnchecked, int nChecked, int nHover, int nDisabled);
QString ToolButtonImageStyleSheet(int nNormal, int nCheckedPressed, int nHover, int nDisabled);
// nHorizontal non-zero: horizontal sub-controls, else vertical.
QString SliderHandleStyleSheet(int nPressed, int nHover, int nDisabled, int nHorizontal);
QString SliderGrooveStyleSheet(int nGroove, int nHandle, int nAddPage, int nSubPage, int nHorizontal);
// Groove and handle with collapsed pages, then the handle states; always
// horizontal.
QString SliderStyleSheet(int nGroove, int nHandle, int nPressed, int nHover, int nDisabled);

} // namespace bv::res
