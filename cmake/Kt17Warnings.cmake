# Warnings are errors for every target of ours; call kt17_strict(target) on each.
function(kt17_strict target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Werror
    -Wshadow -Wnon-virtual-dtor -Wold-style-cast -Wcast-align -Wconversion -Wsign-conversion
    -Wno-error=deprecated-declarations)
endfunction()
