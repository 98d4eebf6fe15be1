# Programs this Windows build runs (tests, the image generator at build time)
# go through kt17-wine in the build directory: wine in a prefix of the
# build's own, set up on first use (see cmake/kt17-wine.in).
if(KT17_WINE)
  set(KT17_WINEPREFIX ${CMAKE_BINARY_DIR}/wineprefix CACHE PATH "The wine prefix the build's programs run in")
  configure_file(${CMAKE_CURRENT_LIST_DIR}/kt17-wine.in ${CMAKE_BINARY_DIR}/kt17-wine @ONLY
                 FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                                  WORLD_READ WORLD_EXECUTE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_BINARY_DIR}/kt17-wine)
endif()
