# The simulated instrument and a controller device object wired straight to
# it, for tests, benchmarks and the demo.
add_library(kt17_sim_instrument STATIC
  ${CMAKE_CURRENT_LIST_DIR}/sim_instrument.cpp
  ${CMAKE_CURRENT_LIST_DIR}/direct_device.cpp)
kt17_strict(kt17_sim_instrument)
target_include_directories(kt17_sim_instrument PUBLIC ${PROJECT_SOURCE_DIR})
