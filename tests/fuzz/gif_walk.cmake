# Fuzzing the picture control's GIF block walk. Included by this folder's CMakeLists.txt; the same
# LUMIRO_FUZZ switch as the answer path. The walk is pure, so its one source file is built into the
# fuzzer itself, with coverage and the sanitizers.
if(LUMIRO_FUZZ)
  add_executable(fuzz_gif_walk fuzz_gif_walk.cpp gif_walk_path.cpp ${PROJECT_SOURCE_DIR}/widgets/gif_walk.cpp)
  target_include_directories(fuzz_gif_walk PRIVATE ${PROJECT_SOURCE_DIR})
  target_compile_options(fuzz_gif_walk PRIVATE ${LUMIRO_WARNINGS} -fsanitize=fuzzer ${fuzz_sanitizers})
  target_link_options(fuzz_gif_walk PRIVATE -fsanitize=fuzzer,address,undefined)
  add_dependencies(fuzz_targets fuzz_gif_walk)
else()
  lumiro_test(test_fuzz_gif_walk_corpus SOURCES replay_gif_walk_corpus.cpp gif_walk_path.cpp DEPS lumiro_widgets)
  target_compile_definitions(test_fuzz_gif_walk_corpus PRIVATE LUMIRO_FUZZ_CORPUS="${LUMIRO_FUZZ_CORPUS}")
endif()
