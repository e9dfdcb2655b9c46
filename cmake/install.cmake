# Installation and the Debian package.
#
#   cmake --install BUILD [--prefix DIR]   the programs, manual pages, desktop entry and icons
#   cpack -G DEB --config BUILD/CPackConfig.cmake   kestrune_<version>_<arch>.deb
#
# The window's files (desktop entry, file manager menus, AppStream metainfo, icons, its
# manual page) are installed only when the window program is part of the build.
include(GNUInstallDirs)

# The date of this version, from its heading in CHANGELOG.md ("## VERSION - DATE").
file(STRINGS ${CMAKE_CURRENT_SOURCE_DIR}/CHANGELOG.md kestrune_release_heading
     REGEX "^## ${PROJECT_VERSION} - [0-9-]+$")
if(NOT kestrune_release_heading MATCHES " - ([0-9]+-[0-9]+-[0-9]+)$")
  message(FATAL_ERROR "CHANGELOG.md has no heading \"## ${PROJECT_VERSION} - YYYY-MM-DD\"")
endif()
set(KESTRUNE_RELEASE_DATE ${CMAKE_MATCH_1})

set(KESTRUNE_MAINTAINER "Kestrune developers <kestrune@example.org>"
    CACHE STRING "Maintainer named in the Debian package")

set(kestrune_data ${CMAKE_CURRENT_SOURCE_DIR}/data)
set(kestrune_man_dir ${CMAKE_CURRENT_BINARY_DIR}/man)
set(kestrune_man_pages kestrune-cli.1)
if(TARGET kestrune)
  list(APPEND kestrune_man_pages kestrune.1)
endif()

# Manual pages: English in man1, Russian in ru/man1 (man shows it in a Russian locale),
# with the project's version and date, installed compressed as man finds them everywhere.
foreach(language IN ITEMS en ru)
  if(language STREQUAL en)
    set(source_dir ${kestrune_data}/man)
    set(install_dir ${CMAKE_INSTALL_MANDIR}/man1)
  else()
    set(source_dir ${kestrune_data}/man/${language})
    set(install_dir ${CMAKE_INSTALL_MANDIR}/${language}/man1)
  endif()
  set(man_files)
  foreach(page IN LISTS kestrune_man_pages)
    set(configured ${kestrune_man_dir}/${language}/${page})
    configure_file(${source_dir}/${page}.in ${configured} @ONLY)
    add_custom_command(
      OUTPUT ${configured}.gz
      COMMAND gzip -9 -n -f -k ${configured}
      DEPENDS ${configured}
      COMMENT "Compressing manual page ${language}/${page}")
    list(APPEND man_files ${configured}.gz)
  endforeach()
  add_custom_target(kestrune_man_pages_${language} ALL DEPENDS ${man_files})
  install(FILES ${man_files} DESTINATION ${install_dir})
endforeach()

# The bash completion of kestrune-cli, where bash-completion looks for it on demand.
install(FILES ${kestrune_data}/completion/kestrune-cli
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)

install(TARGETS kestrune-cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
if(TARGET kestrune)
  install(TARGETS kestrune RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES ${kestrune_data}/kestrune.desktop
          DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  # The icon at the usual sizes, rendered from the SVG and checked in:
  #   rsvg-convert -w N -h N data/icons/kestrune.svg -o data/icons/kestrune-N.png
  foreach(size IN ITEMS 16 22 24 32 48 64 128 256)
    install(FILES ${kestrune_data}/icons/kestrune-${size}.png
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
            RENAME kestrune.png)
  endforeach()
  install(FILES ${kestrune_data}/icons/kestrune.svg
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)

  # What software centres read about the program.
  set(kestrune_metainfo ${CMAKE_CURRENT_BINARY_DIR}/org.example.kestrune.metainfo.xml)
  configure_file(${kestrune_data}/org.example.kestrune.metainfo.xml.in ${kestrune_metainfo} @ONLY)
  install(FILES ${kestrune_metainfo} DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

  # The file managers' own menu entries for a folder: Kestrune never declares that it opens
  # folders (that would make it what xdg-open starts for every folder). Dolphin (KDE 5 and
  # 6) runs a service menu outside the system's data folders only when it is executable,
  # as after an install into ~/.local; under /usr, Debian's rules want it a plain file.
  install(FILES ${kestrune_data}/kde/kestrune.desktop
          DESTINATION ${CMAKE_INSTALL_DATADIR}/kio/servicemenus)
  install(CODE "
    if(NOT CMAKE_INSTALL_PREFIX STREQUAL \"/usr\")
      file(CHMOD \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DATADIR}/kio/servicemenus/kestrune.desktop\"
           PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                       WORLD_READ WORLD_EXECUTE)
    endif()")
  install(FILES ${kestrune_data}/nemo/kestrune.nemo_action
          DESTINATION ${CMAKE_INSTALL_DATADIR}/nemo/actions)
  install(PROGRAMS ${kestrune_data}/nemo/kestrune-folder
          DESTINATION ${CMAKE_INSTALL_DATADIR}/nemo/actions)
endif()
# Compressed, as Debian's policy wants of documentation larger than 4 KB.
add_custom_command(
  OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/doc/README.md.gz
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/doc
  COMMAND gzip -9 -n -c ${CMAKE_CURRENT_SOURCE_DIR}/README.md > ${CMAKE_CURRENT_BINARY_DIR}/doc/README.md.gz
  DEPENDS README.md
  COMMENT "Compressing README.md")
add_custom_target(kestrune_readme ALL DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/doc/README.md.gz)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/doc/README.md.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})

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

# Lintian's overrides: the programs are built with _FORTIFY_SOURCE=3 (KESTRUNE_DEBIAN_FLAGS),
# but none of their calls of a function that fortify checks has a buffer whose size the
# compiler knows, so it has no checked variant to call and lintian, which looks for those,
# reports no fortified function (its own description calls the tag a false positive then).
set(kestrune_overrides "# Built with -D_FORTIFY_SOURCE=3: no call has a buffer of a size known to the compiler\n")
foreach(program IN ITEMS kestrune-cli kestrune)
  if(TARGET ${program})
    string(APPEND kestrune_overrides
           "kestrune: hardening-no-fortify-functions [usr/bin/${program}]\n")
  endif()
endforeach()
file(CONFIGURE OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/lintian/kestrune CONTENT "${kestrune_overrides}")
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/lintian/kestrune
        DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides)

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
# The toolkit's own texts in the window (dialogs, context menus) come from its catalogues;
# the window is laid out for the widths of Liberation Sans (Arial's metrics), which it picks
# when Tahoma is not there: in the wider DejaVu Sans, the one font of a minimal system,
# seven of its captions are cut.
if(TARGET kestrune)
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-translations-l10n, fonts-liberation2")
endif()
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
