# kt17_win_base: what every Windows part shares (handles, UTF-16 texts).
add_library(kt17_win_base STATIC ${CMAKE_CURRENT_LIST_DIR}/utf16_win.cpp)
kt17_strict(kt17_win_base)
target_include_directories(kt17_win_base PUBLIC ${PROJECT_SOURCE_DIR})
target_compile_definitions(kt17_win_base PUBLIC NOMINMAX)

# kt17_hid_win: the real HID transport (SetupAPI, hid.dll) and the hot-plug
# source (device notifications on a message-only window, or periodic
# re-enumeration where they cannot be had).
add_library(kt17_hid_win STATIC
  ${CMAKE_CURRENT_LIST_DIR}/overlapped_reader_win.cpp
  ${CMAKE_CURRENT_LIST_DIR}/hid_device_win.cpp
  ${CMAKE_CURRENT_LIST_DIR}/hid_backend_win.cpp
  ${CMAKE_CURRENT_LIST_DIR}/hotplug_win.cpp
  ${CMAKE_CURRENT_LIST_DIR}/periodic_timer_win.cpp
  ${CMAKE_CURRENT_LIST_DIR}/polling_watcher.cpp
  ${CMAKE_CURRENT_LIST_DIR}/hotplug_factory_win.cpp)
kt17_strict(kt17_hid_win)
target_include_directories(kt17_hid_win PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(kt17_hid_win PUBLIC kt17_win_base PRIVATE setupapi hid user32)
