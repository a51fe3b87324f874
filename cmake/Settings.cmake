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

# The apt repository the Debian package's apt source names, and the public
# key(s) its releases are signed with (an OpenPGP keyring, as
# `gpg --export` writes it). Used only where the apt source is installed
# (PLOTVANE_INSTALL_APT_SOURCE, as debian/rules does); the suite is the
# Debian release the package is built for.
set(PLOTVANE_APT_REPOSITORY "https://apt.plotvane.com" CACHE STRING
    "http(s) address of the apt repository the package's apt source names")
set(PLOTVANE_APT_KEYRING "${PROJECT_SOURCE_DIR}/data/plotvane-archive-keyring.pgp" CACHE FILEPATH
    "OpenPGP keyring (binary) holding the repository's signing key")
set(PLOTVANE_APT_SUITE "" CACHE STRING
    "suite of the apt source: the codename of the Debian release built for")
option(PLOTVANE_INSTALL_APT_SOURCE "Install the apt source and the archive keyring (the Debian package)" OFF)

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

# apt reads the address as one word of a deb822 field.
if(NOT PLOTVANE_APT_REPOSITORY MATCHES "^https?://[A-Za-z0-9.-]+(:[0-9]+)?(/[A-Za-z0-9._~/-]*)?$")
  message(FATAL_ERROR
    "PLOTVANE_APT_REPOSITORY must be an http or https address, such as "
    "https://apt.plotvane.com (got '${PLOTVANE_APT_REPOSITORY}')")
endif()
if(PLOTVANE_INSTALL_APT_SOURCE)
  if(NOT PLOTVANE_APT_SUITE MATCHES "^[a-z][a-z0-9-]*$")
    message(FATAL_ERROR "PLOTVANE_APT_SUITE must be a release's codename, such as bookworm (got '${PLOTVANE_APT_SUITE}')")
  endif()
  if(NOT EXISTS "${PLOTVANE_APT_KEYRING}")
    message(FATAL_ERROR "PLOTVANE_APT_KEYRING: no file ${PLOTVANE_APT_KEYRING}")
  endif()
  # apt reads a keyring not named .asc as binary: an armored one would
  # fail every update on the users' machines.
  file(READ "${PLOTVANE_APT_KEYRING}" _keyring_start LIMIT 5)
  if(_keyring_start STREQUAL "-----")
    message(FATAL_ERROR "PLOTVANE_APT_KEYRING is armored: give the binary keyring (gpg --dearmor)")
  endif()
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
