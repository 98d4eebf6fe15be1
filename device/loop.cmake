# kt17_event_loop: the seam to the UI thread's event loop and the guarded call
# that keeps exceptions out of it (plain C++).
add_library(kt17_event_loop STATIC
  ${CMAKE_CURRENT_LIST_DIR}/event_loop.cpp
  ${CMAKE_CURRENT_LIST_DIR}/guarded_call.cpp)
kt17_strict(kt17_event_loop)
target_include_directories(kt17_event_loop PUBLIC ${PROJECT_SOURCE_DIR})
