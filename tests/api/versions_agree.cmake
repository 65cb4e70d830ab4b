# SPDX-License-Identifier: BSD-3-Clause
# The project's version (CMakeLists.txt) against every other place that
# states it: the C header, the Python package, the C# assembly and project,
# and the versions the README and docs/ ask find_package for.
#   cmake -DVERSION=<x.y.z> -DSOURCE=<source dir> -P versions_agree.cmake
string(REPLACE "." ";" numbers "${VERSION}")
list(GET numbers 0 major)
list(GET numbers 1 minor)
list(GET numbers 2 patch)
set(failures "")

function(expect file regex want what)
  file(READ "${SOURCE}/${file}" text)
  string(REGEX MATCH "${regex}" found "${text}")
  if(NOT found)
    set(failures "${failures}\n  ${file}: no ${what}" PARENT_SCOPE)
  elseif(NOT CMAKE_MATCH_1 STREQUAL want)
    set(failures "${failures}\n  ${file}: ${what} is ${CMAKE_MATCH_1}, not ${want}" PARENT_SCOPE)
  endif()
endfunction()

expect(include/gridquill.h "#define GRIDQUILL_VERSION_MAJOR ([0-9]+)" ${major} "GRIDQUILL_VERSION_MAJOR")
expect(include/gridquill.h "#define GRIDQUILL_VERSION_MINOR ([0-9]+)" ${minor} "GRIDQUILL_VERSION_MINOR")
expect(include/gridquill.h "#define GRIDQUILL_VERSION_PATCH ([0-9]+)" ${patch} "GRIDQUILL_VERSION_PATCH")
expect(include/gridquill.h "#define GRIDQUILL_VERSION_STRING \"([^\"]*)\"" ${VERSION}
       "GRIDQUILL_VERSION_STRING")
expect(bindings/python/gridquill/_version.py "__version__ = \"([^\"]*)\"" ${VERSION}
       "the Python package's __version__")
expect(bindings/csharp/AssemblyInfo.cs "AssemblyVersion\\(\"([^\"]*)\"\\)" ${VERSION}.0
       "the C# AssemblyVersion")
expect(bindings/csharp/Gridquill.csproj "<Version>([^<]*)</Version>" ${VERSION}
       "the C# project's Version")

# Every find_package(gridquill <version> ...) in the README and the pages of
# docs/ asks for this one, and a tag they name for FetchContent must be one
# that exists: none is made yet.
file(GLOB pages RELATIVE "${SOURCE}" "${SOURCE}/docs/*.md")
foreach(page README.md ${pages})
  file(READ "${SOURCE}/${page}" text)
  string(REGEX MATCHALL "\nfind_package\\(gridquill [0-9.]+" asked "${text}")
  foreach(item IN LISTS asked)
    string(STRIP "${item}" item)
    string(REGEX REPLACE ".* " "" asked_version "${item}")
    if(NOT asked_version STREQUAL "${major}.${minor}")
      set(failures "${failures}\n  ${page}: ${item}), not ${major}.${minor}")
    endif()
  endforeach()
  if(text MATCHES "GIT_TAG v[0-9]")
    set(failures "${failures}\n  ${page}: FetchContent names a release tag; name a commit or main")
  endif()
endforeach()

if(failures)
  message(FATAL_ERROR "versions that differ from the project's ${VERSION}:${failures}")
endif()
message(STATUS "every stated version is ${VERSION}")
