// The user-interface language: the stored choice and the Qt translators.
#pragma once

#include "AfxString.h"

#include <QLocale>

#include <map>
#include <memory>
#include <vector>

class QTranslator;

namespace bv {

class LanguageManager
{
public:
    enum TranslatorKind { ProgramTranslator = 0, QtTranslator = 1 };

    LanguageManager();
    ~LanguageManager();
    LanguageManager(const LanguageManager&) = delete;
    LanguageManager& operator=(const LanguageManager&) = delete;

    // English (75) and German (94), in this order.
    static const std::vector<QLocale::Language>& GetSupportedLanguages();
    // "English" / "Deutsch"; empty for any other id.
    static CString GetLanguageName(QLocale::Language language);
    // "eng" / "ger"; empty for any other id.
    static CString GetLanguageCode(QLocale::Language language);

    // The stored choice (profile "Language"/"Language"), 0 when none.
    QLocale::Language GetCurrentLanguage() const;
    // Stores the id's display name; any other id clears the choice.
    void SetCurrentLanguage(QLocale::Language language);
    void SetCurrentLanguageByName(const CString& name);

    // The translator of the kind, created on first use.
    QTranslator* GetTranslator(int kind);

    // Loads and installs the translators of the current language from
    // <program folder>/translations/.
    void LoadTranslations();

    // The folder LoadTranslations reads.
    static QString TranslationFolder();

private:
    std::map<int, std::unique_ptr<QTranslator>> m_translators;
};

} // namespace bv
