// Helper of the end-to-end test of opening a score in the running program.
//
//   open_report_check write-enf IN OUT [missing-image]
//       reads IN through the score document's readers and writes the score
//       as an ENF file OUT (CScore::WriteEnf); status 1 when either fails.
//       With missing-image the first page is said to come from a page image
//       that does not exist.
//       With recognised the parts' pages are laid out as recognised, on
//       pages of Letter size turned sideways whose orientation is not set.
//   open_report_check check REPORT DOCUMENT [DIALOG]
//       checks the program's report (--report-open): the workspace holds one
//       score frame whose score view shows DOCUMENT's score, the
//       grab of the view is dark on every staff line the layout gives and
//       light between the staves, the page lies on the page background
//       inside the view's grey, and the modal dialogs shown on the way were
//       exactly DIALOG (a class name) or none; status 1 with the reasons
//       otherwise. DIALOG may name the option the dialog opened on
//       ("CLASS:OPTION") or its window title ("CLASS@TITLE").
//   open_report_check check-space REPORT DOCUMENT
//       checks the report of --press-space: one frame shows DOCUMENT, the
//       keyboard focus was on one of the program's windows, nothing played
//       before, the first Space started the document's playback and the
//       second stopped it; status 1 with the reasons otherwise.
//   open_report_check check-fit REPORT DOCUMENT
//       checks the report of --fit-to-page on a score laid out as
//       recognised: Format Score was the one dialog asked, the page setup
//       never showed, the undo list gained exactly "Page settings" and
//       "Format score", the pages are centred on landscape pages, and the
//       first bar's lengths were scaled to the optimal percent of the pages
//       the page setup made (read after one Undo); status 1 otherwise.
//   open_report_check check-midi-view REPORT DOCUMENT VIEW
//       checks the report of --open-midi-view: a frame of DOCUMENT shows the
//       MIDI view class VIEW. For the event list: its title names the
//       track, a "Note On" row of pitch "C-5" is listed, no "Note Off" row
//       is (the filter hides them), and the grab shows the row's background
//       beside its type. For the overview: its note bars are painted in
//       their colours with white above them; status 1 otherwise.
//   open_report_check check-print REPORT DOCUMENT PDF
//       checks the report of --choose-menu=&File/&Print... with
//       --answer-print=PDF: the entry was there and enabled, and PDF holds as
//       many pages as DOCUMENT's first part lays out (at least two); status 1
//       otherwise.
#include "Dialog.h"
#include "IO/Document/ScoreDocument.h"
#include "IO/LegacyEnf/LegacyEnfRegistration.h"
#include "IO/MusicXML_Import/MusicXmlImporter.h"
#include "ResourceStrings.h"
#include "Score/Model/EnfStream.h"
#include "Score/Model/PageFormat.h"
#include "Score/Model/Part.h"
#include "Score/Model/Score.h"
#include "WinApi/WindowFunctions.h"
#include "WinApp.h"

#include <QApplication>
#include <QColor>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMessageBox>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using namespace bv;

class CheckApp : public CWinApp
{
public:
    CheckApp(int& argc, char** argv) : CWinApp("open_report_check", argc, argv) {}
};

int fail(const std::string& text)
{
    std::fprintf(stderr, "%s\n", text.c_str());
    return 1;
}

enum class Fixture
{
    Plain,
    MissingImage,
    Recognised
};

// Every part laid out as recognised, on sideways Letter pages whose
// orientation is not set.
void layOutAsRecognised(bv::CScore& score)
{
    for (int p = 0; p < score.GetPartCount(); ++p) {
        bv::CPart* pPart = score.GetPart(p);
        bv::PageFormatList* pFormats = pPart ? pPart->GetPageFormatList() : nullptr;
        if (!pFormats)
            continue;
        bv::PageFormat page;
        page.width = bv::kLetterHeight;
        page.height = bv::kLetterWidth;
        page.orientation = bv::ORIENTATION_UNSET;
        page.paperKind = bv::PAPER_UNSET;
        pFormats->AddRecognizedPage(page);
        pFormats->SetPageType(bv::PAGETYPE_FROM_RECOGNITION);
        pPart->Repaginate();
    }
}

