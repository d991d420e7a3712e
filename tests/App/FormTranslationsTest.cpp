// Every text of the application's forms has a German translation in the
// form's own context, so no dialog shows English words in German.
#include "support/FormTexts.h"
#include "support/SourceTree.h"
#include <gtest/gtest.h>

#include <QDir>
#include <QTranslator>

#include <string>
#include <utility>
#include <vector>

namespace {

using bv::test::FormText;
using bv::test::ReadFormTexts;

TEST(FormTranslations, EveryFormTextHasAGermanTranslation)
{
    QTranslator translator;
    ASSERT_TRUE(translator.load(bv::test::BuildPath("Source/Brevisto4/translations/Brevisto_de.qm")));
    // The application's forms and the image editor's (Image Info, Rotate,
    // Threshold).
    for (const auto& [folder, nAtLeast] : {std::pair{"Source/App/Forms", 8}, std::pair{"Source/ImageEditor/Forms", 3}}) {
        const QDir forms(bv::test::SourcePath(folder));
        const QStringList files = forms.entryList({"*.ui"}, QDir::Files, QDir::Name);
        ASSERT_GE(files.size(), nAtLeast) << folder;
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
}

} // namespace
