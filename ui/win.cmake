# kt17_ui on Windows: the window as native Win32 controls, its timers, the
# message boxes and the UI thread's event loop. System libraries only.
add_library(kt17_ui STATIC
  ${CMAKE_CURRENT_LIST_DIR}/clipboard_win.cpp
  ${CMAKE_CURRENT_LIST_DIR}/fonts_win.cpp
  ${CMAKE_CURRENT_LIST_DIR}/form_timer_win.cpp
  ${CMAKE_CURRENT_LIST_DIR}/guarded_call.cpp
  ${CMAKE_CURRENT_LIST_DIR}/log_list_win.cpp
  ${CMAKE_CURRENT_LIST_DIR}/message_boxes_win.cpp
  ${CMAKE_CURRENT_LIST_DIR}/message_loop_win.cpp
  ${CMAKE_CURRENT_LIST_DIR}/message_window_win.cpp
  ${CMAKE_CURRENT_LIST_DIR}/plain_label_win.cpp
  ${CMAKE_CURRENT_LIST_DIR}/progress_bar_win.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tab_chain_win.cpp
  ${CMAKE_CURRENT_LIST_DIR}/thread_timers_win.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tmform_win.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ui_event_loop_win.cpp
  ${CMAKE_CURRENT_LIST_DIR}/window_class_win.cpp)
target_include_directories(kt17_ui PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(kt17_ui PUBLIC kt17_win_base comctl32 gdi32 user32 Threads::Threads)
kt17_strict(kt17_ui)

# The look every window of ours asks for: common controls version 6 (visual
# styles), the rights of the user who starts it, no dpi awareness (kt17.manifest).
# Test programs that show the window link these objects; the program carries
# the same manifest in its own resources. An object library of its own, so
# the warning flags of our C++ targets never reach windres.
add_library(kt17_common_controls_manifest OBJECT ${CMAKE_CURRENT_LIST_DIR}/manifest_win.rc)
