# The Debian package: `cpack -G DEB` in a build folder (scripts/package does it).
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME pictavo)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Pictavo developers <pictavo@users.noreply.github.com>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "screenshot, recording and annotation tool for the tray")
set(CPACK_PACKAGE_DESCRIPTION
    "Pictavo lives in the system tray. It captures an area or the whole screen,
opens the picture in an annotation editor (arrows, shapes, pen, highlighter,
text, pixellating blur, numbered steps, check marks, crop), and copies, saves,
pins or uploads the result. It records the screen to MP4 with system audio or
to GIF, and reads text and QR codes from an area of the screen.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE https://github.com/pictavo/pictavo)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# Libraries come from what the program and its modules link; these are loaded by name instead:
# Tesseract's language data, Qt's readers for WebP and TIFF pictures to pin, and Qt's Wayland
# platform (without it Qt falls back to XWayland, which shows Pictavo none of the screen).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "tesseract-ocr-eng, tesseract-ocr-spa, qt6-image-formats-plugins, qt6-wayland")
# GNOME shows no tray icons without the AppIndicator extension; every other desktop here has a
# tray of its own and satisfies the recommendation already. Wayland desktops hand out screenshots
# through their portal (GNOME and KDE install theirs).
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS
    "gnome-shell-extension-appindicator | plasma-workspace | xfce4-panel | mate-panel | lxqt-panel | cinnamon | budgie-core | trayer | stalonetray, xdg-desktop-portal")
include(CPack)
