# Fuzzing the reader of the remembered boxes (the state file a crash, a disk or a hand may damage).
# Included by this folder's CMakeLists.txt; the same LUMIRO_FUZZ switch as the answer path. The
# reader's source file is built into the fuzzer itself, with coverage and the sanitizers.
if(LUMIRO_FUZZ)
  add_executable(fuzz_remembered_boxes fuzz_remembered_boxes.cpp remembered_boxes_path.cpp
                 ${PROJECT_SOURCE_DIR}/printing/remembered_boxes.cpp)
  target_include_directories(fuzz_remembered_boxes PRIVATE ${PROJECT_SOURCE_DIR})
  target_compile_options(fuzz_remembered_boxes PRIVATE ${LUMIRO_WARNINGS} -fsanitize=fuzzer ${fuzz_sanitizers})
  target_link_options(fuzz_remembered_boxes PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_libraries(fuzz_remembered_boxes PRIVATE lumiro_platform_os)
  add_dependencies(fuzz_targets fuzz_remembered_boxes)
else()
  lumiro_test(test_fuzz_remembered_boxes_corpus SOURCES replay_remembered_boxes_corpus.cpp remembered_boxes_path.cpp
              DEPS lumiro_printing)
  target_compile_definitions(test_fuzz_remembered_boxes_corpus PRIVATE LUMIRO_FUZZ_CORPUS="${LUMIRO_FUZZ_CORPUS}")
endif()
