# The simulated HID backend and its hot-plug notifications.
add_library(kt17_sim_backend STATIC ${CMAKE_CURRENT_LIST_DIR}/sim_backend.cpp)
kt17_strict(kt17_sim_backend)
target_include_directories(kt17_sim_backend PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(kt17_sim_backend PUBLIC Qt6::Core Threads::Threads)
