# cmake -P: the template of the shell's messages.
#   -DXGETTEXT= -DDOMAIN= -DVERSION= -DROOT= -DOUT= -DWORK= -DSOURCES=a;b -DPAGES=a;b
#   [-DMSGCMP= -DCOMMITTED=po/plotvane.pot: fail unless it holds the same messages]
# The pages' words ({{...}}, filled in when a page is served) are written
# out as N_() marks so that xgettext reads them with the sources. No
# locations: the template then changes only when the messages do.
set(words "")
foreach(page IN LISTS PAGES)
  get_filename_component(name "${page}" NAME)
  file(READ "${page}" text)
  string(REGEX MATCHALL "{{[^}=][^}]*}}" marks "${text}")
  foreach(mark IN LISTS marks)
    string(REGEX REPLACE "^{{(.*)}}$" "\\1" word "${mark}")
    if(word MATCHES "[\n\r\\\\\"<>&]")
      message(FATAL_ERROR "ui/${name}: a page's word holds a line break or markup: ${word}")
    endif()
    string(APPEND words "/* Translators: on the page ui/${name} */\nN_(\"${word}\");\n")
  endforeach()
endforeach()
file(MAKE_DIRECTORY "${WORK}")
set(page_words "${WORK}/page_words.cpp")
file(WRITE "${page_words}" "${words}")

set(template "${WORK}/plotvane.new.pot")
execute_process(
  COMMAND "${XGETTEXT}" --language=C++ --from-code=UTF-8 --keyword=_ --keyword=N_
    --add-comments=Translators: --no-location --sort-output
    --package-name=${DOMAIN} --package-version=${VERSION} --output=${template}
    ${SOURCES} ${page_words}
  WORKING_DIRECTORY "${ROOT}"
  RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "xgettext failed")
endif()

if(COMMITTED)
  foreach(pair "${COMMITTED};${template}" "${template};${COMMITTED}")
    execute_process(COMMAND "${MSGCMP}" --use-untranslated ${pair}
                    RESULT_VARIABLE differs OUTPUT_VARIABLE out ERROR_VARIABLE out)
    if(differs)
      message(FATAL_ERROR "po/plotvane.pot does not hold the messages of the sources:\n${out}"
                          "Build the target plotvane-update-po, then translate what is new.")
    endif()
  endforeach()
endif()
file(COPY_FILE "${template}" "${OUT}")
