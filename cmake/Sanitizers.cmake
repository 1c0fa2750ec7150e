# Sanitizers as per-target settings: ORNA_SANITIZE=address,undefined (or
# thread) builds each of our targets with them, stopping at the first report;
# ORNA_LIBFUZZER adds libFuzzer's coverage to the library code and links the
# fuzz targets as fuzzers.
set(ORNA_SANITIZE "" CACHE STRING "Sanitizers for our targets, e.g. address,undefined or thread")
option(ORNA_LIBFUZZER "Build the fuzz targets as libFuzzer fuzzers (clang), with coverage of all our code" OFF)

function(orna_set_sanitizers target)
  if(NOT ORNA_SANITIZE)
    return()
  endif()
  target_compile_options(${target} PRIVATE -fsanitize=${ORNA_SANITIZE} -fno-omit-frame-pointer)
  if(ORNA_SANITIZE MATCHES "undefined")
    target_compile_options(${target} PRIVATE -fno-sanitize-recover=all)
  endif()
  target_compile_definitions(${target} PRIVATE ORNA_SANITIZER="${ORNA_SANITIZE}")
  get_target_property(type ${target} TYPE)
  if(type MATCHES "EXECUTABLE|SHARED_LIBRARY|MODULE_LIBRARY")
    target_link_options(${target} PRIVATE -fsanitize=${ORNA_SANITIZE})
  endif()
endfunction()

# libFuzzer's coverage for code that the fuzz targets exercise.
function(orna_set_fuzz_coverage target)
  if(ORNA_LIBFUZZER)
    target_compile_options(${target} PRIVATE -fsanitize=fuzzer-no-link)
  endif()
endfunction()
