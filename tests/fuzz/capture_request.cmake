# Fuzzing the capture helper's request reader and sending rules (everything a program, or anyone on
# the computer, says to the helper). Included by this folder's CMakeLists.txt; the same LUMIRO_FUZZ
# switch as the answer path. The rules' C source is built into the fuzzer itself.
if(LUMIRO_FUZZ)
  lumiro_fuzz_program(capture_request SOURCES capture_request_path.cpp
                      ${PROJECT_SOURCE_DIR}/platform/capture_helper/capture_rules.c)
else()
  lumiro_fuzz_replay(capture_request SOURCES capture_request_path.cpp DEPS lumiro_capture_rules)
endif()
