# Makes the installation medium from an install tree (run by the target "medium", docs/installation.md):
#   MEDIUM/Setup/      the setup program Ambrel with its libraries and Tools/, "Setup.inf", logo, licence, documents
#   MEDIUM/Tenvaro/    "Setup.ini", the feature file, "CD.1", the product installer "Setup", and the files of each
#                      feature below Files/<feature>/ (relative to the installation folder)
# Variables: STAGE (install prefix of the tree), INSTALLER (the installed product installer), SOURCE (source
# folder), MEDIUM (output), VERSION.
foreach(v STAGE INSTALLER SOURCE MEDIUM VERSION)
  if(NOT DEFINED ${v})
    message(FATAL_ERROR "MakeMedium: ${v} is not set")
  endif()
endforeach()
set(app ${STAGE}/lib/tenvaro)
if(NOT EXISTS ${app}/Ambrel)
  message(FATAL_ERROR "MakeMedium: ${app}/Ambrel is missing; install the tree first")
endif()
file(REMOVE_RECURSE ${MEDIUM})
set(TENVARO_VERSION ${VERSION})

# The setup folder.
set(setup ${MEDIUM}/Setup)
file(MAKE_DIRECTORY ${setup})
file(GLOB libs ${app}/*.so ${app}/*.so.*)
file(COPY ${app}/Ambrel ${libs} DESTINATION ${setup})
file(COPY ${app}/Tools DESTINATION ${setup})
configure_file(${SOURCE}/data/medium/Setup.inf ${setup}/Setup.inf @ONLY)
file(COPY ${SOURCE}/data/medium/Setup.bmp ${SOURCE}/data/medium/EULA ${SOURCE}/data/medium/Docs DESTINATION ${setup})

# The product folder.
set(product ${MEDIUM}/Tenvaro)
file(MAKE_DIRECTORY ${product}/Files/Programm ${product}/Files/Druckvorlagen/lib/tenvaro)
configure_file(${SOURCE}/data/medium/Setup.ini ${product}/Setup.ini COPYONLY)
configure_file(${SOURCE}/data/medium/Tenvaro.infx ${product}/Tenvaro.infx @ONLY)
configure_file(${SOURCE}/data/medium/CD.1 ${product}/CD.1 @ONLY)
configure_file(${SOURCE}/data/medium/0x407.ini ${product}/0x407.ini COPYONLY)
file(COPY ${INSTALLER} DESTINATION ${product})
get_filename_component(installer_name ${INSTALLER} NAME)
file(RENAME ${product}/${installer_name} ${product}/Setup)

# Features: the print layouts on their own, everything else is the program.
file(GLOB top RELATIVE ${STAGE} ${STAGE}/*)
foreach(entry IN LISTS top)
  file(COPY ${STAGE}/${entry} DESTINATION ${product}/Files/Programm)
endforeach()
file(RENAME ${product}/Files/Programm/lib/tenvaro/PrintLayouts ${product}/Files/Druckvorlagen/lib/tenvaro/PrintLayouts)
file(RENAME ${product}/Files/Programm/lib/tenvaro/VorlageLeer.xlt
     ${product}/Files/Druckvorlagen/lib/tenvaro/VorlageLeer.xlt)
message(STATUS "Installation medium: ${MEDIUM}")
