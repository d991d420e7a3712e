// libFuzzer entry: any bytes as a MusicXML file, read through the score's
// import path with the importer registered and every element class of the
// model registered, the finishing pass included.
#include "IO/MusicXML_Import/MusicXmlImporter.h"
#include "Score/Model/EnfStream.h"
#include "Score/Model/Score.h"
#include "Score/Model/ScoreTestSupport.h"
#include "support/FuzzInitialize.h"

#include <QByteArray>
#include <QDir>
#include <QFile>

#include <unistd.h>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace bv;
    if (size > (1u << 20))
        return 0;
    static const bool s_bRegistered = [] {
        RegisterScoreModelClasses();
        RegisterMusicXmlImporter();
        return true;
    }();
    (void)s_bRegistered;
    // The importer reads a file: one per process, rewritten for every input.
    static const QString s_path =
        QDir::temp().filePath(QStringLiteral("fuzz_musicxml_%1.xml").arg(static_cast<qint64>(getpid())));
    {
        QFile file(s_path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        file.write(reinterpret_cast<const char*>(data), static_cast<qint64>(size));
    }
    scoretest::TestScoreDocument doc;
    doc.Score().ImportMusicXml(doc.Document(), CString(s_path.toUtf8().constData()));
    return 0;
}
