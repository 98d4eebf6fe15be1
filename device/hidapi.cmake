# kt17_hidapi: the real HID transport (hidapi over hidraw), the report
# descriptor parser, and the hot-plug sources (udev monitor, polling).
add_library(kt17_hidapi STATIC
  ${CMAKE_CURRENT_LIST_DIR}/report_descriptor.cpp
  ${CMAKE_CURRENT_LIST_DIR}/hidraw_sysfs.cpp
  ${CMAKE_CURRENT_LIST_DIR}/hidapi_backend.cpp
  ${CMAKE_CURRENT_LIST_DIR}/udev_watcher.cpp
  ${CMAKE_CURRENT_LIST_DIR}/polling_watcher.cpp
  ${CMAKE_CURRENT_LIST_DIR}/hotplug_factory.cpp)
kt17_strict(kt17_hidapi)
target_include_directories(kt17_hidapi PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(kt17_hidapi PUBLIC Qt6::Core PRIVATE PkgConfig::HIDAPI PkgConfig::UDEV)
