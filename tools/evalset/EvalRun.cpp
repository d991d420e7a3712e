/*
 * Drives the evaluation by running outside programs: a Python script makes the set, a converter
 * turns PDF pages into TIFFs, and scoredump recognises the pages. RunSet first loads the manifest
 * and all wanted truths, then keeps up to options.jobs pieces going, each with one QProcess that
 * is reused for its conversions and then its recognition. A Running entry carries that state
 * between polls, and its index leads to the matching entries of results and truths. A piece that
 * fails gets an error in its own result and does not stop the others; false is returned for
 * trouble with the manifest, a truth file or the temporary folder.
 */
#include "EvalRun.h"

#include "ImageEditor/Converter/PdfConverterCommand.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <deque>
#include <memory>
#include <utility>

namespace bv::evalset {

namespace {

// 64 MiB. ReadJson refuses bigger files by their size before reading them into memory.
constexpr qint64 kMaxJsonBytes = 64 << 20;

// Reads a file whose top level must be a JSON object; an array is refused. The object is left
// untouched on failure.
bool ReadJson(const QString& path, QJsonObject& object, QString& error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        error = "cannot read " + path;
        return false;
    }
    if (file.size() > kMaxJsonBytes) {
        error = path + " is too large";
        return false;
    }
    QJsonParseError parse;
    const QJsonDocument document = QJsonDocument::fromJson(file.read(kMaxJsonBytes), &parse);
    if (parse.error != QJsonParseError::NoError || !document.isObject()) {
        error = path + ": " + parse.errorString();
        return false;
    }
    object = document.object();
    return true;
}

QString Python()
{
    // Debian's interpreter where there is one, not a user's own.
    return QFileInfo::exists("/usr/bin/python3") ? QStringLiteral("/usr/bin/python3") : QStringLiteral("python3");
}

// One piece in progress. The process sits behind a pointer because a QProcess can be neither
// copied nor moved, while the deque in RunSet has to move its entries when one is erased.
struct Running
{
    std::unique_ptr<QProcess> process;
    // Started once, before the first conversion, so the time limit and the reported seconds cover
    // conversions and recognition together.
    QElapsedTimer clock;
    size_t index = 0;
    QStringList pages;         // the images to recognise, PDF pages replaced by their TIFFs
    int converting = -1;       // the page whose PDF is being converted, or -1
};

// Without a worker count the flag is left out and scoredump picks its own number. The images come
// last, all in one call, so the pages of a piece are recognised as one job.
QStringList RecognizeArguments(const RunOptions& options, const QStringList& images)
{
    QStringList arguments{"--recognize"};
    if (options.workers > 0)
        arguments << "--workers" << QString::number(options.workers);
    if (options.text)
        arguments << "--text";
    arguments << images;
    return arguments;
}

bool IsPdf(const QString& image)
{
    return image.endsWith(".pdf", Qt::CaseInsensitive);
}

// Starts the conversion of the next PDF page of a run after page `from`, or
// the recognition of its pages when none is left.
void StartNext(const RunOptions& options, const QTemporaryDir& converted, Running& run, int from)
{
    // The search includes page `from` itself: RunSet passes 0 at first and the page after the
    // converted one later. For pages a.png, b.pdf, c.pdf it starts b, then c, and on the third
    // call the recognition. The process must not be running when this is called.
    for (int p = from; p < run.pages.size(); ++p) {
        if (!IsPdf(run.pages[p]))
            continue;
        run.converting = p;
        // The run's index and the page number keep names apart between pieces that run at once;
        // page 0 of piece 3 becomes "3-0.tif".
        const QString tiff = converted.filePath(QString::number(run.index) + "-" + QString::number(p) + ".tif");
        run.process->start(options.pdfConverter, PdfConverterArguments(run.pages[p], tiff));
        // Replaced only after the arguments were built from the PDF's path. The later recognition
        // then gets the TIFF, and RunSet finds the file to check under pages[converting].
        run.pages[p] = tiff;
        return;
    }
    run.converting = -1;
    run.process->start(options.scoredump, RecognizeArguments(options, run.pages));
}

// A failed process's own message: its last line that is no log line.
QString LastMessage(QProcess& process)
{
    // Reading empties the process's error buffer, so a second call would find no message.
    QStringList lines = QString::fromUtf8(process.readAllStandardError()).split('\n', Qt::SkipEmptyParts);
    lines.removeIf([](const QString& line) {
        return line.startsWith('[') || line.startsWith("NOT_IMPLEMENTED") || line.startsWith("QStandardPaths");
    });
    return lines.isEmpty() ? QStringLiteral("no message") : lines.back().trimmed();
}

// The page's result from the finished process's output.
void Score(QProcess& process, const QJsonObject& truth, PageResult& result)
{
    std::vector<Measure> truthMeasures, foundMeasures;
    std::string message;
    // Without a readable truth there is nothing to score against, so the counts stay at their
    // defaults and only the error is set.
    if (!TruthMeasures(truth, truthMeasures, message)) {
        result.error = QString::fromStdString(message);
        return;
    }
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        result.error = "recognition failed: " + LastMessage(process);
    } else {
        QJsonParseError parse;
        const QJsonDocument dump = QJsonDocument::fromJson(process.readAllStandardOutput(), &parse);
        if (parse.error != QJsonParseError::NoError || !dump.isObject())
            result.error = "unreadable dump: " + parse.errorString();
        else if (!DumpMeasures(dump.object(), foundMeasures, message))
            result.error = QString::fromStdString(message);
        else
            result.symbolsFound = DumpSymbols(dump.object());
    }
    // Scoring against no measures charges each truth item as missing, so a failed page lowers the
    // totals instead of dropping out of them.
    if (!result.error.isEmpty())
        foundMeasures.clear();
    result.counts = ScorePage(truthMeasures, foundMeasures);
    result.symbolsPrinted = TruthSymbols(truth);
}

} // namespace

