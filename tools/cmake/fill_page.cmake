# cmake -P: copies one page of ui/ with its placeholders filled in.
#   -DIN=... -DOUT=... -DSHELL_COMMAND_HOST=...
include(${CMAKE_CURRENT_LIST_DIR}/placeholders.cmake)
get_filename_component(name "${IN}" NAME)
file(READ "${IN}" text)
plotvane_fill_placeholders(text "${name}")
file(WRITE "${OUT}" "${text}")
