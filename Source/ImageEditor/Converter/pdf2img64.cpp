// pdf2img64: renders every page of a PDF file into one multi-page 8-bit gray
// TIFF through Ghostscript and reports "Processing page N of M..." on
// standard output for each page.
//
//   pdf2img64 -r 350 -gray -multipage <file.pdf> <file.tif>
//
// Exit code 0 when the TIFF was written, 1 otherwise (a bad command line, no
// Ghostscript, a damaged or protected PDF); a failed run leaves no TIFF.

#include <QByteArray>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QStringList>

#include <cstdio>

namespace {

struct Options
{
    int nResolution = 350;
    QString pdf;
    QString tiff;
};

bool ParseArguments(const QStringList& args, Options& options)
{
    QStringList files;
    for (int i = 1; i < args.size(); ++i) {
        const QString& arg = args[i];
        if (arg == QLatin1String("-r")) {
            if (++i >= args.size())
                return false;
            bool bOk = false;
            options.nResolution = args[i].toInt(&bOk);
            if (!bOk || options.nResolution < 10 || options.nResolution > 2400)
                return false;
        } else if (arg == QLatin1String("-gray") || arg == QLatin1String("-multipage")) {
            // The only output this converter makes.
        } else if (arg == QLatin1String("--")) {
            files.append(args.mid(i + 1));
            break;
        } else if (arg.startsWith(QLatin1Char('-')) && files.isEmpty()) {
            return false;
        } else {
            files.append(arg);
        }
    }
    if (files.size() != 2 || files[0].isEmpty() || files[1].isEmpty())
        return false;
    options.pdf = QFileInfo(files[0]).absoluteFilePath();
    options.tiff = QFileInfo(files[1]).absoluteFilePath();
    return true;
}

// Ghostscript reads "%d" in an output name as the page number and a leading
// "|" as a pipe; an absolute path never starts with "|", and "%%" is a "%".
QString OutputFileArgument(const QString& path)
{
    QString escaped = path;
    escaped.replace(QLatin1Char('%'), QLatin1String("%%"));
    return QStringLiteral("-sOutputFile=") + escaped;
}

// Turns Ghostscript's "Processing pages A through B." and "Page N" lines into
// our own progress lines.
class ProgressTranslator
{
public:
    void Feed(const QByteArray& bytes)
    {
        m_pending += bytes;
        for (int nEnd = m_pending.indexOf('\n'); nEnd >= 0; nEnd = m_pending.indexOf('\n')) {
            Line(QString::fromLocal8Bit(m_pending.left(nEnd)).trimmed());
            m_pending.remove(0, nEnd + 1);
        }
        if (m_pending.size() > 4096)
            m_pending.clear();
    }

private:
    void Line(const QString& line)
    {
        static const QRegularExpression range(QStringLiteral("^Processing pages (\\d+) through (\\d+)\\."));
        static const QRegularExpression page(QStringLiteral("^Page (\\d+)$"));
        if (const QRegularExpressionMatch m = range.match(line); m.hasMatch()) {
            m_nFirst = m.captured(1).toInt();
            m_nTotal = m.captured(2).toInt() - m_nFirst + 1;
            if (m_nTotal < 1)
                m_nTotal = 1;
        } else if (const QRegularExpressionMatch p = page.match(line); p.hasMatch()) {
            const int nPage = p.captured(1).toInt() - m_nFirst + 1;
            std::printf("Processing page %d of %d...\n", nPage, m_nTotal);
            std::fflush(stdout);
        }
    }

    QByteArray m_pending;
    int m_nFirst = 1;
    int m_nTotal = 1;
};

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    Options options;
    if (!ParseArguments(QCoreApplication::arguments(), options)) {
        std::fprintf(stderr, "usage: pdf2img64 -r <dpi> -gray -multipage <file.pdf> <file.tif>\n");
        return 1;
    }
    if (!QFileInfo(options.pdf).isFile()) {
        std::fprintf(stderr, "pdf2img64: cannot read %s\n", qPrintable(options.pdf));
        return 1;
    }
    const QString gs = QStandardPaths::findExecutable(QStringLiteral("gs"));
    if (gs.isEmpty()) {
        std::fprintf(stderr, "pdf2img64: Ghostscript (gs) is not installed\n");
        return 1;
    }

    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    ProgressTranslator translator;
    QObject::connect(&process, &QProcess::readyReadStandardOutput, &process,
                     [&]() { translator.Feed(process.readAllStandardOutput()); });
    const QStringList args = {
        QStringLiteral("-dSAFER"),
        QStringLiteral("-dBATCH"),
        QStringLiteral("-dNOPAUSE"),
        QStringLiteral("-dNOPROMPT"),
        QStringLiteral("-sDEVICE=tiffgray"),
        QStringLiteral("-sCompression=lzw"),
        QStringLiteral("-r%1").arg(options.nResolution),
        OutputFileArgument(options.tiff),
        QStringLiteral("-f"),
        options.pdf,
    };
    process.start(gs, args, QIODevice::ReadOnly);
    bool bOk = process.waitForStarted(-1) && process.waitForFinished(-1);
    translator.Feed(process.readAllStandardOutput());
    translator.Feed("\n");
    bOk = bOk && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0 &&
          QFileInfo(options.tiff).size() > 0;
    if (!bOk) {
        QFile::remove(options.tiff);
        std::fprintf(stderr, "pdf2img64: conversion of %s failed\n", qPrintable(options.pdf));
        return 1;
    }
    return 0;
}