// Blocks without a time limit until the script ends. Empty style, variant and kind lists are not
// passed on.
bool MakeSet(const RunOptions& options, QString& error)
{
    QStringList arguments{options.sourceRoot + "/tools/evalset/make_set.py", "--out", options.setFolder,
                          "--subset", options.subset, "--pagetool", options.pageTool,
                          "--jobs", QString::number(std::max(1, options.jobs))};
    if (!options.styles.isEmpty())
        arguments << "--styles" << options.styles.join(',');
    if (!options.variants.isEmpty())
        arguments << "--variants" << options.variants.join(',');
    if (!options.kinds.isEmpty())
        arguments << "--kinds" << options.kinds.join(',');
    QProcess process;
    // The script's normal output goes straight through to this program's output, while its error
    // output is held back for the message below.
    process.setProcessChannelMode(QProcess::ForwardedOutputChannel);
    process.start(Python(), arguments);
    if (!process.waitForFinished(-1) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        error = "making the set failed: " + QString::fromUtf8(process.readAllStandardError()).trimmed();
        return false;
    }
    return true;
}

// True means the set was worked through, not that each page succeeded; callers have to look at
// PageResult::error. After false, results may hold part of the pages, without scores.
bool RunSet(const RunOptions& options, std::vector<PageResult>& results, QString& error)
{
    QJsonObject manifest;
    if (!ReadJson(options.setFolder + "/manifest-" + options.subset + ".json", manifest, error))
        return false;
    const QDir folder(options.setFolder);
    results.clear();
    std::vector<QJsonObject> truths;
    for (const QJsonValue& value : manifest.value("pages").toArray()) {
        const QJsonObject page = value.toObject();
        const QString variant = page.value("variant").toString();
        const QString style = page.value("style").toString();
        // A piece is named by its kind and seed ("choir-3").
        const QString kind = page.value("piece").toString().section('-', 0, -2);
        if ((!options.variants.isEmpty() && !options.variants.contains(variant)) ||
            (!options.styles.isEmpty() && !options.styles.contains(style)) ||
            (!options.kinds.isEmpty() && !options.kinds.contains(kind)))
            continue;
        PageResult result;
        result.piece = page.value("piece").toString();
        result.style = style;
        result.half = page.value("half").toString();
        result.variant = variant;
        result.image = page.value("image").toString();
        for (const QJsonValue& image : page.value("images").toArray())
            result.images << image.toString();
        // A manifest entry without a list of images is a piece of one page.
        if (result.images.isEmpty())
            result.images << result.image;
        QJsonObject truth;
        // Paths of the manifest stay inside the set's folder.
        const QString truthPath = page.value("truth").toString();
        // An empty path counts as outside too. The test for ".." is on plain text, so it also
        // refuses a file name that merely contains two dots in a row.
        const auto outside = [](const QString& image) {
            return image.isEmpty() || image.contains("..") || QDir::isAbsolutePath(image);
        };
        if (truthPath.contains("..") || QDir::isAbsolutePath(truthPath) || outside(result.image) ||
            std::any_of(result.images.begin(), result.images.end(), outside)) {
            error = "a page of the manifest lies outside the set";
            return false;
        }
        if (!ReadJson(folder.filePath(truthPath), truth, error))
            return false;
        // Both lists grow together and filtered pages are skipped before this point, so one index
        // serves for both.
        results.push_back(result);
        truths.push_back(truth);
    }
    // The TIFFs of the PDF pages, as the program makes them.
    QTemporaryDir converted;
    if (!converted.isValid()) {
        error = "no temporary folder for converted PDF pages";
        return false;
    }
    std::deque<Running> running;
    size_t next = 0;
    const int jobs = std::max(1, options.jobs);
    while (next < results.size() || !running.empty()) {
        // Fills free places before polling, so a new piece starts in the round after another has
        // ended.
        while (next < results.size() && static_cast<int>(running.size()) < jobs) {
            Running run;
            run.index = next++;
            run.process = std::make_unique<QProcess>();
            run.clock.start();
            for (const QString& image : results[run.index].images)
                run.pages << folder.filePath(image);
            StartNext(options, converted, run, 0);
            running.push_back(std::move(run));
        }
        // Poll every running page in turn so each one's time ends when it does.
        for (auto it = running.begin(); it != running.end();) {
            QProcess& process = *it->process;
            // The LL makes the product 64 bits wide, the type elapsed() is compared in.
            const bool timedOut = it->clock.elapsed() > options.pageTimeoutSeconds * 1000LL;
            // With several pieces each wait is short, so a sweep over 8 of them takes about 160 ms
            // at most before the first is looked at again. A lone process can be waited for
            // longer, as nothing else needs attention.
            if (process.state() != QProcess::NotRunning && !process.waitForFinished(running.size() > 1 ? 20 : 1000) &&
                !timedOut) {
                ++it;
                continue;
            }
            PageResult& result = results[it->index];
            if (it->converting >= 0 && !timedOut) {
                // A PDF page converted: the next one is converted, or the
                // pages are recognised, on the same clock.
                const QString tiff = it->pages[it->converting];
                // A zero exit code is not enough: the TIFF must also exist and have content, since
                // QFileInfo gives size 0 for an absent file.
                if (process.error() != QProcess::FailedToStart && process.exitStatus() == QProcess::NormalExit &&
                    process.exitCode() == 0 && QFileInfo(tiff).size() > 0) {
                    // The same QProcess runs next, and Score parses its whole standard output as
                    // JSON, so nothing from the converter may be left in it.
                    process.readAllStandardOutput();
                    process.readAllStandardError();
                    StartNext(options, converted, *it, it->converting + 1);
                    ++it;
                    continue;
                }
                result.error = "PDF conversion failed: " + LastMessage(process);
            }
            // Taken before the kill below, so the time spent ending a stuck process is not
            // counted.
            result.seconds = it->clock.elapsed() / 1000.0;
            if (process.state() != QProcess::NotRunning) {
                process.kill();
                // Waits for the killed process to be gone before its entry, and the QProcess with
                // it, is erased.
                process.waitForFinished(-1);
                result.error = "recognition timed out";
            }
            if (result.error.isEmpty())
                Score(process, truths[it->index], result);
            else
                result.counts = ScorePage([&] {
                    std::vector<Measure> measures;
                    std::string ignored;
                    TruthMeasures(truths[it->index], measures, ignored);
                    return measures;
                }(), {});
            // Removes the TIFFs of this piece now, so temporary space does not grow with the size
            // of the set. The path test spares the set's own images, which share the list.
            for (const QString& page : it->pages)
                if (page.startsWith(converted.path()))
                    QFile::remove(page);
            it = running.erase(it);
        }
    }
    return true;
}

} // namespace bv::evalset
