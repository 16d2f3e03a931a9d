# Installs the build into a scratch prefix and checks that the program and
# its manual page land where a user's system looks for them, and that the
# installed program runs.
#   cmake -DBUILD=<build dir> -DPREFIX=<scratch prefix> -P install_check.cmake
file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD}" --prefix "${PREFIX}"
                RESULT_VARIABLE result OUTPUT_QUIET)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${result}")
endif()
foreach(path bin/hull-breaker share/man/man6/hull-breaker.6)
  if(NOT EXISTS "${PREFIX}/${path}")
    message(FATAL_ERROR "not installed: ${path}")
  endif()
endforeach()
execute_process(COMMAND "${PREFIX}/bin/hull-breaker" --version
                OUTPUT_VARIABLE version RESULT_VARIABLE result)
if(NOT result EQUAL 0 OR NOT version MATCHES "^hull-breaker [0-9]+\\.[0-9]+")
  message(FATAL_ERROR "the installed program says: ${version} (${result})")
endif()
file(REMOVE_RECURSE "${PREFIX}")
