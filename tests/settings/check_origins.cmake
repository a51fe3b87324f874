# Runs cmake/Settings.cmake with each origin of the table and checks that
# only https origins without a path, port or "www." are taken.
#   cmake -DSETTINGS=<path to Settings.cmake> -P check_origins.cmake
set(accepted
  "https://plotvane.com"
  "https://charts.example.co.uk")
set(refused
  "http://plotvane.com"
  "https://plotvane.com/"
  "https://plotvane.com/chart"
  "https://plotvane.com:8443"
  "https://www.plotvane.com"
  "https://PLOTVANE.com"
  "https://user@plotvane.com"
  "https://plotvane"
  "plotvane.com"
  "")

set(faults 0)
function(configure_with origin out_result)
  execute_process(
    COMMAND ${CMAKE_COMMAND} "-DPLOTVANE_SERVICE_ORIGIN=${origin}" -DCMAKE_BINARY_DIR=${CMAKE_CURRENT_BINARY_DIR}
            -P ${SETTINGS}
    RESULT_VARIABLE result OUTPUT_QUIET ERROR_VARIABLE errors)
  set(${out_result} ${result} PARENT_SCOPE)
  set(last_errors "${errors}" PARENT_SCOPE)
endfunction()

foreach(origin IN LISTS accepted)
  configure_with("${origin}" result)
  if(NOT result EQUAL 0)
    message(SEND_ERROR "refused a good origin '${origin}': ${last_errors}")
  endif()
endforeach()
foreach(origin IN LISTS refused)
  configure_with("${origin}" result)
  if(result EQUAL 0)
    message(SEND_ERROR "accepted a bad origin '${origin}'")
  elseif(NOT last_errors MATCHES "PLOTVANE_SERVICE_ORIGIN must")
    message(SEND_ERROR "no clear message for '${origin}': ${last_errors}")
  endif()
endforeach()
