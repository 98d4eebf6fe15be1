// The options each test binary's sanitizers start with, read by their
// runtimes at start-up; an *_OPTIONS variable in the environment still has
// the last word. They live here rather than in ctest's ENVIRONMENT because
// CMake 3.25's gtest_discover_tests passes a discovered test only the first
// entry of that list.

extern "C" {

__attribute__((visibility("default"), used)) const char* __asan_default_options() { return "detect_leaks=1"; }

__attribute__((visibility("default"), used)) const char* __ubsan_default_options() {
    return "print_stacktrace=1";
}

// Reviewed suppressions for what Qt, GLib and umockdev do inside themselves.
__attribute__((visibility("default"), used)) const char* __tsan_default_options() {
    return "suppressions=" KT17_TSAN_SUPPRESSIONS;
}

}  // extern "C"
