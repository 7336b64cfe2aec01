# A manual page (section 1, gzipped) of a program on the path, made from what the program says to --help; run as
# cmake -DPROGRAM=<file> -DNAME=<name on the path> -DSUMMARY=<one line> -DVERSION=<version> -DHOME=<folder>
#       -DPAGES=<the other pages, a,b,...> -DPREFIX=<the package's prefix> -DDOCDIR=<its document folder, relative>
#       -DAPPDIR=<its program folder, relative> -DDOCS=<documents, a,b,...> -DOUT=<page.1.gz> -P MakeManPage.cmake
# The help is set as it stands (no filling), with roff's special characters escaped. "SIEHE AUCH" names the other
# pages and the documents the package installs (below DOCDIR; "Help" is the program's help below APPDIR), each by
# its place in the package.
foreach(var PROGRAM NAME SUMMARY VERSION HOME PAGES PREFIX DOCDIR APPDIR DOCS OUT)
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

# What each document the pages may name is about.
set(doc_about_README.md "was die Suite kann und was nicht")
set(doc_about_docs/command-line.md "die Aufrufe, die Exit-Status und die Umgebungsvariablen aller Programme")
set(doc_about_docs/installation.md "die Installation, das Installationsmedium und das Debian-Paket")
set(doc_about_docs/updates.md "das Online-Update und seine signierten Updates")
set(doc_about_docs/print-masks.md "die Druckmasken, durch die gedruckt wird")
set(doc_about_docs/workbook-templates.md "die Vorlagen der Arbeitsmappen, die exportiert werden")
set(doc_about_docs/catalogue-folders.md "die Ordner der Herstellerkataloge")
set(doc_about_docs/offer-evaluation.md "die Angebotsauswertung und ihre Rabattgruppen")
set(doc_about_Help "die Hilfe des Programms (F1, Hilfe › Hilfethemen)")
string(REPLACE "," ";" pages "${PAGES}")
string(REPLACE "," ";" docs "${DOCS}")
set(see_also "")
foreach(other IN LISTS pages)
  if(see_also)
    string(APPEND see_also ",\n")
  endif()
  string(APPEND see_also "\\fB${other}\\fR(1)")
endforeach()
string(APPEND see_also "\n.PP\nDie Dokumente, wie sie das Debian\\-Paket unter \\fI${PREFIX}\\fR installiert "
                       "(eine Installation in einem anderen Ordner \\fIP\\fR hat sie an derselben Stelle unter "
                       "\\fIP\\fR):\n")
foreach(doc IN LISTS docs)
  if(NOT DEFINED doc_about_${doc})
    message(FATAL_ERROR "MakeManPage.cmake: nothing is said about the document ${doc}")
  endif()
  if(doc STREQUAL "Help")
    set(place "${PREFIX}/${APPDIR}/Help/")
  else()
    set(place "${PREFIX}/${DOCDIR}/${doc}")
  endif()
  tenvaro_roff_escape(place "${place}")
  tenvaro_roff_escape(about "${doc_about_${doc}}")
  string(APPEND see_also ".TP\n.I ${place}\n${about}\n")
endforeach()

file(WRITE "${dir}/${page}"
     ".TH ${title} 1 \"\" \"Tenvaro ${VERSION}\" \"Tenvaro\"\n"
     ".SH BEZEICHNUNG\n${NAME} \\- ${summary}\n"
     ".SH BESCHREIBUNG\n"
     "Was \\fB${NAME} \\-\\-help\\fR ausgibt:\n"
     ".PP\n.nf\n${help}.fi\n"
     ".SH \"SIEHE AUCH\"\n"
     "${see_also}")
# No name or time in the compressed file: the page is the same at every build.
execute_process(COMMAND "${GZIP}" -9nf "${dir}/${page}" RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "gzip could not compress ${dir}/${page}")
endif()
