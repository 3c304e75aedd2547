# What a configure can choose: build number, sanitizers, fuzzing, benchmarks,
# and whether a warning fails the build.

# The build number shown beside the version; set it when configuring a release.
set(MIXCONTROL_BUILD_NUMBER "1" CACHE STRING "Build number reported by the package information")
# address,undefined or thread; empty for a normal build.
set(MIXCONTROL_SANITIZE "" CACHE STRING "Sanitizers to build with")
option(MIXCONTROL_BENCHMARKS "Build the benchmarks" ON)
# The libFuzzer targets in fuzz/ (./dev fuzz); clang only.
option(MIXCONTROL_FUZZ "Build the fuzz targets (needs clang)" OFF)
# CI turns this on, so that a new warning fails there rather than scrolling
# past; off by default, as another compiler may warn about what this one
# does not.
option(MIXCONTROL_WERROR "Treat compiler warnings as errors" OFF)
