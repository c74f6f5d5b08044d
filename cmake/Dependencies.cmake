# Every outside library comes from Debian's packages (scripts/setup installs them).
# The interface targets below group them by the layer that may use them.
find_package(Threads REQUIRED)
find_package(PkgConfig REQUIRED)
find_package(nlohmann_json 3 REQUIRED)

pkg_check_modules(QPDF REQUIRED IMPORTED_TARGET libqpdf)
pkg_check_modules(POPPLER_CPP REQUIRED IMPORTED_TARGET poppler-cpp)
pkg_check_modules(ZXING REQUIRED IMPORTED_TARGET zxing)
pkg_check_modules(TESSERACT REQUIRED IMPORTED_TARGET tesseract lept)
pkg_check_modules(RE2 REQUIRED IMPORTED_TARGET re2)
pkg_check_modules(CURL REQUIRED IMPORTED_TARGET libcurl)
pkg_check_modules(TURBOJPEG REQUIRED IMPORTED_TARGET libturbojpeg)
# libjpeg-turbo's own interface, for decoding row by row (TurboJPEG decodes whole images only).
pkg_check_modules(LIBJPEG REQUIRED IMPORTED_TARGET libjpeg)
pkg_check_modules(PNG REQUIRED IMPORTED_TARGET libpng)
pkg_check_modules(TIFF REQUIRED IMPORTED_TARGET libtiff-4)
pkg_check_modules(WEBP REQUIRED IMPORTED_TARGET libwebp)
pkg_check_modules(JBIG2DEC REQUIRED IMPORTED_TARGET jbig2dec)
pkg_check_modules(OPENJPEG REQUIRED IMPORTED_TARGET libopenjp2)
pkg_check_modules(PUGIXML REQUIRED IMPORTED_TARGET pugixml)
pkg_check_modules(SYSTEMD REQUIRED IMPORTED_TARGET libsystemd)
find_package(GIF REQUIRED)
pkg_check_modules(HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
pkg_check_modules(HIREDIS REQUIRED IMPORTED_TARGET hiredis)

add_library(zerlino_deps_core INTERFACE)
target_link_libraries(zerlino_deps_core INTERFACE
  nlohmann_json::nlohmann_json
  PkgConfig::QPDF PkgConfig::POPPLER_CPP PkgConfig::ZXING PkgConfig::TESSERACT PkgConfig::RE2
  PkgConfig::TURBOJPEG PkgConfig::LIBJPEG PkgConfig::PNG PkgConfig::TIFF PkgConfig::WEBP
  PkgConfig::JBIG2DEC PkgConfig::OPENJPEG PkgConfig::PUGIXML GIF::GIF)
# qpdf's headers warn unless told that no code uses its old PointerHolder.
target_compile_definitions(zerlino_deps_core INTERFACE POINTERHOLDER_TRANSITION=4)
# zxing-cpp's Result::text() gives UTF-8 std::string with ZX_USE_UTF8.
target_compile_definitions(zerlino_deps_core INTERFACE ZX_USE_UTF8)

add_library(zerlino_deps_platform INTERFACE)
target_link_libraries(zerlino_deps_platform INTERFACE PkgConfig::SYSTEMD)

add_library(zerlino_deps_bridge INTERFACE)
target_link_libraries(zerlino_deps_bridge INTERFACE PkgConfig::HTTPLIB)

if(ZERLINO_WINDOW)
  pkg_check_modules(WINDOW REQUIRED IMPORTED_TARGET gtk+-3.0 gtk+-unix-print-3.0 webkit2gtk-4.1)
  add_library(zerlino_deps_window INTERFACE)
  target_link_libraries(zerlino_deps_window INTERFACE PkgConfig::WINDOW)
endif()
