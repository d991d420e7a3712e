// Every text of the application's forms has a German translation in the
// form's own context, so no dialog shows English words in German.
#include "support/SourceTree.h"
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTranslator>
#include <QXmlStreamReader>

#include <string>
#include <vector>

namespace {

struct FormText
{
    QString context;
    QString text;
};

// The form's class and each translatable string of the form.
std::vector<FormText> ReadFormTexts(const QString& path)
{
    std::vector<FormText> texts;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return texts;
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

TEST(FormTranslations, EveryFormTextHasAGermanTranslation)
{
    QTranslator translator;
    ASSERT_TRUE(translator.load(bv::test::BuildPath("Source/Brevisto4/translations/Brevisto_de.qm")));
    const QDir forms(bv::test::SourcePath("Source/App/Forms"));
    const QStringList files = forms.entryList({"*.ui"}, QDir::Files, QDir::Name);
    ASSERT_GE(files.size(), 8);
    for (const QString& name : files) {
        const std::vector<FormText> texts = ReadFormTexts(forms.filePath(name));
        EXPECT_FALSE(texts.empty()) << name.toStdString();
        for (const FormText& t : texts) {
            const QString german =
                translator.translate(t.context.toUtf8().constData(), t.text.toUtf8().constData());
            EXPECT_FALSE(german.isEmpty()) << name.toStdString() << ": \"" << t.text.toStdString() << "\"";
        }
    }
}

} // namespace
