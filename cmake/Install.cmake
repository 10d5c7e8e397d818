# What `cmake --install` puts under the prefix, and the Debian package CPack makes of it:
#   bin/wobbity                               the program (it finds everything else from its own folder)
#   share/wobbity/                            the resources tree (pictures, sounds, fonts, level files)
#   share/applications/, share/metainfo/      the desktop entry and the AppStream entry
#   share/icons/hicolor/*/apps/               the icon, drawn from art/icons/wobbity.svg
#   share/man/man6/wobbity.6.gz               the manual page
#   share/doc/wobbity/                        LICENSE, the fonts' licences, how to play
# The level tools and the tests are for developers and are not installed.

set(WOBBITY_APP_ID "org.wobbity.Wobbity")
set(WOBBITY_DESKTOP_DATA "${CMAKE_SOURCE_DIR}/desktop/data")
set(WOBBITY_DATA_DEST "${CMAKE_INSTALL_DATADIR}/wobbity")
set(WOBBITY_DOC_DEST "${CMAKE_INSTALL_DATAROOTDIR}/doc/wobbity")
set(desktop_data_out "${CMAKE_BINARY_DIR}/desktop_data")

find_program(WOBBITY_GZIP gzip REQUIRED)

install(TARGETS wobbity RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}")

# The resources tree: exactly the files the build makes and copies, not whatever else lies in the folder.
foreach(file IN LISTS picture_outputs sound_outputs font_outputs shipped_outputs)
  file(RELATIVE_PATH relative "${WOBBITY_RESOURCES_DIR}" "${file}")
  get_filename_component(folder "${relative}" DIRECTORY)
  install(FILES "${file}" DESTINATION "${WOBBITY_DATA_DEST}/${folder}")
endforeach()

# Icons: the scalable drawing and PNGs at the sizes desktops ask for most.
set(icon_source "${CMAKE_SOURCE_DIR}/art/icons/wobbity.svg")
set(icon_outputs)
foreach(size 48 64 128 256)
  set(icon "${desktop_data_out}/icons/${size}x${size}/${WOBBITY_APP_ID}.png")
  add_custom_command(OUTPUT "${icon}"
    COMMAND "${CMAKE_COMMAND}" -E make_directory "${desktop_data_out}/icons/${size}x${size}"
    COMMAND "${WOBBITY_RSVG_CONVERT}" --width ${size} --height ${size} --format png --output "${icon}"
            "${icon_source}"
    DEPENDS "${icon_source}"
    COMMENT "Drawing the ${size}x${size} icon" VERBATIM)
  list(APPEND icon_outputs "${icon}")
  install(FILES "${icon}" DESTINATION "${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps")
endforeach()
install(FILES "${icon_source}" DESTINATION "${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps"
  RENAME "${WOBBITY_APP_ID}.svg")

# The AppStream entry and the manual page carry the version and its date.
configure_file("${WOBBITY_DESKTOP_DATA}/${WOBBITY_APP_ID}.metainfo.xml.in"
  "${desktop_data_out}/${WOBBITY_APP_ID}.metainfo.xml" @ONLY)
configure_file("${WOBBITY_DESKTOP_DATA}/wobbity.6.in" "${desktop_data_out}/wobbity.6" @ONLY)
# Compressed without a name or a time stamp in the header, so two builds give the same bytes.
set(man_page "${desktop_data_out}/man/wobbity.6.gz")
add_custom_command(OUTPUT "${man_page}"
  COMMAND "${CMAKE_COMMAND}" -E make_directory "${desktop_data_out}/man"
  COMMAND "${CMAKE_COMMAND}" -E copy "${desktop_data_out}/wobbity.6" "${desktop_data_out}/man/wobbity.6"
  COMMAND "${WOBBITY_GZIP}" -9 -n -f "${desktop_data_out}/man/wobbity.6"
  DEPENDS "${desktop_data_out}/wobbity.6"
  COMMENT "Compressing the manual page" VERBATIM)

add_custom_target(wobbity_desktop_data ALL DEPENDS ${icon_outputs} "${man_page}")

install(FILES "${WOBBITY_DESKTOP_DATA}/${WOBBITY_APP_ID}.desktop" DESTINATION "${CMAKE_INSTALL_DATADIR}/applications")
install(FILES "${desktop_data_out}/${WOBBITY_APP_ID}.metainfo.xml" DESTINATION "${CMAKE_INSTALL_DATADIR}/metainfo")
install(FILES "${man_page}" DESTINATION "${CMAKE_INSTALL_MANDIR}/man6")

# The game's licence, and the licence of each font package the resources tree copies a font from.
install(FILES "${CMAKE_SOURCE_DIR}/LICENSE" "${CMAKE_SOURCE_DIR}/docs/playing.md" DESTINATION "${WOBBITY_DOC_DEST}")
foreach(package IN LISTS WOBBITY_FONT_PACKAGES)
  set(licence "/usr/share/doc/${package}/copyright")
  if(NOT EXISTS "${licence}")
    message(FATAL_ERROR "Install: the licence of the font package '${package}' (${licence}) is missing; "
                        "install the package (scripts/setup does).")
  endif()
  install(FILES "${licence}" DESTINATION "${WOBBITY_DOC_DEST}/fonts" RENAME "${package}.copyright")
endforeach()

# The Debian package: `cpack -G DEB` in the build folder (see docs/building.md).
set(CPACK_PACKAGE_NAME "wobbity")
set(CPACK_PACKAGE_VENDOR "The Wobbity developers")
set(CPACK_PACKAGE_CONTACT "The Wobbity developers <developers@wobbity.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "one-tap arcade game: a toy car climbs between two walls")
set(CPACK_PACKAGE_DESCRIPTION
  "A toy car climbs a road between two walls. Gravity points sideways, so the car clings to one wall;
a tap turns gravity round and the car hops across to the other one. Dodge the hazards, grab points,
multipliers, lives and power-ups, and reach the finish line of all fifteen levels.")
set(CPACK_RESOURCE_FILE_LICENSE "${CMAKE_SOURCE_DIR}/LICENSE")
set(CPACK_GENERATOR "DEB")
set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME "DEB-DEFAULT")
set(CPACK_DEBIAN_PACKAGE_SECTION "games")
set(CPACK_DEBIAN_PACKAGE_PRIORITY "optional")
# The libraries the program links, as dpkg-shlibdeps finds them; xdg-open opens the privacy page.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "xdg-utils")
include(CPack)
