include(GoogleTest)
# kt17_add_gtest(<name> SOURCES ... LIBS ... [LABELS ...])
# One GoogleTest executable, each of its tests a ctest entry. Window tests run
# on Qt's offscreen platform, so no display is needed.
function(kt17_add_gtest name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  kt17_strict(${name})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gtest_main)
  # An empty LABELS would swallow the next keyword as its value.
  if(NOT ARG_LABELS)
    set(ARG_LABELS unlabelled)
  endif()
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES
      ENVIRONMENT "QT_QPA_PLATFORM=offscreen;ASAN_OPTIONS=detect_leaks=1;UBSAN_OPTIONS=print_stacktrace=1"
      LABELS "${ARG_LABELS}"
      TIMEOUT 300)
endfunction()
