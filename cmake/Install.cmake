# The install tree (cmake --install build --prefix P) and the Debian package made from it (cpack -G DEB).
#
#   P/lib/tenvaro/            the programs, the command-line tools lvtool, mattool and cattool, our shared
#                             libraries, Tools/ (the maker's stand-ins), the data files the programs find beside
#                             them (print masks and layouts, edition data, the rebate groups, translations, the
#                             help of every edition in Help/), and the folder machine/ that holds the
#                             installation's part of the registry
#   P/bin/tenvaro, P/bin/lvtool, P/bin/mattool, P/bin/cattool
#                             links to the main program and the tools
#   P/share/applications/     desktop entries; P/share/mime/packages/: the LV file type; P/share/icons/: the icon
#   P/share/man/man1/         manual pages of the programs in P/bin
#   P/share/doc/tenvaro/      the README and docs/, the copyright and the Debian changelog
#
# The layout is described in docs/installation.md.
include(GNUInstallDirs)

set(TENVARO_APP_DIR lib/tenvaro)
# Where the Debian package puts the tree.
set(TENVARO_PACKAGE_PREFIX /usr)
# Programs of the suite that are installed; every other program of the build is a developer tool or a test.
set(TENVARO_INSTALLED_PROGRAMS Tenvaro Pivrel Ambrel)
# The command-line tools users work with (printing without a screen, imports, catalogues, material data), installed
# beside the programs and linked from P/bin; lvtool loads its print part (lvtool-print.so) from beside it.
set(TENVARO_INSTALLED_TOOLS lvtool mattool cattool)

# Every shared library and installed program defined below the product folders (not tests, benchmarks, tools).
function(tenvaro_collect_targets dir out)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  set(found ${${out}})
  foreach(t IN LISTS targets)
    get_target_property(type ${t} TYPE)
    if(type STREQUAL "SHARED_LIBRARY" OR (type STREQUAL "EXECUTABLE" AND t IN_LIST TENVARO_INSTALLED_PROGRAMS))
      list(APPEND found ${t})
    endif()
  endforeach()
  foreach(sub IN LISTS subdirs)
    tenvaro_collect_targets(${sub} found)
  endforeach()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

set(tenvaro_install_targets)
foreach(folder IN LISTS TENVARO_FOLDERS)
  if(NOT folder STREQUAL "tools" AND EXISTS ${PROJECT_SOURCE_DIR}/${folder}/CMakeLists.txt)
    tenvaro_collect_targets(${PROJECT_SOURCE_DIR}/${folder} tenvaro_install_targets)
  endif()
endforeach()
list(REMOVE_DUPLICATES tenvaro_install_targets)

foreach(t IN LISTS tenvaro_install_targets)
  get_target_property(outdir ${t} LIBRARY_OUTPUT_DIRECTORY)
  if(outdir STREQUAL TENVARO_TOOLS_DIR)
    install(TARGETS ${t} LIBRARY DESTINATION ${TENVARO_APP_DIR}/Tools COMPONENT suite)
  else()
    install(TARGETS ${t} RUNTIME DESTINATION ${TENVARO_APP_DIR} COMPONENT suite
            LIBRARY DESTINATION ${TENVARO_APP_DIR} COMPONENT suite)
  endif()
endforeach()
set(tenvaro_installed_tools)
foreach(t IN LISTS TENVARO_INSTALLED_TOOLS)
  if(TARGET ${t})
    install(TARGETS ${t} RUNTIME DESTINATION ${TENVARO_APP_DIR} COMPONENT suite)
    list(APPEND tenvaro_installed_tools ${t})
  endif()
endforeach()
if(TARGET lvtool_print)
  install(TARGETS lvtool_print LIBRARY DESTINATION ${TENVARO_APP_DIR} COMPONENT suite)
  list(APPEND tenvaro_install_targets lvtool_print)
endif()
list(APPEND tenvaro_install_targets ${tenvaro_installed_tools})

# The print masks the build makes (tools/prxtool), each into the same place below PrintLayouts/.
get_property(tenvaro_print_masks GLOBAL PROPERTY TENVARO_PRINT_MASKS)
foreach(mask IN LISTS tenvaro_print_masks)
  file(RELATIVE_PATH rel ${CMAKE_RUNTIME_OUTPUT_DIRECTORY} ${mask})
  get_filename_component(rel_dir ${rel} DIRECTORY)
  install(FILES ${mask} DESTINATION ${TENVARO_APP_DIR}/${rel_dir} COMPONENT suite)
