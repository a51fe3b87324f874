# Build-time settings. The shell reads no configuration at run time: these
# cache variables are written into src/config/build_config.h.in.
set(PLOTVANE_SERVICE_ORIGIN "https://plotvane.com" CACHE STRING
    "https origin of the charting service (scheme and host, no path)")
set(PLOTVANE_BLOCKED_DOMAIN "plotvane-studio.com" CACHE STRING
    "bare domain of the second web service whose pages the window refuses")
set(PLOTVANE_SHELL_COMMAND_HOST "shell.plotvane.invalid" CACHE STRING
    "host under .invalid used by the waiting page's command links")
set(PLOTVANE_LOCAL_ASSET_SCHEME "plotvane-asset" CACHE STRING
    "URI scheme under which the shell serves its embedded pages")
set(PLOTVANE_LOCAL_ASSET_HOST_ALIAS "plotvane.localhost" CACHE STRING
    "host name of the alternative form of the local asset origin")

# The domain of the shell's message catalogues (po/).
set(PLOTVANE_GETTEXT_DOMAIN "plotvane")

# Test-only settings; compiled in only with PLOTVANE_TEST_HOOKS.
set(PLOTVANE_TEST_CERT "${CMAKE_BINARY_DIR}/standin/cert.pem" CACHE FILEPATH
    "test builds: certificate of the stand-in service, trusted for the service's hosts only")

# https, a host, nothing else (an optional port is refused too: the
# sign-in addresses are built from scheme and host alone).
if(NOT PLOTVANE_SERVICE_ORIGIN MATCHES "^https://([a-z0-9-]+(\\.[a-z0-9-]+)+)$")
  message(FATAL_ERROR
    "PLOTVANE_SERVICE_ORIGIN must be an https origin without a path, port or "
    "trailing slash, such as https://plotvane.com (got '${PLOTVANE_SERVICE_ORIGIN}')")
endif()
set(PLOTVANE_SERVICE_HOST "${CMAKE_MATCH_1}")
if(PLOTVANE_SERVICE_HOST MATCHES "^www\\.")
  message(FATAL_ERROR "PLOTVANE_SERVICE_ORIGIN must name the bare domain, without 'www.'")
endif()
if(NOT PLOTVANE_SHELL_COMMAND_HOST MATCHES "^[a-z0-9-]+(\\.[a-z0-9-]+)*\\.invalid$")
  message(FATAL_ERROR "PLOTVANE_SHELL_COMMAND_HOST must be a host name under .invalid")
endif()
if(NOT PLOTVANE_BLOCKED_DOMAIN MATCHES "^[a-z0-9-]+(\\.[a-z0-9-]+)+$")
  message(FATAL_ERROR "PLOTVANE_BLOCKED_DOMAIN must be a bare domain name")
endif()

# Application identifier: the service host's labels reversed, then "desktop".
string(REPLACE "." ";" _labels "${PLOTVANE_SERVICE_HOST}")
list(REVERSE _labels)
list(APPEND _labels desktop)
string(REPLACE "-" "_" _labels "${_labels}")
list(JOIN _labels "." PLOTVANE_APP_ID)

# The platform word reported to pages: the target system's.
if(CMAKE_SYSTEM_NAME STREQUAL "Darwin")
  set(PLOTVANE_PLATFORM_WORD "macos")
elseif(CMAKE_SYSTEM_NAME STREQUAL "Windows")
  set(PLOTVANE_PLATFORM_WORD "windows")
else()
  set(PLOTVANE_PLATFORM_WORD "linux")
endif()
