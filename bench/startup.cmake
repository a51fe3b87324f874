# The floor program of the start-up benchmark (bench/startup/run.py drives
# it). It needs the desktop stack, so it is built only with the application.
if(PLOTVANE_BUILD_APP)
  add_executable(startup_floor ${CMAKE_CURRENT_LIST_DIR}/startup/floor.cpp)
  target_link_libraries(startup_floor PRIVATE PkgConfig::GTK PkgConfig::WEBKIT)
  plotvane_warnings(startup_floor)
  # Its own folder, so scripts/bench does not take it for a Google Benchmark binary.
  set_target_properties(startup_floor PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/startup)
endif()
