# What the metainfo says of the releases in a changelog: one release per
# upstream version, newest first, each with the date and the text of the
# entry that first brought it; the text escaped for XML.
#   cmake -DMODULE=cmake/Changelog.cmake -DCHANGELOG=fixtures/changelog -P check_changelog_releases.cmake
cmake_minimum_required(VERSION 3.25)
include(${MODULE})
plotvane_read_changelog(${CHANGELOG} 0.3.0 releases date)
set(expected [[<release version="0.3.0" date="2027-03-01">
      <description>
        <p>Charts keep their zoom; links &lt;a&gt; &amp; buttons answer the keyboard [at last].</p>
        <p>A second change.</p>
      </description>
    </release>
    <release version="0.2.4" date="2026-12-18">
      <description>
        <p>First package of 0.2.4.</p>
      </description>
    </release>]])
if(NOT releases STREQUAL expected)
  message(FATAL_ERROR "releases:\n${releases}\nexpected:\n${expected}")
endif()
if(NOT date STREQUAL "2027-03-01")
  message(FATAL_ERROR "the date of 0.3.0 is ${date}, not 2027-03-01")
endif()