// The score document's readers over a profile of their own; questions are
// answered No.
void prepareReaders(const QTemporaryDir& profile)
{
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, profile.path());
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, profile.path());
    qputenv("TEMP", profile.path().toUtf8());
    bv::res::RegisterResourceStringTable();
    bv::RegisterLegacyEnfImporter();
    bv::RegisterMusicXmlImporter();
    bv::SetMessageBoxAnswerHook([](QMessageBox&) { return static_cast<int>(QMessageBox::No); });
    bv::SetDoModalAnswerHook([](bv::CDialog&) {});
}

int writeEnf(const QString& in, const QString& out, Fixture fixture)
{
    QTemporaryDir profile;
    prepareReaders(profile);
    int nResult = 0;
    {
        bv::CBrevisto4Doc doc;
        if (!doc.OnOpenDocument(in.toUtf8().constData()) || !doc.GetScore())
            nResult = fail("cannot read " + in.toStdString());
        else {
            if (fixture == Fixture::Recognised)
                layOutAsRecognised(*doc.GetScore());
            if (fixture == Fixture::MissingImage) {
                const QString gone = QFileInfo(out).absolutePath() + QStringLiteral("/gone/page1.tif");
                doc.GetScore()->SetPageImage(0, 0, CString(gone.toUtf8().constData()), 1);
            }
            bv::EnfStreamWriter writer(CString(out.toUtf8().constData()));
            if (!doc.GetScore()->WriteEnf(writer) || !writer.SaveToFile())
                nResult = fail("cannot write " + out.toStdString());
        }
    }
    bv::SetDoModalAnswerHook({});
    bv::SetMessageBoxAnswerHook({});
    return nResult;
}

// The share of dark pixels on row y between x0 and x1 (clipped).
double darkShare(const QImage& image, int y, int x0, int x1)
{
    if (y < 0 || y >= image.height())
        return -1.0;
    x0 = std::max(0, x0);
    x1 = std::min(image.width() - 1, x1);
    if (x1 <= x0)
        return -1.0;
    int nDark = 0;
    for (int x = x0; x <= x1; ++x) {
        if (qGray(image.pixel(x, y)) < 160)
            ++nDark;
    }
    return static_cast<double>(nDark) / (x1 - x0 + 1);
}

// The page lies on its paper: the strip along its left edge inside the page
// (left of any music) is the page background, white by default; the view
// around the page keeps its own grey.
std::string checkPageBackground(const QImage& grab, const QJsonObject& page)
{
    if (page.isEmpty())
        return "the report gives no page rectangle\n";
    const int x0 = page.value("x0").toInt();
    const int y0 = page.value("y0").toInt();
    const int x1 = page.value("x1").toInt();
    const int y1 = page.value("y1").toInt();
    const int top = std::max(y0 + 3, page.value("topBand").toInt());
    const int bottom = std::min(y1 - 3, grab.height() - 1);
    std::string problems;
    if (x0 + 12 >= x1 || top >= bottom || x0 + 3 < page.value("leftBand").toInt())
        return "the page (" + std::to_string(x0) + ", " + std::to_string(y0) + ")-(" + std::to_string(x1) + ", " +
               std::to_string(y1) + ") is not in view\n";
    int nOff = 0;
    for (int y = top; y <= bottom; ++y)
        for (int x = x0 + 3; x < x0 + 12; ++x)
            nOff += grab.pixel(x, y) == qRgb(0xFF, 0xFF, 0xFF) ? 0 : 1;
    if (nOff > 0)
        problems += std::to_string(nOff) + " pixels along the page's left edge are not the page background\n";
    // Left of the page, between the ruler and the page's edge.
    const int outside = x0 - 6;
    if (outside <= page.value("leftBand").toInt())
        return problems + "no view left of the page\n";
    int nNotView = 0;
    for (int y = top; y <= bottom; ++y)
        nNotView += grab.pixel(outside, y) == qRgb(0xCC, 0xCC, 0xCC) ? 0 : 1;
    if (nNotView > 0)
        problems += std::to_string(nNotView) + " pixels left of the page are not the view's background\n";
    return problems;
}

