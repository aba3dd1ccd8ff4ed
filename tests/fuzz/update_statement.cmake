# Fuzzing the reader of the update statement (served beside each installer by whoever answers for
# the download server). Included by this folder's CMakeLists.txt; the same LUMIRO_FUZZ switch as the
# answer path. The reader's source file is built into the fuzzer itself, with coverage and the
# sanitizers.
if(LUMIRO_FUZZ)
  lumiro_fuzz_program(update_statement SOURCES update_statement_path.cpp
                      ${PROJECT_SOURCE_DIR}/platform/os/update_statement.cpp LIBS lumiro_platform_os)
else()
  lumiro_fuzz_replay(update_statement SOURCES update_statement_path.cpp DEPS lumiro_platform_os)
endif()
