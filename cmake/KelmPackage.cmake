# Installs what a desktop package holds beside the programs, and sets up CPack
# to build a Debian package from it (scripts/package).
include(GNUInstallDirs)

set(_pkg ${PROJECT_SOURCE_DIR}/packaging)
set(_gen ${PROJECT_BINARY_DIR}/packaging)
file(MAKE_DIRECTORY ${_gen})

foreach(_size 16 24 32 48 64 128)
  install(FILES ${_pkg}/icons/kelmcontrol-${_size}.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${_size}x${_size}/apps
          RENAME kelmcontrol.png)
endforeach()

configure_file(${_pkg}/kelmcontrol.metainfo.xml ${_gen}/org.kelmcontrol.kelmcontrol.metainfo.xml @ONLY)
install(FILES ${_gen}/org.kelmcontrol.kelmcontrol.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

# Debian wants manual pages and the changelog compressed, without a time stamp.
find_program(KELM_GZIP gzip REQUIRED)
set(_compressed)
file(GLOB _manpages CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/docs/man/*.1 ${PROJECT_SOURCE_DIR}/tools/*/*.1)
foreach(_man IN LISTS _manpages)
  get_filename_component(_name ${_man} NAME)
  configure_file(${_man} ${_gen}/${_name} @ONLY)
  add_custom_command(OUTPUT ${_gen}/${_name}.gz
                     COMMAND ${KELM_GZIP} -9nkf ${_gen}/${_name}
                     DEPENDS ${_gen}/${_name} VERBATIM)
  list(APPEND _compressed ${_gen}/${_name}.gz)
  set(_component kelmcontrol)
  if(_name STREQUAL "kelmctl.1")
    set(_component kelmctl)
  endif()
  install(FILES ${_gen}/${_name}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT ${_component})
endforeach()
configure_file(${_pkg}/changelog ${_gen}/changelog COPYONLY)
add_custom_command(OUTPUT ${_gen}/changelog.gz
                   COMMAND ${KELM_GZIP} -9nkf ${_gen}/changelog
                   DEPENDS ${_gen}/changelog VERBATIM)
list(APPEND _compressed ${_gen}/changelog.gz)
add_custom_target(kelm_package_docs ALL DEPENDS ${_compressed})
foreach(_component kelmcontrol kelmctl)
  install(FILES ${_gen}/changelog.gz ${_pkg}/copyright
          DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${_component} COMPONENT ${_component})
endforeach()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kelmcontrol)
set(CPACK_PACKAGE_VERSION ${KELM_PACKAGE_VERSION})
set(CPACK_PACKAGE_VENDOR "The KelmControl developers")
set(CPACK_PACKAGE_CONTACT "The KelmControl developers <kelmcontrol@localhost.invalid>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "avahi-daemon")
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL kelmcontrol kelmctl)
set(CPACK_DEBIAN_KELMCONTROL_PACKAGE_NAME kelmcontrol)
set(CPACK_DEBIAN_KELMCONTROL_PACKAGE_SUGGESTS kelmctl)
set(CPACK_DEBIAN_KELMCTL_PACKAGE_NAME kelmctl)
set(CPACK_DEBIAN_KELMCTL_PACKAGE_SECTION net)
# kelmctl was in the kelmcontrol package up to 1.0.
set(CPACK_DEBIAN_KELMCTL_PACKAGE_REPLACES "kelmcontrol (<< 1.1.0)")
set(CPACK_DEBIAN_KELMCTL_PACKAGE_BREAKS "kelmcontrol (<< 1.1.0)")
# Each component's description starts with its summary line.
set(CPACK_COMPONENT_KELMCONTROL_DESCRIPTION "find and control commentary and talkback units on the network
KelmControl finds the Kelm commentary and talkback units on the local
network by DNS-SD, keeps a live list of them and opens one control panel
per selected unit: input gain and type, button modes, mute interlocks, pot
limiting, remote press of the program and talkback buttons, a four-step
input meter, liveness and unit information.
.
The package also holds kelm-sim, a simulator of units for trying the
application without hardware. The command-line tool is in the package
kelmctl.")
set(CPACK_COMPONENT_KELMCTL_DESCRIPTION "control commentary and talkback units from scripts, headless
kelmctl lists the Kelm commentary and talkback units on the local network,
shows and changes their settings, presses their buttons and watches them,
from scripts and control surfaces. kelmctl serve offers the units over OSC
on a machine without a desktop; a systemd user unit (kelmctl-serve) runs it.
It needs neither a display nor the graphical libraries.")
include(CPack)
