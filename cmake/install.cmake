# Where `cmake --install` and the packages put the program, as a Linux
# desktop program is laid out: the binary on the path, its two plug-in
# libraries in a folder of its own, the desktop entry, the icons, the
# AppStream metadata, the bus interface, the man page and the licences.
#
# Two components: `app` is what a user installs (the package mixcontrol);
# `sim`, the simulated interface kr-sim, is a developer's and a tester's
# tool and goes only where asked for (`cmake --install build --component sim`,
# the package mixcontrol-sim), never into every user's bin.

set(MIXCONTROL_APP_ID org.mixcontrol.MixControl)

# The date this version was released; the metadata's release, the man page
# and the package's changelog all carry it. Change it with the version.
set(MIXCONTROL_RELEASE_DATE 2026-12-18)
# The packaging's own revision of this version (the 1 of 1.0.0-1): the
# package's version and its changelog's first entry.
set(MIXCONTROL_PACKAGE_RELEASE 1)

# The program's own licence, as an SPDX expression: the AppStream metadata
# and the package's copyright file name it. No licence has been chosen for
# the program's code yet; until one is, the packages say so rather than
# grant what nobody has granted.
set(MIXCONTROL_LICENSE LicenseRef-proprietary)

# The plug-ins are loaded only by this program, so they stay out of the
# system's library folders, where their unversioned names could clash and
# the dynamic linker would offer them to everyone. The folder has no
# architecture in its name: nothing but the program looks into it.
set(MIXCONTROL_INSTALL_PLUGINDIR lib/mixcontrol)

# The program finds its plug-ins relative to itself, so an unpacked package
# (dpkg-deb -x) or another prefix runs as well as the installed one.
file(RELATIVE_PATH plugins_from_bin
  /${CMAKE_INSTALL_BINDIR} /${MIXCONTROL_INSTALL_PLUGINDIR})
set_target_properties(mixcontrol PROPERTIES INSTALL_RPATH "\$ORIGIN/${plugins_from_bin}")

# A shared library needs no execute bit; Debian's checks ask for 0644.
set(library_permissions OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)

install(TARGETS mixcontrol
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT app)
install(TARGETS device_link power_watch
  LIBRARY DESTINATION ${MIXCONTROL_INSTALL_PLUGINDIR} COMPONENT app
  PERMISSIONS ${library_permissions})
install(TARGETS kr-sim
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT sim EXCLUDE_FROM_ALL)

install(FILES ${CMAKE_SOURCE_DIR}/launcher/${MIXCONTROL_APP_ID}.desktop
  DESTINATION ${CMAKE_INSTALL_DATADIR}/applications COMPONENT app)
# The remote control's interface as scripts may rely on it (the object is
# tested against this very file).
install(FILES ${CMAKE_SOURCE_DIR}/launcher/org.mixcontrol.MixControl1.xml
  DESTINATION ${CMAKE_INSTALL_DATADIR}/dbus-1/interfaces COMPONENT app)
# The theme's folder as it is, so a size added by asset-gen is installed too.
install(DIRECTORY ${CMAKE_SOURCE_DIR}/assets/icons/hicolor
  DESTINATION ${CMAKE_INSTALL_DATADIR}/icons COMPONENT app
  FILES_MATCHING PATTERN "${MIXCONTROL_APP_ID}.png" PATTERN "${MIXCONTROL_APP_ID}.svg")

set(generated ${CMAKE_BINARY_DIR}/install)
configure_file(${CMAKE_SOURCE_DIR}/launcher/${MIXCONTROL_APP_ID}.metainfo.xml.in
  ${generated}/${MIXCONTROL_APP_ID}.metainfo.xml @ONLY)
install(FILES ${generated}/${MIXCONTROL_APP_ID}.metainfo.xml
  DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo COMPONENT app)

# The changelog's date is in the mail form (RFC 5322) Debian asks for.
execute_process(COMMAND date -u -R -d "${MIXCONTROL_RELEASE_DATE} 12:00:00"
  OUTPUT_VARIABLE MIXCONTROL_RELEASE_DATE_RFC5322 OUTPUT_STRIP_TRAILING_WHITESPACE
  COMMAND_ERROR_IS_FATAL ANY)

configure_file(${CMAKE_SOURCE_DIR}/launcher/mixcontrol.1.in ${generated}/mixcontrol.1 @ONLY)
configure_file(${CMAKE_SOURCE_DIR}/tools/kr_sim/kr-sim.1.in ${generated}/kr-sim.1 @ONLY)
configure_file(${CMAKE_SOURCE_DIR}/packaging/changelog.in ${generated}/changelog.Debian @ONLY)

# Man pages and the changelog are installed compressed, without a name or a
# time in the gzip header, so two builds of one version give the same bytes.
function(mix_gzip target)
  set(outputs)
  foreach(file IN LISTS ARGN)
    add_custom_command(OUTPUT ${generated}/${file}.gz
      COMMAND gzip -9n -c ${generated}/${file} > ${generated}/${file}.gz
      DEPENDS ${generated}/${file} VERBATIM)
    list(APPEND outputs ${generated}/${file}.gz)
  endforeach()
  add_custom_target(${target} ALL DEPENDS ${outputs})
endfunction()
mix_gzip(mixcontrol-install-files mixcontrol.1 kr-sim.1 changelog.Debian)

install(FILES ${generated}/mixcontrol.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT app)
install(FILES ${generated}/kr-sim.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT sim EXCLUDE_FROM_ALL)

# Each package's documentation folder: the copyright file (which holds the
# font's licence: the font is built into the program), the changelog, and
# the font's own notice and licence as the font's authors ship them.
foreach(component_package IN ITEMS "app;mixcontrol" "sim;mixcontrol-sim")
  list(GET component_package 0 component)
  list(GET component_package 1 package)
  set(exclude)
  if(component STREQUAL "sim")
    set(exclude EXCLUDE_FROM_ALL)
  endif()
  set(docdir ${CMAKE_INSTALL_DATAROOTDIR}/doc/${package})
  install(FILES ${CMAKE_SOURCE_DIR}/packaging/copyright
    DESTINATION ${docdir} COMPONENT ${component} ${exclude})
  install(FILES ${generated}/changelog.Debian.gz
    DESTINATION ${docdir} COMPONENT ${component} ${exclude})
endforeach()
install(FILES ${CMAKE_SOURCE_DIR}/assets/fonts/GUST-FONT-LICENSE.txt
  ${CMAKE_SOURCE_DIR}/assets/fonts/README-TeX-Gyre-Heros.txt
  DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/mixcontrol/fonts COMPONENT app)

# Every long option the man page names must be one `mixcontrol --help`
# lists, and every one it lists must be in the page.
add_test(NAME man_page_options
  COMMAND bash ${CMAKE_SOURCE_DIR}/tests/package/man_page_options.sh
    $<TARGET_FILE:mixcontrol> ${CMAKE_SOURCE_DIR}/launcher/mixcontrol.1.in)
set_tests_properties(man_page_options PROPERTIES
  LABELS package ENVIRONMENT "QT_QPA_PLATFORM=offscreen" TIMEOUT 30)

include(${CMAKE_SOURCE_DIR}/cmake/package.cmake)
