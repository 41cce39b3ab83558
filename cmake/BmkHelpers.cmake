# Shared helpers for the project's targets.

set(BMK_WARNINGS -Wall -Wextra -Wno-unused-parameter -Wno-missing-field-initializers)

# Flags for code that must reproduce the console's floating-point results.
set(BMK_STRICT_FP -ffp-contract=off -fno-fast-math -fno-unsafe-math-optimizations)

# bmk_glob(<var> <dir>...) collects the C++ sources under the given folders.
function(bmk_glob out)
  set(result)
  foreach(d ${ARGN})
    file(GLOB_RECURSE found CONFIGURE_DEPENDS ${d}/*.cpp ${d}/*.c)
    list(APPEND result ${found})
  endforeach()
  set(${out} ${result} PARENT_SCOPE)
endfunction()

# bmk_add_test_area(<name> DIRS <dir>... LIBS <lib>...)
# One test executable per area, its tests discovered by ctest.
function(bmk_add_test_area name)
  cmake_parse_arguments(A "" "" "DIRS;LIBS" ${ARGN})
  bmk_glob(srcs ${A_DIRS})
  if(NOT srcs)
    return()
  endif()
  add_executable(test_${name} ${srcs})
  target_compile_options(test_${name} PRIVATE ${BMK_WARNINGS})
  target_link_libraries(test_${name} PRIVATE bmk_testkit ${A_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  gtest_discover_tests(test_${name}
    DISCOVERY_TIMEOUT 60
    PROPERTIES TIMEOUT 300 LABELS ${name})
endfunction()
