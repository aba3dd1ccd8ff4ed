# Helpers shared by every folder: our warning set, sanitizers, libraries and test executables.

if(LUMIRO_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()

find_package(Threads REQUIRED)

# Warnings apply to our own code only (third-party headers come in as SYSTEM).
set(LUMIRO_WARNINGS -Wall -Wextra -Werror -Wno-missing-field-initializers)

# lumiro_add_subfolders(): adds, in name order, every subfolder of the calling folder that has a
# CMakeLists.txt, so that a new folder needs no edit of its parent.
function(lumiro_add_subfolders)
  file(GLOB children LIST_DIRECTORIES true RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/*)
  list(SORT children)
  foreach(child ${children})
    if(IS_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/${child} AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${child}/CMakeLists.txt)
      add_subdirectory(${child})
    endif()
  endforeach()
endfunction()

# lumiro_library(NAME [DEPS targets...] [EXCLUDE files...] [SOURCES more files...]): a static library
# from every .cpp in the calling folder except the EXCLUDE ones (for example a program's main.cpp).
function(lumiro_library name)
  cmake_parse_arguments(ARG "" "" "DEPS;SOURCES;EXCLUDE" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  foreach(ex ${ARG_EXCLUDE})
    list(REMOVE_ITEM srcs ${CMAKE_CURRENT_SOURCE_DIR}/${ex})
  endforeach()
  if(NOT srcs AND NOT ARG_SOURCES)
    # A folder whose sources have not arrived yet: an interface library that only passes its
    # dependencies on.
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${ARG_DEPS} Threads::Threads)
    return()
  endif()
  add_library(${name} STATIC ${srcs} ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_compile_options(${name} PRIVATE ${LUMIRO_WARNINGS})
  target_link_libraries(${name} PUBLIC ${ARG_DEPS} Threads::Threads)
endfunction()

# lumiro_test(NAME SOURCES files... DEPS targets... [LABELS labels...] [SERIAL]): one GoogleTest
# executable registered test by test with CTest.
include(GoogleTest)
if(LUMIRO_TESTS)
  find_package(GTest REQUIRED)
  # Every test program's main(): it turns the lab-only catch on (link/lab_guard.h) before any test runs.
  add_library(lumiro_test_main STATIC ${PROJECT_SOURCE_DIR}/tests/test_main.cpp)
  target_include_directories(lumiro_test_main PRIVATE ${PROJECT_SOURCE_DIR})
  target_compile_options(lumiro_test_main PRIVATE ${LUMIRO_WARNINGS})
  target_link_libraries(lumiro_test_main PUBLIC GTest::gtest lumiro_platform_os)
endif()
function(lumiro_test name)
  cmake_parse_arguments(ARG "SERIAL" "TIMEOUT" "SOURCES;DEPS;LABELS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  target_compile_options(${name} PRIVATE ${LUMIRO_WARNINGS})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} lumiro_test_main GTest::gtest GTest::gmock Threads::Threads)
  # No test may open a capture device outside the network lab (link/lab_guard.h): the test main
  # turns the catch on whoever starts the program; CTest says the same.
  set(props ENVIRONMENT "LUMIRO_LAB_ONLY=1")
  if(ARG_SERIAL)
    list(APPEND props RUN_SERIAL TRUE)
  endif()
  if(ARG_TIMEOUT)
    list(APPEND props TIMEOUT ${ARG_TIMEOUT})
  else()
    list(APPEND props TIMEOUT 300)
  endif()
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
    PROPERTIES ${props})
  if(ARG_LABELS)
    # gtest_discover_tests reads PROPERTIES as one flat list of name-value pairs, so a second label
    # would become a property's name and push every property after it out of place. The labels are
    # set by a script of their own that CTest reads after the discovered tests (their list is
    # ${name}_TESTS then).
    set(label_script "${CMAKE_CURRENT_BINARY_DIR}/${name}_labels.cmake")
    file(WRITE "${label_script}"
      "foreach(test IN LISTS ${name}_TESTS)\n"
      "  set_tests_properties(\"\${test}\" PROPERTIES LABELS \"${ARG_LABELS}\")\n"
      "endforeach()\n")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${label_script}")
  endif()
endfunction()
