# Debian packages only (./dev installs them); nothing is downloaded here.

find_package(Qt6 6.4 REQUIRED COMPONENTS Core Gui Widgets DBus Test)
find_package(GTest REQUIRED)
find_package(PkgConfig REQUIRED)
pkg_check_modules(ALSA REQUIRED IMPORTED_TARGET alsa)
pkg_check_modules(JACK REQUIRED IMPORTED_TARGET jack)
# The launcher reads fontconfig's configuration ahead of Qt (launcher/font_config_warm_up.h).
pkg_check_modules(FONTCONFIG REQUIRED IMPORTED_TARGET fontconfig)
# The OSC remote control's message codec (launcher/osc/).
pkg_check_modules(LIBLO REQUIRED IMPORTED_TARGET liblo)
find_package(Threads REQUIRED)
if(MIXCONTROL_BENCHMARKS)
  find_package(benchmark REQUIRED)
endif()
