// The translatable texts of a Designer form, with the form's class as their
// translation context, for the tests that check every form text is German.
#pragma once

#include <gtest/gtest.h>

#include <QFile>
#include <QString>
#include <QXmlStreamReader>

#include <vector>

namespace bv::test {

struct FormText
{
    QString context;
    QString text;
};

// The form's class and each string not marked notr; blank ones left out.
inline std::vector<FormText> ReadFormTexts(const QString& path)
{
    std::vector<FormText> texts;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        ADD_FAILURE() << "cannot open " << path.toStdString();
        return texts;
    }
    QXmlStreamReader xml(&file);
    QString context;
    while (!xml.atEnd()) {
        if (!xml.readNext() || !xml.isStartElement())
            continue;
        if (xml.name() == QLatin1String("class") && context.isEmpty()) {
            context = xml.readElementText();
        } else if (xml.name() == QLatin1String("string")) {
            const bool bNoTr = xml.attributes().value(QLatin1String("notr")) == QLatin1String("true");
            const QString text = xml.readElementText();
            if (!bNoTr && !text.trimmed().isEmpty())
                texts.push_back({context, text});
        }
    }
    EXPECT_FALSE(xml.hasError()) << path.toStdString() << ": " << xml.errorString().toStdString();
    return texts;
}

} // namespace bv::test
