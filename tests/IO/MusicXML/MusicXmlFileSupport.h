// What the score-file tests of imported music share: the score file written
// after importing a MusicXML text, and the text of a fixture file.
#pragma once

#include "MusicXmlTestSupport.h"

#include "Score/Model/ScoreFileTestSupport.h"

#include <QFile>
#include <QTemporaryDir>

#include <string>

namespace musicxmltest {

// The score file written after importing the text into a fresh document;
// empty when the import fails.
inline scorefiletest::Bytes ImportedFile(const std::string& text)
{
    scoretest::TestScoreDocument doc;
    QTemporaryDir dir;
    const QString path = dir.filePath("score.xml");
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return {};
    file.write(text.data(), static_cast<qint64>(text.size()));
    file.close();
    bv::MusicXmlImporter importer(doc.Score(), doc.Document(), nullptr);
    bv::EditTransaction transaction(doc.Document(), nullptr, &doc.Counter());
    if (!importer.Import(transaction, bv::CString(path.toStdString().c_str())))
        return {};
    return scorefiletest::SaveScore(doc.Score());
}

inline std::string FileText(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = file.readAll();
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

} // namespace musicxmltest
