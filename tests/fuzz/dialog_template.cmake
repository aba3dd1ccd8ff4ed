# Fuzzing the dialog template text form. Included by this folder's CMakeLists.txt; the same
# LUMIRO_FUZZ switch as the answer path.
if(LUMIRO_FUZZ)
  file(GLOB core_sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/platform/core/*.cpp)
  add_library(lumiro_core_fuzz STATIC ${core_sources})
  target_include_directories(lumiro_core_fuzz PUBLIC ${PROJECT_SOURCE_DIR})
  target_compile_options(lumiro_core_fuzz PRIVATE ${LUMIRO_WARNINGS} -fsanitize=fuzzer-no-link ${fuzz_sanitizers})
  target_link_libraries(lumiro_core_fuzz PUBLIC Threads::Threads)

  add_executable(fuzz_dialog_template fuzz_dialog_template.cpp dialog_template_path.cpp)
  target_compile_options(fuzz_dialog_template PRIVATE ${LUMIRO_WARNINGS} -fsanitize=fuzzer ${fuzz_sanitizers})
  target_link_options(fuzz_dialog_template PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_libraries(fuzz_dialog_template PRIVATE lumiro_core_fuzz)
  add_dependencies(fuzz_targets fuzz_dialog_template)
else()
  lumiro_test(test_fuzz_dialog_template_corpus SOURCES replay_dialog_template_corpus.cpp dialog_template_path.cpp
    DEPS lumiro_platform_core)
  target_compile_definitions(test_fuzz_dialog_template_corpus PRIVATE LUMIRO_FUZZ_CORPUS="${LUMIRO_FUZZ_CORPUS}")
endif()
