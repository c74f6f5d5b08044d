# Reads every #include <...> line under SOURCES (src/) and fails for an
# outside library's header in a folder that does not wrap that library. The
# include paths cannot hold this rule: these headers sit in the system's
# include folder, where every target finds them.
#
# Each entry: a regular expression for the header, then the folders (under
# src/) that may include it, separated by commas.
cmake_minimum_required(VERSION 3.25)

set(rules
  "^(qpdf|poppler)/|^jbig2\\.h$=core/pdf"
  "^(turbojpeg|jpeglib|png|gif_lib|tiffio|openjpeg)\\.h$|^webp/=core/image"
  "^tesseract/|^leptonica/|^allheaders\\.h$=core/ocr"
  "^ZXing/=core/detect"
  "^pugixml\\.hpp$=core/output"
  "^re2/=core/config,core/detect,core/output"
  "^curl/=update"
  "^hiredis/=queue"
  "^systemd/=platform"
  "^httplib\\.h$=bridge"
  "^(gtk|gdk|webkit2)/|^glib\\.h$=window")

file(GLOB_RECURSE files RELATIVE ${SOURCES} ${SOURCES}/*.h ${SOURCES}/*.cpp)
set(broken "")
foreach(file IN LISTS files)
  get_filename_component(folder ${file} DIRECTORY)
  string(REGEX REPLACE "/internal$" "" folder "${folder}")
  file(STRINGS ${SOURCES}/${file} includes REGEX "^[ \t]*#[ \t]*include[ \t]*<")
  foreach(line IN LISTS includes)
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*<([^>]+)>.*" "\\1" header "${line}")
    foreach(rule IN LISTS rules)
      string(REGEX MATCH "^(.*)=([^=]*)$" _ "${rule}")
      set(pattern "${CMAKE_MATCH_1}")
      set(where "${CMAKE_MATCH_2}")
      string(REPLACE "," ";" allowed "${where}")
      if(header MATCHES "${pattern}" AND NOT folder IN_LIST allowed)
        string(APPEND broken "\n  src/${file}: <${header}> (only in ${where})")
      endif()
    endforeach()
  endforeach()
endforeach()
if(broken)
  message(FATAL_ERROR "outside libraries included outside the folders that wrap them:${broken}")
endif()
list(LENGTH files count)
message(STATUS "${count} files read; each outside library is included only where it is wrapped")
