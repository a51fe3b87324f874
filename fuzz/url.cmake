# The URL library's fuzz targets. The library is instrumented too, so that
# coverage guides the fuzzer through the parser and not only the harness.
target_compile_options(plotvane_url PRIVATE -fsanitize=fuzzer-no-link,address,undefined)

plotvane_fuzzer(url_parse_fuzzer
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/url_parse_fuzzer.cpp
  LIBS plotvane_url)
plotvane_fuzzer(form_urlencoded_fuzzer
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/form_urlencoded_fuzzer.cpp
  LIBS plotvane_url)
