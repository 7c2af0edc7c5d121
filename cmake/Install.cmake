# Installation layout (`cmake --install`) and the Debian package (`cpack -G DEB`).
#
# The installed targets, by name, in one place.
set(SUP_INSTALL_HOST suphost)            # the executable
set(SUP_INSTALL_LIBRARIES framework_core framework_data framework_reports framework_ui) # shared libraries the host and the packages link
set(SUP_INSTALL_PACKAGES PKG_SUP00300)   # screen packages, loaded at run time

# Layout under the prefix. The host finds the packages and the reports relative to its own folder
# (HostSettings.cpp: ../lib/suphost/packages, ../share/suphost/reports), so an installation works
# wherever it is unpacked; the system configuration goes to /etc for the prefix /usr, else <prefix>/etc.
set(SUP_INSTALL_BINDIR bin)
set(SUP_INSTALL_LIBDIR lib/suphost)
set(SUP_INSTALL_PACKAGEDIR lib/suphost/packages)
set(SUP_INSTALL_DATADIR share/suphost)
set(SUP_ICON_SIZES 16 24 32 48 64 128 256)

# The build is done before installing: `cmake --install` and cpack never rebuild the tree.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)

set_target_properties(${SUP_INSTALL_HOST} PROPERTIES INSTALL_RPATH "$ORIGIN/../${SUP_INSTALL_LIBDIR}")
set_target_properties(${SUP_INSTALL_LIBRARIES} PROPERTIES INSTALL_RPATH "$ORIGIN")
set_target_properties(${SUP_INSTALL_PACKAGES} PROPERTIES INSTALL_RPATH "$ORIGIN/..")

install(TARGETS ${SUP_INSTALL_HOST} RUNTIME DESTINATION ${SUP_INSTALL_BINDIR})
install(TARGETS ${SUP_INSTALL_LIBRARIES} LIBRARY DESTINATION ${SUP_INSTALL_LIBDIR} NAMELINK_SKIP)
install(TARGETS ${SUP_INSTALL_PACKAGES} LIBRARY DESTINATION ${SUP_INSTALL_PACKAGEDIR})
install(DIRECTORY ${SUP_SOURCE_DIR}/reports/ DESTINATION ${SUP_INSTALL_DATADIR}/reports
  FILES_MATCHING PATTERN "*.xml")
# Schema scripts of each database (create and migrate).
install(DIRECTORY ${SUP_SOURCE_DIR}/db/ DESTINATION ${SUP_INSTALL_DATADIR}/db FILES_MATCHING PATTERN "*.sql"
  PATTERN demo EXCLUDE)
install(FILES ${SUP_SOURCE_DIR}/dist/suphost.desktop DESTINATION share/applications)
install(FILES ${SUP_SOURCE_DIR}/dist/suphost.svg DESTINATION share/icons/hicolor/scalable/apps)
install(FILES ${SUP_SOURCE_DIR}/docs/guia-do-usuario.md ${SUP_GUIDE_IMAGES} ${SUP_SOURCE_DIR}/README.md
  DESTINATION share/doc/suphost)
# The help viewer reads the guide, its pictures and its table of screen sections from the data folder.
install(FILES ${SUP_SOURCE_DIR}/docs/guia-do-usuario.md ${SUP_GUIDE_IMAGES} ${SUP_SOURCE_DIR}/docs/ajuda.ini
  DESTINATION ${SUP_INSTALL_DATADIR}/doc)

# Icon pictures and the compressed man page are made at build time, in the installed layout under the
# build folder (the host in bin/ takes its window icon from ../share/icons).
set(sup_share ${CMAKE_BINARY_DIR}/share)
set(sup_made_files)
find_program(SUP_RSVG_CONVERT rsvg-convert)
if(SUP_RSVG_CONVERT)
  foreach(size ${SUP_ICON_SIZES})
    set(png ${sup_share}/icons/hicolor/${size}x${size}/apps/suphost.png)
    add_custom_command(OUTPUT ${png}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${sup_share}/icons/hicolor/${size}x${size}/apps
      COMMAND ${SUP_RSVG_CONVERT} -w ${size} -h ${size} -o ${png} ${SUP_SOURCE_DIR}/dist/suphost.svg
      DEPENDS ${SUP_SOURCE_DIR}/dist/suphost.svg VERBATIM)
    list(APPEND sup_made_files ${png})
    install(FILES ${png} DESTINATION share/icons/hicolor/${size}x${size}/apps)
  endforeach()
else()
  message(STATUS "rsvg-convert not found: the icon is installed as SVG only")
endif()
set(sup_man ${sup_share}/man/man1/suphost.1.gz)
add_custom_command(OUTPUT ${sup_man}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${sup_share}/man/man1
  COMMAND sh -c "gzip -9n -c \"$1\" > \"$2\"" _ ${SUP_SOURCE_DIR}/dist/suphost.1 ${sup_man}
  DEPENDS ${SUP_SOURCE_DIR}/dist/suphost.1 VERBATIM)
list(APPEND sup_made_files ${sup_man})
install(FILES ${sup_man} DESTINATION share/man/man1)
add_custom_target(suphost_desktop_files ALL DEPENDS ${sup_made_files})

# The default system configuration: its folder is chosen when installing, as the prefix is only known
# then (cpack installs for /usr).
install(CODE "set(sup_system_ini \"${SUP_SOURCE_DIR}/dist/suphost.ini\")")
install(CODE [[
  if(CMAKE_INSTALL_PREFIX STREQUAL "/usr")
    set(sup_etc /etc/suphost)
  else()
    set(sup_etc "${CMAKE_INSTALL_PREFIX}/etc/suphost")
  endif()
  file(INSTALL DESTINATION "${sup_etc}" TYPE FILE FILES "${sup_system_ini}")
]])

# Debian package.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME suphost)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Suprimentos")
set(CPACK_PACKAGE_CONTACT "Equipe Suprimentos <suprimentos@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Telas de compras do Suprimentos: Pedido de Coleta por Região")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# Installs for /usr with DESTDIR, so that the system configuration lands in /etc of the package.
set(CPACK_INSTALL_PREFIX /usr)
set(CPACK_SET_DESTDIR ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
# The libraries the binaries link come from dpkg-shlibdeps (ours in lib/suphost are found through their
# RUNPATH and the private folders); what the host only loads at run time is named here: the Qt SQL drivers
# of the three databases, the fonts the screens and the reports are laid out for, and Qt's own Portuguese
# texts (the file, print and message dialogs). The platform plugins (xcb, offscreen) come with libqt6gui6.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS usr/${SUP_INSTALL_LIBDIR})
set(CPACK_DEBIAN_PACKAGE_DEPENDS
  "libqt6sql6-sqlite, libqt6sql6-psql, libqt6sql6-ibase, fonts-liberation2, qt6-translations-l10n")
file(WRITE ${CMAKE_BINARY_DIR}/dist/conffiles "/etc/suphost/suphost.ini\n")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${CMAKE_BINARY_DIR}/dist/conffiles)
include(CPack)
