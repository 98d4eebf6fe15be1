# What both mingw-w64 toolchain files share; each sets kt17_mingw (the
# compiler's triple) and CMAKE_SYSTEM_PROCESSOR first.
set(CMAKE_SYSTEM_NAME Windows)

set(CMAKE_C_COMPILER ${kt17_mingw}-gcc-posix)
set(CMAKE_CXX_COMPILER ${kt17_mingw}-g++-posix)
set(CMAKE_RC_COMPILER ${kt17_mingw}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${kt17_mingw})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The compiler's own runtime goes into each executable, so a program needs
# nothing beside it but the system's DLLs.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

find_program(KT17_WINE NAMES wine wine64)
if(KT17_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${KT17_WINE})
endif()
