#include "UI/Fonts/NotationFont.h"

#include <QFontDatabase>
#include <QStringList>

static void NotationFontInitResources()
{
    Q_INIT_RESOURCE(NotationFonts);
}

namespace bv {

bool RegisterNotationFonts()
{
    NotationFontInitResources();
    const char* paths[2] = {kNotationFontPath, kNotationCompanionFontPath};
    const char* families[2] = {kNotationFontFamily, kNotationCompanionFontFamily};
    bool ok = true;
    // The database forgets application fonts with the application object,
    // so look for the family rather than remembering an earlier call.
    const QStringList known = QFontDatabase::families();
    for (int i = 0; i < 2; ++i) {
        if (known.contains(QString::fromLatin1(families[i])))
            continue;
        const int id = QFontDatabase::addApplicationFont(QString::fromLatin1(paths[i]));
        ok = ok && id >= 0
             && QFontDatabase::applicationFontFamilies(id).contains(QString::fromLatin1(families[i]));
    }
    return ok;
}

} // namespace bv