int check(const QString& reportPath, const QString& document, const QString& dialog)
{
    QFile file(reportPath);
    if (!file.open(QIODevice::ReadOnly))
        return fail("no report " + reportPath.toStdString());
    const QJsonObject report = QJsonDocument::fromJson(file.readAll()).object();
    const QJsonArray frames = report.value("frames").toArray();
    std::string problems;
    if (frames.size() != 1)
        problems += "the workspace holds " + std::to_string(frames.size()) + " frames, not 1\n";
    for (const QJsonValue& value : frames) {
        const QJsonObject frame = value.toObject();
        if (frame.value("frame").toString() != "CEMFFrame" || frame.value("view").toString() != "CBrevisto4View")
            problems += "not a score frame: " + QJsonDocument(frame).toJson(QJsonDocument::Compact).toStdString() + "\n";
        if (frame.value("document").toString() != document)
            problems += "the frame shows " + frame.value("document").toString().toStdString() + "\n";
        if (!frame.value("visible").toBool())
            problems += "the frame is hidden\n";
        if (frame.value("parts").toInt() < 1)
            problems += "the frame's document has no score\n";
    }
    const QJsonArray dialogs = report.value("dialogs").toArray();
    QStringList shown;
    for (const QJsonValue& value : dialogs)
        shown << value.toObject().value("class").toString() + " \"" + value.toObject().value("title").toString() + "\"";
    // "CLASS:OPTION": the dialog and the option it opened on; "CLASS@TITLE":
    // the dialog and its title.
    const QString title = dialog.section(QLatin1Char('@'), 1);
    const QString dialogClass = dialog.section(QLatin1Char('@'), 0, 0).section(QLatin1Char(':'), 0, 0);
    const QString option = dialog.section(QLatin1Char('@'), 0, 0).section(QLatin1Char(':'), 1);
    if (dialogs.size() != (dialog.isEmpty() ? 0 : 1) ||
        (!dialog.isEmpty() && dialogs.at(0).toObject().value("class").toString() != dialogClass))
        problems += "dialogs shown: [" + shown.join(", ").toStdString() + "], expected [" + dialog.toStdString() + "]\n";
    else if (!option.isEmpty() && dialogs.at(0).toObject().value("checked").toString() != option)
        problems += dialogClass.toStdString() + " opened on \"" +
                    dialogs.at(0).toObject().value("checked").toString().toStdString() + "\", not \"" +
                    option.toStdString() + "\"\n";
    else if (!title.isEmpty() && dialogs.at(0).toObject().value("title").toString() != title)
        problems += dialogClass.toStdString() + " is titled \"" +
                    dialogs.at(0).toObject().value("title").toString().toStdString() + "\", not \"" +
                    title.toStdString() + "\"\n";
    const QImage grab(report.value("grab").toString());
    const QJsonArray staves = report.value("staves").toArray();
    if (grab.isNull())
        problems += "no grab of the score view\n";
    if (staves.size() < 2)
        problems += "the first line has " + std::to_string(staves.size()) + " staves, not 2\n";
    int nPreviousBottom = -1;
    for (int s = 0; s < staves.size() && !grab.isNull(); ++s) {
        const QJsonObject staff = staves.at(s).toObject();
        const int x0 = staff.value("x0").toInt();
        const int x1 = staff.value("x1").toInt();
        // Within the first bars of the line, past the clef.
        const int from = x0 + (x1 - x0) / 10;
        const int to = x0 + (x1 - x0) / 2;
        const QJsonArray lines = staff.value("lines").toArray();
        if (lines.size() != 5)
            problems += "staff " + std::to_string(s) + " has " + std::to_string(lines.size()) + " lines\n";
        for (const QJsonValue& line : lines) {
            const int y = line.toInt();
            double best = -1.0;
            for (int dy = -1; dy <= 1; ++dy)
                best = std::max(best, darkShare(grab, y + dy, from, to));
            if (best < 0.8)
                problems += "staff " + std::to_string(s) + ": the line at y " + std::to_string(y) +
                            " is not drawn (dark share " + std::to_string(best) + ")\n";
        }
        if (!lines.isEmpty()) {
            const int top = lines.first().toInt();
            if (nPreviousBottom >= 0) {
                const int mid = (nPreviousBottom + top) / 2;
                const double share = darkShare(grab, mid, from, to);
                if (share < 0.0 || share > 0.1)
                    problems += "between staves " + std::to_string(s - 1) + " and " + std::to_string(s) +
                                " (y " + std::to_string(mid) + ") the view is dark (share " +
                                std::to_string(share) + ")\n";
            }
            nPreviousBottom = lines.last().toInt();
        }
    }
    if (!grab.isNull())
        problems += checkPageBackground(grab, report.value("page").toObject());
    if (!problems.empty())
        return fail(problems);
    std::printf("%s: one score frame, %d staves drawn where the layout puts them\n",
                document.toUtf8().constData(), static_cast<int>(staves.size()));
    return 0;
}

