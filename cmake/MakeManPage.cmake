# A manual page (section 1, gzipped) of a program on the path, made from what the program says to --help; run as
# cmake -DPROGRAM=<file> -DNAME=<name on the path> -DSUMMARY=<one line> -DVERSION=<version> -DHOME=<folder>
#       -DOUT=<page.1.gz> -P MakeManPage.cmake
# The help is set as it stands (no filling), with roff's special characters escaped.
foreach(var PROGRAM NAME SUMMARY VERSION HOME OUT)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "MakeManPage.cmake: ${var} is not set")
  endif()
endforeach()
find_program(GZIP gzip REQUIRED)
file(MAKE_DIRECTORY "${HOME}")
execute_process(COMMAND ${CMAKE_COMMAND} -E env --unset=DISPLAY --unset=WAYLAND_DISPLAY QT_QPA_PLATFORM=offscreen
                        "TENVARO_HOME=${HOME}" "HOME=${HOME}" LC_ALL=C.UTF-8 "${PROGRAM}" --help
                RESULT_VARIABLE rc OUTPUT_VARIABLE help ERROR_VARIABLE err TIMEOUT 60)
if(NOT rc EQUAL 0 OR help STREQUAL "")
  message(FATAL_ERROR "${PROGRAM} --help did not answer (status ${rc}): ${err}")
endif()

# roff: a backslash is \e, a minus \-, and a line that starts with a dot or an apostrophe would be a request.
function(tenvaro_roff_escape out text)
  string(REPLACE "\\" "\\e" text "${text}")
  string(REPLACE "-" "\\-" text "${text}")
  string(REGEX REPLACE "(^|\n)([.'])" "\\1\\\\&\\2" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()
tenvaro_roff_escape(help "${help}")
tenvaro_roff_escape(summary "${SUMMARY}")
if(NOT help MATCHES "\n$")
  string(APPEND help "\n")
endif()
string(TOUPPER "${NAME}" title)
get_filename_component(page "${OUT}" NAME_WLE)
get_filename_component(dir "${OUT}" DIRECTORY)
file(MAKE_DIRECTORY "${dir}")
file(WRITE "${dir}/${page}"
     ".TH ${title} 1 \"\" \"Tenvaro ${VERSION}\" \"Tenvaro\"\n"
     ".SH NAME\n${NAME} \\- ${summary}\n"
     ".SH BESCHREIBUNG\n"
     "Was \\fB${NAME} \\-\\-help\\fR ausgibt:\n"
     ".PP\n.nf\n${help}.fi\n"
     ".SH SIEHE AUCH\n"
     "Die Dokumente im Ordner docs/ der Quellen von Tenvaro.\n")
# No name or time in the compressed file: the page is the same at every build.
execute_process(COMMAND "${GZIP}" -9nf "${dir}/${page}" RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "gzip could not compress ${dir}/${page}")
endif()
