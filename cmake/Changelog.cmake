# Reads debian/changelog into what the metainfo and the manual page say of
# the releases, so the package's history is written down once.
#
#   plotvane_read_changelog(<changelog> <version> <releases var> <date var>)
#
# <releases var> gets the metainfo's <release> elements, newest first: one
# per upstream version, with the date and the text of the entry that first
# brought it (the later entries of a version rebuild or repackage it).
# <date var> gets the date (YYYY-MM-DD) of <version>'s release; a
# changelog without that version fails the configuration.
function(plotvane_read_changelog changelog version releases_var date_var)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${changelog}")
  file(STRINGS "${changelog}" lines)
  string(ASCII 31 semicolon)
  set(months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
  set(order "")
  set(upstream "")
  set(items "")
  foreach(line IN LISTS lines)
    # A semicolon would split a CMake list: it is held as a control
    # character until the text is written.
    string(REPLACE ";" "${semicolon}" line "${line}")
    if(line MATCHES "^[a-z0-9][a-z0-9.+-]* \\(([0-9]+:)?([^)]+)\\) ")
      string(REGEX REPLACE "-[^-]*$" "" upstream "${CMAKE_MATCH_2}")
      set(items "")
    elseif(line MATCHES "^  \\* (.*)$")
      list(APPEND items "${CMAKE_MATCH_1}")
    elseif(line MATCHES "^    +([^ ].*)$" AND items)
      # A continuation line of the last item.
      list(POP_BACK items last)
      list(APPEND items "${last} ${CMAKE_MATCH_1}")
    elseif(line MATCHES "^ -- .*>  [A-Za-z]+, +([0-9]+) ([A-Za-z]+) ([0-9]+) " AND upstream)
      set(day ${CMAKE_MATCH_1})
      list(FIND months "${CMAKE_MATCH_2}" month)
      if(month LESS 0)
        message(FATAL_ERROR "${changelog}: no month in '${line}'")
      endif()
      math(EXPR month "${month} + 1" OUTPUT_FORMAT DECIMAL)
      string(LENGTH "${day}" day_length)
      if(day_length EQUAL 1)
        set(day "0${day}")
      endif()
      if(month LESS 10)
        set(month "0${month}")
      endif()
      string(MAKE_C_IDENTIFIER "${upstream}" key)
      if(NOT upstream IN_LIST order)
        list(APPEND order "${upstream}")
      endif()
      # Entries run newest first: an older one of the same version wins.
      set(date_${key} "${CMAKE_MATCH_3}-${month}-${day}")
      set(items_${key} "${items}")
      set(upstream "")
    endif()
  endforeach()

  if(NOT version IN_LIST order)
    message(FATAL_ERROR "${changelog} has no entry for version ${version}")
  endif()
  set(xml "")
  foreach(release IN LISTS order)
    string(MAKE_C_IDENTIFIER "${release}" key)
    set(text "")
    foreach(item IN LISTS items_${key})
      string(REPLACE "&" "&amp;" item "${item}")
      string(REPLACE "<" "&lt;" item "${item}")
      string(REPLACE ">" "&gt;" item "${item}")
      string(APPEND text "        <p>${item}</p>\n")
    endforeach()
    string(APPEND xml "    <release version=\"${release}\" date=\"${date_${key}}\">\n"
                      "      <description>\n${text}      </description>\n"
                      "    </release>\n")
  endforeach()
  string(STRIP "${xml}" xml)
  string(REPLACE "${semicolon}" ";" xml "${xml}")
  string(MAKE_C_IDENTIFIER "${version}" key)
  set(${releases_var} "${xml}" PARENT_SCOPE)
  set(${date_var} "${date_${key}}" PARENT_SCOPE)
endfunction()
