# cmake -P: runs the catalogue check on each fixture against
# fixtures/template.pot and fails unless it passes and refuses as listed.
#   -DMSGFMT= -DMSGCMP= -DCHECK=po/check_catalogue.cmake -DFIXTURES= -DWORK=
#
# complete: every message translated; missing: one message absent;
# untranslated: one message with no translation; fuzzy: one marked for
# review; format: "%s" translated as "%d"; malformed: a string left open.
set(fixtures complete missing untranslated fuzzy format malformed)
set(outcomes passes refused refused refused refused refused)

set(wrong "")
foreach(fixture outcome IN ZIP_LISTS fixtures outcomes)
  set(mo "${WORK}/${fixture}/fixture.mo")
  file(REMOVE "${mo}")
  execute_process(
    COMMAND "${CMAKE_COMMAND}" -DMSGFMT=${MSGFMT} -DMSGCMP=${MSGCMP}
      -DPO=${FIXTURES}/${fixture}.po -DPOT=${FIXTURES}/template.pot -DMO=${mo} -P ${CHECK}
    RESULT_VARIABLE failed OUTPUT_QUIET ERROR_QUIET)
  if(failed)
    set(got refused)
  else()
    set(got passes)
  endif()
  # A refused catalogue leaves nothing compiled behind for the build to take.
  if(NOT got STREQUAL outcome OR (got STREQUAL "refused" AND EXISTS "${mo}"))
    string(APPEND wrong "  ${fixture}.po: ${got}, expected ${outcome}\n")
  endif()
endforeach()
if(wrong)
  message(FATAL_ERROR "the catalogue check judged wrongly:\n${wrong}")
endif()
