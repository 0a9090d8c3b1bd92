# Registers the GoogleTest suites of a test executable as ctest tests, one process per suite
# (a process per test spent most of the sanitizer run starting processes and checking for leaks).
# Run after each link of the executable (tests/CMakeLists.txt):
#   cmake -D TEST_EXECUTABLE=... -D CTEST_FILE=... -D XML_DIR=... -D TIMEOUT=... [-D TEST_FILTER=...]
#         [-D CASE_BY_CASE=...] -P SuiteTests.cmake
# The cases of the value-parameterized suites that CASE_BY_CASE names ("Instantiation/Suite",
# separated by ":") are registered one by one: they are tables of hostile inputs, each of which
# may take long alone. With TEST_FILTER, each matching test is registered alone (its suite may
# hold others).
set(list_args --gtest_list_tests)
if(TEST_FILTER)
  list(APPEND list_args --gtest_filter=${TEST_FILTER})
endif()
execute_process(COMMAND ${TEST_EXECUTABLE} ${list_args} OUTPUT_VARIABLE listing
  RESULT_VARIABLE result TIMEOUT 120)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${TEST_EXECUTABLE} --gtest_list_tests failed (${result}): ${listing}")
endif()

string(REPLACE ":" ";" case_by_case "${CASE_BY_CASE}")

file(MAKE_DIRECTORY ${XML_DIR})
set(script "")
set(registered "")
macro(register name filter)
  list(APPEND registered "${name}")
  string(REPLACE "/" "_" xml_name "${name}")
  string(APPEND script "add_test([=[${name}]=] [=[${TEST_EXECUTABLE}]=] [=[--gtest_filter=${filter}]=] "
    "[=[--gtest_output=xml:${XML_DIR}/${xml_name}.xml]=])\n"
    "set_tests_properties([=[${name}]=] PROPERTIES TIMEOUT ${TIMEOUT})\n")
endmacro()

string(REPLACE "\n" ";" lines "${listing}")
set(suite "")
set(suites "")
foreach(line IN LISTS lines)
  if(line MATCHES "^([^ ]+)\\.( |$)")
    set(suite ${CMAKE_MATCH_1})
    list(APPEND suites "${suite}")
    set(one_by_one OFF)
    if(TEST_FILTER OR suite IN_LIST case_by_case)
      set(one_by_one ON)
    else()
      register("${suite}" "${suite}.*")
    endif()
  elseif(one_by_one AND line MATCHES "^  ([^ ]+)")
    register("${suite}.${CMAKE_MATCH_1}" "${suite}.${CMAKE_MATCH_1}")
  endif()
endforeach()
foreach(named IN LISTS case_by_case)
  if(NOT TEST_FILTER AND NOT named IN_LIST suites)
    message(FATAL_ERROR "${TEST_EXECUTABLE} holds no suite ${named}")
  endif()
endforeach()
string(REPLACE ":" ";" named_tests "${TEST_FILTER}")
foreach(named IN LISTS named_tests)
  if(NOT named MATCHES "[*?]" AND NOT named IN_LIST registered)
    message(FATAL_ERROR "${TEST_EXECUTABLE} holds no test ${named}")
  endif()
endforeach()
file(WRITE ${CTEST_FILE} "${script}")
