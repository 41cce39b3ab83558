# Shared helpers for the project's targets.

set(BMK_WARNINGS -Wall -Wextra -Wno-unused-parameter -Wno-missing-field-initializers)

# Flags for code that must reproduce the console's floating-point results.
set(BMK_STRICT_FP -ffp-contract=off -fno-fast-math -fno-unsafe-math-optimizations)

# Flags for code that must reproduce the console's integer results: signed sums, differences
# and products wrap to their width as the processor's do, where an overflow would otherwise
# be undefined and a compiler may turn "a - b >= 0" into "a >= b". (UBSan's signed-overflow
# check does not apply to code built with it.)
set(BMK_CONSOLE_INT -fwrapv)

# bmk_glob(<var> <dir>...) collects the C++ sources under the given folders.
function(bmk_glob out)
  set(result)
  foreach(d ${ARGN})
    file(GLOB_RECURSE found CONFIGURE_DEPENDS ${d}/*.cpp ${d}/*.c)
    list(APPEND result ${found})
  endforeach()
  set(${out} ${result} PARENT_SCOPE)
endfunction()

# With BMK_TEST_SHARDS set to N (the sanitizer builds), each test executable is registered as
# N ctest tests, each running one gtest shard of the executable's tests in one process: a
# sanitizer build's executables take most of a second to start, which per-test processes would
# pay thousands of times. Left at 0, every test is its own ctest test.
set(BMK_TEST_SHARDS 0 CACHE STRING "Run each test executable as this many gtest shards (0: one ctest test per test)")

# bmk_register_tests(<target> LABEL <label> TIMEOUT <seconds> [COST <cost>] [NO_SHARDS]
#                    [ENV <name>=<value>...] [RESOURCE <groups>])
# Registers a test executable's tests with ctest. NO_SHARDS keeps one ctest test per test
# even in a sharded build (tests that each take long, run first by their cost). ENV sets
# environment variables for every test of the executable. RESOURCE gives every test of the
# executable ctest resource groups (say "program:1"; the slots are in the build's
# resource spec, below).
function(bmk_register_tests target)
  cmake_parse_arguments(A "NO_SHARDS" "LABEL;TIMEOUT;COST;RESOURCE" "ENV" ${ARGN})
  if(NOT A_COST)
    set(A_COST 0)
  endif()
  set(resource)
  if(A_RESOURCE)
    set(resource RESOURCE_GROUPS ${A_RESOURCE})
  endif()
  if(BMK_TEST_SHARDS GREATER 0 AND NOT A_NO_SHARDS)
    math(EXPR last "${BMK_TEST_SHARDS} - 1")
    foreach(i RANGE ${last})
      add_test(NAME ${target}.shard${i} COMMAND ${target} WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
      set_tests_properties(${target}.shard${i} PROPERTIES
        ENVIRONMENT "GTEST_TOTAL_SHARDS=${BMK_TEST_SHARDS};GTEST_SHARD_INDEX=${i};${A_ENV}"
        TIMEOUT ${A_TIMEOUT} LABELS ${A_LABEL} COST ${A_COST} ${resource})
    endforeach()
  elseif(A_ENV)
    gtest_discover_tests(${target}
      DISCOVERY_TIMEOUT 60
      PROPERTIES TIMEOUT ${A_TIMEOUT} LABELS ${A_LABEL} COST ${A_COST} ENVIRONMENT "${A_ENV}" ${resource})
  else()
    gtest_discover_tests(${target}
      DISCOVERY_TIMEOUT 60
      PROPERTIES TIMEOUT ${A_TIMEOUT} LABELS ${A_LABEL} COST ${A_COST} ${resource})
  endif()
endfunction()

# bmk_add_test_area(<name> DIRS <dir>... LIBS <lib>... [COST <cost>] [NO_SHARDS] [ENV <name>=<value>...])
# One test executable per area, its tests registered with ctest (COST and NO_SHARDS as for
# bmk_register_tests).
function(bmk_add_test_area name)
  cmake_parse_arguments(A "NO_SHARDS" "COST" "DIRS;LIBS;ENV" ${ARGN})
  bmk_glob(srcs ${A_DIRS})
  if(NOT srcs)
    return()
  endif()
  add_executable(test_${name} ${srcs})
  target_compile_options(test_${name} PRIVATE ${BMK_WARNINGS})
  target_link_libraries(test_${name} PRIVATE bmk_testkit ${A_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  set(extra)
  if(A_NO_SHARDS)
    list(APPEND extra NO_SHARDS)
  endif()
  if(A_COST)
    list(APPEND extra COST ${A_COST})
  endif()
  if(A_ENV)
    list(APPEND extra ENV ${A_ENV})
  endif()
  bmk_register_tests(test_${name} LABEL ${name} TIMEOUT 300 ${extra})
endfunction()
