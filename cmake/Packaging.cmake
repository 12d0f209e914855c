# The Debian package: `cpack -G DEB` in a build folder makes tessaril_<version>_<arch>.deb
# from the install() rules, with the library dependencies worked out by dpkg-shlibdeps.

# Debian keeps a package's licence as /usr/share/doc/<package>/copyright.
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/tessaril
        RENAME copyright)

set(CPACK_PACKAGE_NAME tessaril)
set(CPACK_PACKAGE_VENDOR "The Tessaril developers")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "live sound spectrum display in twenty bands")
set(CPACK_PACKAGE_DESCRIPTION
    "Tessaril listens to the default sound input and shows the strength of twenty fixed
frequency bands from 64 Hz to 16 kHz, each as a moving level meter and as a log of the
exact level of every 100 ms block. The package also holds tessaril-analyze, which computes
the same band levels for sound files.")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_PACKAGE_MAINTAINER "The Tessaril developers <tessaril@users.noreply.github.com>")
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Qt Multimedia reaches the sound server through libpulse, loaded at run time.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "pulseaudio | pipewire-pulse")

include(CPack)
