# kelvra_test_dir(LABEL <label> [LIBS ...])
# Every *_test.cpp in the calling folder becomes one GoogleTest program, registered
# with CTest under the given label. Files named *_support.cpp are linked into each.
function(kelvra_test_dir)
  cmake_parse_arguments(T "" "LABEL;TIMEOUT" "LIBS" ${ARGN})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  file(GLOB _tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  file(GLOB _support CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_support.cpp
                                       ${CMAKE_CURRENT_SOURCE_DIR}/*_support.h)
  foreach(_t ${_tests})
    get_filename_component(_n ${_t} NAME_WE)
    set(_exe ${T_LABEL}_${_n})
    add_executable(${_exe} ${_t} ${_support})
    target_link_libraries(${_exe} PRIVATE ${T_LIBS} kelvra_testkit kelvra_testmain GTest::gtest GTest::gmock Threads::Threads)
    target_include_directories(${_exe} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/tests)
    set_target_properties(${_exe} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
    add_test(NAME ${_exe} COMMAND ${_exe})
    set_tests_properties(${_exe} PROPERTIES LABELS ${T_LABEL} TIMEOUT ${T_TIMEOUT}
      ENVIRONMENT "QT_QPA_PLATFORM=offscreen;KELVRA_SOURCE_DIR=${CMAKE_SOURCE_DIR};KELVRA_BINARY_DIR=${CMAKE_BINARY_DIR}")
  endforeach()
endfunction()
