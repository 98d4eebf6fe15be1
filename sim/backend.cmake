# The simulated HID backend and its hot-plug notifications.
add_library(kt17_sim_backend STATIC ${CMAKE_CURRENT_LIST_DIR}/sim_backend.cpp)
kt17_strict(kt17_sim_backend)
target_include_directories(kt17_sim_backend PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(kt17_sim_backend PUBLIC kt17_event_loop Threads::Threads)

# An event loop a test drives by hand.
add_library(kt17_manual_event_loop STATIC ${CMAKE_CURRENT_LIST_DIR}/manual_event_loop.cpp)
kt17_strict(kt17_manual_event_loop)
target_include_directories(kt17_manual_event_loop PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(kt17_manual_event_loop PUBLIC kt17_event_loop Threads::Threads)
