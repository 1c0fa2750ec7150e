# cmake -DINPUT=FILE -DOUTPUT=FILE.gz -P gzip_file.cmake: FILE compressed as Debian
# wants its manual pages and changelogs, at the highest level and without a
# name or time stamp in the header (the same bytes from every build).
find_program(ORNA_GZIP gzip REQUIRED)
execute_process(COMMAND ${ORNA_GZIP} -9 -n -c ${INPUT} OUTPUT_FILE ${OUTPUT}.part RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  file(REMOVE ${OUTPUT}.part)
  message(FATAL_ERROR "gzip ${INPUT}: ${status}")
endif()
file(RENAME ${OUTPUT}.part ${OUTPUT})
