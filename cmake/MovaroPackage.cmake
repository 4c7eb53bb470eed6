# The Debian package, made by `cpack -G DEB` from what `cmake --install` lays out (see
# scripts/package.sh, which configures a Release build with prefix /usr for it).

set(MOVARO_MAINTAINER "The Movaro developers <movaro@example.org>"
    CACHE STRING "Maintainer named in the Debian package and its changelog")

# Debian wants a changelog in the package's documents; the version is the project's own
# (a native package), dated by SOURCE_DATE_EPOCH when set so that builds repeat.
string(TIMESTAMP MOVARO_CHANGELOG_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
set(movaro_changelog ${CMAKE_BINARY_DIR}/package/changelog)
file(WRITE ${movaro_changelog}.in
     "movaro (@PROJECT_VERSION@) unstable; urgency=medium\n\n"
     "  * Movaro @PROJECT_VERSION@.\n\n"
     " -- @MOVARO_MAINTAINER@  @MOVARO_CHANGELOG_DATE@\n")
configure_file(${movaro_changelog}.in ${movaro_changelog} @ONLY)
add_custom_command(OUTPUT ${movaro_changelog}.gz
                   COMMAND gzip -9nkf ${movaro_changelog}
                   DEPENDS ${movaro_changelog})
add_custom_target(movaro_changelog ALL DEPENDS ${movaro_changelog}.gz)
install(FILES ${movaro_changelog}.gz DESTINATION share/doc/movaro)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME movaro)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PACKAGE_CONTACT ${MOVARO_MAINTAINER})
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "convert Flash Video (FLV) files into MP4 files for iPod players")
# The extended description, one line of the package's control file each.
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
       "Movaro turns Flash Video files into MP4 files that play on Apple iPod players."
       "Build a list of files, pick a profile with video and audio quality levels and a"
       "destination folder, trim, crop, letterbox or change the volume of each file,"
       "preview a source, and convert the whole list with a progress bar and a status"
       "per file. The same conversions run from the command line without a display"
       "(movaro --convert).")

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION video)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Libraries are found by dpkg-shlibdeps; listed by hand are only what is loaded or started at
# run time: Qt's display plugins and the desktop's opener of folders and web pages.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins, xdg-utils")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "parallel, openssh-client")
if(MOVARO_SITE_URL)
    set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${MOVARO_SITE_URL})
endif()

include(CPack)
