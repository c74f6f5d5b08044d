# clang (up to at least 19) with libstdc++ 12 in C++20 mode refuses qpdf
# 11's JSON.hh: the in-class defaulted destructors of JSON_array and
# JSON_dictionary instantiate the constexpr destructors of std::vector<JSON>
# and std::map<..., JSON> while JSON is still incomplete. GCC accepts it. For
# clang builds a copy of the installed header in which those two destructors
# are only declared goes into the build folder, ahead of the system headers.
# Our code never makes or destroys these private JSON parts itself (qpdf
# does, inside its library), so nothing needs their definitions; a use would
# fail to link rather than go unnoticed.
find_file(ZERLINO_QPDF_JSON_HH qpdf/JSON.hh HINTS ${QPDF_INCLUDE_DIRS} REQUIRED)
file(READ ${ZERLINO_QPDF_JSON_HH} json_hh)
set(shim_dir ${CMAKE_BINARY_DIR}/clang-qpdf-headers)
string(FIND "${json_hh}" "virtual ~JSON_array() = default;" at)
if(at GREATER -1)
  string(REPLACE "virtual ~JSON_array() = default;" "virtual ~JSON_array();" json_hh "${json_hh}")
  string(REPLACE "virtual ~JSON_dictionary() = default;" "virtual ~JSON_dictionary();" json_hh "${json_hh}")
  file(WRITE ${shim_dir}/qpdf/JSON.hh "${json_hh}")
  include_directories(BEFORE SYSTEM ${shim_dir})
endif()
