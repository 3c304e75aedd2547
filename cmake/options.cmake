# What a configure can choose: build number, sanitizers, fuzzing, benchmarks,
# whether a warning fails the build, and link-time optimisation.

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
# Link-time optimisation of the Release build with GCC; the sanitizer and
# fuzz builds never have it.
option(MIXCONTROL_LTO "Optimise the Release build at link time (GCC)" ON)
# How many jobs one link's optimisation runs (-flto=N); auto takes every
# core. Lower it on a machine others share, as JOBS for the compiles.
set(MIXCONTROL_LTO_JOBS "auto" CACHE STRING "Parallel jobs of one link-time optimisation")
