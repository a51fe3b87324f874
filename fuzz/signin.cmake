# The sign-in code's fuzz targets. The libraries are instrumented too, so
# that coverage guides the fuzzer through the policy and the URL parser.
foreach(lib plotvane_signin plotvane_base)
  target_compile_options(${lib} PRIVATE -fsanitize=fuzzer-no-link,address,undefined)
endforeach()

plotvane_fuzzer(deep_link_payload_fuzzer
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/deep_link_payload_fuzzer.cpp
  LIBS plotvane_signin nlohmann_json::nlohmann_json)
plotvane_fuzzer(signin_state_fuzzer
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/signin_state_fuzzer.cpp
  LIBS plotvane_signin)
