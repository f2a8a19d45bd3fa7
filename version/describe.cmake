# Run at every build (cmake -P): works out this build's version from the project's version
# (VERSION) and the git description of SOURCE_DIR, and writes it to CPP (the definition of
# kalvo::programVersion) and TEXT (the bare version, for the package). A file whose content
# stays the same is not touched, so nothing is rebuilt until the version changes.
#   v1.0 (the release tag)        1.0
#   v1.0-3-g65f9d23               1.0+3.g65f9d23
#   65f9d23 (no release tag yet)  1.0+g65f9d23
#   any of these, -dirty          ... .dirty
# Without git or outside a checkout the version is VERSION alone.
set(version ${VERSION})
find_package(Git QUIET)
if(GIT_FOUND)
  execute_process(COMMAND ${GIT_EXECUTABLE} describe --tags --match "v[0-9]*" --always --dirty
    WORKING_DIRECTORY ${SOURCE_DIR} OUTPUT_VARIABLE described RESULT_VARIABLE failed
    OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  if(NOT failed AND described)
    set(dirty "")
    if(described MATCHES "^(.*)-dirty$")
      set(described ${CMAKE_MATCH_1})
      set(dirty ".dirty")
    endif()
    if(described MATCHES "^v${VERSION}$")
      set(version ${VERSION}${dirty})
    elseif(described MATCHES "^v[0-9][^-]*-([0-9]+)-(g[0-9a-f]+)$")
      set(version ${VERSION}+${CMAKE_MATCH_1}.${CMAKE_MATCH_2}${dirty})
    elseif(described MATCHES "^[0-9a-f]+$")
      set(version ${VERSION}+g${described}${dirty})
    endif()
  endif()
endif()
file(CONFIGURE OUTPUT ${CPP} CONTENT "#include \"version/Version.h\"\n\nconst char* const kalvo::programVersion = \"${version}\";\n")
file(CONFIGURE OUTPUT ${TEXT} CONTENT "${version}\n")
