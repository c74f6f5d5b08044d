# Files embedded into the executables: the separator-sheet PDF, the window
# icon and the built web UI. Each is added with zerlino_embed() and reached
# through src/resources/resources.h.
add_library(zerlino_resources STATIC ${CMAKE_CURRENT_SOURCE_DIR}/cmake/empty.cpp)
zerlino_expose_headers(zerlino_resources resources)

# The separator sheets: drawn by our own generator at build time and embedded.
add_executable(zerlino_make_separator_sheets
  ${CMAKE_CURRENT_SOURCE_DIR}/tools/separator_sheets/make_separator_sheets.cpp)
target_include_directories(zerlino_make_separator_sheets PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src)
target_link_libraries(zerlino_make_separator_sheets PRIVATE zerlino_deps_core)
set(ZERLINO_SEPARATOR_SHEETS_PDF ${CMAKE_CURRENT_BINARY_DIR}/separator_sheets.pdf)
add_custom_command(OUTPUT ${ZERLINO_SEPARATOR_SHEETS_PDF}
  COMMAND zerlino_make_separator_sheets ${ZERLINO_SEPARATOR_SHEETS_PDF}
  DEPENDS zerlino_make_separator_sheets
  COMMENT "Drawing the separator sheets"
  VERBATIM)
add_custom_target(zerlino_separator_sheets DEPENDS ${ZERLINO_SEPARATOR_SHEETS_PDF})
target_sources(zerlino_resources PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src/resources/separator_sheets.cpp)
zerlino_embed(zerlino_resources zerlino_separator_sheets_pdf ${ZERLINO_SEPARATOR_SHEETS_PDF})
add_dependencies(zerlino_resources zerlino_separator_sheets)

# ---- web UI and window icon ---------------------------------------------------
# Vite builds frontend/ into the build folder; the files go into the
# executable as one ustar archive (src/resources/ui_files.cpp reads it). The
# icon is the UI's logo drawing rendered to a 256 x 256 PNG.
# With ZERLINO_UI off the archive is empty and npm is not needed: the
# programs run, the bridge serves no page.
find_program(ZERLINO_TAR tar REQUIRED)
find_program(ZERLINO_RSVG rsvg-convert REQUIRED)
set(ZERLINO_FRONTEND ${CMAKE_CURRENT_SOURCE_DIR}/frontend)
set(zerlino_ui_tar ${CMAKE_CURRENT_BINARY_DIR}/ui.tar)
if(ZERLINO_UI)
  find_program(ZERLINO_NPM npm REQUIRED)
  if(NOT EXISTS ${ZERLINO_FRONTEND}/node_modules)
    message(FATAL_ERROR "frontend/node_modules is missing: run scripts/setup first (or configure with -DZERLINO_UI=OFF)")
  endif()
  file(GLOB_RECURSE zerlino_ui_inputs CONFIGURE_DEPENDS
    ${ZERLINO_FRONTEND}/src/* ${ZERLINO_FRONTEND}/build/*.js)
  list(APPEND zerlino_ui_inputs ${ZERLINO_FRONTEND}/index.html ${ZERLINO_FRONTEND}/vite.config.js
    ${ZERLINO_FRONTEND}/package-lock.json)
  set(zerlino_ui_dist ${CMAKE_CURRENT_BINARY_DIR}/frontend-dist)
  add_custom_command(OUTPUT ${zerlino_ui_tar}
    COMMAND ${ZERLINO_NPM} run --silent build -- --logLevel warn --outDir ${zerlino_ui_dist} --emptyOutDir
    COMMAND ${ZERLINO_TAR} --format=ustar --sort=name --mtime=@0 --owner=0 --group=0 --numeric-owner
            -cf ${zerlino_ui_tar} -C ${zerlino_ui_dist} .
    WORKING_DIRECTORY ${ZERLINO_FRONTEND}
    DEPENDS ${zerlino_ui_inputs}
    COMMENT "Building the web UI with Vite"
    VERBATIM)
else()
  add_custom_command(OUTPUT ${zerlino_ui_tar}
    COMMAND ${ZERLINO_TAR} --format=ustar -cf ${zerlino_ui_tar} -T /dev/null
    COMMENT "Embedding no web UI"
    VERBATIM)
endif()
set(zerlino_icon_png ${CMAKE_CURRENT_BINARY_DIR}/icon.png)
add_custom_command(OUTPUT ${zerlino_icon_png}
  COMMAND ${ZERLINO_RSVG} -w 256 -h 256 -o ${zerlino_icon_png} ${ZERLINO_FRONTEND}/src/assets/logo.svg
  DEPENDS ${ZERLINO_FRONTEND}/src/assets/logo.svg
  COMMENT "Rendering the window icon"
  VERBATIM)
add_custom_target(zerlino_ui_files DEPENDS ${zerlino_ui_tar} ${zerlino_icon_png})
add_dependencies(zerlino_resources zerlino_ui_files)
target_sources(zerlino_resources PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src/resources/ui_files.cpp)
zerlino_embed(zerlino_resources zerlino_ui_tar ${zerlino_ui_tar})
zerlino_embed(zerlino_resources zerlino_icon_png ${zerlino_icon_png})
