# Fuzzing the reader of the remembered boxes (the state file a crash, a disk or a hand may damage).
# Included by this folder's CMakeLists.txt; the same LUMIRO_FUZZ switch as the answer path. The
# reader's source file is built into the fuzzer itself, with coverage and the sanitizers.
if(LUMIRO_FUZZ)
  lumiro_fuzz_program(remembered_boxes SOURCES remembered_boxes_path.cpp ${PROJECT_SOURCE_DIR}/printing/remembered_boxes.cpp
                      ${PROJECT_SOURCE_DIR}/printing/printer_address.cpp
                      LIBS lumiro_platform_os)
else()
  lumiro_fuzz_replay(remembered_boxes SOURCES remembered_boxes_path.cpp DEPS lumiro_printing)
endif()
