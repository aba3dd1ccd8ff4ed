# Fuzzing the picture decoders (GIF, BMP, JPEG, PNG, ICO) and the picture loader. Included by this
# folder's CMakeLists.txt; the same LUMIRO_FUZZ switch as the answer path.
if(LUMIRO_FUZZ)
  # The drawing layer again, with coverage for the fuzzer and the sanitizers. Its libraries' imported
  # targets belong to platform/gdi's folder, so they are found again here.
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(LUMIRO_FREETYPE REQUIRED IMPORTED_TARGET freetype2)
  pkg_check_modules(LUMIRO_FONTCONFIG REQUIRED IMPORTED_TARGET fontconfig)
  find_package(PNG REQUIRED)
  find_package(GIF REQUIRED)
  find_package(JPEG REQUIRED)
  file(GLOB gdi_sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/platform/gdi/*.cpp)
  add_library(lumiro_gdi_fuzz STATIC ${gdi_sources})
  target_include_directories(lumiro_gdi_fuzz PUBLIC ${PROJECT_SOURCE_DIR})
  target_compile_options(lumiro_gdi_fuzz PRIVATE ${LUMIRO_WARNINGS} -fsanitize=fuzzer-no-link ${fuzz_sanitizers})
  get_target_property(gdi_dependencies lumiro_platform_gdi INTERFACE_LINK_LIBRARIES)
  target_link_libraries(lumiro_gdi_fuzz PUBLIC ${gdi_dependencies})

  add_executable(fuzz_picture fuzz_picture.cpp picture_path.cpp)
  target_compile_options(fuzz_picture PRIVATE ${LUMIRO_WARNINGS} -fsanitize=fuzzer ${fuzz_sanitizers})
  target_link_options(fuzz_picture PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_libraries(fuzz_picture PRIVATE lumiro_gdi_fuzz)
  add_dependencies(fuzz_targets fuzz_picture)
else()
  lumiro_test(test_fuzz_picture_corpus SOURCES replay_picture_corpus.cpp picture_path.cpp DEPS lumiro_platform_gdi)
  target_compile_definitions(test_fuzz_picture_corpus PRIVATE LUMIRO_FUZZ_CORPUS="${LUMIRO_FUZZ_CORPUS}")
endif()
