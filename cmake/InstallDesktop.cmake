# Run at install time (from cmake/Install.cmake): the desktop entry names the program by its installed path, and
# bin/tenvaro links to it, bin/lvtool (and the other tools) to theirs. DESTDIR is honoured (the Debian package stages the tree there).
set(app "${CMAKE_INSTALL_PREFIX}/${TENVARO_APP_DIR}")
set(stage "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}")
# Inside the quotes of an Exec value, " ` $ and \ are escaped with a backslash.
string(REGEX REPLACE "([\"`$\\\\])" "\\\\\\1" exec "${app}/Tenvaro")
set(TENVARO_EXEC "\"${exec}\"")
set(entry "${stage}/${TENVARO_DATADIR}/applications/tenvaro.desktop")
message(STATUS "Installing: ${entry}")
configure_file("${TENVARO_SOURCE_DIR}/data/desktop/tenvaro.desktop.in" "${entry}" @ONLY)
file(MAKE_DIRECTORY "${stage}/${TENVARO_BINDIR}")
message(STATUS "Installing: ${stage}/${TENVARO_BINDIR}/tenvaro")
file(CREATE_LINK "../${TENVARO_APP_DIR}/Tenvaro" "${stage}/${TENVARO_BINDIR}/tenvaro" SYMBOLIC)
foreach(tool IN LISTS TENVARO_LINKED_TOOLS)
  message(STATUS "Installing: ${stage}/${TENVARO_BINDIR}/${tool}")
  file(CREATE_LINK "../${TENVARO_APP_DIR}/${tool}" "${stage}/${TENVARO_BINDIR}/${tool}" SYMBOLIC)
endforeach()
