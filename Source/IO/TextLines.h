// Line reading for the small text files of this library: every line is cut
// to a fixed length and the rest of it dropped, so that no line, however
// long, stops the reader before the end of the file.
#pragma once

#include <string>
#include <string_view>

class QIODevice;

namespace bv::textlines {

inline constexpr int kMaxLineLength = 1023;

// Cuts text to at most nMax bytes without splitting a UTF-8 sequence.
void CutUtf8(std::string& text, std::size_t nMax);

// The next line of the device without its line feed, cut to nMax bytes.
// False at the end of the data when no line is left.
bool ReadLine(QIODevice& device, std::string& line, int nMax = kMaxLineLength);

// The next line of text from position (advanced past the line feed), cut to
// nMax bytes. False when position is at the end.
bool NextLine(std::string_view text, std::size_t& position, std::string& line, int nMax = kMaxLineLength);

// White space removed at both ends (the C isspace set).
std::string Trimmed(std::string_view text);

// The leading decimal integer as the C atoi reads it (white space, sign,
// digits), saturated to the int range instead of overflowing.
int Atoi(std::string_view text);

// Number of UTF-8 characters (lead bytes) of the text.
int Utf8Length(std::string_view text);

} // namespace bv::textlines
