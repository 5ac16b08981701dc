# The helpers of the tests: tovarin_add_test for every unit test program,
# tovarin_python_test for every test that is a Python script.
#
# The one helper of every unit test program, in the Linux and the Windows
# build alike:
#   tovarin_add_test(NAME name SOURCES source... LIBS library... [LABELS label...])
# builds a GoogleTest program with the project's settings and hands it to
# CTest. In a native build CTest lists each GoogleTest case as a test of its
# own; in the cross build (Windows, run under Wine as the toolchain's
# emulator) each program runs whole, since every start there costs a
# fraction of a second. The label x marks a program that needs an X server
# (scripts/test --quick runs without one).
include(GoogleTest)

function(tovarin_add_test)
  cmake_parse_arguments(T "" "NAME" "SOURCES;LIBS;LABELS" ${ARGN})
  if(NOT T_NAME OR NOT T_SOURCES)
    message(FATAL_ERROR "tovarin_add_test needs NAME and SOURCES")
  endif()
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main)
  tovarin_defaults(${T_NAME})
  if(CMAKE_CROSSCOMPILING)
    add_test(NAME ${T_NAME} COMMAND ${T_NAME})
    set_tests_properties(${T_NAME} PROPERTIES TIMEOUT 120 LABELS "${T_LABELS}")
  else()
    gtest_discover_tests(${T_NAME} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 120 LABELS "${T_LABELS}")
  endif()
endfunction()

# Every test that is a Python script, in Debian's own Python, which has the
# python3-* packages (python3-xlib, python3-pefile); other Pythons may come
# first on PATH:
#   tovarin_python_test(NAME name SCRIPT script.py [ARGS argument...] [TIMEOUT seconds]
#                       [LABELS label...])
# The harness package (tests/support/harness) is found through PYTHONPATH,
# and no bytecode cache is written into the source tree.
set(TOVARIN_PYTHONPATH ${CMAKE_CURRENT_LIST_DIR}/../tests/support)
cmake_path(NORMAL_PATH TOVARIN_PYTHONPATH)

function(tovarin_python_test)
  find_program(TOVARIN_PYTHON python3 PATHS /usr/bin NO_DEFAULT_PATH REQUIRED)
  cmake_parse_arguments(T "" "NAME;SCRIPT;TIMEOUT" "ARGS;LABELS" ${ARGN})
  if(NOT T_NAME OR NOT T_SCRIPT)
    message(FATAL_ERROR "tovarin_python_test needs NAME and SCRIPT")
  endif()
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  add_test(NAME ${T_NAME} COMMAND ${TOVARIN_PYTHON} ${T_SCRIPT} ${T_ARGS})
  set_tests_properties(${T_NAME} PROPERTIES TIMEOUT ${T_TIMEOUT} LABELS "${T_LABELS}"
                       ENVIRONMENT "PYTHONDONTWRITEBYTECODE=1;PYTHONPATH=${TOVARIN_PYTHONPATH}")
endfunction()
