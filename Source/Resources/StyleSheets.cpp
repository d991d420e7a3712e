/*
 * Builds Qt style-sheet text that shows pictures from the resource image table on check boxes,
 * tool buttons and sliders. Each function fills a rule template once per state or slider part and
 * joins the results, with image ids turned into paths on the way. The functions keep no state and
 * set nothing on a widget; the caller gets the text and applies it.
 */
#include "StyleSheets.h"

#include "GDI/Bitmap.h"
#include "WinApi/ResourceImages.h"

namespace bv::res {

namespace style_sheets_detail {

QString ImagePath(int nID)
{
    const char* pszPath = ResourceImagePath(nID);
    return pszPath ? QString::fromUtf8(pszPath) : QString();
}

QString Orientation(int nHorizontal)
{
    return nHorizontal ? QStringLiteral("horizontal") : QStringLiteral("vertical");
}

} // namespace style_sheets_detail

QString CheckBoxStyleSheet(int nUnchecked, int nChecked, int nHover, int nDisabled)
{
    const QString rule = QStringLiteral("QCheckBox::indicator%1 { image: url(%2); subcontrol-position: center; }");
    // Each arg call fills the lowest-numbered marker still left, so the state must be given first
    // and the path second.
    QString sheet = rule.arg(QStringLiteral(":unchecked")).arg(style_sheets_detail::ImagePath(nUnchecked));
    if (nHover)
        sheet += rule.arg(QStringLiteral(":hover")).arg(style_sheets_detail::ImagePath(nHover));
    // The rules have equal weight, so in Qt style sheets the later one wins where several states
    // hold. A checked box under the mouse therefore shows the checked picture, and a disabled box
    // shows the disabled one.
    if (nChecked)
        sheet += rule.arg(QStringLiteral(":checked")).arg(style_sheets_detail::ImagePath(nChecked));
    if (nDisabled)
        sheet += rule.arg(QStringLiteral(":disabled")).arg(style_sheets_detail::ImagePath(nDisabled));
    return sheet;
}

QString ToolButtonImageStyleSheet(int nNormal, int nCheckedPressed, int nHover, int nDisabled)
{
    const QString rule = QStringLiteral("QToolButton%1 { border: none; image: url(%2) top center no-repeat;}\n");
    // The empty argument is needed to use up %1; without it the path would land in the selector.
    QString sheet = rule.arg(QString()).arg(style_sheets_detail::ImagePath(nNormal));
    if (nHover)
        sheet += rule.arg(QStringLiteral(":hover")).arg(style_sheets_detail::ImagePath(nHover));
    if (nCheckedPressed) {
        const QString path = style_sheets_detail::ImagePath(nCheckedPressed);
        sheet += rule.arg(QStringLiteral(":checked")).arg(path);
        sheet += rule.arg(QStringLiteral(":pressed")).arg(path);
    }
    if (nDisabled)
        sheet += rule.arg(QStringLiteral(":disabled")).arg(style_sheets_detail::ImagePath(nDisabled));
    return sheet;
}

// Has no rule for the normal state, because the normal handle picture comes from
// SliderGrooveStyleSheet. With all three image ids 0 the result is empty.
QString SliderHandleStyleSheet(int nPressed, int nHover, int nDisabled, int nHorizontal)
{
    const QString rule = QStringLiteral("QSlider::handle:") + style_sheets_detail::Orientation(nHorizontal) +
                         QStringLiteral(":%1 { border: none; image: url(%2)}\n");
    QString sheet;
    if (nHover)
        sheet += rule.arg(QStringLiteral(":hover")).arg(style_sheets_detail::ImagePath(nHover));
    if (nPressed) {
        const QString path = style_sheets_detail::ImagePath(nPressed);
        sheet += rule.arg(QStringLiteral(":checked")).arg(path);
        sheet += rule.arg(QStringLiteral(":pressed")).arg(path);
    }
    if (nDisabled)
        sheet += rule.arg(QStringLiteral(":disabled")).arg(style_sheets_detail::ImagePath(nDisabled));
    return sheet;
}

QString SliderGrooveStyleSheet(int nGroove, int nHandle, int nAddPage, int nSubPage, int nHorizontal)
{
    const QString head = QStringLiteral("QSlider%1:") + style_sheets_detail::Orientation(nHorizontal);
    const QString imageRule = head + QStringLiteral(" { image: url(%2) top center no-repeat; %3 }\n");
    const QString emptyRule = head + QStringLiteral(" { ") +
                              (nHorizontal ? QStringLiteral("width") : QStringLiteral("height")) +
                              QStringLiteral(": 0px; }\n");

    QString sheet = imageRule.arg(QStringLiteral("::groove")).arg(style_sheets_detail::ImagePath(nGroove)).arg(QString());
    if (nHandle) {
        CBitmap bitmap;
        int nWidth = 0;
        int nHeight = 0;
        // The handle rule states its size, which is taken from the picture itself. If the bitmap
        // does not load, width and height both stay 0.
        if (bitmap.LoadBitmap(nHandle)) {
            const CSize size = bitmap.GetBitmapDimension();
            nWidth = size.cx;
            nHeight = size.cy;
        }
        const QString sizeText = QStringLiteral("width: %1; height: %2;").arg(nWidth).arg(nHeight);
        sheet += imageRule.arg(QStringLiteral("::handle")).arg(style_sheets_detail::ImagePath(nHandle)).arg(sizeText);
    }
    const std::pair<const char*, int> pages[] = {{"::add-page", nAddPage}, {"::sub-page", nSubPage}};
    // Unlike the handle, a page with id 0 still gets a rule, one that collapses it. For a
    // horizontal slider the first is "QSlider::add-page:horizontal { width: 0px; }".
    for (const auto& [name, nID] : pages) {
        if (nID)
            sheet += imageRule.arg(QLatin1String(name)).arg(style_sheets_detail::ImagePath(nID)).arg(QString());
        else
            sheet += emptyRule.arg(QLatin1String(name));
    }
    return sheet;
}

QString SliderStyleSheet(int nGroove, int nHandle, int nPressed, int nHover, int nDisabled)
{
    return SliderGrooveStyleSheet(nGroove, nHandle, 0, 0, 1) + SliderHandleStyleSheet(nPressed, nHover, nDisabled, 1);
}

} // namespace bv::res
