# plotvane_fill_placeholders(<text-var> <source-name>): replaces the
# @NAME@ placeholders of the shell's web content with build-time settings
# and fails when one is left over. Used by the -P scripts beside it, which
# receive the settings as -D definitions.
function(plotvane_fill_placeholders text_var source_name)
  set(text "${${text_var}}")

  # The texts put the values into JavaScript string and regex literals and
  # into HTML attributes: refuse anything that would need quoting there.
  foreach(name SERVICE_HOST CHART_URL LOCAL_ASSET_SCHEME LOCAL_ASSET_HOST_ALIAS SHELL_COMMAND_HOST)
    if(DEFINED ${name} AND "${${name}}" MATCHES "['\"\\\\<>&\n\r]")
      message(FATAL_ERROR "${name} holds a character that cannot go into ${source_name}: '${${name}}'")
    endif()
  endforeach()

  if(DEFINED SERVICE_HOST)
    # A host name holds letters, digits, hyphens and dots; escaping the dots
    # makes the pattern match the host's own text and nothing else.
    if(NOT SERVICE_HOST MATCHES "^[A-Za-z0-9.-]+$")
      message(FATAL_ERROR "SERVICE_HOST is not a plain host name: '${SERVICE_HOST}'")
    endif()
    string(REPLACE "." "\\." host_pattern "${SERVICE_HOST}")
    string(REPLACE "@SERVICE_HOST_PATTERN@" "${host_pattern}" text "${text}")
  endif()
  foreach(name CHART_URL LOCAL_ASSET_SCHEME LOCAL_ASSET_HOST_ALIAS SHELL_COMMAND_HOST)
    if(DEFINED ${name})
      string(REPLACE "@${name}@" "${${name}}" text "${text}")
    endif()
  endforeach()

  string(REGEX MATCH "@[A-Z_]+@" leftover "${text}")
  if(leftover)
    message(FATAL_ERROR "${source_name}: placeholder ${leftover} has no value")
  endif()
  set(${text_var} "${text}" PARENT_SCOPE)
endfunction()
