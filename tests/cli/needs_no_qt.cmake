# Fails when the program given as PROGRAM names a Qt library among the shared
# libraries it needs: kt17ctl runs on benches without a desktop.
#   cmake -DREADELF=readelf -DPROGRAM=path/to/kt17ctl -P needs_no_qt.cmake
execute_process(COMMAND ${READELF} -d ${PROGRAM} OUTPUT_VARIABLE dynamic RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "${READELF} -d ${PROGRAM} failed")
endif()
string(REGEX MATCHALL "\\(NEEDED\\)[^\n]*\\[[^]\n]*\\]" needed "${dynamic}")
if(NOT needed)
  message(FATAL_ERROR "${PROGRAM} names no shared library at all; is it the program?")
endif()
message(STATUS "${PROGRAM} needs: ${needed}")
foreach(entry ${needed})
  if(entry MATCHES "\\[libQt")
    message(FATAL_ERROR "${PROGRAM} needs Qt: ${entry}")
  endif()
endforeach()
