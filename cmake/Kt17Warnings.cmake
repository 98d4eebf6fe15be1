# Warnings for every target of ours; call kt17_strict(target) on each.
# They are errors only with KT17_WERROR=ON, which the project's own scripts
# and CI set: a plain build by a user warns and goes on, whatever compiler
# version finds something new to say.
option(KT17_WERROR "Treat compiler warnings in our own targets as errors" OFF)

function(kt17_strict target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic
    -Wshadow -Wnon-virtual-dtor -Wold-style-cast -Wcast-align -Wconversion -Wsign-conversion)
  if(KT17_WERROR)
    target_compile_options(${target} PRIVATE -Werror -Wno-error=deprecated-declarations)
  endif()
endfunction()
