# kelvra_test_dir(LABEL <label> [PREFIX <name prefix>] [TIMEOUT <s>] [LIBS ...]
#                 [SANITIZE ALL | <test> ...])
# Every *_test.cpp in the calling folder becomes one GoogleTest program, registered
# with CTest under the given label. Files named *_support.cpp are linked into each.
#
# SANITIZE names the tests (file names without extension, or ALL) that also run in the
# sanitized build (KELVRA_SANITIZE, see kelvra_sanitize_test below). In that build the
# other tests of the folder are defined but left out of every target, so that the rest
# of the folder's CMakeLists still finds them.
function(kelvra_test_dir)
  cmake_parse_arguments(T "" "LABEL;TIMEOUT;PREFIX" "LIBS;SANITIZE" ${ARGN})
  if(NOT T_PREFIX)
    set(T_PREFIX ${T_LABEL})
  endif()
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  file(GLOB _tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  file(GLOB _support CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_support.cpp
                                       ${CMAKE_CURRENT_SOURCE_DIR}/*_support.h)
  foreach(_t ${_tests})
    get_filename_component(_n ${_t} NAME_WE)
    set(_exe ${T_PREFIX}_${_n})
    set(_sanitized OFF)
    if(KELVRA_SANITIZE AND ("ALL" IN_LIST T_SANITIZE OR _n IN_LIST T_SANITIZE))
      set(_sanitized ON)
    endif()
    if(KELVRA_SANITIZE AND NOT _sanitized)
      add_executable(${_exe} EXCLUDE_FROM_ALL ${_t} ${_support})
    else()
      add_executable(${_exe} ${_t} ${_support})
    endif()
    target_link_libraries(${_exe} PRIVATE ${T_LIBS} kelvra_testkit kelvra_testmain GTest::gtest GTest::gmock Threads::Threads)
    target_include_directories(${_exe} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/tests)
    set_target_properties(${_exe} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
    add_test(NAME ${_exe} COMMAND ${_exe})
    set_tests_properties(${_exe} PROPERTIES LABELS ${T_LABEL} TIMEOUT ${T_TIMEOUT}
      ENVIRONMENT "QT_QPA_PLATFORM=offscreen;KELVRA_SOURCE_DIR=${CMAKE_SOURCE_DIR};KELVRA_BINARY_DIR=${CMAKE_BINARY_DIR};KELVRA_NETWORK_LOOPBACK_ONLY=1")
    if(_sanitized)
      kelvra_sanitize_test(${_exe})
    endif()
  endforeach()
endfunction()

# The sanitized build: a build folder of its own configured with -DKELVRA_SANITIZE=ON
# compiles everything it builds with AddressSanitizer and UndefinedBehaviorSanitizer
# (see the top CMakeLists.txt). Its target kelvra_sanitize builds only the tests marked
# for it and what they link; they carry the label "sanitize" (scripts/test.sh builds and
# runs them: ctest -L sanitize). Any report of either sanitizer ends the test program
# with a failure.
if(KELVRA_SANITIZE AND NOT TARGET kelvra_sanitize)
  add_custom_target(kelvra_sanitize)
endif()

# kelvra_sanitize_test(<test> ...): marks tests of the calling folder (their program
# target and CTest name alike) for the sanitized build. Nothing in a normal build.
function(kelvra_sanitize_test)
  if(NOT KELVRA_SANITIZE)
    return()
  endif()
  foreach(_exe ${ARGN})
    add_dependencies(kelvra_sanitize ${_exe})
    get_test_property(${_exe} TIMEOUT _timeout)
    if(NOT _timeout)
      set(_timeout 300)
    endif()
    math(EXPR _timeout "${_timeout} * 3")
    set_property(TEST ${_exe} APPEND PROPERTY LABELS sanitize)
    set_property(TEST ${_exe} PROPERTY TIMEOUT ${_timeout})
    set_property(TEST ${_exe} APPEND PROPERTY ENVIRONMENT
      "ASAN_OPTIONS=detect_leaks=1:strict_string_checks=1:detect_stack_use_after_return=1:check_initialization_order=1"
      "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1")
  endforeach()
endfunction()
