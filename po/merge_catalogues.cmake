# cmake -P: merges every language's catalogue with the template.
#   -DMSGMERGE= -DDIR=po -DLINGUAS=a;b
foreach(lang IN LISTS LINGUAS)
  execute_process(COMMAND "${MSGMERGE}" --quiet --update --backup=none --no-location
                    --sort-output ${DIR}/${lang}.po ${DIR}/plotvane.pot
                  RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "msgmerge failed on ${lang}.po")
  endif()
endforeach()
