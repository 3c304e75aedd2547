# Warnings and instrumentation, for every target in the tree.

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