int checkSpace(const QString& reportPath, const QString& document)
{
    QFile file(reportPath);
    if (!file.open(QIODevice::ReadOnly))
        return fail("no report " + reportPath.toStdString());
    const QJsonObject report = QJsonDocument::fromJson(file.readAll()).object();
    const QJsonArray frames = report.value("frames").toArray();
    std::string problems;
    if (frames.size() != 1 || frames.at(0).toObject().value("document").toString() != document)
        problems += "the workspace does not show " + document.toStdString() + " alone\n";
    const QJsonObject space = report.value("space").toObject();
    if (space.value("focus").toString().isEmpty())
        problems += "no window of the program had the keyboard focus\n";
    if (!space.value("sequence").toBool())
        problems += "the opened document has no sequence\n";
    const struct
    {
        const char* key;
        bool expected;
    } states[] = {{"playingBefore", false}, {"playingAfterFirst", true}, {"playingAfterSecond", false}};
    for (const auto& state : states) {
        const QJsonValue value = space.value(state.key);
        if (!value.isBool() || value.toBool() != state.expected)
            problems += std::string(state.key) + " is " +
                        (value.isBool() ? (value.toBool() ? "true" : "false") : "missing") + "\n";
    }
    if (!problems.empty())
        return fail(problems);
    std::printf("%s: Space on %s started playback, Space again stopped it\n", document.toUtf8().constData(),
                space.value("focus").toString().toUtf8().constData());
    return 0;
}

std::vector<std::string> strings(const QJsonValue& value)
{
    std::vector<std::string> texts;
    for (const QJsonValue& item : value.toArray())
        texts.push_back(item.toString().toStdString());
    return texts;
}

std::string joined(const std::vector<std::string>& texts)
{
    std::string text;
    for (const std::string& t : texts)
        text += (text.empty() ? "\"" : ", \"") + t + "\"";
    return "[" + text + "]";
}

int checkFit(const QString& reportPath, const QString& document)
{
    QFile file(reportPath);
    if (!file.open(QIODevice::ReadOnly))
        return fail("no report " + reportPath.toStdString());
    const QJsonObject report = QJsonDocument::fromJson(file.readAll()).object();
    const QJsonArray frames = report.value("frames").toArray();
    std::string problems;
    if (frames.size() != 1 || frames.at(0).toObject().value("document").toString() != document)
        problems += "the workspace does not show " + document.toStdString() + " alone\n";
    const QJsonObject fit = report.value("fit").toObject();
    if (fit.isEmpty())
        return fail(problems + "the report has no fit\n");
    if (!fit.value("formatCommand").toBool())
        problems += "Format Score could not be run\n";
    // The user answers one dialog; the page setup runs hidden.
    std::vector<std::string> asked;
    for (const QJsonValue& value : report.value("dialogs").toArray())
        asked.push_back(value.toObject().value("class").toString().toStdString());
    if (asked != std::vector<std::string>{"CFormatScoreDlg"})
        problems += "dialogs asked: " + joined(asked) + ", expected [\"CFormatScoreDlg\"]\n";
    const std::vector<std::string> windows = strings(fit.value("windows"));
    if (std::count(windows.begin(), windows.end(), "CDialogDocumentPageSetup") != 0)
        problems += "the page setup showed: windows " + joined(windows) + "\n";

    const QJsonObject before = fit.value("before").toObject();
    const QJsonObject after = fit.value("after").toObject();
    const QJsonObject undone = fit.value("afterUndo").toObject();
    if (before.value("pageType").toInt(-1) != 0 || before.value("recognised").toInt() < 1)
        problems += "the fixture is not laid out as recognised\n";
    if (!strings(before.value("undo")).empty())
        problems += "the opened score has undo entries " + joined(strings(before.value("undo"))) + "\n";
    const std::vector<std::string> expected{"Page settings", "Format score"};
    if (strings(after.value("undo")) != expected)
        problems += "undo entries after the fit: " + joined(strings(after.value("undo"))) + "\n";
    if (!fit.value("undoCommand").toBool() || strings(undone.value("undo")) != std::vector<std::string>{"Page settings"})
        problems += "undo entries after one Undo: " + joined(strings(undone.value("undo"))) + "\n";
    // "Center on Page" (5) on landscape pages: the recognised page is wider
    // than high and its orientation is not set.
    for (const QJsonObject* pState : {&after, &undone}) {
        if (pState->value("pageType").toInt(-1) != 5)
            problems += "page type " + std::to_string(pState->value("pageType").toInt(-1)) + ", not Center on Page\n";
        if (pState->value("orientation").toInt(-1) != 1 ||
            pState->value("width").toInt() < pState->value("height").toInt())
            problems += "the pages are not landscape (orientation " +
                        std::to_string(pState->value("orientation").toInt(-1)) + ", " +
                        std::to_string(pState->value("width").toInt()) + " x " +
                        std::to_string(pState->value("height").toInt()) + ")\n";
    }
    // The optimal percent of the pages the page setup made.
    const qint64 w = undone.value("usableWidth").toInteger();
    const qint64 h = undone.value("usableHeight").toInteger();
    const qint64 nOptimal = w <= 0 || h <= 0 ? 100 : std::min<qint64>(9144000 / h, 6840000 / w);
    if (nOptimal == 100)
        problems += "the pages' optimal percent is 100: the fixture shows no scaling\n";
    for (const char* key : {"barWidth", "lineMargin"}) {
        const qint64 nBefore = undone.value(key).toInteger();
        const qint64 nAfter = after.value(key).toInteger();
        if (nAfter != nBefore * nOptimal / 100)
            problems += std::string(key) + " " + std::to_string(nBefore) + " became " + std::to_string(nAfter) +
                        ", not scaled to " + std::to_string(nOptimal) + " %\n";
    }
    if (undone.value("barWidth").toInteger() <= 0)
        problems += "the first bar has no width\n";
    if (!problems.empty())
        return fail(problems);
    std::printf("%s: fit to page centred the recognised pages on landscape pages and scaled the score to %d %%\n",
                document.toUtf8().constData(), static_cast<int>(nOptimal));
    return 0;
}

