# Warnings for our own targets; PCL and VTK headers come in as system headers.
# ORNA_WERROR turns them into errors.
option(ORNA_WERROR "Treat compiler warnings in our code as errors" OFF)

function(orna_set_warnings target)
  if(MSVC)
    target_compile_options(${target} PRIVATE /W4 $<$<BOOL:${ORNA_WERROR}>:/WX>)
  else()
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow -Wconversion
      -Wno-sign-conversion $<$<BOOL:${ORNA_WERROR}>:-Werror>)
  endif()
endfunction()

# What every target of ours gets: the warnings and the chosen sanitizers.
function(orna_target_defaults target)
  orna_set_warnings(${target})
  orna_set_sanitizers(${target})
endfunction()
