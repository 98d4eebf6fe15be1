# The instrument protocol: report buffers, the command exchange, the command
# set and the configuration cells. Plain C++: no Qt, no HID layer.
add_library(kt17_protocol STATIC
  ${CMAKE_CURRENT_LIST_DIR}/command_exchange.cpp
  ${CMAKE_CURRENT_LIST_DIR}/command_set.cpp)
kt17_strict(kt17_protocol)
target_include_directories(kt17_protocol PUBLIC ${PROJECT_SOURCE_DIR})