endforeach()
if(TARGET print_masks)
  list(APPEND tenvaro_install_targets print_masks)
endif()
# The help the build makes (tools/helptool): Help/<language or version>/ with each edition's pages.
get_property(tenvaro_help_root GLOBAL PROPERTY TENVARO_HELP_ROOT)
if(TARGET help_files AND tenvaro_help_root)
  install(DIRECTORY ${tenvaro_help_root} DESTINATION ${TENVARO_APP_DIR} COMPONENT suite)
  list(APPEND tenvaro_install_targets help_files)
endif()
set(TENVARO_INSTALL_TARGETS ${tenvaro_install_targets} CACHE INTERNAL "")

# Data the programs find beside them (the build puts the same files into build/bin).
install(FILES ${PROJECT_SOURCE_DIR}/data/data.ppx ${PROJECT_SOURCE_DIR}/data/Rabattgruppen.csv
        DESTINATION ${TENVARO_APP_DIR} COMPONENT suite)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/data/PrintLayouts DESTINATION ${TENVARO_APP_DIR} COMPONENT suite)
install(FILES ${PROJECT_SOURCE_DIR}/data/PrintLayouts/VorlageLeer.xlt DESTINATION ${TENVARO_APP_DIR}
        COMPONENT suite)
if(EXISTS ${PROJECT_SOURCE_DIR}/data/Lang)
  install(DIRECTORY ${PROJECT_SOURCE_DIR}/data/Lang DESTINATION ${TENVARO_APP_DIR} COMPONENT suite)
