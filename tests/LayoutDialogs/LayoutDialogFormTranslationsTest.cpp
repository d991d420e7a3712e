// Every text of the layout and preference dialogs' forms has a German
// translation in the form's own context.
#include "support/FormTexts.h"
#include "support/SourceTree.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QTranslator>

namespace {

// Looks up the texts read from the forms of both folders in the built German catalogue, under the
// context the reader returns with each text, so a translation filed under another context does not
// count.
TEST(LayoutDialogFormTranslations, EveryFormTextHasAGermanTranslation)
{
    QTranslator translator;
    // Stops the test at once: without a catalogue the lookups would each add a failure of their
    // own.
    ASSERT_TRUE(translator.load(bv::test::BuildPath("Source/Brevisto4/translations/Brevisto_de.qm")));
    int nForms = 0;
    for (const char* pszFolder : {"Source/LayoutDialogs/Forms", "Source/LayoutDialogs/Preferences/Forms"}) {
        const QDir forms(bv::test::SourcePath(pszFolder));
        for (const QString& name : forms.entryList({"*.ui"}, QDir::Files, QDir::Name)) {
            ++nForms;
            const std::vector<bv::test::FormText> texts = bv::test::ReadFormTexts(forms.filePath(name));
            // A form that yields no texts would skip the inner loop and pass unchecked.
            EXPECT_FALSE(texts.empty()) << name.toStdString();
            for (const bv::test::FormText& t : texts) {
                const QString german =
                    translator.translate(t.context.toUtf8().constData(), t.text.toUtf8().constData());
                EXPECT_FALSE(german.isEmpty()) << name.toStdString() << ": \"" << t.text.toStdString() << "\"";
            }
        }
    }
    // Counts over both folders. A wrong folder path gives an empty file list, which would
    // otherwise pass; a new or removed form changes this number.
    EXPECT_EQ(nForms, 26);
}

// The restart message of the language change is translated too.
TEST(LayoutDialogFormTranslations, TheRestartMessageIsGerman)
{
    QTranslator translator;
    ASSERT_TRUE(translator.load(bv::test::BuildPath("Source/Brevisto4/translations/Brevisto_de.qm")));
    EXPECT_EQ(translator.translate("CDialogPropertiesManager", "The language change will take effect after restart."),
              QString::fromUtf8("Die Sprachänderung wird nach einem Neustart wirksam."));
}

} // namespace
