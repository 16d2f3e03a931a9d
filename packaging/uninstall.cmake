# Removes every file that cmake --install recorded in its manifest, and the
# manifest; folders are left, as others' files may be in them, but for the
# program's own (share/doc/hull-breaker), once empty. The manifest
# names the files without DESTDIR: an install into DESTDIR is uninstalled
# with the same DESTDIR.
#   [DESTDIR=…] cmake -DMANIFEST=<build>/install_manifest.txt -P uninstall.cmake
if(NOT EXISTS "${MANIFEST}")
  message(FATAL_ERROR "nothing to uninstall: ${MANIFEST} is missing "
                      "(cmake --install writes it)")
endif()
file(STRINGS "${MANIFEST}" files)
foreach(file IN LISTS files)
  set(file "$ENV{DESTDIR}${file}")
  if(EXISTS "${file}" OR IS_SYMLINK "${file}")
    message(STATUS "Removing ${file}")
    file(REMOVE "${file}")
    if(EXISTS "${file}")
      message(FATAL_ERROR "could not remove ${file}")
    endif()
  endif()
endforeach()
foreach(file IN LISTS files)
  get_filename_component(folder "$ENV{DESTDIR}${file}" DIRECTORY)
  get_filename_component(name "${folder}" NAME)
  if(name STREQUAL "hull-breaker" AND IS_DIRECTORY "${folder}")
    file(GLOB inside "${folder}/*")
    if(NOT inside)
      message(STATUS "Removing ${folder}")
      file(REMOVE "${folder}")
      file(REMOVE_RECURSE "${folder}")
    endif()
  endif()
endforeach()
file(REMOVE "${MANIFEST}")
