# Debian packages only (./dev installs them); nothing is downloaded here.

find_package(Qt6 6.4 REQUIRED COMPONENTS Core Gui Widgets DBus Test)
find_package(GTest REQUIRED)
find_package(PkgConfig REQUIRED)
pkg_check_modules(ALSA REQUIRED IMPORTED_TARGET alsa)
pkg_check_modules(JACK REQUIRED IMPORTED_TARGET jack)
find_package(Threads REQUIRED)
if(MIXCONTROL_BENCHMARKS)
  find_package(benchmark REQUIRED)
endif()
