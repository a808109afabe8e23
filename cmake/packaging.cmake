# Install rules and the Debian package. Only the program is installed, with
# its desktop entry, icons, manual page and what the X screensaver daemon looks
# for: no tests, tools or benchmarks.
include(GNUInstallDirs)

# The icons are the program's own sun, cut out on transparency by the snapshot
# tool for a fixed seed (seed 5 gives a clean 280-pixel yellow sun, so every
# size is a reduction).
set(TIVORRA_ICON_SEED 5)
set(TIVORRA_ICON_SIZES 48 128 256)
set(icon_files)
foreach(size ${TIVORRA_ICON_SIZES})
    set(icon ${PROJECT_BINARY_DIR}/icons/${size}x${size}/tivorra.png)
    add_custom_command(OUTPUT ${icon}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/icons/${size}x${size}
        COMMAND snapshot --sprite sun ${size} ${icon} ${TIVORRA_ICON_SEED}
        DEPENDS snapshot
        COMMENT "Icon ${size}x${size} from the program's sun"
        VERBATIM)
    list(APPEND icon_files ${icon})
    install(FILES ${icon} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()

# The manual page, stamped with the version and compressed as Debian keeps them.
set(TIVORRA_MANUAL_DATE "2026-12-18")
configure_file(${PROJECT_SOURCE_DIR}/packaging/tivorra.6.in ${PROJECT_BINARY_DIR}/man/tivorra.6 @ONLY)
add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/man/tivorra.6.gz
    COMMAND gzip -9 -n -f -k ${PROJECT_BINARY_DIR}/man/tivorra.6
    DEPENDS ${PROJECT_BINARY_DIR}/man/tivorra.6
    COMMENT "Compressing the manual page"
    VERBATIM)

add_custom_target(tivorra_desktop_files ALL DEPENDS ${icon_files} ${PROJECT_BINARY_DIR}/man/tivorra.6.gz)

# Relocations resolved at start and then read-only, as Debian links its programs.
target_link_options(tivorra PRIVATE -Wl,-z,relro -Wl,-z,now)
install(TARGETS tivorra RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${PROJECT_SOURCE_DIR}/packaging/tivorra.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${PROJECT_BINARY_DIR}/man/tivorra.6.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)

# The X screensaver daemon runs programs from its own directory and describes
# their settings from its config directory: a relative link there to the program
# (so it moves with the prefix), and the description of the planet-count slider.
set(TIVORRA_SCREENSAVER_PROGRAMS_DIR ${CMAKE_INSTALL_LIBEXECDIR}/xscreensaver)
file(RELATIVE_PATH screensaver_link_target /${TIVORRA_SCREENSAVER_PROGRAMS_DIR} /${CMAKE_INSTALL_BINDIR}/tivorra)
file(MAKE_DIRECTORY ${PROJECT_BINARY_DIR}/screensaver)
file(CREATE_LINK ${screensaver_link_target} ${PROJECT_BINARY_DIR}/screensaver/tivorra SYMBOLIC)
install(FILES ${PROJECT_BINARY_DIR}/screensaver/tivorra DESTINATION ${TIVORRA_SCREENSAVER_PROGRAMS_DIR})
install(FILES ${PROJECT_SOURCE_DIR}/packaging/tivorra.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/xscreensaver/config)

# cpack -G DEB in the Release tree: tivorra_VERSION_ARCH.deb for /usr, runtime
# libraries found by dpkg-shlibdeps, the font named explicitly (it is looked up
# by name at run time, so no library dependency brings it in).
set(TIVORRA_PACKAGE_MAINTAINER "tivorra developers <tivorra@localhost>" CACHE STRING "Maintainer field of the .deb")
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tivorra)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "full-screen procedural solar-system generator")
# CPack puts the summary first and indents these lines under it.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Every start invents a new planetary system and shows it in motion until you
quit: a yellow or blue sun with a turning, shimmering surface and a soft
glow, up to twenty planets of eight kinds with generated names and
noise-painted surfaces on circular orbits, and a field of blinking background
stars under a faint grey haze. Zoom with the wheel or the minus and equals
keys, show the orbit rings with O, click a body to see its name and data.
It also runs as a screensaver in the X screensaver daemon.")
set(CPACK_PACKAGE_CONTACT ${TIVORRA_PACKAGE_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${TIVORRA_PACKAGE_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS fonts-liberation2)
# It runs as a screensaver where the daemon is installed, and stands alone without it.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS xscreensaver)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
# lintian still reports: no copyright file and no changelog (the project states
# no licence yet), the placeholder maintainer address, section games without a
# binary in /usr/games (the program stays in /usr/bin, on every PATH), and, as
# information only, an unstripped .comment section and no fortified functions.
include(CPack)
