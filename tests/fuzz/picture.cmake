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

  lumiro_fuzz_program(picture SOURCES picture_path.cpp LIBS lumiro_gdi_fuzz)
else()
  lumiro_fuzz_replay(picture SOURCES picture_path.cpp DEPS lumiro_platform_gdi)
endif()