QColor pixelAt(const QImage& image, int x, int y)
{
    if (x < 0 || y < 0 || x >= image.width() || y >= image.height())
        return QColor();
    return QColor(image.pixel(x, y));
}

int checkMidiView(const QString& reportPath, const QString& document, const QString& viewClass)
{
    QFile file(reportPath);
    if (!file.open(QIODevice::ReadOnly))
        return fail("no report " + reportPath.toStdString());
    const QJsonObject report = QJsonDocument::fromJson(file.readAll()).object();
    QJsonObject shown;
    for (const QJsonValue& value : report.value("frames").toArray()) {
        const QJsonObject frame = value.toObject();
        if (frame.value("view").toString() == viewClass && frame.value("document").toString() == document)
            shown = frame;
    }
    if (shown.isEmpty())
        return fail("no frame of " + document.toStdString() + " shows " + viewClass.toStdString());
    std::string problems;
    if (!shown.value("visible").toBool())
        problems += "the view's frame is not visible\n";
    const QImage grab(shown.value("grab").toString());
    if (grab.isNull())
        problems += "no grab of the view\n";
    if (viewClass == "CMidiEventList") {
        if (!shown.value("title").toString().contains(" : "))
            problems += "the title names no track: " + shown.value("title").toString().toStdString() + "\n";
        bool bNote = false;
        for (const QJsonValue& value : shown.value("rows").toArray()) {
            const QJsonObject row = value.toObject();
            const QJsonArray cells = row.value("cells").toArray();
            const QString type = cells.isEmpty() ? QString() : cells.at(0).toString();
            if (type == "Note Off")
                problems += "a note-off row is listed\n";
            if (type != "Note On" || cells.size() < 5 || cells.at(4).toString() != "C-5")
                continue;
            bNote = true;
            const QJsonArray rect = row.value("rect").toArray();
            const QJsonArray column = shown.value("rows").toArray().at(0).toObject().value("column0").toArray();
            const int y = rect.at(1).toInt() + rect.at(3).toInt() / 2;
            const int x = column.at(1).toInt() - 3;
            if (pixelAt(grab, x, y) != QColor(0xDC, 0xFF, 0xFF))
                problems += "the note's row is not painted in the rows' background at (" + std::to_string(x) + ", " +
                            std::to_string(y) + ")\n";
        }
        if (!bNote)
            problems += "no \"Note On\" row of pitch C-5\n";
    } else {
        const QJsonArray bars = shown.value("bars").toArray();
        if (bars.isEmpty())
            problems += "the overview shows no note bar\n";
        for (const QJsonValue& value : bars) {
            const QJsonObject bar = value.toObject();
            const QJsonArray rect = bar.value("rect").toArray();
            const int x = rect.at(0).toInt() + rect.at(2).toInt() / 2;
            const int y = rect.at(1).toInt() + rect.at(3).toInt() / 2;
            const qint64 colour = bar.value("colour").toInteger();
            const QColor expected(int(colour & 0xFF), int((colour >> 8) & 0xFF), int((colour >> 16) & 0xFF));
            if (pixelAt(grab, x, y) != expected)
                problems += "a note bar is not painted in its colour at (" + std::to_string(x) + ", " +
                            std::to_string(y) + ")\n";
            if (pixelAt(grab, x, rect.at(1).toInt() - 3) != QColor(Qt::white))
                problems += "the row above a note bar is not white\n";
        }
    }
    if (!problems.empty())
        return fail(problems);
    std::printf("%s: %s shows what the user expects\n", document.toUtf8().constData(),
                viewClass.toUtf8().constData());
    return 0;
}

} // namespace

