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
  ${CMAKE_CURRENT_SOURCE_DIR}/single_instance_report.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/shell_run.cpp)
target_include_directories(kt17_shell PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(kt17_shell PUBLIC kt17_ui Qt6::Widgets Threads::Threads)
kt17_strict(kt17_shell)
