# Runs the app headless through its start and checks that it went from the splash on:
#   cmake -DPILOT=... -DSCRIPT=... -DOUT=... -P HeadlessSplash.cmake
file(REMOVE_RECURSE ${OUT})
file(MAKE_DIRECTORY ${OUT}/documents ${OUT}/tmp ${OUT}/screenshots)
execute_process(
  COMMAND ${PILOT} --headless --device iphone4 --network wifi --documents ${OUT}/documents --temp ${OUT}/tmp
          --script ${SCRIPT} --screenshots ${OUT}/screenshots
  OUTPUT_VARIABLE output ERROR_VARIABLE errors RESULT_VARIABLE result TIMEOUT 60)
file(WRITE ${OUT}/console.txt "${output}")
if(NOT result EQUAL 0)
  message(FATAL_ERROR "kalvo-pilot ended with ${result}:\n${errors}\n${output}")
endif()
foreach(line "RES: \t320\t480" "-- Director: Scene group assigned" "-- Director: Popup group assigned"
             "-- Director: Custom group assigned\tsubMenu" "-- Director: build custom: loader"
             "-- Director: build custom: menu")
  string(FIND "${output}" "${line}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "the console lacks \"${line}\":\n${output}")
  endif()
endforeach()
foreach(shot splash splash-after-back)
  if(NOT EXISTS ${OUT}/screenshots/${shot}.png)
    message(FATAL_ERROR "no screenshot ${shot}.png")
  endif()
endforeach()
