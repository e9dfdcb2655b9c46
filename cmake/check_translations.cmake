# Fails when one of CATALOGUES (merged .po files, separated by ";") lacks a translation of
# a text of the sources or holds a fuzzy one, and names each such text.
#   cmake -DCATALOGUES=... -DMSGATTRIB=msgattrib -P check_translations.cmake
set(failed FALSE)
foreach(catalogue IN LISTS CATALOGUES)
  foreach(kind IN ITEMS untranslated only-fuzzy)
    execute_process(
      COMMAND ${MSGATTRIB} --${kind} --no-obsolete --no-wrap ${catalogue}
      OUTPUT_VARIABLE entries
      RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
      message(SEND_ERROR "msgattrib could not read ${catalogue}")
      set(failed TRUE)
    elseif(NOT entries STREQUAL "")
      string(REPLACE "only-fuzzy" "fuzzy" what ${kind})
      message(SEND_ERROR "${catalogue}: texts ${what} (add them to po/ and translate them; "
                         "cmake --build BUILD --target update-po merges po/):\n${entries}")
      set(failed TRUE)
    endif()
  endforeach()
endforeach()
if(failed)
  message(FATAL_ERROR "translations incomplete")
endif()
message(STATUS "every text translated")
