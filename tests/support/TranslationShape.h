// What a translation must keep of its source: the printf conversions in
// their order (a changed one would make Format read the wrong argument), the
// "%1" style markers, line breaks, tabs, carriage returns, filter bars, the
// blanks at either end and the one access key of a menu-style caption.
#pragma once

#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <string>

namespace bvtest {

struct TranslationShape
{
    QStringList printfConversions; // in order
    QStringList argMarkers;        // sorted: "%1" may move within a sentence
    int newlines = 0;
    int tabs = 0;
    int returns = 0;
    int bars = 0;
    int accessKeys = 0;
    QString leading;
    QString trailing;
};

inline TranslationShape ShapeOfTranslation(const QString& text)
{
    static const QRegularExpression marker(
        QStringLiteral(R"(%(?:(%|[-+#0]*[0-9]*(?:\.[0-9]+)?(?:hh|h|ll|l|I64|z)?[diouxXeEfgGcsSp])|(L?[1-9][0-9]?)))"));
    TranslationShape shape;
    auto it = marker.globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        if (m.hasCaptured(1))
            shape.printfConversions << m.captured(0);
        else
            shape.argMarkers << m.captured(0);
    }
    shape.argMarkers.sort();
    shape.newlines = int(text.count(QLatin1Char('\n')));
    shape.tabs = int(text.count(QLatin1Char('\t')));
    shape.returns = int(text.count(QLatin1Char('\r')));
    shape.bars = int(text.count(QLatin1Char('|')));
    // "&&" is a literal ampersand and "a & b" a plain one.
    QString keys = text;
    keys.replace(QStringLiteral("&&"), QString());
    for (qsizetype i = 0; i + 1 < keys.size(); ++i)
        if (keys[i] == QLatin1Char('&') && !keys[i + 1].isSpace() && keys[i + 1] != QLatin1Char('&'))
            ++shape.accessKeys;
    qsizetype lead = 0;
    while (lead < text.size() && text[lead].isSpace())
        ++lead;
    shape.leading = text.left(lead);
    if (lead < text.size()) {
        qsizetype trail = 0;
        while (trail < text.size() && text[text.size() - 1 - trail].isSpace())
            ++trail;
        shape.trailing = text.right(trail);
    }
    return shape;
}

// Empty when the translation keeps the source's shape, else what differs.
inline std::string TranslationShapeDifference(const QString& source, const QString& translation)
{
    const TranslationShape a = ShapeOfTranslation(source);
    const TranslationShape b = ShapeOfTranslation(translation);
    std::string diff;
    auto note = [&diff](bool differs, const char* what) {
        if (differs)
            diff += std::string(diff.empty() ? "" : ", ") + what;
    };
    note(a.printfConversions != b.printfConversions, "printf conversions");
    note(a.argMarkers != b.argMarkers, "%n markers");
    note(a.newlines != b.newlines, "line breaks");
    note(a.tabs != b.tabs, "tabs");
    note(a.returns != b.returns, "carriage returns");
    note(a.bars != b.bars, "filter bars");
    note(a.accessKeys != b.accessKeys, "access keys");
    note(a.leading != b.leading, "leading blanks");
    note(a.trailing != b.trailing, "trailing blanks");
    return diff;
}

// True when nothing of the text is a word: numbers, percentages, blanks,
// punctuation and format markers, which read the same in every language.
inline bool HasNoWords(const QString& text)
{
    static const QRegularExpression marker(QStringLiteral(R"(%(?:[-+#0]*[0-9]*[diouxXsc]|L?[1-9]))"));
    QString rest = text;
    rest.remove(marker);
    return std::none_of(rest.cbegin(), rest.cend(), [](QChar c) { return c.isLetter(); });
}

} // namespace bvtest
