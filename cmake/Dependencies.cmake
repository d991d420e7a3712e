# Libraries from Debian. Each is found once here; targets link only what they use.
find_package(Qt6 6.4 REQUIRED COMPONENTS Core Gui Widgets PrintSupport SvgWidgets LinguistTools Test)
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)

pkg_check_modules(FLUIDSYNTH REQUIRED IMPORTED_TARGET fluidsynth)
# FluidSynth's own audio file library: the song render converts its samples
# to 16-bit PCM exactly as FluidSynth's file output does.
pkg_check_modules(SNDFILE REQUIRED IMPORTED_TARGET sndfile)
pkg_check_modules(TIFF REQUIRED IMPORTED_TARGET libtiff-4)
pkg_check_modules(SANE REQUIRED IMPORTED_TARGET sane-backends)
pkg_check_modules(TESSERACT REQUIRED IMPORTED_TARGET tesseract)
pkg_check_modules(LEPTONICA REQUIRED IMPORTED_TARGET lept)

# Tesseract's language data ("eng" and "deu") from the packages' tessdata
# folder under the library's prefix; placed beside the program (and the test
# binaries that read with Tesseract) in resources/tesseract.
pkg_get_variable(TESSERACT_PREFIX tesseract prefix)
find_path(BV_TESSDATA_DIR NAMES eng.traineddata
  PATHS "${TESSERACT_PREFIX}/share" "${TESSERACT_PREFIX}/share/tesseract-ocr"
  PATH_SUFFIXES tesseract-ocr/5/tessdata tesseract-ocr/4.00/tessdata tessdata 5/tessdata 4.00/tessdata
  NO_DEFAULT_PATH REQUIRED)
if(NOT EXISTS "${BV_TESSDATA_DIR}/deu.traineddata")
  message(FATAL_ERROR "deu.traineddata missing in ${BV_TESSDATA_DIR} (package tesseract-ocr-deu)")
endif()
# bv_place_tesseract_data(<target>): copies the language data into
# resources/tesseract beside the target's binary after each link.
function(bv_place_tesseract_data target)
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E make_directory "$<TARGET_FILE_DIR:${target}>/resources/tesseract"
    COMMAND ${CMAKE_COMMAND} -E copy_if_different "${BV_TESSDATA_DIR}/eng.traineddata"
            "${BV_TESSDATA_DIR}/deu.traineddata" "$<TARGET_FILE_DIR:${target}>/resources/tesseract/"
    VERBATIM)
endfunction()
pkg_check_modules(EXPAT REQUIRED IMPORTED_TARGET expat)
pkg_check_modules(RTMIDI REQUIRED IMPORTED_TARGET rtmidi)
pkg_check_modules(ALSA REQUIRED IMPORTED_TARGET alsa)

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

# The program's heap (Source/Brevisto4/ProgramHeap.cpp). Sanitizer builds
# keep the C library's heap, which the sanitizers replace.
if(NOT BV_ASAN AND NOT BV_TSAN)
  pkg_check_modules(JEMALLOC REQUIRED IMPORTED_TARGET jemalloc)
endif()
# bv_use_program_heap(<target>): the executable runs on the program's heap.
function(bv_use_program_heap target)
  target_sources(${target} PRIVATE "${PROJECT_SOURCE_DIR}/Source/Brevisto4/ProgramHeap.cpp")
  target_include_directories(${target} PRIVATE "${PROJECT_SOURCE_DIR}/Source/Brevisto4")
  if(TARGET PkgConfig::JEMALLOC)
    target_compile_definitions(${target} PRIVATE BV_PROGRAM_HEAP)
    # Linked even where nothing names it: its malloc replaces the C library's.
    target_link_libraries(${target} PRIVATE -Wl,--push-state,--no-as-needed PkgConfig::JEMALLOC -Wl,--pop-state)
  endif()
endfunction()

find_package(GTest REQUIRED)
