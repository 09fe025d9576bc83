cmake_minimum_required(VERSION 3.25)
# Prints the build settings as the page's build receives them, one
# VITE_<name>=<value> line each, for running the suite outside CMake.
# Usage: cmake [-D<name>=<value>...] -P settings-env.cmake
include(${CMAKE_CURRENT_LIST_DIR}/../../../cmake/settings.cmake)
get_cmake_property(names VARIABLES)
foreach(name IN LISTS names)
  if(name MATCHES "^QUENBY_")
    if(name STREQUAL QUENBY_PAGE_FOR_EMULATORS)
      continue()
    endif()
    message("VITE_${name}=${${name}}")
  endif()
endforeach()
