# Cross-builds the 64-bit Windows program with Debian's mingw-w64 (posix
# threads, for std::thread and std::mutex), and runs what it builds (tests,
# build-time tools) under wine. What ships is the 32-bit build
# (mingw-w64-i686.cmake); this one is for trying the code as a 64-bit program.
#   cmake -S . -B build-win -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(kt17_mingw x86_64-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-common.cmake)
