# decide_navigation and handle_callback per call, URL parsing included.
add_executable(signin_bench ${CMAKE_CURRENT_LIST_DIR}/signin_bench.cpp)
target_link_libraries(signin_bench PRIVATE plotvane_signin benchmark::benchmark benchmark::benchmark_main)
plotvane_warnings(signin_bench)
