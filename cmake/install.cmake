# Installation and the Debian package.
#
#   cmake --install BUILD [--prefix DIR]   the programs, manual pages, desktop entry and icons
#   cpack -G DEB --config BUILD/CPackConfig.cmake   kestrune_<version>_<arch>.deb
#
# The window's files (desktop entry, icons, its manual page) are installed only when the
# window program is part of the build.
include(GNUInstallDirs)

set(KESTRUNE_MAINTAINER "Kestrune developers <kestrune@example.org>"
    CACHE STRING "Maintainer named in the Debian package")

set(kestrune_data ${CMAKE_CURRENT_SOURCE_DIR}/data)
set(kestrune_man_dir ${CMAKE_CURRENT_BINARY_DIR}/man)
set(kestrune_man_pages kestrune-cli.1)
if(TARGET kestrune)
  list(APPEND kestrune_man_pages kestrune.1)
endif()

# Manual pages are installed compressed, as man finds them on every distribution.
set(kestrune_man_files)
foreach(page IN LISTS kestrune_man_pages)
  set(compressed ${kestrune_man_dir}/${page}.gz)
  add_custom_command(
    OUTPUT ${compressed}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${kestrune_man_dir}
    COMMAND gzip -9 -n -c ${kestrune_data}/man/${page} > ${compressed}
    DEPENDS ${kestrune_data}/man/${page}
    COMMENT "Compressing manual page ${page}")
  list(APPEND kestrune_man_files ${compressed})
endforeach()
add_custom_target(kestrune_man_pages ALL DEPENDS ${kestrune_man_files})
install(FILES ${kestrune_man_files} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

install(TARGETS kestrune-cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
if(TARGET kestrune)
  install(TARGETS kestrune RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES ${kestrune_data}/kestrune.desktop
          DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  install(FILES ${kestrune_data}/icons/kestrune-32.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/32x32/apps
          RENAME kestrune.png)
  install(FILES ${kestrune_data}/icons/kestrune.svg
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
endif()
install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})

# The copyright and the changelog in Debian's formats, made from LICENSE and CHANGELOG.md.
set(kestrune_doc_dir ${CMAKE_CURRENT_BINARY_DIR}/doc)
add_custom_command(
  OUTPUT ${kestrune_doc_dir}/copyright
  COMMAND ${CMAKE_COMMAND} -DINPUT=${CMAKE_CURRENT_SOURCE_DIR}/LICENSE
          -DOUTPUT=${kestrune_doc_dir}/copyright -DUPSTREAM_NAME=Kestrune
          -P ${CMAKE_CURRENT_SOURCE_DIR}/cmake/debian_copyright.cmake
  DEPENDS LICENSE cmake/debian_copyright.cmake
  COMMENT "Writing the copyright file" VERBATIM)
add_custom_command(
  OUTPUT ${kestrune_doc_dir}/changelog.gz
  COMMAND ${CMAKE_COMMAND} -DINPUT=${CMAKE_CURRENT_SOURCE_DIR}/CHANGELOG.md
          -DOUTPUT=${kestrune_doc_dir}/changelog -DPACKAGE=${PROJECT_NAME}
          -DVERSION=${PROJECT_VERSION} -DMAINTAINER=${KESTRUNE_MAINTAINER}
          -P ${CMAKE_CURRENT_SOURCE_DIR}/cmake/debian_changelog.cmake
  COMMAND gzip -9 -n -f ${kestrune_doc_dir}/changelog
  DEPENDS CHANGELOG.md cmake/debian_changelog.cmake
  COMMENT "Writing the changelog" VERBATIM)
add_custom_target(kestrune_doc_files ALL
  DEPENDS ${kestrune_doc_dir}/copyright ${kestrune_doc_dir}/changelog.gz)
install(FILES ${kestrune_doc_dir}/copyright ${kestrune_doc_dir}/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DOCDIR})

# The Debian package: cpack -G DEB
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kestrune)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR Kestrune)
set(CPACK_PACKAGE_CONTACT ${KESTRUNE_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "folder tree listing written to a text file")
set(CPACK_PACKAGE_DESCRIPTION
    "Kestrune writes the folder tree below a start folder into a text file,\n"
    "either as a tree drawn with ASCII connectors or as a flat list of full\n"
    "paths, in Windows-1251 or DOS 866 with CR LF line ends. It comes as a\n"
    "small Qt window, kestrune, and as the command-line program kestrune-cli.\n"
    "The interface is in Russian.")
string(JOIN "" CPACK_PACKAGE_DESCRIPTION ${CPACK_PACKAGE_DESCRIPTION})
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${KESTRUNE_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# dpkg-shlibdeps names the libraries the programs link, the Qt 6 ones among them.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The toolkit's own texts in the window (dialogs, context menus) come from its catalogues.
if(TARGET kestrune)
  set(CPACK_DEBIAN_PACKAGE_DEPENDS qt6-translations-l10n)
endif()
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
