# One interface target carries the language level, warnings and Qt strictness for every target.
add_library(tenvaro_options INTERFACE)
target_compile_features(tenvaro_options INTERFACE cxx_std_20)
target_compile_options(tenvaro_options INTERFACE -Wall -Wextra -Wno-unused-parameter)
target_compile_definitions(tenvaro_options INTERFACE
  QT_NO_FOREACH
  QT_DISABLE_DEPRECATED_BEFORE=0x060000)
set(CMAKE_CXX_STANDARD 20)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_EXTENSIONS OFF)

# tenvaro_add_tests(NAME [GUI] [SERIAL] [THREADS] SOURCES ... LIBS ...): one GoogleTest program, its cases known
# to ctest. SERIAL cases run alone: runs of the real program on an X server lose typed keys when the machine is
# loaded. THREADS marks a suite of code that runs on several threads (see below).
include(GoogleTest)
function(tenvaro_add_tests name)
  cmake_parse_arguments(T "GUI;SERIAL;THREADS" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  if(T_GUI)
    target_link_libraries(${name} PRIVATE tenvaro_options tv_testmain_gui ${T_LIBS})
  else()
    target_link_libraries(${name} PRIVATE tenvaro_options tv_testmain ${T_LIBS})
  endif()
  set(serial)
  if(T_SERIAL)
    set(serial RUN_SERIAL TRUE)
  endif()
  # Suites of code that runs on several threads: labelled, and built together by the target thread_tests, so
  # that the ThreadSanitizer run (setup.sh tsan) builds and runs just them.
  set(labels)
  if(T_THREADS)
    set(labels LABELS threads)
    if(NOT TARGET thread_tests)
      add_custom_target(thread_tests)
    endif()
    add_dependencies(thread_tests ${name})
  endif()
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    # Listing the tests starts the program; on a loaded machine or in the sanitizer build that takes seconds.
    DISCOVERY_TIMEOUT 60
    WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen"
               TIMEOUT 300 ${serial} ${labels})
endfunction()

# A shared library names every library it uses: a missing dependency fails at its own link, not at the
# first program that happens to load it. Sanitizer builds with clang leave the runtime to the program.
option(TENVARO_NO_UNDEFINED "Link shared libraries with --no-undefined" ON)
if(TENVARO_NO_UNDEFINED)
  string(APPEND CMAKE_SHARED_LINKER_FLAGS " -Wl,--no-undefined")
endif()

# Start of the programs: a call from one of our libraries to a function of its own binds inside the library at
# link time, not through a symbol lookup of the loader at every start (nothing of ours is meant to be replaced
# from outside); relative relocations are stored packed. The loader of this Debian reads the packed form.
option(TENVARO_FAST_START_LINK "Link with -Bsymbolic-functions and packed relative relocations" ON)
if(TENVARO_FAST_START_LINK)
  string(APPEND CMAKE_SHARED_LINKER_FLAGS " -Wl,-O1 -Wl,-Bsymbolic-functions -Wl,-z,pack-relative-relocs")
  string(APPEND CMAKE_MODULE_LINKER_FLAGS " -Wl,-O1 -Wl,-Bsymbolic-functions -Wl,-z,pack-relative-relocs")
  string(APPEND CMAKE_EXE_LINKER_FLAGS " -Wl,-O1 -Wl,-z,pack-relative-relocs")
  # The package's dependencies are learnt from the symbols used; the loader that reads the packed form is named.
  set_property(GLOBAL APPEND PROPERTY TENVARO_EXTRA_DEPENDS "libc6 (>= 2.36)")
endif()

# Unity builds: each target's sources are compiled in batches of a few files, so that the headers they share are
# parsed and their templates and inline functions compiled once per batch instead of once per file (on 2 cores
# this takes about two fifths off the build). Sources that cannot share a batch are listed in cmake/UnityBuild.cmake.
option(TENVARO_UNITY_BUILD "Compile each target's sources in batches (unity build)" ON)
if(TENVARO_UNITY_BUILD)
  set(CMAKE_UNITY_BUILD ON)
  set(CMAKE_UNITY_BUILD_BATCH_SIZE 8)
  # A batch is one translation unit: a type of one file's anonymous namespace used in a class of another file of the
  # batch is no fault there, so GCC's warning about such types (meant for headers) says nothing.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(tenvaro_options INTERFACE $<$<COMPILE_LANGUAGE:CXX>:-Wno-subobject-linkage>)
  endif()
endif()

# Debug information: on for a developer's build; the set-up script's build (the one users and CI get) leaves it
# out, which takes about a third off the compile and most of the link (assertions stay on either way).
option(TENVARO_DEBUG_INFO "Compile with debug information" ON)
if(NOT TENVARO_DEBUG_INFO)
  foreach(lang C CXX)
    foreach(config RELWITHDEBINFO DEBUG)
      string(REGEX REPLACE "(^| )-g[0-9]*( |$)" " " CMAKE_${lang}_FLAGS_${config} "${CMAKE_${lang}_FLAGS_${config}}")
    endforeach()
  endforeach()
endif()

# tenvaro_runtime_package(<var> <cache var> <library file>): the Debian package that holds a system library we load
# at first use (the package cannot learn it from our links); empty when the library or its package is not found.
function(tenvaro_runtime_package var cache_var library)
  set(package "")
  find_library(${cache_var} NAMES ${library})
  if(${cache_var})
    get_filename_component(runtime ${${cache_var}} REALPATH)
    execute_process(COMMAND dpkg -S ${runtime} OUTPUT_VARIABLE owner ERROR_QUIET OUTPUT_STRIP_TRAILING_WHITESPACE)
    string(REGEX MATCH "^[^:]+" package "${owner}")
  endif()
  set(${var} "${package}" PARENT_SCOPE)
endfunction()
