# Every library outside the project, found once, each as one imported target:
#
#   Threads::Threads
#   vq::pocketsphinx    PocketSphinx and SphinxBase (Velloran's speech engine)
#   vq::ffmpeg          libavformat, libavcodec, libswresample, libavutil (Velloran's audio reader)
#   simdjson::simdjson  Quistra's request reader
#   vq::icu             ICU's common library (Quistra's grapheme clusters and white space)
#   vq::tesseract       Tesseract (Quistra's text engine)
#   vq::leptonica       Leptonica (Quistra's image decoder)
#   OpenMP::OpenMP_CXX  the OpenMP runtime Debian's Tesseract is built against
#
# and, for the tests (VQ_TESTS): GTest::gtest, GTest::gtest_main, ZLIB::ZLIB, JPEG::JPEG,
# GIF::GIF. The Debian packages behind them are listed in scripts/deps/.
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)

pkg_check_modules(VQ_POCKETSPHINX REQUIRED pocketsphinx sphinxbase)
# Debian's pocketsphinx.pc names /usr/include/sphinxbase, which the packages do not
# create (the headers are under the multiarch folder): keep only folders that exist.
set(vq_pocketsphinx_includes "")
foreach(dir IN LISTS VQ_POCKETSPHINX_INCLUDE_DIRS)
  if(EXISTS "${dir}")
    list(APPEND vq_pocketsphinx_includes "${dir}")
  endif()
endforeach()
add_library(vq::pocketsphinx INTERFACE IMPORTED)
target_include_directories(vq::pocketsphinx SYSTEM INTERFACE ${vq_pocketsphinx_includes})
target_link_directories(vq::pocketsphinx INTERFACE ${VQ_POCKETSPHINX_LIBRARY_DIRS})
target_link_libraries(vq::pocketsphinx INTERFACE ${VQ_POCKETSPHINX_LIBRARIES})

pkg_check_modules(VQ_FFMPEG REQUIRED IMPORTED_TARGET libavformat libavcodec libswresample libavutil)
add_library(vq::ffmpeg ALIAS PkgConfig::VQ_FFMPEG)

find_package(simdjson REQUIRED)

pkg_check_modules(VQ_ICU REQUIRED IMPORTED_TARGET icu-uc)
add_library(vq::icu ALIAS PkgConfig::VQ_ICU)

pkg_check_modules(VQ_TESSERACT REQUIRED IMPORTED_TARGET tesseract)
add_library(vq::tesseract ALIAS PkgConfig::VQ_TESSERACT)
pkg_check_modules(VQ_LEPTONICA REQUIRED IMPORTED_TARGET lept)
add_library(vq::leptonica ALIAS PkgConfig::VQ_LEPTONICA)
find_package(OpenMP REQUIRED COMPONENTS CXX)

if(VQ_TESTS)
  find_package(GTest REQUIRED)
  find_package(ZLIB REQUIRED)
  find_package(JPEG REQUIRED)
  find_package(GIF REQUIRED)
endif()
