// Files of the checkout and of the build folder, found at run time. The two
// roots come from one small generated source, so no test object depends on
// where the checkout lies and the compiler cache serves every clone alike.
#pragma once

#include <QString>

namespace bv::test {

extern const char* const kSourceRoot;
extern const char* const kBuildRoot;

// relative: a path below the checkout's root, e.g. "tests/Resources/data"
inline QString SourcePath(const char* relative)
{
    return QString::fromUtf8(kSourceRoot) + QLatin1Char('/') + QString::fromUtf8(relative);
}

// relative: a path below the build folder, e.g. "Source/Brevisto4/translations"
inline QString BuildPath(const char* relative)
{
    return QString::fromUtf8(kBuildRoot) + QLatin1Char('/') + QString::fromUtf8(relative);
}

} // namespace bv::test
