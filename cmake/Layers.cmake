# One static library per source folder, each seeing only the headers of the
# folders it links (the layer rules of src/README.md).
#
# The sources include our headers by their path under src/ ("core/pdf/
# pdf_document.h"). A shared include root src/ would let every folder reach
# every header, so each library gets its own include tree in the build folder
# instead: <build>/layers/<library>/include/<folder>/<header>, one link per
# header of its folder. A library publishes that tree to the libraries that
# link it; what it does not link, it cannot include. Headers in a folder's
# internal/ subfolder are for its own sources only: they are linked into a
# second tree that the library keeps to itself.

set(ZERLINO_LAYER_TREES ${PROJECT_BINARY_DIR}/layers)

# zerlino_expose_headers(<target> <folder under src>)
# Links the headers of src/<folder> into the target's include trees.
function(zerlino_expose_headers target folder)
  set(source ${PROJECT_SOURCE_DIR}/src/${folder})
  set(tree ${ZERLINO_LAYER_TREES}/${target})
  file(REMOVE_RECURSE ${tree})
  file(MAKE_DIRECTORY ${tree}/include/${folder})
  file(GLOB headers CONFIGURE_DEPENDS ${source}/*.h)
  foreach(header IN LISTS headers)
    get_filename_component(name ${header} NAME)
    file(CREATE_LINK ${header} ${tree}/include/${folder}/${name} SYMBOLIC)
  endforeach()
  target_include_directories(${target} PUBLIC ${tree}/include)
  if(IS_DIRECTORY ${source}/internal)
    file(MAKE_DIRECTORY ${tree}/private/${folder})
    file(CREATE_LINK ${source}/internal ${tree}/private/${folder}/internal SYMBOLIC)
    target_include_directories(${target} PRIVATE ${tree}/private)
    # A new internal header needs no new link, but a new public one does.
    file(GLOB internal CONFIGURE_DEPENDS ${source}/internal/*.h)
  endif()
endfunction()

# zerlino_layer(<target> <folder under src> [USES <our libraries>...]
#               [USES_PRIVATELY <our libraries>...] [OUTSIDE <outside libraries>...])
# A static library of the .cpp files of src/<folder>. USES: the layers whose
# headers its own headers include (handed on to whoever links it);
# USES_PRIVATELY: the layers only its sources include; OUTSIDE: outside
# libraries, always private, so that no layer above sees them.
function(zerlino_layer target folder)
  cmake_parse_arguments(PARSE_ARGV 2 arg "" "" "USES;USES_PRIVATELY;OUTSIDE")
  file(GLOB sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/${folder}/*.cpp
       ${PROJECT_SOURCE_DIR}/src/${folder}/internal/*.cpp)
  if(NOT sources)
    set(sources ${PROJECT_SOURCE_DIR}/cmake/empty.cpp)
  endif()
  add_library(${target} STATIC ${sources})
  string(REPLACE "zerlino_" "" short ${target})
  add_library(zerlino::${short} ALIAS ${target})
  zerlino_expose_headers(${target} ${folder})
  target_link_libraries(${target} PUBLIC ${arg_USES} PRIVATE ${arg_USES_PRIVATELY} ${arg_OUTSIDE})
endfunction()
