# Fuzzing the dialog template text form. Included by this folder's CMakeLists.txt; the same
# LUMIRO_FUZZ switch as the answer path.
if(LUMIRO_FUZZ)
  file(GLOB core_sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/platform/core/*.cpp)
  add_library(lumiro_core_fuzz STATIC ${core_sources})
  target_include_directories(lumiro_core_fuzz PUBLIC ${PROJECT_SOURCE_DIR})
  target_compile_options(lumiro_core_fuzz PRIVATE ${LUMIRO_WARNINGS} -fsanitize=fuzzer-no-link ${fuzz_sanitizers})
  target_link_libraries(lumiro_core_fuzz PUBLIC Threads::Threads)

  lumiro_fuzz_program(dialog_template SOURCES dialog_template_path.cpp LIBS lumiro_core_fuzz)
else()
  lumiro_fuzz_replay(dialog_template SOURCES dialog_template_path.cpp DEPS lumiro_platform_core)
endif()
