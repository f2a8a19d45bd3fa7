# Run at build time (cmake -P) whenever the version changes: the package's changelog, one entry
# for the version of this build (VERSION_FILE), dated by its commit, written gzipped to OUTPUT.
file(READ ${VERSION_FILE} version)
string(STRIP "${version}" version)
set(date "")
find_package(Git QUIET)
if(GIT_FOUND)
  execute_process(COMMAND ${GIT_EXECUTABLE} log -1 --format=%cD WORKING_DIRECTORY ${SOURCE_DIR}
    OUTPUT_VARIABLE date OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
endif()
if(NOT date)
  string(TIMESTAMP date "%a, %d %b %Y %H:%M:%S +0000" UTC)
endif()
get_filename_component(text ${OUTPUT} NAME_WLE)
set(text ${CMAKE_CURRENT_BINARY_DIR}/${text})
file(WRITE ${text} "kalvo-pilot (${version}) unstable; urgency=medium

  * Kalvo Player Pilot ${version}, built from its source tree.

 -- ${MAINTAINER}  ${date}
")
execute_process(COMMAND ${GZIP} -9nf ${text} COMMAND_ERROR_IS_FATAL ANY)
