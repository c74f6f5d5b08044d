# The Debian package, built by CPack from the install rules (cmake/Install.cmake):
#   cpack -G DEB      in a build folder, or scripts/package.
# Library dependencies come from dpkg-shlibdeps; the ones no library link
# shows (OCR language data, xdg-open, pkexec) are named here.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${PROJECT_NAME})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "DEZEdududi")
set(CPACK_PACKAGE_CONTACT "${ZERLINO_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/package)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${ZERLINO_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${ZERLINO_HOMEPAGE_URL}")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "tesseract-ocr-deu, tesseract-ocr-eng, tesseract-ocr-osd, xdg-utils")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "pkexec, fonts-noto-color-emoji")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
  "split scanned PDF batches into their documents
PDF-Zerlino finds where the documents of a scanned batch end (separator
sheets with a marker text or a QR code, QR stamps, search words, PDF
comments, a fixed page count) and writes each document to a PDF of its
own. It drops blank pages, straightens turned pages, routes documents to
filing trays and names them after their content, merges duplex scans,
rebuilds documents in a visual editor and adds a searchable OCR text
layer.
.
The package holds the desktop program pdf-zerlino (German user interface,
hot-folder watcher, systemd service) and the command line zerlino.")
include(CPack)
