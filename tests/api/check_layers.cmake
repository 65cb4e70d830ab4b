# SPDX-License-Identifier: BSD-3-Clause
# The core's folders include one another one way only: the C interface
# over the records, arrays and writers, the writers over the documents, the
# documents over the file layer, which knows nothing of them. A folder's
# sources may include its own headers, those of the folders listed for it,
# common/ and the public headers; nothing else, and no path with "..".
# The companions sit above the core: the high-level library uses it only
# through its exports (public headers, not even common/); the MPI companion
# is built from the core's objects below the C interface and may include
# those, but neither the C interface's last error nor the high-level
# library's insides.
#   cmake -DSOURCE=<source dir> -P check_layers.cmake
cmake_minimum_required(VERSION 3.21)
set(allowed_api model arrays vtk)
set(allowed_vtk model arrays xml)
set(allowed_xml file)
set(allowed_file "")
set(allowed_model "")
set(allowed_arrays "")
set(allowed_common "")
set(allowed_hl "")
set(allowed_mpi model arrays vtk xml file)
set(layers api vtk xml file model arrays common hl mpi)
set(without_common hl)

set(failures "")
foreach(layer IN LISTS layers)
  if(NOT IS_DIRECTORY "${SOURCE}/src/${layer}")
    set(failures "${failures}\n  src/${layer}: no such folder")
    continue()
  endif()
  if(layer IN_LIST without_common)
    set(may ${layer} ${allowed_${layer}})
  else()
    set(may ${layer} common ${allowed_${layer}})
  endif()
  file(GLOB_RECURSE sources RELATIVE "${SOURCE}" "${SOURCE}/src/${layer}/*.h"
       "${SOURCE}/src/${layer}/*.cpp")
  foreach(source IN LISTS sources)
    file(STRINGS "${SOURCE}/${source}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
    foreach(line IN LISTS includes)
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]*)\".*" "\\1" included "${line}")
      if(included MATCHES "\\.\\.")
        set(failures "${failures}\n  ${source} includes ${included}: a path out of its folder")
      elseif(included MATCHES "^([^/]+)/")
        if(NOT CMAKE_MATCH_1 IN_LIST may)
          string(REPLACE ";" ", " names "${may}")
          set(failures "${failures}\n  ${source} includes ${included}: src/${layer} may include only ${names}")
        endif()
      endif()
    endforeach()
  endforeach()
endforeach()
if(failures)
  message(FATAL_ERROR "includes against the direction of the layers:${failures}")
endif()
string(REPLACE ";" ", " names "${layers}")
message(STATUS "the layers include one way only: ${names}")
