# kt17_shell: the one-copy-per-program-file guard, the companion ender and
# the start-up order. Platform parts sit in
# *_<platform>.cpp beside the portable ones.
set(KT17_SHELL_PLATFORM ${KT17_PLATFORM})
if(NOT EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/single_instance_${KT17_SHELL_PLATFORM}.cpp)
  return()
endif()
add_library(kt17_shell STATIC
  ${CMAKE_CURRENT_SOURCE_DIR}/companion.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/companion_${KT17_SHELL_PLATFORM}.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/single_instance.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/single_instance_${KT17_SHELL_PLATFORM}.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/single_instance_report.cpp)
target_include_directories(kt17_shell PUBLIC ${PROJECT_SOURCE_DIR})
kt17_strict(kt17_shell)
target_link_libraries(kt17_shell PUBLIC Threads::Threads)
# The start-up order around the window: Qt's on Linux (shell_run_linux.cpp), the
# message loop's on Windows (shell_run_win.cpp, once the window exists).
if(KT17_SHELL_PLATFORM STREQUAL "linux")
  target_sources(kt17_shell PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/shell_run_linux.cpp
                                    ${CMAKE_CURRENT_SOURCE_DIR}/graphical_session_linux.cpp)
  target_link_libraries(kt17_shell PUBLIC kt17_ui Qt6::Widgets)
else()
  target_link_libraries(kt17_shell PUBLIC kt17_win_base)
  if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/shell_run_${KT17_SHELL_PLATFORM}.cpp)
    target_sources(kt17_shell PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/shell_run_${KT17_SHELL_PLATFORM}.cpp)
    target_link_libraries(kt17_shell PUBLIC kt17_ui)
  endif()
endif()
