# cmake -P: fails when a build without the test-only settings has linked
# code that only test builds use (the stand-in service's network).
#   -DBINARY=... -DNM=...
if(NOT NM)
  message(FATAL_ERROR "no nm to read the symbols of ${BINARY} with")
endif()
execute_process(COMMAND "${NM}" --demangle "${BINARY}" OUTPUT_VARIABLE symbols
                RESULT_VARIABLE status ERROR_VARIABLE error)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${NM} ${BINARY}: ${error}")
endif()
string(REGEX MATCHALL "[^\n]*(stand_in_network|test_network|TestNetwork)[^\n]*" found "${symbols}")
if(found)
  list(JOIN found "\n  " lines)
  message(FATAL_ERROR "${BINARY} holds test-only code:\n  ${lines}")
endif()
