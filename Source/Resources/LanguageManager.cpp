/*
 * Keeps the user's interface language in the application profile and installs the Qt translators
 * that match it. The setters only write the profile; the text of the program follows when
 * LoadTranslations reads the choice back and loads the files. The manager owns its translators,
 * creates each on first request, and takes them out of the application before they are destroyed.
 */
#include "LanguageManager.h"

#include "WinApp.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QTranslator>

namespace bv {

namespace {

constexpr const char* kLangSection = "Language";
constexpr const char* kLangEntry = "Language";
constexpr const char* kLangLogSource = "Source/LanguageManager";

// The reverse of GetLanguageName. Both must use the same spellings, or a saved choice would not be
// recognised when read back; other names, the empty one included, give AnyLanguage.
QLocale::Language LangMgrLanguageFromName(const CString& name)
{
    if (name == "English")
        return QLocale::English;
    if (name == "Deutsch")
        return QLocale::German;
    return QLocale::AnyLanguage;
}

} // namespace

LanguageManager::LanguageManager() = default;

LanguageManager::~LanguageManager()
{
    // Installed translators are removed before they go.
    if (QCoreApplication::instance()) {
        for (auto& [kind, translator] : m_translators)
            QCoreApplication::removeTranslator(translator.get());
    }
}

const std::vector<QLocale::Language>& LanguageManager::GetSupportedLanguages()
{
    static const std::vector<QLocale::Language> languages{QLocale::English, QLocale::German};
    return languages;
}

CString LanguageManager::GetLanguageName(QLocale::Language language)
{
    switch (language) {
    case QLocale::English: return CString("English");
    case QLocale::German: return CString("Deutsch");
    default: return CString();
    }
}

CString LanguageManager::GetLanguageCode(QLocale::Language language)
{
    switch (language) {
    case QLocale::English: return CString("eng");
    case QLocale::German: return CString("ger");
    default: return CString();
    }
}

QLocale::Language LanguageManager::GetCurrentLanguage() const
{
    CWinApp* app = AfxGetApp();
    if (!app)
        return QLocale::AnyLanguage;
    return LangMgrLanguageFromName(app->GetProfileString(kLangSection, kLangEntry, ""));
}

void LanguageManager::SetCurrentLanguage(QLocale::Language language)
{
    CWinApp* app = AfxGetApp();
    if (!app)
        return;
    // An unsupported language has an empty name, so storing it clears the earlier choice, and
    // GetCurrentLanguage then answers AnyLanguage.
    const CString name = GetLanguageName(language);
    app->WriteProfileString(kLangSection, kLangEntry, name);
}

void LanguageManager::SetCurrentLanguageByName(const CString& name)
{
    SetCurrentLanguage(LangMgrLanguageFromName(name));
}

QTranslator* LanguageManager::GetTranslator(int kind)
{
    // Looking up a new kind adds an empty slot, which is filled at once; later calls return the
    // same translator. The pointer stays owned by the manager.
    auto& slot = m_translators[kind];
    if (!slot)
        slot = std::make_unique<QTranslator>();
    return slot.get();
}

QString LanguageManager::TranslationFolder()
{
    // Needs a living QCoreApplication, so translations can be loaded only after it has been
    // created.
    return QCoreApplication::applicationDirPath() + "/translations/";
}

void LanguageManager::LoadTranslations()
{
    const QLocale locale(GetCurrentLanguage(), QLocale::AnyScript, QLocale::AnyTerritory);
    const QString folder = TranslationFolder();
    QMessageLogger log(kLangLogSource, 0, nullptr);

    QTranslator* program = GetTranslator(ProgramTranslator);
    if (!program->load(locale, "Brevisto", "_", folder, QString())) {
        log.warning("Translation file not loaded");
        // Qt's own texts are not tried either, so its dialogs do not appear translated inside an
        // untranslated program.
        return;
    }
    QCoreApplication::installTranslator(program);

    QTranslator* qt = GetTranslator(QtTranslator);
    // The name is built from base, separator and language, so German can be served by qt_de.qm. A
    // missing file costs only a warning, and the program's translation stays installed.
    if (qt->load(locale, "qt", "_", folder, QString()))
        QCoreApplication::installTranslator(qt);
    else
        log.warning("Qt translation file not loaded from directory: %s", qPrintable(folder));
}

} // namespace bv