endif()
install(DIRECTORY DESTINATION "${TENVARO_APP_DIR}/Common Files/Kalkulation" COMPONENT suite)
# The calculation database every user starts from (a started program writes nothing below its installation and
# keeps the user's own copy with his settings): made new by kalktool when the tree is installed (and so when the
# package and the medium are made), readable by all.
if(TARGET kalktool)
  install(CODE "set(kalk \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${TENVARO_APP_DIR}/Common Files/Kalkulation/kalkulation.klk\")
    message(STATUS \"Installing: \${kalk}\")
    file(REMOVE \"\${kalk}\")
    execute_process(COMMAND \"${CMAKE_COMMAND}\" -E env \"TENVARO_HOME=${PROJECT_BINARY_DIR}/kalktool-home\"
                            \"$<TARGET_FILE:kalktool>\" --create \"\${kalk}\" RESULT_VARIABLE kalk_rc)
    if(NOT kalk_rc EQUAL 0)
      message(FATAL_ERROR \"kalktool could not make \${kalk}\")
    endif()
    file(CHMOD \"\${kalk}\" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)" COMPONENT suite)
  list(APPEND tenvaro_install_targets kalktool)
  set(TENVARO_INSTALL_TARGETS ${tenvaro_install_targets} CACHE INTERNAL "")
endif()
# The installation's part of the registry (docs/registry.md): its folder marks the tree as an installation.
install(DIRECTORY DESTINATION ${TENVARO_APP_DIR}/machine COMPONENT suite)

# Desktop integration: entry, file type, icon; the entry names the program by its installed path.
install(FILES ${PROJECT_SOURCE_DIR}/data/desktop/tenvaro-lv.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages
        COMPONENT suite)
install(FILES ${PROJECT_SOURCE_DIR}/data/desktop/tenvaro.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps COMPONENT suite)
install(CODE "set(TENVARO_SOURCE_DIR \"${PROJECT_SOURCE_DIR}\")
  set(TENVARO_APP_DIR \"${TENVARO_APP_DIR}\")
  set(TENVARO_BINDIR \"${CMAKE_INSTALL_BINDIR}\")
  set(TENVARO_DATADIR \"${CMAKE_INSTALL_DATADIR}\")
  set(TENVARO_LINKED_TOOLS \"${tenvaro_installed_tools}\")
  include(\"${PROJECT_SOURCE_DIR}/cmake/InstallDesktop.cmake\")" COMPONENT suite)

# The user's documents (P/share/doc/tenvaro): the README and docs/, as the usages and manual pages name them.
set(TENVARO_DOC_DIR ${CMAKE_INSTALL_DATADIR}/doc/tenvaro)
install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION ${TENVARO_DOC_DIR} COMPONENT suite)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/docs/ DESTINATION ${TENVARO_DOC_DIR}/docs COMPONENT suite
        FILES_MATCHING PATTERN "*.md")

# Manual pages of the programs on the path (P/bin), made from what each says to --help when it is built
# (cmake/MakeManPage.cmake), into P/share/man/man1; "SIEHE AUCH" names the other pages and the documents above
# (and the program's help) where the package puts them.
set(tenvaro_man_summaries
    "tenvaro|Tenvaro|Ausschreibung in der Gebäudetechnik: LV, Preise, Bieter, Preisspiegel, GAEB, Druck"
    "lvtool|lvtool|LV-Dateien ohne Bildschirm: GAEB-Import und -Export, Drucken, Positionen, Suche"
    "mattool|mattool|Materialdaten: DATANORM, VDI 3805 und Texthandbücher einlesen und ausgeben"
    "cattool|cattool|Herstellerkataloge: DATANORM einlesen, Artikel, Hersteller und Gruppen zeigen")
# The documents each page names ("Help": the program's help).
set(tenvaro_man_docs_tenvaro README.md Help docs/command-line.md docs/installation.md docs/updates.md
    docs/offer-evaluation.md)
set(tenvaro_man_docs_lvtool README.md docs/command-line.md docs/print-masks.md docs/workbook-templates.md)
set(tenvaro_man_docs_mattool README.md docs/command-line.md)
set(tenvaro_man_docs_cattool README.md docs/command-line.md docs/catalogue-folders.md)
set(tenvaro_man_names)
foreach(entry IN LISTS tenvaro_man_summaries)
  string(REPLACE "|" ";" entry "${entry}")
  list(GET entry 0 man_name)
  list(GET entry 1 man_target)
  if(TARGET ${man_target})
    list(APPEND tenvaro_man_names ${man_name})
  endif()
endforeach()
set(tenvaro_man_pages)
foreach(entry IN LISTS tenvaro_man_summaries)
  string(REPLACE "|" ";" entry "${entry}")
  list(GET entry 0 man_name)
  list(GET entry 1 man_target)
  list(GET entry 2 man_summary)
  list(JOIN tenvaro_man_docs_${man_name} "," man_docs)
  if(NOT TARGET ${man_target})
    continue()
  endif()
  set(man_others ${tenvaro_man_names})
  list(REMOVE_ITEM man_others ${man_name})
  list(JOIN man_others "," man_others)
  set(man_page ${PROJECT_BINARY_DIR}/man/man1/${man_name}.1.gz)
  add_custom_command(OUTPUT ${man_page}
    COMMAND ${CMAKE_COMMAND} -DPROGRAM=$<TARGET_FILE:${man_target}> -DNAME=${man_name} "-DSUMMARY=${man_summary}"
            -DVERSION=${PROJECT_VERSION} -DHOME=${PROJECT_BINARY_DIR}/man/home -DOUT=${man_page}
            -DPAGES=${man_others} -DPREFIX=${TENVARO_PACKAGE_PREFIX} -DDOCDIR=${TENVARO_DOC_DIR}
            -DAPPDIR=${TENVARO_APP_DIR} -DDOCS=${man_docs}
            -P ${PROJECT_SOURCE_DIR}/cmake/MakeManPage.cmake
    DEPENDS ${man_target} ${PROJECT_SOURCE_DIR}/cmake/MakeManPage.cmake
    COMMENT "Manual page of ${man_name}"
    VERBATIM)
  list(APPEND tenvaro_man_pages ${man_page})
endforeach()
if(tenvaro_man_pages)
  add_custom_target(man_pages ALL DEPENDS ${tenvaro_man_pages})
  install(FILES ${tenvaro_man_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT suite)
  list(APPEND tenvaro_install_targets man_pages)
  set(TENVARO_INSTALL_TARGETS ${tenvaro_install_targets} CACHE INTERNAL "")
endif()

# The package's documents (P/share/doc/tenvaro): its copyright and its Debian changelog, compressed without name
# or time.
set(TENVARO_DEB_RELEASE 1)
set(TENVARO_DEB_VERSION ${PROJECT_VERSION}-${TENVARO_DEB_RELEASE})
configure_file(${PROJECT_SOURCE_DIR}/data/debian/changelog.in ${PROJECT_BINARY_DIR}/debian/changelog.Debian @ONLY)
find_program(TENVARO_GZIP gzip)
if(TENVARO_GZIP)
  add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/debian/changelog.Debian.gz
    COMMAND ${TENVARO_GZIP} -9nkf ${PROJECT_BINARY_DIR}/debian/changelog.Debian
    DEPENDS ${PROJECT_BINARY_DIR}/debian/changelog.Debian
    VERBATIM)
  add_custom_target(debian_changelog ALL DEPENDS ${PROJECT_BINARY_DIR}/debian/changelog.Debian.gz)
  install(FILES ${PROJECT_BINARY_DIR}/debian/changelog.Debian.gz DESTINATION ${TENVARO_DOC_DIR} COMPONENT suite)
  list(APPEND tenvaro_install_targets debian_changelog)
  set(TENVARO_INSTALL_TARGETS ${tenvaro_install_targets} CACHE INTERNAL "")
endif()
install(FILES ${PROJECT_SOURCE_DIR}/data/debian/copyright DESTINATION ${TENVARO_DOC_DIR} COMPONENT suite)

# The Debian package: the same tree below /usr, dependencies computed from the binaries.
set(CPACK_PACKAGE_NAME tenvaro)
set(CPACK_PACKAGE_VENDOR "Tenvaro")
# The maintainer: the maker (an address on this machine is refused by lintian).
set(CPACK_PACKAGE_CONTACT "Zanvik GmbH <tenvaro@zanvik.de>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Tendering suite for building-services trades")
set(CPACK_PACKAGE_DESCRIPTION "Bills of quantities (LV), pricing, bidders, price comparison, GAEB 90,
 printouts, address book, catalogues and material data.")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
# The package's own revision (the Debian changelog's first entry names the same version).
set(CPACK_DEBIAN_PACKAGE_RELEASE ${TENVARO_DEB_RELEASE})
set(CPACK_PACKAGING_INSTALL_PREFIX ${TENVARO_PACKAGE_PREFIX})
set(CPACK_GENERATOR DEB)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# What the links cannot tell (libraries loaded when first needed, the loader that reads packed relocations) is
# named here.
get_property(curl_package GLOBAL PROPERTY TENVARO_LIBCURL_PACKAGE)
get_property(extra_depends GLOBAL PROPERTY TENVARO_EXTRA_DEPENDS)
# The help and the logs of the imports open in the desktop's program for them (xdg-open).
list(APPEND extra_depends ${curl_package} xdg-utils)
list(REMOVE_DUPLICATES extra_depends)
# They are merged into what dpkg-shlibdeps computes, so that no package is named twice (cpack would add them after
# its result as they stand).
find_program(TENVARO_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(extra_depends AND TENVARO_DPKG_SHLIBDEPS)
  list(JOIN extra_depends ", " TENVARO_DEB_EXTRA_DEPENDS)
  set(TENVARO_SHLIBDEPS_WRAPPER ${PROJECT_BINARY_DIR}/debian/dpkg-shlibdeps)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/DebShlibdeps.sh.in ${TENVARO_SHLIBDEPS_WRAPPER} @ONLY
                 FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ
                                  WORLD_EXECUTE)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/CPackProject.cmake.in ${PROJECT_BINARY_DIR}/debian/CPackProject.cmake
                 @ONLY)
  set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_BINARY_DIR}/debian/CPackProject.cmake)
elseif(extra_depends)
  list(JOIN extra_depends ", " CPACK_DEBIAN_PACKAGE_DEPENDS)
endif()
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS
    ${PROJECT_BINARY_DIR}/bin ${TENVARO_TOOLS_DIR})
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS OFF)
set(CPACK_STRIP_FILES ON)
set(CPACK_COMPONENTS_ALL suite)
set(CPACK_DEB_COMPONENT_INSTALL OFF)
include(CPack)

# The installation medium, made from the install tree (docs/installation.md): build/medium.
if(TARGET Ambrel AND TARGET ProductSetup)
  set(medium_stage ${PROJECT_BINARY_DIR}/medium-stage)
  add_custom_target(medium
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${medium_stage}
    COMMAND ${CMAKE_COMMAND} --install ${PROJECT_BINARY_DIR} --prefix ${medium_stage} --component suite
    COMMAND ${CMAKE_COMMAND} --install ${PROJECT_BINARY_DIR} --prefix ${medium_stage}-installer --component medium
    COMMAND ${CMAKE_COMMAND} -DSTAGE=${medium_stage} -DINSTALLER=${medium_stage}-installer/medium/ProductSetup
            -DSOURCE=${PROJECT_SOURCE_DIR} -DMEDIUM=${PROJECT_BINARY_DIR}/medium -DVERSION=${PROJECT_VERSION}
            -P ${PROJECT_SOURCE_DIR}/cmake/MakeMedium.cmake
    VERBATIM)
  add_dependencies(medium ${tenvaro_install_targets} ProductSetup)
endif()
