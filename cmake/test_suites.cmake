# One test program per folder under tests/, named <folder>_tests; its tests
# carry the folder's name as their ctest label (.ci/run selects by it).
#   mix_test_suite(<folder> SOURCES <files...> LIBS <targets...> [ENV <VAR=value>])
# Called from tests/<folder>/CMakeLists.txt, which lists the suite's sources.
function(mix_test_suite name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS;ENV" ${ARGN})
  if(NOT T_SOURCES)
    message(FATAL_ERROR "mix_test_suite(${name}): no SOURCES listed")
  endif()
  add_executable(${name}_tests ${T_SOURCES})
  target_link_libraries(${name}_tests PRIVATE ${T_LIBS} mix_test_support GTest::gmock GTest::gtest_main)
  target_include_directories(${name}_tests PRIVATE ${CMAKE_SOURCE_DIR}/tests)
  # Where the reference pictures live.
  target_compile_definitions(${name}_tests PRIVATE MIXCONTROL_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
  if(T_ENV)
    # Test discovery passes one variable only; others go in as definitions.
    gtest_discover_tests(${name}_tests DISCOVERY_TIMEOUT 60 PROPERTIES LABELS ${name} ENVIRONMENT "${T_ENV}")
  else()
    gtest_discover_tests(${name}_tests DISCOVERY_TIMEOUT 60 PROPERTIES LABELS ${name})
  endif()
endfunction()
