# Warnings are errors in our own code; dependencies come in as system
# headers and are not held to them. Once optimising, GCC 12 reports
# "may be used uninitialized" for moves of std::variant members it cannot
# see through; debug builds keep the warning.
function(tandomar_set_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Werror
    $<$<AND:$<CXX_COMPILER_ID:GNU>,$<CONFIG:Release>>:-Wno-maybe-uninitialized>)
endfunction()

# A program linked with everything in it when TANDOMAR_STATIC_PROGRAMS is on,
# less the sections nothing uses: fewer pages to map at start-up.
function(tandomar_link_statically_if_asked target)
  if(TANDOMAR_STATIC_PROGRAMS)
    target_link_options(${target} PRIVATE -static -Wl,--gc-sections)
  endif()
endfunction()
