# kt17_hidraw: the real HID transport (the kernel's hidraw nodes, listed
# through libudev), the report descriptor parser, and the hot-plug sources
# (udev monitor, polling).
add_library(kt17_hidraw STATIC
  ${CMAKE_CURRENT_LIST_DIR}/report_descriptor.cpp
  ${CMAKE_CURRENT_LIST_DIR}/hidraw_sysfs.cpp
  ${CMAKE_CURRENT_LIST_DIR}/hidraw_device_linux.cpp
  ${CMAKE_CURRENT_LIST_DIR}/hidraw_backend_linux.cpp
  ${CMAKE_CURRENT_LIST_DIR}/udev_watcher.cpp
  ${CMAKE_CURRENT_LIST_DIR}/periodic_timer_linux.cpp
  ${CMAKE_CURRENT_LIST_DIR}/polling_watcher.cpp
  ${CMAKE_CURRENT_LIST_DIR}/hotplug_factory_linux.cpp)
kt17_strict(kt17_hidraw)
target_include_directories(kt17_hidraw PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(kt17_hidraw PUBLIC Qt6::Core PRIVATE PkgConfig::UDEV)
