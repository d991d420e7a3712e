// scorepng FILE OUTDIR [--zoom Z]: opens a score file through the readers of
// the score document (ENF of every version, MusicXML), lays it out and draws
// every page through the score view's own drawing path (the editing
// context, its drawing context bound to the score's text styles) into
// OUTDIR/page-001.png, page-002.png, ... at zoom Z percent (default 100) as
// the score window's zoom shows it.
// A file that cannot be read ends the program with status 1 and the
// reader's message on standard error. Keep the pages faithful to what the
// score window shows.
#include "Dialog.h"
#include "GDI/DC.h"
#include "IO/Document/ScoreDocument.h"
#include "IO/LegacyEnf/LegacyEnfRegistration.h"
#include "IO/MusicXML_Import/MusicXmlImporter.h"
#include "ResourceStrings.h"
#include "Score/Model/Score.h"
#include "Score/Pagging/ScoreEditingContext.h"
#include "UI/Fonts/NotationFont.h"
#include "UI/View/ScrollZoomView.h"
#include "WinApi/WindowFunctions.h"
#include "WinApp.h"

#include <QDir>
#include <QImage>
#include <QMessageBox>
#include <QPainter>
#include <QSettings>
#include <QTemporaryDir>

#include <cstdio>
#include <string>

namespace {

using namespace bv;

class PngApp : public CWinApp
{
public:
    PngApp(int& argc, char** argv) : CWinApp("scorepng", argc, argv) {}
};

int usage()
{
    std::fprintf(stderr, "usage: scorepng FILE OUTDIR [--zoom Z]\n");
    return 2;
}

// Draws page nPage of the laid-out score as the score pane does: the page's
// rectangle in view pixels becomes the picture.
bool drawPage(ScoreEditingContext& context, int nPage, const QString& path)
{
    const CRect rect = context.GetDrawContext().GetPageRect(nPage);
    if (rect.Width() <= 0 || rect.Height() <= 0)
        return false;
    QImage image(rect.Width(), rect.Height(), QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        CDC dc;
        dc.Attach(new QPainter(&image));
        dc.SetViewportOrg(CPoint(-rect.left, -rect.top));
        context.DrawScore(&dc, &rect);
        delete dc.Detach();
    }
    return image.save(path, "PNG");
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    if (argc != 3 && argc != 5)
        return usage();
    double dZoom = 100.0;
    if (argc == 5) {
        bool bOk = false;
        dZoom = QString::fromLocal8Bit(argv[4]).toDouble(&bOk);
        if (std::string(argv[3]) != "--zoom" || !bOk || !(dZoom >= 5.0 && dZoom <= 800.0))
            return usage();
    }
    // A profile of its own: no user setting reaches the pages, none is written.
    QTemporaryDir profile;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, profile.path());
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, profile.path());
    qputenv("TEMP", profile.path().toUtf8());
    PngApp app(argc, argv);
    bv::res::RegisterResourceStringTable();
    bv::RegisterLegacyEnfImporter();
    bv::RegisterMusicXmlImporter();
    if (!bv::RegisterNotationFonts())
        std::fprintf(stderr, "The notation font could not be loaded.\n");

    std::string strMessages;
    bv::SetMessageBoxAnswerHook([&strMessages](QMessageBox& box) {
        strMessages += box.text().toStdString() + "\n";
        return static_cast<int>(QMessageBox::No);
    });
    bv::SetDoModalAnswerHook([](bv::CDialog&) {});

    const QString path = QString::fromLocal8Bit(argv[1]);
    const QString outDir = QString::fromLocal8Bit(argv[2]);
    int nResult = 0;
    {
        bv::CBrevisto4Doc doc;
        CScore* pScore = nullptr;
        if (!doc.OnOpenDocument(path.toUtf8().constData()) || !(pScore = doc.GetScore())) {
            std::fprintf(stderr, "%s", strMessages.empty() ? "The file could not be read.\n" : strMessages.c_str());
            nResult = 1;
        } else if (!QDir().mkpath(outDir)) {
            std::fprintf(stderr, "Cannot create the folder %s\n", outDir.toUtf8().constData());
            nResult = 1;
        } else {
            // A score read without a window is laid out as the document lays
            // it out for its view.
            if (pScore->GetPages().empty())
                pScore->MeasureAndRelayoutForView();
            ScoreEditingContext context(pScore, doc.GetTransaction(), nullptr);
            // The zoom in percent as the zooming view shows it.
            context.SetZoom(dZoom / CScrollZoomView::GetZoomCalibration());
            if (!context.EnsureCursor()) {
                std::fprintf(stderr, "The score has no laid-out page.\n");
                nResult = 1;
            }
            const int nPages = context.GetDrawContext().GetPageCount();
            for (int i = 0; nResult == 0 && i < nPages; ++i) {
                const QString file = QDir(outDir).filePath(QString::asprintf("page-%03d.png", i + 1));
                if (!drawPage(context, i, file)) {
                    std::fprintf(stderr, "Cannot write %s\n", file.toUtf8().constData());
                    nResult = 1;
                } else {
                    std::printf("%s\n", file.toUtf8().constData());
                }
            }
        }
    }
    bv::SetDoModalAnswerHook({});
    bv::SetMessageBoxAnswerHook({});
    return nResult;
}
