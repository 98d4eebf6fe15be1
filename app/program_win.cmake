# The Windows program: kt17-updater.exe, a window program (no console) with
# its icon, manifest and version resource, importing nothing but system DLLs (the
# compiler's runtime is linked in), stripped in Release builds. It needs the
# Windows HID backend (kt17_hid_win) and the shell (kt17_shell).
if(NOT TARGET kt17_shell OR NOT TARGET kt17_hid_win)
  message(STATUS "kt17-updater.exe is not built: the Windows HID backend or the shell is missing")
  return()
endif()

# Resources in an object library of their own, so the warning flags of our
# C++ targets never reach windres. The version comes from kt17_version.h,
# the icon is the installer's (packaging/windows).
add_library(kt17_updater_resources OBJECT ${CMAKE_CURRENT_LIST_DIR}/kt17-updater.rc)
target_include_directories(kt17_updater_resources PRIVATE ${PROJECT_SOURCE_DIR}/ui
                           ${PROJECT_SOURCE_DIR}/packaging/windows)
target_link_libraries(kt17_updater_resources PRIVATE kt17_version)
set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/kt17-updater.rc PROPERTIES
  OBJECT_DEPENDS "${PROJECT_SOURCE_DIR}/ui/kt17.manifest;${PROJECT_SOURCE_DIR}/packaging/windows/kt17-updater.ico;${PROJECT_BINARY_DIR}/generated/kt17_version.h")

add_executable(kt17-updater WIN32 ${CMAKE_CURRENT_LIST_DIR}/main_win.cpp)
target_link_libraries(kt17-updater PRIVATE kt17_updater_core kt17_ui kt17_shell kt17_hid_win kt17_updater_resources)
target_link_options(kt17-updater PRIVATE -municode $<$<CONFIG:Release,MinSizeRel>:-s>)
kt17_strict(kt17-updater)
install(TARGETS kt17-updater RUNTIME DESTINATION .)
