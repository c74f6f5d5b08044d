# Files embedded into the executables: the separator-sheet PDF, the window
# icon and the built web UI. Each is added with zerlino_embed() and reached
# through src/resources/resources.h.
add_library(zerlino_resources STATIC ${CMAKE_CURRENT_SOURCE_DIR}/cmake/empty.cpp)
target_include_directories(zerlino_resources PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/src)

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
