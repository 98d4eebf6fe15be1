include(GoogleTest)
# kt17_sanitizer_defaults(<target>): the sanitizers' start-up options (and the
# reviewed ThreadSanitizer suppressions) built into a test executable of a
# sanitizer build.
function(kt17_sanitizer_defaults target)
  if(NOT (KT17_SANITIZE OR KT17_TSAN))
    return()
  endif()
  target_sources(${target} PRIVATE ${PROJECT_SOURCE_DIR}/tests/support/sanitizer_defaults.cpp)
  set_property(SOURCE ${PROJECT_SOURCE_DIR}/tests/support/sanitizer_defaults.cpp APPEND PROPERTY
    COMPILE_DEFINITIONS KT17_TSAN_SUPPRESSIONS="${PROJECT_SOURCE_DIR}/tests/support/tsan_suppressions.txt")
endfunction()

# kt17_add_gtest(<name> SOURCES ... LIBS ... [LABELS ...] [PROPERTIES <property> <value> ...])
# One GoogleTest executable, each of its tests a ctest entry. Window tests run
# on Qt's offscreen platform, so no display is needed. A table's rows are
# named by their suite's name generator; ctest shows those names as they are
# (NO_PRETTY_VALUES), not a dump of the row's bytes. PROPERTIES gives each
# test more properties (such as RESOURCE_LOCK or RUN_SERIAL).
function(kt17_add_gtest name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;LABELS;PROPERTIES" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  kt17_sanitizer_defaults(${name})
  set_property(GLOBAL APPEND PROPERTY KT17_GTEST_TARGETS ${name})
  kt17_strict(${name})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gtest_main)
  # An empty LABELS would swallow the next keyword as its value.
  if(NOT ARG_LABELS)
    set(ARG_LABELS unlabelled)
  endif()
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    NO_PRETTY_VALUES
    DISCOVERY_TIMEOUT 60
    PROPERTIES
      ENVIRONMENT "QT_QPA_PLATFORM=offscreen"
      LABELS "${ARG_LABELS}"
      TIMEOUT 300
      ${ARG_PROPERTIES})
endfunction()
