// Helpers shared by the score-file tests.
#pragma once

#include "AfxString.h"
#include "ResourceStrings.h"
#include "support/ProfileAppFixture.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QFile>
#include <QString>

#include <string>

namespace bvtest {

// Registers the resource strings once for the whole binary.
class ResourceStringsFixture : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { bv::res::RegisterResourceStringTable(); }
};

// An application object with a profile of its own, and the resource strings.
template <class App>
class ResourceStringsAppFixture : public ProfileAppFixture<App>
{
protected:
    void SetUp() override
    {
        ProfileAppFixture<App>::SetUp();
        if (this->Started())
            bv::res::RegisterResourceStringTable();
    }
};

inline std::string Str(const bv::CString& text)
{
    return std::string(text.GetString(), static_cast<std::size_t>(text.GetLength()));
}

inline bool WriteBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

inline QByteArray ReadBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace bvtest
