# The layers of our own folders, checked include by include (cmake -DROOT=<source tree> -P
# layers.cmake). A file belongs to the longest folder of the table that holds it; each of its
# includes ("..." ones: the build's layer guard keeps SDL and libcurl headers out) is judged
# by the longest rule of that folder that begins its path (of two alike, the later): "+"
# allows it, "-" forbids it, and an include that no rule begins is forbidden, as is a ".cpp".

# The engine's back ends, which only the programs' own start-up and the tests choose.
set(backEnds -engine/render/ -engine/testing/ -engine/platform/SdlSound.h -engine/core/Loop.h
    -engine/net/CurlHttp.h -engine/net/CurlTransfer.h -engine/net/SystemUdp.h -engine/net/SystemUdpSocket.h
    -engine/platform/LinuxNetworkMonitor.h -engine/platform/UserFolders.h
    -engine/net/ScriptedHttp.h -engine/net/ScriptedUdp.h)
# What the Box link stands on: no display, no screen.
set(boxLinkEngine +engine/core/ +engine/net/ +engine/platform/ ${backEnds})

set(folders app/libs/api app/libs app/settings app/scenes app tools/cli)
set(app/libs/api "the Box link" +app/libs/api/ ${boxLinkEngine})
set(app/libs "the toolkit" +app/libs/ +app/settings/ +engine/ ${backEnds})
set(app/settings ${app/libs})
set(app/scenes "a scene module" +app/ +engine/ ${backEnds})
set(app "the app's start" +app/ +engine/ ${backEnds})
# kalvo-cli: the Box link, with the HTTP, UDP and folder back ends of its own start-up, and
# the build's version.
set(tools/cli "kalvo-cli" +tools/cli/ +version/ +app/libs/api/ ${boxLinkEngine} +engine/core/Loop.h +engine/net/CurlHttp.h
    +engine/net/SystemUdp.h +engine/platform/LinuxNetworkMonitor.h +engine/platform/UserFolders.h)

# The folder of the table that holds `file` (relative to ROOT), or nothing.
function(layer_of file out)
  set(best "")
  foreach(folder IN LISTS folders)
    string(LENGTH "${folder}" length)
    string(LENGTH "${best}" bestLength)
    string(SUBSTRING "${file}" 0 ${length} head)
    if(head STREQUAL folder AND length GREATER bestLength)
      string(SUBSTRING "${file}/" ${length} 1 next)
      if(next STREQUAL "/")
        set(best ${folder})
      endif()
    endif()
  endforeach()
  set(${out} "${best}" PARENT_SCOPE)
endfunction()

# Whether the folder's rules allow including `path`.
function(allowed folder path out)
  set(verdict FALSE)
  set(bestLength -1)
  set(rules ${${folder}})
  list(REMOVE_AT rules 0)
  foreach(rule IN LISTS rules)
    string(SUBSTRING "${rule}" 0 1 sign)
    string(SUBSTRING "${rule}" 1 -1 prefix)
    string(LENGTH "${prefix}" length)
    string(SUBSTRING "${path}" 0 ${length} head)
    if(head STREQUAL prefix AND NOT length LESS bestLength) # of two alike, the later one
      set(bestLength ${length})
      if(sign STREQUAL "+")
        set(verdict TRUE)
      else()
        set(verdict FALSE)
      endif()
    endif()
  endforeach()
  set(${out} ${verdict} PARENT_SCOPE)
endfunction()

set(faults 0)
set(checked 0)
foreach(top IN LISTS folders)
  file(GLOB_RECURSE files RELATIVE ${ROOT} ${ROOT}/${top}/*.h ${ROOT}/${top}/*.cpp)
  foreach(file IN LISTS files)
    layer_of(${file} folder)
    if(NOT folder STREQUAL top)
      continue() # judged under its own, longer folder
    endif()
    file(STRINGS ${ROOT}/${file} lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
    foreach(line IN LISTS lines)
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]*)\".*" "\\1" path "${line}")
      math(EXPR checked "${checked} + 1")
      if(path MATCHES "\\.cpp$")
        set(ok FALSE)
      else()
        allowed(${folder} "${path}" ok)
      endif()
      if(NOT ok)
        list(GET ${folder} 0 what)
        message("${file}: includes \"${path}\", which ${what} (${folder}/) may not use")
        math(EXPR faults "${faults} + 1")
      endif()
    endforeach()
  endforeach()
endforeach()

if(faults GREATER 0)
  message(FATAL_ERROR "${faults} of ${checked} includes cross their layer")
endif()
message("${checked} includes keep to their layers")
