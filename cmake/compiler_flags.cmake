# Warnings, instrumentation and optimisation, for every target in the tree.

# The optimised builds. -O2 rather than CMake's -O3 for Release: -O3's
# unrolling and vectorising of the many small template functions makes the
# code larger without making any message faster, and all of that code is
# resident. With GCC, a Release build (the package's and the bench's) is
# optimised at link time as a whole (one copy of each template, calls
# across files inlined, what nothing calls dropped), and every function and
# object has a section of its own so that the linker drops the unreferenced
# ones the optimiser left. The static libraries are archived with gcc-ar
# and gcc-ranlib, which index the optimiser's objects. Together they keep
# the program's own resident code small (bench/README.md has its size).
string(REPLACE "-O3" "-O2" CMAKE_CXX_FLAGS_RELEASE "${CMAKE_CXX_FLAGS_RELEASE}")
if(MIXCONTROL_LTO AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND NOT MIXCONTROL_SANITIZE AND NOT MIXCONTROL_FUZZ)
  # Not RelWithDebInfo, the build of the tests and of every day: there a
  # link-time optimised link of a test program takes up to a minute.
  set(optimised $<CONFIG:Release>)
  add_compile_options($<${optimised}:-flto=${MIXCONTROL_LTO_JOBS}> $<${optimised}:-fno-fat-lto-objects>
    $<${optimised}:-ffunction-sections> $<${optimised}:-fdata-sections>)
  add_link_options($<${optimised}:-flto=${MIXCONTROL_LTO_JOBS}>
    $<${optimised}:-ffunction-sections> $<${optimised}:-fdata-sections> $<${optimised}:-Wl,--gc-sections>)
  set(CMAKE_AR ${CMAKE_CXX_COMPILER_AR})
  set(CMAKE_RANLIB ${CMAKE_CXX_COMPILER_RANLIB})
endif()

if(MIXCONTROL_SANITIZE)
  add_compile_options(-fsanitize=${MIXCONTROL_SANITIZE} -fno-omit-frame-pointer -fno-sanitize-recover=all)
  add_link_options(-fsanitize=${MIXCONTROL_SANITIZE})
endif()

# Everything the fuzzers link is built with coverage for the fuzzer and with
# address and undefined behaviour checks, every report fatal so that it
# counts as a finding.
if(MIXCONTROL_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "MIXCONTROL_FUZZ needs clang: configure with CC=clang CXX=clang++")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()

# -Wshadow: a local that hides another name is how a handler ends up
# writing the outer value it meant to leave alone.
add_compile_options(-Wall -Wextra -Wshadow -Wno-unused-parameter)
if(MIXCONTROL_WERROR)
  add_compile_options(-Werror)
  # GCC's may-be-uninitialized guess depends on what its optimiser inlined,
  # and in an optimised build it flags the storage inside std::variant
  # (the channels' Value) that no path reads before it is set. It stays a
  # warning; failing on it would fail on the compiler's version, not the code.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    add_compile_options(-Wno-error=maybe-uninitialized)
  endif()
endif()
