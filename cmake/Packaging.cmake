# The Debian package: `cpack -G DEB` in a build folder makes tessaril_<version>_<arch>.deb
# from the install() rules, with the library dependencies worked out by dpkg-shlibdeps.

# Debian keeps a package's licence as /usr/share/doc/<package>/copyright.
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/tessaril
        RENAME copyright)

# The program's man page sits with its desktop files; installed compressed, as Debian asks.
if(TESSARIL_GUI)
    set(tessaril_man_page ${CMAKE_BINARY_DIR}/tessaril.1.gz)
    add_custom_command(OUTPUT ${tessaril_man_page}
        COMMAND gzip -9 -n -c ${PROJECT_SOURCE_DIR}/desktop/tessaril.1 > ${tessaril_man_page}
        DEPENDS ${PROJECT_SOURCE_DIR}/desktop/tessaril.1 VERBATIM)
    add_custom_target(tessaril-man ALL DEPENDS ${tessaril_man_page})
    install(FILES ${tessaril_man_page} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endif()

# The package's changelog, in Debian's format: a native package keeps it as changelog.gz.
set(tessaril_changelog ${CMAKE_BINARY_DIR}/changelog)
file(CONFIGURE OUTPUT ${tessaril_changelog} @ONLY CONTENT
"tessaril (@PROJECT_VERSION@) unstable; urgency=medium

  * Any input, any output (what it plays) or one playing program can be
    picked from the window's context menu; the choice is kept for the next
    start and named in the window and in the mixers. New options:
    --list-sources, --source NAME, --playback, --version.
  * A device picked that is not there, or a program that plays nothing, is
    said over the meters and never replaced by another; recording starts by
    itself once it is back.
  * A notice over the meters says why nothing is heard.
  * tessaril-analyze --live prints the levels as they are recorded.
  * Nothing is drawn and no meter ticks while the window is out of sight.

 -- The Tessaril developers <tessaril@users.noreply.github.com>  Fri, 18 Dec 2026 12:00:00 +0000

tessaril (0.1.0) unstable; urgency=medium

  * First release: the live display of twenty band levels with its meters
    and logs, following the sound server's default input.
  * tessaril-analyze: the same levels for sound files at any sample rate;
    damaged files are errors, output ends with whole lines.

 -- The Tessaril developers <tessaril@users.noreply.github.com>  Thu, 01 Jan 2026 12:00:00 +0000
")
add_custom_command(OUTPUT ${tessaril_changelog}.gz
    COMMAND gzip -9 -n -c ${tessaril_changelog} > ${tessaril_changelog}.gz
    DEPENDS ${tessaril_changelog} VERBATIM)
add_custom_target(tessaril-changelog ALL DEPENDS ${tessaril_changelog}.gz)
install(FILES ${tessaril_changelog}.gz DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/tessaril)

set(CPACK_PACKAGE_NAME tessaril)
set(CPACK_PACKAGE_VENDOR "The Tessaril developers")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "live sound spectrum display in twenty bands")
# Each line within 80 columns, as Debian's policy asks of a package description.
set(CPACK_PACKAGE_DESCRIPTION
    "Tessaril listens to the default sound input and shows the strength of twenty
fixed frequency bands from 64 Hz to 16 kHz, each as a moving level meter and as
a log of the exact level of every 100 ms block. The package also holds
tessaril-analyze, which computes the same band levels for sound files.")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_PACKAGE_MAINTAINER "The Tessaril developers <tessaril@users.noreply.github.com>")
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Qt Multimedia reaches the sound server through libpulse, loaded at run time; Qt's
# Wayland platform plugin lets the window open on a Wayland desktop without X.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "pulseaudio | pipewire-pulse, qt6-wayland")

include(CPack)
