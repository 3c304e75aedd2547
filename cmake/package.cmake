# The Debian packages, made by CPack from the install rules (./dev package):
# mixcontrol from the component `app`, mixcontrol-sim from `sim`.

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME mixcontrol)
set(CPACK_PACKAGE_VENDOR "Mix Control developers")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# Binaries go in without their symbols; a package of a debug build is of no
# use to a user and Debian's checks refuse unstripped binaries.
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_CONTACT "Mix Control developers <packages@mixcontrol.org>")

set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL app sim)
# Packages named mixcontrol_1.0.0-1_amd64.deb, as Debian names them.
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE ${MIXCONTROL_PACKAGE_RELEASE})
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CPACK_PACKAGE_CONTACT}")
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SOURCE mixcontrol)
# Depends from the libraries the binaries link, as dpkg-shlibdeps finds
# them; the plug-ins are the package's own and found through the RPATH.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)

set(CPACK_DEBIAN_APP_PACKAGE_NAME mixcontrol)
set(CPACK_DEBIAN_APP_PACKAGE_SECTION sound)
# Qt's Wayland platform: without it a Wayland desktop runs the program
# through XWayland, blurred at fractional scale factors. Recommended, not
# required: the program runs on X11 without it.
set(CPACK_DEBIAN_APP_PACKAGE_RECOMMENDS qt6-wayland)
set(CPACK_DEBIAN_APP_DESCRIPTION "mixer control for the KR-7 and KR-9 USB audio interfaces
A desktop control panel for the internal mixer of the KR-7 USB audio
interface and its larger sibling, the KR-9. It finds the interface among
the computer's MIDI ports (ALSA sequencer or JACK), reads every setting of
its mixer and shows them in one window: direct monitor and streaming
levels and pans, loopback and the music or streaming mode, with live
waveforms and level meters. Every change is sent to the
interface at once.
.
Mixer setups can be saved to files and loaded back, and kept as named
presets.")

set(CPACK_DEBIAN_SIM_PACKAGE_NAME mixcontrol-sim)
set(CPACK_DEBIAN_SIM_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_SIM_DESCRIPTION "simulated KR-7 and KR-9 audio interface for testing mixcontrol
kr-sim plays the mix-control side of a KR-7 or KR-9 USB audio interface on
the ALSA sequencer or JACK: it answers the handshake, reports its settings,
stores the changes it is sent and produces level data, and can misbehave
on purpose. It lets mixcontrol be run, shown and tested without the
hardware.
.
This package is for developers and testers; users of the interface need
only the package mixcontrol.")

include(CPack)
