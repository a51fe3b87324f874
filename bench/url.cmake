# URL parsing throughput. The urltestdata.json inputs are read in place, from
# the same folder as the conformance tests use.
if(NOT DEFINED PLOTVANE_WPT_URL_DATA)
  set(PLOTVANE_WPT_URL_DATA "${PROJECT_SOURCE_DIR}/../shared/testdata/wpt-url" CACHE PATH
      "web-platform-tests URL data, read in place by the URL conformance tests")
endif()

add_executable(url_parse_bench ${CMAKE_CURRENT_LIST_DIR}/url_parse_bench.cpp)
target_link_libraries(url_parse_bench PRIVATE plotvane_url nlohmann_json::nlohmann_json benchmark::benchmark)
target_compile_definitions(url_parse_bench PRIVATE PLOTVANE_WPT_URL_DATA="${PLOTVANE_WPT_URL_DATA}")
plotvane_warnings(url_parse_bench)
