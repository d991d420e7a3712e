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

#include <deque>
#include <memory>
#include <utility>

namespace bv::evalset {

namespace {

constexpr qint64 kMaxJsonBytes = 64 << 20;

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

struct Running
{
    std::unique_ptr<QProcess> process;
    QElapsedTimer clock;
    size_t index = 0;
    QString converted;         // the TIFF a PDF page is being converted into
};

QStringList RecognizeArguments(const RunOptions& options, const QString& image)
{
    QStringList arguments{"--recognize"};
    if (options.workers > 0)
        arguments << "--workers" << QString::number(options.workers);
    if (options.text)
        arguments << "--text";
    arguments << image;
    return arguments;
}

// A failed process's own message: its last line that is no log line.
QString LastMessage(QProcess& process)
{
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
    if (!result.error.isEmpty())
        foundMeasures.clear();
    result.counts = ScorePage(truthMeasures, foundMeasures);
    result.symbolsPrinted = TruthSymbols(truth);
}

} // namespace

bool MakeSet(const RunOptions& options, QString& error)
{
    QStringList arguments{options.sourceRoot + "/tools/evalset/make_set.py", "--out", options.setFolder,
                          "--subset", options.subset, "--pagetool", options.pageTool,
                          "--jobs", QString::number(std::max(1, options.jobs))};
    if (!options.styles.isEmpty())
        arguments << "--styles" << options.styles.join(',');
    if (!options.variants.isEmpty())
        arguments << "--variants" << options.variants.join(',');
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedOutputChannel);
    process.start(Python(), arguments);
    if (!process.waitForFinished(-1) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        error = "making the set failed: " + QString::fromUtf8(process.readAllStandardError()).trimmed();
        return false;
    }
    return true;
}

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
        if ((!options.variants.isEmpty() && !options.variants.contains(variant)) ||
            (!options.styles.isEmpty() && !options.styles.contains(style)))
            continue;
        PageResult result;
        result.piece = page.value("piece").toString();
        result.style = style;
        result.half = page.value("half").toString();
        result.variant = variant;
        result.image = page.value("image").toString();
        QJsonObject truth;
        // Paths of the manifest stay inside the set's folder.
        const QString truthPath = page.value("truth").toString();
        if (truthPath.contains("..") || result.image.contains("..") || QDir::isAbsolutePath(truthPath) ||
            QDir::isAbsolutePath(result.image)) {
            error = "a page of the manifest lies outside the set";
            return false;
        }
        if (!ReadJson(folder.filePath(truthPath), truth, error))
            return false;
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
        while (next < results.size() && static_cast<int>(running.size()) < jobs) {
            Running run;
            run.index = next++;
            run.process = std::make_unique<QProcess>();
            run.clock.start();
            const QString image = folder.filePath(results[run.index].image);
            if (image.endsWith(".pdf", Qt::CaseInsensitive)) {
                run.converted = converted.filePath(QString::number(run.index) + ".tif");
                run.process->start(options.pdfConverter, PdfConverterArguments(image, run.converted));
            } else {
                run.process->start(options.scoredump, RecognizeArguments(options, image));
            }
            running.push_back(std::move(run));
        }
        // Poll every running page in turn so each one's time ends when it does.
        for (auto it = running.begin(); it != running.end();) {
            QProcess& process = *it->process;
            const bool timedOut = it->clock.elapsed() > options.pageTimeoutSeconds * 1000LL;
            if (process.state() != QProcess::NotRunning && !process.waitForFinished(running.size() > 1 ? 20 : 1000) &&
                !timedOut) {
                ++it;
                continue;
            }
            PageResult& result = results[it->index];
            if (!it->converted.isEmpty() && !timedOut) {
                // The PDF converted: its TIFF is recognised next, on the same clock.
                const QString tiff = std::exchange(it->converted, QString());
                if (process.error() != QProcess::FailedToStart && process.exitStatus() == QProcess::NormalExit &&
                    process.exitCode() == 0 && QFileInfo(tiff).size() > 0) {
                    process.readAllStandardOutput();
                    process.readAllStandardError();
                    process.start(options.scoredump, RecognizeArguments(options, tiff));
                    ++it;
                    continue;
                }
                result.error = "PDF conversion failed: " + LastMessage(process);
            }
            result.seconds = it->clock.elapsed() / 1000.0;
            if (process.state() != QProcess::NotRunning) {
                process.kill();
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
            QFile::remove(converted.filePath(QString::number(it->index) + ".tif"));
            it = running.erase(it);
        }
    }
    return true;
}

} // namespace bv::evalset
