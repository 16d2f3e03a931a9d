# Installs the build into a scratch prefix and checks that the program, its
# manual page, its desktop launcher, icons and metainfo and its documents
# land where a user's system looks for them, that the launcher is valid,
# that the installed program runs, and that the uninstall target takes away
# all of it.
#   cmake -DBUILD=<build dir> -DPREFIX=<scratch prefix> -P packaging_install_test.cmake
file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD}" --prefix "${PREFIX}"
                RESULT_VARIABLE result OUTPUT_QUIET)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${result}")
endif()
set(expected games/hull-breaker share/man/man6/hull-breaker.6.gz
             share/applications/hull-breaker.desktop
             share/doc/hull-breaker/copyright share/doc/hull-breaker/LICENSE)
foreach(side 16 22 24 32 48 64 128 256)
  list(APPEND expected share/icons/hicolor/${side}x${side}/apps/hull-breaker.png)
endforeach()
foreach(path ${expected})
  if(NOT EXISTS "${PREFIX}/${path}")
    message(FATAL_ERROR "not installed: ${path}")
  endif()
endforeach()
file(GLOB metainfo "${PREFIX}/share/metainfo/*.metainfo.xml")
list(LENGTH metainfo count)
if(NOT count EQUAL 1)
  message(FATAL_ERROR "not one metainfo file installed: ${metainfo}")
endif()
# Software centres tell from it that the game plays with a pad as well.
file(READ "${metainfo}" about)
string(REGEX MATCH "<supports>.*</supports>" supports "${about}")
foreach(control keyboard gamepad)
  if(NOT supports MATCHES "<control>${control}</control>")
    message(FATAL_ERROR "the metainfo does not name the ${control} it supports")
  endif()
endforeach()
find_program(VALIDATE desktop-file-validate)
if(VALIDATE)
  execute_process(COMMAND "${VALIDATE}"
                          "${PREFIX}/share/applications/hull-breaker.desktop"
                  OUTPUT_VARIABLE complaints ERROR_VARIABLE complaints
                  RESULT_VARIABLE result)
  if(NOT result EQUAL 0 OR NOT complaints STREQUAL "")
    message(FATAL_ERROR "the desktop launcher is not valid: ${complaints}")
  endif()
endif()
file(READ "${PREFIX}/share/applications/hull-breaker.desktop" launcher)
if(NOT launcher MATCHES "\nExec=hull-breaker --window\n" OR
   NOT launcher MATCHES "\nIcon=hull-breaker\n")
  message(FATAL_ERROR "the launcher does not start the window with the icon")
endif()
# The program in games/, and (under a prefix whose games/ is on no one's
# PATH, as this one) a link in bin/, where the shell and the launcher find it.
foreach(program games/hull-breaker bin/hull-breaker)
  execute_process(COMMAND "${PREFIX}/${program}" --version
                  OUTPUT_VARIABLE version RESULT_VARIABLE result)
  if(NOT result EQUAL 0 OR NOT version MATCHES "^hull-breaker [0-9]+\\.[0-9]+")
    message(FATAL_ERROR "the installed ${program} says: ${version} (${result})")
  endif()
endforeach()
execute_process(COMMAND "${CMAKE_COMMAND}" -E env "PATH=${PREFIX}/bin:/usr/bin:/bin"
                        sh -c "command -v hull-breaker"
                OUTPUT_VARIABLE found OUTPUT_STRIP_TRAILING_WHITESPACE)
if(NOT found STREQUAL "${PREFIX}/bin/hull-breaker")
  message(FATAL_ERROR "the shell does not find the program in ${PREFIX}/bin: '${found}'")
endif()

# Uninstalled, no file is left; only folders may stay.
execute_process(COMMAND "${CMAKE_COMMAND}" --build "${BUILD}" --target uninstall
                RESULT_VARIABLE result OUTPUT_QUIET)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "the uninstall target failed: ${result}")
endif()
file(GLOB_RECURSE left "${PREFIX}/*")
if(left)
  message(FATAL_ERROR "left after uninstalling: ${left}")
endif()
if(EXISTS "${PREFIX}/share/doc/hull-breaker")
  message(FATAL_ERROR "left after uninstalling: the folder share/doc/hull-breaker")
endif()

# The same into a staging root (DESTDIR), as a packager installs, and out
# of it again with the same DESTDIR. The prefix is in the scratch folder
# too, so that an uninstall that missed DESTDIR would touch nothing else.
file(REMOVE_RECURSE "${PREFIX}")
set(stage "${PREFIX}/stage")
foreach(step install uninstall)
  if(step STREQUAL install)
    set(command "${CMAKE_COMMAND}" --install "${BUILD}" --prefix "${PREFIX}/usr")
  else()
    set(command "${CMAKE_COMMAND}" --build "${BUILD}" --target uninstall)
  endif()
  execute_process(COMMAND "${CMAKE_COMMAND}" -E env "DESTDIR=${stage}" ${command}
                  RESULT_VARIABLE result OUTPUT_QUIET)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${step} into DESTDIR failed: ${result}")
  endif()
  if(step STREQUAL install AND NOT EXISTS "${stage}${PREFIX}/usr/games/hull-breaker")
    message(FATAL_ERROR "not installed into DESTDIR: usr/games/hull-breaker")
  endif()
endforeach()
file(GLOB_RECURSE left "${stage}/*")
if(left)
  message(FATAL_ERROR "left in DESTDIR after uninstalling: ${left}")
endif()
file(REMOVE_RECURSE "${PREFIX}")
