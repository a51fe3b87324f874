# The Debian package's upstream version is the project's version:
#   cmake -DCHANGELOG=debian/changelog -DVERSION=<project version> -P check_package_version.cmake
file(STRINGS "${CHANGELOG}" _first LIMIT_COUNT 1)
if(NOT _first MATCHES "^plotvane \\(([^)-]+)-[^)]+\\) ")
  message(FATAL_ERROR "cannot read a version from the first line of ${CHANGELOG}: ${_first}")
endif()
if(NOT CMAKE_MATCH_1 STREQUAL VERSION)
  message(FATAL_ERROR "${CHANGELOG} is at ${CMAKE_MATCH_1}, the project at ${VERSION}")
endif()
