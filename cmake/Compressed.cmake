# orna_gzip(TARGET INPUT OUTPUT): OUTPUT is INPUT compressed by gzip_file.cmake,
# made by TARGET, part of every build.
function(orna_gzip target input output)
  add_custom_command(OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -DINPUT=${input} -DOUTPUT=${output} -P ${PROJECT_SOURCE_DIR}/cmake/gzip_file.cmake
    DEPENDS ${input} ${PROJECT_SOURCE_DIR}/cmake/gzip_file.cmake
    VERBATIM)
  add_custom_target(${target} ALL DEPENDS ${output})
endfunction()
