#include "UI/Fonts/NotationFont.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QPointer>
#include <QStringList>

static void NotationFontInitResources()
{
    Q_INIT_RESOURCE(NotationFonts);
}

namespace bv {

bool RegisterNotationFonts()
{
    NotationFontInitResources();
    // Application fonts go with the application object, while the
    // database's family list can outlive it: remember the registration by
    // a marker object the application owns.
    static QPointer<QObject> s_registeredWith;
    static bool s_ok = false;
    // The font database needs a running GUI application.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return false;
    if (s_registeredWith && s_registeredWith->parent() == QCoreApplication::instance())
        return s_ok;
    const char* paths[2] = {kNotationFontPath, kNotationCompanionFontPath};
    const char* families[2] = {kNotationFontFamily, kNotationCompanionFontFamily};
    bool ok = true;
    for (int i = 0; i < 2; ++i) {
        const int id = QFontDatabase::addApplicationFont(QString::fromLatin1(paths[i]));
        ok = ok && id >= 0
             && QFontDatabase::applicationFontFamilies(id).contains(QString::fromLatin1(families[i]));
    }
    s_registeredWith = new QObject(QCoreApplication::instance());
    s_ok = ok;
    return ok;
}

} // namespace bv
