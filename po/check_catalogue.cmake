# cmake -P: checks one language's catalogue and compiles it.
#   -DMSGFMT= -DMSGCMP= -DPO=xx.po -DPOT=template -DMO=out.mo
# msgfmt --check refuses a malformed catalogue (syntax, header, a format
# string whose conversions differ from the original's); msgcmp refuses one
# that leaves a message of the template missing, untranslated or fuzzy.
get_filename_component(name "${PO}" NAME)
get_filename_component(dir "${MO}" DIRECTORY)
file(MAKE_DIRECTORY "${dir}")
execute_process(COMMAND "${MSGFMT}" --check --output-file=${MO} ${PO}
                RESULT_VARIABLE failed ERROR_VARIABLE out)
if(NOT failed)
  execute_process(COMMAND "${MSGCMP}" ${PO} ${POT}
                  RESULT_VARIABLE failed OUTPUT_VARIABLE out ERROR_VARIABLE out)
endif()
if(failed)
  file(REMOVE "${MO}")
  message(FATAL_ERROR "${name} is malformed or does not translate every message:\n${out}")
endif()
