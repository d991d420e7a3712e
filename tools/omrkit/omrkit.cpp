// The recognition test kit as a program: writes the kit's pages, each as a
// bilevel TIFF, a Group 4 copy, an 8-bit gray copy and a JSON manifest of
// the ground truth drawn.
//
//   omrkit FOLDER [--pages a,b] [--variants x,y]
//   omrkit --list
#include "Kit.h"

#include "UI/Fonts/NotationFont.h"

#include <QGuiApplication>
#include <QStringList>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

int Usage()
{
    std::fprintf(stderr, "usage: omrkit FOLDER [--pages a,b] [--variants x,y]\n       omrkit --list\n");
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QGuiApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments().mid(1);
    const std::vector<omrkit::PageSpec> pages = omrkit::StandardPages();
    const std::vector<omrkit::Variant> variants = omrkit::StandardVariants();
    if (args.value(0) == QLatin1String("--list")) {
        for (const auto& p : pages)
            std::printf("page %s\n", p.name.c_str());
        for (const auto& v : variants)
            std::printf("variant %s\n", v.name.c_str());
        return 0;
    }
    if (args.isEmpty() || args[0].startsWith(QLatin1String("--")))
        return Usage();
    QStringList pageNames, variantNames;
    for (int i = 1; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--pages") && i + 1 < args.size())
            pageNames = args[++i].split(',');
        else if (args[i] == QLatin1String("--variants") && i + 1 < args.size())
            variantNames = args[++i].split(',');
        else
            return Usage();
    }
    if (!bv::RegisterNotationFonts()) {
        std::fprintf(stderr, "omrkit: the notation fonts could not be loaded\n");
        return 1;
    }
    std::vector<const omrkit::PageSpec*> chosenPages;
    std::vector<const omrkit::Variant*> chosenVariants;
    for (const auto& p : pages)
        if (pageNames.isEmpty() || pageNames.contains(QString::fromStdString(p.name)))
            chosenPages.push_back(&p);
    for (const auto& v : variants)
        if (variantNames.isEmpty() || variantNames.contains(QString::fromStdString(v.name)))
            chosenVariants.push_back(&v);
    for (const QString& name : pageNames)
        if (!omrkit::FindPage(pages, name.toStdString())) {
            std::fprintf(stderr, "omrkit: no page %s\n", qPrintable(name));
            return 2;
        }
    for (const QString& name : variantNames)
        if (!omrkit::FindVariant(variants, name.toStdString())) {
            std::fprintf(stderr, "omrkit: no variant %s\n", qPrintable(name));
            return 2;
        }
    const std::string folder = args[0].toStdString();
    for (const omrkit::PageSpec* p : chosenPages)
        for (const omrkit::Variant* v : chosenVariants) {
            const omrkit::RenderedPage page = omrkit::Render(*p, *v);
            std::string error;
            if (!omrkit::WritePage(page, folder, p->name + "-" + v->name, &error)) {
                std::fprintf(stderr, "omrkit: %s\n", error.c_str());
                return 1;
            }
        }
    return 0;
}
