# The program's version is PROJECT_VERSION, set once by project() in the top
# CMakeLists.txt. Everything that shows a version takes it from there: the
# Debian package (debian/rules refuses a changelog that disagrees), the
# AppStream metainfo (configure refuses a newest release that disagrees), the
# man pages and, through kt17_version.h, the Windows version resource.

# The day PROJECT_VERSION was released, as the man pages and the metainfo's
# newest release state it. Change it together with the version.
set(KT17_RELEASE_DATE "2026-12-21")

# A Windows VERSIONINFO wants four numbers; the missing ones are 0.
foreach(part MAJOR MINOR PATCH TWEAK)
  if("${PROJECT_VERSION_${part}}" STREQUAL "")
    set(KT17_VERSION_${part} 0)
  else()
    set(KT17_VERSION_${part} ${PROJECT_VERSION_${part}})
  endif()
endforeach()

configure_file(${CMAKE_CURRENT_LIST_DIR}/kt17_version.h.in
               ${PROJECT_BINARY_DIR}/generated/kt17_version.h @ONLY)

# kt17_version: link it to include "kt17_version.h".
add_library(kt17_version INTERFACE)
target_include_directories(kt17_version INTERFACE ${PROJECT_BINARY_DIR}/generated)
