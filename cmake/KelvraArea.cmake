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

# The layer of one of the program's libraries (see cmake/CheckLayering.cmake), -1 for others.
function(_kelvra_rank target out)
  if(target MATCHES "^kelvra_sound")
    set(r 0)
  elseif(target MATCHES "^kelvra_(bus|resources)$")
    set(r 1)
  elseif(target STREQUAL "kelvra_foundation")
    set(r 2)
  elseif(target MATCHES "^kelvra_(audio|dbase|model|midi)$")
    set(r 3)
  elseif(target MATCHES "^kelvra_(view|settings|online|audio_ui|dbase_ui)$")
    set(r 4)
  elseif(target MATCHES "^kelvra_shell")
    set(r 5)
  else()
    set(r -1)
  endif()
  set(${out} ${r} PARENT_SCOPE)
endfunction()

# Stops the configuration when one of the program's libraries links a library of its own
# layer or of a layer above it (areas of one layer link each other only where listed).
function(kelvra_check_links)
  set(_sideways "kelvra_settings>kelvra_online" "kelvra_settings>kelvra_audio_ui"
      "kelvra_settings>kelvra_dbase_ui" "kelvra_view>kelvra_online" "kelvra_view>kelvra_audio_ui"
      "kelvra_view>kelvra_dbase_ui" "kelvra_sound>kelvra_sound_core" "kelvra_sound>kelvra_sound_dsp"
      "kelvra_sound>kelvra_sound_decode" "kelvra_sound>kelvra_sound_fx"
      "kelvra_sound_core>kelvra_sound_fx" "kelvra_sound_core>kelvra_sound_decode"
      "kelvra_sound_dsp>kelvra_sound_fx"
      "kelvra_shell>kelvra_shell_core")
  get_property(_libs GLOBAL PROPERTY KELVRA_AREA_LIBS)
  list(APPEND _libs kelvra_shell_core kelvra_shell kelvra_sound_core kelvra_sound_dsp
       kelvra_sound_decode kelvra_sound_fx)
  list(REMOVE_DUPLICATES _libs)
  foreach(_t ${_libs})
    if(NOT TARGET ${_t})
      continue()
    endif()
    _kelvra_rank(${_t} _from)
    get_target_property(_type ${_t} TYPE)
    if(_type STREQUAL "INTERFACE_LIBRARY")
      get_target_property(_links ${_t} INTERFACE_LINK_LIBRARIES)
    else()
      get_target_property(_links ${_t} LINK_LIBRARIES)
    endif()
    if(NOT _links)
      continue()
    endif()
    foreach(_l ${_links})
      _kelvra_rank("${_l}" _to)
      if(_to LESS 0 OR "${_t}>${_l}" IN_LIST _sideways)
        continue()
      endif()
      if(NOT _to LESS _from)
        message(FATAL_ERROR "${_t} links ${_l}, which is not below it")
      endif()
    endforeach()
  endforeach()
endfunction()
