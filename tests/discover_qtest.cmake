# Lists a QtTest executable's test functions and writes a CTest file with one test for each, so
# that `ctest -j` spreads the slow functions of one executable over the machine's cores. Run after
# the executable is built, with TEST_EXECUTABLE, TEST_NAME, CTEST_FILE and TEST_ENVIRONMENT (its
# entries joined by '|').
execute_process(COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen ${TEST_EXECUTABLE}
                        -functions
                OUTPUT_VARIABLE listed RESULT_VARIABLE status ERROR_QUIET)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "${TEST_EXECUTABLE} -functions failed: ${status}")
endif()
string(REPLACE "|" ";" environment "${TEST_ENVIRONMENT}")
string(REPLACE "\n" ";" lines "${listed}")
set(tests "")
foreach(line IN LISTS lines)
    if(line MATCHES "^([A-Za-z_][A-Za-z0-9_]*)\\(\\)$")
        set(test "${TEST_NAME}.${CMAKE_MATCH_1}")
        string(APPEND tests "add_test([==[${test}]==] [==[${TEST_EXECUTABLE}]==] "
                            "[==[${CMAKE_MATCH_1}]==])\n"
                            "set_tests_properties([==[${test}]==] PROPERTIES ENVIRONMENT "
                            "[==[${environment}]==])\n")
    endif()
endforeach()
if(tests STREQUAL "")
    message(FATAL_ERROR "${TEST_EXECUTABLE} lists no test functions")
endif()
file(WRITE "${CTEST_FILE}" "${tests}")
