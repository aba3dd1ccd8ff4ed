# Fuzzing the picture control's GIF block walk. Included by this folder's CMakeLists.txt; the same
# LUMIRO_FUZZ switch as the answer path. The walk is pure, so its one source file is built into the
# fuzzer itself, with coverage and the sanitizers.
if(LUMIRO_FUZZ)
  lumiro_fuzz_program(gif_walk SOURCES gif_walk_path.cpp ${PROJECT_SOURCE_DIR}/widgets/gif_walk.cpp)
else()
  lumiro_fuzz_replay(gif_walk SOURCES gif_walk_path.cpp DEPS lumiro_widgets)
endif()
