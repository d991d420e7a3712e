/*
 * Splits text into lines of bounded length, from a device or from memory, and parses the pieces.
 * Both line readers collect at most four bytes beyond the limit, let CutUtf8 trim them to whole
 * characters, and still move past the entire line, so the next call starts on the next one. A
 * negative limit counts as zero: the lines come back empty, but reading goes on. The position
 * lives in the device or in the caller's variable.
 */
#include "IO/TextLines.h"

#include <QIODevice>

#include <algorithm>
#include <climits>

namespace bv::textlines {

namespace {

bool IsSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool IsContinuation(char c)
{
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

} // namespace

void CutUtf8(std::string& text, std::size_t nMax)
{
    if (text.size() <= nMax)
        return;
    // text[n] is the first byte dropped, so it shows whether the cut falls inside a character.
    // With the bytes 61 C3 A9 and a limit of 2, A9 is a continuation byte, n goes back to 1 and
    // only "a" stays.
    std::size_t n = nMax;
    // Back up to the lead byte of a sequence the cut would split.
    while (n > 0 && IsContinuation(text[n]))
        --n;
    text.resize(n);
}

bool ReadLine(QIODevice& device, std::string& line, int nMax)
{
    line.clear();
    const std::size_t nLimit = nMax < 0 ? 0 : static_cast<std::size_t>(nMax);
    bool bAny = false;
    char buffer[4096];
    for (;;) {
        // readLine stops after a line feed or when the buffer is full.
        const qint64 n = device.readLine(buffer, sizeof(buffer));
        if (n <= 0)
            break;
        // Set even for a lone line feed, so an empty line returns true and only the end of the
        // data returns false.
        bAny = true;
        const bool bEnd = buffer[n - 1] == '\n';
        const std::size_t nText = static_cast<std::size_t>(bEnd ? n - 1 : n);
        if (line.size() < nLimit + 4)
            line.append(buffer, std::min(nText, nLimit + 4 - line.size()));
        if (bEnd)
            break;
    }
    CutUtf8(line, nLimit);
    return bAny;
}

bool NextLine(std::string_view text, std::size_t& position, std::string& line, int nMax)
{
    if (position >= text.size())
        return false;
    std::size_t end = text.find('\n', position);
    if (end == std::string_view::npos)
        end = text.size();
    const std::size_t nLimit = nMax < 0 ? 0 : static_cast<std::size_t>(nMax);
    // A few bytes past the limit let CutUtf8 see where a character ends.
    line.assign(text.substr(position, std::min(end - position, nLimit + 4)));
    CutUtf8(line, nLimit);
    position = end < text.size() ? end + 1 : end;
    return true;
}

std::string Trimmed(std::string_view text)
{
    std::size_t first = 0;
    std::size_t last = text.size();
    while (first < last && IsSpace(text[first]))
        ++first;
    while (last > first && IsSpace(text[last - 1]))
        --last;
    return std::string(text.substr(first, last - first));
}

int Atoi(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size() && IsSpace(text[i]))
        ++i;
    bool bNegative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        bNegative = text[i] == '-';
        ++i;
    }
    long long value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + (text[i] - '0');
        // Holding the value at 2147483648 keeps the next multiplication far from overflow and
        // still lets a minus sign reach INT_MIN.
        if (value > static_cast<long long>(INT_MAX) + 1)
            value = static_cast<long long>(INT_MAX) + 1;
    }
    if (bNegative)
        value = -value;
    if (value > INT_MAX)
        value = INT_MAX;
    return static_cast<int>(value);
}

int Utf8Length(std::string_view text)
{
    int n = 0;
    for (char c : text)
        if (!IsContinuation(c))
            ++n;
    return n;
}

} // namespace bv::textlines
