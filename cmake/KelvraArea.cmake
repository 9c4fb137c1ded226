# kelvra_area(NAME <target> DIR <folder> [EXCLUDE <regex>] [LIBS ...])
# Builds a static library from every .cpp/.h/.qrc below DIR, so that adding a file
# to an area needs no edit of a shared list.
function(kelvra_area)
  cmake_parse_arguments(A "" "NAME;DIR;EXCLUDE" "LIBS" ${ARGN})
  file(GLOB_RECURSE _src CONFIGURE_DEPENDS
       ${A_DIR}/*.cpp ${A_DIR}/*.c ${A_DIR}/*.h ${A_DIR}/*.hpp ${A_DIR}/*.qrc)
  if(A_EXCLUDE)
    list(FILTER _src EXCLUDE REGEX "${A_EXCLUDE}")
  endif()
  if(NOT _src)
    return()
  endif()
  add_library(${A_NAME} STATIC ${_src})
  target_include_directories(${A_NAME} PUBLIC ${CMAKE_SOURCE_DIR}/src)
  target_link_libraries(${A_NAME} PUBLIC ${A_LIBS})
  set_property(GLOBAL APPEND PROPERTY KELVRA_AREA_LIBS ${A_NAME})
endfunction()
