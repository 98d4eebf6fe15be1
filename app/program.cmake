# kt17_updater_core: the program around the window (controller, state,
# handlers), shared by the tool, the demo and the end-to-end tests.
# Plain C++: the window comes in through FormWindow, the loop through EventLoop.
add_library(kt17_updater_core STATIC
  ${CMAKE_CURRENT_SOURCE_DIR}/updater.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/startup_caption.cpp)
target_include_directories(kt17_updater_core PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(kt17_updater_core PUBLIC
  kt17_event_loop kt17_controller kt17_protocol kt17_status kt17_firmware kt17_firmware_image
  kt17_record kt17_version)
kt17_strict(kt17_updater_core)

if(NOT KT17_PLATFORM STREQUAL "linux")
  include(${CMAKE_CURRENT_SOURCE_DIR}/program_${KT17_PLATFORM}.cmake OPTIONAL)
  return()
endif()

# The tool: real HID devices through hidraw, hot-plug through udev.
if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/main_linux.cpp)
  add_executable(kt17-updater ${CMAKE_CURRENT_SOURCE_DIR}/main_linux.cpp)
  target_link_libraries(kt17-updater PRIVATE kt17_updater_core kt17_ui kt17_shell kt17_hidraw)
  kt17_strict(kt17-updater)
  install(TARGETS kt17-updater RUNTIME DESTINATION bin)
endif()

# The demo: the same window over a simulated instrument.
add_executable(kt17-demo
  ${CMAKE_CURRENT_SOURCE_DIR}/demo_main.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/demo_director.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/demo_options.cpp)
target_link_libraries(kt17-demo PRIVATE kt17_updater_core kt17_ui kt17_shell kt17_sim_backend kt17_sim_instrument)
kt17_strict(kt17-demo)
