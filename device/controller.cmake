# The HID device controller (scans, check-out, input-report readers) and the
# discovery handlers. Plain C++: the event loop is reached through its seam.
add_library(kt17_controller STATIC
  ${CMAKE_CURRENT_LIST_DIR}/controller_device.cpp
  ${CMAKE_CURRENT_LIST_DIR}/discovery.cpp
  ${CMAKE_CURRENT_LIST_DIR}/hid_controller.cpp
  ${CMAKE_CURRENT_LIST_DIR}/input_report_reader.cpp)
kt17_strict(kt17_controller)
target_include_directories(kt17_controller PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(kt17_controller PUBLIC kt17_event_loop Threads::Threads)
