# The Debian package (scripts/package runs `cpack -G DEB` in its own tree).
# It installs under /usr, where the program finds its data in
# share/lumidraw (the installed layout). Qt's SQLite driver and xcb platform
# plugin are loaded at run time, so dpkg-shlibdeps cannot see them.
set(CPACK_PACKAGE_NAME lumidraw)
set(CPACK_PACKAGE_VENDOR "Lumidraw")
set(CPACK_PACKAGE_CONTACT "Lumidraw maintainers <maintainers@lumidraw.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "draw and annotate over any application while presenting")
set(CPACK_PACKAGE_DESCRIPTION "Lumidraw lays a transparent layer over every monitor so that a presenter
can draw, highlight and write over whatever is on screen without interrupting
the application underneath: pen and highlighter with tablet pressure, shapes,
text, eraser and select, presentation effects, screenshots with the ink burned
in, screen recording with microphone audio, a stopwatch and a teleprompter.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://github.com/lumidraw/lumidraw")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "ffmpeg, libqt6sql6-sqlite, qt6-qpa-plugins")
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
include(CPack)
