# Libraries from Debian. Each is found once here; targets link only what they use.
find_package(Qt6 6.4 REQUIRED COMPONENTS Core Gui Widgets PrintSupport SvgWidgets LinguistTools Test)
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)

pkg_check_modules(FLUIDSYNTH REQUIRED IMPORTED_TARGET fluidsynth)
pkg_check_modules(TIFF REQUIRED IMPORTED_TARGET libtiff-4)
pkg_check_modules(SANE REQUIRED IMPORTED_TARGET sane-backends)
pkg_check_modules(TESSERACT REQUIRED IMPORTED_TARGET tesseract)
pkg_check_modules(LEPTONICA REQUIRED IMPORTED_TARGET lept)
pkg_check_modules(EXPAT REQUIRED IMPORTED_TARGET expat)
pkg_check_modules(RTMIDI REQUIRED IMPORTED_TARGET rtmidi)

# LAME ships no pkg-config file.
find_path(LAME_INCLUDE_DIR lame/lame.h REQUIRED)
find_library(LAME_LIBRARY mp3lame REQUIRED)
add_library(Brevisto::lame UNKNOWN IMPORTED)
set_target_properties(Brevisto::lame PROPERTIES
  IMPORTED_LOCATION "${LAME_LIBRARY}"
  INTERFACE_INCLUDE_DIRECTORIES "${LAME_INCLUDE_DIR}")

# CImg is a single header.
find_path(CIMG_INCLUDE_DIR CImg.h REQUIRED)
add_library(Brevisto::cimg INTERFACE IMPORTED)
set_target_properties(Brevisto::cimg PROPERTIES INTERFACE_INCLUDE_DIRECTORIES "${CIMG_INCLUDE_DIR}")

find_package(GTest REQUIRED)
