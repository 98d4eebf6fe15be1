# Cross-builds the 32-bit Windows program with Debian's mingw-w64 (posix
# threads, for std::thread and std::mutex), and runs what it builds (tests,
# build-time tools) under wine (32-bit wine: Debian's wine32 from the i386
# architecture). This is the build that ships: one exe for 32-bit Windows 7
# and later and, under WOW64, for 64-bit Windows.
#   cmake -S . -B build-win -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-i686.cmake
set(CMAKE_SYSTEM_PROCESSOR i686)
set(kt17_mingw i686-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-common.cmake)
