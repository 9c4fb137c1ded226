# Checks that every include of the program's sources runs downwards through the layers.
# Run as: cmake -DSRC=<repo>/src -P CheckLayering.cmake   (exit code 1 and a list on failure)
#
# Layers, from the bottom:
#   0 sound                         the sound layer: includes nothing of the program
#   1 app/bus, resources            the bus vocabulary (Qt Core and Gui value types only)
#   2 app                           the foundation
#   3 audio, dbase, model, midi     the engine, the library, the skin models, the controllers
#   4 view, settings, online,       the window, the pages, the online dialogs, and the
#     audio/ui, dbase/ui            widgets of the engine and the library
#   5 shell                         start-up and shutdown
# A file may include its own area and any lower layer. Beside that, these areas of the
# window's layer may include each other in one direction only (listed below). The deck's,
# the engine's and the library's workers' headers are internal: only their own area and the
# shell include them. The window and the controller engine speak to the engine and the
# library over the bus only: they include nothing of src/audio or src/dbase. The bus, the sound layer and the widget-free areas (the engine, the
# library) include no Qt Widgets header.

cmake_minimum_required(VERSION 3.24)

if(NOT SRC)
  message(FATAL_ERROR "CheckLayering: pass -DSRC=<source folder>")
endif()

set(_sideways
  "view>online" "view>audio/ui" "view>dbase/ui"
  "settings>online" "settings>audio/ui" "settings>dbase/ui")
set(_internal "audio/deck/" "audio/engine/" "dbase/workers/")
set(_widget_headers QWidget QApplication QMessageBox QDialog QMainWindow QtWidgets QLabel
    QPushButton QLayout QVBoxLayout QHBoxLayout QMenu QAction QAbstractButton QComboBox
    QLineEdit QSpinBox QSlider QStyle QStyledItemDelegate QGraphicsView QSplashScreen
    QFileDialog QInputDialog QProgressDialog QTabWidget QScrollArea QFrame)

# The area of a path relative to src/ ("audio/ui", "app/bus", "view", ...).
function(_area path out)
  if(path MATCHES "^(audio/ui|dbase/ui|app/bus)/")
    set(${out} "${CMAKE_MATCH_1}" PARENT_SCOPE)
  elseif(path MATCHES "^([a-z]+)/")
    set(${out} "${CMAKE_MATCH_1}" PARENT_SCOPE)
  else()
    set(${out} "" PARENT_SCOPE)
  endif()
endfunction()

function(_rank area out)
  if(area STREQUAL "sound")
    set(r 0)
  elseif(area STREQUAL "app/bus" OR area STREQUAL "resources")
    set(r 1)
  elseif(area STREQUAL "app")
    set(r 2)
  elseif(area MATCHES "^(audio|dbase|model|midi)$")
    set(r 3)
  elseif(area MATCHES "^(view|settings|online|audio/ui|dbase/ui)$")
    set(r 4)
  elseif(area STREQUAL "shell")
    set(r 5)
  else()
    set(r -1)
  endif()
  set(${out} ${r} PARENT_SCOPE)
endfunction()

file(GLOB_RECURSE _files RELATIVE ${SRC} ${SRC}/*.h ${SRC}/*.hpp ${SRC}/*.cpp ${SRC}/*.c)
set(_faults "")
foreach(_f ${_files})
  _area("${_f}" _from)
  _rank("${_from}" _from_rank)
  if(_from_rank LESS 0)
    continue()
  endif()
  file(STRINGS ${SRC}/${_f} _lines REGEX "^[ \t]*#[ \t]*include")
  foreach(_l ${_lines})
    if(_l MATCHES "#[ \t]*include[ \t]*[\"<]([^\">]+)[\">]")
      set(_inc "${CMAKE_MATCH_1}")
    else()
      continue()
    endif()
    # Qt Widgets headers in areas that must not have widgets.
    if(_from MATCHES "^(sound|app/bus|audio|dbase)$")
      foreach(_w ${_widget_headers})
        if(_inc STREQUAL _w OR _inc MATCHES "^QtWidgets/")
          list(APPEND _faults "${_f}: includes the widget header <${_inc}>")
        endif()
      endforeach()
    endif()
    _area("${_inc}" _to)
    _rank("${_to}" _to_rank)
    if(_to_rank LESS 0 OR _to STREQUAL _from)
      continue()
    endif()
    if(_from STREQUAL "sound")
      list(APPEND _faults "${_f}: the sound layer includes ${_inc}")
      continue()
    endif()
    # Internal headers of the deck, the engine and the library's workers.
    foreach(_i ${_internal})
      string(LENGTH "${_i}" _n)
      string(SUBSTRING "${_inc}" 0 ${_n} _head)
      if(_head STREQUAL _i)
        string(REGEX REPLACE "/.*" "" _owner "${_i}")
        if(NOT _from STREQUAL _owner AND NOT _from STREQUAL "shell")
          list(APPEND _faults "${_f}: includes the internal header ${_inc}")
        endif()
      endif()
    endforeach()
    if(_from MATCHES "^(view|midi|online)$" AND _to MATCHES "^(audio|dbase)$")
      list(APPEND _faults "${_f}: ${_from} includes ${_inc}: it speaks to ${_to} over the bus only")
      continue()
    endif()
    if(_to_rank LESS _from_rank)
      continue()
    endif()
    if(_to_rank EQUAL _from_rank AND "${_from}>${_to}" IN_LIST _sideways)
      continue()
    endif()
    list(APPEND _faults "${_f}: ${_from} includes ${_inc} of ${_to}, which is not below it")
  endforeach()
endforeach()

if(_faults)
  list(REMOVE_DUPLICATES _faults)
  list(LENGTH _faults _count)
  string(REPLACE ";" "\n  " _text "${_faults}")
  message(FATAL_ERROR "${_count} include(s) across a forbidden boundary:\n  ${_text}")
endif()
message(STATUS "Layering: every include runs downwards")
