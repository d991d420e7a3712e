/*
 * Reads a file's bytes up to a limit, and writes a file so that its path holds either the old
 * content or the complete new one.
 */
#include "IO/TemplateFiles.h"

#include "WinApi/TextEncoding.h"

#include <QFile>
#include <QSaveFile>

namespace bv {

bool ReadFileBounded(const CString& path, std::int64_t nMaxBytes, std::string& bytes)
{
    bytes.clear();
    QFile file(path.ToQString());
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray data = file.read(nMaxBytes);
    bytes.assign(data.constData(), static_cast<std::size_t>(data.size()));
    return true;
}

bool WriteFileSafely(const CString& path, const std::string& bytes)
{
    CreateDirectoryPath(GetFolderPath(path));
    QSaveFile file(path.ToQString());
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // Cancelling discards what was written so far; new content reaches the path only through
    // commit.
    if (file.write(bytes.data(), static_cast<qint64>(bytes.size())) != static_cast<qint64>(bytes.size())) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

} // namespace bv
