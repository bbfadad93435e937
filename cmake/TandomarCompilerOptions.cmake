# Warnings are errors in our own code; dependencies come in as system
# headers and are not held to them.
function(tandomar_set_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Werror)
endfunction()
