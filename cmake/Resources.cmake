# Files embedded into the executables: the separator-sheet PDF, the window
# icon and the built web UI. Each is added with zerlino_embed() and reached
# through src/resources/resources.h.
add_library(zerlino_resources STATIC ${CMAKE_CURRENT_SOURCE_DIR}/cmake/empty.cpp)
target_include_directories(zerlino_resources PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/src)