int checkPrint(const QString& reportPath, const QString& document, const QString& pdf)
{
    QFile file(reportPath);
    if (!file.open(QIODevice::ReadOnly))
        return fail("no report " + reportPath.toStdString());
    const QJsonObject report = QJsonDocument::fromJson(file.readAll()).object();
    std::string problems;
    if (!report.value("play").toObject().value("menuChosen").toBool())
        problems += "File > Print... was missing or disabled\n";
    int nPages = -1;
    {
        QTemporaryDir profile;
        prepareReaders(profile);
        bv::CBrevisto4Doc doc;
        bv::CScore* pScore = doc.OnOpenDocument(document.toUtf8().constData()) ? doc.GetScore() : nullptr;
        if (pScore && pScore->GetPages().empty())
            pScore->MeasureAndRelayoutForView();
        if (pScore && pScore->GetPart(0))
            nPages = static_cast<int>(pScore->GetPart(0)->GetPages().size());
        bv::SetDoModalAnswerHook({});
        bv::SetMessageBoxAnswerHook({});
    }
    if (nPages < 2)
        problems += "the score lays out " + std::to_string(nPages) + " pages, not several\n";
    QProcess info;
    info.start(QStringLiteral("pdfinfo"), {pdf});
    const bool bRead = info.waitForFinished(60000) && info.exitStatus() == QProcess::NormalExit && info.exitCode() == 0;
    const QRegularExpressionMatch pages =
        QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(QString::fromUtf8(info.readAllStandardOutput()));
    if (!bRead || !pages.hasMatch())
        problems += "no PDF was printed into " + pdf.toStdString() + "\n";
    else if (pages.captured(1).toInt() != nPages)
        problems += "the PDF has " + pages.captured(1).toStdString() + " pages, the score " + std::to_string(nPages) + "\n";
    return problems.empty() ? 0 : fail(problems);
}

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    if (argc != 4 && argc != 5)
        return fail("usage: open_report_check write-enf IN OUT [missing-image|recognised] | check REPORT DOCUMENT [DIALOG] | "
                    "check-space REPORT DOCUMENT | check-fit REPORT DOCUMENT | check-midi-view REPORT DOCUMENT VIEW | "
                    "check-print REPORT DOCUMENT PDF");
    CheckApp app(argc, argv);
    const QString mode = QString::fromLocal8Bit(argv[1]);
    const QString extra = argc == 5 ? QString::fromLocal8Bit(argv[4]) : QString();
    if (mode == "write-enf" && (extra.isEmpty() || extra == "missing-image" || extra == "recognised"))
        return writeEnf(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]),
                        extra.isEmpty() ? Fixture::Plain
                                        : (extra == "recognised" ? Fixture::Recognised : Fixture::MissingImage));
    if (mode == "check")
        return check(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]), extra);
    if (mode == "check-fit" && extra.isEmpty())
        return checkFit(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
    if (mode == "check-midi-view" && !extra.isEmpty())
        return checkMidiView(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]), extra);
    if (mode == "check-print" && !extra.isEmpty())
        return checkPrint(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]), extra);
    if (mode == "check-space" && extra.isEmpty())
        return checkSpace(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
    return fail("unknown mode");
}
