# Installs the build into a scratch prefix and checks that the program, its
# manual page, its desktop launcher and its icons land where a user's system
# looks for them, that the launcher is valid, and that the installed program
# runs.
#   cmake -DBUILD=<build dir> -DPREFIX=<scratch prefix> -P install_check.cmake
file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD}" --prefix "${PREFIX}"
                RESULT_VARIABLE result OUTPUT_QUIET)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${result}")
endif()
foreach(path bin/hull-breaker share/man/man6/hull-breaker.6
             share/applications/hull-breaker.desktop
             share/icons/hicolor/48x48/apps/hull-breaker.png
             share/icons/hicolor/96x96/apps/hull-breaker.png
             share/icons/hicolor/192x192/apps/hull-breaker.png)
  if(NOT EXISTS "${PREFIX}/${path}")
    message(FATAL_ERROR "not installed: ${path}")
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
execute_process(COMMAND "${PREFIX}/bin/hull-breaker" --version
                OUTPUT_VARIABLE version RESULT_VARIABLE result)
if(NOT result EQUAL 0 OR NOT version MATCHES "^hull-breaker [0-9]+\\.[0-9]+")
  message(FATAL_ERROR "the installed program says: ${version} (${result})")
endif()
file(REMOVE_RECURSE "${PREFIX}")
