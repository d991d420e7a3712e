// The notation fonts of the resource bundle: "Noterra12" and its companion
// "Noterra11", symbol fonts whose glyph of code c is U+F000 + c.
#pragma once

#include <QString>

namespace bv {

inline constexpr const char* kNotationFontPath = ":/fonts/Noterra12.ttf";
inline constexpr const char* kNotationCompanionFontPath = ":/fonts/Noterra11.ttf";
inline constexpr const char* kNotationFontFamily = "Noterra12";
inline constexpr const char* kNotationCompanionFontFamily = "Noterra11";

// Makes the fonts' resources available (they live in a static library) and
// adds both fonts to the application's font database unless present. Needs a
// QGuiApplication. False when a font could not be loaded.
bool RegisterNotationFonts();

} // namespace bv
