// The PDF converter's command line as the program runs it: every page of the
// PDF rendered at 350 dpi into one multi-page 8-bit grey TIFF.
#pragma once

#include <QString>
#include <QStringList>

namespace bv {

inline QStringList PdfConverterArguments(const QString& pdf, const QString& tiff)
{
    return {QStringLiteral("-r"), QStringLiteral("350"), QStringLiteral("-gray"), QStringLiteral("-multipage"), pdf,
            tiff};
}

} // namespace bv
