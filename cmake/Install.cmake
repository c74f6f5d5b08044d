# What `cmake --install` puts under the prefix, in the places the desktop,
# man, bash-completion and systemd look:
#   bin/                                  pdf-zerlino, zerlino
#   share/applications/                   the desktop entry
#   share/icons/hicolor/*/apps/           the icon, as SVG and PNG sizes
#   share/metainfo/                       AppStream metadata
#   share/man/man1, share/man/de/man1     the manual pages (from the help tables)
#   share/bash-completion/completions/    completion of zerlino
#   lib/systemd/system/                   the service unit template
#   share/doc/pdf-zerlino/                copyright and changelog
#   share/lintian/overrides/              why lintian sees OpenJPEG in the programs
include(GNUInstallDirs)

set(ZERLINO_APP_ID de.dezedududi.PdfZerlino)
set(ZERLINO_HOMEPAGE_URL "https://www.dezedududi.de/" CACHE STRING "Home page named by the AppStream metadata")
set(ZERLINO_SCREENSHOT_BASE_URL "https://www.dezedududi.de/pdf-zerlino/screenshots" CACHE STRING
    "Where the files of data/screenshots/ are published (AppStream needs web addresses)")
set(ZERLINO_PACKAGE_MAINTAINER "DEZEdududi <info@dezedududi.de>" CACHE STRING
    "Maintainer of the Debian package and its changelog")
set(ZERLINO_SYSTEMD_UNIT_DIR "lib/systemd/system" CACHE STRING
    "Folder of systemd system units, relative to the prefix or absolute")

find_program(ZERLINO_GZIP gzip REQUIRED)
set(zerlino_data ${CMAKE_CURRENT_SOURCE_DIR}/data)
set(zerlino_staged ${CMAKE_CURRENT_BINARY_DIR}/install-data)

# ---- programs and completion ---------------------------------------------------
install(TARGETS pdf-zerlino zerlino RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES src/cli/zerlino.bash-completion
  DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME zerlino)

# ---- manual pages ---------------------------------------------------------------
# Written by a small generator from the same tables `zerlino help` and
# `pdf-zerlino -h` print, then compressed as Debian wants them.
# The help texts and the command line come from the programs' own libraries
# (their objects are compiled once, for both).
add_executable(zerlino_make_manpages ${CMAKE_CURRENT_SOURCE_DIR}/tools/manpages/make_manpages.cpp)
target_include_directories(zerlino_make_manpages PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src)
target_link_libraries(zerlino_make_manpages PRIVATE zerlino_cli zerlino_shell)
set(zerlino_man ${CMAKE_CURRENT_BINARY_DIR}/man)
set(zerlino_man_pages ${zerlino_man}/zerlino.1 ${zerlino_man}/pdf-zerlino.1 ${zerlino_man}/de/zerlino.1)
set(zerlino_man_gz)
foreach(page IN LISTS zerlino_man_pages)
  list(APPEND zerlino_man_gz ${page}.gz)
endforeach()
add_custom_command(OUTPUT ${zerlino_man_pages} ${zerlino_man_gz}
  COMMAND zerlino_make_manpages ${zerlino_man} ${PROJECT_VERSION} ${ZERLINO_RELEASE_DATE}
  COMMAND ${ZERLINO_GZIP} -9nkf ${zerlino_man_pages}
  DEPENDS zerlino_make_manpages
  COMMENT "Writing the manual pages"
  VERBATIM)
add_custom_target(zerlino_manpages ALL DEPENDS ${zerlino_man_gz})
install(FILES ${zerlino_man}/zerlino.1.gz ${zerlino_man}/pdf-zerlino.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${zerlino_man}/de/zerlino.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/de/man1)

# ---- desktop entry, icons, AppStream ------------------------------------------------
install(FILES ${zerlino_data}/${ZERLINO_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)

# The UI's logo is the icon: scalable as it is, and rendered to the PNG sizes
# that menus and launchers ask for.
set(zerlino_logo ${CMAKE_CURRENT_SOURCE_DIR}/frontend/src/assets/logo.svg)
set(zerlino_icon_pngs)
foreach(size 16 22 24 32 48 64 128 256 512)
  set(png ${zerlino_staged}/icons/${size}/${ZERLINO_APP_ID}.png)
  add_custom_command(OUTPUT ${png}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${zerlino_staged}/icons/${size}
    COMMAND ${ZERLINO_RSVG} -w ${size} -h ${size} -o ${png} ${zerlino_logo}
    DEPENDS ${zerlino_logo}
    VERBATIM)
  list(APPEND zerlino_icon_pngs ${png})
  install(FILES ${png} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()
add_custom_target(zerlino_icons ALL DEPENDS ${zerlino_icon_pngs} COMMENT "Rendering the menu icons")
install(FILES ${zerlino_logo} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps
  RENAME ${ZERLINO_APP_ID}.svg)

configure_file(${zerlino_data}/${ZERLINO_APP_ID}.metainfo.xml.in
  ${zerlino_staged}/${ZERLINO_APP_ID}.metainfo.xml @ONLY)
install(FILES ${zerlino_staged}/${ZERLINO_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

# ---- systemd unit template --------------------------------------------------------------
# ExecStart= needs the absolute program path, which is known only when
# installing (CPack installs under /usr whatever the configured prefix).
install(CODE "
  set(ZERLINO_INSTALL_FULL_BINDIR \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\")
  configure_file(\"${zerlino_data}/pdf-zerlino@.service.in\" \"${zerlino_staged}/pdf-zerlino@.service\" @ONLY)
")
install(FILES ${zerlino_staged}/pdf-zerlino@.service DESTINATION ${ZERLINO_SYSTEMD_UNIT_DIR})

# ---- copyright and changelog ------------------------------------------------------------
execute_process(COMMAND date -u -R -d "${ZERLINO_RELEASE_DATE} 12:00"
  OUTPUT_VARIABLE ZERLINO_RELEASE_DATE_RFC2822 OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
configure_file(${zerlino_data}/changelog.in ${zerlino_staged}/changelog @ONLY)
add_custom_command(OUTPUT ${zerlino_staged}/changelog.gz
  COMMAND ${ZERLINO_GZIP} -9nkf ${zerlino_staged}/changelog
  DEPENDS ${zerlino_staged}/changelog
  VERBATIM)
add_custom_target(zerlino_changelog ALL DEPENDS ${zerlino_staged}/changelog.gz)
install(FILES ${zerlino_data}/copyright ${zerlino_staged}/changelog.gz
  DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${PROJECT_NAME})
install(FILES ${zerlino_data}/lintian-overrides
  DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides RENAME ${PROJECT_NAME})
