# ORNA_SANITIZE=address,undefined builds every target with those sanitizers,
# stopping at the first report.
if(ORNA_SANITIZE)
  add_compile_options(-fsanitize=${ORNA_SANITIZE} -fno-omit-frame-pointer)
  if(ORNA_SANITIZE MATCHES "undefined")
    add_compile_options(-fno-sanitize-recover=all)
  endif()
  add_link_options(-fsanitize=${ORNA_SANITIZE})
  add_compile_definitions(ORNA_SANITIZER="${ORNA_SANITIZE}")
endif()
